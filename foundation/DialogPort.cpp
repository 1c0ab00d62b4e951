/*
 * Keeps one port pointer for the whole process and hands out the console port while none is
 * installed.
 */
#include "foundation/DialogPort.h"

#include <atomic>
#include <cstdio>

namespace vindral {

namespace {

class TConsoleDialogPort : public TDialogPort {
 public:
  bool Show(TDialogKind, const std::string& ACaption, const std::string& AText) override {
    if (ACaption.empty())
      std::fprintf(stderr, "%s\n", AText.c_str());
    else
      std::fprintf(stderr, "%s: %s\n", ACaption.c_str(), AText.c_str());
    return false;
  }
  bool InputQuery(const std::string&, const std::string&, std::string&) override { return false; }
};

TConsoleDialogPort GConsolePort;
std::atomic<TDialogPort*> GPort{nullptr};

}  // namespace

TDialogPort& DialogPort() {
  // Loaded once, so a SetDialogPort(nullptr) from another thread cannot come between the test and
  // the use.
  TDialogPort* P = GPort.load();
  return P ? *P : GConsolePort;
}

void SetDialogPort(TDialogPort* APort) {
  GPort.store(APort);
}

}  // namespace vindral
