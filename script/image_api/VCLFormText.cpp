/*
 * Turns form text into a tree of form objects and such a tree back into text, and joins both with
 * the binary stream for the whole-file conversions at the end. The parser keeps one token current:
 * the object and value methods examine it, take it with Next and return with the token behind
 * their construct current, except that the outermost object stops on its final "end". Bounds on
 * depth, number of values and block length are checked while reading, and broken input throws
 * EFormError. The writer appends to a single string in a recursive walk that indents by level.
 */
#include "script/image_api/VCLFormText.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "script/image_api/VCLFormBinary.h"

namespace vindral::vcl {

namespace {

// Keywords are compared without case, so "Object" and "END" are accepted. The casts to uint8_t
// matter because tolower is undefined for the negative values a signed char can have.
bool SameText(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (size_t K = 0; K < A.size(); ++K)
    if (std::tolower(uint8_t(A[K])) != std::tolower(uint8_t(B[K]))) return false;
  return true;
}

bool IsIdentStart(char C) {
  return std::isalpha(uint8_t(C)) || C == '_';
}
bool IsIdentChar(char C) {
  return std::isalnum(uint8_t(C)) || C == '_';
}

// A Char token is a single character that starts none of the other kinds, such as '=' or '<'. End
// marks the end of the text and is returned again on further calls of Next.
enum class TTok { End, Symbol, Integer, Float, String, Char };

// A recursive descent parser over one piece of text. It keeps a view of the text, not a copy, so
// the characters must outlive it.
class TTextParser {
 public:
  TTextParser(std::string_view AText, size_t APos, const TFormLimits& ALimits)
      : FText(AText), FPos(APos), FLimits(ALimits) {
    // Loads the first token, because the grammar methods expect one to be current. The constructor
    // can therefore already throw.
    Next();
  }

  // The offset just behind the current token. After the outermost Object this is the position
  // behind the final "end", whatever follows it.
  size_t TokenEnd() const { return FTokenEnd; }

  // Reads one object and, by recursion, those inside it. Properties come first and nested objects
  // after them; a property behind a nested object fails, because the second loop accepts nothing
  // but objects up to "end".
  TFormObject Object() {
    Enter();
    Count();
    TFormObject O;
    if (IsSymbol("inherited"))
      O.Flags |= ffInherited;
    else if (IsSymbol("inline"))
      O.Flags |= ffInline;
    else if (!IsSymbol("object"))
      Fail("object erwartet");
    Next();
    // The first word is the name if a colon follows and the class otherwise: "object Button1:
    // TButton" gives both, "object TButton" leaves the name empty.
    std::string AFirst = Ident();
    if (IsChar(':')) {
      Next();
      O.Name = std::move(AFirst);
      O.ClassName = Ident();
    } else {
      O.ClassName = std::move(AFirst);
    }
    if (IsChar('[')) {
      Next();
      O.Flags |= ffChildPos;
      O.ChildPos = IntegerValue();
      Expect(']');
    }
    // The end of the text does not match any of these words, so Property is called and fails
    // there, which keeps the loop from running on.
    while (!IsSymbol("end") && !IsSymbol("object") && !IsSymbol("inherited") && !IsSymbol("inline"))
      O.Props.push_back(Property());
    while (!IsSymbol("end")) O.Children.push_back(Object());
    // The final "end" is the last token read: nothing behind it is touched.
    if (--FDepth > 0) Next();
    return O;
  }

 private:
  // ---- tokens ----
  void SkipBlanks() {
    // Control characters count as blanks too. Lines are counted at the line feed, so a carriage
    // return before it does not add a second line.
    while (FPos < FText.size() && uint8_t(FText[FPos]) <= ' ') {
      if (FText[FPos] == '\n') {
        ++FLine;
        FLineStart = FPos + 1;
      }
      ++FPos;
    }
  }

