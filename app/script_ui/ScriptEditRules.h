#pragma once
// The rules of the script editor that need no window: its caption, how a
// script file's bytes become the editor's text and back, and where a
// compiler message's mark lies in that text.

#include <QString>
#include <string>

namespace vindral {

class TvsMsg;

// "Script Editor - [" + FileName + "]".
QString ScriptEditCaption(const std::string& FileName);

// A script file as the editor holds it: lines joined by "\n", and how the
// file wrote them, so that saving keeps the file's own encoding and line ends.
struct TScriptFileText {
  QString Text;
  bool Windows1252 = false;  // not valid UTF-8: read (and written) as Windows-1252
  bool CrLf = false;         // the first line break was CR LF
};
TScriptFileText DecodeScriptFile(const std::string& Bytes);
// Text written back in the file's encoding, each line ended by its line break.
std::string EncodeScriptFile(const QString& Text, bool Windows1252, bool CrLf);
// True when Windows-1252 holds every character of Text (else saving in it
// would turn them into "?").
bool ScriptFitsWindows1252(const QString& Text);

// Where a message's mark goes in Text (the editor's text, which is what was
// compiled): the whole line holding its position and the one character at
// it, as indexes into Text. False for a message without a position, or with
// one in an included file.
struct TMessageMark {
  int LineStart = 0;  // first character of the line
  int LineEnd = 0;    // one past its last character
  int Caret = 0;      // the character the message points at
};
bool MessageMark(const TvsMsg* Msg, const QString& Text, TMessageMark& Mark);

}  // namespace vindral
