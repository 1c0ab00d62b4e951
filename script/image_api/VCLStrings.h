#pragma once
// TStrings: the item lists of list boxes, combo boxes, radio groups and the
// lines of memos. A list of a control reads and writes the control's widget
// itself, so what the user changes there is what the list holds.

#include <QString>
#include <QStringList>
#include <functional>

#include "script/image_api/VCLPersistent.h"

namespace vindral::vcl {

class TStrings : public TPersistent {
  Q_OBJECT

 public:
  Q_INVOKABLE explicit TStrings(QObject* AOwner = nullptr) : TPersistent(AOwner) {}
  virtual int Count() const { return int(FList.size()); }
  // Raise the list error for an index outside the list.
  QString Strings(int AIndex) const;
  void SetStrings(int AIndex, const QString& S);
  int Add(const QString& S);
  void Insert(int AIndex, const QString& S);
  void Delete(int AIndex);
  virtual void Clear() { FList.clear(); }
  int IndexOf(const QString& S) const;
  // The lines joined with CR LF, each ended by one; set: split at CR LF, LF or CR.
  QString Text() const;
  void SetText(const QString& S);
  QStringList ToList() const;
  void Assign(const QStringList& AList);
  // The lines of another list, as a list property takes a list assigned to
  // it; nil and the list itself leave the lines as they are.
  void Assign(const TStrings* ASource);

 protected:
  virtual QString Get(int AIndex) const { return FList.at(AIndex); }
  virtual void Put(int AIndex, const QString& S) { FList[AIndex] = S; }
  virtual void InsertItem(int AIndex, const QString& S) { FList.insert(AIndex, S); }
  virtual void DeleteItem(int AIndex) { FList.removeAt(AIndex); }

 private:
  void CheckIndex(int AIndex, int ALimit) const;
  QStringList FList;
};

// The list error of the windowing library for an index outside a list.
[[noreturn]] void RaiseListIndexError(int AIndex);

}  // namespace vindral::vcl
