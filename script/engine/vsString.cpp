#include "script/engine/vsString.h"

#include <cstdlib>
#include <limits>
#include <new>

#include "script/engine/vsAnsiText.h"
#include "script/engine/vsErrors.h"

namespace vindral {

namespace {
// Strings longer than this fail like an exhausted heap instead of wrapping
// the 32-bit length.
constexpr size_t kMaxLength = size_t(std::numeric_limits<int32_t>::max()) - 64;

[[noreturn]] void OutOfMemory() { throw EHostError("EOutOfMemory", "Zu wenig Arbeitsspeicher"); }
}  // namespace

ScriptString::Rec* ScriptString::NewRec(size_t capacity) {
  if (capacity > kMaxLength) OutOfMemory();
  void* mem = std::malloc(sizeof(Rec) + capacity);
  if (!mem) OutOfMemory();
  Rec* r = static_cast<Rec*>(mem);
  r->Refs = 1;
  r->Length = 0;
  r->Capacity = int32_t(capacity);
  r->Chars[0] = 0;
  return r;
}

void ScriptString::FreeRec(Rec* r) { std::free(r); }

ScriptString::ScriptString(const char* chars, size_t length) {
  if (length == 0) return;
  rec_ = NewRec(length);
  std::memcpy(rec_->Chars, chars, length);
  rec_->Chars[length] = 0;
  rec_->Length = int32_t(length);
}

ScriptString ScriptString::FromUtf8(std::string_view utf8) { return ScriptString(Utf8ToAnsi(utf8)); }

std::string ScriptString::ToUtf8() const { return AnsiToUtf8(View()); }

char* ScriptString::MutableData() {
  if (!rec_) return nullptr;
  if (!IsUnique()) {
    Rec* copy = NewRec(size_t(rec_->Length));
    std::memcpy(copy->Chars, rec_->Chars, size_t(rec_->Length) + 1);
    copy->Length = rec_->Length;
    ReleaseRec(rec_);
    rec_ = copy;
  }
  return rec_->Chars;
}

void ScriptString::Append(const char* chars, size_t length) {
  if (length == 0) return;
  const size_t old = Length();
  if (length > kMaxLength || old > kMaxLength - length) OutOfMemory();
  const size_t needed = old + length;
  if (rec_ && IsUnique() && size_t(rec_->Capacity) >= needed) {
    // The source never overlaps the free end of the buffer.
    char* dest = rec_->Chars + old;
    if (length <= 8)
      for (size_t i = 0; i < length; ++i) dest[i] = chars[i];
    else
      std::memcpy(dest, chars, length);
  } else if (rec_ && IsUnique()) {
    // Grow geometrically so that repeated appends stay linear; realloc
    // moves large blocks without copying them.
    size_t capacity = std::max(needed, old * 2 + 16);
    if (capacity > kMaxLength) capacity = needed;
    const bool inside = chars >= rec_->Chars && chars < rec_->Chars + old;
    const size_t from = inside ? size_t(chars - rec_->Chars) : 0;
    void* mem = std::realloc(rec_, sizeof(Rec) + capacity);
    if (!mem) OutOfMemory();
    rec_ = static_cast<Rec*>(mem);
    rec_->Capacity = int32_t(capacity);
    std::memcpy(rec_->Chars + old, inside ? rec_->Chars + from : chars, length);
  } else {
    Rec* grown = NewRec(needed);
    if (old) std::memcpy(grown->Chars, rec_->Chars, old);
    std::memcpy(grown->Chars + old, chars, length);
    ReleaseRec(rec_);
    rec_ = grown;
  }
  rec_->Length = int32_t(needed);
  rec_->Chars[needed] = 0;
}

void ScriptString::Append(const ScriptString& other) {
  if (other.rec_ == rec_ && rec_) {
    // Appending a string to itself: copy first, the buffer may move.
    const std::string copy(other.View());
    Append(copy.data(), copy.size());
    return;
  }
  Append(other.Data(), other.Length());
}

int ScriptString::Compare(const ScriptString& other) const {
  const int c = View().compare(other.View());
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace vindral
