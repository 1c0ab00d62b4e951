#pragma once
// The output of a run: a result type makes one result object per run, which
// Print, PrintLn and the Strings unit write into and the host reads.

#include <functional>
#include <memory>
#include <string>

#include "script/engine/vsComponent.h"

namespace vindral {

class TProgram;
class TvsResult;
// Runs as a run begins (after its result object was made) and as it ends.
using TProgramEvent = std::function<void(TvsResult* AResult)>;

// Creates the result (output) object of each run.
class TvsResultType : public TvsComponent {
 public:
  virtual std::unique_ptr<TvsResult> CreateProgResult();
  TProgramEvent OnInitializeProgram;
  TProgramEvent OnFinalizeProgram;
};

class TvsResult {
 public:
  explicit TvsResult(TvsResultType* AResultType) : ResultType(AResultType) {}
  virtual ~TvsResult() = default;
  // The output text of the run (UTF-8); Print and PrintLn write here.
  virtual void AddString(const std::string& AText) { (void)AText; }
  // Replaces the whole output text (WriteAll of the Strings unit).
  virtual void SetString(const std::string& AText) { (void)AText; }
  virtual std::string GetText() const { return {}; }
  TvsResultType* ResultType;

 private:
  friend class TProgram;
  virtual void InitializeProgram(TProgram* AProg);
  virtual void FinalizeProgram(TProgram* AProg);
};

}  // namespace vindral
