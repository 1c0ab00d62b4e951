#include "platform/rtl/SysUtils.h"

#include <cstring>

namespace vindral {

std::string SysErrorMessage(int Error) {
  char Buffer[256];
  // GNU strerror_r may return a static string instead of filling the buffer.
  const char* Text = strerror_r(Error, Buffer, sizeof Buffer);
  return Text ? std::string(Text) : std::string();
}

}  // namespace vindral
