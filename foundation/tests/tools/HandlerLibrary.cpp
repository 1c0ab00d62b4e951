// A shared library that carries its own copy of the exception handler, for
// the test that such a library names its own units and lines.

#include <stdexcept>
#include <string>

#include "foundation/crash/KRX_Debug.h"

namespace {

[[gnu::noinline]] void RaiseInLibrary() {
  throw std::runtime_error("aus der Bibliothek");  // fault: library
}

}  // namespace

extern "C" const char* KrxLibraryFault() {
  static std::string text;
  try {
    RaiseInLibrary();
  } catch (...) {
    vindral::TKRXExceptionInfos infos;
    vindral::GetKRXDebugInterface()->FillExceptionInfos(nullptr, std::current_exception(), infos);
    text = infos.SourceUnit + ":" + infos.SourceLine + ":" + infos.MethodName;
  }
  return text.c_str();
}
