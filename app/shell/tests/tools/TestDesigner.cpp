// A stand-in for a designer library: its StartDLL notes the owner it was
// given, so the test sees that the main window called it.

#include <cstdint>
#include <cstdlib>
#include <string>

class QWidget;

extern "C" __attribute__((visibility("default"))) void StartDLL(QWidget* Owner) {
  setenv("VINDRAL_TEST_STARTDLL", std::to_string(reinterpret_cast<uintptr_t>(Owner)).c_str(), 1);
}
