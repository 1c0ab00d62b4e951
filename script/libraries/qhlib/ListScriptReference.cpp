/*
 * Builds a plain-text reference of the script language, its reserved words and the declarations an
 * empty program sees, and writes it to a file behind a version header. WriteScriptReference drives
 * the run: the listing is collected first, the header is put in front, and SaveScriptReference
 * converts and writes the whole. ListDeclarations turns declarations into lines of text, and
 * sorting then works on that text alone, reading an entry's kind back from its first word. The
 * wording of the entries and the table of kinds therefore have to be changed together.
 */
#include "script/libraries/qhlib/ListScriptReference.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "foundation/program/VersionRecord.h"
#include "foundation/text/CodePages.h"
#include "script/engine/vsAnsiText.h"
#include "script/engine/vsHostProgram.h"

namespace vindral {

namespace {

// Printed in this order, since nothing sorts the words later; a new word belongs in its
// alphabetical place.
const char* const kReservedWords[] = {
    "and",      "array",     "as",        "begin", "case",   "class",  "const",   "constructor", "destructor",
    "div",      "do",        "downto",    "else",  "end",    "except", "finally", "for",         "forward",
    "function", "if",        "inherited", "is",    "label",  "mod",    "nil",     "not",         "of",
    "or",       "procedure", "property",  "raise", "record", "repeat", "string",  "then",        "to",
    "try",      "type",      "until",     "var",   "while",  "xor"};

std::string FirstWord(const std::string& AEntry) {
  const size_t A = AEntry.find_first_not_of(' ');
  if (A == std::string::npos) return "";
  const size_t B = AEntry.find(' ', A);
  return AsciiLowerCase(AEntry.substr(A, B == std::string::npos ? std::string::npos : B - A));
}

// Ranks an entry by its first word; functions and procedures share rank 8 and so mix in one
// alphabetical group. An entry such as "TPoint = record ..." starts with a name, so its text is
// searched instead and gives 4. Entries of no known kind get -1 and sort to the front.
int KindOf(const std::string& AEntry) {
  static const std::pair<const char*, int> kKinds[] = {
      {"unit", 0},  {"uses", 1},     {"const", 2},    {"alias", 3},     {"record", 4}, {"class", 5},
      {"array", 6}, {"variable", 7}, {"function", 8}, {"procedure", 8}, {"unknown", 9}};
  const std::string W = FirstWord(AEntry);
  for (const auto& K : kKinds)
    if (W == K.first) return K.second;
  if (AEntry.find(" = record ") != std::string::npos) return 4;
  if (AEntry.find(" = class ") != std::string::npos) return 5;
  return -1;
}

// The text from the second word on, trimmed: what entries of one kind sort by.
std::string SortText(const std::string& AEntry) {
  const size_t A = AEntry.find_first_not_of(' ');
  if (A == std::string::npos) return "";
  const size_t B = AEntry.find(' ', A);
  if (B == std::string::npos) return "";
  const size_t C = AEntry.find_first_not_of(' ', B);
  if (C == std::string::npos) return "";
  std::string S = AEntry.substr(C);
  while (!S.empty() && S.back() == ' ') S.pop_back();
  return Utf8ToAnsi(S);
}

// The declaration's text, or the fallback when the engine cannot describe it.
std::string Described(const TvsDeclaration& D, const std::string& AFallback) {
  return D.DescriptionError.empty() ? D.Description : AFallback;
}

// An empty result tells ListDeclarations to leave the declaration out. The fallback texts start
// with a word KindOf knows, so an entry without a description still lands in its group.
std::string EntryOf(const TvsDeclaration& D, const std::string& AUnitName) {
  const std::string& N = D.Name;
  switch (D.Kind) {
    case TvsDeclKind::Array:
      return "    " + Described(D, "array " + N);
    case TvsDeclKind::Alias:
      return "    " + Described(D, "alias " + N);
    case TvsDeclKind::Class: {
      const std::string S = Described(D, "class " + N);
      // A class that could not be described has only "class" and its name here, so it is normally
      // dropped by this test too.
      if (SameText(AUnitName, "ClassWrapper") && S.find("constructor") == std::string::npos) return "";
      return "    " + S;
    }
    case TvsDeclKind::Constant:
      return "    " + Described(D, "const " + N);
    case TvsDeclKind::Routine:
      // A routine that cannot be described ends the listing.
      if (!D.DescriptionError.empty()) throw std::runtime_error(D.DescriptionError);
      return "    " + D.Description;
    case TvsDeclKind::Record:
      return "    " + (D.DescriptionError.empty() ? N + " = " + D.Description : "record " + N);
    case TvsDeclKind::Variable:
      return "    " + Described(D, "variable " + N);
    case TvsDeclKind::Unit:
      return "    uses " + N;
    case TvsDeclKind::Unknown:
      break;
  }
  return "    unknown " + N;
}

void SortAndSpace(std::vector<std::string>& AWork, std::vector<std::string>& Out) {
  // The sort is stable, so entries that compare equal keep the order in which they were declared.
  std::stable_sort(AWork.begin(), AWork.end(), [](const std::string& A, const std::string& B) {
    const int KA = KindOf(A), KB = KindOf(B);
    if (KA != KB) return KA < KB;
    return AnsiCompareText(SortText(A), SortText(B)) < 0;
  });
  int APrevKind = -1;
  for (size_t K = 0; K < AWork.size(); ++K) {
    std::string E = AWork[K] + ";";
    // The second space lines up the names: "function" with two spaces is as wide as "procedure"
    // with one. It is added after sorting and does not change the first word, so KindOf still
    // recognises the entry.
    if (FirstWord(E) == "function") {
      const size_t A = E.find_first_not_of(' ');
      const size_t B = E.find(' ', A);
      if (B != std::string::npos) E.insert(B, " ");
    }
    const int AKind = KindOf(E);
    // Ranks 4, 4, 5, 5, 8 get an empty line before the first 5, the second 5 and the 8: between
    // kinds, and after each class.
    if (K > 0 && AKind >= 0 && ((APrevKind >= 0 && APrevKind != AKind) || APrevKind == 5)) Out.emplace_back();
    Out.push_back(E);
    APrevKind = AKind;
  }
}

}  // namespace

// Units at the top level go to Out at once by recursion; other declarations of the same scope are
// held back for sorting and follow behind them.
void ListDeclarations(const std::vector<TvsDeclaration>& ADecls, const std::string& AUnitName,
                      std::vector<std::string>& Out) {
  std::vector<std::string> AWork;
  for (const TvsDeclaration& D : ADecls) {
    if (AUnitName.empty() && D.Kind == TvsDeclKind::Unit) {
      Out.push_back("\r\n\r\nUnit: " + D.Name + "\r\n");
      ListDeclarations(D.Members, D.Name, Out);
      continue;
    }
    std::string E = EntryOf(D, AUnitName);
    if (!E.empty()) AWork.push_back(std::move(E));
  }
  SortAndSpace(AWork, Out);
}

bool ListScriptReference(TvsScriptComponent& AScript, std::vector<std::string>& List) {
  const TvsProgram AProg = TvsProgram::Compile(AScript, "");
  std::vector<std::string> AOut = {"RESERVIERTE WÖRTER", "", ""};
  for (const char* W : kReservedWords) AOut.push_back(std::string("    ") + W);
  AOut.insert(AOut.end(), {"", "", "", "KLASSEN UND FUNKTIONEN"});
  try {
    const std::vector<TvsDeclaration> ADecls = AProg.Declarations();
    if (ADecls.empty()) return false;
    ListDeclarations(ADecls, "", AOut);
  } catch (const std::exception&) {
    return false;
  }
  // The listing is built apart in AOut, so a failure, including the exception EntryOf throws for a
  // routine, leaves List as it was.
  List.insert(List.end(), AOut.begin(), AOut.end());
  return true;
}

std::vector<std::string> ScriptReferenceHeader(const std::string& ProgramFile) {
  TVersionRecord R;
  ReadVersionRecord(ProgramFile, R);
  return {"Der Vindral", "Version " + R.Text("FileVersion"), "Copyright " + R.Text("LegalCopyright"), "\r\n\r\n\r\n"};
}

bool SaveScriptReference(const std::vector<std::string>& Items, const std::string& FileName) {
  std::string ABytes;
  for (const std::string& S : Items) {
    // Line breaks inside an item end their lines as the file's own do.
    std::string A;
    for (size_t K = 0; K < S.size(); ++K) {
      if (S[K] == '\n' && (K == 0 || S[K - 1] != '\r')) A += '\r';
      A += S[K];
    }
    ABytes += Utf8ToWindows1252(A) + "\r\n";
  }
  // The file is opened only after all items are converted, so an exception during conversion
  // leaves an existing file untouched.
  std::ofstream Out(FileName, std::ios::binary | std::ios::trunc);
  if (!Out) return false;
  Out.write(ABytes.data(), std::streamsize(ABytes.size()));
  // Flushing here lets a late write error, such as a full disk, show in the result; the stream's
  // destructor would not report it.
  return bool(Out.flush());
}

bool WriteScriptReference(TvsScriptComponent& AScript, const std::string& ProgramFile, const std::string& FileName) {
  std::vector<std::string> AList;
  if (!ListScriptReference(AScript, AList)) return false;
  const std::vector<std::string> AHeader = ScriptReferenceHeader(ProgramFile);
  AList.insert(AList.begin(), AHeader.begin(), AHeader.end());
  return SaveScriptReference(AList, FileName);
}

}  // namespace vindral
