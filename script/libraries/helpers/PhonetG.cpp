/*
 * Turns a text into its phonetic code by rewriting it from left to right with an ordered rule
 * table. A TPhoneticTable indexes the rules by first byte; TCoder copies the text in capitals,
 * tries the rules of the current character in order and takes the first that matches and is not
 * overruled, writing its replacement to the code or back into the copy. The table in use is shared
 * behind GTableLock: LoadPhoneticRules swaps a new one in, while a coding under way keeps the one
 * it began with.
 */
#include "script/libraries/helpers/PhonetG.h"

#include <array>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>

#include "script/engine/vsAnsiText.h"

namespace vindral {

namespace {

// Rows in table order (groups by first character: punctuation, Ä Ö Ü ß,
// then A to Z). Patterns and replacements are Windows-1252 bytes.
std::vector<TPhoneticRule> MakeBuiltinRules() {
  const std::string kU = "\xDC", kSz = "\xDF";
  return {
      {"'", "", ""},
      {"-", " ", " "},
      {".", ".", "."},
      {kU + "BER^^", kU + "BA", "IBA"},
      {kU, kU, "I"},
      {kSz, "S", "Z"},
      {"AI", "EI", "EI"},
      {"AUER<", "AUA", "AUA"},
      {"CH", "CH", "K"},
      {"D", "T", "T"},
      {"EI", "EI", "EI"},
      {"EN-<1", "N", "N"},
      {"ER<1", "A", "A"},
      {"EY", "EI", "EI"},
      {"H", "", ""},
      {"IE<4", "I", "I"},
      {"M", std::nullopt, "N"},
      {"SCHSCH---7", "", ""},
      {"UE", kU, "I"},
      {"V<", "F", "F"},
      {"W", std::nullopt, "F"},
      {"Y(AOU)-<7", "I", "I"},
      {"ZY9^", "Z" + kU, std::nullopt},
  };
}

bool IsLetter(char C) {
  const auto B = uint8_t(C);
  return (B >= 'A' && B <= 'Z') || (B >= 'a' && B <= 'z') || B == 0xC4 || B == 0xD6 || B == 0xDC || B == 0xDF ||
         B == 0xE4 || B == 0xF6 || B == 0xFC;
}

bool IsMark(char C) {
  return C == '$' || C == '(' || C == '-' || C == '<' || C == '^' || (C >= '0' && C <= '9');
}

// A table with its index: per mode and byte the first rule of that first
// byte existing in the mode, -1 for none.
struct TPhoneticTable {
  explicit TPhoneticTable(std::vector<TPhoneticRule> ARules) : Rules(std::move(ARules)) {
    for (auto& Mode : Index) Mode.fill(-1);
    // Runs backwards so that the last write for a byte is its first rule, where TCoder has to
    // start.
    for (size_t R = Rules.size(); R-- > 0;) {
      const TPhoneticRule& Rule = Rules[R];
      if (Rule.Pattern.empty()) continue;
      const auto C = uint8_t(Rule.Pattern[0]);
      if (Rule.Fine) Index[1][C] = int(R);
      if (Rule.Coarse) Index[0][C] = int(R);
    }
  }
  std::vector<TPhoneticRule> Rules;
  std::array<std::array<int, 256>, 2> Index;
};

// What MatchHead found. K counts the matched characters, the first included, less those given
// back; K0 is the count before that, P0 the priority digit (5 when none is given), and RestAt is
// where the unread part of the pattern begins.
struct TMatch {
  int K = 1, K0 = 1, P0 = 5;
  char P = 0;  // the pattern character after the literals and the set
  size_t RestAt = 0;
  bool SetFailed = false;
};

class TCoder {
 public:
  TCoder(const TPhoneticTable& ATable, std::string_view Text, int MaxLen, bool Fine)
      : FTable(ATable), FFine(Fine), FMaxLen(MaxLen < 1 ? Text.size() : size_t(MaxLen)) {
    FSrc.reserve(Text.size());
    for (char C : Text) FSrc += AnsiUpperChar(C);
  }

