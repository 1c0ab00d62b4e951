/*
 * Turns a tree of PDF values into file bytes and frames numbered objects as a complete PDF body.
 * Containers write their children recursively, and the Write methods store the stream position
 * where their text began. For the file helpers the order matters: objects are numbered first, then
 * header, bodies and cross-reference table are written, because the table reads the positions the
 * body pass left behind.
 */
#include "imaging/formats/PDFObjects.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace vindral {

namespace {

void Put(TStream& Stream, const std::string& Text) {
  Stream.Write(Text.data(), static_cast<int64_t>(Text.size()));
}

// Shared items survive their container, so something else must delete them. An unshared item may
// sit in one container only, or it would be deleted twice.
void FreeItem(TPxPDFObject* Item) {
  if (Item && !Item->Shared) delete Item;
}

}  // namespace

void TPxPDFRefObject::Write(TStream& Stream) {
  Position = Stream.Position();
  Put(Stream, std::to_string(Number) + " " + std::to_string(Generation) + " R");
}

void TPxPDFBooleanObject::Write(TStream& Stream) {
  Position = Stream.Position();
  Put(Stream, Value ? "true" : "false");
}

void TPxPDFNumericObject::Write(TStream& Stream) {
  Position = Stream.Position();
  // to_chars ignores the locale: the decimal separator is always ".".
  char AText[64];
  // Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 is written as 0.3.
  const auto AResult = std::to_chars(AText, AText + sizeof AText, Value, std::chars_format::general, 15);
  Put(Stream, std::string(AText, AResult.ptr));
}

void TPxPDFStringObject::Write(TStream& Stream) {
  Position = Stream.Position();
  std::string AOut = "(";
  for (char AC : Value) {
    switch (AC) {
      case '\b':
        AOut += "\\b";
        break;
      case '\t':
        AOut += "\\t";
        break;
      case '\n':
        AOut += "\\n";
        break;
      case '\f':
        AOut += "\\f";
        break;
      // A bare carriage return inside a literal string would be read back as a line feed, so it
      // has to be escaped. This also protects UTF-16 text, whose bytes can take any of these
      // values.
      case '\r':
        AOut += "\\r";
        break;
      case '(':
      case ')':
      case '\\':
        AOut += '\\';
        AOut += AC;
        break;
      default:
        AOut += AC;
    }
  }
  Put(Stream, AOut + ")");
}

void TPxPDFNameObject::Write(TStream& Stream) {
  Position = Stream.Position();
  std::string AOut = "/";
  // The unsigned type matters: a negative char would print as eight hex digits and be cut off by
  // AHex. A space becomes #20.
  for (unsigned char AC : Value) {
    if (AC < '!' || AC > '~') {
      char AHex[4];
      std::snprintf(AHex, sizeof AHex, "#%02X", AC);
      AOut += AHex;
    } else {
      AOut += static_cast<char>(AC);
    }
  }
  Put(Stream, AOut);
}

TPxPDFArrayObject::~TPxPDFArrayObject() {
  for (TPxPDFObject* AItem : Items) FreeItem(AItem);
}

void TPxPDFArrayObject::Write(TStream& Stream) {
  Position = Stream.Position();
  Put(Stream, "[");
  for (TPxPDFObject* AItem : Items) {
    AItem->Write(Stream);
    Put(Stream, " ");
  }
  Put(Stream, "]");
}

TPxPDFDictionaryObject::~TPxPDFDictionaryObject() {
  for (auto& AItem : Items) FreeItem(AItem.second);
}

// Returns the first match, still owned by the dictionary, or null when the key is absent.
TPxPDFObject* TPxPDFDictionaryObject::Find(const std::string& Key) const {
  for (const auto& AItem : Items)
    if (AItem.first == Key) return AItem.second;
  return nullptr;
}

void TPxPDFDictionaryObject::Write(TStream& Stream) {
  Position = Stream.Position();
  Put(Stream, "<< ");
  for (auto& AItem : Items) {
    Put(Stream, "/" + AItem.first + " ");
    AItem.second->Write(Stream);
    Put(Stream, "\n");
  }
  Put(Stream, ">>");
}

TPxPDFStreamObject::TPxPDFStreamObject() : Dictionary(new TPxPDFDictionaryObject) {
  Dictionary->Add("Length", new TPxPDFNumericObject(0));
}

TPxPDFStreamObject* TPxPDFStreamObject::CreateFromData(const void* Data, int64_t Length) {
  auto* AObj = new TPxPDFStreamObject;
  const auto* ABytes = static_cast<const uint8_t*>(Data);
  // The bytes are copied, so the caller keeps its buffer; a zero or negative length gives an empty
  // stream.
  if (Length > 0) AObj->Data.assign(ABytes, ABytes + Length);
  AObj->DataLength = Length > 0 ? Length : 0;
  return AObj;
}

