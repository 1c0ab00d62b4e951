// What the library writes and computes, checked with independent tools:
// Python's zlib, configparser and cp500 codec, an independent model of the
// cipher, find(1), desktop-file-validate, and names set with unshare(1).

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "platform/testing/TestSupport.h"
#include "script/libraries/helpers/BlowFish.h"
#include "script/libraries/qhlib/QHIniFile.h"
#include "script/libraries/qhlib/QHStringRoutines.h"

namespace {

namespace fs = std::filesystem;
using vindral::testing::RunProcess;
using vindral::testing::TestFolder;
using vindral::testing::WriteFileBytes;

// Compares the library's results with those of separate programs. Scripts run through RunScript,
// which starts vslibrun; the expected lines come from Python code run by PythonLines, from a model
// script or from a system tool. The cipher, the INI reader and the EBCDIC conversion are also
// called directly. Tests that need Python use the fixture IndependentCheck, the last two look for
// their own tool, and they are skipped where it is absent. Where two lists of lines are compared,
// both sides must print in the same order.
const char* kPython = "/usr/bin/python3";

// The unsigned loop variable matters: a signed char from 0x80 up would give a negative index. The
// byte 0xAF becomes "af".
std::string Hex(const std::string& Bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string Out;
  for (unsigned char C : Bytes) {
    Out += kDigits[C >> 4];
    Out += kDigits[C & 15];
  }
  return Out;
}

// Deterministic bytes of every value.
std::string Bytes(size_t N, unsigned Seed) {
  std::string S;
  // With seed 3 the first two bytes are 51 and 182. The K >> 3 term shifts the pattern by 32 every
  // 256 bytes, so it repeats only after 2048 bytes instead of 256.
  for (size_t K = 0; K < N; ++K) S += char((K * 131 + Seed * 17 + (K >> 3)) & 0xFF);
  return S;
}

// Runs a script through vslibrun with its parameters; its printed lines.
std::vector<std::string> RunScript(const std::string& AText, const std::vector<std::string>& AParams = {}) {
  const fs::path AFile = TestFolder() / "check.vis";
  WriteFileBytes(AFile, AText);
  std::vector<std::string> Argv = {std::string(VINDRAL_BINARY_DIR) + "/bin/vslibrun", AFile.string()};
  Argv.insert(Argv.end(), AParams.begin(), AParams.end());
  const auto R = RunProcess(Argv);
  // An EXPECT, since an ASSERT cannot be used in a function that returns a value; the lines are
  // returned even after a failed run.
  EXPECT_EQ(R.ExitCode, 0) << R.Errors;
  std::vector<std::string> Lines;
  std::istringstream In(R.Output);
  for (std::string L; std::getline(In, L);) Lines.push_back(L);
  return Lines;
}

// Arguments after the -c text reach the Python code as sys.argv[1] onwards. Also called just for
// the file the code writes, with the lines ignored.
std::vector<std::string> PythonLines(const std::string& AScript, const std::vector<std::string>& AArgs = {}) {
  std::vector<std::string> Argv = {kPython, "-c", AScript};
  Argv.insert(Argv.end(), AArgs.begin(), AArgs.end());
  const auto R = RunProcess(Argv);
  EXPECT_EQ(R.ExitCode, 0) << R.Errors;
  std::vector<std::string> Lines;
  std::istringstream In(R.Output);
  for (std::string L; std::getline(In, L);) Lines.push_back(L);
  return Lines;
}

class IndependentCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kPython)) GTEST_SKIP() << "python3 is not installed";
  }
};

TEST_F(IndependentCheck, CipherAgreesWithAnIndependentModel) {
  const std::string AModel = std::string(VINDRAL_TEST_SOURCE_DIR) + "/tools/blowfish_model.py";
  // Key lengths 72 and 80 lie at and beyond the 72 bytes the cipher uses. The text lengths lie
  // around the block of 8: 8 bytes fill one block, 9 need a second, padded one.
  for (const size_t AKeyLength : {1u, 72u, 80u})
    for (const size_t ALength : {0u, 1u, 8u, 9u, 100u}) {
      SCOPED_TRACE("key " + std::to_string(AKeyLength) + ", text " + std::to_string(ALength));
      const std::string AKey = Bytes(AKeyLength, 3), APlain = Bytes(ALength, 5);
      const vindral::TBlowfishState AState = vindral::BlowfishSetKey(AKey);
      const std::string ACipher = vindral::BlowfishEncryptString(APlain, AState);
      // Key and text are passed in hexadecimal because they can hold zero bytes, which a
      // command-line argument cannot.
      const auto R = RunProcess({kPython, AModel, Hex(AKey), Hex(APlain)});
      ASSERT_EQ(R.ExitCode, 0) << R.Errors;
      EXPECT_EQ(Hex(ACipher) + "\n", R.Output);
      EXPECT_EQ(vindral::BlowfishDecryptString(ACipher, AState), APlain);
    }
}

