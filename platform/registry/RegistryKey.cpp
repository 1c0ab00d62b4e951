/*
 * Holds the registry tree in memory and gives names one order without regard to case.
 * RegistryNameCompare decides that order; looking up, adding and removing all go through it or
 * through RegistryNamesEqual, so two spellings of one name cannot both be added. Paths are split
 * into levels and then walked one subkey at a time. Subkeys stay sorted because AddSubKey inserts
 * at the sorted place, while values stay in the order of creation. Nothing here locks, so callers
 * that share a tree must do that.
 */
#include "RegistryKey.h"

#include <algorithm>

#include "platform/rtl/UnicodeCase.h"

namespace vindral {

namespace {

bool IsAscii(std::string_view S) {
  return std::all_of(S.begin(), S.end(), [](char C) { return static_cast<unsigned char>(C) < 0x80; });
}

char FoldAscii(char C) {
  return (C >= 'a' && C <= 'z') ? char(C - 32) : C;
}

}  // namespace

// Names compare by one key, their upper-case form in UTF-16 code units, so
// that the order is the same whichever kinds of names meet (ASCII, umlauts,
// bytes that are no UTF-8) and sorted insertion keeps a well-ordered list.
static std::u16string NameKey(std::string_view S) {
  std::u16string Key;
  std::u32string Points;
  // A leading byte order mark counts as no UTF-8, as it always has.
  if (S.substr(0, 3) != "\xEF\xBB\xBF" && DecodeStrictUtf8(S, Points)) {
    std::u32string Upper;
    for (char32_t C : Points) AppendUnicodeUpperCase(C, Upper);
    for (char32_t C : Upper) AppendUtf16(C, Key);
    return Key;
  }
  // Not UTF-8: the bytes themselves, only ASCII letters folded.
  for (char C : S) Key.push_back(static_cast<unsigned char>(FoldAscii(C)));
  return Key;
}

int RegistryNameCompare(std::string_view A, std::string_view B) {
  // Shortcut without allocation that has to give the same order as NameKey. Folding goes to upper
  // case, so "ab" sorts before "a_": B is 0x42 and the underscore 0x5F.
  if (IsAscii(A) && IsAscii(B)) {
    size_t N = std::min(A.size(), B.size());
    for (size_t I = 0; I < N; ++I) {
      char X = FoldAscii(A[I]), Y = FoldAscii(B[I]);
      if (X != Y) return static_cast<unsigned char>(X) < static_cast<unsigned char>(Y) ? -1 : 1;
    }
    return A.size() == B.size() ? 0 : (A.size() < B.size() ? -1 : 1);
  }
  int C = NameKey(A).compare(NameKey(B));
  return C < 0 ? -1 : (C > 0 ? 1 : 0);
}

bool RegistryNamesEqual(std::string_view A, std::string_view B) {
  return RegistryNameCompare(A, B) == 0;
}

std::vector<std::string> SplitRegistryPath(std::string_view Path) {
  std::vector<std::string> Levels;
  size_t Start = 0;
  while (Start <= Path.size()) {
    size_t End = Path.find('\\', Start);
    if (End == std::string_view::npos) End = Path.size();
    if (End > Start) Levels.emplace_back(Path.substr(Start, End - Start));
    // At the end of the path Start becomes size + 1 and the loop stops; an empty path therefore
    // gives no levels, and Find and Create then return the key itself.
    Start = End + 1;
  }
  return Levels;
}

RegistryKey::RegistryKey(const RegistryKey& Other) : Name(Other.Name), Values(Other.Values) {
  for (const auto& Sub : Other.SubKeys) SubKeys.push_back(std::make_unique<RegistryKey>(*Sub));
}

RegistryKey& RegistryKey::operator=(const RegistryKey& Other) {
  if (this != &Other) {
    // The copy is complete before anything is replaced, so a failed allocation leaves this key as
    // it was, and Other may be a key inside this one's own tree.
    RegistryKey Copy(Other);
    Name = std::move(Copy.Name);
    Values = std::move(Copy.Values);
    SubKeys = std::move(Copy.SubKeys);
  }
  return *this;
}

RegistryKey* RegistryKey::FindSubKey(std::string_view AName) const {
  for (const auto& Sub : SubKeys)
    if (RegistryNamesEqual(Sub->Name, AName)) return Sub.get();
  return nullptr;
}

RegistryKey& RegistryKey::AddSubKey(std::string_view AName) {
  if (RegistryKey* Found = FindSubKey(AName)) return *Found;
  // The binary search needs SubKeys sorted by RegistryNameCompare; code that changes the public
  // list or a Name directly must keep that order. Inserting moves only the pointers, so references
  // to other subkeys stay valid.
  auto Pos = std::lower_bound(
      SubKeys.begin(), SubKeys.end(), AName,
      [](const std::unique_ptr<RegistryKey>& K, std::string_view N) { return RegistryNameCompare(K->Name, N) < 0; });
  return **SubKeys.insert(Pos, std::make_unique<RegistryKey>(std::string(AName)));
}

bool RegistryKey::RemoveSubKey(std::string_view AName) {
  for (auto It = SubKeys.begin(); It != SubKeys.end(); ++It)
    if (RegistryNamesEqual((*It)->Name, AName)) {
      SubKeys.erase(It);
      return true;
    }
  return false;
}

// The pointer leads into Values and is void once a value is appended or removed.
const RegValue* RegistryKey::FindValue(std::string_view AName) const {
  for (const auto& Value : Values)
    if (RegistryNamesEqual(Value.Name, AName)) return &Value;
  return nullptr;
}

void RegistryKey::SetValue(RegValue Value) {
  for (auto& Existing : Values)
    if (RegistryNamesEqual(Existing.Name, Value.Name)) {
      // The name keeps the spelling it was created with, as in the system.
      Existing.Type = Value.Type;
      Existing.Data = std::move(Value.Data);
      return;
    }
  Values.push_back(std::move(Value));
}

bool RegistryKey::RemoveValue(std::string_view AName) {
  for (auto It = Values.begin(); It != Values.end(); ++It)
    if (RegistryNamesEqual(It->Name, AName)) {
      Values.erase(It);
      return true;
    }
  return false;
}

RegistryKey* RegistryKey::Find(std::string_view Path) const {
  const RegistryKey* Key = this;
  for (const auto& Level : SplitRegistryPath(Path)) {
    Key = Key->FindSubKey(Level);
    if (!Key) return nullptr;
  }
  return const_cast<RegistryKey*>(Key);
}

RegistryKey& RegistryKey::Create(std::string_view Path) {
  RegistryKey* Key = this;
  for (const auto& Level : SplitRegistryPath(Path)) Key = &Key->AddSubKey(Level);
  return *Key;
}

}  // namespace vindral
