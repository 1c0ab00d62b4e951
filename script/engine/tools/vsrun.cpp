// vsrun: compiles a script file, lists the compiler's messages, runs the
// main block (or one script function) and writes what the script prints.
// Exit codes: 0 success, 1 compile messages, 2 run-time errors, 64 usage,
// 66 unreadable script file.

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "script/engine/vsComp.h"
#include "script/engine/vsCompilerConfig.h"
#include "script/engine/vsExprsProgram.h"
#include "script/engine/vsExprsProgramInfo.h"

using namespace vindral;

namespace {

// Writes the script's output as it is printed, with Unix line ends.
class TStreamResult : public TvsDefaultResult {
 public:
  using TvsDefaultResult::TvsDefaultResult;
  void AddString(const std::string& text) override {
    TvsDefaultResult::AddString(text);
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
      out += text[i];
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
  }
};

class TStreamResultType : public TvsResultType {
 public:
  std::unique_ptr<TvsResult> CreateProgResult() override { return std::make_unique<TStreamResult>(this); }
};

int Usage() {
  std::fprintf(stderr,
               "usage: vsrun [--func NAME] [--optimize] [--timeout SECONDS] [--include-path DIR]...\n"
               "             SCRIPT [PARAMETER]...\n");
  return 64;
}

void PrintMessages(const TMsgs& msgs) {
  for (int i = 0; i < msgs.GetMsgCount(); ++i) std::fprintf(stderr, "%s\n", msgs.GetMsg(i)->AsInfo().c_str());
}

}  // namespace

int main(int argc, char** argv) {
  std::string funcName, scriptFile;
  bool optimize = false;
  int timeout = 0;
  std::vector<std::string> includePaths, params;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (scriptFile.empty() && arg == "--func" && i + 1 < argc) {
      funcName = argv[++i];
    } else if (scriptFile.empty() && arg == "--optimize") {
      optimize = true;
    } else if (scriptFile.empty() && arg == "--timeout" && i + 1 < argc) {
      timeout = std::atoi(argv[++i]);
    } else if (scriptFile.empty() && arg == "--include-path" && i + 1 < argc) {
      includePaths.push_back(argv[++i]);
    } else if (scriptFile.empty() && arg.size() > 1 && arg[0] == '-' && arg[1] == '-') {
      return Usage();
    } else if (scriptFile.empty()) {
      scriptFile = arg;
    } else {
      params.push_back(arg);
    }
  }
  if (scriptFile.empty()) return Usage();

  std::ifstream in(scriptFile, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "vsrun: cannot read %s\n", scriptFile.c_str());
    return 66;
  }
  std::ostringstream text;
  text << in.rdbuf();

  TvsScriptComponent script;
  TStreamResultType resultType;
  script.Config().SetResultType(&resultType);
  if (optimize) script.Config().CompilerOptions = coOptimize;
  script.Config().Timeout = timeout;
  std::error_code ec;
  const std::string folder = std::filesystem::absolute(scriptFile, ec).parent_path().string();
  includePaths.push_back(folder);
  script.Config().SetScriptPaths(includePaths);

  std::unique_ptr<TProgram> prog = script.Compile(text.str());
  if (prog->Msgs->GetMsgCount() > 0) {
    PrintMessages(*prog->Msgs);
    return 1;
  }
  for (const std::string& p : params) prog->Parameters.emplace_back(p);

  if (funcName.empty()) {
    prog->Execute(timeout);
  } else {
    prog->BeginProgram();
    if (prog->GetProgramState() == psInitialized) {
      try {
        TProgramInfo info(prog->RootTable, prog.get());
        info.GetFunc(funcName)->Call();
      } catch (const EScriptError&) {
      } catch (const EScriptException& e) {
        prog->Msgs->AddRuntimeError(e.ScriptPos, e.Message);
      } catch (const std::exception& e) {
        prog->Msgs->AddRuntimeError(prog->CurrentPos(), e.what());
      }
      prog->EndProgram();
    }
  }
  std::fflush(stdout);
  PrintMessages(*prog->Msgs);
  return prog->Msgs->HasErrors() ? 2 : 0;
}
