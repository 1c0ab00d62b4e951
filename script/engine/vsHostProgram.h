#pragma once
// A compiled script as its host holds it (README "Hosts").

#include <memory>
#include <string>
#include <vector>

#include "script/engine/vsComp.h"
#include "script/engine/vsErrors.h"
#include "script/engine/vsVariant.h"

namespace vindral {

struct TvsProgramState;

// Where a run's stops go: the debugger program listening at Address:Port
// (take both from the settings). A refused connect is tried again for
// ConnectRetry milliseconds, as the debugger may just be starting.
struct TvsRemoteDebugOptions {
  std::string Address = "127.0.0.1";
  int Port = 9101;
  int ConnectRetry = 5000;
};

// One declaration of a compiled script's scope, as the script reference
// lists it. Description is the declaration's text; when the engine cannot
// describe it, DescriptionError says why and Description is empty.
enum class TvsDeclKind { Array, Alias, Class, Constant, Routine, Record, Variable, Unit, Unknown };
struct TvsDeclaration {
  TvsDeclKind Kind = TvsDeclKind::Unknown;
  std::string Name;
  std::string Description;
  std::string DescriptionError;
  std::vector<TvsDeclaration> Members;  // a unit's own declarations
};

class TvsProgram {
 public:
  TvsProgram();
  ~TvsProgram();
  TvsProgram(TvsProgram&&) noexcept;
  TvsProgram& operator=(TvsProgram&&) noexcept;

  static TvsProgram Compile(TvsScriptComponent& AScript, const std::string& AText);

  // Compile messages, and after a run its run-time errors too.
  const TMsgs& Msgs() const;
  // One message per line as the engine words them ("Syntax Error: ...").
  std::string MsgsText() const { return Msgs().AsInfo(); }
  // True with any compile message or a listed run-time error.
  bool HasErrors() const;

  // The values the script function Param reads (from index 0).
  void SetParameters(const std::vector<Variant>& AParameters);
  // Begin, run (stopped after ATimeout milliseconds unless 0) and end.
  void Execute(int ATimeout = 0);
  void BeginProgram();
  // True between a successful BeginProgram and the end of the run.
  bool IsInitialized() const;
  bool IsRunning() const;
  void RunProgram(int ATimeout = 0);
  void EndProgram();
  // May be called from any thread; the run stops at its next statement.
  void Stop();
  // Calls the script routine AName between BeginProgram and EndProgram; a
  // script exception it leaves is listed as a run-time error and rethrown.
  Variant Call(const std::string& AName, const std::vector<Variant>& AArgs = {});

  // Hands every stop of the coming runs to the debugger program listening
  // at AAddress:APort (take both from the settings).
  void AttachRemoteDebugger(const std::string& AAddress, int APort);
  void AttachRemoteDebugger(const TvsRemoteDebugOptions& AOptions);

  // What Print, PrintLn and the Strings unit wrote in the last run (UTF-8).
  std::string ResultText() const;
  // The top of the script's scope: each unit with its own declarations,
  // then the script's own, in the order the compiler declared them.
  std::vector<TvsDeclaration> Declarations() const;

 private:
  std::unique_ptr<TvsProgramState> F;
};

}  // namespace vindral
