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
  std::unique_ptr<TProgram> Compile(const std::string& text, TConfiguration* config);
  // The units in dependency order.
  std::vector<TConfiguration::TUnitEntry> SortUnits(const std::vector<TConfiguration::TUnitEntry>& units);

  // Parse steps, public for the tests of single constructs.
  TBlockExpr* ParseStatementList();
  TExpr* ParseExpr();

 protected:
  virtual std::unique_ptr<TProgram> CreateProgram(TSymbolTable* systemTable, TvsResultType* resultType,
                                                  int stackChunkSize, int maxDataSize);

 private:
  friend struct TCompilerNesting;
  // ---- the frame (switches, includes, units) ----
  bool AcceptSwitch(const std::string& name);
  TExpr* ParseSwitch();
  std::string LoadIncludeText(const std::string& fileName, std::string& path);
  std::string LocateIncludeFile(const std::string& fileName);
  std::unique_ptr<TTokenizer> NewTokenizer(const std::string& text, const std::string& sourceName);

  // ---- declarations ----
  TExpr* ParseTopLevel();
  TExpr* ParseDeclOrInstruction();
  TExpr* ParseVarDecl();
  void ParseConstDecl();
  void ParseTypeDecl();
  TSymbol* ParseType(const std::string& typeName);
  TSymbol* ParseRecordType(const std::string& typeName);
  TSymbol* ParseArrayType(const std::string& typeName);
  TFuncSymbol* ParseRoutineHeader(TFuncKind kind, bool isClassMethod);
  void ParseRoutineBody(TFuncSymbol* routine);
  void ParseParams(TFuncSymbol* func, TTokenKind open = tkOpenParen, TTokenKind close = tkCloseParen,
                   const char* closeMessage = "\")\" expected.");
  void CheckNewName(const std::string& name);
  void CompareRoutineHeaders(TFuncSymbol* declared, TFuncSymbol* implemented, bool checkParams);
  std::vector<std::string> ParseNameList();
  void AppendDefaultInit(TDataSymbol* sym, const TScriptPos& pos);

  // ---- classes ----
  TSymbol* ParseClassType(const std::string& typeName);
  TMethodSymbol* ParseMethodDecl(TClassSymbol* cls, TFuncKind kind, bool isClassMethod);
  TMethodSymbol* ParseMethodImplHeader(TClassSymbol* cls, TFuncKind kind, bool isClassMethod);
  TPropertySymbol* ParseProperty(TClassSymbol* cls);
  TExpr* ParseInherited(bool isWrite);
  TExpr* ParsePropertyAccess(TExpr* base, TPropertySymbol* prop, bool isWrite);
  TPropertySymbol* FindDefaultProperty(TClassSymbol* cls);
  TMethodSymbol* CurrentMethod();
  TDataExpr* SelfExpr(const TScriptPos& pos);

  // ---- statements ----
  TBlockExpr* ParseBlockUntil(const std::vector<TTokenKind>& endKinds, TTokenKind* endKind);
  TExpr* ParseInstruction();
  TExpr* ParseSimpleInstruction();
  TExpr* ParseAssign(TDataExpr* target);
  TExpr* ParseCase();
  TExpr* ParseFor();
  TExpr* ParseTry();
  TExpr* MakeAssign(TDataExpr* target, TExpr* value, const TScriptPos& pos);

  // ---- expressions ----
  TExpr* ParseSimpleExpr();
  TExpr* ParseTerm();
  TExpr* ParseFactor();
  TExpr* ParseName(bool isWrite);
  TExpr* ParseDesignatorTail(TExpr* expr, bool isWrite);
  TExpr* ParseStringIndex(TExpr* expr, bool isWrite);
  TExpr* ParseExternalVar(TExternalVarSymbol* sym, bool isWrite, const TScriptPos& pos);
  TExpr* ParseConnectorMember(const std::string& name, TExpr* base, bool isWrite, TConnectorSymbol* connectorType);
  void ParseArgs(TTokenKind open, TTokenKind close, const std::function<void(TExpr*)>& addArg);
  TFuncExpr* MakeMethodCall(TMethodSymbol* meth, TExpr* base, bool onClass, bool isInstruction, const TScriptPos& pos);
  TFuncExpr* FinishCall(TFuncExpr* call);
  TExpr* Checked(TExpr* expr);

  // ---- helpers ----
  [[noreturn]] void Error(const std::string& text);
  [[noreturn]] void ErrorAt(const TScriptPos& pos, const std::string& text);
  bool Peek(TTokenKind kind);
  bool Accept(TTokenKind kind);
  void Expect(TTokenKind kind, const char* message);
  std::string ExpectName(const char* message = "Name expected");
  TScriptPos HotPos() const;
  TSymbol* FindSymbol(const std::string& name);
  bool Optimizing() const { return (options_ & coOptimize) != 0; }
  template <class T, class... Args>
  T* New(Args&&... args) {
    return prog_->NewExpr<T>(std::forward<Args>(args)...);
  }

  TCompilerOptions options_ = 0;
  TvsFilter* filter_ = nullptr;
  TMsgs* msgs_ = nullptr;
  TIncludeEvent includeHandler_;
  TProgram* prog_ = nullptr;
  TProgram* mainProg_ = nullptr;
  std::vector<std::string> scriptPaths_;
  TTokenizer* tok_ = nullptr;
  int nesting_ = 0;
  int includeDepth_ = 0;
  bool classAddedEarly_ = false;
  struct TForwardRoutine {
    TFuncSymbol* Routine;
    TScriptPos Pos;
  };
  std::vector<TForwardRoutine> forwards_;
  // The routine level (program) of each class the script declared forward:
  // only that level completes it.
  std::unordered_map<const TClassSymbol*, const TProgram*> forwardClasses_;
};

// Builds the system symbol table (base types, TObject, Exception,
// EHostException, Param).
std::shared_ptr<TSymbolTable> BuildSystemTable();

}  // namespace vindral
