#pragma once
// The compiler: turns a script text and a configuration into a program.
// TvsCompiler reads declarations, classes, statements and
// expressions with a recursive-descent parser over the tokenizer and builds
// the program model. Compiling never raises: every failure is a message of
// the returned program, and a program with any message does not run.

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "script/engine/vsCompilerConfig.h"
#include "script/engine/vsExprs.h"
#include "script/engine/vsExprsProgram.h"
#include "script/engine/vsTokenizer.h"

namespace vindral {

class TTokenizer;
class TFuncExpr;
class TPropertySymbol;
class TConnectorSymbol;
class TDataExpr;

class TvsCompiler {
 public:
  TvsCompiler();
  virtual ~TvsCompiler();
  // Always returns the new program; failures are in its message list.
  std::unique_ptr<TProgram> Compile(const std::string& AText, TConfiguration* AConfig);
  // The units in dependency order.
  std::vector<TConfiguration::TUnitEntry> SortUnits(const std::vector<TConfiguration::TUnitEntry>& AUnits);

  // Parse steps, public for the tests of single constructs.
  TBlockExpr* ParseStatementList();
  TExpr* ParseExpr();

 protected:
  virtual std::unique_ptr<TProgram> CreateProgram(TSymbolTable* ASystemTable, TvsResultType* AResultType,
                                                  int AStackChunkSize, int AMaxDataSize);

 private:
  friend struct TCompilerNesting;
  // ---- the frame (switches, includes, units) ----
  bool AcceptSwitch(const std::string& AName);
  TExpr* ParseSwitch();
  std::string LoadIncludeText(const std::string& FileName, std::string& Path);
  std::string LocateIncludeFile(const std::string& FileName);
  std::unique_ptr<TTokenizer> NewTokenizer(const std::string& AText, const std::string& SourceName);

  // ---- declarations ----
  TExpr* ParseTopLevel();
  TExpr* ParseDeclOrInstruction();
  TExpr* ParseVarDecl();
  void ParseConstDecl();
  void ParseTypeDecl();
  TSymbol* ParseType(const std::string& ATypeName);
  TSymbol* ParseRecordType(const std::string& ATypeName);
  TSymbol* ParseArrayType(const std::string& ATypeName);
  TFuncSymbol* ParseRoutineHeader(TFuncKind AKind, bool AIsClassMethod);
  void ParseRoutineBody(TFuncSymbol* ARoutine);
  void ParseParams(TFuncSymbol* AFunc, TTokenKind Open = tkOpenParen, TTokenKind Close = tkCloseParen,
                   const char* CloseMessage = "\")\" expected.");
  void CheckNewName(const std::string& AName);
  void CompareRoutineHeaders(TFuncSymbol* Declared, TFuncSymbol* Implemented, bool CheckParams);
  std::vector<std::string> ParseNameList();
  void AppendDefaultInit(TDataSymbol* Sym, const TScriptPos& APos);

  // ---- classes ----
  TSymbol* ParseClassType(const std::string& ATypeName);
  TMethodSymbol* ParseMethodDecl(TClassSymbol* Cls, TFuncKind AKind, bool AIsClassMethod);
  TMethodSymbol* ParseMethodImplHeader(TClassSymbol* Cls, TFuncKind AKind, bool AIsClassMethod);
  TPropertySymbol* ParseProperty(TClassSymbol* Cls);
  TExpr* ParseInherited(bool IsWrite);
  TExpr* ParsePropertyAccess(TExpr* ABase, TPropertySymbol* Prop, bool IsWrite);
  TPropertySymbol* FindDefaultProperty(TClassSymbol* Cls);
  TMethodSymbol* CurrentMethod();
  TDataExpr* SelfExpr(const TScriptPos& APos);

  // ---- statements ----
  TBlockExpr* ParseBlockUntil(const std::vector<TTokenKind>& EndKinds, TTokenKind* EndKind);
  TExpr* ParseInstruction();
  TExpr* ParseSimpleInstruction();
  TExpr* ParseAssign(TDataExpr* Target);
  TExpr* ParseCase();
  TExpr* ParseFor();
  TExpr* ParseTry();
  TExpr* MakeAssign(TDataExpr* Target, TExpr* AValue, const TScriptPos& APos);

  // ---- expressions ----
  TExpr* ParseSimpleExpr();
  TExpr* ParseTerm();
  TExpr* ParseFactor();
  TExpr* ParseName(bool IsWrite);
  TExpr* ParseDesignatorTail(TExpr* AExpr, bool IsWrite);
  TExpr* ParseStringIndex(TExpr* AExpr, bool IsWrite);
  TExpr* ParseExternalVar(TExternalVarSymbol* Sym, bool IsWrite, const TScriptPos& APos);
  TExpr* ParseConnectorMember(const std::string& AName, TExpr* ABase, bool IsWrite, TConnectorSymbol* AConnectorType);
  void ParseArgs(TTokenKind Open, TTokenKind Close, const std::function<void(TExpr*)>& AAddArg);
  // A method call through a class reference (class methods, constructors)
  // or an object, standing as a statement or as a value.
  struct TMethodCallOptions {
    bool OnClass = false;
    bool IsInstruction = false;
  };
  TFuncExpr* MakeMethodCall(TMethodSymbol* Meth, TExpr* ABase, const TMethodCallOptions& AOptions,
                            const TScriptPos& APos);
  TFuncExpr* FinishCall(TFuncExpr* ACall);
  TExpr* Checked(TExpr* AExpr);

  // ---- helpers ----
  [[noreturn]] void Error(const std::string& AText);
  [[noreturn]] void ErrorAt(const TScriptPos& APos, const std::string& AText);
  bool Peek(TTokenKind AKind);
  bool Accept(TTokenKind AKind);
  void Expect(TTokenKind AKind, const char* AMessage);
  std::string ExpectName(const char* AMessage = "Name expected");
  TScriptPos HotPos() const;
  TSymbol* FindSymbol(const std::string& AName);
  bool Optimizing() const { return (FOptions & coOptimize) != 0; }
  template <class T, class... Args>
  T* New(Args&&... AArgs) {
    return FProg->NewExpr<T>(std::forward<Args>(AArgs)...);
  }

  TCompilerOptions FOptions = 0;
  TvsFilter* FFilter = nullptr;
  TMsgs* FMsgs = nullptr;
  TIncludeEvent FIncludeHandler;
  TProgram* FProg = nullptr;
  TProgram* FMainProg = nullptr;
  std::vector<std::string> FScriptPaths;
  TTokenizer* FTok = nullptr;
  int FNesting = 0;
  int FIncludeDepth = 0;
  bool FClassAddedEarly = false;
  struct TForwardRoutine {
    TFuncSymbol* Routine;
    TScriptPos Pos;
  };
  std::vector<TForwardRoutine> FForwards;
  // The routine level (program) of each class the script declared forward:
  // only that level completes it.
  std::unordered_map<const TClassSymbol*, const TProgram*> FForwardClasses;
};

// Builds the system symbol table (base types, TObject, Exception,
// EHostException, Param).
std::shared_ptr<TSymbolTable> BuildSystemTable();

}  // namespace vindral
