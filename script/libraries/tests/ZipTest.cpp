// The archive component against Info-ZIP's zip, unzip and zipinfo and
// Python's zipfile: our archives test clean and list alike, theirs list,
// test and extract, hostile archives write nothing outside the target, and
// spans go both ways between "zip -s" and us.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "platform/testing/TestSupport.h"
#include "script/libraries/zip/ZipMaster.h"

namespace {

namespace fs = std::filesystem;
using namespace vindral;
using vindral::testing::ReadFileBytes;
using vindral::testing::RunProcess;
using vindral::testing::TestFolder;
using vindral::testing::WriteFileBytes;
std::string Tool(const char* N) {
  return vindral::testing::ToolPath(N);
}

std::string Noise(size_t N, unsigned Pattern) {
  std::mt19937 R(Pattern);
  std::string S(N, '\0');
  for (char& C : S) C = char(R() & 0xFF);
  return S;
}

std::vector<std::string> Lines(const std::string& AText) {
  std::vector<std::string> Out;
  std::istringstream In(AText);
  for (std::string L; std::getline(In, L);) Out.push_back(L);
  return Out;
}

std::vector<std::string> Sorted(std::vector<std::string> V) {
  std::sort(V.begin(), V.end());
  return V;
}

// Every regular file below a folder with its bytes, by relative path.
std::map<std::string, std::string> Tree(const fs::path& ARoot) {
  std::map<std::string, std::string> Out;
  if (!fs::exists(ARoot)) return Out;
  for (const auto& E : fs::recursive_directory_iterator(ARoot))
    if (E.is_regular_file() && !E.is_symlink()) Out[fs::relative(E.path(), ARoot).string()] = ReadFileBytes(E.path());
  return Out;
}

class ZipArchives : public ::testing::Test {
 protected:
  void SetUp() override {
    Root = TestFolder() / "zip";
    fs::create_directories(Root / "src" / "sub");
    WriteFileBytes(Root / "src" / "a.txt", "erste Datei\n");
    WriteFileBytes(Root / "src" / "b.bin", Noise(3000, 1));
    WriteFileBytes(Root / "src" / "sub" / "c.txt", "dritte Datei \xC3\xA4\xC3\xB6\xC3\xBC\n");
    WriteFileBytes(Root / "src" / ".versteckt", "x");
    ASSERT_EQ(::chdir(Root.c_str()), 0);
  }
  fs::path Root;
};

TEST_F(ZipArchives, OurArchivesTestCleanAndListAsZipinfoDoes) {
  VINDRAL_REQUIRE_TOOL("unzip");
  VINDRAL_REQUIRE_TOOL("zipinfo");
  struct Case {
    const char* Archive;
    std::set<TAddOption> Options;
    int32_t Level;
    const char* Password;
    int32_t Files;
  } const Cases[] = {
      {"flat.zip", {}, 9, "", 2},
      {"tree.zip", {AddDirNames, AddRecurseDirs}, 6, "", 3},
      {"dirs.zip", {AddDirNames, AddRecurseDirs, AddSeparateDirs, AddHiddenFiles}, 0, "", 4},
      {"secret.zip", {AddDirNames, AddRecurseDirs, AddEncrypt}, 9, "Gehe1m!", 3},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Archive);
    TZipMaster Z;
    Z.AddOptions = C.Options;
    Z.AddCompLevel = C.Level;
    Z.Password = C.Password;
    Z.ZipFilename = C.Archive;
    Z.FSpecArgs = {"src/*"};
    Z.Add();
    EXPECT_EQ(Z.SuccessCnt, C.Files);
    std::vector<std::string> ATest = {Tool("unzip"), "-t"};
    if (*C.Password) ATest.insert(ATest.end(), {"-P", C.Password});
    ATest.push_back(C.Archive);
    const auto R = RunProcess(ATest);
    EXPECT_EQ(R.ExitCode, 0) << R.Output << R.Errors;
    const auto AInfo = RunProcess({Tool("zipinfo"), "-1", C.Archive});
    EXPECT_EQ(Z.DirectoryNames(), Lines(AInfo.Output));
    if (*C.Password) {
      // Without the password nothing comes out.
      const auto AWrong = RunProcess({Tool("unzip"), "-t", "-P", "falsch", C.Archive});
      EXPECT_NE(AWrong.ExitCode, 0);
      Z.Password = "falsch";
      Z.ExtrOptions = {ExtrTest};
      Z.Extract();
      EXPECT_EQ(Z.SuccessCnt, 0);
      EXPECT_EQ(Z.ErrCode, ZM_WrongPassword);
      Z.Password = C.Password;
      Z.Extract();
      EXPECT_EQ(Z.SuccessCnt, 3);
    }
  }
}

