#pragma once
// The native objects behind the lists of the unit "Classes", for host units
// that take or return such lists (README "Hosts").

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vindral {

inline constexpr int32_t dupIgnore = 0, dupError = 1, dupAccept = 2;

// Raises the list's index error (class AClass) for AIndex.
[[noreturn]] void ListIndexError(const char* AClass, int32_t AIndex);

// A TList and the integer lists built on it: 32-bit values.
struct TListData {
  std::vector<int32_t> Items;
  void Check(int32_t AIndex, size_t ALimit) const;
};

struct TStringItem {
  std::string S;  // Windows-1252
  int32_t Obj = 0;
};

// A TStrings or TStringList: lines with an object id each.
struct TStringListData {
  std::vector<TStringItem> Items;
  bool Sorted = false;
  int32_t Duplicates = dupIgnore;

  void Check(int32_t AIndex, size_t ALimit) const;
  void CheckUnsorted() const;
  // Binary search of a sorted list: true and the first match, or false and
  // where S belongs.
  bool Find(const std::string& S, int32_t& AIndex) const;
  int32_t AddObject(const std::string& S, int32_t AObj);
  void InsertObject(int32_t AIndex, const std::string& S, int32_t AObj);
  void Sort();
  static std::string NameOf(const std::string& S);
  int32_t IndexOf(const std::string& S) const;
  int32_t IndexOfName(const std::string& AName) const;
  std::string Text() const;
  // Lines end at CR LF, at a lone CR and at a lone LF.
  void SetText(std::string_view AText);
  std::string CommaText() const;
  void SetCommaText(std::string_view V);
};

}  // namespace vindral
