/*
 * Keeps a number and the text that shows it, with its unit, in step. Typed text becomes the number
 * in TakeOver, which runs before the value is read or set, on Return and when the field is left,
 * or already in keyReleaseEvent if it is readable; steps and the track-bar popup go through
 * SetValueAndNotify. These paths end in Adopt, which stores the number, refreshes gauge and popup
 * and then notifies. FShowingText and FTakingOver mark the edit's own writes, so that Change does
 * not mistake them for typing.
 */
#include "foundation/controls/QHNumEdit.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "foundation/calc/CalculText.h"
#include "foundation/calc/uCalcul.h"
#include "foundation/controls/QHGlyphs.h"
#include "foundation/controls/QHNumEditGauge.h"
#include "foundation/controls/QHNumEditParts.h"
#include "foundation/controls/QHNumEditPopupForm.h"

namespace vindral {

namespace {

// One separator for all number edits, taken from the locale on first use. It is returned by
// reference, so SetDecimalSeparator changes it for all of them; a text already shown stays as it
// is until it is shown again.
QChar& Separator() {
  static QChar separator = [] {
    const QString point = QLocale().decimalPoint();
    return point.isEmpty() ? QChar('.') : point[0];
  }();
  return separator;
}

bool IsAsciiDigit(QChar c) {
  return c >= QChar('0') && c <= QChar('9');
}

// The platform's conversion: an optional sign, digits with one decimal
// separator, an optional exponent; anything else fails.
bool ParseNumber(const QString& Text, double& Value) {
  // The scan checks the form before Qt converts, so group separators and a lone sign fail and
  // Value stays untouched. With a comma as separator "-12,5e3" passes, is rewritten to "-12.5e3"
  // and gives -12500.
  const QString s = Text.trimmed();
  const QChar sep = Separator();
  int i = 0, digits = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  while (i < s.size() && IsAsciiDigit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == sep) {
    ++i;
    while (i < s.size() && IsAsciiDigit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    int exponent = 0;
    while (i < s.size() && IsAsciiDigit(s[i])) ++i, ++exponent;
    if (exponent == 0) return false;
  }
  if (i != s.size()) return false;
  QString c = s;
  c.replace(sep, QChar('.'));
  bool ok = false;
  const double v = QLocale::c().toDouble(c, &ok);
  if (!ok || !std::isfinite(v)) return false;
  Value = v;
  return true;
}

// Four significant digits, fixed while the integer part has at most four
// digits and the value is not below 0.00001, else with an exponent.
QString GeneralFormat(double v) {
  if (v == 0 || !std::isfinite(v)) return QStringLiteral("0");
  // The exponent is read from the rounded text, not computed from v: 9999.6 rounds to 1.000e+04
  // and so becomes "1E4". 12.3456 has exponent 1, which leaves 3 - 1 = 2 decimals, "12.35"; 123456
  // gives "1.235E5".
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.3e", v);
  const QString scientific = QString::fromLatin1(buffer);
  const int e = scientific.indexOf('e');
  const int exponent = scientific.mid(e + 1).toInt();
  auto stripZeros = [](QString s) {
    if (s.contains('.')) {
      while (s.endsWith('0')) s.chop(1);
      if (s.endsWith('.')) s.chop(1);
    }
    return s;
  };
  if (exponent < 4 && std::fabs(v) >= 0.00001) return stripZeros(QString::number(v, 'f', std::max(0, 3 - exponent)));
  return stripZeros(scientific.left(e)) + "E" + QString::number(exponent);
}

}  // namespace

QChar TQHCustomNumEdit::DecimalSeparator() {
  return Separator();
}
void TQHCustomNumEdit::SetDecimalSeparator(QChar Value) {
  Separator() = Value;
}

TQHCustomNumEdit::TQHCustomNumEdit(QWidget* Parent)
    : TQHCustomEdit(Parent),
      FButtonPanel(new QWidget(this)),
      FUpDown(new TQHUpDown(FButtonPanel)),
      FDropButton(new TQHNumEditDropButton(FButtonPanel)),
      FGauge(new TQHNumEditGauge(this)),
      FPopup(new TQHNumEditPopupForm(this)) {
  FButtonPanel->setAutoFillBackground(true);
  QPalette pal = FButtonPanel->palette();
  pal.setColor(QPalette::Window, ToQColor(clBtnFace));
  FButtonPanel->setPalette(pal);
  FButtonPanel->setCursor(Qt::ArrowCursor);
  FUpDown->OnStep = [this](bool up) {
    setFocus(Qt::MouseFocusReason);
    Step(up);
  };
  FDropButton->SetGlyph(DropDownGlyph());
  FDropButton->OnPress = [this](QPoint at) { DropDown(at); };
  FDropButton->OnTrack = [this](QPoint at) { TrackPopup(at); };
  FDropButton->OnRelease = [this] { CloseUp(); };
  ShowText(FormatValue(0));
  UpdateMinimumHeight();
  LayoutParts();
}

TQHCustomNumEdit::~TQHCustomNumEdit() = default;

// ---- texts and numbers ----------------------------------------------------

QString TQHCustomNumEdit::FormatNumber(double Value) const {
  QString s = FPrecision < 0 ? GeneralFormat(Value) : QString::number(Value, 'f', FPrecision);
  // A value that rounds to zero shows no sign.
  if (s.startsWith('-') && !std::any_of(s.begin(), s.end(), [](QChar c) { return c >= '1' && c <= '9'; }))
    s.remove(0, 1);
  if (Separator() != '.') s.replace('.', Separator());
  return s;
}

QString TQHCustomNumEdit::FormatValue(double Value) const {
  const QString number = FormatNumber(Value);
  return FValueUnit.isEmpty() ? number : number + ' ' + FValueUnit;
}

QString TQHCustomNumEdit::ValueText() const {
  return FormatValue(FValue);
}

QString TQHCustomNumEdit::RemoveUnit(const QString& Text) const {
  if (FValueUnit.isEmpty()) return Text;
  const int at = Text.indexOf(FValueUnit);
  // Position 2 is the first that leaves room for a digit and a blank before the unit. If the unit
  // is damaged, as in "12 k" for "kg", the text up to the first blank counts.
  if (at >= 2) return Text.left(at).trimmed();
  const int blank = Text.indexOf(' ');
  if (blank >= 1) return Text.left(blank);
  return Text;
}

bool TQHCustomNumEdit::ReadNumber(const QString& Text, double& Value) const {
  QString s = RemoveUnit(Text);
  if (s.isEmpty() || s == QStringLiteral("-")) {
    Value = 0;
    return true;
  }
  const QChar sep = Separator();
  // Whatever is neither a digit nor a minus sign stands for the decimal
  // separator, so "12,5", "12.5" and "12:5" all read 12.5.
  for (int i = s.size() - 1; i >= 0; --i) {
    if (s[i] == ' ')
      s.remove(i, 1);
    else if (s[i] != '-' && !IsAsciiDigit(s[i]) && s[i] != sep)
      s[i] = sep;
  }
  // With a comma as separator ",5" becomes "0,5" and "5," becomes "5,0", so a number stays
  // readable while it is typed. Two separators, as in "1.234,5", make ParseNumber fail.
  if (s.startsWith(sep)) s.prepend('0');
  if (s.endsWith(sep)) s.append('0');
  // No exponent after the replacement: "E" has become a separator.
  if (s.contains('e') || s.contains('E')) return false;
  return ParseNumber(s, Value);
}

// Unlike ReadNumber, this replaces no characters, so it can tell a number from a formula: "2*3"
// fails here, while ReadNumber would turn the asterisk into a separator and read 2.3.
bool TQHCustomNumEdit::ConvertPlainly(const QString& Text, double& Value) const {
  return ParseNumber(Text, Value);
}

double TQHCustomNumEdit::Limit(double Value) const {
  // Each bound counts only while its check is on. If the minimum lies above the maximum, the
  // maximum wins.
  if (FCheckMinValue && Value < FMinValue) Value = FMinValue;
  if (FCheckMaxValue && Value > FMaxValue) Value = FMaxValue;
  return Value;
}

bool TQHCustomNumEdit::WithinLimits(double Value) const {
  return !(FCheckMinValue && Value < FMinValue) && !(FCheckMaxValue && Value > FMaxValue);
}

// Rounds a value by formatting it and reading the text back: with two decimals 3.14159 becomes
// 3.14.
double TQHCustomNumEdit::ShownValue(double Value) const {
  double shown;
  return ParseNumber(FormatNumber(Value), shown) ? shown : Value;
}

void TQHCustomNumEdit::ShowText(const QString& Text) {
  // Equal text is left alone, because setText would move the caret to the end and drop the
  // selection.
  if (text() == Text) return;
  FShowingText = true;
  setText(Text);
  FShowingText = false;
}

void TQHCustomNumEdit::Notify() {
  if (OnChange) OnChange(this);
  emit Changed();
  emit ValueChanged(FValue);
}

// An unchanged value ends here, so no handler hears of it. FValue is set before the rest because
// the popup and the handlers read it.
void TQHCustomNumEdit::Adopt(double Value, bool DoNotify) {
  if (Value == FValue) return;
  FValue = Value;
  FGauge->update();
  UpdatePopup();
  if (DoNotify) Notify();
}

bool TQHCustomNumEdit::TakeOver() {
  // A handler notified from here may read Value, which calls this again; the flag ends that inner
  // call at once. Reset clears it on each way out.
  if (FTakingOver) return true;
  FTakingOver = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{FTakingOver};

  const QString typed = RemoveUnit(text());
  double number = 0;
  bool taken = false;
  if (FAllowCalculate) {
    double plain;
    if (ConvertPlainly(typed, plain) && plain == FValue) return true;
    QString formula = typed;
    formula.replace(',', '.');
    FCalcul->SetFormula(formula.toStdString());
    std::string result;
    FCalcul->Calculate(result);
    long double calculated;
    // The result must still be finite as a double: a long double beyond that range turns infinite
    // and is refused. "2*3" gives 6 and replaces the formula, unless a maximum of 5 is checked, in
    // which case the old value returns.
    if (!FCalcul->Error() && CalcReadNumber(result, calculated) && std::isfinite(static_cast<double>(calculated)) &&
        WithinLimits(static_cast<double>(calculated))) {
      number = static_cast<double>(calculated);
      taken = true;
      ShowText(FormatValue(number));
    }
  } else {
    taken = ReadNumber(text(), number) && WithinLimits(number);
  }
  if (!taken) {
    // setText leaves the caret at the end, so it is put back, one place further left because the
    // refused character is gone.
    const int caret = cursorPosition();
    ShowText(FormatValue(Limit(FValue)));
    setCursorPosition(std::max(0, caret - 1));
    return false;
  }
  Adopt(number, true);
  return true;
}

// ---- value ----------------------------------------------------------------

double TQHCustomNumEdit::Value() {
  TakeOver();
  return ShownValue(FValue);
}

int TQHCustomNumEdit::AsInteger() {
  return static_cast<int>(std::nearbyint(Value()));
}

// Pending typed text is taken over first, and that may notify; the new value itself is stored
// silently. What is stored is the rounded value the field shows, not the one passed in.
void TQHCustomNumEdit::SetValue(double Value) {
  TakeOver();
  Value = Limit(Value);
  ShowText(FormatValue(Value));
  Adopt(ShownValue(Value), false);
}

void TQHCustomNumEdit::SetValueAndNotify(double Value) {
  TakeOver();
  Value = Limit(Value);
  ShowText(FormatValue(Value));
  Adopt(ShownValue(Value), true);
}

void TQHCustomNumEdit::Step(bool Up) {
  // Value takes over typed text first, so the step starts from what is visible. Near a checked
  // limit the step lands on it: with a maximum of 10 and an increment of 3, 8 goes to 10.
  double v = Value();
  if (Up)
    v = FCheckMaxValue && v >= FMaxValue - FIncrement ? FMaxValue : v + FIncrement;
  else
    v = FCheckMinValue && v <= FMinValue + FIncrement ? FMinValue : v - FIncrement;
  SetValueAndNotify(v);
  QTimer::singleShot(0, this, [this] {
    if (AutoSelect() && !(QApplication::mouseButtons() & Qt::LeftButton)) selectAll();
    FGauge->update();
  });
}

void TQHCustomNumEdit::StepUp() {
  Step(true);
}
void TQHCustomNumEdit::StepDown() {
  Step(false);
}

// ---- properties -----------------------------------------------------------

void TQHCustomNumEdit::SetMinValue(double Value) {
  if (Value == FMinValue) return;
  FMinValue = Value;
  // The bound is stored even when unchecked, as the popup and the gauge's fallback range use it;
  // only when checked does it limit the value and move the gauge's bound.
  if (FCheckMinValue) {
    FGaugeMinValue = Value;
    SetValue(Limit(FValue));
  }
  FGauge->update();
}

void TQHCustomNumEdit::SetMaxValue(double Value) {
  if (Value == FMaxValue) return;
  FMaxValue = Value;
  if (FCheckMaxValue) {
    FGaugeMaxValue = Value;
    SetValue(Limit(FValue));
  }
  FGauge->update();
}

void TQHCustomNumEdit::SetCheckMinValue(bool Value) {
  FCheckMinValue = Value;
  if (Value) SetValue(Limit(FValue));
  FGauge->update();
}

void TQHCustomNumEdit::SetCheckMaxValue(bool Value) {
  FCheckMaxValue = Value;
  if (Value) SetValue(Limit(FValue));
  FGauge->update();
}

void TQHCustomNumEdit::SetGaugeMinValue(double Value) {
  if (Value == FGaugeMinValue) return;
  FGaugeMinValue = Value;
  FGauge->update();
}

void TQHCustomNumEdit::SetGaugeMaxValue(double Value) {
  if (Value == FGaugeMaxValue) return;
  FGaugeMaxValue = Value;
  FGauge->update();
}

void TQHCustomNumEdit::GaugeRange(double& Lo, double& Hi) const {
  if (FGaugeMinValue == 0 && FGaugeMaxValue == 0) {
    Lo = FMinValue;
    Hi = FMaxValue;
  } else {
    Lo = FGaugeMinValue;
    Hi = FGaugeMaxValue;
  }
}

void TQHCustomNumEdit::SetPrecision(int Value) {
  FPrecision = std::clamp(Value, -1, 6);
  // Formatting again also rounds the stored value: 3.142 cut to two decimals becomes 3.14 and is
  // notified, and a higher precision later does not bring the digit back.
  SetValueAndNotify(FValue);
}

void TQHCustomNumEdit::SetValueUnit(const QString& Value) {
  // Saved before the unit changes, because the old text is then read under the new unit: "12 m2"
  // without a unit reads as 12.2, and the saved 12 is put back.
  const double value = Limit(FValue);
  FValueUnit = Value;
  SetValueAndNotify(value);
}

void TQHCustomNumEdit::SetAllowCalculate(bool Value) {
  FAllowCalculate = Value;
  // The calculator exists exactly while formulas are allowed, so TakeOver uses it without a null
  // test.
  if (Value && !FCalcul)
    FCalcul = std::make_unique<TCalcul>();
  else if (!Value)
    FCalcul.reset();
}

void TQHCustomNumEdit::SetEditorEnabled(bool Value) {
  FEditorEnabled = Value;
}

void TQHCustomNumEdit::SetTrackBarEnabled(bool Value) {
  FTrackBarEnabled = Value;
  LayoutParts();
}

void TQHCustomNumEdit::SetTrackBarOrientation(TTrackBarOrientation Value) {
  FTrackBarOrientation = Value;
  FDropButton->SetGlyph(Value == trHorizontal ? DropDownGlyph() : DropLeftGlyph());
  FPopup->SetOrientation(Value == trHorizontal ? Qt::Horizontal : Qt::Vertical);
}

void TQHCustomNumEdit::SetTrackBarWidth(int Value) {
  FTrackBarWidth = std::clamp(Value, 50, 300);
}

void TQHCustomNumEdit::SetGaugeHeight(int Value) {
  FGaugeHeight = std::max(0, Value);
  UpdateMinimumHeight();
  LayoutParts();
}

TColor TQHCustomNumEdit::GaugeBeginColor() const {
  return FGauge->BeginColor();
}
void TQHCustomNumEdit::SetGaugeBeginColor(TColor Value) {
  FGauge->SetBeginColor(Value);
}
TColor TQHCustomNumEdit::GaugeEndColor() const {
  return FGauge->EndColor();
}
void TQHCustomNumEdit::SetGaugeEndColor(TColor Value) {
  FGauge->SetEndColor(Value);
}
double TQHCustomNumEdit::IncrementGauge() const {
  return FGauge->IncrementGauge();
}
void TQHCustomNumEdit::SetIncrementGauge(double Value) {
  FGauge->SetIncrementGauge(Value);
}
double TQHCustomNumEdit::GaugeAroundCenter() const {
  return FGauge->AroundCenter();
}
void TQHCustomNumEdit::SetGaugeAroundCenter(double Value) {
  FGauge->SetAroundCenter(Value);
}

// ---- layout ---------------------------------------------------------------

void TQHCustomNumEdit::UpdateMinimumHeight() {
  const int fontHeight = fontMetrics().height();
  const int systemHeight = QFontMetrics(QApplication::font()).height();
  // With both fonts 16 high and a gauge of 5 this is 16 + 4 + 4 + 5 = 29. The edit is only
  // enlarged to it, not shrunk.
  const int minimum = fontHeight + std::min(systemHeight, fontHeight) / 4 + 4 + FGaugeHeight;
  setMinimumHeight(minimum);
  if (height() < minimum) resize(width(), minimum);
}

void TQHCustomNumEdit::LayoutParts() {
  const QRect client = ClientRect();
  const int upDownWidth = 11;
  const int dropWidth = FTrackBarEnabled ? 11 : 0;
  // Two 11-wide buttons with a pixel before, between and after them make 25; without the track bar
  // it is 14. The panel is at least 2 high, so its buttons get no negative height.
  const int panelWidth = dropWidth + upDownWidth + 3;
  const int panelHeight = std::max(2, client.height() - FGaugeHeight);
  FButtonPanel->setGeometry(client.right() + 1 - panelWidth, client.top(), panelWidth, panelHeight);
  FUpDown->setGeometry(1, 1, upDownWidth, panelHeight - 2);
  FDropButton->setGeometry(upDownWidth + 2, 1, 11, panelHeight - 2);
  FDropButton->setVisible(FTrackBarEnabled);
  FGauge->setGeometry(client.left(), client.bottom() - FGaugeHeight, client.width(), FGaugeHeight + 1);
  FGauge->setVisible(FGaugeHeight > 0);
  SetPartsMargins(panelWidth, FGaugeHeight);
}

void TQHCustomNumEdit::EditStyleChanged() {
  LayoutParts();
}

void TQHCustomNumEdit::resizeEvent(QResizeEvent* Event) {
  TQHCustomEdit::resizeEvent(Event);
  LayoutParts();
}

void TQHCustomNumEdit::changeEvent(QEvent* Event) {
  TQHCustomEdit::changeEvent(Event);
  if (Event->type() == QEvent::FontChange) {
    UpdateMinimumHeight();
    LayoutParts();
  }
}

// ---- typing ---------------------------------------------------------------

void TQHCustomNumEdit::Change() {
  // Comes before the test for the edit's own writes, since these too can fill or empty a required
  // field.
  Contract().TextChanged();
  if (FShowingText || FTakingOver) return;
  // An emptied field shows zero, or the limit nearest to it, selected so the next digit replaces
  // it. The stored value is not touched here.
  if (text().isEmpty() && !FAllowCalculate) {
    ShowText(FormatValue(Limit(0)));
    selectAll();
    return;
  }
  if (!FValueUnit.isEmpty()) {
    const QString typed = RemoveUnit(text());
    // A formula being typed waits for Return or for the field to be left:
    // taking over "2*" of "2*3" would fail and put the old value back.
    double plain;
    const bool waits = FAllowCalculate && !ConvertPlainly(typed, plain);
    // A text ending in a separator or minus is left to be finished. Otherwise the number is
    // completed around the caret: with two decimals, "12 kg" becomes "12,00 kg" and the caret
    // stays after the 2.
    if (!typed.isEmpty() && IsAsciiDigit(typed.back()) && !waits) {
      const int caret = cursorPosition();
      if (TakeOver()) {
        ShowText(FormatValue(FValue));
        setCursorPosition(std::min(caret, static_cast<int>(text().size())));
      }
    }
  }
}

bool TQHCustomNumEdit::KeyDown(QKeyEvent* Event) {
  const bool ctrl = Event->modifiers() & Qt::ControlModifier;
  if (Event->key() == Qt::Key_Up || Event->key() == Qt::Key_Down) {
    if ((FUpDownAction == udaCursor && !ctrl) || (FUpDownAction == udaCtrlCursor && ctrl)) {
      Step(Event->key() == Qt::Key_Up);
      return true;
    }
    return false;
  }
  if (!FEditorEnabled && (Event->matches(QKeySequence::Paste) || Event->matches(QKeySequence::Cut))) return true;
  // Return shows what a typed formula gives.
  if ((Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) && !ctrl) TakeOver();
  return false;
}

void TQHCustomNumEdit::keyReleaseEvent(QKeyEvent* Event) {
  TQHCustomEdit::keyReleaseEvent(Event);
  if (text().isEmpty() && !FAllowCalculate) return;
  double number;
  // A readable number is adopted while it is being typed, but its text is left as it is. With
  // formulas allowed, anything but a plain number waits as an unfinished formula; otherwise
  // unreadable text gives way to the current value.
  const bool readable = FAllowCalculate ? ConvertPlainly(RemoveUnit(text()), number) : ReadNumber(text(), number);
  if (readable) {
    // A number outside the limits waits until the value is read or the
    // field is left; typing its first digits must stay possible.
    if (number != FValue && WithinLimits(number)) Adopt(number, true);
  } else if (!FAllowCalculate) {
    ShowText(FormatValue(Limit(FValue)));
  }
}

void TQHCustomNumEdit::focusOutEvent(QFocusEvent* Event) {
  // Switching windows or opening a menu keeps a half-typed text. Refused text leaves FValue alone,
  // so the limits are tested once more. All this precedes the base class, which then handles the
  // exit with the final value.
  if (Event->reason() != Qt::ActiveWindowFocusReason && Event->reason() != Qt::PopupFocusReason) {
    TakeOver();
    if (!WithinLimits(FValue))
      SetValueAndNotify(Limit(FValue));
    else
      ShowText(FormatValue(FValue));
  }
  TQHCustomEdit::focusOutEvent(Event);
}

void TQHCustomNumEdit::contextMenuEvent(QContextMenuEvent* Event) {
  // Qt hands the menu to the caller, who must delete it. Its actions are found by object name, as
  // their texts are translated.
  std::unique_ptr<QMenu> menu(createStandardContextMenu());
  if (!FEditorEnabled)
    for (QAction* action : menu->actions())
      if (action->objectName() == QLatin1String("edit-paste") || action->objectName() == QLatin1String("edit-cut"))
        action->setEnabled(false);
  menu->exec(Event->globalPos());
}

void TQHCustomNumEdit::mouseReleaseEvent(QMouseEvent* Event) {
  // The middle button pastes the selection on X11.
  if (Event->button() == Qt::MiddleButton && !FEditorEnabled) {
    Event->accept();
    return;
  }
  TQHCustomEdit::mouseReleaseEvent(Event);
}

void TQHCustomNumEdit::dragEnterEvent(QDragEnterEvent* Event) {
  if (!FEditorEnabled) {
    Event->ignore();
    return;
  }
  TQHCustomEdit::dragEnterEvent(Event);
}

void TQHCustomNumEdit::dropEvent(QDropEvent* Event) {
  if (!FEditorEnabled) {
    Event->ignore();
    return;
  }
  TQHCustomEdit::dropEvent(Event);
}

// ---- track-bar popup ------------------------------------------------------

bool TQHCustomNumEdit::DroppedDown() const {
  return FPopup->isVisible();
}

void TQHCustomNumEdit::UpdatePopup() {
  // Positions run from 0 to 1000: with limits 0 and 50, 12.5 stands at 250. An empty range counts
  // as 100 to avoid dividing by zero, and clamping comes before the cast, which a huge number
  // would overflow.
  const double range = FMaxValue - FMinValue > 0 ? FMaxValue - FMinValue : 100;
  const double position = std::nearbyint((FValue - FMinValue) * 1000 / range);
  FPopup->TrackBar()->setValue(static_cast<int>(std::clamp(position, 0.0, 1000.0)));
}

void TQHCustomNumEdit::DropDown(QPoint GlobalPos) {
  FDownPoint = GlobalPos;
  const bool vertical = FTrackBarOrientation == trVertical;
  const QPoint buttonTopLeft = FDropButton->mapToGlobal(QPoint(0, 0));
  const QPoint at(vertical ? buttonTopLeft.x() + FDropButton->width() : buttonTopLeft.x(),
                  buttonTopLeft.y() + FDropButton->height());
  FPopup->SetOrientation(vertical ? Qt::Vertical : Qt::Horizontal);
  FPopup->resize(vertical ? QSize(FPopupThickness, FTrackBarWidth) : QSize(FTrackBarWidth, FPopupThickness));
  FPopup->move(at);
  UpdatePopup();
  setFocus(Qt::MouseFocusReason);
  deselect();
  FPopup->show();
  // The thumb comes to lie under the pointer, so holding still keeps the value.
  TQHTrackBar* bar = FPopup->TrackBar();
  const QPoint thumb = bar->mapToGlobal(bar->ThumbRect().center());
  if (vertical)
    FPopup->move(FPopup->x(), FPopup->y() + FDownPoint.y() - thumb.y());
  else
    FPopup->move(FPopup->x() + FDownPoint.x() - thumb.x(), FPopup->y());
  FDropButton->SetDown(true);
}

void TQHCustomNumEdit::TrackPopup(QPoint GlobalPos) {
  if (!FPopup->isVisible()) return;
  TQHTrackBar* bar = FPopup->TrackBar();
  const QRect thumb = bar->ThumbRect();
  const QRect channel = bar->ChannelRect();
  const QPoint local = bar->mapFromGlobal(GlobalPos);
  int length, position;
  // The thumb's centre cannot reach the channel's ends, so its size is taken off. With a channel
  // of 110 and a thumb of 10, 100 pixels remain; a pointer 30 from the left is position 25, which
  // gives 12.5 between 0 and 50. Vertically it counts from the bottom, so up is more.
  if (FTrackBarOrientation == trHorizontal) {
    length = channel.width() - thumb.width();
    position = local.x() - channel.left() - thumb.width() / 2;
  } else {
    length = channel.height() - thumb.height();
    position = channel.bottom() - thumb.height() / 2 - local.y();
  }
  if (length <= 0) return;
  position = std::clamp(position, 0, length);
  double v = FMinValue + (FMaxValue - FMinValue) * position / length;
  // Multiples count from zero, not from the minimum, so rounding can leave the range and is
  // clamped again: an increment of 5 turns 1 into 0, and a minimum of 1 restores it.
  if (IncrementGauge() > 0) v = std::nearbyint(v / IncrementGauge()) * IncrementGauge();
  if (FMaxValue >= FMinValue) v = std::clamp(v, FMinValue, FMaxValue);
  SetValueAndNotify(v);
}

void TQHCustomNumEdit::CloseUp() {
  // Nothing is left to store, as the tracking has already set the value.
  FPopup->hide();
  FDropButton->SetDown(false);
  if (AutoSelect()) selectAll();
}

}  // namespace vindral
