/*
 * Runs a Python child over two pipes and exchanges one text line per request and answer. The
 * constructor spawns it and waits for its greeting, so interpreter start and photo loading are
 * over before the first request. Resize and Convert only build request lines; Ask sends them and
 * parses the seconds the child measured itself, which leaves pipe traffic out of the figure.
 */
#include "bench/imaging/PillowBench.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

extern char** environ;

namespace vindral {

namespace {

// The clock starts after parsing and after the source image is made. A failed request prints -1,
// so each line read still gets one answer and the two sides stay in step.
const char* const kScript = R"(
import sys, time
from PIL import Image
photo = Image.open(sys.argv[1])
photo.load()
sources = {'RGB': photo}
def source(mode):
    if mode not in sources:
        sources[mode] = photo.convert(mode)
    return sources[mode]
print('ready', flush=True)
for line in sys.stdin:
    part = line.split()
    try:
        if part[0] == 'resize':
            size, how = (int(part[1]), int(part[2])), getattr(Image.Resampling, part[3])
            start = time.perf_counter()
            photo.resize(size, how)
        else:
            image, mode = source(part[1]), part[2]
            start = time.perf_counter()
            if mode == '1':
                image.convert('1', dither=Image.Dither.NONE)
            else:
                image.convert(mode)
        print(time.perf_counter() - start, flush=True)
    except Exception:
        print(-1, flush=True)
)";

}  // namespace

TPillow::TPillow(const std::filesystem::path& Ppm) {
  int Request[2], Answer[2];
  if (pipe(Request) != 0) return;
  if (pipe(Answer) != 0) {
    close(Request[0]);
    close(Request[1]);
    return;
  }
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_adddup2(&Actions, Request[0], 0);
  posix_spawn_file_actions_adddup2(&Actions, Answer[1], 1);
  // If the child kept this write end of its own stdin, it would never see end of file and the
  // destructor's waitpid would hang.
  posix_spawn_file_actions_addclose(&Actions, Request[1]);
  posix_spawn_file_actions_addclose(&Actions, Answer[0]);
  std::string File = Ppm.string();
  // With -c, Python puts "-c" in sys.argv[0], so the photo's path arrives as sys.argv[1].
  std::vector<char*> Argv = {const_cast<char*>("/usr/bin/python3"), const_cast<char*>("-c"), const_cast<char*>(kScript),
                             File.data(), nullptr};
  pid_t Pid;
  const bool Started = posix_spawn(&Pid, Argv[0], &Actions, nullptr, Argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&Actions);
  close(Request[0]);
  // With this copy open, fgets would block instead of returning null when the child dies.
  close(Answer[1]);
  if (!Started) {
    close(Request[1]);
    close(Answer[0]);
    return;
  }
  FPid = Pid;
  FIn = fdopen(Request[1], "w");
  FOut = fdopen(Answer[0], "r");
  char Line[64];
  if (!FIn || !FOut || !std::fgets(Line, sizeof Line, FOut) || std::string(Line).rfind("ready", 0) != 0) {
    if (FIn) std::fclose(FIn);
    if (FOut) std::fclose(FOut);
    FIn = FOut = nullptr;
  }
}

TPillow::~TPillow() {
  // Closing the request pipe ends the script's stdin loop, so this must precede waitpid.
  if (FIn) std::fclose(FIn);
  if (FOut) std::fclose(FOut);
  if (FPid > 0) waitpid(FPid, nullptr, 0);
}

double TPillow::Ask(const std::string& Line) {
  if (!Available()) return -1;
  std::fputs((Line + "\n").c_str(), FIn);
  // Without the flush the request could stay in the buffer while both sides wait.
  std::fflush(FIn);
  char Answer[64];
  if (!std::fgets(Answer, sizeof Answer, FOut)) return -1;
  return std::atof(Answer);
}

double TPillow::Resize(int W, int H, const std::string& Filter) {
  return Ask("resize " + std::to_string(W) + " " + std::to_string(H) + " " + Filter);
}

double TPillow::Convert(const std::string& From, const std::string& To) {
  return Ask("convert " + From + " " + To);
}

}  // namespace vindral
