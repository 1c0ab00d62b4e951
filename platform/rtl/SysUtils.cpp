#include "platform/rtl/SysUtils.h"

#include <cstring>

namespace vindral {

std::string SysErrorMessage(int error) {
  char buffer[256];
  // GNU strerror_r may return a static string instead of filling the buffer.
  const char* text = strerror_r(error, buffer, sizeof buffer);
  return text ? std::string(text) : std::string();
}

}  // namespace vindral
