#include "foundation/crash/KRX_MapFile.h"

#include <dlfcn.h>
#include <strings.h>
#include <unwind.h>

#include <filesystem>
#include <fstream>

#include "foundation/files/ExeDataEnd.h"
#include "foundation/files/FileProperties.h"
#include "foundation/files/Paths.h"

namespace vindral {

namespace {

constexpr uint32_t kCodeStart = 0x1000;
constexpr size_t kMaxFrames = 128;

struct WalkState {
  std::vector<uintptr_t>* Ips;
  std::vector<uintptr_t>* Cfas;
  std::vector<bool>* Exact;
};

_Unwind_Reason_Code CollectFrame(struct _Unwind_Context* context, void* arg) {
  auto* state = static_cast<WalkState*>(arg);
  int beforeInstruction = 0;
  uintptr_t ip = _Unwind_GetIPInfo(context, &beforeInstruction);
  if (ip == 0) return _URC_END_OF_STACK;
  state->Ips->push_back(ip);
  state->Cfas->push_back(_Unwind_GetCFA(context));
  state->Exact->push_back(beforeInstruction != 0);
  return state->Ips->size() >= kMaxFrames ? _URC_END_OF_STACK : _URC_NO_REASON;
}

}  // namespace

uintptr_t TKRXMapFile::ProgramBase() {
  static const uintptr_t base = [] {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&TKRXMapFile::ProgramBase), &info) == 0) return uintptr_t(0);
    return reinterpret_cast<uintptr_t>(info.dli_fbase);
  }();
  return base;
}

bool TKRXMapFile::ProgramKey(uintptr_t Address, uint32_t& Key) {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(Address), &info) == 0) return false;
  uintptr_t base = reinterpret_cast<uintptr_t>(info.dli_fbase);
  if (base == 0 || base != ProgramBase()) return false;
  Key = static_cast<uint32_t>(Address - base - kCodeStart);
  return true;
}

std::string TKRXMapFile::ProgramFile() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&TKRXMapFile::ProgramBase), &info) != 0 && info.dli_fname && *info.dli_fname) {
    // A shared library names its own file; the program's own entry may be
    // only the name it was started by.
    std::error_code error;
    std::filesystem::path path = std::filesystem::canonical(info.dli_fname, error);
    std::string program = ModuleFileName();
    if (!error && path.string() != program && path.filename().string().find(".so") != std::string::npos)
      return path.string();
  }
  return ModuleFileName();
}

void TKRXMapFile::Load(const std::string& Name) {
  std::string file = ProgramFile();
  LoadFrom(file, GetExeDataEnd(file), Name);
}

void TKRXMapFile::LoadFrom(const std::string& ProgramFile, uint64_t DataEnd, const std::string& Name) {
  if (Name == LoadedName && Loaded) return;
  ClearTables();
  Loaded = false;
  LastKey = 0;
  FLastWasForeign = false;
  SetNotFound();
  try {
    TCompressedMemoryStream stream;
    std::error_code error;
    int64_t programSize = ProgramFile.empty() ? -1 : FileSize(ProgramFile);
    if (DataEnd > 0 && programSize > 0 && DataEnd < static_cast<uint64_t>(programSize)) {
      std::ifstream program(ProgramFile, std::ios::binary);
      if (program && program.seekg(static_cast<std::streamoff>(DataEnd)) &&
          static_cast<uint64_t>(program.tellg()) == DataEnd) {
        // Sized once: the steps of a growing buffer, freed on a loader
        // thread, would stay resident for the rest of the run.
        stream.Data().reserve(static_cast<size_t>(programSize) - DataEnd);
        CopyStream(program, stream, -1);
      }
    }
    if (stream.Size() == 0 && !Name.empty() && std::filesystem::is_regular_file(Name, error)) {
      std::ifstream file(Name, std::ios::binary);
      uintmax_t size = std::filesystem::file_size(Name, error);
      if (!error) stream.Data().reserve(static_cast<size_t>(size));
      if (file) CopyStream(file, stream, 0);
    }
    if (LoadData(stream)) LoadedName = Name;
  } catch (...) {
    // Damaged or missing data: the handler works without debug information.
  }
}

