/*
 * Gives a list box check marks by reading and writing the check state and flags of its Qt list
 * items. An index goes through ItemAt first, which raises the list error when it is out of range.
 * The setters hold FSetting while they write, so the itemChanged handler runs OnClickCheck for
 * changes made elsewhere, such as a click, and not for theirs.
 */
#include "script/image_api/VCLCheckLst.h"

#include <QListWidget>

#include "script/image_api/VCLEventGuard.h"

namespace vindral::vcl {

namespace {

QListWidgetItem& ItemAt(const TCheckListBox& B, int AIndex) {
  QListWidget* L = B.List();
  if (!L || AIndex < 0 || AIndex >= L->count()) RaiseListIndexError(AIndex);
  return *L->item(AIndex);
}

}  // namespace

TCheckListBox::TCheckListBox(QObject* AOwner) : TCustomListBox(AOwner) {
  // The item list makes checkable items for this list.
  setProperty("vindralCheckable", true);
  QObject::connect(List(), &QListWidget::itemChanged, this, [this](QListWidgetItem* I) {
    if (FSetting) return;
    // Without AllowGrayed a click never leaves an item greyed.
    if (!FAllowGrayed && I->checkState() == Qt::PartiallyChecked) {
      // Setting the state sends itemChanged again; the flag makes that nested call return at once,
      // so one click runs OnClickCheck once.
      FSetting = true;
      I->setCheckState(Qt::Checked);
      FSetting = false;
    }
    if (FOnClickCheck) RunGuarded([this] { FOnClickCheck(this); });
  });
}

bool TCheckListBox::ItemEnabled(int AIndex) const {
  return ItemAt(*this, AIndex).flags() & Qt::ItemIsEnabled;
}

void TCheckListBox::SetItemEnabled(int AIndex, bool B) {
  QListWidgetItem& I = ItemAt(*this, AIndex);
  FSetting = true;
  // Qt sends itemChanged for a change of flags as well, hence FSetting here too.
  I.setFlags(B ? I.flags() | Qt::ItemIsEnabled : I.flags() & ~Qt::ItemIsEnabled);
  FSetting = false;
}

int TCheckListBox::State(int AIndex) const {
  const Qt::CheckState S = ItemAt(*this, AIndex).checkState();
  return S == Qt::Checked ? 1 : S == Qt::PartiallyChecked ? 2 : 0;
}

void TCheckListBox::SetState(int AIndex, int AState) {
  QListWidgetItem& I = ItemAt(*this, AIndex);
  FSetting = true;
  // A value other than 1 or 2 unchecks the item.
  I.setCheckState(AState == 1 ? Qt::Checked : AState == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
  FSetting = false;
}

}  // namespace vindral::vcl
