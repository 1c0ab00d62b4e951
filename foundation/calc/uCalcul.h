#pragma once
// The formula calculator behind the numeric edit: evaluates a formula given as
// text (numbers, strings in double quotes, variables, sets in brackets,
// functions, arithmetic, comparison, logical, text and matching operators,
// assignments) and returns its value as text. Values travel as texts; numeric
// operators convert their operands to numbers and their results back.
// Messages are English.

#include <memory>
#include <string>
#include <vector>

namespace vindral {

// One node of the parsed formula; a function's argument tree hangs at Left.
struct TCalcNode {
  int Index = 0;  // its slot in the node table
  int Op = 0;     // token or operation code
  std::string Text;
  TCalcNode* Left = nullptr;
  TCalcNode* Right = nullptr;
  int ResultType = 0;  // 0 not set, 1 numeric, 2 text
  int Pos = 0;         // 1-based character position of the operator in the formula, for messages
};

// Token and operation codes.
enum : int {
  ctEnd = 0,
  ctOpen = 1,
  ctClose = 2,
  ctPlus = 3,
  ctMinus = 4,
  ctTimes = 5,
  ctDivide = 6,
  ctNumber = 7,
  ctString = 8,
  ctName = 9,
  ctNegate = 10,
  ctPower = 31,
  ctFuncString = 196,
  ctFuncNumeric = 197,
  ctFuncLogic = 198,
  ctDiv = 200,
  ctMod = 201,
  ctConcat = 202,
  ctIn = 203,
  ctAnd = 210,
  ctOr = 211,
  ctEqual = 220,
  ctLess = 221,
  ctLessEqual = 222,
  ctGreater = 223,
  ctGreaterEqual = 224,
  ctNotEqual = 225,
  ctLike = 230,
  ctWildcard = 231,
  ctComma = 250,
  ctSemicolon = 251,
};

class TCalcul {
 public:
  TCalcul();
  ~TCalcul();
  TCalcul(const TCalcul&) = delete;
  TCalcul& operator=(const TCalcul&) = delete;

  // Calculates Formula. Afterwards Error() tells whether it failed and
  // ErrorText() why; ResultType() tells how to read Result (a text result is
  // enclosed in double quotes). On failure Result is left unchanged.
  void Calculate(std::string& Result);

  // Parses Text into the tree: the node count, or -1 on failure.
  int Compile(const std::string& Text, bool SetDateVariables);

  const std::string& Formula() const { return FFormula; }
  void SetFormula(const std::string& Value) { FFormula = Value; }

  bool Error() const { return FError; }
  const std::string& ErrorText() const { return FErrorText; }
  int ResultType() const { return FResultType; }  // 1 numeric, 2 text

  // The variables, one "name=value" entry each (names compare without case).
  const std::vector<std::string>& Variables() const { return FVariables; }
  // Replaces the variables by the lines of Text.
  void SetVariables(const std::string& Text);
  // The value text of a variable as stored ("" when it does not exist).
  std::string Variable(const std::string& Name) const;
  bool HasVariable(const std::string& Name) const;

  long double StrToNumber(const std::string& Text);
  long long StrToInt(const std::string& Text);
  static std::string NumberToStr(long double X);
  static bool IsQuoted(const std::string& Text);
  // Records the first error of a calculation; later ones do not replace it.
  void SetError(const std::string& Message);

  // The parsed tree (empty after a failed Compile) and its node table;
  // slot 0 holds no node.
  const TCalcNode* Root() const { return FRoot; }
  const TCalcNode* Node(int Index) const {
    return Index > 0 && Index < static_cast<int>(FNodes.size()) ? FNodes[Index].get() : nullptr;
  }
  int NodeCount() const { return FNodeCount; }
  int Capacity() const { return FCapacity; }
  // The reading state of the last Compile.
  int ParenDepth() const { return FParenDepth; }
  int PrevToken() const { return FPrevToken; }
  int Token() const { return FToken; }
  int Pos() const { return FPos; }
  // The argument stack of the last calculation.
  const std::vector<std::string>& ArgStack() const { return FArgStack; }

 private:
  friend class TCalculEvaluator;

  std::string GroupArguments(const std::string& Text, std::vector<int>& SourcePos) const;
  int CompileText(const std::string& Text, bool SetDateVariables);
  std::string EvaluateRoot();
  void FreeTree();
  TCalcNode* NewNode(int Op, const std::string& Text, TCalcNode* Left, TCalcNode* Right);

  // Lexer and parser.
  std::string NextToken();
  TCalcNode* ParseExpression();
  TCalcNode* ParseTerm();
  TCalcNode* ParseFactor(const std::string& Text);
  int SourcePosition(int BytePos) const;

  // Variables.
  int IndexOfName(const std::string& Name) const;
  void StoreVariable(const std::string& Name, const std::string& Value);
  void AddVariable(const std::string& Name, const std::string& Value);
  void RemoveVariable(int Index);

  bool FError = false;
  int FParenDepth = 0;
  int FPrevToken = 0;
  int FToken = 0;
  int FPos = 1;
  int FTokenStart = 0;  // byte of FText where the last token began
  std::string FFormula = "0";
  TCalcNode* FRoot = nullptr;
  int FNodeCount = 0;
  std::vector<std::unique_ptr<TCalcNode>> FNodes;  // slot 0 holds no node
  int FCapacity = 0;
  std::vector<std::string> FVariables;
  std::vector<std::string> FArgStack;
  int FResultType = 1;
  std::string FErrorText;

  std::string FText;            // the text being parsed
  std::string FSourceText;      // the formula as the caller wrote it, for messages
  std::vector<int> FSourcePos;  // byte of FSourceText behind each byte of FText
  int FParseDepth = 0;
  int FNesting = 0;  // depth of sub-calculations (eval, assignments)
};

}  // namespace vindral
