/*
 * Turns a formula text into a tree of nodes and keeps the variables, number conversions and error
 * state that calculating it needs. Calculate trims the formula, wraps the arguments of comma lists
 * in parentheses, compiles the text, evaluates the root and quotes a text result. Compiling clears
 * the old tree and error, then runs a recursive descent over tokens that NextToken takes one at a
 * time. The last two tokens, the reading position and the parenthesis count are members shared by
 * lexer and parser. The first error is kept until the next compile, and the parsing loops stop on
 * it.
 */
#include "foundation/calc/uCalcul.h"

#include <QString>
#include <charconv>
#include <cmath>

#include "foundation/calc/CalculText.h"
#include "foundation/calc/uFunctions.h"

namespace vindral {

namespace {

// One callable function: the lexer matches Name and hands on Code as the token, which then becomes
// the Op of the function's node.
struct TFunctionEntry {
  const char* Name;  // as written before "(", with the "("
  int Code;
};

// Names stand in lower case because NextToken lowers what it read before the lookup. Two names may
// share a code, as heaviside( and h( share 28. A new code must lie in the ranges of
// IsFunctionCode, or ParseFactor refuses the call as a missing operand.
const TFunctionEntry Functions[] = {
    {"cos(", 11},
    {"sin(", 12},
    {"tg(", 13},
    {"ctg(", 14},
    {"abs(", 15},
    {"sign(", 16},
    {"sqrt(", 17},
    {"ln(", 18},
    {"exp(", 19},
    {"arcsin(", 20},
    {"arccos(", 21},
    {"arctg(", 22},
    {"arcctg(", 23},
    {"sh(", 24},
    {"ch(", 25},
    {"th(", 26},
    {"cth(", 27},
    {"heaviside(", 28},
    {"h(", 28},
    {"existvar(", 29},
    {"freevar(", 30},
    {"lastday(", 32},
    {"frac(", 33},
    {"trunc(", 34},
    {"length(", 35},
    {"trimleft(", 38},
    {"trimright(", 39},
    {"trim(", 41},
    {"eval(", 42},
    {"char(", 43},
    {"ascii(", 44},
    {"upper(", 45},
    {"lower(", 46},
    {"not(", 47},
    {"weekday(", 48},
    {"month(", 49},
    {"year(", 50},
    {"day(", 51},
    {"hour(", 52},
    {"minute(", 53},
    {"sec(", 54},
    {"strtostamp(", 55},
    {"stamptodatestr(", 56},
    {"stamptotimestr(", 57},
    {"stamptostr(", 58},
    {"copy(", 60},
    {"copyto(", 61},
    {"pos(", 62},
    {"delete(", 63},
    {"replace(", 64},
    {"maxval(", 65},
    {"minval(", 66},
    {"sumval(", 67},
    {"avgval(", 68},
    {"iff(", 69},
    {"insert(", 70},
    {"numbase(", 71},
    {"basenum(", 72},
    {"string(", 196},
    {"numeric(", 197},
    {"logic(", 198},
};

// Nesting deeper than this is refused instead of exhausting the stack.
constexpr int MaxParseDepth = 256;

// A plain ASCII test, independent of the locale; the bytes of multi-byte UTF-8 characters are
// neither digits nor letters here.
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Changes A to Z alone, so multi-byte UTF-8 characters keep their bytes and the length stays the
// same.
std::string AsciiLower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Expects the name with its "(". Returns 0 for an unknown name, which is free for this because no
// function in the table has that code.
int FunctionCode(const std::string& lowerName) {
  for (const auto& f : Functions)
    if (lowerName == f.Name) return f.Code;
  return 0;
}

// Code 31 lies inside the first range but is the power operator, so it is taken out. Numbers in
// the range without a function do no harm, since the lexer takes function codes from the table
// alone.
bool IsFunctionCode(int code) {
  return (code >= 11 && code <= 72 && code != ctPower) || (code >= 196 && code <= 198);
}

// Strips the single quotes, so 'x' and x name the same variable when they are assigned to.
std::string PlainName(const std::string& name) {
  if (name.size() >= 2 && name.front() == '\'' && name.back() == '\'') return name.substr(1, name.size() - 2);
  return name;
}

// The ASCII comparison settles the common case without building Qt strings. When it fails, Qt
// compares again and also folds letters outside ASCII, such as É and é.
bool SameName(const std::string& a, const std::string& b) {
  if (a.size() == b.size() && AsciiLower(a) == AsciiLower(b)) return true;
  return QString::compare(QString::fromUtf8(a.data(), static_cast<qsizetype>(a.size())),
                          QString::fromUtf8(b.data(), static_cast<qsizetype>(b.size())), Qt::CaseInsensitive) == 0;
}

// Cuts blanks and control characters. Without the cast, bytes from 0x80 up would be negative where
// char is signed, count as blanks and be cut off UTF-8 text.
std::string Trim(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

// A decimal number: optional sign, digits with an optional fraction (or a
// fraction alone), optional exponent; nothing else.
bool IsDecimalNumber(const std::string& s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  }
  // Digits on either side of the point are enough: "5." and ".5" pass, a lone "." or sign does
  // not.
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exponentDigits = 0;
    while (i < s.size() && IsDigit(s[i])) ++i, ++exponentDigits;
    if (exponentDigits == 0) return false;
  }
  return i == s.size();
}

}  // namespace

