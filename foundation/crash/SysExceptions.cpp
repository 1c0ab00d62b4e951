/*
 * Raises the silent abort and the system-call error, the latter with the code both as a number and
 * in the message.
 */
#include "foundation/crash/SysExceptions.h"

#include <cstring>

namespace vindral {

EAbort::EAbort() : std::runtime_error("Operation abgebrochen") {}

void Abort() {
  throw EAbort();
}

void RaiseLastOSError(int errorCode) {
  char buffer[256];
  // The GNU strerror_r may return a fixed string and leave buffer untouched, so only the returned
  // pointer is used.
  const char* text = strerror_r(errorCode, buffer, sizeof buffer);
  throw EOSError(errorCode, "Systemfehler. Code: " + std::to_string(errorCode) + ".\r\n" + (text ? text : ""));
}

}  // namespace vindral
