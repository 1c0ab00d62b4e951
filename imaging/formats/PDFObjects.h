#pragma once
// A small model of PDF values for the PDF writer: references, booleans,
// numbers, strings, names, arrays, dictionaries and streams, each writing
// its own PDF text, and the document helpers that number objects and write
// the header, the body, the cross-reference table and the trailer.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/Streams.h"

namespace vindral {

class TPxPDFObject {
 public:
  TPxPDFObject() = default;
  virtual ~TPxPDFObject() = default;
  TPxPDFObject(const TPxPDFObject&) = delete;
  TPxPDFObject& operator=(const TPxPDFObject&) = delete;

  // 0 for a direct object, else the number given by PDFAddObject.
  int ObjectNumber = 0;
  // Where the object's text starts; for numbered objects, after the body is
  // written, where its "obj" line starts.
  int64_t Position = 0;
  // Not freed by the array or dictionary that holds it.
  bool Shared = false;

  virtual void Write(TStream& Stream) = 0;
};

class TPxPDFRefObject : public TPxPDFObject {
 public:
  TPxPDFRefObject(int ANumber, int AGeneration) : Number(ANumber), Generation(AGeneration) {}
  int Number, Generation;
  void Write(TStream& Stream) override;
};

class TPxPDFBooleanObject : public TPxPDFObject {
 public:
  explicit TPxPDFBooleanObject(bool AValue) : Value(AValue) {}
  bool Value;
  void Write(TStream& Stream) override;
};

class TPxPDFNumericObject : public TPxPDFObject {
 public:
  explicit TPxPDFNumericObject(double AValue) : Value(AValue) {}
  double Value;
  void Write(TStream& Stream) override;
};

// Value holds the string's bytes as they go into the file.
class TPxPDFStringObject : public TPxPDFObject {
 public:
  explicit TPxPDFStringObject(std::string Text) : Value(std::move(Text)) {}
  std::string Value;
  void Write(TStream& Stream) override;
};

class TPxPDFNameObject : public TPxPDFObject {
 public:
  explicit TPxPDFNameObject(std::string Name) : Value(std::move(Name)) {}
  std::string Value;  // without the leading "/"
  void Write(TStream& Stream) override;
};

class TPxPDFArrayObject : public TPxPDFObject {
 public:
  TPxPDFArrayObject() = default;
  ~TPxPDFArrayObject() override;
  std::vector<TPxPDFObject*> Items;  // owned unless Shared
  TPxPDFArrayObject* Add(TPxPDFObject* Item) {
    Items.push_back(Item);
    return this;
  }
  void Write(TStream& Stream) override;
};

class TPxPDFDictionaryObject : public TPxPDFObject {
 public:
  TPxPDFDictionaryObject() = default;
  ~TPxPDFDictionaryObject() override;
  // Keys without "/", in insertion order; duplicates are not checked.
  std::vector<std::pair<std::string, TPxPDFObject*>> Items;  // owned unless Shared
  TPxPDFDictionaryObject* Add(const std::string& Key, TPxPDFObject* Value) {
    Items.emplace_back(Key, Value);
    return this;
  }
  void Insert(size_t Index, const std::string& Key, TPxPDFObject* Value) {
    Items.insert(Items.begin() + static_cast<std::ptrdiff_t>(std::min(Index, Items.size())), {Key, Value});
  }
  TPxPDFObject* Find(const std::string& Key) const;
  void Write(TStream& Stream) override;
};

class TPxPDFStreamObject : public TPxPDFObject {
 public:
  TPxPDFStreamObject();
  static TPxPDFStreamObject* CreateFromData(const void* Data, int64_t Length);
  ~TPxPDFStreamObject() override;
  std::vector<uint8_t> Data;
  int64_t DataLength = 0;
  TPxPDFDictionaryObject* Dictionary;  // owned; created with Length 0
  void Write(TStream& Stream) override;
};

// A PDF string in the file's bytes for a UTF-8 text: the text itself when it
// is ASCII, else UTF-16BE behind the byte order mark FE FF.
std::string PDFTextString(const std::string& Utf8Text);

void PDFWriteHeader(TStream& Stream);
// Appends Obj and numbers it with the list's new count.
void PDFAddObject(std::vector<TPxPDFObject*>& Objects, TPxPDFObject* Obj);
void PDFWriteObjects(TStream& Stream, std::vector<TPxPDFObject*>& Objects);
void PDFWriteXRef(TStream& Stream, std::vector<TPxPDFObject*>& Objects, TPxPDFObject& Info);

}  // namespace vindral
