// The script runner's main: compiles a script file, lists the compiler's
// messages, runs the main block (or one script function) and writes what the
// script prints. Runners with more units attach them through AAttach.
// --debug HOST:PORT attaches the remote debugger at HOST:PORT to the run.
// --encipher FILE writes the enciphered copy (.vsc) of FILE's .vis source
// with the main program's settings and exits (0 written, 1 not).

#include "script/engine/vsRun.h"
#include "script/engine/vsCompileProgram.h"
#include "script/engine/vsProgramInfoAccess.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "script/engine/vsClassesLib.h"
#include "script/engine/vsComConnector.h"
#include "script/engine/vsComp.h"
#include "script/engine/vsCompilerConfig.h"
#include "script/engine/vsExprsProgram.h"
#include "script/engine/vsExprsProgramInfo.h"
#include "script/engine/vsQHLoader.h"
#include "script/engine/vsRemoteDebugServer.h"
#include "script/engine/vsStringResult.h"

namespace vindral {

namespace {

// Writes the script's output as it is printed, with Unix line ends.
class TStreamResult : public TvsDefaultResult {
 public:
  using TvsDefaultResult::TvsDefaultResult;
  void AddString(const std::string& AText) override {
    TvsDefaultResult::AddString(AText);
    Write(AText);
  }
  // Text already written stays on the stream; the run's text starts anew.
  void SetString(const std::string& AText) override {
    TvsDefaultResult::SetString(AText);
    Write(AText);
  }