// Value is written on success only. A comma becomes a point wherever it stands, so "1,5" gives
// 1.5, while "1,234.5" turns into "1.234.5" and is refused.
bool CalcReadNumber(const std::string& Text, long double& Value) {
  std::string s = Trim(Text);
  for (char& c : s)
    if (c == ',') c = '.';
  // Checked first because from_chars alone would also accept words such as "inf" and "nan".
  if (!IsDecimalNumber(s)) return false;
  const char* first = s.data();
  // from_chars reads a leading minus but not a plus.
  if (*first == '+') ++first;
  long double v = 0;
  const auto [end, ec] = std::from_chars(first, s.data() + s.size(), v);
  // A well-formed number can still fail here, when it is too large for a long double, as 1e9999
  // is.
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return false;
  Value = v;
  return true;
}

TCalcul::TCalcul() = default;
TCalcul::~TCalcul() {
  FreeTree();
}

// ---- numbers and texts ----------------------------------------------------

long double TCalcul::StrToNumber(const std::string& Text) {
  // A text that is no number sets the error and gives 0, so a caller has to look at FError to tell
  // it from a real 0.
  long double v = 0;
  if (CalcReadNumber(Text, v)) return v;
  std::string s = Trim(Text);
  for (char& c : s)
    if (c == ',') c = '.';
  SetError("Error, convert to numeric value:" + s);
  return 0;
}

// Cuts the fraction off: 2.9 gives 2, and -2.9999999999 gives -3. Once an error is set it returns
// 0 without converting.
long long TCalcul::StrToInt(const std::string& Text) {
  if (FError) return 0;
  const long double x = StrToNumber(Text);
  if (FError || x == 0) return 0;
  // Truncation toward zero with a tolerance, so 2.9999999999 counts as 3.
  const long double t = x > 0 ? std::trunc(x + 0.0000001L) : std::trunc(x - 0.0000001L);
  // The limit is 2^62, half the range of long long. It is tested before the cast, because casting
  // a value out of range is undefined.
  if (std::fabs(t) >= 4611686018427387904.0L) {
    SetError("invalid formule");
    return 0;
  }
  return static_cast<long long>(t);
}

