#pragma once
// The language's string: 8-bit characters in Windows-1252, reference counted
// with copy on write, so copies are cheap and appending to a string that is
// held only once grows it in place.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace vindral {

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
  ScriptString(const char* chars, size_t length);
  explicit ScriptString(std::string_view ansi) : ScriptString(ansi.data(), ansi.size()) {}
  ScriptString(const ScriptString& other) : rec_(other.rec_) { Retain(rec_); }
  ScriptString(ScriptString&& other) noexcept : rec_(other.rec_) { other.rec_ = nullptr; }
  ~ScriptString() { ReleaseRec(rec_); }
  ScriptString& operator=(const ScriptString& other) {
    Retain(other.rec_);
    ReleaseRec(rec_);
    rec_ = other.rec_;
    return *this;
  }
  ScriptString& operator=(ScriptString&& other) noexcept {
    if (this != &other) {
      ReleaseRec(rec_);
      rec_ = other.rec_;
      other.rec_ = nullptr;
    }
    return *this;
  }

  static ScriptString FromUtf8(std::string_view utf8);
  std::string ToUtf8() const;
  std::string ToAnsi() const { return std::string(View()); }

  size_t Length() const { return rec_ ? size_t(rec_->Length) : 0; }
  bool Empty() const { return rec_ == nullptr || rec_->Length == 0; }
  const char* Data() const { return rec_ ? rec_->Chars : ""; }
  std::string_view View() const { return {Data(), Length()}; }
  char operator[](size_t i) const { return rec_->Chars[i]; }

  // A writable buffer of this string's characters (copies when shared).
  char* MutableData();
  void Append(const char* chars, size_t length);
  void Append(std::string_view text) { Append(text.data(), text.size()); }
  void Append(const ScriptString& other);
  void Append(char c) { Append(&c, 1); }
  void Clear() {
    ReleaseRec(rec_);
    rec_ = nullptr;
  }
  bool IsUnique() const { return rec_ == nullptr || __atomic_load_n(&rec_->Refs, __ATOMIC_RELAXED) == 1; }

  friend bool operator==(const ScriptString& a, const ScriptString& b) {
    return a.rec_ == b.rec_ || a.View() == b.View();
  }
  int Compare(const ScriptString& other) const;

  // Raw access for the variant cell, which stores the record pointer.
  Rec* Detach() {
    Rec* r = rec_;
    rec_ = nullptr;
    return r;
  }
  static ScriptString Adopt(Rec* rec) {
    ScriptString s;
    s.rec_ = rec;
    return s;
  }
  Rec* Raw() const { return rec_; }
  static void Retain(Rec* r) {
    if (r) __atomic_fetch_add(&r->Refs, 1, __ATOMIC_RELAXED);
  }
  static void ReleaseRec(Rec* r) {
    if (r && __atomic_fetch_sub(&r->Refs, 1, __ATOMIC_ACQ_REL) == 1) FreeRec(r);
  }

 private:
  static Rec* NewRec(size_t capacity);
  static void FreeRec(Rec* r);
  Rec* rec_ = nullptr;
};

}  // namespace vindral
