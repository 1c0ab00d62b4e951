#include "app/print/CupsJob.h"

#include <dlfcn.h>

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

int SubmitCupsJob(const std::string& Queue, const std::string& FileName, const std::string& Title, int Copies) {
  const TCupsLibrary& Library = Cups();
  if (!Library.PrintFile) throw EPrinter("Das Drucksystem CUPS ist nicht verfügbar!");
  std::string Name = "copies", Value = std::to_string(Copies < 1 ? 1 : Copies);
  TCupsOption Option{Name.data(), Value.data()};
  const int Job = Library.PrintFile(Queue.c_str(), FileName.c_str(), Title.c_str(), Copies > 1 ? 1 : 0, &Option);
  if (Job <= 0) {
    const char* Why = Library.LastErrorString ? Library.LastErrorString() : nullptr;
    throw EPrinter("Der Druckauftrag konnte nicht an \"" + Queue + "\" übergeben werden" +
                   (Why ? std::string(": ") + Why : std::string()) + "!");
  }
  return Job;
}

}  // namespace vindral