  void Next() {
    SkipBlanks();
    FTokenStart = FPos;
    // The text of the last string is lost here, so a caller that still needs it has to copy it
    // before going on.
    FString.clear();
    FWide = false;
    if (FPos >= FText.size()) {
      FTok = TTok::End;
      FTokenEnd = FPos;
      return;
    }
    const char C = FText[FPos];
    if (IsIdentStart(C)) {
      const size_t S = FPos;
      while (FPos < FText.size() && IsIdentChar(FText[FPos])) ++FPos;
      FToken = std::string(FText.substr(S, FPos - S));
      if (FToken.size() > 255) Fail("Bezeichner zu lang");
      FTok = TTok::Symbol;
    } else if (C == '\'' || C == '#') {
      StringToken();
      FTok = TTok::String;
    } else if (C == '$') {
      // S is set behind the dollar sign, so a sign without digits is noticed by FPos not having
      // moved.
      const size_t S = ++FPos;
      uint64_t V = 0;
      while (FPos < FText.size() && std::isxdigit(uint8_t(FText[FPos]))) {
        // A bit in the top four means that another digit would push it out. Sixteen digits
        // therefore fit, and $FFFFFFFFFFFFFFFF becomes -1 as a signed number.
        if (V >> 60) Fail("Ungültige Ganzzahl");
        V = V * 16 + uint64_t(HexDigit(FText[FPos++]));
      }
      if (FPos == S) Fail("Ungültige Ganzzahl");
      FInt = int64_t(V);
      FTok = TTok::Integer;
    } else if (std::isdigit(uint8_t(C))) {
      NumberToken();
    } else {
      FToken = std::string(1, C);
      ++FPos;
      FTok = TTok::Char;
    }
    FTokenEnd = FPos;
  }

  // Expects a hexadecimal digit, which the callers check with isxdigit beforehand.
  static int HexDigit(char C) {
    if (C >= '0' && C <= '9') return C - '0';
    return std::tolower(uint8_t(C)) - 'a' + 10;
  }

  // Reads digits with an optional fraction, exponent and suffix. Without any of these the token is
  // an integer; a sign is never part of it and is handled by the grammar.
  void NumberToken() {
    const size_t S = FPos;
    bool AFloat = false;
    while (FPos < FText.size() && std::isdigit(uint8_t(FText[FPos]))) ++FPos;
    // The point belongs to the number only if a digit follows; otherwise it is left as a token of
    // its own.
    if (FPos < FText.size() && FText[FPos] == '.' && FPos + 1 < FText.size() &&
        std::isdigit(uint8_t(FText[FPos + 1]))) {
      AFloat = true;
      ++FPos;
      while (FPos < FText.size() && std::isdigit(uint8_t(FText[FPos]))) ++FPos;
    }
    if (FPos < FText.size() && (FText[FPos] == 'e' || FText[FPos] == 'E')) {
      // Looks ahead with a separate position, so FPos moves only when the exponent really has
      // digits. In "1e" the letter stays unread and the check for a following identifier character
      // refuses it.
      size_t P = FPos + 1;
      if (P < FText.size() && (FText[P] == '+' || FText[P] == '-')) ++P;
      if (P < FText.size() && std::isdigit(uint8_t(FText[P]))) {
        AFloat = true;
        FPos = P;
        while (FPos < FText.size() && std::isdigit(uint8_t(FText[FPos]))) ++FPos;
      }
    }
    const std::string ANumber(FText.substr(S, FPos - S));
    // The suffixes of single, currency and date values; the value is read
    // as an extended number all the same.
    if (FPos < FText.size() && std::strchr("sScCdD", FText[FPos]) && FText[FPos] != '\0') {
      // strchr also finds the terminating zero of its list, hence the extra test for a zero
      // character in the text. A suffix makes the number a float even without a fraction: "12c" is
      // 12.0.
      AFloat = true;
      ++FPos;
    }
    // A number must not run into a word: "10px" is an error and not 10 followed by an identifier.
    if (FPos < FText.size() && IsIdentChar(FText[FPos])) Fail("Ungültige Zahl");
    if (AFloat) {
      FFloat = std::strtold(ANumber.c_str(), nullptr);
      FTok = TTok::Float;
      return;
    }
    uint64_t V = 0;
    for (char D : ANumber) {
      // Checked before multiplying, so V cannot overflow. At 922337203685477580 a further 7 is
      // accepted and gives the largest 64-bit value, while an 8 is refused.
      if (V > (uint64_t(std::numeric_limits<int64_t>::max()) - uint64_t(D - '0')) / 10)
        Fail("Ungültige Ganzzahl: " + ANumber);
      V = V * 10 + uint64_t(D - '0');
    }
    FInt = int64_t(V);
    FTok = TTok::Integer;
  }

