/*
 * Answers dialog requests when no window system has installed a port. The base class gives the
 * cancelling reply for its optional dialogs, and the console port supplies the two mandatory ones,
 * printing to standard error. DialogPort() reads an atomic pointer and falls back to the console
 * object, so a caller has a working port before SetDialogPort is first called.
 */
#include "foundation/ports/DialogPort.h"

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

// The reply depends on AType alone; what Show returns is ignored. The mask drops icon and
// default-button bits, so 0x24 becomes 4 and answers 7.
int TDialogPort::MessageBox(const std::string& AText, const std::string& ACaption, int AType) {
  Show(TDialogKind::Message, ACaption, AText);
  // The button of one who cancels: Cancel, No or Abort where there is one.
  switch (AType & 0x0F) {
    case 0:
      return 1;  // OK
    case 2:
      return 3;  // Abort
    case 4:
      return 7;  // No
    case 1:
    case 3:
    case 5:
      return 2;  // Cancel
    default:
      return 0;
  }
}

bool TDialogPort::FileDialog(const TFileDialogOptions&, std::vector<std::string>&) {
  return false;
}

bool TDialogPort::SelectDirectory(const std::string&, const std::string&, std::string&) {
  return false;
}

bool TDialogPort::ValueDialog(const TValueDialogOptions&, TDialogValue&) {
  return false;
}

// An empty text that was set still counts as text; only a clipboard never set gives false, with
// Text untouched.
bool TDialogPort::ClipboardText(std::string& Text) {
  if (!FOwnClipboard) return false;
  Text = *FOwnClipboard;
  return true;
}

void TDialogPort::SetClipboardText(const std::string& Text) {
  FOwnClipboard = Text;
}

bool TDialogPort::SelectionDialog(const std::string&, const std::vector<std::string>&, const TSelectionOptions&,
                                  std::vector<int>&) {
  return false;
}

TDialogPort& DialogPort() {
  TDialogPort* P = GPort.load();
  return P ? *P : GConsolePort;
}

void SetDialogPort(TDialogPort* APort) {
  GPort.store(APort);
}

}  // namespace vindral