  std::string Run() {
    size_t I = 1;
    int Z = 0;
    while (I <= FSrc.size()) {
      char C = FSrc[I - 1];
      bool AHandled = false;
      const int AStart = FTable.Index[FFine][uint8_t(C)];
      for (size_t R = AStart < 0 ? FTable.Rules.size() : size_t(AStart);
           R < FTable.Rules.size() && FTable.Rules[R].Pattern[0] == C; ++R) {
        const TPhoneticRule& Rule = FTable.Rules[R];
        const std::optional<std::string>& Repl = FFine ? Rule.Fine : Rule.Coarse;
        if (!Repl) continue;
        const std::string& Pat = Rule.Pattern;
        TMatch M = MatchHead(Pat, I, 1, true);
        if (!Matches(Pat, M, I)) continue;
        // Only a match of several characters with text after it can be overruled; a pattern with
        // dashes is left out, as it gives characters back to be read again.
        if (M.K > 1 && M.P != '-' && I + size_t(M.K) <= FSrc.size() && Overruled(I, M)) continue;
        const std::string& Rpl = *Repl;
        const bool AWriteBack = Pat.find('<', 1) != std::string::npos;
        if (AWriteBack && Z == 0) {
          // The letter written last is taken back when it equals the replaced one or the
          // replacement's first, since the rewritten text is coded again from here.
          if (!FDest.empty() && !Rpl.empty() && (FDest.back() == C || FDest.back() == Rpl[0])) FDest.pop_back();
          ++Z;
          size_t AWritten = 0;
          for (char Ch : Rpl) {
            if (I + AWritten > FSrc.size()) break;
            FSrc[I + AWritten - 1] = Ch;
            ++AWritten;
          }
          // With AUER<, "BAUER" becomes "BAUA": three characters are written over four and the one
          // left over is removed.
          if (AWritten < size_t(M.K)) FSrc.erase(I - 1 + AWritten, size_t(M.K) - AWritten);
          AHandled = true;
        } else {
          I += size_t(M.K) - 1;
          Z = 0;
          for (size_t N = 0; N + 1 < Rpl.size(); ++N) Append(Rpl[N], true);
          // The last character goes through the common append below; an empty replacement leaves 0
          // and writes nothing.
          C = Rpl.empty() ? 0 : Rpl.back();
          // The rest is coded as a text of its own: "ÜBERALL" gives ÜBA, then "ALL" starts at
          // place 1 as a new word.
          if (Pat.find("^^", 1) != std::string::npos) {
            if (C) Append(C, false);
            FSrc.erase(0, I);
            I = 1;
            AHandled = true;
          }
        }
        break;
      }
      if (!AHandled) {
        if (C) Append(C, true);
        ++I;
        Z = 0;
      }
    }
    return FDest;
  }

 private:
  // Places count from 1. Outside the text the result is 0, which is no letter, so both ends of the
  // text count as word edges.
  char At(size_t Pos) const { return Pos >= 1 && Pos <= FSrc.size() ? FSrc[Pos - 1] : 0; }

  void Append(char C, bool AUnlessRepeated) {
    if (FDest.size() >= FMaxLen) return;
    if (AUnlessRepeated && !FDest.empty() && FDest.back() == C) return;
    FDest += C;
  }

