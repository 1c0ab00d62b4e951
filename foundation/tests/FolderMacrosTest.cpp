/*
 * Checks how DecodePath replaces %NAME% macros in a path. Their values come from the environment,
 * the temporary folder and registry keys that the test fills first, so the writes must precede the
 * decoding.
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>

#include "foundation/files/FolderMacros.h"
#include "foundation/settings/RegistryHelpers.h"

using namespace vindral;
namespace fs = std::filesystem;

TEST(FolderMacros, ReplacesKnownMacrosAndLeavesOtherPercentSigns) {
  const std::string temp = fs::temp_directory_path().string();
  // Must be set by the surroundings of the test run, as two expected paths are built from it.
  const char* config = getenv("XDG_CONFIG_HOME");
  ASSERT_TRUE(config);
  ASSERT_TRUE(RegKeyCreate(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion"));
  // The value holds a macro itself: with /tmp as temporary folder, %PROGRAMFILES%/app becomes
  // /opt//tmp/app.
  ASSERT_TRUE(RegWriteString(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir",
                             "/opt/%TEMP%"));
  ASSERT_TRUE(RegKeyCreate(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders"));
  ASSERT_TRUE(RegWriteString(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                             "Favorites", "%FAVORITES%"));
  // An unknown name stays in the text with its percent signs, while a known macro without a value
  // disappears.
  struct Case {
    std::string Path, Expected;
  } cases[] = {
      {"%TEMP%/x", temp + "/x"},
      {"%temp%/x", temp + "/x"},  // macros compare without case
      {"50% off", "50% off"},
      {"100%", "100%"},
      {"%NOSUCH%/%TEMP%", "%NOSUCH%/" + temp},
      {"%APPDATA%/vindral", std::string(config) + "/vindral"},
      {"%STARTUP%", std::string(config) + "/autostart"},
      {"%PROGRAMFILES%/app", "/opt/" + temp + "/app"},  // a value's macros are replaced too
      {"%COOKIES%x", "x"},                              // a missing value gives nothing
      {"%SYSTEMDRIVE%/etc", "/etc"},                    // no drives here
      {"%WINDIR%", ""},
      {"a%%b", "a%%b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Path);
    EXPECT_EQ(DecodePath(c.Path), c.Expected);
  }
  // A value that names itself ends after a bounded number of rounds.
  EXPECT_EQ(DecodePath("%FAVORITES%/x"), "%FAVORITES%/x");
}
