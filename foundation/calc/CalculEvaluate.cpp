// Evaluation of a parsed formula: every node yields a text.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "foundation/calc/CalculText.h"
#include "foundation/calc/uCalcul.h"
#include "foundation/calc/uFunctions.h"

namespace vindral {

namespace {

// The stack entry that ends a frame: FunctionWithParams pushes the operator code and then this
// marker, and argument values are slipped in beneath the pair.
const char* const ArgMarker = "[!!!]";

// Sub-calculations (eval, assignments) nest no deeper than this, so a
// variable that evaluates itself ends in an error, not a stack overflow.
constexpr int MaxNesting = 32;
// Bounds the nested Evaluate calls of one evaluator. A sub-calculation counts its own from zero,
// so MaxNesting has to limit those separately.
constexpr int MaxEvaluationDepth = 20000;

// Control characters count as blanks too. The unsigned cast keeps UTF-8 bytes above 0x7F, which
// would be negative in a signed char and so be cut.
std::string Trim(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

// The ends of a text whose blanks are cut.
enum class TTrimEnds { Left, Right, Both };

// Works on code points rather than bytes, with the same rule as Trim: everything up to and
// including the space is cut at the chosen ends.
std::u32string TrimChars(const std::u32string& s, TTrimEnds ends) {
  std::size_t b = 0, e = s.size();
  if (ends != TTrimEnds::Right)
    while (b < e && s[b] <= U' ') ++b;
  if (ends != TTrimEnds::Left)
    while (e > b && s[e - 1] <= U' ') --e;
  return s.substr(b, e - b);
}

std::string Unquote(const std::string& s) {
  return TCalcul::IsQuoted(s) ? s.substr(1, s.size() - 2) : s;
}

// The search resumes after the inserted text, so one pass can leave new matches: replacing ", " by
// "," in ",  1" (two blanks) gives ", 1". EvaluateIn repeats its passes for this reason. An empty
// pattern would match at every position without end.
void ReplaceAll(std::string& s, const std::string& from, const std::string& to) {
  if (from.empty()) return;
  std::size_t at = 0;
  while ((at = s.find(from, at)) != std::string::npos) {
    s.replace(at, from.size(), to);
    at += to.size();
  }
}

// Operators whose result is a number whatever their operands are. A code in neither this list nor
// IsTextOp, such as 42, keeps the ResultType its own evaluation has set.
bool IsNumericOp(int op) {
  return (op >= 3 && op <= 6) || (op >= 10 && op <= 35) || op == 44 || (op >= 47 && op <= 55) || op == 62 ||
         (op >= 65 && op <= 68) || op == 72 || op == 197 || op == 198 || op == 200 || op == 201 || op == 203 ||
         op == 210 || op == 211 || (op >= 220 && op <= 225);
}

bool IsTextOp(int op) {
  return op == 38 || op == 39 || op == 41 || op == 43 || op == 45 || op == 46 || (op >= 56 && op <= 58) || op == 60 ||
         op == 61 || op == 64 || (op >= 69 && op <= 71) || op == 196 || op == 202;
}

}  // namespace

// Walks the node tree recursively and passes each value as text, converting to numbers only where
// an operator needs them. Errors, variables and the argument stack live in the TCalcul it refers
// to, so they are shared by all nodes. A failure is recorded there and the methods return an empty
// text, which means that FError, not the returned text, tells whether a value counts.
class TCalculEvaluator {
 public:
  explicit TCalculEvaluator(TCalcul& C) : c(C) {}

  std::string Evaluate(TCalcNode* n) {
    // The first error stops all further work: later calls return at once, so the remaining
    // operands have no effects while the recursion unwinds.
    if (c.FError) return {};
    if (!n) {
      c.SetError("Invalid formula (..)");
      return {};
    }
    if (++depth > MaxEvaluationDepth) {
      c.SetError("invalid formule");
      // This early return has to take back its own increment, as the normal path does after
      // EvaluateNode.
      --depth;
      return {};
    }
    std::string value = EvaluateNode(n);
    --depth;
    // Set after EvaluateNode, so the fixed type of an operator replaces whatever the evaluation
    // left in the node.
    if (IsNumericOp(n->Op))
      n->ResultType = 1;
    else if (IsTextOp(n->Op))
      n->ResultType = 2;
    return value;
  }