// Writes plain digits without an exponent, rounded to 12 decimals and with the closing zeros
// removed: 2.5 passes through "2.500000000000" and ends as "2.5".
std::string TCalcul::NumberToStr(long double X) {
  if (std::isnan(X)) return "NAN";
  if (std::isinf(X)) return X > 0 ? "INF" : "-INF";
  // Sized for fixed notation, where the largest 80-bit long double needs more than 4900 digits
  // before the point.
  char buf[6000];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, X, std::chars_format::fixed, 12);
  if (ec != std::errc()) return "0";
  std::string s(buf, end);
  const std::size_t dot = s.find('.');
  if (dot != std::string::npos) {
    // The cut leaves at least one decimal, so "3.000000000000" shrinks to "3.0", and the test for
    // a single 0 then drops the point as well.
    std::size_t last = s.size();
    while (last > dot + 2 && s[last - 1] == '0') --last;
    s.erase(last);
    if (s.size() == dot + 2 && s[dot + 1] == '0') s.erase(dot);
  }
  // A tiny negative value rounds to "-0.000000000000" and would otherwise show its sign.
  if (s == "-0") s = "0";
  return s;
}

bool TCalcul::IsQuoted(const std::string& Text) {
  return Text.size() >= 2 && Text.front() == '"' && Text.back() == '"';
}

// Later errors are mostly consequences of the first, so they are dropped; CompileText clears the
// state for the next run.
void TCalcul::SetError(const std::string& Message) {
  if (FError) return;
  FError = true;
  FErrorText = Message;
}

// ---- variables ------------------------------------------------------------

void TCalcul::SetVariables(const std::string& Text) {
  FVariables.clear();
  std::size_t start = 0;
  while (start < Text.size()) {
    std::size_t end = Text.find('\n', start);
    if (end == std::string::npos) end = Text.size();
    std::string line = Text.substr(start, end - start);
    // Text with Windows line ends would otherwise leave a carriage return at the end of each
    // value.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Empty lines are kept as entries of their own, but a line break at the very end adds none.
    FVariables.push_back(line);
    start = end + 1;
  }
}

// Searches from the front, so of several entries with the same name the first one counts. An entry
// without "=" is compared as a whole line.
int TCalcul::IndexOfName(const std::string& Name) const {
  for (std::size_t i = 0; i < FVariables.size(); ++i) {
    const std::string& entry = FVariables[i];
    const std::size_t eq = entry.find('=');
    if (SameName(entry.substr(0, eq), Name)) return static_cast<int>(i);
  }
  return -1;
}

// Gives "" both for a missing variable and for one without a value; HasVariable tells the two
// apart. The value starts after the first "=", so it may contain more of them.
std::string TCalcul::Variable(const std::string& Name) const {
  const int i = IndexOfName(Name);
  if (i < 0) return {};
  const std::string& entry = FVariables[i];
  const std::size_t eq = entry.find('=');
  return eq == std::string::npos ? std::string() : entry.substr(eq + 1);
}

bool TCalcul::HasVariable(const std::string& Name) const {
  return IndexOfName(Name) >= 0;
}

// Replaces the first entry of that name in place, including its spelling, or appends a new one.
void TCalcul::StoreVariable(const std::string& Name, const std::string& Value) {
  const int i = IndexOfName(Name);
  if (i >= 0)
    FVariables[i] = Name + "=" + Value;
  else
    FVariables.push_back(Name + "=" + Value);
}

// Appends without looking for the name. An older entry of the same name stays in front and is the
// one that lookups find.
void TCalcul::AddVariable(const std::string& Name, const std::string& Value) {
  FVariables.push_back(Name + "=" + Value);
}

// Ignores an index out of range. Later entries move down by one, so indices obtained earlier no
// longer fit them.
void TCalcul::RemoveVariable(int Index) {
  if (Index >= 0 && Index < static_cast<int>(FVariables.size())) FVariables.erase(FVariables.begin() + Index);
}

// ---- nodes ----------------------------------------------------------------

