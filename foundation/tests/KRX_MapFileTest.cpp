#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <random>
#include <sstream>

#include "foundation/crash/KRX_MapFile.h"
#include "platform/testing/TestSupport.h"

using namespace vindral;
using vindral::testing::ReadFileBytes;
using vindral::testing::RunProcess;
using vindral::testing::TestFolder;
using vindral::testing::WriteFileBytes;

namespace {

// Builds debug-information payloads the way the build tool stores them.
class Payload {
 public:
  Payload& Int(int32_t v) {
    for (int i = 0; i < 4; ++i) FBytes += char(uint32_t(v) >> (8 * i));
    return *this;
  }
  Payload& Str(const std::string& s) {
    Int(int32_t(s.size()));
    FBytes += s;
    return *this;
  }
  std::string Deflated() const {
    uLongf size = compressBound(FBytes.size());
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(FBytes.data()), FBytes.size(),
              9);
    out.resize(size);
    return out + std::string("\x06\0\0\0KRXEND", 10);
  }

 private:
  std::string FBytes;
};

// Two units: "Alpha" at 0x100..0x1FF with procedures at 0x100 and 0x180 and
// a line table, "Beta" at 0x200..0x2FF with one procedure and no line table.
Payload SampleData(const std::string& tag = "KRX") {
  Payload p;
  p.Str(tag).Str("SEG").Int(2).Int(0x100).Int(0x100).Str("Alpha").Int(0x200).Int(0x100).Str("Beta");
  p.Str("ADR").Int(3).Int(0x100).Str("TAlpha.First").Int(0x180).Str("Second").Int(0x200).Str("TBeta.Run");
  p.Str("LIN").Int(1).Str("Alpha").Int(3).Int(10).Int(0x100).Int(12).Int(0x140).Int(20).Int(0x180);
  return p;
}

std::string WriteTemp(const std::string& name, const std::string& bytes) {
  std::string path = (TestFolder() / name).string();
  WriteFileBytes(path, bytes);
  return path;
}

TKRXMapFile LoadedSample() {
  TKRXMapFile map;
  map.LoadFrom("", 0, WriteTemp("sample.krx", SampleData().Deflated()));
  return map;
}

}  // namespace

TEST(KRXMapFile, LooksUpUnitProcedureAndLine) {
  TKRXMapFile map = LoadedSample();
  ASSERT_TRUE(map.Loaded);
  struct Case {
    uint32_t Key;
    const char* Unit;
    const char* Proc;
    int Line;
  } cases[] = {
      {0x100, "Alpha", "TAlpha.First", 10},  // exactly at a procedure's entry
      {0x13F, "Alpha", "TAlpha.First", 10},  // between two line entries
      {0x140, "Alpha", "TAlpha.First", 12},
      {0x17F, "Alpha", "TAlpha.First", 12},  // one byte before the next procedure
      {0x180, "Alpha", "Second", 20},
      {0x1FF, "Alpha", "Second", -1},             // past the last line entry of the table
      {0x200, "Beta", "TBeta.Run", -1},           // half-open: Start + Length is the next segment; no line table
      {0x0FF, "<Unbekannt>", "<Unbekannt>", -1},  // below the first procedure
      {0x300, "<Unbekannt>", "<Unbekannt>", -1},  // beyond the last procedure record
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Key);
    map.LookupKey(c.Key);
    EXPECT_EQ(map.UnitName, c.Unit);
    EXPECT_EQ(map.ProcName, c.Proc);
    EXPECT_EQ(map.LineNumber, c.Line);
  }
}

TEST(KRXMapFile, RepeatedLookupOfOneKeyDoesNotSearchAgain) {
  TKRXMapFile map = LoadedSample();
  map.LookupKey(0x140);
  ASSERT_EQ(map.LineNumber, 12);
  map.Segments.Clear();
  map.LookupKey(0x140);
  EXPECT_EQ(map.UnitName, "Alpha");  // the tables were not scanned again
  EXPECT_EQ(map.LineNumber, 12);
  map.LookupKey(0x100);
  EXPECT_EQ(map.UnitName, "<Unbekannt>");
}

