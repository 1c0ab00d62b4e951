#pragma once
// Turns a code address of the running program into a unit (source file),
// procedure and line, from the debug-information data that the build puts
// beside the program file ("<program>.krx") or appends to it, and walks the
// stack frame by frame for the exception handler's call-stack text.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/crash/KRX_Defines.h"

namespace vindral {

inline constexpr const char* kKrxUnknown = "<Unbekannt>";

class TKRXMapFile {
 public:
  TKRXMapFile() { LineTables.ShareUnitNames(Segments); }

  // Loads the data appended to the module's file (the running program's),
  // else the file Name; nothing happens when Name is the name of the last
  // good load.
  void Load(const std::string& Name);
  // The same for a given program file whose section data end at DataEnd.
  void LoadFrom(const std::string& ProgramFile, uint64_t DataEnd, const std::string& Name);
  // Inflates and reads the data of a stream; whether they were complete.
  bool LoadData(TCompressedMemoryStream& Stream);

  // Sets UnitName, ProcName, ProcAddress and LineNumber for a code address
  // of the running process. Addresses outside the program's own module
  // (system libraries) are never looked up in its tables.
  void Lookup(uintptr_t Address);
  // The same for an offset from the start of the program's code.
  void LookupKey(uint32_t Key);

  // The stack walk: StartWalk takes the frame of its caller, NextFrame moves
  // one frame outward; both look the frame's return address up and return
  // False at the end of the frames (after the frame of main, or at the
  // procedure "TlsLast").
  [[gnu::noinline]] bool StartWalk();
  bool NextFrame();

  // Where the walk stands: the frame's canonical frame address and its
  // return address.
  uintptr_t FramePtr = 0;
  uintptr_t ReturnAddress = 0;

  std::string LoadedName;
  bool Loaded = false;
  TSegmentList Segments;
  TAdressList Adresses;
  TLineList LineTables;

  uint32_t LastKey = 0;
  std::string UnitName = kKrxUnknown;
  std::string ProcName = kKrxUnknown;
  uint32_t ProcAddress = 0;
  int32_t LineNumber = -1;

  // The load address of the module that holds this code (the program, or a
  // shared library that carries its own copy of the handler).
  static uintptr_t ProgramBase();
  // The file of that module.
  static std::string ProgramFile();
  // The offset of Address in the program's code, when it lies in the program.
  static bool ProgramKey(uintptr_t Address, uint32_t& Key);

 private:
  struct Frame {
    uintptr_t Ip = 0;
    uintptr_t Cfa = 0;
    bool Exact = false;  // the frame was interrupted by a signal: Ip is the faulting instruction
  };
  bool EnterFrame();
  void SetNotFound();
  void ClearTables();

  std::vector<Frame> FFrames;
  size_t FFrameIndex = 0;
  bool FLastWasForeign = false;
};

}  // namespace vindral
