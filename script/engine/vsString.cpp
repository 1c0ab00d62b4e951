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
  new (&r->Refs) std::atomic<int32_t>(1);
  r->Length = 0;
  r->Capacity = int32_t(capacity);
  r->Chars[0] = 0;
  return r;
}

void ScriptString::FreeRec(Rec* r) {
  r->Refs.~atomic();
  std::free(r);
}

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
    std::memmove(rec_->Chars + old, chars, length);
  } else {
    // Grow by half again so that repeated appends stay linear.
    size_t capacity = needed;
    if (rec_ && IsUnique()) capacity = std::max(needed, old + old / 2 + 16);
    if (capacity > kMaxLength) capacity = needed;
    Rec* grown = NewRec(capacity);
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
