// A program with windows whose event handler throws, for the test of the
// application class: the exception must reach the handler's dialog hook
// and the log, and the program must go on running.

#include <QTimer>

#include <cstdio>
#include <stdexcept>

#include "foundation/controls/VindralApplication.h"
#include "foundation/crash/KRX_Debug.h"
#include "foundation/crash/KRX_System.h"
#include "foundation/crash/SysExceptions.h"

int main(int argc, char** argv) {
  vindral::VindralApplication app(argc, argv);
  vindral::IKRXDebug* debug = vindral::GetKRXDebugInterface();
  std::printf("active %d\n", debug->GetActive() ? 1 : 0);
  debug->SetOnShowException([debug](vindral::ObjectRef Sender, const std::exception_ptr& E) {
    vindral::TKRXExceptionInfos infos;
    debug->FillExceptionInfos(Sender, E, infos);
    std::printf("shown %s | %s | %s\n", infos.Message.c_str(), infos.SenderClass.c_str(), infos.MethodName.c_str());
    std::fflush(stdout);
  });
  QTimer::singleShot(0, [] { throw std::runtime_error("im Ereignis"); });
  QTimer::singleShot(0, [] { throw vindral::EAbort(); });  // silent: neither shown nor logged
  QTimer::singleShot(20, [] {
    std::printf("still running\n");
    QCoreApplication::quit();
  });
  int code = app.exec();
  std::printf("log %s\n", vindral::KRXApplication()->Log->FileName.c_str());
  return code;
}
