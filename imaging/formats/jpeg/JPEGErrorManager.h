#pragma once
// The error manager every JPEG coder of the image library installs. libjpeg
// reports a fatal error through error_exit, which must not return; ours sets
// the coder's abort flag, keeps the message text and jumps back (longjmp) to
// the guard that made the library call. Only the guard turns the failure into
// the caller's error path, so no C++ exception ever unwinds through the
// library's C frames.

#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <string>

#include <jpeglib.h>

#include "platform/rtl/SysUtils.h"

namespace vindral {

// A failure of the JPEG library (the message is the library's text).
class EPxJpegException : public Exception {
 public:
  using Exception::Exception;
  std::string ClassName() const override { return "EPxJpegException"; }
};

struct TPxJPEGErrorMgr {
  jpeg_error_mgr Pub;         // first, so the library's pointer is ours
  bool* AbortFlag = nullptr;  // set on every fatal error when not null
  std::jmp_buf Jump;          // where error_exit lands
  char Message[JMSG_LENGTH_MAX + 16] = {};
  int LastCode = 0;  // the code of the last message the library issued
};

// Fills Err from the template: our handlers, no trace output, warnings
// counted. Returns the pointer to install as cinfo.err.
jpeg_error_mgr* JPEGInitErrorManager(TPxJPEGErrorMgr& Err, bool* AbortFlag);

// The library's message for Code with every parameter shown as "?": empty for
// the library's notice and version entries, "Corrupted" for unknown codes.
std::string JPEGMessageText(const jpeg_error_mgr& Err, int Code);

// The error manager of a coder.
inline TPxJPEGErrorMgr& JPEGErrorOf(j_common_ptr Info) {
  return *reinterpret_cast<TPxJPEGErrorMgr*>(Info->err);
}

// Runs Body, which calls the library; returns false when the library failed
// inside it (the message is in Err.Message). Body must not own objects with
// destructors across its library calls: a failure leaves it by longjmp.
template <class F>
[[gnu::noinline]] bool JPEGGuard(TPxJPEGErrorMgr& Err, F&& Body) {
  if (setjmp(Err.Jump) != 0) return false;
  Body();
  return true;
}

}  // namespace vindral