TCalcNode* TCalcul::NewNode(int Op, const std::string& Text, TCalcNode* Left, TCalcNode* Right) {
  // The table grows by 50 slots, and slot 0 stays empty: the first 50 slots hold nodes 1 to 49,
  // and node 50 makes the table grow to 100.
  if (FNodeCount + 1 >= FCapacity) {
    FCapacity += 50;
    FNodes.resize(FCapacity);
  }
  auto node = std::make_unique<TCalcNode>();
  node->Index = ++FNodeCount;
  node->Op = Op;
  node->Text = Text;
  node->Left = Left;
  node->Right = Right;
  TCalcNode* raw = node.get();
  // The table owns the node; Left, Right and FRoot merely point to it. Growing the table moves the
  // owning pointers, not the nodes, so the raw pointers stay valid.
  FNodes[node->Index] = std::move(node);
  return raw;
}

// Clearing the table frees every node, including those of a half-built tree that no root points
// to.
void TCalcul::FreeTree() {
  FNodes.clear();
  FNodeCount = 0;
  FCapacity = 0;
  FRoot = nullptr;
}

// ---- calculation ----------------------------------------------------------

std::string TCalcul::GroupArguments(const std::string& Text, std::vector<int>& SourcePos) const {
  // The comma binds as tightly as "*", so without grouping "a,1+2" would parse as (a,1)+2. This
  // first pass notes which "(" directly contains a comma; the second pass writes the text with the
  // added parentheses.
  const int n = static_cast<int>(Text.size());
  std::vector<int> match(n, -1);
  std::vector<char> hasComma(n, 0);
  bool topComma = false;
  {
    // Holds the positions of the parentheses still open. Its last entry is the one a comma belongs
    // to; commas in strings and sets are passed over.
    std::vector<int> open;
    bool inString = false, inSet = false;
    for (int i = 0; i < n; ++i) {
      const char c = Text[i];
      if (inString) {
        if (c == '"') inString = false;
      } else if (inSet) {
        if (c == ']') inSet = false;
      } else if (c == '"') {
        inString = true;
      } else if (c == '[') {
        inSet = true;
      } else if (c == '(') {
        open.push_back(i);
      } else if (c == ')') {
        if (!open.empty()) {
          match[open.back()] = i;
          match[i] = open.back();
          open.pop_back();
        }
      } else if (c == ',') {
        if (open.empty())
          topComma = true;
        else
          hasComma[open.back()] = 1;
      }
    }
  }
  std::string out;
  SourcePos.clear();
  // Each character written also records its source byte, so SourcePos stays exactly as long as the
  // output.
  auto put = [&](const char* s, int source) {
    for (; *s; ++s) {
      out += *s;
      SourcePos.push_back(source);
    }
  };
  // A list outside any parentheses is wrapped too: "1,2" becomes "(1),(2)".
  if (topComma) put("(", 0);
  bool inString = false, inSet = false;
  for (int i = 0; i < n; ++i) {
    const char c = Text[i];
    const char one[2] = {c, 0};
    if (inString) {
      if (c == '"') inString = false;
      out += c;
      SourcePos.push_back(i);
    } else if (inSet) {
      if (c == ']') inSet = false;
      out += c;
      SourcePos.push_back(i);
    } else if (c == '"') {
      inString = true;
      put(one, i);
    } else if (c == '[') {
      inSet = true;
      put(one, i);
    } else if (c == '(') {
      // Doubling gives the first argument its own pair: "copy(a,1,2)" becomes "copy((a),(1),(2))",
      // while "abs(x)" stays as it is.
      put(hasComma[i] ? "((" : "(", i);
    } else if (c == ')') {
      put(match[i] >= 0 && hasComma[match[i]] ? "))" : ")", i);
    } else if (c == ',') {
      put("),(", i);
    } else {
      out += c;
      SourcePos.push_back(i);
    }
  }
  if (topComma) put(")", n);
  return out;
}

