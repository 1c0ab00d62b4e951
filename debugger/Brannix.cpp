// Brannix, the remote script debugger: waits for script hosts to connect
// and shows each debugged run in a window of its own.
#include <QApplication>

#include "debugger/BNX_Main.h"
#include "foundation/controls/DesktopLook.h"

int main(int argc, char** argv) {
  QApplication App(argc, argv);
  QApplication::setApplicationName("Ostrel Debugger");
  vindral::InstallDesktopLook(App);
  vindral::TBNX_Main AMain;
  AMain.show();
  return QApplication::exec();
}
