#pragma once
// The language's string: 8-bit characters in Windows-1252, reference counted
// with copy on write, so copies are cheap and appending to a string that is
// held only once grows it in place.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace vindral {

class Variant;

// The characters this thread has copied into string buffers: an operation
// count that shows whether a way of building a string stays linear.
inline thread_local uint64_t ScriptStringCopiedBytes = 0;

struct TScriptStringRec {
  int32_t Refs;  // changed with atomic operations
  int32_t Length;
  int32_t Capacity;
  char Chars[1];  // Length characters, then a 0 byte
};

class ScriptString {
 public:
  using Rec = TScriptStringRec;

  ScriptString() = default;
  ScriptString(const char* AChars, size_t ALength);
  explicit ScriptString(std::string_view Ansi) : ScriptString(Ansi.data(), Ansi.size()) {}
  ScriptString(const ScriptString& Other) : FRec(Other.FRec) { Retain(FRec); }
  ScriptString(ScriptString&& Other) noexcept : FRec(Other.FRec) { Other.FRec = nullptr; }
  ~ScriptString() { ReleaseRec(FRec); }
  ScriptString& operator=(const ScriptString& Other) {
    Retain(Other.FRec);
    ReleaseRec(FRec);
    FRec = Other.FRec;
    return *this;
  }
  ScriptString& operator=(ScriptString&& Other) noexcept {
    if (this != &Other) {
      ReleaseRec(FRec);
      FRec = Other.FRec;
      Other.FRec = nullptr;
    }
    return *this;
  }

  static ScriptString FromUtf8(std::string_view Utf8);
  std::string ToUtf8() const;
  std::string ToAnsi() const { return std::string(View()); }

  size_t Length() const { return FRec ? size_t(FRec->Length) : 0; }
  bool Empty() const { return FRec == nullptr || FRec->Length == 0; }
  const char* Data() const { return FRec ? FRec->Chars : ""; }
  std::string_view View() const { return {Data(), Length()}; }
  char operator[](size_t I) const { return FRec->Chars[I]; }

  // A writable buffer of this string's characters (copies when shared).
  char* MutableData();
  void Append(const char* AChars, size_t ALength);
  void Append(std::string_view AText) { Append(AText.data(), AText.size()); }
  void Append(const ScriptString& Other);
  void Append(char C) { Append(&C, 1); }
  void Clear() {
    ReleaseRec(FRec);
    FRec = nullptr;
  }
  bool IsUnique() const { return FRec == nullptr || __atomic_load_n(&FRec->Refs, __ATOMIC_RELAXED) == 1; }

  friend bool operator==(const ScriptString& A, const ScriptString& B) {
    return A.FRec == B.FRec || A.View() == B.View();
  }
  int Compare(const ScriptString& Other) const;

  // Raw access for the variant cell, which stores the record pointer.
  Rec* Detach() {
    Rec* R = FRec;
    FRec = nullptr;
    return R;
  }
  static ScriptString Adopt(Rec* ARec) {
    ScriptString S;
    S.FRec = ARec;
    return S;
  }
  Rec* Raw() const { return FRec; }
  // The cell of this string (vsCells.h).
  inline operator Variant() const&;
  inline operator Variant() &&;
  static void Retain(Rec* R) {
    if (R) __atomic_fetch_add(&R->Refs, 1, __ATOMIC_RELAXED);
  }
  static void ReleaseRec(Rec* R) {
    if (R && __atomic_fetch_sub(&R->Refs, 1, __ATOMIC_ACQ_REL) == 1) FreeRec(R);
  }

 private:
  static Rec* NewRec(size_t ACapacity);
  static void FreeRec(Rec* R);
  Rec* FRec = nullptr;
};

}  // namespace vindral