// The formula itself loses its closing blanks and semicolons, so Formula() returns the shortened
// text afterwards.
void TCalcul::Calculate(std::string& Result) {
  FArgStack.clear();
  // A first guess at the type: a formula with a double quote anywhere counts as text, otherwise as
  // numeric.
  FResultType = FFormula.find('"') != std::string::npos ? 2 : 1;
  while (!FFormula.empty() && (FFormula.back() == ' ' || FFormula.back() == ';')) FFormula.pop_back();
  try {
    FSourceText = FFormula;
    std::string text;
    // Without a comma there is nothing to group, and each byte maps to itself.
    if (FFormula.find(',') != std::string::npos) {
      text = GroupArguments(FFormula, FSourcePos);
    } else {
      text = FFormula;
      FSourcePos.resize(text.size());
      for (std::size_t i = 0; i < text.size(); ++i) FSourcePos[i] = static_cast<int>(i);
    }
    CompileText(text, true);
    const std::string value = EvaluateRoot();
    if (!FError) {
      // CompileText put the guess on the root. Reading it back after the evaluation lets a type
      // set there meanwhile win.
      if (FRoot && FRoot->ResultType != 0) FResultType = FRoot->ResultType;
      Result = FResultType == 2 && !IsQuoted(value) ? "\"" + value + "\"" : value;
    }
  } catch (...) {
    // An exception becomes an ordinary error, so callers need to check Error() alone.
    SetError("invalid formule");
  }
}

// Parses the text as given: arguments are not grouped here as they are in Calculate.
int TCalcul::Compile(const std::string& Text, bool SetDateVariables) {
  FSourceText = Text;
  FSourcePos.resize(Text.size());
  for (std::size_t i = 0; i < Text.size(); ++i) FSourcePos[i] = static_cast<int>(i);
  return CompileText(Text, SetDateVariables);
}

// Starts from a clean state. FSourceText and FSourcePos must be set beforehand, because messages
// rely on them, and FToken must begin as ctEnd so that a leading minus counts as a sign.
int TCalcul::CompileText(const std::string& Text, bool SetDateVariables) {
  FreeTree();
  FError = false;
  FErrorText.clear();
  // Assignments that a failed calculation left unevaluated would shadow the
  // next assignment of the same name.
  for (std::size_t i = FVariables.size(); i-- > 0;)
    if (FVariables[i].rfind("@@", 0) == 0) FVariables.erase(FVariables.begin() + static_cast<std::ptrdiff_t>(i));
  if (SetDateVariables) {
    // Read once, so that the three variables describe the same moment.
    const double now = NowStamp();
    StoreVariable("date", "\"" + StampToDateStr(now) + "\"");
    StoreVariable("now", "\"" + StampToStr(now) + "\"");
    StoreVariable("time", "\"" + StampToTimeStr(now) + "\"");
  }
  FText = Text;
  FPrevToken = 0;
  FToken = 0;
  FPos = 1;
  FParenDepth = 0;
  FParseDepth = 0;
  FRoot = ParseExpression();
  if (Text != "{" && FRoot) FRoot->ResultType = FResultType;
  // A count other than 0 means unmatched parentheses: "(1" ends at 1 and "1)" at -1.
  if (FParenDepth != 0 || FError) {
    FreeTree();
    return -1;
  }
  return FNodeCount;
}

// Maps a byte of the parsed text back to the formula as written and counts characters there. With
// a two-byte letter in front, an operator at byte 2 is reported at position 2.
int TCalcul::SourcePosition(int BytePos) const {
  int source = BytePos;
  if (BytePos >= 0 && BytePos < static_cast<int>(FSourcePos.size())) source = FSourcePos[BytePos];
  if (source > static_cast<int>(FSourceText.size())) source = static_cast<int>(FSourceText.size());
  // Count characters, not bytes, up to that byte.
  int chars = 0;
  for (int i = 0; i < source; ++i)
    if ((static_cast<unsigned char>(FSourceText[i]) & 0xC0) != 0x80) ++chars;
  return chars + 1;
}

// ---- lexer ----------------------------------------------------------------

