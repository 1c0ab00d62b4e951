/*
 * Keeps the text of a script string in one malloc block: reference count, length, capacity, then
 * the characters and a closing 0 byte. Before a change, MutableData and Append see to it that the
 * string holds its record alone; a shared record is copied first and released only after the last
 * read from it. An empty string may have no record, so a null FRec is an ordinary state.
 */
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

[[noreturn]] void OutOfMemory() {
  throw EHostError("EOutOfMemory", "Zu wenig Arbeitsspeicher");
}
}  // namespace

// Returns an empty record whose single reference belongs to the caller. The one character inside
// Rec leaves room for the closing 0 byte, so ACapacity counts characters only.
ScriptString::Rec* ScriptString::NewRec(size_t ACapacity) {
  if (ACapacity > kMaxLength) OutOfMemory();
  void* Mem = std::malloc(sizeof(Rec) + ACapacity);
  if (!Mem) OutOfMemory();
  Rec* R = static_cast<Rec*>(Mem);
  R->Refs = 1;
  R->Length = 0;
  R->Capacity = int32_t(ACapacity);
  R->Chars[0] = 0;
  return R;
}

void ScriptString::FreeRec(Rec* R) {
  std::free(R);
}

// Zero characters make no record, so AChars is not read then.
ScriptString::ScriptString(const char* AChars, size_t ALength) {
  if (ALength == 0) return;
  FRec = NewRec(ALength);
  std::memcpy(FRec->Chars, AChars, ALength);
  FRec->Chars[ALength] = 0;
  FRec->Length = int32_t(ALength);
  ScriptStringCopiedBytes += ALength;
}

ScriptString ScriptString::FromUtf8(std::string_view Utf8) {
  return ScriptString(Utf8ToAnsi(Utf8));
}

std::string ScriptString::ToUtf8() const {
  return AnsiToUtf8(View());
}

// Returns null when there is no record, so a caller must go by the length before writing. If
// NewRec throws, the shared record is still in place.
char* ScriptString::MutableData() {
  if (!FRec) return nullptr;
  if (!IsUnique()) {
    Rec* Copy = NewRec(size_t(FRec->Length));
    std::memcpy(Copy->Chars, FRec->Chars, size_t(FRec->Length) + 1);
    Copy->Length = FRec->Length;
    ScriptStringCopiedBytes += size_t(FRec->Length);
    ReleaseRec(FRec);
    FRec = Copy;
  }
  return FRec->Chars;
}

void ScriptString::Append(const char* AChars, size_t ALength) {
  if (ALength == 0) return;
  const size_t Old = Length();
  // Testing by subtraction avoids a sum that could wrap; the first test keeps the subtraction from
  // going below zero.
  if (ALength > kMaxLength || Old > kMaxLength - ALength) OutOfMemory();
  const size_t Needed = Old + ALength;
  ScriptStringCopiedBytes += ALength;
  if (FRec && IsUnique() && size_t(FRec->Capacity) >= Needed) {
    // The source never overlaps the free end of the buffer.
    char* Dest = FRec->Chars + Old;
    if (ALength <= 8)
      for (size_t I = 0; I < ALength; ++I) Dest[I] = AChars[I];
    else
      std::memcpy(Dest, AChars, ALength);
  } else if (FRec && IsUnique()) {
    // Grow geometrically so that repeated appends stay linear; realloc
    // moves large blocks without copying them.
    size_t ACapacity = std::max(Needed, Old * 2 + 16);
    // Old 10 plus one character asks for 10 * 2 + 16 = 36. Near the limit the exact need is taken,
    // which already passed the check above.
    if (ACapacity > kMaxLength) ACapacity = Needed;
    // The source may lie in this very buffer, which realloc may move, so its offset is kept
    // instead of its address.
    const bool Inside = AChars >= FRec->Chars && AChars < FRec->Chars + Old;
    const size_t From = Inside ? size_t(AChars - FRec->Chars) : 0;
    void* Mem = std::realloc(FRec, sizeof(Rec) + ACapacity);
    if (!Mem) OutOfMemory();
    // Counted as if realloc copied, which keeps the count an upper bound.
    ScriptStringCopiedBytes += Old;
    FRec = static_cast<Rec*>(Mem);
    FRec->Capacity = int32_t(ACapacity);
    std::memcpy(FRec->Chars + Old, Inside ? FRec->Chars + From : AChars, ALength);
  } else {
    Rec* Grown = NewRec(Needed);
    if (Old) std::memcpy(Grown->Chars, FRec->Chars, Old);
    ScriptStringCopiedBytes += Old;
    std::memcpy(Grown->Chars + Old, AChars, ALength);
    // Released last, because AChars may point into the old record.
    ReleaseRec(FRec);
    FRec = Grown;
  }
  FRec->Length = int32_t(Needed);
  FRec->Chars[Needed] = 0;
}

void ScriptString::Append(const ScriptString& Other) {
  if (Other.FRec == FRec && FRec) {
    // Appending a string to itself: copy first, the buffer may move.
    const std::string Copy(Other.View());
    Append(Copy.data(), Copy.size());
    return;
  }
  Append(Other.Data(), Other.Length());
}

// Orders by unsigned byte value and reduces the result to -1, 0 or 1.
int ScriptString::Compare(const ScriptString& Other) const {
  const int C = View().compare(Other.View());
  return C < 0 ? -1 : (C > 0 ? 1 : 0);
}

}  // namespace vindral
