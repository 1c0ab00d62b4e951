#include "imaging/formats/jpeg/JPEGErrorManager.h"

#include <cstring>

#include <jerror.h>

namespace vindral {
namespace {

// Copies a printf format into Out with each conversion replaced by "?".
void FormatWithoutParameters(const char* Format, char* Out, size_t OutSize) {
  size_t n = 0;
  auto put = [&](char c) {
    if (n + 1 < OutSize) Out[n++] = c;
  };
  for (const char* p = Format; *p; ++p) {
    if (*p != '%') {
      put(*p);
      continue;
    }
    if (p[1] == '%') {
      put('%');
      ++p;
      continue;
    }
    // Flags, width, precision and length up to the conversion letter.
    const char* q = p + 1;
    while (*q && std::strchr("-+ #0123456789.lhzjt", *q)) ++q;
    if (!*q) break;
    put('?');
    p = q;
  }
  Out[n] = 0;
}

void MessageInto(const jpeg_error_mgr& Err, int Code, char* Out, size_t OutSize) {
  Out[0] = 0;
  // The library's own notice and version entries carry no error text.
  if (Code == JMSG_COPYRIGHT || Code == JMSG_VERSION) return;
  if (Code < 0 || Code > Err.last_jpeg_message || !Err.jpeg_message_table || !Err.jpeg_message_table[Code]) {
    std::snprintf(Out, OutSize, "Corrupted");
    return;
  }
  FormatWithoutParameters(Err.jpeg_message_table[Code], Out, OutSize);
}

void ErrorExit(j_common_ptr Info) {
  TPxJPEGErrorMgr& err = JPEGErrorOf(Info);
  if (err.AbortFlag) *err.AbortFlag = true;
  err.LastCode = err.Pub.msg_code;
  // Nothing with a destructor may live in this frame: the jump skips it.
  MessageInto(err.Pub, err.Pub.msg_code, err.Message, sizeof err.Message);
  std::longjmp(err.Jump, 1);
}

void EmitMessage(j_common_ptr Info, int MsgLevel) {
  TPxJPEGErrorMgr& err = JPEGErrorOf(Info);
  if (MsgLevel < 0) {
    ++err.Pub.num_warnings;
    err.LastCode = err.Pub.msg_code;
  }
}

void OutputMessage(j_common_ptr) {}

void FormatMessage(j_common_ptr, char* Buffer) {
  if (Buffer) Buffer[0] = 0;
}

void ResetErrorMgr(j_common_ptr Info) {
  TPxJPEGErrorMgr& err = JPEGErrorOf(Info);
  err.Pub.num_warnings = 0;
  err.Pub.msg_code = 0;
}

}  // namespace

jpeg_error_mgr* JPEGInitErrorManager(TPxJPEGErrorMgr& Err, bool* AbortFlag) {
  // The standard fields (message tables, trace level) come from the library,
  // the handlers are ours.
  jpeg_std_error(&Err.Pub);
  Err.Pub.error_exit = ErrorExit;
  Err.Pub.emit_message = EmitMessage;
  Err.Pub.output_message = OutputMessage;
  Err.Pub.format_message = FormatMessage;
  Err.Pub.reset_error_mgr = ResetErrorMgr;
  Err.Pub.trace_level = 0;
  Err.Pub.num_warnings = 0;
  Err.AbortFlag = AbortFlag;
  Err.Message[0] = 0;
  Err.LastCode = 0;
  return &Err.Pub;
}

std::string JPEGMessageText(const jpeg_error_mgr& Err, int Code) {
  char out[JMSG_LENGTH_MAX + 16];
  MessageInto(Err, Code, out, sizeof out);
  return out;
}

}  // namespace vindral
