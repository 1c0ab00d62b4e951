/*
 * Shows a list of colours as swatches, with an optional value text beside them. The item data
 * holds the colour and the item text is just its rendering, so lookups go through ItemColor and
 * the texts can be rebuilt at will. The open list, through the delegate, and the closed box,
 * through PaintContent, both draw with DrawItem. A user's choice arrives in ItemChosen after the
 * combo box has already moved its current index, so FLastIndex remembers the last confirmed row
 * for comparing and for going back.
 */
#include "foundation/controls/QHColorEdit.h"

#include <QAbstractItemView>
#include <QColorDialog>
#include <QPainter>
#include <QStylePainter>
#include <QStyledItemDelegate>

namespace vindral {

namespace {

// Red is in the lowest byte, so 0x0000FF is red and 0xFF0000 blue. 0x808080 and 0xC0C0C0 are
// listed twice; SetSelection picks the first match, so 0x808080 set by code selects row 7, not row
// 16.
const TColor StandardColors[18] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080,
                                   0x808000, 0x808080, 0xC0C0C0, 0x0000FF, 0x00FF00, 0x00FFFF,
                                   0xFF0000, 0xFF00FF, 0xFFFF00, 0xC0C0C0, 0x808080, 0xFFFFFF};

const char* const MoreColorsText = "Weitere...";

class ColorItemDelegate : public QStyledItemDelegate {
 public:
  explicit ColorItemDelegate(TQHColorEdit* Edit) : QStyledItemDelegate(Edit), FEdit(Edit) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    FEdit->DrawItem(*painter, option.rect, index.row(), option.state & QStyle::State_Selected);
  }

 private:
  TQHColorEdit* FEdit;
};

// Pads with zeros on the left to at least the given digits: Hex(10, 2) gives "0A". Longer values
// are not cut.
QString Hex(unsigned value, int digits) {
  return QStringLiteral("%1").arg(value, digits, 16, QChar('0')).toUpper();
}

}  // namespace

TQHColorEdit::TQHColorEdit(QWidget* Parent) : TQHCustomComboEdit(Parent) {
  // The base constructor made the box editable; this style removes the line edit, so PaintContent
  // can fill the field.
  SetStyle(csOwnerDrawFixed);
  setItemDelegate(new ColorItemDelegate(this));
  PopulateList();
  setCurrentIndex(-1);
}

// The requested style is ignored, since another one could bring back the line edit.
void TQHColorEdit::SetStyle(TComboBoxStyle) {
  TQHCustomComboEdit::SetStyle(csOwnerDrawFixed);
}

QString TQHColorEdit::ColorItemText(TColor Color) const {
  if (Color == clMoreColors) return QString::fromLatin1(MoreColorsText);
  // The R/G/B forms use the resolved colour, while ctNumeric and ctHex print the raw value. An rgb
  // of 0x000080 reads "R:128 G:0 B:0".
  const TColor rgb = ColorToRGB(Color);
  const int r = rgb & 0xFF, g = (rgb >> 8) & 0xFF, b = (rgb >> 16) & 0xFF;
  switch (FColorText) {
    case ctNone:
      return {};
    case ctNumeric:
      return QString::number(Color);
    case ctHex:
      return Hex(static_cast<unsigned>(Color), 6);
    case ctRGBNumeric:
      return QStringLiteral("R:%1 G:%2 B:%3").arg(r).arg(g).arg(b);
    case ctRGBHex:
      return QStringLiteral("R:%1 G:%2 B:%3").arg(Hex(r, 2), Hex(g, 2), Hex(b, 2));
  }
  return {};
}

TColor TQHColorEdit::ItemColor(int Index) const {
  // Callers may pass -1 or a row past the end and get clNone.
  if (Index < 0 || Index >= count()) return clNone;
  return static_cast<TColor>(itemData(Index).toInt());
}

int TQHColorEdit::AddColorItem(TColor Color, int At) {
  // A position outside the list means append.
  if (At < 0 || At > count()) At = count();
  // Adding to a list without a selection selects nothing.
  const bool none = currentIndex() < 0;
  insertItem(At, ColorItemText(Color), QVariant(static_cast<int>(Color)));
  if (none) setCurrentIndex(-1);
  return At;
}

// Rebuilds the list from scratch. Colours added by SetSelection and the current selection are
// lost, and FLastIndex is reset because its row no longer exists.
void TQHColorEdit::PopulateList() {
  clear();
  if (!FCustomColors)
    for (TColor c : StandardColors) AddColorItem(c);
  if (FColorDialog) AddColorItem(clMoreColors);
  FLastIndex = -1;
}

void TQHColorEdit::SetColorDialog(bool Value) {
  if (Value == FColorDialog) return;
  FColorDialog = Value;
  // Checks the real last row, so the entry is neither added twice nor a colour removed in its
  // place.
  const bool lastIsMore = count() > 0 && ItemColor(count() - 1) == clMoreColors;
  if (Value && !lastIsMore)
    AddColorItem(clMoreColors);
  else if (!Value && lastIsMore)
    removeItem(count() - 1);
}

