#pragma once
// The script function list: the reserved words and the declarations of every
// unit a script component provides, grouped by kind and sorted by name, as
// "Vindral_Funktionen.lst" holds it. Items may hold line breaks of their
// own; the file writes each item followed by CR LF, in Windows-1252.

#include <string>
#include <vector>

namespace vindral {

class TvsScriptComponent;
struct TvsDeclaration;

// Compiles an empty text with the component and appends the listing (the
// reserved words, then every unit) to List; False when no program results.
bool ListScriptReference(TvsScriptComponent& AScript, std::vector<std::string>& List);
// The entries of one scope, sorted and spaced (the top level, unnamed, lists
// each unit after its heading); the unit name decides the rule of the forms
// bridge's unit "ClassWrapper".
void ListDeclarations(const std::vector<TvsDeclaration>& ADecls, const std::string& AUnitName,
                      std::vector<std::string>& Out);
// The four header items of the file ("Der Vindral", the version, the
// copyright, three line breaks) for the version record of ProgramFile.
std::vector<std::string> ScriptReferenceHeader(const std::string& ProgramFile);
// The items written to FileName, each followed by CR LF (lone line breaks
// inside an item become CR LF too), in Windows-1252; False when the file
// cannot be written.
bool SaveScriptReference(const std::vector<std::string>& Items, const std::string& FileName);
// Header and listing written to FileName; False when nothing was written.
bool WriteScriptReference(TvsScriptComponent& AScript, const std::string& ProgramFile, const std::string& FileName);

}  // namespace vindral