TPxPDFStreamObject::~TPxPDFStreamObject() {
  delete Dictionary;
}

void TPxPDFStreamObject::Write(TStream& Stream) {
  Position = Stream.Position();
  // Length is rebuilt at each write, so DataLength may change after construction, but it must not
  // exceed the size of Data. The line break before "endstream" is not counted.
  for (auto& AItem : Dictionary->Items)
    if (AItem.first == "Length") {
      FreeItem(AItem.second);
      AItem.second = new TPxPDFNumericObject(static_cast<double>(DataLength));
    }
  Dictionary->Write(Stream);
  Put(Stream, "\nstream\n");
  if (DataLength > 0) Stream.Write(Data.data(), DataLength);
  Put(Stream, "\nendstream");
}

std::string PDFTextString(const std::string& Utf8Text) {
  if (std::all_of(Utf8Text.begin(), Utf8Text.end(), [](char AC) { return static_cast<unsigned char>(AC) < 128; }))
    return Utf8Text;
  std::string AOut = "\xFE\xFF";
  auto APut16 = [&](uint32_t AUnit) {
    AOut += static_cast<char>(AUnit >> 8);
    AOut += static_cast<char>(AUnit & 0xFF);
  };
  const auto* AP = reinterpret_cast<const unsigned char*>(Utf8Text.data());
  const size_t AN = Utf8Text.size();
  for (size_t AI = 0; AI < AN;) {
    uint32_t ACode = AP[AI];
    int AMore = ACode >= 0xF0 ? 3 : ACode >= 0xE0 ? 2 : ACode >= 0xC0 ? 1 : 0;
    if (ACode >= 0x80 && ACode < 0xC0) AMore = -1;
    // Strips the length marker from the lead byte: C3 A9 gives 3, then 3 << 6 | 29 hex = E9.
    if (AMore > 0) ACode &= 0x3F >> AMore;
    ++AI;
    for (int AK = 0; AK < AMore; ++AK, ++AI) {
      // AI stays on the offending byte, which is then decoded as a new start: C3 41 yields FFFD
      // and "A".
      if (AI >= AN || (AP[AI] & 0xC0) != 0x80) {
        AMore = -1;
        break;
      }
      ACode = ACode << 6 | (AP[AI] & 0x3F);
    }
    // Broken sequences become the replacement character.
    if (AMore < 0 || ACode > 0x10FFFF) ACode = 0xFFFD;
    if (ACode >= 0x10000) {
      // Splits into a surrogate pair: 1F600 less 10000 is F600, giving D83D and DE00.
      ACode -= 0x10000;
      APut16(0xD800 | (ACode >> 10));
      APut16(0xDC00 | (ACode & 0x3FF));
    } else {
      APut16(ACode);
    }
  }
  return AOut;
}

void PDFWriteHeader(TStream& Stream) {
  Put(Stream, "%PDF-1.4\n%\xC8\xD2\xF0\xFE\n");
}

void PDFAddObject(std::vector<TPxPDFObject*>& Objects, TPxPDFObject* Obj) {
  Objects.push_back(Obj);
  Obj->ObjectNumber = static_cast<int>(Objects.size());
}

void PDFWriteObjects(TStream& Stream, std::vector<TPxPDFObject*>& Objects) {
  for (TPxPDFObject* AObj : Objects) {
    const int64_t AP = Stream.Position();
    Put(Stream, std::to_string(AObj->ObjectNumber) + " 0 obj\n");
    AObj->Write(Stream);
    Put(Stream, "\nendobj\n");
    // Set after Write, which has just stored the start of the value instead of its "obj" line.
    AObj->Position = AP;
  }
}

void PDFWriteXRef(TStream& Stream, std::vector<TPxPDFObject*>& Objects, TPxPDFObject& Info) {
  const int64_t AX = Stream.Position();
  // One more than the list, for the free entry 0: three objects give 4.
  const std::string ACount = std::to_string(Objects.size() + 1);
  Put(Stream, "xref\n0 " + ACount + "\n0000000000 65535 f \n");
  for (TPxPDFObject* AObj : Objects) {
    char AEntry[32];
    // Readers rely on entries of exactly 20 bytes, hence the space before the line feed. Rows
    // carry no number, so list order must match the object numbers.
    std::snprintf(AEntry, sizeof AEntry, "%010lld 00000 n \n", static_cast<long long>(AObj->Position));
    Put(Stream, AEntry);
  }
  // The root is fixed as object 1, so the catalog must be added first, and Info must already be
  // numbered.
  Put(Stream, "trailer\n<< /Size " + ACount + "\n/Root 1 0 R\n/Info " + std::to_string(Info.ObjectNumber) +
                  " 0 R\n>>\nstartxref\n" + std::to_string(AX) + "\n%%EOF\n");
}

}  // namespace vindral
