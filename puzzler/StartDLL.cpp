// The puzzle library's one export: the designer, modal, with the host's
// main window as owner; nothing survives the call, so the host may unload
// the library at once.

#include <QWidget>

#include "puzzler/PuzzleDesigner.h"

extern "C" __attribute__((visibility("default"))) void StartDLL(QWidget* Owner) {
  vindral::puzzler::TfrmMain Designer(Owner);
  Designer.exec();
}
