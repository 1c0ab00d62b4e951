#include "imaging/formats/jpeg/JPEGErrorManager.h"

#include <cstring>

#include <jerror.h>

namespace vindral {
namespace {

// Copies a printf format into Out with each conversion replaced by "?".
void FormatWithoutParameters(const char* Format, char* Out, size_t OutSize) {
  size_t AN = 0;
  auto APut = [&](char AC) {
    if (AN + 1 < OutSize) Out[AN++] = AC;
  };
  for (const char* AP = Format; *AP; ++AP) {
    if (*AP != '%') {
      APut(*AP);
      continue;
    }
    if (AP[1] == '%') {
      APut('%');
      ++AP;
      continue;
    }
    // Flags, width, precision and length up to the conversion letter.
    const char* Q = AP + 1;
    while (*Q && std::strchr("-+ #0123456789.lhzjt", *Q)) ++Q;
    if (!*Q) break;
    APut('?');
    AP = Q;
  }
  Out[AN] = 0;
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
  TPxJPEGErrorMgr& AErr = JPEGErrorOf(Info);
  if (AErr.AbortFlag) *AErr.AbortFlag = true;
  AErr.LastCode = AErr.Pub.msg_code;
  // Nothing with a destructor may live in this frame: the jump skips it.
  MessageInto(AErr.Pub, AErr.Pub.msg_code, AErr.Message, sizeof AErr.Message);
  std::longjmp(AErr.Jump, 1);
}

void EmitMessage(j_common_ptr Info, int MsgLevel) {
  TPxJPEGErrorMgr& AErr = JPEGErrorOf(Info);
  if (MsgLevel < 0) {
    ++AErr.Pub.num_warnings;
    AErr.LastCode = AErr.Pub.msg_code;
  }
}

void OutputMessage(j_common_ptr) {}

void FormatMessage(j_common_ptr, char* Buffer) {
  if (Buffer) Buffer[0] = 0;
}

void ResetErrorMgr(j_common_ptr Info) {
  TPxJPEGErrorMgr& AErr = JPEGErrorOf(Info);
  AErr.Pub.num_warnings = 0;
  AErr.Pub.msg_code = 0;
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
  char AOut[JMSG_LENGTH_MAX + 16];
  MessageInto(Err, Code, AOut, sizeof AOut);
  return AOut;
}

}  // namespace vindral