TEST_F(IndependentCheck, ChecksumsOfStringsAndFilesAgreeWithZlibAndAModel) {
  const fs::path T = TestFolder() / "crc";
  fs::create_directories(T);
  std::vector<std::string> AFiles;
  for (const size_t N : {0u, 1u, 3u, 1000u, 70000u, 140001u}) {
    AFiles.push_back((T / ("f" + std::to_string(N))).string());
    WriteFileBytes(AFiles.back(), Bytes(N, unsigned(N)));
  }
  // Strings: every byte value, and text with characters beyond ASCII, which
  // the script holds as Windows-1252 bytes.
  std::string AScript =
      "var S: String; var I: Integer;\n"
      "for I := 0 to 255 do S := S + QHString.Chr(I);\n"
      "PrintLn(GetCRC32FromString(S)); PrintLn(GetCRC16FromString(S));\n"
      "PrintLn(GetCRC32FromString('Größe äöü')); PrintLn(GetCRC16FromString('Größe äöü'));\n"
      "PrintLn(GetCRC32FromString('')); PrintLn(GetCRC16FromString('abc'));\n"
      "for I := 1 to StrToInt(Param(0)) do begin PrintLn(GetCRC32FromFile(Param(I))); "
      "PrintLn(GetCRC16FromFile(Param(I))); end;\n";
  // Param(0) carries the number of files and the paths start at Param(1), which is why the script
  // loops from 1.
  std::vector<std::string> AArgs = {std::to_string(AFiles.size())};
  AArgs.insert(AArgs.end(), AFiles.begin(), AFiles.end());
  const std::vector<std::string> AOurs = RunScript(AScript, AArgs);
  // The function signed turns a checksum from 2^31 up into the negative number a 32-bit Integer
  // prints, such as 4294967295 into -1. crc16 starts at 0 and puts each new byte in at the low
  // end: after 'a' and 'b' the register is 0x6162, and the table first matters with the third
  // byte.
  const std::string APython =
      "import sys, zlib\n"
      "def crc16(data):\n"
      "    table = []\n"
      "    for i in range(256):\n"
      "        c = i << 8\n"
      "        for _ in range(8):\n"
      "            c = ((c << 1) ^ 0x1021) if c & 0x8000 else (c << 1)\n"
      "        table.append(c & 0xFFFF)\n"
      "    crc = 0\n"
      "    for b in data:\n"
      "        crc = ((crc << 8) ^ table[crc >> 8] ^ b) & 0xFFFF\n"
      "    return crc\n"
      "def signed(v):\n"
      "    return v - (1 << 32) if v >= 1 << 31 else v\n"
      "texts = [bytes(range(256)), 'Größe äöü'.encode('cp1252')]\n"
      "for t in texts:\n"
      "    print(signed(zlib.crc32(t))); print(crc16(t))\n"
      "print(signed(zlib.crc32(b''))); print(crc16(b'abc'))\n"
      "for f in sys.argv[1:]:\n"
      "    d = open(f, 'rb').read(); print(signed(zlib.crc32(d))); print(crc16(d))\n";
  EXPECT_EQ(AOurs, PythonLines(APython, AFiles));
}