std::string TCalcul::NextToken() {
  // FToken still holds the previous token while the next one is being recognised; the test for a
  // negative number below depends on that.
  FPrevToken = FToken;
  const std::string& s = FText;
  const int n = static_cast<int>(s.size());
  // FPos counts from 1 and i from 0. Braces are skipped like blanks.
  int i = FPos - 1;
  while (i < n && (static_cast<unsigned char>(s[i]) <= 13 || s[i] == ' ' || s[i] == '{' || s[i] == '}')) ++i;
  FTokenStart = i;
  if (i >= n) {
    FPos = n + 1;
    FToken = ctEnd;
    return {};
  }
  const char c = s[i];

  if (c == '"') {
    std::string text;
    int j = i + 1;
    for (;;) {
      if (j >= n) {
        SetError("String value end error");
        FPos = n + 1;
        FToken = ctString;
        return text;
      }
      if (s[j] == '"') {
        // A doubled quote stands for one quote inside the string, so "a""b" reads as a"b.
        if (j + 1 < n && s[j + 1] == '"') {
          text += '"';
          j += 2;
          continue;
        }
        ++j;
        break;
      }
      text += s[j++];
    }
    FPos = j + 1;
    FToken = ctString;
    return text;
  }

  // A minus belongs to the number only at the start or after "(". In "3-2" it is an operator, and
  // ParseTerm handles the sign in "2+-3".
  if (IsDigit(c) || (c == '-' && i + 1 < n && IsDigit(s[i + 1]) && (FToken == ctEnd || FToken == ctOpen))) {
    int j = i + 1;
    while (j < n && IsDigit(s[j])) ++j;
    bool wrong = false;
    if (j < n && s[j] == '.') {
      ++j;
      if (j >= n || !IsDigit(s[j])) wrong = true;
      while (j < n && IsDigit(s[j])) ++j;
    }
    if (!wrong && j < n && (s[j] == 'e' || s[j] == 'E')) {
      ++j;
      if (j < n && (s[j] == '+' || s[j] == '-')) ++j;
      if (j >= n || !IsDigit(s[j])) wrong = true;
      while (j < n && IsDigit(s[j])) ++j;
    }
    if (wrong) SetError("Wrong number in " + FSourceText);
    FPos = j + 1;
    FToken = ctNumber;
    return s.substr(i, j - i);
  }

  if (IsLetter(c) || c == '_' || c == '\'' || c == '[') {
    if (c == '[') {
      // A set ends at "] ", "];" or "])", or at a "]" that ends the text.
      std::size_t end = std::string::npos;
      // The earliest of the three endings wins. A "]" followed by anything else remains part of
      // the set. A set used as an argument ends at "])", because grouping puts a ")" before the
      // comma.
      for (const char* closing : {"] ", "];", "])"}) {
        const std::size_t k = s.find(closing, i);
        if (k != std::string::npos && (end == std::string::npos || k < end)) end = k;
      }
      if (end == std::string::npos && s.back() == ']' && n - 1 > i) end = n - 1;
      if (end == std::string::npos) {
        SetError("Invalid set parameter [..]");
        FPos = n + 1;
        FToken = ctName;
        return s.substr(i);
      }
      FPos = static_cast<int>(end) + 2;
      FToken = ctName;
      // The brackets stay in the text; they distinguish a set from a variable, as both are ctName.
      return s.substr(i, end - i + 1);
    }
    std::string name;
    int j;
    if (c == '\'') {
      const std::size_t close = s.find('\'', i + 1);
      if (close == std::string::npos) {
        name = s.substr(i);
        SetError("Invalid varaible name " + name);
        FPos = n + 1;
        FToken = ctName;
        return name;
      }
      j = static_cast<int>(close) + 1;
      name = s.substr(i, j - i);
    } else {
      j = i;
      while (j < n && (IsLetter(s[j]) || IsDigit(s[j]) || s[j] == '.' || s[j] == '_')) ++j;
      name = s.substr(i, j - i);
    }
    // The "(" must follow at once, so "cos (1)" is not a call. This test precedes the operator
    // words, so "a and(b)" is refused as an unknown function while "a and (b)" is read.
    if (j < n && s[j] == '(') {
      const int code = FunctionCode(AsciiLower(name) + "(");
      if (code == 0) {
        SetError("Invalid function " + name + "(...)");
        FPos = n + 1;
        FToken = ctEnd;
        return name;
      }
      // Points at the "(" itself, so that the next token is the ctOpen ParseFactor asks for.
      FPos = j + 1;
      FToken = code;
      return name;
    }
    // A name in single quotes is never an operator, so 'and' can be a variable.
    if (c != '\'') {
      static const std::pair<const char*, int> words[] = {{"and", ctAnd},          {"or", ctOr}, {"div", ctDiv},
                                                          {"mod", ctMod},          {"in", ctIn}, {"like", ctLike},
                                                          {"wildcard", ctWildcard}};
      const std::string lower = AsciiLower(name);
      for (const auto& [word, code] : words) {
        if (lower == word) {
          FPos = j + 1;
          FToken = code;
          return name;
        }
      }
    }
    // The right side is not parsed here but kept as text up to the next ";" outside a string. For
    // "x:=1+2;x" the variable @@x gets "[1+2]" and the token is the name @@x.
    if (j + 1 < n && s[j] == ':' && s[j + 1] == '=') {
      int k = j + 2;
      bool inString = false;
      while (k < n) {
        if (s[k] == '"')
          inString = !inString;
        else if (s[k] == ';' && !inString)
          break;
        ++k;
      }
      AddVariable("@@" + PlainName(name), "[" + s.substr(j + 2, k - (j + 2)) + "]");
      // Leaves the ";" to be read next, where it becomes the operator joining the assignment to
      // what follows.
      FPos = k + 1;
      FToken = ctName;
      return "@@" + PlainName(name);
    }
    FPos = j + 1;
    FToken = ctName;
    return name;
  }

  int code = 0;
  int length = 1;
  switch (c) {
    case '(':
      code = ctOpen;
      break;
    case ')':
      code = ctClose;
      break;
    case '+':
      code = ctPlus;
      break;
    case '-':
      code = ctMinus;
      break;
    case '*':
      code = ctTimes;
      break;
    case '/':
      code = ctDivide;
      break;
    case '^':
      code = ctPower;
      break;
    case ',':
      code = ctComma;
      break;
    case ';':
      code = ctSemicolon;
      break;
    case '=':
      code = ctEqual;
      break;
    case '|':
      code = ctConcat;
      if (i + 1 < n && s[i + 1] == '|') length = 2;
      break;
    case '<':
      code = ctLess;
      if (i + 1 < n && s[i + 1] == '=')
        code = ctLessEqual, length = 2;
      else if (i + 1 < n && s[i + 1] == '>')
        code = ctNotEqual, length = 2;
      break;
    case '>':
      code = ctGreater;
      if (i + 1 < n && s[i + 1] == '=') code = ctGreaterEqual, length = 2;
      break;
    default: {
      // A character without meaning is an error where it stands; ignoring the
      // rest of the formula would give a plausible but wrong value.
      int end = i + 1;
      while (end < n && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) ++end;
      // The end has moved past the continuation bytes, so the message shows a whole UTF-8
      // character.
      SetError("Invalid character \"" + s.substr(i, end - i) + "\" at position " + std::to_string(SourcePosition(i)));
      FPos = n + 1;
      FToken = ctEnd;
      return {};
    }
  }
  FPos = i + length + 1;
  FToken = code;
  return s.substr(i, length);
}