  // Steps over the literals and the set of Pat with the count starting at
  // AK, each compared with the text at I + count. With AGiveBack each "-"
  // takes one character back; otherwise the dashes are only skipped.
  TMatch MatchHead(const std::string& Pat, size_t I, int AK, bool AGiveBack) const {
    TMatch M;
    M.K = AK;
    size_t Pos = 1;
    // Stops at the first difference or mark. A literal that differs stays in the rest of the
    // pattern, and Matches rejects it there: CH against "CK" leaves "H".
    while (Pos < Pat.size() && !IsMark(Pat[Pos]) && Pat[Pos] == At(I + size_t(M.K))) {
      ++M.K;
      ++Pos;
    }
    if (Pos < Pat.size() && Pat[Pos] == '(') {
      const size_t AClose = Pat.find(')', Pos);
      const char Ch = At(I + size_t(M.K));
      if (AClose != std::string::npos && IsLetter(Ch) && Pat.find(Ch, Pos + 1) < AClose) {
        ++M.K;
        Pos = AClose + 1;
      } else {
        M.SetFailed = true;
      }
    }
    M.P = Pos < Pat.size() ? Pat[Pos] : 0;
    M.K0 = M.K;
    while (Pos < Pat.size() && Pat[Pos] == '-') {
      // EN-<1 reads EN but ends with a count of 1, so N overwrites the E alone. The count does not
      // fall below 1.
      if (AGiveBack && M.K > 1) --M.K;
      ++Pos;
    }
    if (Pos < Pat.size() && Pat[Pos] == '<') ++Pos;
    if (Pos < Pat.size() && Pat[Pos] >= '0' && Pat[Pos] <= '9') M.P0 = Pat[Pos++] - '0';
    // Leaves one ^ as the rest, so ^^ also asks for the start of a word; Run looks for the pair
    // itself.
    if (Pat.compare(Pos, 2, "^^") == 0) ++Pos;
    M.RestAt = Pos;
    return M;
  }

  // A dot counts as part of the word, so a rule with $ does not apply before one.
  bool EndOfWordAt(size_t Pos) const {
    const char Ch = At(Pos);
    return !IsLetter(Ch) && Ch != '.';
  }

  bool Matches(const std::string& Pat, const TMatch& M, size_t I) const {
    if (M.SetFailed) return false;
    const std::string_view Rest = std::string_view(Pat).substr(M.RestAt);
    if (Rest.empty()) return true;
    // The end is looked for after K0 characters, the count before any were given back, since those
    // still belong to the word.
    if (Rest == "^" || Rest == "^$") return !IsLetter(At(I - 1)) && (Rest.size() == 1 || EndOfWordAt(I + size_t(M.K0)));
    if (Rest == "$") return IsLetter(At(I - 1)) && EndOfWordAt(I + size_t(M.K0));
    return false;
  }

  // Whether a rule of the character where the match ends, matching on from
  // there with a priority at least the current one's, cancels the match.
  bool Overruled(size_t I, const TMatch& M) const {
    // The last matched character is tried as the first of another rule. In "IEI", IE<4 would take
    // the first two, but EI has priority 5 against 4 and cancels it; in "WIEN", EN-<1 has only 1,
    // so IE stands.
    const size_t J = I + size_t(M.K) - 1;
    const char C2 = At(J);
    const int AStart = FTable.Index[FFine][uint8_t(C2)];
    if (AStart < 0) return false;
    for (size_t R = size_t(AStart); R < FTable.Rules.size() && FTable.Rules[R].Pattern[0] == C2; ++R) {
      const TPhoneticRule& Rule = FTable.Rules[R];
      if (!(FFine ? Rule.Fine : Rule.Coarse)) continue;
      // The follow-up counts on from the current match's count.
      const TMatch M2 = MatchHead(Rule.Pattern, I, M.K, false);
      if (M2.SetFailed) continue;
      const std::string_view Rest = std::string_view(Rule.Pattern).substr(M2.RestAt);
      const int K2 = M2.K;
      const bool ACounts = Rest.empty() || (Rest == "$" && EndOfWordAt(I + size_t(K2)));
      // An unchanged count means the other rule read nothing beyond the match.
      if (!ACounts || K2 == M.K || M2.P0 < M.P0) continue;
      return true;
    }
    return false;
  }

