#pragma once
// An X server of the test's own (Xvfb, which picks a free display itself, so
// that tests starting servers at the same moment never share or miss one):
// windows, focus, typed keys and captures of one test never reach another.
// While it lives, DISPLAY names it; the old value comes back afterwards.

#include <sys/types.h>

#include <string>

namespace vindral::testing {

class TPrivateDisplay {
 public:
  explicit TPrivateDisplay(const std::string& AScreen = "1024x768x24");
  ~TPrivateDisplay();
  TPrivateDisplay(const TPrivateDisplay&) = delete;
  TPrivateDisplay& operator=(const TPrivateDisplay&) = delete;

  // ":N", or empty when no server could be started.
  const std::string& Name() const { return FName; }
  // What the server said, for a failure message.
  std::string Log() const;

 private:
  pid_t FPid = -1;
  int FReadEnd = -1;
  std::string FName, FOldDisplay;
  bool FHadDisplay = false;
};

}  // namespace vindral::testing
