#pragma once
// The application object of our programs with windows. Creating it is all a
// program's main() needs for the exception handler:
//
//   int main(int argc, char** argv) {
//     vindral::VindralApplication app(argc, argv);
//     ...
//     return app.exec();
//   }
//
// It installs the windows of the handler (exception dialog, log viewer,
// message boxes), turns the handler's hook on (whatever "/KRXDEBUG" says, as
// the main program always did), and hands every exception that escapes an
// event handler to the handler. Uncaught exceptions and the fatal signals
// are reported by the handler while its hook is on.

#include <QApplication>

namespace vindral {

class VindralApplication : public QApplication {
  Q_OBJECT

 public:
  VindralApplication(int& argc, char** argv);
  ~VindralApplication() override;

  bool notify(QObject* receiver, QEvent* event) override;
};

// The handler's windows without the application class, for programs that
// must create their QApplication themselves (the test programs).
void InstallKRXWindows();

}  // namespace vindral