  // Quoted parts and #-codes written next to each other are one string.
  // A code above 127 makes it a wide string.
  void StringToken() {
    for (;;) {
      if (FPos < FText.size() && FText[FPos] == '\'') {
        ++FPos;
        for (;;) {
          // A quoted part has to close on its own line; longer texts are continued with '+', which
          // StringValue joins.
          if (FPos >= FText.size() || FText[FPos] == '\n' || FText[FPos] == '\r') Fail("Unzulässiges Stringende");
          if (FText[FPos] == '\'') {
            // Two quotes in a row stand for one quote inside the string: 'It''s' reads as It's.
            if (FPos + 1 < FText.size() && FText[FPos + 1] == '\'') {
              Push('\'');
              FPos += 2;
              continue;
            }
            ++FPos;
            break;
          }
          Push(uint8_t(FText[FPos++]));
        }
      } else if (FPos < FText.size() && FText[FPos] == '#') {
        ++FPos;
        uint32_t V = 0;
        size_t S = FPos;
        if (FPos < FText.size() && FText[FPos] == '$') {
          S = ++FPos;
          // The loop stops once V exceeds 0xFFFF, so a long row of digits cannot overflow it; the
          // test below then refuses the code.
          while (FPos < FText.size() && std::isxdigit(uint8_t(FText[FPos])) && V <= 0xFFFF)
            V = V * 16 + uint32_t(HexDigit(FText[FPos++]));
        } else {
          while (FPos < FText.size() && std::isdigit(uint8_t(FText[FPos])) && V <= 0xFFFF)
            V = V * 10 + uint32_t(FText[FPos++] - '0');
        }
        if (FPos == S || V > 0xFFFF) Fail("Ungültiges Zeichen");
        if (V > 127) FWide = true;
        Push(V);
      } else {
        break;
      }
    }
  }

  // The bound is checked for each character as it arrives, so an overlong string is refused before
  // it is stored in full.
  void Push(uint32_t ACode) {
    if (FString.size() >= FLimits.MaxBlock) Fail("String zu lang");
    FString.push_back(char16_t(ACode));
  }

  // ---- grammar ----
  bool IsSymbol(const char* A) const { return FTok == TTok::Symbol && SameText(FToken, A); }
  bool IsChar(char C) const { return FTok == TTok::Char && FToken[0] == C; }
  void Expect(char C) {
    if (!IsChar(C)) Fail(std::string("'") + C + "' erwartet");
    Next();
  }
  std::string Ident() {
    if (FTok != TTok::Symbol) Fail("Bezeichner erwartet");
    std::string S = FToken;
    Next();
    return S;
  }
  // Joins names such as Font.Name into one string. The parts are separate tokens, so blanks around
  // the dots are accepted and dropped. The length is bounded at 255 for the whole name, not just
  // for each part.
  std::string DottedIdent() {
    std::string S = Ident();
    while (IsChar('.')) {
      Next();
      S += '.';
      S += Ident();
      if (S.size() > 255) Fail("Bezeichner zu lang");
    }
    return S;
  }

  TFormProperty Property() {
    TFormProperty P;
    P.Name = DottedIdent();
    Expect('=');
    P.Value = Value();
    return P;
  }

  // Picks the narrowest kind that fits, so 5 is vaInt8, 200 is vaInt16 and 100000 is vaInt32. The
  // text does not say which kind a number had.
  static TFormValue IntegerOf(int64_t V) {
    TFormValue R;
    R.Int = V;
    if (V >= -128 && V <= 127)
      R.Type = vaInt8;
    else if (V >= -32768 && V <= 32767)
      R.Type = vaInt16;
    else if (V >= std::numeric_limits<int32_t>::min() && V <= std::numeric_limits<int32_t>::max())
      R.Type = vaInt32;
    else
      R.Type = vaInt64;
    return R;
  }