TEST_F(IndependentCheck, FileListIsTheSortedFindOfItsMasks) {
  const fs::path T = TestFolder() / "tree";
  // Four of these must be listed: a1.txt, b2.jpg, d/e4.txt and d/f/g5.jpg. The .txt files
  // d/.h6.txt and .i/j7.txt fit the mask but are left out for the dot before the file's or the
  // folder's name.
  for (const char* F : {"a1.txt", "b2.jpg", "c3.png", "d/e4.txt", "d/f/g5.jpg", "d/.h6.txt", ".i/j7.txt", "k/l8.doc"}) {
    fs::create_directories((T / F).parent_path());
    WriteFileBytes(T / F, "x");
  }
  const std::vector<std::string> AOurs = RunScript(
      "var L: TStringList; var I: Integer;\n"
      "L := FileList(Param(0) + '/*.txt;*.jpg', True, False, False);\n"
      "for I := 0 to L.Count - 1 do PrintLn(L[I]);\n"
      "L.Free;\n"
      "L := FileList(Param(0) + '/*.txt', False, False, False);\n"
      "PrintLn(L.Count);\n",
      {T.string()});
  const auto R = RunProcess({"/usr/bin/find", T.string(), "-name", ".*", "-prune", "-o", "-type", "f", "(", "-name",
                             "*.txt", "-o", "-name", "*.jpg", ")", "-print"});
  ASSERT_EQ(R.ExitCode, 0);
  std::vector<std::string> AFound;
  std::istringstream In(R.Output);
  for (std::string L; std::getline(In, L);) AFound.push_back(L);
  // find prints in directory order, so its lines are sorted first. The 1 appended next is the
  // count from the second FileList call, which stays in the top folder and finds only a1.txt.
  std::sort(AFound.begin(), AFound.end());
  AFound.push_back("1");
  EXPECT_EQ(AOurs, AFound);
}

TEST_F(IndependentCheck, ConfigparserReadsOurIniFilesAndWeReadItsFiles) {
  const fs::path AOurs = TestFolder() / "ours.ini";
  // Name is written twice: the second value must replace the first where it stands, so Maß still
  // comes before Zahl.
  RunScript(
      "var Ini: TIniFile;\n"
      "Ini := TIniFile.Create(Param(0));\n"
      "Ini.WriteString('Allgemein', 'Name', 'Größe');\n"
      "Ini.WriteInteger('Allgemein', 'Zahl', -12);\n"
      "Ini.WriteBool('Zweite', 'Schalter', True);\n"
      "Ini.WriteString('Zweite', 'Pfad', 'C:\\Daten\\Bilder');\n"
      "Ini.WriteString('Allgemein', 'Name', 'Maß');\n"
      "Ini.Free;\n",
      {AOurs.string()});
  // Setting optionxform to str keeps the case of the keys, which configparser would otherwise
  // lower.
  const std::string ARead =
      "import configparser, sys\n"
      "c = configparser.ConfigParser(interpolation=None)\n"
      "c.optionxform = str\n"
      "c.read(sys.argv[1], encoding='cp1252')\n"
      "for s in c.sections():\n"
      "    for k, v in c.items(s):\n"
      "        print(s, k, v)\n";
  EXPECT_EQ(PythonLines(ARead, {AOurs.string()}),
            (std::vector<std::string>{"Allgemein Name Maß", "Allgemein Zahl -12", "Zweite Schalter 1",
                                      "Zweite Pfad C:\\Daten\\Bilder"}));

  const fs::path ATheirs = TestFolder() / "theirs.ini";
  // configparser writes spaces around the equals sign, so the reader has to trim them, and it has
  // to split at the first sign because the value contains another.
  const std::string AWrite =
      "import configparser, sys\n"
      "c = configparser.ConfigParser(interpolation=None)\n"
      "c.optionxform = str\n"
      "c['Eins'] = {'Schlüssel': 'Wert mit = Zeichen', 'Leer': ''}\n"
      "c['Zwei'] = {'Zahl': '42'}\n"
      "with open(sys.argv[1], 'w', encoding='cp1252') as f:\n"
      "    c.write(f)\n";
  PythonLines(AWrite, {ATheirs.string()});
  const vindral::TQHIniFile AIni(ATheirs.string());
  EXPECT_EQ(AIni.ReadSections(), (std::vector<std::string>{"Eins", "Zwei"}));
  EXPECT_EQ(AIni.ReadString("Eins", "schlüssel", "?"), "Wert mit = Zeichen");
  // A key that is there but empty gives the empty text, not the default.
  EXPECT_EQ(AIni.ReadString("Eins", "Leer", "?"), "");
  EXPECT_EQ(AIni.ReadString("Zwei", "Zahl", "?"), "42");
}