 private:
  static void Write(const std::string& AText) {
    std::string AOut;
    AOut.reserve(AText.size());
    for (size_t I = 0; I < AText.size(); ++I) {
      if (AText[I] == '\r' && I + 1 < AText.size() && AText[I + 1] == '\n') continue;
      AOut += AText[I];
    }
    std::fwrite(AOut.data(), 1, AOut.size(), stdout);
  }
};

class TStreamResultType : public TvsResultType {
 public:
  std::unique_ptr<TvsResult> CreateProgResult() override { return std::make_unique<TStreamResult>(this); }
};

int Usage() {
  std::fprintf(stderr,
               "usage: vsrun [--func NAME] [--optimize] [--timeout SECONDS] [--include-path DIR]...\n"
               "             [--debug HOST:PORT] SCRIPT [PARAMETER]...\n"
               "       vsrun --encipher SCRIPT\n");
  return 64;
}

// "host:port" or "[v6 address]:port".
bool SplitHostPort(const std::string& AText, std::string& AHost, int& APort) {
  const size_t C = AText.rfind(':');
  if (C == std::string::npos || C == 0 || C + 1 >= AText.size()) return false;
  AHost = AText.substr(0, C);
  if (AHost.size() > 2 && AHost.front() == '[' && AHost.back() == ']') AHost = AHost.substr(1, AHost.size() - 2);
  char* End = nullptr;
  const long P = std::strtol(AText.c_str() + C + 1, &End, 10);
  if (*End || P <= 0 || P > 65535) return false;
  APort = int(P);
  return true;
}

void PrintMessages(const TMsgs& AMsgs) {
  for (int I = 0; I < AMsgs.GetMsgCount(); ++I) std::fprintf(stderr, "%s\n", AMsgs.GetMsg(I)->AsInfo().c_str());
}

}  // namespace

int vsRunMain(int argc, char** argv, const TvsRunAttach& AAttach) {
  std::string AFuncName, ScriptFile, ADebugHost;
  int ADebugPort = 0;
  bool AOptimize = false;
  int ATimeout = 0;
  std::vector<std::string> IncludePaths, AParams;
  if (argc == 3 && std::strcmp(argv[1], "--encipher") == 0) {
    TvsQHLoader ALoader;
    ConfigureMainProgramLoader(ALoader, "Vindral\\Main");
    return ALoader.EncryptFile(argv[2]) ? 0 : 1;
  }
  for (int I = 1; I < argc; ++I) {
    const std::string Arg = argv[I];
    if (ScriptFile.empty() && Arg == "--func" && I + 1 < argc) {
      AFuncName = argv[++I];
    } else if (ScriptFile.empty() && Arg == "--optimize") {
      AOptimize = true;
    } else if (ScriptFile.empty() && Arg == "--timeout" && I + 1 < argc) {
      ATimeout = std::atoi(argv[++I]);
    } else if (ScriptFile.empty() && Arg == "--include-path" && I + 1 < argc) {
      IncludePaths.push_back(argv[++I]);
    } else if (ScriptFile.empty() && Arg == "--debug" && I + 1 < argc) {
      if (!SplitHostPort(argv[++I], ADebugHost, ADebugPort)) return Usage();
    } else if (ScriptFile.empty() && Arg.size() > 1 && Arg[0] == '-' && Arg[1] == '-') {
      return Usage();
    } else if (ScriptFile.empty()) {
      ScriptFile = Arg;
    } else {
      AParams.push_back(Arg);
    }
  }
  if (ScriptFile.empty()) return Usage();

  std::ifstream In(ScriptFile, std::ios::binary);
  if (!In) {
    std::fprintf(stderr, "vsrun: cannot read %s\n", ScriptFile.c_str());
    return 66;
  }
  std::ostringstream AText;
  AText << In.rdbuf();

  // A file-size limit makes writes fail (and the script raise) instead of
  // ending the process.
  std::signal(SIGXFSZ, SIG_IGN);

  TvsScriptComponent AScript;
  TvsStringsUnit AStrings;
  AStrings.SetScript(&AScript);
  TvsClassesLib AClasses;
  AClasses.SetScript(&AScript);
  TvsComConnector ACom;
  ACom.SetScript(&AScript);
  if (AAttach) AAttach(AScript);
  TStreamResultType AResultType;
  AScript.Config().SetResultType(&AResultType);
  if (AOptimize) AScript.Config().CompilerOptions = coOptimize;
  AScript.Config().Timeout = ATimeout;
  std::error_code Ec;
  const std::string Folder = std::filesystem::absolute(ScriptFile, Ec).parent_path().string();
  IncludePaths.push_back(Folder);
  AScript.Config().SetScriptPaths(IncludePaths);

  std::unique_ptr<TProgram> AProg = CompileProgram(AScript, AText.str());
  if (AProg->Msgs->GetMsgCount() > 0) {
    PrintMessages(*AProg->Msgs);
    return 1;
  }
  for (const std::string& P : AParams) AProg->Parameters.emplace_back(P);
  TvsRemoteDebugServer ADebugger;
  if (!ADebugHost.empty()) {
    ADebugger.SetAddress(ADebugHost);
    ADebugger.SetPort(ADebugPort);
    AProg->SetDebugger(&ADebugger);
  }

  if (AFuncName.empty()) {
    AProg->Execute(ATimeout);
  } else {
    AProg->BeginProgram();
    if (AProg->GetProgramState() == psInitialized) {
      try {
        TProgramInfo AInfo = TProgramInfoAccess::Make(AProg->RootTable, AProg.get());
        AInfo.GetFunc(AFuncName)->Call();
      } catch (const EScriptError&) {
      } catch (const EScriptException& E) {
        AProg->Msgs->AddRuntimeError(E.ScriptPos, E.Message);
      } catch (const std::exception& E) {
        AProg->Msgs->AddRuntimeError(AProg->CurrentPos(), E.what());
      }
      AProg->EndProgram();
    }
  }
  std::fflush(stdout);
  PrintMessages(*AProg->Msgs);
  const int ACode = AProg->Msgs->HasErrors() ? 2 : 0;
  // The run has ended and freed what the script made: with the engine's own
  // units alone, what is left (the symbol tables, the expression tree) is
  // memory, which the system takes back at once, while freeing it piece by
  // piece would cost a short script a sixth of its start. Units a runner
  // attaches may have more to do when they go. Under the address sanitizer
  // the run ends the ordinary way, so its leak check still sees the engine.
#if !defined(__SANITIZE_ADDRESS__)
  if (!AAttach) {
    std::fflush(nullptr);
    std::_Exit(ACode);
  }
#endif
  return ACode;
}

}  // namespace vindral
