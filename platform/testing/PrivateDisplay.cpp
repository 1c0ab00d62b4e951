/*
 * Starts an Xvfb child process and points DISPLAY at it for as long as the object lives. The
 * constructor forks, the child sends its output to xvfb.log, and the display number comes back
 * through a pipe. The destructor ends the server and reaps it before closing the read end of that
 * pipe.
 */
#include "PrivateDisplay.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "TestSupport.h"

namespace vindral::testing {

TPrivateDisplay::TPrivateDisplay(const std::string& AScreen) {
  const std::string Xvfb = ToolPath("Xvfb");
  int Ready[2];
  if (Xvfb.empty() || pipe(Ready) != 0) return;
  if (const char* D = std::getenv("DISPLAY")) {
    FHadDisplay = true;
    FOldDisplay = D;
  }
  const std::string LogFile = (TestFolder() / "xvfb.log").string();
  FPid = fork();
  if (FPid == 0) {
    const int Null = open(LogFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(Null, 1);
    dup2(Null, 2);
    close(Ready[0]);
    const std::string Fd = std::to_string(Ready[1]);
    execl(Xvfb.c_str(), "Xvfb", "-displayfd", Fd.c_str(), "-screen", "0", AScreen.c_str(), "-nolisten", "tcp",
          "-noreset", static_cast<char*>(nullptr));
    _exit(127);
  }
  // With the parent's copy closed, the child holds the last write end. If execl fails, _exit
  // closes that too, so the read below returns 0 and FName stays empty instead of blocking
  // forever.
  close(Ready[1]);
  // The read end stays open while the server runs: it writes its number
  // again when it starts a new generation, and a closed pipe ends it.
  FReadEnd = Ready[0];
  char Buffer[32] = {};
  const ssize_t N = FPid > 0 ? read(Ready[0], Buffer, sizeof Buffer - 1) : -1;
  if (N > 0) {
    FName = ":" + std::string(Buffer, size_t(N));
    while (!FName.empty() && (FName.back() == '\n' || FName.back() == ' ')) FName.pop_back();
    setenv("DISPLAY", FName.c_str(), 1);
  }
}

TPrivateDisplay::~TPrivateDisplay() {
  if (FHadDisplay)
    setenv("DISPLAY", FOldDisplay.c_str(), 1);
  else
    unsetenv("DISPLAY");
  if (FPid > 0) {
    kill(FPid, SIGTERM);
    waitpid(FPid, nullptr, 0);
  }
  if (FReadEnd >= 0) close(FReadEnd);
}

std::string TPrivateDisplay::Log() const {
  return ReadFileBytes(TestFolder() / "xvfb.log");
}

}  // namespace vindral::testing