TEST_F(IndependentCheck, EbcdicTableAgreesWithCp500OnAscii) {
  // A line holds the byte and its ASCII code, or -1 for a character beyond ASCII; byte 193 gives
  // "193 65", the letter A.
  const std::vector<std::string> ACodes = PythonLines(
      "for b in range(256):\n"
      "    c = bytes([b]).decode('cp500')\n"
      "    print(b, ord(c) if ord(c) < 128 else -1)\n");
  ASSERT_EQ(ACodes.size(), 256u);
  int AChecked = 0;
  for (const std::string& L : ACodes) {
    std::istringstream In(L);
    int B = 0, C = 0;
    In >> B >> C;
    // The table keeps "|" at $6A; cp500 has "!" at $4F and "|" at $BB.
    if (C < 0 || B == 0xBB) continue;
    SCOPED_TRACE(B);
    EXPECT_EQ(uint8_t(vindral::qhlib::EBCDIC2OEM(std::string(1, char(B)))[0]), C);
    ++AChecked;
  }
  // Keeps the test from passing when nearly every byte was skipped.
  EXPECT_GT(AChecked, 120);
}

TEST(ShellLinks, PassDesktopFileValidate) {
  const std::string AValidate = vindral::testing::ToolPath("desktop-file-validate");
  if (AValidate.empty()) GTEST_SKIP() << "desktop-file-validate is not installed";
  const fs::path T = TestFolder();
  // The link asked for as Bild.lnk is written as Bild.desktop. The second one leaves its optional
  // texts empty and must still be a valid entry.
  const std::vector<std::string> AOut = RunScript(
      "PrintLn(CreateShellLink(Param(0) + '/Bild.lnk', '/usr/bin/vindral', '--x \"a b\"', '/tmp', "
      "'Ein Bild öffnen', 3, 0, 0, 'vindral', 0));\n"
      "PrintLn(CreateShellLink(Param(0) + '/Leer.desktop', '/bin/true', '', '', '', 1, 0, 0, '', 0));\n",
      {T.string()});
  EXPECT_EQ(AOut, (std::vector<std::string>{"True", "True"}));
  for (const char* AName : {"Bild.desktop", "Leer.desktop"}) {
    const auto R = RunProcess({AValidate, (T / AName).string()});
    EXPECT_EQ(R.ExitCode, 0) << AName << ": " << R.Output << R.Errors;
  }
}

// A computer and a user with names longer than Windows' 15 characters: the
// names come whole. The names are set in a namespace of the test's own.
TEST(LongNames, ComputerAndUserNamesComeWhole) {
  const std::string AUnshare = vindral::testing::ToolPath("unshare");
  if (AUnshare.empty()) GTEST_SKIP() << "unshare is not installed";
  const fs::path T = TestFolder();
  WriteFileBytes(T / "names.vis", "PrintLn(GetComputerName); PrintLn(GetUserName);\n");
  // awk renames the entry of the current user id in a copy of the user list, and the copy is bound
  // over /etc/passwd before the script asks. Host name and mount hold only inside the namespaces
  // that unshare makes, so the machine keeps its own. The two names have 24 and 25 characters.
  const std::string AShell =
      "hostname einsehrlangerrechnername && "
      "awk -F: -v u=$(id -u) 'BEGIN { OFS = \":\" } $3 == u { $1 = \"einbenutzermitlangemnamen\" } { print }' "
      "/etc/passwd > '" +
      (T / "passwd").string() + "' && mount --bind '" + (T / "passwd").string() + "' /etc/passwd && exec '" +
      VINDRAL_BINARY_DIR + "/bin/vslibrun' '" + (T / "names.vis").string() + "'";
  const auto R = RunProcess({AUnshare, "-u", "-m", "sh", "-c", AShell});
  // Where namespaces are not permitted, the chain ends with an error before anything is printed;
  // once there is output, it is compared.
  if (R.ExitCode != 0 && R.Output.empty()) GTEST_SKIP() << "no namespace of our own: " << R.Errors;
  EXPECT_EQ(R.Output, "einsehrlangerrechnername\neinbenutzermitlangemnamen\n") << R.Errors;
}

}  // namespace