 private:
  std::string Num(long double x) {
    // Overflow and undefined results (a root or logarithm of a negative
    // number, an infinite tangent) fail the formula.
    if (!std::isfinite(x)) {
      c.SetError("invalid formule");
      return {};
    }
    return TCalcul::NumberToStr(x);
  }
  static std::string Bool(bool b) { return b ? "1" : "0"; }
  static std::string DivisionByZero(const TCalcNode* n) {
    return "Division by zero at position " + std::to_string(n->Pos);
  }
  // The 0 returned after an error is only a filler. Test FError before using it, above all before
  // dividing by it.
  long double NumberOf(TCalcNode* n) {
    const std::string v = Evaluate(n);
    return c.FError ? 0 : c.StrToNumber(v);
  }

  // A formula in its own calculator with a copy of the variables.
  bool SubCalculate(const std::string& formula, std::string& result, int& type) {
    // A calculator at level 31 may still open one at level 32; the one at level 32 is refused.
    if (c.FNesting + 1 > MaxNesting) {
      c.SetError("invalid formule");
      return false;
    }
    TCalcul sub;
    sub.FNesting = c.FNesting + 1;
    // Variables that the sub-formula stores or removes change this copy only. Just its result,
    // type and error text come back.
    sub.FVariables = c.FVariables;
    sub.SetFormula(formula);
    sub.Calculate(result);
    if (sub.Error()) {
      c.SetError(sub.ErrorText());
      return false;
    }
    type = sub.ResultType();
    return true;
  }

