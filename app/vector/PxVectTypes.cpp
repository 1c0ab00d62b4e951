/*
 * Holds the byte-level side of the vector object types: face names in a fixed 32-byte field, the
 * memo character record whose accessors read and write fixed offsets in its 280 bytes, and the
 * list that turns a class name into a new user object. The registry functions share one list and
 * take its lock for their whole run.
 */
#include "app/vector/PxVectTypes.h"

#include <cstring>
#include <map>
#include <mutex>

namespace vindral {

namespace {

// Copying avoids an unaligned read, as the byte array has no int alignment. Nothing checks At,
// which must not exceed 276.
int32_t GetInt(const std::array<uint8_t, 280>& Bytes, size_t At) {
  int32_t V;
  std::memcpy(&V, Bytes.data() + At, 4);
  return V;
}
void PutInt(std::array<uint8_t, 280>& Bytes, size_t At, int32_t V) {
  std::memcpy(Bytes.data() + At, &V, 4);
}

struct TUserClasses {
  std::mutex Lock;
  std::vector<std::pair<std::string, TPxVUserObjectFactory>> Entries;
};
TUserClasses& UserClasses() {
  // Built on the first call, so classes can be registered even during static initialisation.
  static TUserClasses Classes;
  return Classes;
}

}  // namespace

const char* UnitName(int Unit) {
  static const char* const Names[kUnitCount] = {"pixels",  "inches",     "km",   "mt",    "cm",   "mm",
                                                "microns", "nanometers", "feet", "yards", "miles"};
  return Unit >= 0 && Unit < kUnitCount ? Names[Unit] : "";
}

std::string FaceName(const TLogFontA& Font) {
  return std::string(Font.lfFaceName, strnlen(Font.lfFaceName, sizeof(Font.lfFaceName)));
}

void SetFaceName(TLogFontA& Font, const std::string& Name) {
  std::memset(Font.lfFaceName, 0, sizeof(Font.lfFaceName));
  // Copies at most 31 bytes, so the zeroed last byte stays as terminator.
  std::memcpy(Font.lfFaceName, Name.data(), std::min(Name.size(), sizeof(Font.lfFaceName) - 1));
}

int32_t TPxVCharFormat::UseCount() const {
  return GetInt(Bytes, 0);
}
void TPxVCharFormat::SetUseCount(int32_t Value) {
  PutInt(Bytes, 0, Value);
}
std::string TPxVCharFormat::FontName() const {
  // Byte 4 holds the length and the text follows; 255 characters end at byte 259, just before the
  // height.
  return std::string(reinterpret_cast<const char*>(Bytes.data() + 5), Bytes[4]);
}
void TPxVCharFormat::SetFontName(const std::string& Name) {
  const size_t N = std::min<size_t>(Name.size(), 255);
  // The whole field is cleared because SameFormat compares it raw: remains of a longer name would
  // make equal formats differ.
  std::memset(Bytes.data() + 4, 0, 256);
  Bytes[4] = static_cast<uint8_t>(N);
  std::memcpy(Bytes.data() + 5, Name.data(), N);
}
int32_t TPxVCharFormat::Height() const {
  return GetInt(Bytes, 260);
}
void TPxVCharFormat::SetHeight(int32_t Value) {
  PutInt(Bytes, 260, Value);
}
TColor TPxVCharFormat::FontColor() const {
  return GetInt(Bytes, 268);
}
void TPxVCharFormat::SetFontColor(TColor Value) {
  PutInt(Bytes, 268, Value);
}
TColor TPxVCharFormat::BackColor() const {
  return GetInt(Bytes, 272);
}
void TPxVCharFormat::SetBackColor(TColor Value) {
  PutInt(Bytes, 272, Value);
}
bool TPxVCharFormat::SameFormat(const TPxVCharFormat& Other) const {
  return std::memcmp(Bytes.data() + 4, Other.Bytes.data() + 4, 276) == 0;
}

void RegisterUserObjectClass(const std::string& Name, TPxVUserObjectFactory Factory) {
  TUserClasses& C = UserClasses();
  std::lock_guard<std::mutex> Guard(C.Lock);
  // Duplicates are kept, but the earlier entry wins the lookup.
  C.Entries.emplace_back(Name, Factory);
}

void UnregisterUserObjectClasses() {
  TUserClasses& C = UserClasses();
  std::lock_guard<std::mutex> Guard(C.Lock);
  C.Entries.clear();
}

std::unique_ptr<TPxVUserObject> CreateUserObject(const std::string& Name) {
  TUserClasses& C = UserClasses();
  std::lock_guard<std::mutex> Guard(C.Lock);
  // The factory runs under the lock, so it must not call the registry itself: the mutex is not
  // recursive.
  for (auto& [EntryName, Factory] : C.Entries)
    if (EntryName == Name) return Factory();
  return nullptr;
}

}  // namespace vindral