void TQHColorEdit::SetColorText(TColorText Value) {
  FColorText = Value;
  // The item data is untouched, so switching formats back and forth loses nothing.
  for (int i = 0; i < count(); ++i) setItemText(i, ColorItemText(ItemColor(i)));
  update();
}

void TQHColorEdit::SetCustomColors(bool Value) {
  FCustomColors = Value;
  PopulateList();
}

TColor TQHColorEdit::Selection() const {
  return currentIndex() < 0 ? clNone : ItemColor(currentIndex());
}

void TQHColorEdit::SetSelection(TColor Value) {
  // This value marks a command, not a colour, so it can't be selected from code.
  if (Value == clMoreColors) return;
  if (Value == clNone) {
    setCurrentIndex(-1);
    FLastIndex = -1;
    return;
  }
  int index = -1;
  for (int i = 0; i < count(); ++i)
    if (ItemColor(i) == Value) {
      index = i;
      break;
    }
  if (index < 0) {
    const bool moreIsLast = FColorDialog && count() > 0 && ItemColor(count() - 1) == clMoreColors;
    // A new colour goes in front of the dialog entry to keep that one last: with 18 colours and
    // the entry at row 18, the colour takes row 18 and the entry moves to 19.
    index = AddColorItem(Value, moreIsLast ? count() - 1 : count());
  }
  // Setting the index from code doesn't emit activated, so ItemChosen, OnClick and OnChange stay
  // silent.
  setCurrentIndex(index);
  FLastIndex = index;
}

void TQHColorEdit::ItemChosen(int Index) {
  // Must be read first, as both branches below overwrite FLastIndex.
  const TColor before = FLastIndex >= 0 ? ItemColor(FLastIndex) : clNone;
  if (ItemColor(Index) == clMoreColors) {
    QColorDialog dialog(FLastIndex >= 0 ? ToQColor(ItemColor(FLastIndex)) : QColor(Qt::white), this);
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    if (dialog.exec() == QDialog::Accepted) {
      SetSelection(FromQColor(dialog.currentColor()));
    } else {
      // On cancel the box still stands on the dialog entry; go back to the confirmed row, or to no
      // selection at -1, without any event.
      setCurrentIndex(FLastIndex);
      return;
    }
  } else {
    FLastIndex = Index;
  }
  Click();
  // Colours are compared, not rows: going from row 7 to row 16, both 0x808080, fires Click but not
  // Change.
  if (Selection() != before) {
    Change();
    emit SelectionChanged(Selection());
  }
}

void TQHColorEdit::DrawItem(QPainter& Painter, const QRect& Rect, int Index, bool Selected) const {
  Painter.save();
  Painter.fillRect(Rect, Selected ? palette().color(QPalette::Highlight) : palette().color(QPalette::Base));
  Painter.setPen(Selected ? palette().color(QPalette::HighlightedText) : palette().color(QPalette::Text));
  const TColor color = ItemColor(Index);
  if (color == clMoreColors) {
    Painter.drawText(Rect.adjusted(3, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, itemText(Index));
    Painter.restore();
    return;
  }
  // Indexed by TColorText, so the order must match the enum. The samples reserve a fixed text
  // width, which keeps the swatches of all rows equally wide.
  static const char* const samples[] = {"", "88888888", "DDDDDD", "R:888 G:888 B:888", "R:DD G:DD B:DD"};
  const int sample =
      FColorText == ctNone ? 0 : fontMetrics().horizontalAdvance(QString::fromLatin1(samples[FColorText]));
  // With a rectangle 101 wide at left 0 and a sample of 50, the swatch is 45 wide (3 to 47) and
  // the text gets the 50 pixels from 51 to 100. In narrow boxes the swatch keeps at least 14.
  const int width = std::max(14, Rect.width() - sample - 6);
  const QRect swatch(Rect.left() + 3, Rect.top() + 3, width, Rect.height() - 6);
  Painter.fillRect(swatch, ToQColor(color));
  Painter.setPen(Qt::black);
  Painter.setBrush(Qt::NoBrush);
  // A one-pixel pen draws drawRect one pixel wider and higher than the rectangle, hence the -1.
  Painter.drawRect(swatch.adjusted(0, 0, -1, -1));
  if (FColorText != ctNone) {
    Painter.setPen(Selected ? palette().color(QPalette::HighlightedText) : palette().color(QPalette::Text));
    const QRect text(swatch.right() + 1 + 3, Rect.top(), Rect.right() - swatch.right() - 3, Rect.height());
    Painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, itemText(Index));
  }
  Painter.restore();
}

void TQHColorEdit::PaintContent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionComboBox option;
  initStyleOption(&option);
  // DrawItem paints the chosen row, so the style gets no text or icon to draw.
  option.currentText.clear();
  option.currentIcon = QIcon();
  painter.drawComplexControl(QStyle::CC_ComboBox, option);
  if (currentIndex() < 0) return;
  const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
  DrawItem(painter, field, currentIndex(), hasFocus());
}

}  // namespace vindral