  // Reads the number in brackets behind an object or a collection item, where a sign is allowed
  // but no other kind of value.
  TFormValue IntegerValue() {
    bool ANegative = false;
    if (IsChar('-')) {
      ANegative = true;
      Next();
    }
    if (FTok != TTok::Integer) Fail("Ganzzahl erwartet");
    const int64_t V = ANegative ? -FInt : FInt;
    Next();
    return IntegerOf(V);
  }

  // Reads one value of whatever kind the current token announces, and leaves the token behind it
  // current. Lists and collections come back here for their contents, so each nested value is
  // counted as well.
  TFormValue Value() {
    Count();
    TFormValue V;
    // The minus sign is a token of its own and may stand before an integer or a float, nothing
    // else.
    if (IsChar('-')) {
      Next();
      if (FTok == TTok::Integer) {
        V = IntegerOf(-FInt);
      } else if (FTok == TTok::Float) {
        V.Type = vaExtended;
        V.Float = -FFloat;
      } else {
        Fail("Ungültiger Eigenschaftswert");
      }
      Next();
      return V;
    }
    switch (FTok) {
      case TTok::Integer:
        V = IntegerOf(FInt);
        Next();
        return V;
      case TTok::Float:
        V.Type = vaExtended;
        V.Float = FFloat;
        Next();
        return V;
      case TTok::String:
        return StringValue();
      case TTok::Symbol:
        if (IsSymbol("True")) {
          V.Type = vaTrue;
        } else if (IsSymbol("False")) {
          V.Type = vaFalse;
        } else if (IsSymbol("nil")) {
          V.Type = vaNil;
        } else {
          V.Type = vaIdent;
          // Takes dotted names too and has already moved on to the next token, which is why this
          // case returns without the Next that the keywords need.
          V.Bytes = DottedIdent();
          return V;
        }
        Next();
        return V;
      case TTok::Char:
        break;
      case TTok::End:
        Fail("Unerwartetes Dateiende");
    }
    if (IsChar('[')) {
      V.Type = vaSet;
      Next();
      if (!IsChar(']'))
        for (;;) {
          // Set members count as values, so a very long set runs into the same bound as a long
          // list.
          Count();
          V.SetNames.push_back(Ident());
          if (IsChar(']')) break;
          Expect(',');
        }
      Next();
    } else if (IsChar('(')) {
      V.Type = vaList;
      // Entered before the contents are read, since a list may hold further lists and each level
      // means another recursive call.
      Enter();
      Next();
      while (!IsChar(')')) V.List.push_back(Value());
      Leave();
      Next();
    } else if (IsChar('{')) {
      V.Type = vaBinary;
      // Must run while the brace is the current token: FPos then stands right behind it, and the
      // digits are read from the raw text. As tokens, "12AB" would be a broken number.
      BinaryBlock(V.Bytes);
      Next();
    } else if (IsChar('<')) {
      V.Type = vaCollection;
      Enter();
      Next();
      while (!IsChar('>')) {
        Count();
        if (!IsSymbol("item")) Fail("item erwartet");
        Next();
        TFormItem AItem;
        if (IsChar('[')) {
          Next();
          // Kept apart from the number, because an item without an index is not the same as one
          // with index 0.
          AItem.HasIndex = true;
          AItem.Index = IntegerValue();
          Expect(']');
        }
        while (!IsSymbol("end")) AItem.Props.push_back(Property());
        Next();
        V.Items.push_back(std::move(AItem));
      }
      Leave();
      Next();
    } else {
      Fail("Ungültiger Eigenschaftswert");
    }
    return V;
  }

