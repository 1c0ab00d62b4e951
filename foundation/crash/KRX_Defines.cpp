#include "foundation/crash/KRX_Defines.h"

namespace vindral {

namespace {

// A count read from the data is never trusted for an allocation: the loops
// below end at the first record that runs past the end of the data.
bool ReadTag(TCompressedMemoryStream& stream, const char* tag) {
  return stream.ReadString() == tag;
}

}  // namespace

int TSegmentList::Add(uint32_t Start, uint32_t Length, const std::string& UnitName) {
  FItems.push_back({Start, Length, UnitName});
  return Count() - 1;
}

bool TSegmentList::LoadFromStream(TCompressedMemoryStream& Stream) {
  try {
    if (!ReadTag(Stream, kKrxSegmentTag)) return false;
    int32_t count = Stream.ReadInt32();
    for (int32_t i = 0; i < count; ++i) {
      uint32_t start = static_cast<uint32_t>(Stream.ReadInt32());
      uint32_t length = static_cast<uint32_t>(Stream.ReadInt32());
      Add(start, length, Stream.ReadString());
    }
    return true;
  } catch (...) {
    return false;
  }
}

int TAdressList::Add(uint32_t Address, const std::string& ProcName) {
  FItems.push_back({Address, ProcName});
  return Count() - 1;
}

bool TAdressList::LoadFromStream(TCompressedMemoryStream& Stream) {
  try {
    if (!ReadTag(Stream, kKrxAddressTag)) return false;
    int32_t count = Stream.ReadInt32();
    for (int32_t i = 0; i < count; ++i) {
      uint32_t address = static_cast<uint32_t>(Stream.ReadInt32());
      Add(address, Stream.ReadString());
    }
    return true;
  } catch (...) {
    return false;
  }
}

int TLineList::Add(const std::string& UnitName) {
  FItems.push_back(TLine{UnitName, {}, {}});
  return Count() - 1;
}

void TLineList::AddLine(int Index, int32_t LineNumber, uint32_t Address) {
  TLine& table = FItems.at(static_cast<size_t>(Index));
  table.LineNumbers.Add(LineNumber);
  table.Addresses.Add(static_cast<int32_t>(Address));
}

bool TLineList::LoadFromStream(TCompressedMemoryStream& Stream) {
  try {
    if (!ReadTag(Stream, kKrxLineTag)) return false;
    int32_t count = Stream.ReadInt32();
    for (int32_t i = 0; i < count; ++i) {
      int index = Add(Stream.ReadString());
      int32_t entries = Stream.ReadInt32();
      for (int32_t j = 0; j < entries; ++j) {
        int32_t line = Stream.ReadInt32();
        AddLine(index, line, static_cast<uint32_t>(Stream.ReadInt32()));
      }
    }
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace vindral
