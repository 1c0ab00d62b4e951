#pragma once
// A cupsd of the test's own: configuration, socket, spool and logs under one
// folder, one PDF queue whose backend writes each job's file into an output
// folder, and CUPS_SERVER pointing at its socket for this process. The queue
// is cups-pdf where it may run (as root, with its instance file in the
// system's CUPS folder); elsewhere a shell backend of ours that keeps the
// PDF as it was sent.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace vindral::testing {

class TPrivateCups {
 public:
  // Starts the daemon below Folder and adds the queue QueueName (made the
  // default). Nothing and the reason in Why when cupsd is missing or fails.
  static std::unique_ptr<TPrivateCups> Start(const std::filesystem::path& Folder, std::string& Why);
  ~TPrivateCups();

  const std::string& Socket() const { return FSocket; }
  const std::string& QueueName() const { return FQueue; }
  const std::filesystem::path& OutputFolder() const { return FOutput; }
  // True when the queue is cups-pdf, which writes the PDF anew through
  // ghostscript.
  bool UsesCupsPdf() const { return !FCupsPdfConfig.empty(); }
  // The PDFs the queue has written so far, oldest job first.
  std::vector<std::filesystem::path> Jobs() const;
  // Waits until Count PDFs have been written; the newest, or empty on time-out.
  std::filesystem::path WaitForJobs(size_t Count, std::chrono::seconds TimeOut = std::chrono::seconds(30)) const;
  // The jobs the daemon still holds (lpstat), for waiting until an aborted
  // job has left no trace.
  std::string Lpstat(const std::vector<std::string>& Arguments) const;
  // The daemon's error log, for failure messages.
  std::string ErrorLog() const;

 private:
  TPrivateCups() = default;
  pid_t FPid = -1;
  std::filesystem::path FFolder, FOutput, FCupsPdfConfig;
  std::string FSocket, FQueue = "VindralPDF";
};

// Skips the test when the private daemon cannot be had.
#define VINDRAL_START_PRIVATE_CUPS(Var)                                                                    \
  std::string Var##Why;                                                                                    \
  auto Var = ::vindral::testing::TPrivateCups::Start(::vindral::testing::TestFolder() / "cups", Var##Why); \
  if (!Var) GTEST_SKIP() << Var##Why;

}  // namespace vindral::testing
