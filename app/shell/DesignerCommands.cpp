#include "app/shell/DesignerCommands.h"

#include <dlfcn.h>

#include "foundation/files/Paths.h"

namespace vindral {

namespace {

// What a designer library exports: it returns when its window has closed.
using TStartDLL = void (*)(QWidget* Owner);

}  // namespace

void RunDesigner(QWidget& Owner, const std::string& ProgramFolder, const std::string& Library) {
  // Only the program's own folder: a library found along the search path
  // would run someone else's code.
  const std::string Path = ConcatPath(ProgramFolder, Library);
  void* Handle = dlopen(Path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!Handle) return;
  if (auto Start = reinterpret_cast<TStartDLL>(dlsym(Handle, "StartDLL"))) {
    try {
      Start(&Owner);
    } catch (...) {
      dlclose(Handle);
      throw;
    }
  }
  dlclose(Handle);
}

}  // namespace vindral
