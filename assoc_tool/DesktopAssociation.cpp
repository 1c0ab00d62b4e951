/*
 * Turns one extension and its program into files of the freedesktop.org standards in the user's
 * own XDG folders. RegisterDesktopAssociation derives the MIME type and the desktop id from the
 * extension, and both names tie the files together: the entry lists the type, the package gives
 * the type its glob, and mimeapps.list maps the type to the id. The steps run in a fixed order
 * with update-mime-database last, since it reads the package written before it. The first failure
 * ends the run and leaves the files already written in place.
 */
#include "assoc_tool/DesktopAssociation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "foundation/system/SystemTools.h"

namespace vindral {

namespace {

namespace fs = std::filesystem;

// A variable that is set but empty counts as unset, as the XDG base directory rules ask.
std::string EnvOr(const char* Name, const std::string& Fallback) {
  const char* Value = std::getenv(Name);
  return Value && *Value ? std::string(Value) : Fallback;
}

std::string HomeFolder() {
  return EnvOr("HOME", "/");
}
std::string DataHome() {
  return EnvOr("XDG_DATA_HOME", HomeFolder() + "/.local/share");
}
std::string ConfigHome() {
  return EnvOr("XDG_CONFIG_HOME", HomeFolder() + "/.config");
}

// The extension without its dot, with every character that a MIME type or a
// desktop file id cannot hold replaced by "_".
std::string Suffix(const std::string& Extension, bool AllowDot) {
  // Extension must hold at least its dot, since substr(1) throws on an empty string. ".tar.gz"
  // gives "tar.gz" with AllowDot and "tar_gz" without. Capitals are replaced as well, so the
  // extension has to be in lower case already, and a UTF-8 letter of two bytes becomes two "_".
  std::string Result;
  for (char C : Extension.substr(1)) {
    const bool Plain =
        (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') || C == '-' || (AllowDot && (C == '.' || C == '+'));
    Result += Plain ? C : '_';
  }
  return Result;
}

std::string XmlEscaped(const std::string& Text) {
  std::string Result;
  for (char C : Text) {
    switch (C) {
      case '&':
        Result += "&amp;";
        break;
      case '<':
        Result += "&lt;";
        break;
      case '>':
        Result += "&gt;";
        break;
      case '"':
        Result += "&quot;";
        break;
      default:
        Result += C;
    }
  }
  return Result;
}

// A value of type string in a desktop entry.
std::string DesktopString(const std::string& Text) {
  std::string Result;
  for (char C : Text) {
    switch (C) {
      case '\\':
        Result += "\\\\";
        break;
      case '\n':
        Result += "\\n";
        break;
      case '\t':
        Result += "\\t";
        break;
      case '\r':
        Result += "\\r";
        break;
      default:
        Result += C;
    }
  }
  return Result;
}

// One literal argument of Exec: "%" doubled, quoted when it holds a reserved
// character, with ", `, $ and \ escaped inside the quotes.
std::string ExecArgument(const std::string& Text) {
  std::string Literal;
  // The percent sign is doubled because a single one starts a field code in Exec. It needs no
  // quotes: "100%" comes out as 100%%.
  for (char C : Text) Literal += C == '%' ? std::string("%%") : std::string(1, C);
  // An empty argument has to be quoted too, or it would vanish from the command line.
  if (!Literal.empty() && Literal.find_first_of(" \t\n\"'\\><~|&;$*?#()`") == std::string::npos) return Literal;
  std::string Quoted = "\"";
  for (char C : Literal) {
    // This is the first of two escaping levels. DesktopExecValue passes the finished line through
    // DesktopString, which doubles each backslash again, so one backslash in an argument stands as
    // four in the file.
    if (C == '"' || C == '`' || C == '$' || C == '\\') Quoted += '\\';
    Quoted += C;
  }
  return Quoted + "\"";
}

// Writes Bytes to Path through a temporary file beside it and a rename.
bool WriteReplacing(const std::string& Path, const std::string& Bytes) {
  std::error_code Error;
  // The result in Error is not looked at: when the folder could not be made, mkstemp fails below
  // and reports it.
  fs::create_directories(fs::path(Path).parent_path(), Error);
  // The temporary file lies in the target's folder because rename cannot cross file systems.
  // Readers see either the old file or the complete new one.
  std::string Temp = Path + ".XXXXXX";
  const int Fd = mkstemp(Temp.data());
  if (Fd < 0) return false;
  // mkstemp creates the file with mode 0600; the desktop's files should be readable by others as
  // well.
  bool Ok = fchmod(Fd, 0644) == 0;
  // write may take fewer bytes than offered, so the loop goes on from Done; a call interrupted by
  // a signal is repeated.
  for (size_t Done = 0; Ok && Done < Bytes.size();) {
    const ssize_t N = write(Fd, Bytes.data() + Done, Bytes.size() - Done);
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0)
      Ok = false;
    else
      Done += size_t(N);
  }
  // close stands before the && so that the descriptor is released after a failed write too.
  Ok = close(Fd) == 0 && Ok;
  if (Ok) Ok = rename(Temp.c_str(), Path.c_str()) == 0;
  if (!Ok) unlink(Temp.c_str());
  return Ok;
}

// A file that does not exist gives an empty text, from which WithKey builds a new one.
std::string ReadText(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::ostringstream Text;
  Text << In.rdbuf();
  return Text.str();
}

// Sets Key=Value in [Group] of a key file's text, keeping everything else.
std::string WithKey(const std::string& Text, const std::string& Group, const std::string& Key,
                    const std::string& Value) {
  std::vector<std::string> Lines;
  std::istringstream In(Text);
  for (std::string Line; std::getline(In, Line);) Lines.push_back(Line);
  const std::string Header = "[" + Group + "]";
  // Start equal to Lines.size() means that the group was not found. When the header occurs more
  // than once, the last one counts.
  size_t Start = Lines.size();
  for (size_t I = 0; I < Lines.size(); ++I)
    if (Lines[I] == Header) Start = I;
  if (Start == Lines.size()) {
    if (!Lines.empty() && !Lines.back().empty()) Lines.push_back("");
    Lines.push_back(Header);
    Lines.push_back(Key + "=" + Value);
  } else {
    size_t End = Start + 1;
    while (End < Lines.size() && (Lines[End].empty() || Lines[End][0] != '[')) ++End;
    bool Set = false;
    // Each line of the group that holds the key gets the new value, so duplicates cannot disagree.
    for (size_t I = Start + 1; I < End; ++I)
      if (Lines[I].rfind(Key + "=", 0) == 0) Lines[I] = Key + "=" + Value, Set = true;
    if (!Set) {
      // A new key goes behind the group's last filled line, so blank lines before the next group
      // stay there. With the header at 0, one key at 1, a blank line at 2 and the next header at
      // 3, End is 3 and the key is inserted at 2.
      size_t At = End;
      while (At > Start + 1 && Lines[At - 1].empty()) --At;
      Lines.insert(Lines.begin() + long(At), Key + "=" + Value);
    }
  }
  std::string Result;
  for (const auto& Line : Lines) Result += Line + "\n";
  return Result;
}

}  // namespace

// Searches only the XDG_DATA_DIRS folders, not DataHome, so a glob that this tool registered
// earlier does not influence the answer. The highest weight wins, and on equal weights the first
// one found, which favours folders named earlier.
std::string AssociationMimeType(const std::string& Extension) {
  const std::string Glob = "*" + Extension;
  std::string Best;
  int BestWeight = -1;
  std::istringstream Dirs(EnvOr("XDG_DATA_DIRS", "/usr/local/share:/usr/share"));
  for (std::string Dir; std::getline(Dirs, Dir, ':');) {
    if (Dir.empty()) continue;
    std::ifstream In(Dir + "/mime/globs2");
    // weight:type:glob[:flags], globs in lower case unless flagged "cs"
    for (std::string Line; std::getline(In, Line);) {
      if (Line.empty() || Line[0] == '#') continue;
      const size_t A = Line.find(':'), B = A == std::string::npos ? A : Line.find(':', A + 1);
      if (B == std::string::npos) continue;
      const size_t C = Line.find(':', B + 1);
      // For "50:image/png:*.png" the colons are at 2 and 12 and C is npos, so the pattern is
      // "*.png" and the type is the nine characters from 3 on.
      const std::string Pattern = Line.substr(B + 1, C == std::string::npos ? std::string::npos : C - B - 1);
      if (Pattern != Glob) continue;
      const int Weight = std::atoi(Line.substr(0, A).c_str());
      if (Weight > BestWeight) BestWeight = Weight, Best = Line.substr(A + 1, B - A - 1);
    }
  }
  return Best.empty() ? "application/x-tolvane-" + Suffix(Extension, true) : Best;
}

std::string AssociationDesktopId(const std::string& Extension) {
  return "tolvane-" + Suffix(Extension, false) + ".desktop";
}

// Exec may hold only one file field code, so the first placeholder decides and later ones are
// dropped: "\"%1\" %*" gives just %f, "%*" alone gives %F. Other parameters pass through
// ExecArgument one by one, and the joined line is escaped once more as a desktop string.
std::string DesktopExecValue(const std::string& Program, const std::string& Start) {
  std::string Exec = ExecArgument(Program);
  bool HaveFiles = false;
  for (const std::string& Arg : SplitCommandLine(Start)) {
    std::string Part;
    if (Arg == "%1" || Arg == "%L" || Arg == "%l") {
      if (HaveFiles) continue;
      Part = "%f";
      HaveFiles = true;
    } else if (Arg == "%*") {
      if (HaveFiles) continue;
      Part = "%F";
      HaveFiles = true;
    } else if (Arg.size() == 2 && Arg[0] == '%' && Arg[1] >= '2' && Arg[1] <= '9') {
      continue;  // further single files have no field code
    } else {
      Part = ExecArgument(Arg);
    }
    Exec += " " + Part;
  }
  return DesktopString(Exec);
}

bool RegisterDesktopAssociation(const TDesktopAssociation& Association, std::string& Error) {
  const std::string Type = AssociationMimeType(Association.Extension);
  const std::string Id = AssociationDesktopId(Association.Extension);
  // Only a type made up here needs a description of its own; a type found in the system's globs
  // keeps the one it has.
  const bool OwnType = Type.rfind("application/x-tolvane-", 0) == 0;

  const std::string Entry = DataHome() + "/applications/" + Id;
  const std::string EntryText =
      "[Desktop Entry]\nType=Application\nVersion=1.0\nName=" + DesktopString(Association.Name) +
      "\nExec=" + DesktopExecValue(Association.Program, Association.Start) + "\nMimeType=" + Type +
      ";\nNoDisplay=true\n";
  if (!WriteReplacing(Entry, EntryText)) return Error = Entry, false;

  // The 8 characters cut off are ".desktop", so "tolvane-png.desktop" leads to "tolvane-png.xml".
  const std::string Package = DataHome() + "/mime/packages/" + Id.substr(0, Id.size() - 8) + ".xml";
  std::string Xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
      "  <mime-type type=\"" +
      XmlEscaped(Type) + "\">\n";
  if (OwnType) Xml += "    <comment>" + XmlEscaped(Association.Name) + "</comment>\n";
  Xml += "    <glob pattern=\"*" + XmlEscaped(Association.Extension) + "\"/>\n  </mime-type>\n</mime-info>\n";
  if (!WriteReplacing(Package, Xml)) return Error = Package, false;

  const std::string MimeApps = ConfigHome() + "/mimeapps.list";
  // The list is read and rewritten as a whole, so defaults for other types survive.
  std::string Apps = WithKey(ReadText(MimeApps), "Default Applications", Type, Id + ";");
  if (!WriteReplacing(MimeApps, Apps)) return Error = MimeApps, false;

  std::string Output;
  const std::string Database = DataHome() + "/mime";
  if (RunSystemTool({"update-mime-database", Database}, Output) != 0) return Error = Database, false;
  return true;
}

}  // namespace vindral