TEST_F(ZipArchives, InfoZipArchivesListTestAndExtract) {
  VINDRAL_REQUIRE_TOOL("zip");
  VINDRAL_REQUIRE_TOOL("zipinfo");
  ASSERT_EQ(RunProcess({Tool("zip"), "-q", "-r", "theirs.zip", "src"}).ExitCode, 0);
  ASSERT_EQ(RunProcess({Tool("zip"), "-q", "-r", "-P", "pw", "locked.zip", "src"}).ExitCode, 0);
  for (const char* AArchive : {"theirs.zip", "locked.zip"}) {
    SCOPED_TRACE(AArchive);
    TZipMaster Z;
    Z.ZipFilename = AArchive;
    Z.Password = "pw";
    EXPECT_EQ(Z.DirectoryNames(), Lines(RunProcess({Tool("zipinfo"), "-1", AArchive}).Output));
    Z.ExtrOptions = {ExtrTest};
    Z.Extract();
    EXPECT_EQ(Z.SuccessCnt, 4);
    Z.ExtrOptions = {ExtrDirNames};
    Z.ExtrBaseDir = (Root / "out" / AArchive).string();
    Z.Extract();
    EXPECT_EQ(Z.SuccessCnt, 4);
    EXPECT_EQ(Tree(Root / "out" / AArchive / "src"), Tree(Root / "src"));
  }
  // Without folder names every file lands in the base folder; an existing
  // file stays unless overwriting is asked for, and a changed one comes back.
  TZipMaster Z;
  Z.ZipFilename = "theirs.zip";
  Z.ExtrBaseDir = "flat";
  Z.FSpecArgs = {"*.txt"};
  Z.Extract();
  EXPECT_EQ(Z.SuccessCnt, 2);
  EXPECT_EQ(Sorted({"a.txt", "c.txt"}), Sorted([&] {
              std::vector<std::string> N;
              for (const auto& [K, V] : Tree("flat")) N.push_back(K);
              return N;
            }()));
  WriteFileBytes("flat/a.txt", "geändert");
  Z.Extract();
  EXPECT_EQ(Z.SuccessCnt, 0);
  EXPECT_EQ(ReadFileBytes("flat/a.txt"), "geändert");
  Z.ExtrOptions = {ExtrOverWrite};
  Z.Extract();
  EXPECT_EQ(Z.SuccessCnt, 2);
  EXPECT_EQ(ReadFileBytes("flat/a.txt"), "erste Datei\n");
}