  // Held by reference: the table must outlive the coder.
  const TPhoneticTable& FTable;
  const int FFine;
  const size_t FMaxLen;
  std::string FSrc, FDest;
};

std::mutex GTableLock;
// Callers hold GTableLock while they read or replace the pointer; the table behind it is const.
std::shared_ptr<const TPhoneticTable>& CurrentTable() {
  static std::shared_ptr<const TPhoneticTable> ATable = std::make_shared<TPhoneticTable>(BuiltinPhoneticRules());
  return ATable;
}

// One field of a row: a quoted text (a doubled quote stands for one) or NULL.
bool ParseField(std::string_view Field, std::optional<std::string>& Out) {
  if (Field == "NULL") {
    Out.reset();
    return true;
  }
  if (Field.size() < 2 || Field.front() != '"' || Field.back() != '"') return false;
  std::string S;
  for (size_t K = 1; K + 1 < Field.size(); ++K) {
    if (Field[K] == '"') {
      // A quote inside must be one of a pair that ends before the closing quote: "a""b" is read as
      // a"b, while three quotes alone are refused.
      if (K + 2 >= Field.size() || Field[K + 1] != '"') return false;
      ++K;
    }
    S += Field[K];
  }
  Out = std::move(S);
  return true;
}

}  // namespace

const std::vector<TPhoneticRule>& BuiltinPhoneticRules() {
  static const std::vector<TPhoneticRule> ARules = MakeBuiltinRules();
  return ARules;
}

std::string PhoneticCode(const std::vector<TPhoneticRule>& Rules, std::string_view Text, int MaxLen, bool Fine) {
  const TPhoneticTable ATable(Rules);
  return TCoder(ATable, Text, MaxLen, Fine).Run();
}

std::string PhoneticCode(std::string_view Text, int MaxLen, bool Fine) {
  std::shared_ptr<const TPhoneticTable> ATable;
  {
    std::lock_guard<std::mutex> Lock(GTableLock);
    // The copied pointer keeps this table alive after the lock is released, even when
    // LoadPhoneticRules replaces it meanwhile.
    ATable = CurrentTable();
  }
  return TCoder(*ATable, Text, MaxLen, Fine).Run();
}

bool ParsePhoneticRules(std::string_view Text, std::vector<TPhoneticRule>& Rules, int& ErrorLine) {
  // Rules are matched byte by byte against Windows-1252 texts, so UTF-8 is converted first; pure
  // ASCII reads the same either way.
  const std::string AText = IsValidUtf8(Text) ? Utf8ToAnsi(Text) : std::string(Text);
  std::vector<TPhoneticRule> ARead;
  std::istringstream In(AText);
  std::string ALine;
  int ANumber = 0;
  while (std::getline(In, ALine)) {
    ++ANumber;
    if (!ALine.empty() && ALine.back() == '\r') ALine.pop_back();
    if (ALine.empty() || ALine[0] == '#') continue;
    std::vector<std::string_view> Fields;
    std::string_view Rest = ALine;
    // The line is split before quotes are read, so a tab cannot stand inside a quoted field.
    for (size_t At; (At = Rest.find('\t')) != std::string_view::npos; Rest.remove_prefix(At + 1))
      Fields.push_back(Rest.substr(0, At));
    Fields.push_back(Rest);
    TPhoneticRule Rule;
    std::optional<std::string> APattern;
    if (Fields.size() != 3 || !ParseField(Fields[0], APattern) || !APattern || APattern->empty() ||
        !ParseField(Fields[1], Rule.Fine) || !ParseField(Fields[2], Rule.Coarse) || (!Rule.Fine && !Rule.Coarse)) {
      ErrorLine = ANumber;
      return false;
    }
    Rule.Pattern = *APattern;
    // Rules of one first character stand together: the index depends on it.
    for (size_t K = 0; K + 1 < ARead.size(); ++K)
      if (ARead[K].Pattern[0] == Rule.Pattern[0] && ARead.back().Pattern[0] != Rule.Pattern[0]) {
        // A second group of the same character would not be reached: Run starts at the first rule
        // of the character and stops at the first one of another.
        ErrorLine = ANumber;
        return false;
      }
    ARead.push_back(std::move(Rule));
  }
  Rules = std::move(ARead);
  return true;
}

bool LoadPhoneticRules(const std::string& FileName) {
  std::ifstream In(FileName, std::ios::binary);
  if (!In) return false;
  std::ostringstream Buf;
  Buf << In.rdbuf();
  std::vector<TPhoneticRule> ARules;
  int ALine = 0;
  // A bad row returns here, before the shared table is touched.
  if (!ParsePhoneticRules(Buf.str(), ARules, ALine)) return false;
  auto ATable = std::make_shared<TPhoneticTable>(std::move(ARules));
  std::lock_guard<std::mutex> Lock(GTableLock);
  CurrentTable() = std::move(ATable);
  return true;
}

}  // namespace vindral