  TFormValue StringValue() {
    // Copied before Next, which clears FString and FWide for the following token.
    std::u16string S = FString;
    bool AWide = FWide;
    Next();
    while (IsChar('+')) {
      Next();
      if (FTok != TTok::String) Fail("String erwartet");
      if (S.size() + FString.size() > FLimits.MaxBlock) Fail("String zu lang");
      S += FString;
      // One wide part makes the whole string wide, even if the parts before it were plain.
      AWide = AWide || FWide;
      Next();
    }
    TFormValue V;
    if (AWide) {
      V.Type = vaWString;
      V.Wide = std::move(S);
    } else {
      // The short kind holds up to 255 bytes, as its length takes one byte in the binary stream.
      V.Type = S.size() > 255 ? vaLString : vaString;
      V.Bytes.reserve(S.size());
      // Nothing is lost in the cast: quoted characters were stored as single bytes, and a code
      // above 127 would have made the string wide.
      for (char16_t C : S) V.Bytes += char(C);
    }
    return V;
  }

  // The hex digits between the braces, from the token's position on.
  void BinaryBlock(std::string& ABytes) {
    // Holds the first digit of a pair, or -1 between pairs. Blanks and line ends are skipped even
    // in the middle of a pair, and a digit left over at the closing brace is an error.
    int AHigh = -1;
    for (;;) {
      if (FPos >= FText.size()) Fail("Unerwartetes Dateiende");
      const char C = FText[FPos++];
      if (C == '}') break;
      if (C == '\n') {
        ++FLine;
        FLineStart = FPos;
      }
      if (uint8_t(C) <= ' ') continue;
      if (!std::isxdigit(uint8_t(C))) Fail("Ungültige Binärdaten");
      if (AHigh < 0) {
        AHigh = HexDigit(C);
      } else {
        if (ABytes.size() >= FLimits.MaxBlock) Fail("Binärdaten zu lang");
        ABytes += char(AHigh * 16 + HexDigit(C));
        AHigh = -1;
      }
    }
    if (AHigh >= 0) Fail("Ungültige Binärdaten");
  }

  // Called for objects, values, set members and collection items, so the bound covers the form as
  // a whole and not a single list.
  void Count() {
    if (++FValues > FLimits.MaxValues) Fail("Zu viele Werte");
  }
  void Enter() {
    // With a maximum of 64 the sixty-fourth level is still accepted and the next one fails.
    // Objects, lists and collections share this counter.
    if (++FDepth > FLimits.MaxDepth) Fail("Zu tief verschachtelt");
  }
  void Leave() { --FDepth; }

  [[noreturn]] void Fail(const std::string& AWhy) const {
    throw EFormError(AWhy + " in Zeile " + std::to_string(FLine) + ", Spalte " +
                     std::to_string(FTokenStart - FLineStart + 1));
  }