TEST_F(ZipArchives, HostileArchivesWriteNothingOutsideTheTarget) {
  const fs::path AOutside = Root / "outside";
  fs::create_directories(AOutside);
  WriteFileBytes(AOutside / "keep.txt", "unverändert");
  const fs::path ATarget = Root / "target";
  fs::create_directories(ATarget);
  // Links already in the target must not lead a write out of it.
  fs::create_directory_symlink(AOutside, ATarget / "evil");
  fs::create_symlink(AOutside / "keep.txt", ATarget / "keep.txt");
  const std::string AMaker = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    for n in ['../x.txt', '../../y.txt', 'a/../../z.txt', sys.argv[2] + '/abs.txt', 'evil/via_link.txt',
              'keep.txt', 'ok/gut.txt', 'sub\\..\\..\\w.txt', 'ctl\x01.txt']:
        z.writestr(n, 'inhalt ' + n)
    i = zipfile.ZipInfo('lnk'); i.create_system = 3; i.external_attr = 0o120777 << 16
    z.writestr(i, sys.argv[2])
    z.writestr('lnk/through.txt', 'x')
)";
  const auto R = RunProcess({"/usr/bin/python3", "-c", AMaker, "hostile.zip", AOutside.string()});
  ASSERT_EQ(R.ExitCode, 0) << R.Errors;
  TZipMaster Z;
  Z.ZipFilename = "hostile.zip";
  Z.ExtrBaseDir = ATarget.string();
  Z.ExtrOptions = {ExtrDirNames, ExtrOverWrite};
  Z.Extract();
  // keep.txt replaces the link itself; ok/gut.txt, lnk/through.txt (in a
  // real folder "lnk", as the link was not made) and the name with a
  // control character (read as code page 437, a harmless glyph) the others.
  EXPECT_EQ(Z.SuccessCnt, 4) << [&] {
    std::string T;
    for (const auto& [K, V] : Tree(ATarget)) T += K + " ";
    return T;
  }();
  EXPECT_NE(Z.ErrCode, 0);
  EXPECT_EQ(Tree(AOutside), (std::map<std::string, std::string>{{"keep.txt", "unverändert"}}));
  EXPECT_FALSE(fs::exists(Root / "x.txt"));
  EXPECT_FALSE(fs::exists(TestFolder() / "y.txt"));
  EXPECT_FALSE(fs::exists(Root / "z.txt"));
  EXPECT_FALSE(fs::exists(Root / "w.txt"));
  EXPECT_FALSE(fs::is_symlink(ATarget / "keep.txt"));
  EXPECT_EQ(ReadFileBytes(ATarget / "ok" / "gut.txt"), "inhalt ok/gut.txt");
  EXPECT_FALSE(fs::is_symlink(ATarget / "lnk"));
}