  // Resolves three forms: a bracketed list, which is returned as text, a name in letters or single
  // quotes, and a name starting with "@@", whose stored formula is calculated on this read.
  std::string EvaluateName(TCalcNode* n) {
    const std::string& name = n->Text;
    if (name.empty()) {
      c.SetError("Unknown variable:");
      return {};
    }
    // The brackets stay on, because EvaluateIn expects them around its right operand.
    if (name[0] == '[') return Trim(name);
    const bool assignment = name.rfind("@@", 0) == 0;
    const bool letter = (name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z');
    if (!letter && name[0] != '\'' && !assignment) {
      c.SetError("Unknown variable:" + name + ", invalid character in name");
      return {};
    }
    std::string lookup = name;
    // The quotes only delimit the name in the formula; the variable list is searched without them.
    if (lookup.size() >= 2 && lookup.front() == '\'' && lookup.back() == '\'')
      lookup = lookup.substr(1, lookup.size() - 2);
    const int index = c.IndexOfName(lookup);
    if (index < 0) {
      c.SetError("Unknown variable:" + name);
      return {};
    }
    const std::string& entry = c.FVariables[index];
    // Entries have the form name=value and are split at the first "=", so the value may contain
    // more of them: "a=b=c" gives "b=c". Without any "=", npos + 1 wraps to 0 and the whole entry
    // is taken.
    std::string value = entry.substr(std::min(entry.size(), entry.find('=') + 1));
    if (assignment) {
      std::string formula = Trim(value);
      if (formula.size() >= 2 && formula.front() == '[' && formula.back() == ']')
        formula = formula.substr(1, formula.size() - 2);
      std::string result;
      int type = 1;
      if (!SubCalculate(formula, result, type)) return {};
      // The "@@" entry is replaced by a plain variable: "@@x" goes and "x" receives the result.
      // The index is looked up afresh, and entry must not be used from here on because it refers
      // into the list being changed.
      c.RemoveVariable(c.IndexOfName(lookup));
      c.StoreVariable(lookup.substr(2), result);
      n->ResultType = type;
      // StoreVariable above was given the result with its quotes, while the node itself yields the
      // bare text.
      return type == 2 ? Unquote(result) : result;
    }
    std::size_t b = 0;
    while (b < value.size() && static_cast<unsigned char>(value[b]) <= ' ') ++b;
    // Leading blanks go first so that the quote test sees the opening quote. Blanks at the end of
    // an unquoted value remain.
    value.erase(0, b);
    if (TCalcul::IsQuoted(value)) {
      n->ResultType = 2;
      return value.substr(1, value.size() - 2);
    }
    // An unquoted value counts as a number, but an empty one counts as text.
    n->ResultType = value.empty() ? 2 : 1;
    return value;
  }

  // Turns the list into ",a,b," and looks for ",value," in it, so that only whole elements match.
  // For 2.0 in [1, 2] the list becomes ",1,2,", the value is cut to "2", and ",2," is found.
  std::string EvaluateIn(TCalcNode* n) {
    std::string value = Evaluate(n->Left);
    std::string set = Trim(Evaluate(n->Right));
    if (c.FError) return {};
    if (set.size() < 2 || set.front() != '[' || set.back() != ']') {
      c.SetError("Invalid parameter for operation in [..]");
      return {};
    }
    set.front() = ',';
    set.back() = ',';
    // Repeats until a pass changes nothing, since removing one blank or quote can expose another.
    // It ends because each replacement shortens the text.
    for (;;) {
      const std::string before = set;
      for (const char* form : {", ", " ,", ",\"", "\",", ".0,", ".00,"}) ReplaceAll(set, form, ",");
      if (set == before) break;
    }
    for (const char* tail : {".00", ".0"}) {
      const std::string t = tail;
      // The value loses the same zero decimals as the elements did. A value that consists of
      // nothing but the tail is left alone.
      if (value.size() > t.size() && value.compare(value.size() - t.size(), t.size(), t) == 0) {
        value.erase(value.size() - t.size());
        break;
      }
    }
    return Bool(set.find("," + value + ",") != std::string::npos);
  }

  // Compares as numbers only if both texts read as numbers, otherwise as text. 10 is therefore
  // above 9, whereas "10" against "9a" is decided by CalcCompareText.
  std::string Compare(TCalcNode* n) {
    const std::string a = Evaluate(n->Left);
    const std::string b = Evaluate(n->Right);
    if (c.FError) return {};
    long double x, y;
    int order;
    if (CalcReadNumber(a, x) && CalcReadNumber(b, y))
      order = x < y ? -1 : (x > y ? 1 : 0);
    else
      order = CalcCompareText(a, b);
    switch (n->Op) {
      case ctLess:
        return Bool(order < 0);
      case ctLessEqual:
        return Bool(order <= 0);
      case ctGreater:
        return Bool(order > 0);
      default:
        return Bool(order >= 0);
    }
  }

  std::string DatePart(int op, const std::string& v) {
    TStampParts p;
    // A text that does not decode to a stamp fails the formula instead of giving a part of some
    // default date.
    if (!DecodeStamp(StrToStamp(v), p)) {
      c.SetError("invalid formule");
      return {};
    }
    switch (op) {
      case 48:
        return std::to_string(p.DayOfWeek);
      case 49:
        return std::to_string(p.Month);
      case 50:
        return std::to_string(p.Year);
      case 51:
        return std::to_string(p.Day);
      case 52:
        return std::to_string(p.Hour);
      case 53:
        return std::to_string(p.Minute);
      default:
        return std::to_string(p.Second);
    }
  }

  std::string Function(TCalcNode* n) {
    const int op = n->Op;
    // A one-argument function given a list pushes the later values onto the
    // argument stack; they are dropped here, or an enclosing maxval() would
    // take them as its own arguments.
    const std::size_t stackSize = c.FArgStack.size();
    const std::string v = Evaluate(n->Left);
    if (c.FArgStack.size() > stackSize) {
      // The comma inserts its values beneath the top two entries, so the surplus lies just below
      // the enclosing frame's code and marker. With "65" and the marker on the stack, one extra
      // value makes the size 3; first is then 2 - 2 = 0 and exactly that value is erased.
      const auto first = c.FArgStack.begin() + static_cast<std::ptrdiff_t>(stackSize >= 2 ? stackSize - 2 : 0);
      c.FArgStack.erase(first, first + static_cast<std::ptrdiff_t>(c.FArgStack.size() - stackSize));
    }
    if (c.FError) return {};
    constexpr long double pi = std::numbers::pi_v<long double>;
    // Converts on demand, so the functions that work on text do not put their argument through
    // StrToNumber.
    auto x = [&] { return c.StrToNumber(v); };
    switch (op) {
      case 11:
        return Num(std::cos(x()));
      case 12:
        return Num(std::sin(x()));
      case 13:
        return Num(std::tan(x()));
      case 14:
        return Num(1 / std::tan(x()));
      case 15:
        return Num(std::fabs(x()));
      case 16: {
        const long double a = x();
        // A narrow band around zero counts as zero: 0.000000005 gives "0" and 0.5 gives "1".
        return a < -0.0000001L ? "-1" : (a <= 0.00000001L ? "0" : "1");
      }
      case 17:
        return Num(std::sqrt(x()));
      case 18:
        return Num(std::log(x()));
      case 19:
        return Num(std::exp(x()));
      case 20:
        return Num(std::asin(x()));
      case 21:
        return Num(std::acos(x()));
      case 22:
        return Num(std::atan(x()));
      case 23:
        // This form gives angles between 0 and pi: for -1 it is pi/2 + pi/4, or 3pi/4.
        return Num(pi / 2 - std::atan(x()));
      case 24: {
        const long double a = x();
        return Num((std::exp(a) - std::exp(-a)) / 2);
      }
      case 25: {
        const long double a = x();
        return Num((std::exp(a) + std::exp(-a)) / 2);
      }
      case 26: {
        const long double a = x();
        return Num((std::exp(a) - std::exp(-a)) / (std::exp(a) + std::exp(-a)));
      }
      case 27: {
        const long double a = x();
        // At 0 the divisor is 0 and the quotient infinite, which Num turns into an error.
        return Num((std::exp(a) + std::exp(-a)) / (std::exp(a) - std::exp(-a)));
      }
      case 28:
        return Bool(x() >= 0);
      case 29:
        return Bool(c.IndexOfName(Trim(v)) >= 0);
      case 30: {
        const int index = c.IndexOfName(Trim(v));
        c.RemoveVariable(index);
        // Answers from the index taken before the removal, thus whether the variable existed.
        return Bool(index >= 0);
      }
      case 32: {
        const long long day = c.StrToInt(v);
        TStampParts p;
        // A day number outside the range that can be decoded gives 0 here, whereas DatePart
        // reports an error.
        if (c.FError || day <= MinStamp || !DecodeStamp(static_cast<double>(day), p)) return "0";
        return std::to_string(DaysInMonth(p.Year, p.Month));
      }
      case 33: {
        const long double a = x();
        // The fraction keeps the sign of the number: -2.75 gives -0.75.
        return Num(a - std::trunc(a));
      }
      case 34:
        return Num(std::trunc(x()));
      case 35:
        // Counts code points, not bytes, to agree with the positions used in Params.
        return std::to_string(CalcToChars(v).size());
      case 38:
        return CalcFromChars(TrimChars(CalcToChars(v), TTrimEnds::Left));
      case 39:
        return CalcFromChars(TrimChars(CalcToChars(v), TTrimEnds::Right));
      case 41:
        return CalcFromChars(TrimChars(CalcToChars(v), TTrimEnds::Both));
      case 42: {
        std::string formula = v;
        if (formula.size() >= 2 && formula.front() == '[' && formula.back() == ']')
          formula = formula.substr(1, formula.size() - 2);
        std::string result;
        int type = 1;
        if (!SubCalculate(formula, result, type)) return {};
        // The type of the inner formula becomes the type of this node; Evaluate leaves it alone
        // because 42 is in neither type list.
        n->ResultType = type;
        return type == 2 ? Unquote(result) : result;
      }
      case 43: {
        const long long code = c.StrToInt(v);
        if (c.FError) return {};
        bool valid;
        const char32_t ch = CalcCodeChar(code, valid);
        if (!valid) {
          c.SetError("invalid formule");
          return {};
        }
        return CalcFromChars(std::u32string(1, ch));
      }
      case 44: {
        const std::u32string chars = CalcToChars(v);
        return chars.empty() ? std::string() : std::to_string(CalcCharCode(chars[0]));
      }
      case 45:
        return CalcFromChars(CalcUpper(CalcToChars(v)));
      case 46:
        return CalcFromChars(CalcLower(CalcToChars(v)));
      case 47:
        // True means 1 or more, as in the and/or operators, so the negation of 0.5 is 1.
        return Bool(!(x() >= 1));
      case 48:
      case 49:
      case 50:
      case 51:
      case 52:
      case 53:
      case 54:
        return DatePart(op, v);
      case 55:
        return Num(StrToStamp(v));
      case 56:
      case 57:
      case 58: {
        const long double a = x();
        if (c.FError) return {};
        // The range is checked before formatting, so the three conversions below get only stamps
        // that IsValidStamp accepts.
        if (!IsValidStamp(static_cast<double>(a))) {
          c.SetError("invalid formule");
          return {};
        }
        const double stamp = static_cast<double>(a);
        return op == 56 ? StampToDateStr(stamp) : (op == 57 ? StampToTimeStr(stamp) : StampToStr(stamp));
      }
      case ctFuncString:
        return v;
      case ctFuncNumeric: {
        std::string s;
        // Accepts grouped numbers with a decimal comma: "1 234,5" is read as 1234.5.
        for (char ch : v)
          if (ch != ' ') s += ch == ',' ? '.' : ch;
        return Num(c.StrToNumber(s));
      }
      case ctFuncLogic:
        return Bool(c.StrToInt(v) >= 1);
      default:
        c.SetError("Internal error oper code " + std::to_string(op));
        return {};
    }
  }

  // Collects the arguments through the shared stack. For maxval(1, 2) the frame "65", marker is
  // pushed, the comma slips "2" beneath it and returns "1", and this method slips "1" in above
  // "2". Once the frame is popped, the arguments come off in written order: 1, 2.
  std::string FunctionWithParams(TCalcNode* n) {
    auto& stack = c.FArgStack;
    stack.push_back(std::to_string(n->Op));
    stack.push_back(ArgMarker);
    const std::string first = Evaluate(n->Left);
    if (c.FError) return {};
    stack.insert(stack.end() - std::min<std::ptrdiff_t>(2, static_cast<std::ptrdiff_t>(stack.size())), first);
    if (stack.size() < 3 || stack.back() != ArgMarker) {
      c.SetError("Internal error, function with params");
      return {};
    }
    int code = 0;
    try {
      // The code is read back from the stack, not from the node, which checks that a frame lies on
      // top again after the arguments were evaluated.
      code = std::stoi(stack[stack.size() - 2]);
    } catch (...) {
      code = 0;
    }
    if (code < 60 || code > 72) {
      c.SetError("Internal error, function with params");
      return {};
    }
    stack.pop_back();
    stack.pop_back();
    // The arguments lie below, first on top, down to the marker of an
    // enclosing call or the bottom.
    std::vector<std::string> args;
    // Stopping at the marker leaves the enclosing call's frame and the values already collected
    // beneath it untouched.
    while (!stack.empty() && stack.back() != ArgMarker) {
      args.push_back(stack.back());
      stack.pop_back();
    }
    // Aggregates take any number of values. The other functions keep at most five, and blanks at
    // the ends of their arguments are lost.
    if (code >= 65 && code <= 68) return Aggregate(code, args);
    if (args.size() > 5) args.resize(5);
    for (auto& a : args) a = Trim(a);
    const std::size_t minimum = (code == 64 || code == 69 || code == 70) ? 3 : 2;
    if (args.size() < minimum) {
      c.SetError("Not enough params");
      return {};
    }
    return Params(code, args);
  }

  std::string Aggregate(int code, const std::vector<std::string>& args) {
    if (args.empty()) {
      c.SetError("Error, not enough params");
      return {};
    }
    long double result = 0;
    for (std::size_t i = 0; i < args.size(); ++i) {
      const long double a = c.StrToNumber(args[i]);
      if (c.FError) return {};
      // The first value starts the result. Starting from 0 would make the maximum of -3 and -5
      // come out as 0.
      if (i == 0)
        result = a;
      else if (code == 65)
        result = std::max(result, a);
      else if (code == 66)
        result = std::min(result, a);
      else
        result += a;
    }
    if (code == 68) result /= static_cast<long double>(args.size());
    return Num(result);
  }

  // Positions and lengths are in code points and positions count from 1, hence the "- 1" at each
  // string call. FunctionWithParams guarantees two arguments, or three for codes 64, 69 and 70;
  // later ones are optional and go through intArg with a default.
  std::string Params(int code, const std::vector<std::string>& a) {
    const std::u32string s = CalcToChars(a[0]);
    const long long length = static_cast<long long>(s.size());
    auto intArg = [&](std::size_t i, long long fallback) { return i < a.size() ? c.StrToInt(a[i]) : fallback; };
    switch (code) {
      case 60: {  // copy(s, from[, count])
        long long from = intArg(1, 0);
        const long long count = intArg(2, length);
        if (c.FError || from > length || count < 1) return {};
        // A start before the text moves to 1 without shortening the count: copy("hello", 0, 2)
        // gives "he". The count is limited by what remains, which avoids adding two large numbers.
        if (from < 1) from = 1;
        return CalcFromChars(s.substr(from - 1, std::min(count, length - from + 1)));
      }
      case 61: {  // copyto(s, from[, to])
        long long from = intArg(1, 0);
        long long to = intArg(2, length);
        if (c.FError || from > length || to < from) return {};
        if (from < 1) from = 1;
        to = std::min(to, length);
        // Needed again after the clamping: with from -3 and to -1 the first test passes, from
        // becomes 1, and the length -1 would turn into a huge unsigned count that copies the whole
        // text.
        if (to < from) return {};
        return CalcFromChars(s.substr(from - 1, to - from + 1));
      }
      case 62: {  // pos(sub, s)
        const std::u32string sub = s;
        const std::u32string text = CalcToChars(a[1]);
        if (sub.empty()) return "0";
        const std::size_t at = text.find(sub);
        // Counts from 1 and keeps 0 for not found: pos("l", "hello") is 3.
        return std::to_string(at == std::u32string::npos ? 0 : at + 1);
      }
      case 63: {  // delete(s, from[, count])
        const long long from = intArg(1, 0);
        const long long count = intArg(2, length);
        if (c.FError) return {};
        // Nothing to delete means the text comes back unchanged; unlike copy, a start below 1 is
        // not moved to 1.
        if (from < 1 || from > length || count < 1) return a[0];
        std::u32string r = s;
        r.erase(from - 1, std::min(count, length - from + 1));
        return CalcFromChars(r);
      }
      case 64: {  // replace(s, old, new[, all[, ignorecase]])
        // Both switches default to 1, so with three arguments all occurrences are replaced and
        // case is ignored.
        const bool all = intArg(3, 1) == 1;
        const bool ignoreCase = intArg(4, 1) == 1;
        if (c.FError) return {};
        const std::u32string from = CalcToChars(a[1]);
        const std::u32string to = CalcToChars(a[2]);
        if (from.empty()) return a[0];
        const std::u32string hay = ignoreCase ? CalcLower(s) : s;
        const std::u32string needle = ignoreCase ? CalcLower(from) : from;
        std::u32string out;
        std::size_t at = 0;
        // Lower-casing may change the length of some characters; then the
        // comparison falls back to the text as written.
        const bool aligned = hay.size() == s.size();
        const std::u32string& h = aligned ? hay : s;
        const std::u32string& nd = aligned ? needle : from;
        while (at <= h.size()) {
          const std::size_t found = h.find(nd, at);
          if (found == std::u32string::npos) break;
          // Matches are found in h but the kept pieces are cut from s, which preserves their case.
          // This relies on both having the same length.
          out += s.substr(at, found - at);
          out += to;
          at = found + nd.size();
          if (!all) break;
        }
        out += s.substr(std::min(at, s.size()));
        return CalcFromChars(out);
      }
      case 69: {  // iff(cond, a, b)
        const long long cond = c.StrToInt(a[0]);
        if (c.FError) return {};
        // Both values were evaluated with the arguments, so an error in the one not chosen still
        // fails the formula.
        return cond == 1 ? a[1] : a[2];
      }
      case 70: {  // insert(s, sub, pos)
        const std::u32string sub = CalcToChars(a[1]);
        long long at = c.StrToInt(a[2]);
        if (c.FError) return {};
        if (s.empty()) return a[1];
        // Position length + 1 appends; anything beyond either end is moved to the nearest valid
        // place.
        at = std::clamp<long long>(at, 1, length + 1);
        std::u32string r = s;
        r.insert(at - 1, sub);
        return CalcFromChars(r);
      }
      case 71: {  // numbase(n, base)
        const long long number = c.StrToInt(a[0]);
        const long long base = std::clamp<long long>(c.StrToInt(a[1]), 2, 16);
        if (c.FError) return {};
        // Keeps the low 32 bits, so a negative number shows as two's complement: -1 in base 16
        // gives "FFFFFFFF". In base 2 that is at most 32 digits.
        std::uint32_t u = static_cast<std::uint32_t>(static_cast<std::uint64_t>(number));
        std::string digits;
        do {
          digits.insert(digits.begin(), "0123456789ABCDEF"[u % base]);
          u /= static_cast<std::uint32_t>(base);
        } while (u != 0 && digits.size() < 32);
        return digits;
      }
      case 72: {  // basenum(s, base)
        const long long base = std::clamp<long long>(c.StrToInt(a[1]), 2, 16);
        if (c.FError) return {};
        long double value = 0;
        for (char32_t ch : s) {
          int digit;
          if (ch >= U'0' && ch <= U'9')
            digit = static_cast<int>(ch - U'0');
          else if (ch >= U'A' && ch <= U'F')
            digit = static_cast<int>(ch - U'A' + 10);
          else if (ch >= U'a' && ch <= U'f')
            digit = static_cast<int>(ch - U'a' + 10);
          else
            return {};
          // Each digit shifts the earlier ones up by one place: "FF" in base 16 gives 15, then 15
          // * 16 + 15 = 255.
          value = value * base + digit;
        }
        if (!(value >= 1)) return {};
        return Num(value);
      }
      default:
        c.SetError("Internal error, function with params");
        return {};
    }
  }

  std::string EvaluateNode(TCalcNode* n) {
    switch (n->Op) {
      case ctNumber:
      case ctString:
        return n->Text;
      case ctName:
        return EvaluateName(n);
      case ctPlus:
      case ctMinus:
      case ctTimes:
      case ctDivide:
      case ctPower: {
        const long double a = NumberOf(n->Left);
        const long double b = NumberOf(n->Right);
        if (c.FError) return {};
        switch (n->Op) {
          case ctPlus:
            return Num(a + b);
          case ctMinus:
            return Num(a - b);
          case ctTimes:
            return Num(a * b);
          case ctDivide:
            // A zero divisor is an error the caller sees, not a quiet 0.
            if (b == 0) {
              c.SetError(DivisionByZero(n));
              return {};
            }
            return Num(a / b);
          default:
            // A negative base with a fractional exponent gives no real number, and Num reports
            // that as an error.
            return Num(std::pow(a, b));
        }
      }
      case ctNegate: {
        const long double a = NumberOf(n->Left);
        return c.FError ? std::string() : Num(-a);
      }
      case ctDiv:
      case ctMod: {
        const std::string left = Evaluate(n->Left);
        const std::string right = Evaluate(n->Right);
        const long long a = c.StrToInt(left);
        const long long b = c.StrToInt(right);
        if (c.FError) return {};
        if (b == 0) {
          c.SetError(n->Op == ctDiv ? DivisionByZero(n) : "invalid formule");
          return {};
        }
        // Division truncates toward zero and the remainder takes the sign of the left operand: -7
        // and 2 give -3 and -1.
        return std::to_string(n->Op == ctDiv ? a / b : a % b);
      }
      case ctConcat: {
        // A separate statement fixes the order. In a single expression the right operand could run
        // first and miss variables the left one stores.
        std::string left = Evaluate(n->Left);
        return left + Evaluate(n->Right);
      }
      case ctIn:
        return EvaluateIn(n);
      case ctAnd: {
        const long double a = NumberOf(n->Left);
        if (c.FError) return {};
        // The right operand is skipped once the left decides, so its errors and assignments do not
        // happen. The or operator below does the same for a true left side.
        if (a < 1) return "0";
        const long double b = NumberOf(n->Right);
        return c.FError ? std::string() : Bool(b >= 1);
      }
      case ctOr: {
        const long double a = NumberOf(n->Left);
        if (c.FError) return {};
        if (a >= 1) return "1";
        const long double b = NumberOf(n->Right);
        return c.FError ? std::string() : Bool(b >= 1);
      }
      case ctEqual:
      case ctNotEqual: {
        const std::string a = Evaluate(n->Left);
        const std::string b = Evaluate(n->Right);
        // Compares the texts exactly, without reading numbers: "1" and "1.0" differ here, although
        // Compare treats them as equal.
        return c.FError ? std::string() : Bool((a == b) == (n->Op == ctEqual));
      }
      case ctLess:
      case ctLessEqual:
      case ctGreater:
      case ctGreaterEqual:
        return Compare(n);
      case ctLike:
      case ctWildcard: {
        const std::string text = Evaluate(n->Left);
        std::string mask = Evaluate(n->Right);
        if (c.FError) return {};
        // Rewrites the like wildcards into those CalcMatchesMask knows, so "a%" becomes "a*".
        if (n->Op == ctLike)
          for (char& ch : mask) ch = ch == '%' ? '*' : (ch == '_' ? '?' : ch);
        return Bool(CalcMatchesMask(text, mask));
      }
      case ctSemicolon:
        // The value is dropped, but variables stored or removed on the left are seen by the right
        // side.
        Evaluate(n->Left);
        return Evaluate(n->Right);
      case ctComma: {
        // The right side is evaluated and stacked first, and the left value is returned. For 1, 2,
        // 3 the stack receives 3, then 2, and 1 comes back, so FunctionWithParams can pop them in
        // written order.
        const std::string right = Evaluate(n->Right);
        if (c.FError) return {};
        auto& stack = c.FArgStack;
        stack.insert(stack.end() - std::min<std::ptrdiff_t>(2, static_cast<std::ptrdiff_t>(stack.size())), right);
        return Evaluate(n->Left);
      }
      default:
        if (n->Op >= 60 && n->Op <= 72) return FunctionWithParams(n);
        if ((n->Op >= 11 && n->Op <= 59) || (n->Op >= ctFuncString && n->Op <= ctFuncLogic)) return Function(n);
        c.SetError("Internal error oper code " + std::to_string(n->Op));
        return {};
    }
  }

  TCalcul& c;
  int depth = 0;
};

// A new evaluator starts with depth 0. Without a parsed tree, Evaluate reports the null root as an
// invalid formula.
std::string TCalcul::EvaluateRoot() {
  TCalculEvaluator evaluator(*this);
  return evaluator.Evaluate(FRoot);
}

}  // namespace vindral
