/*
 * Finds tools, runs them with captured output, reads and writes whole files, and counts renames
 * onto a file. ToolPath feeds RunProcess, which ImageMagickFile in turn uses to make pictures in
 * the folder that TestFolder names. The folders come from environment variables, read anew on each
 * call, so a change of the variables takes effect at once.
 */
#include "TestSupport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

extern char** environ;

namespace vindral::testing {

std::filesystem::path TestFolder() {
  const char* Folder = std::getenv("VINDRAL_TEST_FOLDER");
  return Folder ? std::filesystem::path(Folder) : std::filesystem::temp_directory_path();
}

std::filesystem::path TestSourceFolder() {
  const char* Folder = std::getenv("VINDRAL_TEST_SOURCE_DIR");
  return Folder ? std::filesystem::path(Folder) : std::filesystem::current_path();
}

std::string ToolPath(const std::string& Name) {
  // A name with a slash is taken as a path and checked as it stands, without a search.
  if (Name.find('/') != std::string::npos) return access(Name.c_str(), X_OK) == 0 ? Name : std::string();
  std::vector<std::string> Folders = {"/usr/bin", "/bin"};
  if (const char* Path = std::getenv("PATH")) {
    std::stringstream Parts(Path);
    std::string Part;
    while (std::getline(Parts, Part, ':'))
      if (!Part.empty()) Folders.push_back(Part);
  }
  for (const auto& Folder : Folders) {
    std::string Candidate = Folder + "/" + Name;
    if (access(Candidate.c_str(), X_OK) == 0) return Candidate;
  }
  return {};
}

ProcessResult RunProcess(const std::vector<std::string>& Argv, const std::string& Input) {
  ProcessResult Result;
  if (Argv.empty()) return Result;
  std::string Program = ToolPath(Argv[0]);
  if (Program.empty()) Program = Argv[0];

  int In[2], Out[2], Err[2];
  if (pipe(In) != 0 || pipe(Out) != 0 || pipe(Err) != 0) return Result;
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_adddup2(&Actions, In[0], 0);
  posix_spawn_file_actions_adddup2(&Actions, Out[1], 1);
  posix_spawn_file_actions_adddup2(&Actions, Err[1], 2);
  // The child must not keep In[1]: holding a write end of its own standard input, it would never
  // see the end of that input.
  for (int Fd : {In[0], In[1], Out[0], Out[1], Err[0], Err[1]}) posix_spawn_file_actions_addclose(&Actions, Fd);

  std::vector<char*> Args;
  for (const auto& Arg : Argv) Args.push_back(const_cast<char*>(Arg.c_str()));
  Args.push_back(nullptr);
  // The program sees its resolved path as argv[0]. The pointers borrow from Argv and Program,
  // which both outlive the spawn.
  Args[0] = const_cast<char*>(Program.c_str());
  pid_t Pid = 0;
  int Rc = posix_spawn(&Pid, Program.c_str(), &Actions, nullptr, Args.data(), environ);
  posix_spawn_file_actions_destroy(&Actions);
  // The parent gives up the child's ends; otherwise its own write ends would keep the reads below
  // from ever reporting end of file.
  close(In[0]);
  close(Out[1]);
  close(Err[1]);
  if (Rc != 0) {
    close(In[1]);
    close(Out[0]);
    close(Err[0]);
    return Result;
  }

  // Feed the input and drain both outputs together so neither pipe can fill up.
  size_t Written = 0;
  if (Input.empty()) close(In[1]), In[1] = -1;
  // With input to send, the write end must not block: a write larger than the free room in the
  // pipe then takes only a part, and the loop goes back to draining the outputs.
  fcntl(In[1] >= 0 ? In[1] : Out[0], F_SETFL, O_NONBLOCK);
  bool OutOpen = true, ErrOpen = true;
  char Buffer[65536];
  while (OutOpen || ErrOpen) {
    pollfd Fds[3];
    int N = 0;
    if (OutOpen) Fds[N++] = {Out[0], POLLIN, 0};
    if (ErrOpen) Fds[N++] = {Err[0], POLLIN, 0};
    if (In[1] >= 0) Fds[N++] = {In[1], POLLOUT, 0};
    if (poll(Fds, N, -1) < 0) break;
    for (int I = 0; I < N; ++I) {
      // A hang-up without data also sets revents; the read then returns 0 and marks that output as
      // finished.
      if (!Fds[I].revents) continue;
      if (Fds[I].fd == In[1]) {
        ssize_t W = write(In[1], Input.data() + Written, Input.size() - Written);
        if (W > 0) Written += size_t(W);
        // Closing the pipe is what tells the program that its input has ended. Setting -1 takes it
        // out of the next poll.
        if (W < 0 || Written == Input.size()) close(In[1]), In[1] = -1;
        continue;
      }
      ssize_t R = read(Fds[I].fd, Buffer, sizeof Buffer);
      if (R <= 0) {
        if (Fds[I].fd == Out[0])
          OutOpen = false;
        else
          ErrOpen = false;
      } else {
        (Fds[I].fd == Out[0] ? Result.Output : Result.Errors).append(Buffer, size_t(R));
      }
    }
  }
  if (In[1] >= 0) close(In[1]);
  close(Out[0]);
  close(Err[0]);
  int Status = 0;
  // ExitCode keeps its initial -1 unless the program ended by a normal exit.
  if (waitpid(Pid, &Status, 0) == Pid && WIFEXITED(Status)) Result.ExitCode = WEXITSTATUS(Status);
  return Result;
}

std::filesystem::path ImageMagickFile(const std::string& Name, const std::vector<std::string>& Arguments) {
  const std::filesystem::path P = TestFolder() / Name;
  std::vector<std::string> Argv{ToolPath("convert")};
  Argv.insert(Argv.end(), Arguments.begin(), Arguments.end());
  Argv.push_back(P.string());
  const ProcessResult R = RunProcess(Argv);
  // This records a failure but does not stop the test, so the path comes back even when no picture
  // was written.
  EXPECT_EQ(R.ExitCode, 0) << R.Errors;
  return P;
}

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string ReadFileBytes(const std::filesystem::path& Path) {
  std::ifstream File(Path, std::ios::binary);
  std::ostringstream Bytes;
  Bytes << File.rdbuf();
  return Bytes.str();
}

// Replaces the whole content. The parent folder must already exist, since opening a stream creates
// no folders.
void WriteFileBytes(const std::filesystem::path& Path, const std::string& Bytes) {
  std::ofstream File(Path, std::ios::binary | std::ios::trunc);
  File.write(Bytes.data(), std::streamsize(Bytes.size()));
}

ReplacementWatch::ReplacementWatch(const std::filesystem::path& AFile)
    : FName(AFile.filename().string()), FFd(inotify_init1(IN_NONBLOCK)) {
  // The kernel merges an event with an equal unread one before it, so the
  // temporaries' own events are watched too: they keep the renames apart.
  if (FFd >= 0) inotify_add_watch(FFd, AFile.parent_path().c_str(), IN_CREATE | IN_MOVED_FROM | IN_MOVED_TO);
}

ReplacementWatch::~ReplacementWatch() {
  if (FFd >= 0) close(FFd);
}

// Reading consumes the events, so the total is kept in FCount and a later call adds to it. The
// descriptor does not block: the loop ends as soon as no event is waiting.
int ReplacementWatch::Count() {
  alignas(inotify_event) char ABuffer[8192];
  for (;;) {
    const ssize_t N = read(FFd, ABuffer, sizeof ABuffer);
    if (N <= 0) break;
    for (ssize_t I = 0; I < N;) {
      const auto* E = reinterpret_cast<const inotify_event*>(ABuffer + I);
      // The watch covers the whole folder, because a rename puts a different inode under the name.
      // Hence the filter for arrivals under FName.
      if ((E->mask & IN_MOVED_TO) && E->len && FName == E->name) ++FCount;
      // Events vary in size: len counts the name with its padding, so the next event starts after
      // both.
      I += ssize_t(sizeof(inotify_event) + E->len);
    }
  }
  return FCount;
}

}  // namespace vindral::testing
