/*
 * Implements integer and string lists on vectors, with index checks that raise list errors. A
 * string list works in two modes: unsorted, where lines stay where they are put, and Sorted, where
 * AddObject places a line through the binary search in Find and Duplicates decides about equal
 * lines. SetText and SetCommaText clear the list and pass the parsed pieces to AddObject, so the
 * current mode applies to loaded text too.
 */
#include "script/engine/vsClassesData.h"

#include <algorithm>

#include "script/engine/vsAnsiText.h"
#include "script/engine/vsErrors.h"

namespace vindral {

// ALimit is the first refused index: the size for access to an item, the size plus one for an
// insertion, which may also go at the end.
void TListData::Check(int32_t AIndex, size_t ALimit) const {
  if (AIndex < 0 || size_t(AIndex) >= ALimit) ListIndexError("EListError", AIndex);
}

void TStringListData::Check(int32_t AIndex, size_t ALimit) const {
  if (AIndex < 0 || size_t(AIndex) >= ALimit) ListIndexError("EStringListError", AIndex);
}

void TStringListData::CheckUnsorted() const {
  if (Sorted) throw EHostError("EStringListError", "Operation für sortierte Listen nicht zulässig");
}

// Needs Items in AnsiCompareText order. With a, c, c, e and S = c the range [0,4) shrinks to
// [0,2), [0,1) and [1,1), giving index 1; S = d ends at 3 with false.
bool TStringListData::Find(const std::string& S, int32_t& AIndex) const {
  size_t L = 0, H = Items.size();
  while (L < H) {
    const size_t M = (L + H) / 2;
    if (AnsiCompareText(Items[M].S, S) < 0)
      L = M + 1;
    else
      H = M;
  }
  AIndex = int32_t(L);
  return L < Items.size() && AnsiCompareText(Items[L].S, S) == 0;
}

int32_t TStringListData::AddObject(const std::string& S, int32_t AObj) {
  if (!Sorted) {
    Items.push_back({S, AObj});
    return int32_t(Items.size() - 1);
  }
  int32_t AIndex;
  if (Find(S, AIndex)) {
    // The stored line keeps its object id; AObj is dropped.
    if (Duplicates == dupIgnore) return AIndex;
    if (Duplicates == dupError) throw EHostError("EStringListError", "In der Stringliste sind Duplikate nicht erlaubt");
  }
  // Under dupAccept Find gave the first equal line, so the new one goes in front of it.
  Items.insert(Items.begin() + AIndex, {S, AObj});
  return AIndex;
}

void TStringListData::InsertObject(int32_t AIndex, const std::string& S, int32_t AObj) {
  CheckUnsorted();
  Check(AIndex, Items.size() + 1);
  Items.insert(Items.begin() + AIndex, {S, AObj});
}

void TStringListData::Sort() {
  // Stable, so equal lines keep their relative order. The Sorted flag is not changed here.
  std::stable_sort(Items.begin(), Items.end(),
                   [](const TStringItem& A, const TStringItem& B) { return AnsiCompareText(A.S, B.S) < 0; });
}

std::string TStringListData::NameOf(const std::string& S) {
  const size_t At = S.find('=');
  return At == std::string::npos ? std::string() : S.substr(0, At);
}

int32_t TStringListData::IndexOf(const std::string& S) const {
  if (Sorted) {
    int32_t AIndex;
    return Find(S, AIndex) ? AIndex : -1;
  }
  for (size_t I = 0; I < Items.size(); ++I)
    if (AnsiCompareText(Items[I].S, S) == 0) return int32_t(I);
  return -1;
}

int32_t TStringListData::IndexOfName(const std::string& AName) const {
  for (size_t I = 0; I < Items.size(); ++I) {
    const size_t At = Items[I].S.find('=');
    // Lines without '=' are passed over, so an empty name matches only a line that starts with
    // '='.
    if (At != std::string::npos && AnsiCompareText(Items[I].S.substr(0, At), AName) == 0) return int32_t(I);
  }
  return -1;
}

std::string TStringListData::Text() const {
  std::string AOut;
  for (const TStringItem& I : Items) AOut += I.S + "\r\n";
  return AOut;
}

void TStringListData::SetText(std::string_view AText) {
  Items.clear();
  size_t I = 0;
  while (I < AText.size()) {
    size_t E = I;
    while (E < AText.size() && AText[E] != '\r' && AText[E] != '\n') ++E;
    AddObject(std::string(AText.substr(I, E - I)), 0);
    // CR followed by LF counts as one break: a, CR LF, CR LF, b gives a, an empty line and b. A
    // break at the very end adds no further line.
    if (E < AText.size() && AText[E] == '\r') ++E;
    if (E < AText.size() && AText[E] == '\n') ++E;
    I = E;
  }
}

std::string TStringListData::CommaText() const {
  // Without the quotes, a list of one empty line would read like an empty list.
  if (Items.size() == 1 && Items[0].S.empty()) return "\"\"";
  std::string AOut;
  for (size_t K = 0; K < Items.size(); ++K) {
    if (K) AOut += ',';
    const std::string& S = Items[K].S;
    const bool AQuote =
        std::any_of(S.begin(), S.end(), [](char C) { return uint8_t(C) <= ' ' || C == '"' || C == ','; });
    if (!AQuote) {
      AOut += S;
      continue;
    }
    AOut += '"';
    for (char C : S) {
      AOut += C;
      if (C == '"') AOut += C;
    }
    AOut += '"';
  }
  return AOut;
}

void TStringListData::SetCommaText(std::string_view V) {
  Items.clear();
  // Code 0 separates like a blank: a loop that did not skip it would add
  // empty items at the same place forever.
  auto IsSpace = [](char C) { return uint8_t(C) <= ' '; };
  size_t P = 0;
  while (P < V.size() && IsSpace(V[P])) ++P;
  while (P < V.size()) {
    std::string S;
    if (V[P] == '"') {
      ++P;
      while (P < V.size()) {
        if (V[P] == '"') {
          // Inside quotes a doubled quote stands for one and a single quote ends the item; without
          // a closing quote the item runs to the end of the input.
          if (P + 1 < V.size() && V[P + 1] == '"') {
            S += '"';
            P += 2;
            continue;
          }
          ++P;
          break;
        }
        S += V[P++];
      }
    } else {
      const size_t AStart = P;
      while (P < V.size() && uint8_t(V[P]) > ' ' && V[P] != ',') ++P;
      S.assign(V.substr(AStart, P - AStart));
    }
    AddObject(S, 0);
    while (P < V.size() && IsSpace(V[P])) ++P;
    if (P < V.size() && V[P] == ',') {
      do ++P;
      while (P < V.size() && IsSpace(V[P]));
    }
  }
}

}  // namespace vindral
