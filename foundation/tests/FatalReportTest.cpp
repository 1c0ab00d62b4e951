// Runs a program that throws, divides by zero and writes through a null
// pointer, and checks the exception blocks of its log against addr2line.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "foundation/text/CodePages.h"
#include "platform/testing/TestSupport.h"

using namespace vindral;
using vindral::testing::ReadFileBytes;
using vindral::testing::RunProcess;
using vindral::testing::TestFolder;
using vindral::testing::TestSourceFolder;

namespace {

const std::string kProgram = std::string(VINDRAL_BINARY_DIR) + "/bin/krx_crash_program";

struct ExceptBlock {
  // A label that occurs twice in one block keeps its last value.
  std::map<std::string, std::string> Fields;  // label without the colon
};

std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
  // A blank string has no first non-space, so it is caught before the length is computed; " ab "
  // has a = 1 and b = 2 and gives two characters.
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// The EXCEPT entries of a log: each row "Label : value" of the block.
std::vector<ExceptBlock> ReadExceptBlocks(const std::string& log) {
  std::vector<ExceptBlock> blocks;
  // The log is in Windows-1252; converting it first lets its umlauts compare equal to the UTF-8
  // literals of the tests.
  std::istringstream lines(Windows1252ToUtf8(log));
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t tag = line.find(" [ EXCEPT ] ");
    std::string row;
    if (tag != std::string::npos) {
      blocks.emplace_back();
      // The tag is 12 characters long with its spaces, and the first row of the block follows it
      // on the same line. The later rows are recognised by an indent of 31 spaces.
      row = line.substr(tag + 12);
    } else if (!blocks.empty() && line.size() > 31 && line.compare(0, 31, std::string(31, ' ')) == 0) {
      row = line.substr(31);
    } else {
      continue;
    }
    size_t colon = row.find(" : ");
    if (colon == std::string::npos || colon > 17) continue;  // a continuation line of the message or stack
    // Labels are padded, so the key is trimmed, and + 3 skips the " : ". A row "Zeile      : 42"
    // becomes Fields["Zeile"] = "42".
    blocks.back().Fields[Trim(row.substr(0, colon))] = row.substr(colon + 3);
  }
  return blocks;
}

// The line of the crash program's source that carries the marker.
int MarkerLine(const std::string& marker) {
  std::ifstream source(std::string(VINDRAL_TEST_SOURCE_DIR) + "/tools/CrashProgram.cpp");
  std::string line;
  // Counted from 1, as addr2line and the log count lines. The first match wins, so a marker must
  // occur only once in the source.
  for (int number = 1; std::getline(source, line); ++number)
    if (line.find("// fault: " + marker) != std::string::npos) return number;
  // Also reached when the source cannot be opened; the failed comparison then shows -1 as the
  // expected line.
  return -1;
}

struct CrashRun {
  std::vector<ExceptBlock> Blocks;
  // The load address the program prints. Subtracting it from a logged address gives the address
  // within the file, which addr2line needs when the program is loaded at a varying place.
  unsigned long long Base = 0;
  vindral::testing::ProcessResult Result;
};

CrashRun RunCrashProgram(const std::string& mode) {
  CrashRun run;
  run.Result = RunProcess({kProgram, mode});
  std::istringstream out(run.Result.Output);
  std::string word;
  // The first word of the output is a label and is overread; the second is read as hexadecimal,
  // with or without 0x.
  out >> word >> std::hex >> run.Base;
  // Read only after RunProcess has returned, when the program has ended and its log is complete.
  std::string log = ReadFileBytes(TestFolder() / "tmp" / "krx_crash_program.log");
  run.Blocks = ReadExceptBlocks(log);
  return run;
}

// addr2line's file, line and outermost function for an address of the program.
void AskAddr2Line(unsigned long long fileAddress, std::string& file, int& line, std::string& function) {
  std::ostringstream hex;
  hex << "0x" << std::hex << fileAddress;
  auto result = RunProcess({"addr2line", "-f", "-i", "-C", "-e", kProgram, hex.str()});
  std::istringstream lines(result.Output);
  std::vector<std::string> chain;
  for (std::string l; std::getline(lines, l);) chain.push_back(l);
  // ASSERT can only leave a void function, which is why the results go out by reference. It guards
  // the indexing below, but the caller goes on with empty results and reports further mismatches.
  ASSERT_GE(chain.size(), 2u) << result.Output;
  function = chain[chain.size() - 2];
  // Cutting at the first space drops a suffix such as " (discriminator 3)".
  std::string where = chain[1].substr(0, chain[1].find(' '));
  file = where.substr(0, where.rfind(':'));
  line = std::atoi(where.c_str() + where.rfind(':') + 1);
}

// Compares a block twice: with the marker in the source and with addr2line's answer for the logged
// address. The first shows that the right line was logged, the second that address and line belong
// together.
void ExpectBlockMatchesAddr2Line(const ExceptBlock& block, unsigned long long base, const std::string& marker,
                                 const std::string& procedure) {
  const auto& f = block.Fields;
  ASSERT_TRUE(f.count("Addresse")) << "no address row";
  EXPECT_EQ(f.at("Quelldatei"), "foundation/tests/tools/CrashProgram.cpp");
  EXPECT_EQ(f.at("Zeile"), std::to_string(MarkerLine(marker)));
  EXPECT_EQ(f.at("Methode"), procedure);
  EXPECT_EQ(f.at("Klasse"), "<N/A>");

  unsigned long long address = std::stoull(f.at("Addresse"), nullptr, 16);
  // Both are unsigned, so an address below the base would wrap round in the subtraction further
  // down.
  ASSERT_GT(address, base);
  std::string file, function;
  int line = 0;
  AskAddr2Line(address - base, file, line, function);
  // addr2line may print a full path where the log has one relative to the source tree, so only the
  // end is compared. The size check comes first because the start position would wrap for a
  // shorter path.
  EXPECT_TRUE(file.size() >= f.at("Quelldatei").size() &&
              file.compare(file.size() - f.at("Quelldatei").size(), std::string::npos, f.at("Quelldatei")) == 0)
      << file;
  EXPECT_EQ(std::to_string(line), f.at("Zeile"));
  // Searched for rather than compared, since the demangled name can carry a namespace and
  // parameters.
  EXPECT_NE(function.find(procedure), std::string::npos) << function;
}

}  // namespace

