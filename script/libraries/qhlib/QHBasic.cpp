// Unit QHBasic: binary and Roman numbers, ticks, sleeping, console output.

#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "foundation/files/Paths.h"
#include "foundation/text/NumberNotations.h"
#include "script/engine/vsCompUnitsTypes.h"
#include "script/engine/vsHostErrors.h"
#include "script/libraries/qhlib/vsQHLibIntern.h"
#include "script/libraries/qhlib/vsQHUnits.h"

namespace vindral::qhlib {

namespace {

// The system's beep: the terminal's bell where there is one; a program
// without a terminal has no beep of its own.
void SystemBeep() {
  // The bell goes to stderr, so it does not mix with text that WriteLn sends to stdout.
  if (isatty(STDERR_FILENO)) std::fputc('\a', stderr);
}

// Milliseconds since the system started, wrapping as a 32-bit count does.
int32_t TickCount() {
  // CLOCK_BOOTTIME also counts the time the machine was suspended, which CLOCK_MONOTONIC leaves
  // out.
  timespec T{};
  clock_gettime(CLOCK_BOOTTIME, &T);
  // The sum is formed in 64 bits and cut afterwards. The script's Integer turns negative after
  // 2147483647 ms, about 24.8 days, and the count passes 0 again after about 49.7 days, so only
  // differences between two ticks are meaningful.
  const uint64_t AMs = uint64_t(T.tv_sec) * 1000u + uint64_t(T.tv_nsec) / 1000000u;
  return int32_t(uint32_t(AMs));
}

}  // namespace

void DeclareBasic(TvsUnit& U, const bool& AIsConsole) {
  TvsRecord& APoint = U.AddRecord("TPoint");
  APoint.AddMember("X", "Integer");
  APoint.AddMember("Y", "Integer");
  TvsRecord& ARect = U.AddRecord("TRect");
  for (const char* M : {"Left", "Top", "Right", "Bottom"}) ARect.AddMember(M, "Integer");

  // The handler keeps the address, not the value: IsConsole follows later changes of the caller's
  // variable, which has to outlive the unit.
  const bool* Console = &AIsConsole;
  // Dec subtracts in unsigned arithmetic because signed overflow is undefined in C++: -2147483648
  // less 1 wraps to 2147483647.
  AddFunctions(
      U,
      {
          {"Beep", {}, "", [](TProgramInfo&) { SystemBeep(); }},
          {"BinToInt",
           {{"Bin", "String"}, TvsParam::Var("Int", "Integer")},
           "Boolean",
           [](TProgramInfo& I) {
             int32_t AValue = 0;
             const bool AOk = BinToInt(Bytes(I, "Bin"), AValue);
             // Int is written only on success, so a text that cannot be read leaves the script's
             // variable as it was.
             if (AOk) I.SetValue("Int", Variant(AValue));
             Result(I, Variant(AOk));
           }},
          {"Dec",
           {TvsParam::Var("I", "Integer"), {"N", "Integer"}},
           "",
           [](TProgramInfo& I) { I.SetValue("I", Variant(int32_t(uint32_t(Int(I, "I")) - uint32_t(Int(I, "N"))))); }},
          {"ExeName", {}, "String", [](TProgramInfo& I) { ResultStr(I, ModuleFileName()); }},
          {"GetTickCount", {}, "Integer", [](TProgramInfo& I) { Result(I, Variant(TickCount())); }},
          {"IntToBin",
           {{"INum", "Integer"}, {"Digits", "Integer"}, {"Spaces", "Integer"}},
           "String",
           [](TProgramInfo& I) { ResultBytes(I, IntToBin(Int(I, "INum"), Int(I, "Digits"), Int(I, "Spaces"))); }},
          {"IntToRoman",
           {{"INum", "Integer"}},
           "String",
           [](TProgramInfo& I) { ResultBytes(I, IntToRoman(Int(I, "INum"))); }},
          {"IsConsole", {}, "Boolean", [Console](TProgramInfo& I) { Result(I, Variant(*Console)); }},
          {"RomanToInt",
           {{"RNum", "String"}},
           "Integer",
           [](TProgramInfo& I) { Result(I, Variant(RomanToInt(Bytes(I, "RNum")))); }},
          {"Sleep",
           {{"mSecs", "Integer"}},
           "",
           [](TProgramInfo& I) {
             const int32_t AMs = Int(I, "mSecs");
             // Zero and negative times return at once.
             if (AMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(AMs));
           }},
          {"WriteLn",
           {{"Text", "String"}},
           "",
           [](TProgramInfo& I) {
             const std::string AText = Str(I, "Text") + "\n";
             // The flush makes the line appear immediately even when stdout is a pipe or file. A
             // short write or failed flush reaches the script as EInOutError.
             if (std::fwrite(AText.data(), 1, AText.size(), stdout) != AText.size() || std::fflush(stdout) != 0)
               throw EHostError("EInOutError", "E/A-Fehler 105");
           }},
      });
}

}  // namespace vindral::qhlib