  std::string_view FText;
  size_t FPos;
  TFormLimits FLimits;
  TTok FTok = TTok::End;
  std::string FToken;
  std::u16string FString;
  bool FWide = false;
  int64_t FInt = 0;
  long double FFloat = 0;
  size_t FTokenStart = 0, FTokenEnd = 0;
  int FLine = 1;
  size_t FLineStart = 0;
  size_t FValues = 0;
  // Back at 0 when the outermost object ends, which is how Object knows not to read past it.
  int FDepth = 0;
};

// ---- writing ----

// An extended value as the conversion writes it: sign or blank, 21
// significant digits and a four-digit exponent (" 1.50000000000000000000E+0000").
std::string FloatText(long double V) {
  if (std::isnan(V)) return "Nan";
  if (std::isinf(V)) return V < 0 ? "-Inf" : "+Inf";
  char B[64];
  // One digit before the point and twenty behind it make the 21 significant digits.
  std::snprintf(B, sizeof B, "%.20Le", V);
  std::string S = B;
  const size_t E = S.find('e');
  // The x87 format has encodings no arithmetic makes (unnormals), which a
  // stream may hold all the same; they print as what they are taken for.
  if (E == std::string::npos || S.find_first_of("ni") < E) return "Nan";
  std::string AMantissa = S.substr(0, E);
  const int AExp = std::atoi(S.c_str() + E + 1);
  if (AMantissa[0] != '-') AMantissa = " " + AMantissa;
  char X[16];
  // The exponent is printed anew because printf gives it as few as two digits: "e-05" becomes
  // "E-0005".
  std::snprintf(X, sizeof X, "E%c%04d", AExp < 0 ? '-' : '+', std::abs(AExp));
  return AMantissa + X;
}

// Puts printable ASCII in quotes and writes other characters as decimal #-codes, closing and
// reopening the quotes as needed: a, carriage return, line feed, b becomes 'a'#13#10'b'. It works
// on bytes and on UTF-16 units alike.
template <class TChars>
std::string QuotedText(const TChars& AChars) {
  if (AChars.empty()) return "''";
  std::string S;
  bool AInQuote = false;
  for (const auto C : AChars) {
    const uint32_t U = uint32_t(C);
    if (U >= 32 && U <= 126) {
      if (!AInQuote) S += '\'';
      AInQuote = true;
      S += char(U);
      if (U == '\'') S += '\'';
    } else {
      if (AInQuote) S += '\'';
      AInQuote = false;
      S += '#' + std::to_string(U);
    }
  }
  if (AInQuote) S += '\'';
  return S;
}

// Decodes by the lead byte: $C3 $A9 gives 3 shifted left by 6 plus $29, which is $E9 or "é". A
// sequence cut off by the end of the string, or a byte that cannot start one, yields '?' and moves
// on by one byte.
std::u16string Utf8ToUtf16(const std::string& S) {
  std::u16string W;
  for (size_t K = 0; K < S.size();) {
    const uint8_t C = uint8_t(S[K]);
    uint32_t U = '?';
    size_t N = 1;
    if (C < 0x80) {
      U = C;
    } else if ((C & 0xE0) == 0xC0 && K + 1 < S.size()) {
      U = (C & 0x1Fu) << 6 | (uint8_t(S[K + 1]) & 0x3Fu);
      N = 2;
    } else if ((C & 0xF0) == 0xE0 && K + 2 < S.size()) {
      U = (C & 0x0Fu) << 12 | (uint8_t(S[K + 1]) & 0x3Fu) << 6 | (uint8_t(S[K + 2]) & 0x3Fu);
      N = 3;
    } else if ((C & 0xF8) == 0xF0 && K + 3 < S.size()) {
      U = (C & 0x07u) << 18 | (uint8_t(S[K + 1]) & 0x3Fu) << 12 | (uint8_t(S[K + 2]) & 0x3Fu) << 6 |
          (uint8_t(S[K + 3]) & 0x3Fu);
      N = 4;
    }
    K += N;
    // Characters beyond 16 bits are split into a surrogate pair: U+1F600 less $10000 is $F600,
    // which gives $D83D and $DE00.
    if (U >= 0x10000) {
      U -= 0x10000;
      W += char16_t(0xD800 + (U >> 10));
      W += char16_t(0xDC00 + (U & 0x3FF));
    } else {
      W += char16_t(U);
    }
  }
  return W;
}

// Builds the text in Out. Object, Properties and Value call each other down the tree, and AIndent
// is the column of the construct being written.
class TTextWriter {
 public:
  std::string Out;

  void Object(const TFormObject& O, int AIndent) {
    Out += std::string(size_t(AIndent), ' ');
    Out += (O.Flags & ffInherited) ? "inherited " : (O.Flags & ffInline) ? "inline " : "object ";
    // An object without a name is written as its class alone, the form that the parser reads back
    // as a class without a name.
    if (!O.Name.empty()) Out += O.Name + ": ";
    Out += O.ClassName;
    if (O.Flags & ffChildPos) Out += "[" + std::to_string(O.ChildPos.Int) + "]";
    Out += '\n';
    Properties(O.Props, AIndent + 2);
    for (const TFormObject& C : O.Children) Object(C, AIndent + 2);
    Out += std::string(size_t(AIndent), ' ') + "end\n";
  }

 private:
  void Properties(const std::vector<TFormProperty>& AProps, int AIndent) {
    for (const TFormProperty& P : AProps) {
      Out += std::string(size_t(AIndent), ' ') + P.Name + " = ";
      Value(P.Value, AIndent);
      Out += '\n';
    }
  }