TEST(KRXMapFile, RejectsDamagedOrMisorderedData) {
  Payload reordered;
  reordered.Str("KRX").Str("ADR").Int(0).Str("SEG").Int(0).Str("LIN").Int(0);
  Payload cut;  // a count that promises more records than there are
  cut.Str("KRX").Str("SEG").Int(1000000).Int(1).Int(2).Str("A");
  std::string good = SampleData().Deflated();
  struct Case {
    const char* Name;
    std::string Bytes;
  } cases[] = {
      {"wrong magic", SampleData("KRY").Deflated()},
      {"blocks in another order", reordered.Deflated()},
      {"count beyond the data", cut.Deflated()},
      {"not zlib", "plain text"},
      {"truncated zlib stream", good.substr(0, good.size() / 2)},
      {"empty file", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TKRXMapFile map;
    map.LoadFrom("", 0, WriteTemp("bad.krx", c.Bytes));
    EXPECT_FALSE(map.Loaded);
    map.LookupKey(0x100);
    EXPECT_EQ(map.UnitName, "<Unbekannt>");
    EXPECT_EQ(map.LineNumber, -1);
  }
}

TEST(KRXMapFile, AppendedDataWinOverTheSeparateFile) {
  std::string program = "PROGRAM-SECTIONS";
  Payload other;
  other.Str("KRX").Str("SEG").Int(1).Int(0).Int(0x1000).Str("FromKrxFile").Str("ADR").Int(0).Str("LIN").Int(0);
  std::string krx = WriteTemp("p.krx", other.Deflated());

  std::string withData = WriteTemp("with", program + SampleData().Deflated());
  TKRXMapFile map;
  map.LoadFrom(withData, program.size(), krx);
  ASSERT_TRUE(map.Loaded);
  map.LookupKey(0x100);
  EXPECT_EQ(map.UnitName, "Alpha");

  // Nothing behind the sections: the separate file is read.
  std::string plain = WriteTemp("plain", program);
  TKRXMapFile fallback;
  fallback.LoadFrom(plain, program.size(), krx);
  ASSERT_TRUE(fallback.Loaded);
  fallback.LookupKey(0x100);
  EXPECT_EQ(fallback.UnitName, "FromKrxFile");

  // Neither: not loaded ("*" never exists).
  TKRXMapFile none;
  none.LoadFrom(plain, program.size(), "*");
  EXPECT_FALSE(none.Loaded);
}

// --- the data the build makes for this very test program -------------------

namespace {

std::string ProgramFile() {
  return std::filesystem::read_symlink("/proc/self/exe").string();
}

TKRXMapFile OwnDebugInfo() {
  std::filesystem::path program = ProgramFile();
  TKRXMapFile map;
  map.LoadFrom(program.string(), std::filesystem::file_size(program),
               (program.parent_path() / (program.stem().string() + ".krx")).string());
  return map;
}

struct Addr2Line {
  std::string File, Function;
  int Line = 0;
};

// addr2line's answer per address: the innermost file and line, and the
// outermost function of the inline chain (the procedure that holds the code).
std::vector<Addr2Line> AskAddr2Line(const std::vector<uint64_t>& fileAddresses) {
  std::vector<std::string> argv = {"addr2line", "-a", "-f", "-i", "-C", "-e", ProgramFile()};
  for (uint64_t a : fileAddresses) {
    std::ostringstream hex;
    hex << "0x" << std::hex << a;
    argv.push_back(hex.str());
  }
  auto result = RunProcess(argv);
  std::vector<Addr2Line> answers;
  std::istringstream lines(result.Output);
  std::string line;
  std::vector<std::string> chain;
  auto flush = [&] {
    if (chain.size() < 2) return;
    Addr2Line a;
    a.Function = chain[chain.size() - 2];
    std::string where = chain[1];
    if (auto space = where.find(' '); space != std::string::npos) where.erase(space);
    auto colon = where.rfind(':');
    a.File = where.substr(0, colon);
    a.Line = std::atoi(where.c_str() + colon + 1);
    answers.push_back(a);
  };
  bool started = false;
  while (std::getline(lines, line)) {
    if (line.rfind("0x", 0) == 0) {
      if (started) flush();
      started = true;
      chain.clear();
    } else {
      chain.push_back(line);
    }
  }
  if (started) flush();
  return answers;
}

bool EndsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

TEST(KRXMapFile, LookupsOfTheBuiltDataMatchAddr2Line) {
  VINDRAL_REQUIRE_TOOL("addr2line");
  TKRXMapFile map = OwnDebugInfo();
  ASSERT_TRUE(map.Loaded);
  // Addresses spread over the code of the project's own source files.
  std::vector<int> candidates;
  for (int i = 0; i < map.Segments.Count(); ++i) {
    std::string_view unit = map.Segments.Items(i).UnitName;
    if (unit[0] != '/' && EndsWith(unit, ".cpp")) candidates.push_back(i);
  }
  ASSERT_GT(candidates.size(), 20u);
  std::mt19937 random(7);
  std::vector<uint32_t> keys;
  for (int n = 0; n < 400; ++n) {
    TSegment s = map.Segments.Items(candidates[random() % candidates.size()]);
    keys.push_back(s.Start + random() % s.Length);
  }
  std::vector<uint64_t> fileAddresses;
  for (uint32_t key : keys) fileAddresses.push_back(uint64_t(key) + 0x1000);
  std::vector<Addr2Line> answers = AskAddr2Line(fileAddresses);
  ASSERT_EQ(answers.size(), keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    // Code without a source line (addr2line answers "??:0", or line 0 of a
    // file for code the compiler made up) has nothing to compare.
    if (answers[i].File == "??" || answers[i].Line == 0) continue;
    map.LookupKey(keys[i]);
    SCOPED_TRACE(answers[i].File + ":" + std::to_string(answers[i].Line) + " " + answers[i].Function);
    EXPECT_TRUE(EndsWith(answers[i].File, "/" + map.UnitName)) << map.UnitName;
    EXPECT_EQ(map.LineNumber, answers[i].Line);
    // Template arguments are spelt differently by the two demanglers.
    std::string name;
    int depth = 0;
    for (char c : map.ProcName) {
      if (c == '<') ++depth;
      if (depth == 0) name += c;
      if (c == '>' && depth > 0) --depth;
    }
    std::string method = name.substr(name.rfind('.') + 1);
    EXPECT_NE(answers[i].Function.find(method), std::string::npos) << map.ProcName;
  }
}

namespace {

[[gnu::noinline]] std::vector<std::string> WalkInner() {
  TKRXMapFile map = OwnDebugInfo();
  std::vector<std::string> names;
  for (bool more = map.StartWalk(); more; more = map.NextFrame()) names.push_back(map.ProcName);
  names.push_back(map.ProcName);
  return names;
}

[[gnu::noinline]] std::vector<std::string> WalkOuter() {
  auto names = WalkInner();
  asm volatile("");  // keeps the call from becoming a tail call
  return names;
}

}  // namespace

TEST(KRXMapFile, StackWalkGoesOutwardToMain) {
  std::vector<std::string> names = WalkOuter();
  ASSERT_GE(names.size(), 4u);
  EXPECT_EQ(names[0], "WalkInner");
  EXPECT_EQ(names[1], "WalkOuter");
  EXPECT_EQ(names[2], "KRXMapFile_StackWalkGoesOutwardToMain_Test.TestBody");
  EXPECT_EQ(names.back(), "main");
}

TEST(KRXMapFile, AddressesOfSystemLibrariesAreNotLookedUp) {
  TKRXMapFile map = OwnDebugInfo();
  ASSERT_TRUE(map.Loaded);
  map.Lookup(reinterpret_cast<uintptr_t>(&write));  // in the C library
  EXPECT_EQ(map.UnitName, "<Unbekannt>");
  EXPECT_EQ(map.ProcName, "<Unbekannt>");
  map.Lookup(reinterpret_cast<uintptr_t>(&OwnDebugInfo) + 1);
  EXPECT_EQ(map.ProcName, "OwnDebugInfo");
  EXPECT_EQ(map.UnitName, "foundation/tests/KRX_MapFileTest.cpp");
}
