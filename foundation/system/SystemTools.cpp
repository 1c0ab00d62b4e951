/*
 * Starts a program with an argument vector, gathers its standard output and returns its exit code,
 * or hands the call to an installed runner instead. The runner is held in a static without a lock,
 * so it should be set before other threads run tools. SplitCommandLine is independent of this and
 * turns one text into such a vector.
 */
#include "foundation/system/SystemTools.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace vindral {

namespace {

int RealRun(const std::vector<std::string>& argv, std::string& output) {
  output.clear();
  if (argv.empty()) return -1;
  int out[2];
  // Close-on-exec keeps both pipe ends out of the child; the copy made on its standard output
  // stays open.
  if (pipe2(out, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must give up its write end, or the read loop would never see the end of the output.
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    return -1;
  }
  char buffer[4096];
  for (;;) {
    ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Past 1 MiB the output is read but dropped, so the child does not block on a full pipe.
    if (output.size() < (1u << 20)) output.append(buffer, static_cast<size_t>(n));
  }
  close(out[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TSystemToolRunner& Runner() {
  static TSystemToolRunner runner;
  return runner;
}

}  // namespace

int RunSystemTool(const std::vector<std::string>& Argv, std::string& Output) {
  if (Runner()) return Runner()(Argv, Output);
  return RealRun(Argv, Output);
}

void SetSystemToolRunner(TSystemToolRunner NewRunner) {
  Runner() = std::move(NewRunner);
}

// The text a "b c" "" gives three arguments: a, b c and an empty one.
std::vector<std::string> SplitCommandLine(const std::string& Text) {
  std::vector<std::string> args;
  std::string current;
  bool inArg = false, quoted = false;
  for (size_t i = 0; i < Text.size(); ++i) {
    char c = Text[i];
    if (c == '\\') {
      // 2n backslashes before a quote give n and the quote still groups;
      // 2n+1 give n and a literal quote; others stay as they are.
      size_t n = 0;
      while (i < Text.size() && Text[i] == '\\') ++n, ++i;
      if (i < Text.size() && Text[i] == '"') {
        current.append(n / 2, '\\');
        if (n % 2) {
          current += '"';
        } else {
          quoted = !quoted;
        }
      } else {
        current.append(n, '\\');
        // The inner loop stopped on the character after the backslashes; the step back lets the
        // outer loop read it.
        --i;
      }
      inArg = true;
      continue;
    }
    if (c == '"') {
      if (quoted && i + 1 < Text.size() && Text[i + 1] == '"') {
        current += '"';  // "" inside quotes is one quote
        ++i;
      } else {
        quoted = !quoted;
      }
      inArg = true;
      continue;
    }
    if (!quoted && (c == ' ' || c == '\t')) {
      if (inArg) args.push_back(current);
      current.clear();
      inArg = false;
      continue;
    }
    current += c;
    inArg = true;
  }
  if (inArg) args.push_back(current);
  return args;
}

}  // namespace vindral
