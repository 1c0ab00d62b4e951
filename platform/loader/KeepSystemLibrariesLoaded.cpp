// In the sanitizer tree only (cmake/VindralTargets.cmake links this into
// every program there; elsewhere the file is empty). A program that unloads a
// library of the system — SANE's backends at sane_exit, with the network and
// printer libraries they bring in — takes that library's symbols and
// variables with it: LeakSanitizer, which looks at exit, then names no place
// for what the library allocated, the suppressions of system libraries no
// longer match, and what only the library's own variables pointed to counts
// as lost. Such libraries stay loaded. The program's own modules (the
// designers and the codec plug-ins, which lie beside the program) unload as
// in the shipped program, so that what they lose still shows.

#if defined(__SANITIZE_ADDRESS__)

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

// The program's folder with its final "/", or "" if unknown.
const std::string& ProgramFolder() {
  static const std::string Folder = [] {
    char Path[4096];
    const ssize_t N = readlink("/proc/self/exe", Path, sizeof Path - 1);
    if (N <= 0) return std::string();
    const std::string Program(Path, static_cast<size_t>(N));
    const size_t Slash = Program.rfind('/');
    return Slash == std::string::npos ? std::string() : Program.substr(0, Slash + 1);
  }();
  return Folder;
}

bool IsSystemLibrary(const char* Path) {
  if (!Path || !*Path) return false;  // the program itself
  const std::string& Folder = ProgramFolder();
  return Folder.empty() || std::strncmp(Path, Folder.c_str(), Folder.size()) != 0;
}

}  // namespace

extern "C" int dlclose(void* Handle) {
  using TDlclose = int (*)(void*);
  static const auto Next = reinterpret_cast<TDlclose>(dlsym(RTLD_NEXT, "dlclose"));
  link_map* Map = nullptr;
  if (dlinfo(Handle, RTLD_DI_LINKMAP, &Map) == 0 && Map && IsSystemLibrary(Map->l_name)) {
    // Opened once more with RTLD_NODELETE, the library outlives its last
    // dlclose; the extra reference is given back at once.
    if (void* Again = dlopen(Map->l_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE)) Next(Again);
  }
  return Next(Handle);
}

#endif