bool TKRXMapFile::LoadData(TCompressedMemoryStream& Stream) {
  ClearTables();
  Loaded = false;
  LastKey = 0;
  FLastWasForeign = false;
  SetNotFound();
  if (Stream.Size() == 0) return false;
  try {
    Stream.Inflate();
    if (Stream.ReadString() != kKrxMagic) return false;
    Loaded = Segments.LoadFromStream(Stream) && Adresses.LoadFromStream(Stream) && LineTables.LoadFromStream(Stream);
  } catch (...) {
    Loaded = false;
  }
  return Loaded;
}

void TKRXMapFile::ClearTables() {
  Segments.Clear();
  Adresses.Clear();
  LineTables.ShareUnitNames(Segments);
}

void TKRXMapFile::SetNotFound() {
  UnitName = kKrxUnknown;
  ProcName = kKrxUnknown;
  ProcAddress = 0;
  LineNumber = -1;
}

void TKRXMapFile::Lookup(uintptr_t Address) {
  if (!Loaded) return;
  uint32_t key = 0;
  if (!ProgramKey(Address, key)) {
    // Code of a system library: its offsets mean nothing in our tables.
    SetNotFound();
    FLastWasForeign = true;
    return;
  }
  LookupKey(key);
}

void TKRXMapFile::LookupKey(uint32_t Key) {
  if (!Loaded) return;
  if (Key == LastKey && !FLastWasForeign) return;
  LastKey = Key;
  FLastWasForeign = false;

  int segment = Segments.IndexOf(Key);
  std::string_view unit = segment >= 0 ? Segments.Items(segment).UnitName : std::string_view(kKrxUnknown);
  UnitName = unit;

  int procedure = Adresses.IndexOf(Key);
  if (procedure >= 0) {
    TAdress entry = Adresses.Items(procedure);
    ProcName = entry.ProcName;
    ProcAddress = entry.Address;
  } else {
    ProcName = kKrxUnknown;
    ProcAddress = 0;
  }

  // Every table of the unit is scanned; a later one that finds a line wins.
  LineNumber = -1;
  for (int t = 0; t < LineTables.Count(); ++t) {
    TLine table = LineTables.Items(t);
    if (table.UnitName != unit) continue;
    for (size_t i = 0; i < table.Addresses.size(); ++i) {
      uint32_t address = table.Addresses[i];
      if (address == Key) {
        LineNumber = table.LineNumbers[i];
        break;
      }
      if (address > Key) {
        if (i > 0) LineNumber = table.LineNumbers[i - 1];
        break;
      }
    }
  }
}

bool TKRXMapFile::StartWalk() {
  std::vector<uintptr_t> ips, cfas;
  std::vector<bool> exact;
  WalkState state{&ips, &cfas, &exact};
  _Unwind_Backtrace(&CollectFrame, &state);
  FFrames.clear();
  for (size_t i = 0; i < ips.size(); ++i) FFrames.push_back({ips[i], cfas[i], exact[i]});
  // Frame 0 is this function; its caller is the frame the walk starts with.
  FFrameIndex = 1;
  return EnterFrame();
}

bool TKRXMapFile::NextFrame() {
  if (FFrameIndex >= FFrames.size()) return false;
  // Beyond main lies only the C library's start code.
  if (ProcName == "main") {
    FFrameIndex = FFrames.size();
    return false;
  }
  ++FFrameIndex;
  return EnterFrame();
}

bool TKRXMapFile::EnterFrame() {
  if (FFrameIndex >= FFrames.size()) {
    FramePtr = 0;
    ReturnAddress = 0;
    return false;
  }
  const Frame& frame = FFrames[FFrameIndex];
  FramePtr = frame.Cfa;
  ReturnAddress = frame.Ip;
  // A return address points behind the call, which may already be the next
  // line or, after a call that never returns, the next procedure.
  uintptr_t probe = frame.Exact ? frame.Ip : frame.Ip - 1;
  if (Loaded) {
    Lookup(probe);
  } else {
    SetNotFound();
  }
  return strcasecmp(ProcName.c_str(), "TlsLast") != 0;
}

}  // namespace vindral
