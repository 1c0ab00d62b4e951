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

void PointEnvironmentAt(const fs::path& folder) {
  for (const char* sub : {"home", "config", "tmp", "runtime"}) fs::create_directories(folder / sub);
  fs::permissions(folder / "runtime", fs::perms::owner_all, fs::perm_options::replace);
  setenv("VINDRAL_TEST_FOLDER", folder.c_str(), 1);
  setenv("HOME", (folder / "home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (folder / "runtime").c_str(), 1);
  setenv("TMPDIR", (folder / "tmp").c_str(), 1);
  setenv("VINDRAL_REGISTRY", (folder / "config" / "registry.reg").c_str(), 1);
}

// The folder is removed whole after the test, so a test that cannot have a
// fresh one must not run at all (never fall back on a shared folder).
fs::path MakeFreshFolder() {
  std::string pattern = g_baseTemp + "/vindral-test-XXXXXX";
  if (!mkdtemp(pattern.data())) {
    std::fprintf(stderr, "cannot create a private test folder below %s: %s\n", g_baseTemp.c_str(),
                 std::strerror(errno));
    std::exit(2);
  }
  return pattern;
}

class IsolatedFolders : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override {
    current_ = MakeFreshFolder();
    PointEnvironmentAt(current_);
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    std::error_code ignored;
    if (!getenv("VINDRAL_KEEP_TEST_FOLDERS")) fs::remove_all(current_, ignored);
    if (!outer_.empty()) PointEnvironmentAt(outer_);
  }
  fs::path outer_;

 private:
  fs::path current_;
};

}  // namespace

void InstallIsolatedTestFolders() {
  const char* tmp = getenv("TMPDIR");
  g_baseTemp = tmp && *tmp ? tmp : "/tmp";
  std::error_code ignored;
  fs::create_directories(g_baseTemp, ignored);  // the build tree's folder may have been cleaned
  auto* listener = new IsolatedFolders;
  // Code that runs outside a test (static set-up, fixtures of a whole suite)
  // gets a private folder as well, never the real user's settings.
  listener->outer_ = MakeFreshFolder();
  PointEnvironmentAt(listener->outer_);
  ::testing::UnitTest::GetInstance()->listeners().Append(listener);
  static struct Cleanup {
    fs::path folder;
    ~Cleanup() {
      std::error_code ignored;
      if (!folder.empty() && !getenv("VINDRAL_KEEP_TEST_FOLDERS")) fs::remove_all(folder, ignored);
    }
  } cleanup{listener->outer_};
}

}  // namespace vindral::testing
