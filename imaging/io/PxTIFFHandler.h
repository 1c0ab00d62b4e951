#pragma once
// TPxTIFFHandler: a TIFF directory editor. It loads every page (IFD) of a
// TIFF structure with all tag values, its sub-directories (EXIF, GPS,
// interoperability) and the image data blocks into memory, lets tags be
// found, set, deleted and copied between structures of the same byte order,
// and writes all pages or one page back as a new TIFF.
//
// Every offset, count and size read from a file is checked against the
// stream before anything is allocated; sub-directories and the page chain
// are followed only to directories not seen before, so a file whose links
// form a cycle loads its pages once.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/Streams.h"

namespace vindral {

struct TPxTIFFTag {
  uint16_t Tag = 0;
  uint16_t Type = 0;
  uint32_t Count = 0;
  uint8_t Inline[4] = {};     // the value field as stored, in the handler's byte order
  std::vector<uint8_t> Data;  // a value longer than 4 bytes, in the handler's byte order
  bool IsSubIFD = false;
  std::vector<TPxTIFFTag> SubIFD;  // the entries of a sub-directory tag
  bool IsDataBlock = false;
  std::vector<std::vector<uint8_t>> Blocks;  // the data an offset tag (strips, tiles, ...) points to
};
using TPxTIFFTagList = std::vector<TPxTIFFTag>;

class TPxTIFFHandler : public TObject {
 public:
  TPxTIFFHandler() = default;
  // A missing or unreadable file gives a handler without pages.
  static TPxTIFFHandler CreateFromFile(const std::string& FileName);
  static TPxTIFFHandler CreateFromStream(TStream& Stream);
  std::string ClassName() const override { return "TPxTIFFHandler"; }

  // Reads the TIFF at the stream's position (offsets count from there).
  // False when it is not TIFF; a file that breaks off keeps the pages read.
  bool ReadStream(TStream& Stream);

  bool BigEndian() const { return FBigEndian; }
  uint16_t Version() const { return FVersion; }
  int PageCount() const { return static_cast<int>(FPages.size()); }
  TPxTIFFTagList& Page(int PageIndex) { return FPages.at(static_cast<size_t>(PageIndex)); }
  const TPxTIFFTagList& Page(int PageIndex) const { return FPages.at(static_cast<size_t>(PageIndex)); }

  // The index of the tag in the page, or -1.
  int FindTag(int PageIndex, uint16_t TagId) const;
  // Element Index of the tag as an integer (rationals: numerator divided by
  // denominator); 0 when the tag or the element is missing.
  int64_t GetInteger(const TPxTIFFTagList& Tags, uint16_t TagId, uint32_t Index) const;
  // Replaces the tag by a one-element value of Type (ASCII: the text and its
  // terminating zero; rationals as Value x 10000 / 10000).
  void SetTag(TPxTIFFTagList& Tags, uint16_t TagId, double Value, uint16_t Type);
  void SetTag(TPxTIFFTagList& Tags, uint16_t TagId, const std::string& Value, uint16_t Type);
  void DeleteTag(int PageIndex, int TagIndex);
  void DeletePage(int PageIndex);
  // Copies the tag (with its value, sub-directory or data blocks) into the
  // destination page, replacing a tag of the same id. Nothing happens
  // between handlers of different byte order or for indexes outside the lists.
  void CopyTag(int SrcPageIndex, int SrcTagIndex, const TPxTIFFHandler& Source, int DstPageIndex);

  // Writes every page (PageIndex outside the list) or only that page at the
  // stream's position.
  void WriteStream(TStream& Stream, int PageIndex) const;
  // Writes into a new file beside FileName and puts it in FileName's place
  // only when everything was written, so a failed write never destroys the
  // file being edited.
  void WriteFile(const std::string& FileName, int PageIndex) const;

  // Bytes of one value of a field type (0 for types outside 1..12).
  static int TypeSize(uint16_t Type);

 private:
  std::vector<TPxTIFFTagList> FPages;
  bool FBigEndian = false;
  uint16_t FVersion = 42;
};

}  // namespace vindral