  void Value(const TFormValue& V, int AIndent) {
    const std::string AInner(size_t(AIndent) + 2, ' ');
    switch (V.Type) {
      case vaNull:
        Out += "Null";
        break;
      case vaList:
        if (V.List.empty()) {
          Out += "(  )";
          break;
        }
        Out += '(';
        for (const TFormValue& E : V.List) {
          Out += '\n' + AInner;
          Value(E, AIndent + 2);
        }
        Out += '\n' + std::string(size_t(AIndent), ' ') + ')';
        break;
      case vaInt8:
      case vaInt16:
      case vaInt32:
      case vaInt64:
        Out += std::to_string(V.Int);
        break;
      case vaCurrency:
        // The stored integer is the amount times 10000, so 125000 is written as 12.5 in the float
        // notation.
        Out += FloatText((long double)V.Int / 10000);
        break;
      case vaExtended:
      case vaSingle:
      case vaDate:
      case vaDouble:
        Out += FloatText(V.Float);
        break;
      case vaString:
      case vaLString:
        // Viewed as unsigned bytes so that the byte $E4 is written as #228; a signed char would
        // turn into a huge code instead.
        Out += QuotedText(
            std::basic_string_view<uint8_t>(reinterpret_cast<const uint8_t*>(V.Bytes.data()), V.Bytes.size()));
        break;
      case vaWString:
        Out += QuotedText(V.Wide);
        break;
      case vaUTF8String:
        Out += QuotedText(Utf8ToUtf16(V.Bytes));
        break;
      case vaIdent:
        Out += V.Bytes;
        break;
      case vaFalse:
        Out += "False";
        break;
      case vaTrue:
        Out += "True";
        break;
      case vaNil:
        Out += "nil";
        break;
      case vaBinary: {
        static const char kHex[] = "0123456789ABCDEF";
        Out += '{';
        // Each line holds 32 bytes as 64 hex digits, and the last line holds what is left.
        for (size_t K = 0; K < V.Bytes.size(); K += 32) {
          Out += '\n' + AInner;
          for (size_t J = K; J < V.Bytes.size() && J < K + 32; ++J) {
            Out += kHex[uint8_t(V.Bytes[J]) >> 4];
            Out += kHex[uint8_t(V.Bytes[J]) & 15];
          }
        }
        Out += '\n' + std::string(size_t(AIndent), ' ') + '}';
        break;
      }
      case vaSet:
        Out += '[';
        for (size_t K = 0; K < V.SetNames.size(); ++K) Out += (K ? ", " : "") + V.SetNames[K];
        Out += ']';
        break;
      case vaCollection:
        Out += '<';
        for (const TFormItem& I : V.Items) {
          Out += "  \n" + AInner + "item";
          if (I.HasIndex) Out += " [" + std::to_string(I.Index.Int) + "]";
          Out += '\n';
          Properties(I.Props, AIndent + 4);
          Out += AInner + "end";
        }
        Out += '>';
        break;
    }
  }
};

}  // namespace

TFormObject ReadTextForm(std::string_view AText, size_t& APos, const TFormLimits& ALimits) {
  TTextParser P(AText, APos, ALimits);
  TFormObject O = P.Object();
  // Set only after the object was read in full; if the parser throws, the caller's position is
  // unchanged.
  APos = P.TokenEnd();
  return O;
}

std::string WriteTextForm(const TFormObject& AObject) {
  TTextWriter W;
  W.Object(AObject, 0);
  return std::move(W.Out);
}

// Converts the first object in the text; whatever follows its final "end" is ignored, since the
// position reached is not used.
std::string ObjectTextToBinary(std::string_view AText) {
  size_t APos = 0;
  return WriteBinaryForm(ReadTextForm(AText, APos));
}

std::string ObjectBinaryToText(std::string_view AData) {
  size_t APos = 0;
  return WriteTextForm(ReadBinaryForm(AData, APos));
}

std::string ObjectResourceToText(std::string_view AData) {
  size_t APos = 0;
  // Moves APos past the header, so the form stream is read from the point where the resource data
  // begin.
  ReadResourceHeader(AData, APos);
  return WriteTextForm(ReadBinaryForm(AData, APos));
}

}  // namespace vindral::vcl
