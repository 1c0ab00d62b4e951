#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/text/Checksums.h"
#include "platform/testing/TestSupport.h"

using namespace vindral;
namespace fs = std::filesystem;
using vindral::testing::RunProcess;
using vindral::testing::TestFolder;
using vindral::testing::WriteFileBytes;

namespace {

// The same checksums by independent implementations: Python's zlib for the
// CRC-32, and binascii's CRC-CCITT for the CRC-16. Folding each byte in after
// the table step gives the remainder of the message itself divided by
// x^16 + x^12 + x^5 + 1, which is binascii's CRC of all but the last two bytes
// with those two bytes added.
std::pair<int, int> PythonChecksums(const fs::path& file) {
  const char* script =
      "import binascii, sys, zlib\n"
      "data = open(sys.argv[1], 'rb').read()\n"
      "crc32 = zlib.crc32(data)\n"
      "crc32 = crc32 - (1 << 32) if crc32 >= (1 << 31) else crc32\n"
      "if len(data) < 2:\n"
      "    crc16 = int.from_bytes(data, 'big')\n"
      "else:\n"
      "    crc16 = binascii.crc_hqx(data[:-2], 0) ^ int.from_bytes(data[-2:], 'big')\n"
      "print(crc16, crc32)\n";
  auto result = RunProcess({"/usr/bin/python3", "-c", script, file.string()});
  EXPECT_EQ(result.ExitCode, 0) << result.Errors;
  int crc16 = 0, crc32 = 0;
  sscanf(result.Output.c_str(), "%d %d", &crc16, &crc32);
  return {crc16, crc32};
}

}  // namespace

TEST(Checksums, KnownValues) {
  EXPECT_EQ(GetCRC16FromString("a"), 97);
  EXPECT_EQ(GetCRC16FromString(""), 0);
  EXPECT_EQ(GetCRC16FromString("abc"), 0x1EE4);
  EXPECT_EQ(GetCRC16FromString("123456789"), 0xBEEF);
  EXPECT_EQ(GetCRC32FromString("abc"), 891568578);
  EXPECT_EQ(GetCRC32FromString("123456789"), -873187034);
  EXPECT_EQ(GetCRC32FromString(""), 0);
}

TEST(Checksums, FilesAgreeWithAnIndependentImplementation) {
  if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "python3 is not installed";
  std::string large;
  for (int i = 0; i < 140000; ++i) large.push_back(char((i * 7919) >> 3));  // spans several 64 KB blocks
  const std::pair<const char*, std::string> files[] = {
      {"one", "a"}, {"text", "Größe 123456789"}, {"zeros", std::string(70000, '\0')}, {"large", large}};
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    fs::path file = TestFolder() / name;
    WriteFileBytes(file, bytes);
    auto [crc16, crc32] = PythonChecksums(file);
    EXPECT_EQ(GetCRC16FromFile(file.string()), crc16);
    EXPECT_EQ(GetCRC32FromFile(file.string()), crc32);
    EXPECT_EQ(GetCRC16FromString(bytes), crc16);
    EXPECT_EQ(GetCRC32FromString(bytes), crc32);
  }
}

TEST(Checksums, MissingEmptyAndUnreadableFilesGiveZero) {
  fs::path empty = TestFolder() / "empty";
  WriteFileBytes(empty, "");
  EXPECT_EQ(GetCRC32FromFile(empty.string()), 0);
  EXPECT_EQ(GetCRC16FromFile(empty.string()), 0);
  EXPECT_EQ(GetCRC32FromFile((TestFolder() / "missing").string()), 0);
  EXPECT_EQ(GetCRC16FromFile((TestFolder() / "missing").string()), 0);
  EXPECT_EQ(GetCRC32FromFile(TestFolder().string()), 0);  // a folder cannot be read
}
