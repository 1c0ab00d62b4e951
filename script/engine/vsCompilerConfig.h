#pragma once
// The settings of the script component and its units, with the text filters
// and the default result type (README "Hosts").

#include <memory>
#include <string>
#include <vector>

#include "script/engine/vsComponent.h"
#include "script/engine/vsResult.h"
#include "script/engine/vsUnitIntf.h"

namespace vindral {

class TMsgs;
class TSymbolTable;

enum TCompilerOption : unsigned { coOptimize = 1 };
using TCompilerOptions = unsigned;

// A text filter applied to the main text and to files included with the
// filter switch.
class TvsFilter : public TvsComponent {
 public:
  ~TvsFilter() override;
  virtual void SetSubFilter(TvsFilter* AFilter);
  virtual std::string Process(const std::string& AText, TMsgs* AMsgs);
  virtual std::string ClassName() const { return "TvsFilter"; }
  // Own dependencies followed by the sub-filter's, recursively.
  std::vector<std::string> GetDependencies();
  TvsFilter* SubFilter() const { return FSubFilter; }
  std::vector<std::string> Dependencies;

 private:
  TvsFilter* FSubFilter = nullptr;
};

// The default run result: the text Print and PrintLn write.
class TvsDefaultResult : public TvsResult {
 public:
  using TvsResult::TvsResult;
  void AddString(const std::string& AText) override { Text += AText; }
  void SetString(const std::string& AText) override { Text = AText; }
  std::string GetText() const override { return Text; }
  std::string Text;  // UTF-8
};

class TvsDefaultResultType : public TvsResultType {
 public:
  std::unique_ptr<TvsResult> CreateProgResult() override { return std::make_unique<TvsDefaultResult>(this); }
};

class TConfiguration {
 public:
  explicit TConfiguration(void* AOwner = nullptr);
  ~TConfiguration();
  TConfiguration(const TConfiguration&) = delete;
  TConfiguration& operator=(const TConfiguration&) = delete;
  // Copies CompilerOptions, MaxDataSize, MemoryleakWarning, ScriptPaths,
  // Timeout and MaxRecursionDepth.
  void Assign(const TConfiguration& Source);

  TvsFilter* Filter() const { return FFilter; }
  void SetFilter(TvsFilter* AFilter);
  TvsResultType* ResultType() const { return FResultType; }
  // Null restores the configuration's own default result type.
  void SetResultType(TvsResultType* AResultType);
  const std::vector<std::string>& ScriptPaths() const { return FScriptPaths; }
  // Every entry is stored with a trailing "/".
  void SetScriptPaths(const std::vector<std::string>& Paths);

  TCompilerOptions CompilerOptions = 0;
  int MaxDataSize = 0;  // bytes; 0 means 2147483647
  bool MemoryleakWarning = false;
  int Timeout = 0;  // seconds; 0 means no limit
  int StackChunkSize = 4096;
  // Calls nested deeper stop a run with "Maximal call depth exceeded".
  int MaxRecursionDepth = 10000;

  struct TUnitEntry {
    std::string Name;
    IScriptUnit* Unit;
  };
  std::vector<TUnitEntry> Units;  // "Internal" first
  TIncludeEvent OnInclude;
  void* Owner;

 private:
  friend class TvsCompiler;
  TSymbolTable* SystemTable() const { return FSystemTable.get(); }
  std::shared_ptr<TSymbolTable> SharedSystemTable() const { return FSystemTable; }
  std::shared_ptr<TSymbolTable> FSystemTable;
  std::unique_ptr<TvsDefaultResultType> FDefaultResultType;
  TvsFilter* FFilter = nullptr;
  TvsResultType* FResultType = nullptr;
  std::vector<std::string> FScriptPaths;
};

}  // namespace vindral
