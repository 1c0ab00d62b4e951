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
  const std::string& Bytes() const { return FBytes; }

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
  Payload longName;  // a procedure name that runs past the end
  longName.Str("KRX").Str("SEG").Int(0).Str("ADR").Int(2).Int(0).Str("P").Int(4).Int(1 << 30).Str("Q");
  Payload manyLines;  // a line table that promises more entries than there are
  manyLines.Str("KRX").Str("SEG").Int(0).Str("ADR").Int(0).Str("LIN").Int(2).Str("A").Int(0x7FFFFFFF).Int(1).Int(2);
  std::string good = SampleData().Deflated();
  struct Case {
    const char* Name;
    std::string Bytes;
  } cases[] = {
      {"wrong magic", SampleData("KRY").Deflated()},
      {"blocks in another order", reordered.Deflated()},
      {"count beyond the data", cut.Deflated()},
      {"name beyond the data", longName.Deflated()},
      {"line entries beyond the data", manyLines.Deflated()},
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

// --- many segments of few units ----------------------------------------------

namespace {

const char* const kUnits[] = {"/usr/include/c++/12/bits/basic_string.h", "app/shell/Main.cpp",
                              "foundation/crash/KRX_MapFile.cpp"};

// 3000 segments of 16 bytes in runs of seven per unit, every hundredth cut to
// 8 bytes (a gap behind it); a procedure every 64 bytes; one line table per
// unit with an entry at each of its segments (line = segment number), and a
// second table of the first unit. WithStrays appends a segment that overlaps
// earlier ones and a procedure out of order.
Payload ManySegments(bool WithStrays) {
  const int segments = 3000;
  Payload p;
  p.Str("KRX").Str("SEG").Int(segments + (WithStrays ? 1 : 0));
  for (int i = 0; i < segments; ++i) p.Int(i * 0x10).Int(i % 100 == 99 ? 0x8 : 0x10).Str(kUnits[(i / 7) % 3]);
  if (WithStrays) p.Int(0x600).Int(0x100).Str("Late");
  p.Str("ADR").Int(750 + (WithStrays ? 1 : 0));
  for (int j = 0; j < 750; ++j) p.Int(j * 0x40).Str("P" + std::to_string(j));
  if (WithStrays) p.Int(0x10).Str("Stray");
  p.Str("LIN").Int(4);
  for (int u = 0; u < 3; ++u) {
    std::vector<int> own;
    for (int i = 0; i < segments; ++i)
      if ((i / 7) % 3 == u) own.push_back(i);
    p.Str(kUnits[u]).Int(int32_t(own.size()));
    for (int i : own) p.Int(i).Int(i * 0x10);
  }
  p.Str(kUnits[0]).Int(2).Int(5000).Int(0x0).Int(5001).Int(0x8);
  return p;
}

}  // namespace

TEST(KRXMapFile, ManySegmentsOfFewUnitsLookUpAsStored) {
  const std::string u0 = kUnits[0], u1 = kUnits[1], u2 = kUnits[2], none = "<Unbekannt>";
  struct Case {
    uint32_t Key;
    std::string Unit, UnitWithStrays;  // the first segment in list order that holds the key
    std::string Proc;
    uint32_t ProcAddress;
    int Line;
  } cases[] = {
      {0x004, u0, u0, "P0", 0x0, 5000},         // the unit's later table finds a line and wins
      {0x00C, u0, u0, "P0", 0x0, 0},            // the later table finds none: the earlier line stays
      {0x075, u1, u1, "P1", 0x40, 7},           // second run of seven: the next unit
      {0x3FF, u0, u0, "P15", 0x3C0, 63},        // one byte before a procedure's entry
      {0x400, u0, u0, "P16", 0x400, 64},        // exactly at the entry
      {0x605, u1, u1, "P24", 0x600, 96},        // the overlapping stray comes later in the list
      {0x63C, none, "Late", "P24", 0x600, -1},  // in a gap: only the stray holds it; no table of its own
      {0xBB40, u2, u2, "P749", 0xBB40, 2996},   // the last procedure record
      {0xBB75, u2, u2, none, 0, -1},            // the last segment: beyond the last procedure record and line entry
      {0xBB7F, none, none, none, 0, -1},        // behind the last segment
  };
  for (bool withStrays : {false, true}) {
    SCOPED_TRACE(withStrays ? "with strays" : "ordered");
    TKRXMapFile map;
    map.LoadFrom("", 0, WriteTemp("many.krx", ManySegments(withStrays).Deflated()));
    ASSERT_TRUE(map.Loaded);
    EXPECT_EQ(map.Segments.Count(), withStrays ? 3001 : 3000);
    // Each path is held once, for the segments and the line tables together.
    EXPECT_EQ(map.Segments.UnitNames()->Count(), withStrays ? 4 : 3);
    EXPECT_EQ(map.Segments.Items(7).UnitName, u1);
    EXPECT_EQ(map.Segments.Items(7).UnitName.data(), map.LineTables.Items(1).UnitName.data());
    EXPECT_EQ(map.Adresses.Items(749).ProcName, "P749");
    for (const Case& c : cases) {
      SCOPED_TRACE(c.Key);
      map.LookupKey(c.Key);
      EXPECT_EQ(map.UnitName, withStrays ? c.UnitWithStrays : c.Unit);
      EXPECT_EQ(map.ProcName, c.Proc);
      EXPECT_EQ(map.ProcAddress, c.ProcAddress);
      EXPECT_EQ(map.LineNumber, c.Line);
    }
  }
}

TEST(KRXMapFile, ListsKeepRecordsReadBeforeAnErrorAndEachTablesEntries) {
  Payload cut;  // the third segment's name runs past the end
  cut.Str("SEG").Int(3).Int(0x10).Int(4).Str("First").Int(0x14).Int(4).Str("Second").Int(0x18).Int(4).Int(99);
  TCompressedMemoryStream stream;
  stream.Write(cut.Bytes().data(), cut.Bytes().size());
  stream.SetPosition(0);
  TSegmentList segments;
  EXPECT_FALSE(segments.LoadFromStream(stream));
  ASSERT_EQ(segments.Count(), 2);
  EXPECT_EQ(segments.Items(1).UnitName, "Second");
  EXPECT_EQ(segments.Items(1).Start, 0x14u);
  EXPECT_THROW(segments.Items(2), std::out_of_range);

  // Lines added to an earlier table stay with it.
  TLineList lines;
  lines.Add("A");
  lines.Add("B");
  lines.AddLine(1, 20, 0x20);
  lines.AddLine(0, 10, 0x10);
  lines.AddLine(1, 21, 0x21);
  lines.AddLine(0, 11, 0x11);
  TLine a = lines.Items(0), b = lines.Items(1);
  EXPECT_EQ(std::vector<int32_t>(a.LineNumbers.begin(), a.LineNumbers.end()), (std::vector<int32_t>{10, 11}));
  EXPECT_EQ(std::vector<uint32_t>(a.Addresses.begin(), a.Addresses.end()), (std::vector<uint32_t>{0x10, 0x11}));
  EXPECT_EQ(std::vector<int32_t>(b.LineNumbers.begin(), b.LineNumbers.end()), (std::vector<int32_t>{20, 21}));
  EXPECT_EQ(std::vector<uint32_t>(b.Addresses.begin(), b.Addresses.end()), (std::vector<uint32_t>{0x20, 0x21}));
}
