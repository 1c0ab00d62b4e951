#include "IsolatedTestFolders.h"

#include <stdlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <filesystem>
#include <string>

namespace vindral::testing {
namespace {

namespace fs = std::filesystem;

std::string g_baseTemp;

void PointEnvironmentAt(const fs::path& Folder) {
  for (const char* Sub : {"home", "config", "tmp", "runtime"}) fs::create_directories(Folder / Sub);
  fs::permissions(Folder / "runtime", fs::perms::owner_all, fs::perm_options::replace);
  setenv("VINDRAL_TEST_FOLDER", Folder.c_str(), 1);
  setenv("HOME", (Folder / "home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (Folder / "config").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (Folder / "runtime").c_str(), 1);
  setenv("TMPDIR", (Folder / "tmp").c_str(), 1);
  setenv("VINDRAL_REGISTRY", (Folder / "config" / "registry.reg").c_str(), 1);
}

// The folder is removed whole after the test, so a test that cannot have a
// fresh one must not run at all (never fall back on a shared folder).
fs::path MakeFreshFolder() {
  std::string Pattern = g_baseTemp + "/vindral-test-XXXXXX";
  if (!mkdtemp(Pattern.data())) {
    std::fprintf(stderr, "cannot create a private test folder below %s: %s\n", g_baseTemp.c_str(),
                 std::strerror(errno));
    std::exit(2);
  }
  return Pattern;
}

class IsolatedFolders : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override {
    FCurrent = MakeFreshFolder();
    PointEnvironmentAt(FCurrent);
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    std::error_code Ignored;
    if (!getenv("VINDRAL_KEEP_TEST_FOLDERS")) fs::remove_all(FCurrent, Ignored);
    if (!FOuter.empty()) PointEnvironmentAt(FOuter);
  }
  fs::path FOuter;

 private:
  fs::path FCurrent;
};

}  // namespace

void InstallIsolatedTestFolders() {
  const char* Tmp = getenv("TMPDIR");
  g_baseTemp = Tmp && *Tmp ? Tmp : "/tmp";
  std::error_code Ignored;
  fs::create_directories(g_baseTemp, Ignored);  // the build tree's folder may have been cleaned
  auto* Listener = new IsolatedFolders;
  // Code that runs outside a test (static set-up, fixtures of a whole suite)
  // gets a private folder as well, never the real user's settings.
  Listener->FOuter = MakeFreshFolder();
  PointEnvironmentAt(Listener->FOuter);
  ::testing::UnitTest::GetInstance()->listeners().Append(Listener);
  static struct Cleanup {
    fs::path folder;
    ~Cleanup() {
      std::error_code Ignored;
      if (!folder.empty() && !getenv("VINDRAL_KEEP_TEST_FOLDERS")) fs::remove_all(folder, Ignored);
    }
  } Cleanup{Listener->FOuter};
}

}  // namespace vindral::testing
