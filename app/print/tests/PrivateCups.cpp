#include "PrivateCups.h"

#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dlfcn.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "platform/testing/TestSupport.h"

extern char** environ;

namespace vindral::testing {

namespace fs = std::filesystem;

namespace {

constexpr const char* CupsdPath = "/usr/sbin/cupsd";
constexpr const char* LpadminPath = "/usr/sbin/lpadmin";
constexpr const char* CupsPdfPath = "/usr/lib/cups/backend/cups-pdf";
constexpr const char* CupsPdfPpd = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd";
// cups-pdf reads its settings from the system's CUPS folder only, but a
// queue whose device URI names an instance reads "cups-pdf-<instance>.conf"
// there instead of the shared file: one such file per daemon, named after its
// process, sends that instance's PDFs into the private folder.
constexpr const char* CupsPdfConfigFolder = "/etc/cups";

// Writes each job's document (the file cupsd hands over, or standard input)
// into the folder named by the device URI, renamed into place when complete.
constexpr const char* Backend = R"(#!/bin/sh
if [ $# -eq 0 ]; then
  echo 'file pdfout "Unknown" "Vindral PDF test output"'
  exit 0
fi
out="${DEVICE_URI#pdfout:}"
part="$out/.job-$1.part"
if [ -n "$6" ]; then cat "$6" > "$part" || exit 1; else cat > "$part" || exit 1; fi
mv "$part" "$out/job-$(printf %06d "$1").pdf"
)";

void WriteText(const fs::path& Path, const std::string& Text) {
  std::ofstream(Path, std::ios::binary) << Text;
}

bool CanConnect(const std::string& Socket) {
  const int Fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (Fd < 0) return false;
  sockaddr_un Address{};
  Address.sun_family = AF_UNIX;
  std::snprintf(Address.sun_path, sizeof Address.sun_path, "%s", Socket.c_str());
  const bool Done = connect(Fd, reinterpret_cast<sockaddr*>(&Address), sizeof Address) == 0;
  close(Fd);
  return Done;
}

}  // namespace

std::unique_ptr<TPrivateCups> TPrivateCups::Start(const fs::path& Folder, std::string& Why) {
  if (access(CupsdPath, X_OK) != 0 || access(LpadminPath, X_OK) != 0) {
    Why = "cupsd or lpadmin is not installed";
    return nullptr;
  }
  std::unique_ptr<TPrivateCups> Cups(new TPrivateCups);
  Cups->FFolder = Folder;
  Cups->FOutput = Folder / "out";
  // A socket path must fit the 108 bytes of sockaddr_un.
  Cups->FSocket = (Folder / "cups.sock").string();
  if (Cups->FSocket.size() >= sizeof(sockaddr_un{}.sun_path)) {
    Why = "socket path too long: " + Cups->FSocket;
    return nullptr;
  }
  for (const char* Sub : {"etc/ppd", "spool/tmp", "cache", "state/certs", "log", "out", "bin/backend"})
    fs::create_directories(Folder / Sub);
  // cupsd refuses programs in folders others may write to.
  for (const fs::path& Path : {Folder, Folder / "bin", Folder / "bin" / "backend"})
    fs::permissions(Path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  for (const char* Sub : {"daemon", "filter", "cgi-bin", "notifier", "monitor", "driver"})
    if (fs::exists(fs::path("/usr/lib/cups") / Sub))
      fs::create_symlink(fs::path("/usr/lib/cups") / Sub, Folder / "bin" / Sub);
  // The real cups-pdf needs root (it writes as the job's user) and a
  // configuration file of its own in the system's CUPS folder.
  Cups->FQueue = "VindralPDF" + std::to_string(getpid());
  // A test program that was killed leaves its instance file behind: those
  // of processes that are gone are removed.
  std::error_code Ignored;
  for (const auto& Entry : fs::directory_iterator(CupsPdfConfigFolder, Ignored)) {
    const std::string Name = Entry.path().filename().string(), Prefix = "cups-pdf-VindralPDF";
    if (Name.rfind(Prefix, 0) != 0 || Entry.path().extension() != ".conf") continue;
    const long Pid = std::strtol(Name.c_str() + Prefix.size(), nullptr, 10);
    if (Pid > 0 && kill(static_cast<pid_t>(Pid), 0) != 0 && errno == ESRCH) fs::remove(Entry.path(), Ignored);
  }
  const fs::path CupsPdfConfig = fs::path(CupsPdfConfigFolder) / ("cups-pdf-" + Cups->FQueue + ".conf");
  if (geteuid() == 0 && access(CupsPdfPath, X_OK) == 0 && access(CupsPdfPpd, R_OK) == 0 &&
      access(CupsPdfConfigFolder, W_OK) == 0) {
    fs::create_directories(Folder / "cups-pdf-spool");
    std::ofstream Config(CupsPdfConfig);
    Config << "Out " << Cups->FOutput.string() << "\nAnonDirName " << Cups->FOutput.string() << "\nSpool "
           << (Folder / "cups-pdf-spool").string() << "\nLog " << (Folder / "log").string()
           << "\nLogType 3\nLabel 1\nTitlePref 0\n";
    if (Config.close(), Config) {
      Cups->FCupsPdfConfig = CupsPdfConfig;
      fs::create_symlink(CupsPdfPath, Folder / "bin" / "backend" / "cups-pdf");
      // The queue's filters (PDF to PostScript for cups-pdf) run as the
      // daemon's unprivileged user, who must be able to pass through the
      // test's private temp folders to reach them and the spooled file.
      for (fs::path Up = Folder.parent_path(); !Up.empty() && Up != Up.root_path(); Up = Up.parent_path()) {
        struct stat Info {};
        if (stat(Up.c_str(), &Info) != 0 || Info.st_uid != geteuid()) break;
        if (!(Info.st_mode & S_IXOTH)) chmod(Up.c_str(), (Info.st_mode & 07777) | S_IXOTH);
      }
    }
  }
  const fs::path BackendPath = Folder / "bin" / "backend" / "pdfout";
  WriteText(BackendPath, Backend);
  // Mode 0700: cupsd runs such a backend as the user it runs as itself.
  fs::permissions(BackendPath, fs::perms::owner_all, fs::perm_options::replace);

  const std::string F = Folder.string();
  WriteText(Folder / "etc" / "cupsd.conf",
            "Listen " + Cups->FSocket +
                "\nLogLevel warn\nBrowsing Off\nWebInterface No\nDefaultAuthType None\n"
                "MaxJobs 0\nPreserveJobHistory No\nPreserveJobFiles No\nDirtyCleanInterval 0\n"
                "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
                "<Policy default>\n  <Limit All>\n    Order deny,allow\n    Allow all\n  </Limit>\n</Policy>\n");
  WriteText(Folder / "etc" / "cups-files.conf", "ServerRoot " + F + "/etc\nRequestRoot " + F + "/spool\nTempDir " + F +
                                                    "/spool/tmp\nCacheDir " + F + "/cache\nStateDir " + F +
                                                    "/state\nServerBin " + F +
                                                    "/bin\nDataDir /usr/share/cups\n"
                                                    "DocumentRoot /usr/share/cups/doc-root\nAccessLog " +
                                                    F + "/log/access_log\nErrorLog " + F + "/log/error_log\nPageLog " +
                                                    F + "/log/page_log\nFileDevice Yes\nSandboxing Relaxed\n");

  const std::string Conf = F + "/etc/cupsd.conf", Files = F + "/etc/cups-files.conf";
  std::vector<std::string> Argv = {CupsdPath, "-f", "-c", Conf, "-s", Files};
  std::vector<char*> Args;
  for (std::string& A : Argv) Args.push_back(A.data());
  Args.push_back(nullptr);
  pid_t Pid = -1;
  if (posix_spawn(&Pid, CupsdPath, nullptr, nullptr, Args.data(), environ) != 0) {
    Why = "cupsd could not be started";
    return nullptr;
  }
  Cups->FPid = Pid;
  const auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!CanConnect(Cups->FSocket)) {
    int Status = 0;
    if (waitpid(Pid, &Status, WNOHANG) == Pid) {
      Cups->FPid = -1;
      Why = "cupsd ended at once: " + Cups->ErrorLog();
      return nullptr;
    }
    if (std::chrono::steady_clock::now() > Until) {
      Why = "cupsd did not open its socket: " + Cups->ErrorLog();
      return nullptr;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  setenv("CUPS_SERVER", Cups->FSocket.c_str(), 1);
  // The spooler's library keeps the server it found first; a second daemon
  // in the same test program must be looked up again.
  if (void* Library = dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL))
    if (auto SetServer = reinterpret_cast<void (*)(const char*)>(dlsym(Library, "cupsSetServer"))) SetServer(nullptr);
  const ProcessResult Added =
      Cups->UsesCupsPdf()
          ? RunProcess({LpadminPath, "-h", Cups->FSocket, "-p", Cups->FQueue, "-E", "-v", "cups-pdf:/" + Cups->FQueue,
                        "-P", CupsPdfPpd, "-o", "pdftops-renderer-default=pdftops"})
          : RunProcess({LpadminPath, "-h", Cups->FSocket, "-p", Cups->FQueue, "-E", "-v",
                        "pdfout:" + Cups->FOutput.string(), "-m", "raw"});
  const ProcessResult Default = RunProcess({LpadminPath, "-h", Cups->FSocket, "-d", Cups->FQueue});
  if (Added.ExitCode != 0 || Default.ExitCode != 0) {
    Why = "lpadmin failed: " + Added.Errors + Default.Errors + Cups->ErrorLog();
    return nullptr;
  }
  return Cups;
}

TPrivateCups::~TPrivateCups() {
  if (!FCupsPdfConfig.empty()) {
    std::error_code Ignored;
    fs::remove(FCupsPdfConfig, Ignored);
  }
  if (FPid > 0) {
    kill(FPid, SIGTERM);
    int Status = 0;
    const auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (waitpid(FPid, &Status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > Until) {
        kill(FPid, SIGKILL);
        waitpid(FPid, &Status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
}

namespace {

// Both backends name the job's number: "job-000012.pdf", "title-job_12.pdf".
long JobNumber(const fs::path& Pdf) {
  const std::string Name = Pdf.stem().string();
  const size_t At = Name.rfind("job");
  return At != std::string::npos && At + 4 < Name.size() ? std::strtol(Name.c_str() + At + 4, nullptr, 10) : 0;
}

}  // namespace

std::vector<fs::path> TPrivateCups::Jobs() const {
  std::vector<fs::path> Found;
  std::error_code Error;
  for (const auto& Entry : fs::directory_iterator(FOutput, Error))
    if (Entry.path().extension() == ".pdf") Found.push_back(Entry.path());
  std::sort(Found.begin(), Found.end(),
            [](const fs::path& A, const fs::path& B) { return JobNumber(A) < JobNumber(B); });
  return Found;
}

fs::path TPrivateCups::WaitForJobs(size_t Count, std::chrono::seconds TimeOut) const {
  const auto Until = std::chrono::steady_clock::now() + TimeOut;
  for (;;) {
    const auto Found = Jobs();
    // cups-pdf lets ghostscript write the file in place: it is whole only
    // once the daemon has no job left unfinished.
    if (Found.size() >= Count && (!UsesCupsPdf() || Lpstat({"-o"}).empty())) return Found.back();
    if (std::chrono::steady_clock::now() > Until) return {};
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

std::string TPrivateCups::Lpstat(const std::vector<std::string>& Arguments) const {
  std::vector<std::string> Argv = {"/usr/bin/lpstat", "-h", FSocket};
  Argv.insert(Argv.end(), Arguments.begin(), Arguments.end());
  return RunProcess(Argv).Output;
}

std::string TPrivateCups::ErrorLog() const {
  return ReadFileBytes(FFolder / "log" / "error_log");
}

}  // namespace vindral::testing
