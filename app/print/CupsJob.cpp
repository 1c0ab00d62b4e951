#include "app/print/CupsJob.h"

#include <dlfcn.h>

#include <algorithm>

#include "app/print/PagePrinterErrors.h"

namespace vindral {

namespace {

// The two entry points of the spooler's client library that a job needs,
// reached at run time: the library is there wherever Qt prints through CUPS.
struct TCupsOption {
  char* Name;
  char* Value;
};
using TCupsPrintFile = int (*)(const char*, const char*, const char*, int, TCupsOption*);
using TCupsLastErrorString = const char* (*)();

struct TCupsLibrary {
  TCupsPrintFile PrintFile = nullptr;
  TCupsLastErrorString LastErrorString = nullptr;
  TCupsLibrary() {
    void* Handle = dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!Handle) return;
    PrintFile = reinterpret_cast<TCupsPrintFile>(dlsym(Handle, "cupsPrintFile"));
    LastErrorString = reinterpret_cast<TCupsLastErrorString>(dlsym(Handle, "cupsLastErrorString"));
  }
};

const TCupsLibrary& Cups() {
  static const TCupsLibrary Library;
  return Library;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> CupsOptionList(const TCupsJobOptions& Options) {
  std::vector<std::pair<std::string, std::string>> List{{"copies", std::to_string(std::max(1, Options.Copies))}};
  if (!Options.Sides.empty()) List.emplace_back("sides", Options.Sides);
  if (!Options.ColorMode.empty()) List.emplace_back("print-color-mode", Options.ColorMode);
  return List;
}

int SubmitCupsJob(const std::string& Queue, const std::string& FileName, const std::string& Title,
                  const TCupsJobOptions& Options) {
  const TCupsLibrary& Library = Cups();
  if (!Library.PrintFile) throw EPrinter("Das Drucksystem CUPS ist nicht verfügbar!");
  std::vector<std::pair<std::string, std::string>> List = CupsOptionList(Options);
  std::vector<TCupsOption> Raw;
  for (auto& [Name, Value] : List) Raw.push_back({Name.data(), Value.data()});
  const int Job = Library.PrintFile(Queue.c_str(), FileName.c_str(), Title.c_str(), int(Raw.size()), Raw.data());
  if (Job <= 0) {
    const char* Why = Library.LastErrorString ? Library.LastErrorString() : nullptr;
    throw EPrinter("Der Druckauftrag konnte nicht an \"" + Queue + "\" übergeben werden" +
                   (Why ? std::string(": ") + Why : std::string()) + "!");
  }
  return Job;
}

}  // namespace vindral