// ---- parser ---------------------------------------------------------------

TCalcNode* TCalcul::ParseExpression() {
  // Each parenthesis and each call goes one level down. The outermost expression is level 1, so
  // 255 nested pairs pass and 256 are refused.
  if (++FParseDepth > MaxParseDepth) {
    SetError("invalid formule");
    --FParseDepth;
    return nullptr;
  }
  TCalcNode* left = ParseTerm();
  while (!FError && (FToken == ctPlus || FToken == ctMinus || FToken == ctString || FToken == ctName)) {
    if (FToken != ctPlus && FToken != ctMinus) {
      // Two operands in a row.
      SetError("invalid formule");
      break;
    }
    const int op = FToken;
    TCalcNode* right = ParseTerm();
    left = NewNode(op, {}, left, right);
  }
  // A ")" closes the pair that ParseFactor counted. It stays the current token, and ParseFactor
  // reads on from there.
  if (!FError) {
    if (FToken == ctClose)
      --FParenDepth;
    else if (FToken != ctEnd)
      SetError("Invalid expression");
  }
  --FParseDepth;
  return left;
}

// Reads factors joined by "*", "/" or an operator coded 200 to 255, all of equal rank and grouped
// from the left. Thus "1+2=3" groups as 1+(2=3), and comparing a sum takes parentheses.
TCalcNode* TCalcul::ParseTerm() {
  std::string text = NextToken();
  bool negate = false;
  if ((FPrevToken == ctEnd || FPrevToken == ctOpen || FPrevToken == ctPlus || FPrevToken == ctMinus) &&
      (FToken == ctPlus || FToken == ctMinus)) {
    negate = FToken == ctMinus;
    text = NextToken();
  }
  TCalcNode* left = ParseFactor(text);
  while (!FError && (FToken == ctTimes || FToken == ctDivide || (FToken >= 200 && FToken <= 255))) {
    const int op = FToken;
    // Taken before NextToken, which moves FTokenStart on to the operand.
    const int opPos = SourcePosition(FTokenStart);
    const std::string next = NextToken();
    TCalcNode* right = ParseFactor(next);
    left = NewNode(op, {}, left, right);
    left->Pos = opPos;
  }
  // The sign applies to the whole term: "-x^2" negates the power, whereas in "-2^2" the lexer has
  // already read -2 as the number.
  if (negate) left = NewNode(ctNegate, {}, left, nullptr);
  return left;
}

