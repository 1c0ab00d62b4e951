/*
 * Keeps a list of font families in which the ones picked gather at the top, and shows the
 * highlighted one in a floating sample window while the list is open. A pick from the open list
 * goes through SetFontName, which selects, previews and then moves the item; a pick in the closed
 * box only records the name. FChoosingFromList tells the two apart: showPopup sets it, and
 * ItemChosen or the timer started by hidePopup clears it.
 */
#include "foundation/controls/QHFontEdit.h"

#include <QAbstractItemView>
#include <QFontDatabase>
#include <QPainter>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTimer>

#include "foundation/controls/QHEditFBox.h"

namespace vindral {

namespace {

const char* const DefaultPreviewText = "AaBbYyZz";

class FontItemDelegate : public QStyledItemDelegate {
 public:
  explicit FontItemDelegate(TQHFontEdit* Edit) : QStyledItemDelegate(Edit), FEdit(Edit) {}
  // Names are drawn in the edit's own font, not in the font they stand for; the sample window
  // shows the real look.
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette& pal = FEdit->palette();
    p->save();
    p->fillRect(option.rect, selected ? pal.color(QPalette::Highlight) : pal.color(QPalette::Base));
    p->setFont(FEdit->font());
    p->setPen(selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text));
    p->drawText(option.rect.adjusted(4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, index.data().toString());
    // The divider below the fonts used last.
    if (FEdit->MoveUsedToTop() && index.row() == FEdit->UsedCount()) {
      // UsedCount is an index, not a count: -1 matches no row, and 2 puts this double line under
      // the third font.
      p->setPen(ToQColor(clWindowText));
      const int bottom = option.rect.bottom();
      p->drawLine(option.rect.left(), bottom - 2, option.rect.right(), bottom - 2);
      p->drawLine(option.rect.left(), bottom, option.rect.right(), bottom);
    }
    p->restore();
  }

 private:
  TQHFontEdit* FEdit;
};

}  // namespace

TQHFontEdit::TQHFontEdit(QWidget* Parent) : TQHCustomComboEdit(Parent), FPreview(new TPForm(this)) {
  SetStyle(csOwnerDrawFixed);
  setItemDelegate(new FontItemDelegate(this));
  FillList();
  setCurrentIndex(findText(FFontName, Qt::MatchFixedString));
  FPreview->resize(FPopUpWidth, FPopUpHeight);
  QPalette pal = FPreview->palette();
  pal.setColor(QPalette::Window, Qt::white);
  FPreview->setPalette(pal);
  connect(this, QOverload<int>::of(&QComboBox::highlighted), this, [this](int index) { ShowPreviewOf(index); });
}

void TQHFontEdit::SetStyle(TComboBoxStyle) {
  TQHCustomComboEdit::SetStyle(csOwnerDrawFixed);
}

void TQHFontEdit::FillList() {
  // Filling an empty combo box makes Qt select the first item, so a box without a selection gets
  // that state back afterwards.
  const bool none = currentIndex() < 0;
  addItems(QFontDatabase::families());
  if (none) setCurrentIndex(-1);
}

void TQHFontEdit::SetPreviewText(const QString& Value) {
  FPreviewText = Value;
  FPreview->Panel()->setText(Value.isEmpty() ? QString::fromLatin1(DefaultPreviewText) : Value);
}

void TQHFontEdit::SetPopUpWidth(int Value) {
  FPopUpWidth = Value;
  FPreview->resize(FPopUpWidth, FPopUpHeight);
}

void TQHFontEdit::SetPopUpHeight(int Value) {
  FPopUpHeight = Value;
  FPreview->resize(FPopUpWidth, FPopUpHeight);
}

void TQHFontEdit::ShowPreviewOf(int Index) {
  if (Index < 0 || Index >= count()) return;
  QFont font = FPreview->Panel()->font();
  font.setFamily(itemText(Index));
  FPreview->Panel()->setFont(font);
  FPreview->Panel()->setText(FPreviewText.isEmpty() ? QString::fromLatin1(DefaultPreviewText) : FPreviewText);
}

void TQHFontEdit::MoveToTop() {
  const int old = currentIndex();
  if (!FMoveUsedToTop || old <= 0) return;
  const QString name = itemText(old);
  removeItem(old);
  insertItem(0, name);
  setCurrentIndex(0);
  // Only a font from below the block makes it grow. Starting at -1, picking row 5 gives 0 and then
  // row 7 gives 1; picking row 1 after that just swaps the order inside the block.
  if (old > FUsedCount) ++FUsedCount;
}

void TQHFontEdit::SetFontName(const QString& Value) {
  FFontName = Value;
  const int index = findText(Value, Qt::MatchFixedString);
  setCurrentIndex(index);
  // A font not installed here (a stored "Arial") still shows its name.
  setPlaceholderText(index < 0 ? Value : QString());
  // The preview comes first, since MoveToTop changes the rows and index could then name another
  // font.
  ShowPreviewOf(index);
  MoveToTop();
}

void TQHFontEdit::showPopup() {
  if (count() == 0) FillList();
  FChoosingFromList = true;
  TQHCustomComboEdit::showPopup();
  FPreview->resize(FPopUpWidth, FPopUpHeight);
  // Beside the box's lower right corner, or on its other side where the
  // screen ends.
  const QRect box(mapToGlobal(QPoint(0, 0)), size());
  const QRect screenArea = screen() ? screen()->availableGeometry() : QRect(0, 0, 1 << 16, 1 << 16);
  // right() is the last column inside a QRect, hence the + 1. With a screen ending at 1920, a 300
  // wide preview starting at 1700 would reach 2000 and goes left of the box instead.
  int x = box.right() + 1, y = box.bottom() + 1;
  if (x + FPopUpWidth > screenArea.right() + 1) x = box.left() - FPopUpWidth;
  if (y + FPopUpHeight > screenArea.bottom() + 1) y = box.top() - FPopUpHeight;
  FPreview->move(x, y);
  ShowPreviewOf(currentIndex());
  FPreview->show();
}

void TQHFontEdit::hidePopup() {
  TQHCustomComboEdit::hidePopup();
  FPreview->hide();
  // The choice made in the list arrives right after the list closes.
  QTimer::singleShot(0, this, [this] { FChoosingFromList = false; });
}

void TQHFontEdit::ItemChosen(int Index) {
  if (Index < 0 || Index >= count()) return;
  if (FChoosingFromList) {
    FChoosingFromList = false;
    // Index is stale after this call, as the item may have moved to row 0; the code below uses
    // FFontName.
    SetFontName(itemText(Index));
  } else {
    // Stepping through the closed box with the keys keeps the list in order,
    // so every font can be reached.
    FFontName = itemText(Index);
    ShowPreviewOf(Index);
  }
  Click();
  Change();
  emit FontNameChanged(FFontName);
}

}  // namespace vindral
