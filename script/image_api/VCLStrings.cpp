/*
 * Gives a string list its public operations on top of the virtual Count, Clear, Get, Put,
 * InsertItem and DeleteItem. A descendant that overrides these gets searching, text conversion and
 * assignment without further code. Indexes from callers are checked before they reach the virtual
 * calls.
 */
#include "script/image_api/VCLStrings.h"

#include <string>

#include "script/engine/vsHostErrors.h"

namespace vindral::vcl {

void RaiseListIndexError(int AIndex) {
  throw EHostError("EListError", "Listenindex überschreitet das Maximum (" + std::to_string(AIndex) + ")");
}

void TStrings::CheckIndex(int AIndex, int ALimit) const {
  if (AIndex < 0 || AIndex >= ALimit) RaiseListIndexError(AIndex);
}

QString TStrings::Strings(int AIndex) const {
  CheckIndex(AIndex, Count());
  return Get(AIndex);
}

void TStrings::SetStrings(int AIndex, const QString& S) {
  CheckIndex(AIndex, Count());
  Put(AIndex, S);
}

int TStrings::Add(const QString& S) {
  const int AIndex = Count();
  InsertItem(AIndex, S);
  return AIndex;
}

void TStrings::Insert(int AIndex, const QString& S) {
  // Count() itself passes too and appends: with 3 lines, 0 to 3 are valid.
  CheckIndex(AIndex, Count() + 1);
  InsertItem(AIndex, S);
}

void TStrings::Delete(int AIndex) {
  CheckIndex(AIndex, Count());
  DeleteItem(AIndex);
}

int TStrings::IndexOf(const QString& S) const {
  for (int K = 0; K < Count(); ++K)
    if (Get(K).compare(S, Qt::CaseInsensitive) == 0) return K;
  return -1;
}

QString TStrings::Text() const {
  QString S;
  for (int K = 0; K < Count(); ++K) S += Get(K) + "\r\n";
  return S;
}

void TStrings::SetText(const QString& S) {
  QString AText = S;
  // CR LF goes first; replacing lone CRs before it would turn one CR LF into two breaks and add an
  // empty line.
  AText.replace("\r\n", "\n").replace('\r', '\n');
  // An empty text splits into one empty line, which is dropped below, leaving no lines.
  QStringList ALines = AText.split('\n');
  // A last line ended by a line break adds no empty line.
  if (!ALines.isEmpty() && ALines.last().isEmpty()) ALines.removeLast();
  Assign(ALines);
}

QStringList TStrings::ToList() const {
  QStringList AList;
  for (int K = 0; K < Count(); ++K) AList << Get(K);
  return AList;
}

void TStrings::Assign(const TStrings* ASource) {
  if (ASource && ASource != this) Assign(ASource->ToList());
}

void TStrings::Assign(const QStringList& AList) {
  Clear();
  for (const QString& S : AList) InsertItem(Count(), S);
}

}  // namespace vindral::vcl