TEST_F(ZipArchives, SpansGoBothWaysWithInfoZip) {
  VINDRAL_REQUIRE_TOOL("zip");
  VINDRAL_REQUIRE_TOOL("unzip");
  // Info-ZIP 3.0 mangles an entry over three or more parts when it joins
  // (its own spans as well), so each entry here crosses at most one border.
  fs::create_directories("big");
  WriteFileBytes("big/n1.bin", Noise(50000, 7));
  WriteFileBytes("big/n2.bin", Noise(40000, 8));
  WriteFileBytes("big/n3.bin", Noise(60000, 9));
  WriteFileBytes("big/t.txt", "klein");
  TZipMaster Z;
  Z.ZipFilename = "whole.zip";
  Z.FSpecArgs = {"big/*"};
  Z.AddOptions = {AddDirNames};
  Z.Add();
  ASSERT_EQ(Z.SuccessCnt, 4);
  Z.MaxVolumeSize = 65536;
  Z.KeepFreeOnDisk1 = 1000;
  fs::create_directories("span");
  ASSERT_EQ(Z.WriteSpan("whole.zip", "span/ours.zip"), 0);
  EXPECT_TRUE(fs::exists("span/ours.z01") && fs::exists("span/ours.z02") && !fs::exists("span/ours.z03"));
  EXPECT_EQ(fs::file_size("span/ours.z01"), 65536u - 1000u);
  EXPECT_EQ(fs::file_size("span/ours.z02"), 65536u);
  EXPECT_EQ(ReadFileBytes("span/ours.z01").substr(0, 4), "PK\x07\x08");
  // Info-ZIP joins our parts.
  const auto AJoin = RunProcess({Tool("zip"), "-s", "0", "span/ours.zip", "--out", "joined_by_zip.zip"});
  ASSERT_EQ(AJoin.ExitCode, 0) << AJoin.Output << AJoin.Errors;
  ASSERT_EQ(RunProcess({Tool("unzip"), "-q", "-d", "x1", "joined_by_zip.zip"}).ExitCode, 0);
  EXPECT_EQ(Tree("x1/big"), Tree("big"));
  // And we join theirs, from the last part or any other, with an entry over
  // four parts.
  WriteFileBytes("big/n4.bin", Noise(150000, 10));
  const auto ASplit = RunProcess({Tool("zip"), "-q", "-r", "-s", "64k", "theirs.zip", "big"});
  ASSERT_EQ(ASplit.ExitCode, 0) << ASplit.Errors;
  ASSERT_TRUE(fs::exists("theirs.z04"));
  for (const char* AFrom : {"theirs.zip", "theirs.z02"}) {
    SCOPED_TRACE(AFrom);
    std::string AOut;
    ASSERT_EQ(Z.ReadSpan(AFrom, AOut), 0);
    EXPECT_EQ(AOut, "theirs_gesamt.zip");
    const auto ATest = RunProcess({Tool("unzip"), "-t", AOut});
    EXPECT_EQ(ATest.ExitCode, 0) << ATest.Output;
    fs::remove_all("x2");
    ASSERT_EQ(RunProcess({Tool("unzip"), "-q", "-d", "x2", AOut}).ExitCode, 0);
    EXPECT_EQ(Tree("x2/big"), Tree("big"));
  }
  // A part missing is said so, and a volume too small is refused.
  fs::rename("theirs.z02", "theirs.z02.weg");
  std::string AOut = "j.zip";
  EXPECT_EQ(Z.ReadSpan("theirs.zip", AOut), ZM_SpanPartMissing);
  Z.MaxVolumeSize = 4096;
  EXPECT_EQ(Z.WriteSpan("whole.zip", "tiny.zip"), ZM_BadVolumeSize);
  // An archive that fits one volume stays plain.
  Z.MaxVolumeSize = 1 << 20;
  Z.KeepFreeOnDisk1 = 0;
  ASSERT_EQ(Z.WriteSpan("whole.zip", "one"), 0);
  EXPECT_FALSE(fs::exists("one.z01"));
  EXPECT_EQ(RunProcess({Tool("unzip"), "-t", "one.zip"}).ExitCode, 0);
}

TEST_F(ZipArchives, SelfExtractingProgramsTurnBackIntoArchives) {
  VINDRAL_REQUIRE_TOOL("zip");
  VINDRAL_REQUIRE_TOOL("unzip");
  ASSERT_EQ(RunProcess({Tool("zip"), "-q", "-r", "plain.zip", "src"}).ExitCode, 0);
  const std::string AStub = Noise(5000, 3);
  WriteFileBytes("glued.exe", AStub + ReadFileBytes("plain.zip"));
  // zip -A moves every offset behind the program instead.
  WriteFileBytes("adjusted.exe", AStub + ReadFileBytes("plain.zip"));
  ASSERT_EQ(RunProcess({Tool("zip"), "-q", "-A", "adjusted.exe"}).ExitCode, 0);
  for (const char* AProgram : {"glued.exe", "adjusted.exe"}) {
    SCOPED_TRACE(AProgram);
    TZipMaster Z;
    Z.ZipFilename = AProgram;
    ASSERT_EQ(Z.ConvertZIP(), 0);
    const std::string AZip = fs::path(AProgram).replace_extension(".zip").string();
    const auto R = RunProcess({Tool("unzip"), "-t", AZip});
    EXPECT_EQ(R.ExitCode, 0) << R.Output << R.Errors;
    EXPECT_EQ(ReadFileBytes(AZip).substr(0, 4), "PK\x03\x04");
  }
  TZipMaster Z;
  Z.ZipFilename = "plain.zip";
  EXPECT_EQ(Z.ConvertZIP(), ZM_NotSFX);
  EXPECT_EQ(Z.ConvertSFX(), ZM_NoSFXStub);
  EXPECT_FALSE(ZipMessageText(ZM_NoSFXStub).empty());
}

}  // namespace
