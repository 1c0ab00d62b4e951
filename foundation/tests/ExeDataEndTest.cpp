/*
 * Checks the offset at which the ELF data of a program ends, using the running test program as the
 * sample. The offset is compared with the section table as readelf describes it and must stay the
 * same when bytes are appended to a copy. Files that are no complete ELF file must give 0, as must
 * a missing file and a folder.
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>

#include "foundation/files/ExeDataEnd.h"
#include "foundation/files/Paths.h"
#include "platform/testing/TestSupport.h"

using namespace vindral;
namespace fs = std::filesystem;
using vindral::testing::RunProcess;
using vindral::testing::TestFolder;

TEST(ExeDataEnd, EndOfTheElfDataIsWhereAppendedDataBegins) {
  const std::string program = ModuleFileName();
  const uint32_t end = GetExeDataEnd();
  ASSERT_GT(end, 0u);
  EXPECT_EQ(end, GetExeDataEnd(program));
  EXPECT_LE(end, fs::file_size(program));

  // Independently: the section table ends where readelf says it does, and
  // nothing of the file lies past our end.
  VINDRAL_REQUIRE_TOOL("readelf");
  auto header = RunProcess({vindral::testing::ToolPath("readelf"), "-h", program});
  ASSERT_EQ(header.ExitCode, 0);
  const auto field = [&](const std::string& name) {
    size_t at = header.Output.find(name);
    EXPECT_NE(at, std::string::npos) << name;
    // Parsing starts after the first colon behind the label; strtoull skips the padding and stops
    // at the first non-digit, so "13984 (bytes into file)" gives 13984.
    return std::strtoull(header.Output.c_str() + header.Output.find(':', at) + 1, nullptr, 10);
  };
  // Offset plus count times entry size: 13984 + 30 * 64 puts the end of the table at 15904.
  uint64_t tableEnd =
      field("Start of section headers") + field("Number of section headers") * field("Size of section headers");
  EXPECT_GE(end, tableEnd);
  EXPECT_EQ(end, fs::file_size(program));  // a linked program ends with its section table

  // Data appended to a copy does not move the end.
  fs::path copy = TestFolder() / "program";
  fs::copy_file(program, copy);
  {
    std::string bytes = vindral::testing::ReadFileBytes(copy) + "appended debug information";
    vindral::testing::WriteFileBytes(copy, bytes);
  }
  EXPECT_EQ(GetExeDataEnd(copy.string()), end);
}

TEST(ExeDataEnd, OtherAndDamagedFilesGiveZero) {
  const std::string program = ModuleFileName();
  std::string bytes = vindral::testing::ReadFileBytes(program);
  struct Case {
    const char* Name;
    std::string Bytes;
  } cases[] = {
      {"text", "MZ this is no ELF file"},
      {"empty", ""},
      {"header-only", bytes.substr(0, 20)},
      {"truncated", bytes.substr(0, bytes.size() / 2)},  // the section table is gone
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    fs::path file = TestFolder() / c.Name;
    vindral::testing::WriteFileBytes(file, c.Bytes);
    EXPECT_EQ(GetExeDataEnd(file.string()), 0u);
  }
  EXPECT_EQ(GetExeDataEnd((TestFolder() / "missing").string()), 0u);
  EXPECT_EQ(GetExeDataEnd(TestFolder().string()), 0u);
}
