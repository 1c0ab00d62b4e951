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

// When the program's picture is set: at once, or by the program itself once
// its first window is on the screen (reading the picture loads the vector
// image libraries, which nothing of a first window needs).
enum class TApplicationIcon { AtOnce, Later };

class VindralApplication : public QApplication {
  Q_OBJECT

 public:
  VindralApplication(int& argc, char** argv, TApplicationIcon Icon = TApplicationIcon::AtOnce);
  // Sets the program's picture for all its windows (TApplicationIcon::Later).
  static void InstallApplicationIcon();
  ~VindralApplication() override;

  bool notify(QObject* receiver, QEvent* event) override;
};

// The handler's windows without the application class, for programs that
// must create their QApplication themselves (the test programs).
void InstallKRXWindows();

}  // namespace vindral