// Expects the operand's first token to be read already, with Text as its text. On success the
// token after the operand is current, which the loops of the callers test.
TCalcNode* TCalcul::ParseFactor(const std::string& Text) {
  if (FError) return nullptr;
  TCalcNode* node = nullptr;
  if (FToken == ctOpen) {
    ++FParenDepth;
    node = ParseExpression();
  } else if (IsFunctionCode(FToken)) {
    // Saved because reading the arguments overwrites FToken.
    const int code = FToken;
    NextToken();
    if (FToken != ctOpen) {
      SetError("invalid formule");
      return nullptr;
    }
    ++FParenDepth;
    TCalcNode* arguments = ParseExpression();
    node = NewNode(code, Text, arguments, nullptr);
  } else if (FToken == ctNumber || FToken == ctString || FToken == ctName) {
    node = NewNode(FToken, Text, nullptr, nullptr);
  } else {
    SetError("? operand ");
    return nullptr;
  }
  if (FError) return node;
  NextToken();
  // Powers group from the left, so 2^3^2 is (2^3)^2, or 64. The exponent is a single number,
  // string or name, optionally in parentheses: 2^(-1) is read, 2^-1 and 2^(1+1) are errors.
  while (!FError && FToken == ctPower) {
    std::string exponentText = NextToken();
    TCalcNode* exponent = nullptr;
    if (FToken == ctOpen) {
      exponentText = NextToken();
      if (FToken == ctNumber || FToken == ctString || FToken == ctName) {
        exponent = NewNode(FToken, exponentText, nullptr, nullptr);
        NextToken();
        // This pair is opened and closed right here, so FParenDepth is not touched.
        if (FToken != ctClose) SetError("invalid formule");
      } else {
        SetError("Invalid values");
      }
    } else if (FToken == ctNumber || FToken == ctString || FToken == ctName) {
      exponent = NewNode(FToken, exponentText, nullptr, nullptr);
    } else {
      SetError("Invalid values");
    }
    if (FError) break;
    node = NewNode(ctPower, {}, node, exponent);
    NextToken();
  }
  return node;
}

}  // namespace vindral