TEST(FatalReport, DivisionByZeroIsLoggedWithItsLineAndEndsTheProgram) {
  VINDRAL_REQUIRE_TOOL("addr2line");
  CrashRun run = RunCrashProgram("divide");
  EXPECT_EQ(run.Result.ExitCode, -1);  // ended by the signal
  EXPECT_NE(run.Result.Errors.find("Division durch Null"), std::string::npos) << run.Result.Errors;
  ASSERT_EQ(run.Blocks.size(), 1u);
  EXPECT_EQ(run.Blocks[0].Fields["Typ"], "EDivByZero ( EIntError )");
  EXPECT_EQ(run.Blocks[0].Fields["Nachricht"], "Division durch Null");
  ExpectBlockMatchesAddr2Line(run.Blocks[0], run.Base, "divide", "DivideByZero");
}

TEST(FatalReport, NullPointerWriteIsAnAccessViolationAtItsLine) {
  VINDRAL_REQUIRE_TOOL("addr2line");
  CrashRun run = RunCrashProgram("null");
  EXPECT_EQ(run.Result.ExitCode, -1);
  ASSERT_EQ(run.Blocks.size(), 1u);
  EXPECT_EQ(run.Blocks[0].Fields["Typ"], "EAccessViolation ( EExternal )");
  // Sixteen zeros are a 64-bit null pointer; the word before them tells a write from a read.
  EXPECT_NE(run.Blocks[0].Fields["Nachricht"].find("Schreiben von Adresse 0000000000000000"), std::string::npos);
  ExpectBlockMatchesAddr2Line(run.Blocks[0], run.Base, "null", "WriteThroughNull");
}

TEST(FatalReport, UncaughtThrowIsLoggedByTheCatchBlockAndByTheTerminateHandler) {
  VINDRAL_REQUIRE_TOOL("addr2line");
  CrashRun run = RunCrashProgram("throw");
  EXPECT_EQ(run.Result.ExitCode, -1);  // abort
  ASSERT_EQ(run.Blocks.size(), 2u);
  // Both blocks must name the line of the throw, not the place where the exception was caught or
  // the program ended.
  for (const ExceptBlock& block : run.Blocks) {
    EXPECT_EQ(block.Fields.at("Typ"), "std::invalid_argument ( std::logic_error )");
    EXPECT_EQ(block.Fields.at("Nachricht"), "Kein gültiger Wert");
    ExpectBlockMatchesAddr2Line(block, run.Base, "throw", "RaiseConversionError");
  }
  // HandleException names the handler as the sender; the terminate handler none.
  EXPECT_EQ(run.Blocks[0].Fields["Aufrufer Klasse"], "TKRXDebug > IKRXDebug");
  // The order matters: the catch block logs first, the terminate handler after it.
  EXPECT_EQ(run.Blocks[1].Fields["Aufrufer Klasse"], "<N/A>");
}

TEST(FatalReport, HandledExceptionLeavesTheProgramRunning) {
  CrashRun run = RunCrashProgram("catch");
  EXPECT_EQ(run.Result.ExitCode, 0);
  EXPECT_NE(run.Result.Output.find("raise again"), std::string::npos);
  ASSERT_EQ(run.Blocks.size(), 1u);
  std::string log = ReadFileBytes(TestFolder() / "tmp" / "krx_crash_program.log");
  EXPECT_EQ(log.rfind("FEHLERPROTOKOLL : krx_crash_program um ", 0), 0u);
  // The call stack names the catching procedure and stops at main.
  EXPECT_NE(log.find("foundation/tests/tools/CrashProgram.cpp("), std::string::npos);
  // _start is the entry code that runs before main, so its name would mean the stack was followed
  // too far.
  EXPECT_EQ(log.find("_start"), std::string::npos);
}

TEST(FatalReport, ASharedLibraryWithItsOwnHandlerNamesItsOwnLines) {
  // Unlike the other tests, this one loads the code into the test process itself. RTLD_NOW
  // resolves the functions at once, so a missing one fails here and not during the call.
  void* library = dlopen((std::string(VINDRAL_BINARY_DIR) + "/bin/libkrx_handler_library.so").c_str(), RTLD_NOW);
  ASSERT_NE(library, nullptr) << dlerror();
  auto fault = reinterpret_cast<const char* (*)()>(dlsym(library, "KrxLibraryFault"));
  ASSERT_NE(fault, nullptr);
  std::ifstream source(std::string(VINDRAL_TEST_SOURCE_DIR) + "/tools/HandlerLibrary.cpp");
  int line = 0;
  std::string text;
  for (int n = 1; std::getline(source, text); ++n)
    if (text.find("// fault: library") != std::string::npos) line = n;
  EXPECT_EQ(std::string(fault()),
            "foundation/tests/tools/HandlerLibrary.cpp:" + std::to_string(line) + ":RaiseInLibrary");
}
