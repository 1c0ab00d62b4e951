#pragma once
// TPxTagsHandler: the EXIF maker note of an image (tag 37500), a camera
// maker's own directory inside the EXIF block. Reading recognises the
// maker's layout (signature, header, byte order, what offsets count from),
// and rebuilds the directory into a self-contained little-endian form (the
// entries followed by their values) that survives moving the note to another
// file; writing lays it out again in the maker's form. Both directions use
// the same layout rules, so a note written here reads back the same.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/Streams.h"

namespace vindral {

struct TPxEXIFMakerNoteDeviceInfo {
  std::string Signature;  // compared with the start of the note
  // 0: offsets count from the enclosing TIFF header; 1: from the note's own header.
  int OffsetMode = 0;
  // 0: the directory follows the signature; 1: an 8-byte TIFF header follows
  // it; 2: a 4-byte little-endian offset follows it, giving the directory's
  // position from the start of the note.
  int HeaderKind = 0;
  uint8_t Header[8] = {};
  // 0: that of the enclosing EXIF; 1: that of the note's header; 2: little-endian; 3: big-endian.
  int ByteOrder = 0;
};

struct TPxMakerNoteEntry {
  uint16_t Tag = 0;
  uint16_t Type = 0;
  uint32_t Count = 0;
  uint32_t Value = 0;  // inline value bytes (little-endian) or the offset in Directory()
};

class TPxTagsHandler : public TObject {
 public:
  std::string ClassName() const override { return "TPxTagsHandler"; }

  // Reads a note of Size bytes at the stream's position; the position is
  // the note's offset in the frame of the enclosing TIFF header. A note in a
  // layout that does not fit leaves the handler empty.
  void ReadFromStream(TStream& Stream, int64_t Size, bool LittleEndian);
  // Writes the note in the maker's layout at the stream's position (offsets
  // counted in the stream's frame). Returns the bytes written, or 0 (and the
  // stream back at the start) for a note of 65001 bytes or more.
  int WriteToStream(TStream& Stream);
  void Clear();
  void Assign(const TPxTagsHandler* Source);
  // Loads the entry table from the rebuilt directory.
  void LoadEntries();

  bool IsEmpty() const { return FDirectory.empty(); }
  const std::vector<uint8_t>& Raw() const { return FRaw; }
  const TPxEXIFMakerNoteDeviceInfo& DeviceInfo() const { return FDevice; }
  // The rebuilt directory: 2-byte count, the entries, then the values, little-endian.
  const std::vector<uint8_t>& Directory() const { return FDirectory; }

  int EntryCount() const { return static_cast<int>(FEntries.size()); }
  const TPxMakerNoteEntry& Entry(int Index) const { return FEntries.at(static_cast<size_t>(Index)); }
  int IndexOf(uint16_t Tag) const;
  // The value bytes of an entry (little-endian elements).
  std::vector<uint8_t> EntryData(int Index) const;
  // Element Index of an integer (or rational, as a quotient) entry; Default when missing.
  int64_t GetInteger(uint16_t Tag, uint32_t Index = 0, int64_t Default = 0) const;
  // The text of an ASCII or UNDEFINED entry, without trailing zeros.
  std::string GetString(uint16_t Tag) const;

  // The built-in device table.
  static const std::vector<TPxEXIFMakerNoteDeviceInfo>& Devices();

  // A note kept in its maker's layout moves from stream position From to To
  // (positions in the frame of the enclosing TIFF header, whose byte order
  // LittleEndian gives): the offsets that count from that header and point
  // into the note move with it. Notes whose offsets count from their own
  // header, and notes in a layout that does not fit, stay as they are.
  static void MoveNote(std::vector<uint8_t>& Note, int64_t From, int64_t To, bool LittleEndian);

 private:
  std::vector<uint8_t> FRaw;
  TPxEXIFMakerNoteDeviceInfo FDevice;
  std::vector<uint8_t> FDirectory;
  std::vector<TPxMakerNoteEntry> FEntries;
};

}  // namespace vindral
