/*
 * Connects a line edit's keys and focus changes to a number or text field that filters, reformats
 * and checks its own content. A key goes through KeyPress first, then to Qt's line edit, then to
 * KeyDown, which does the paging. Revalidate is the centre: it judges the text, writes it back in
 * normal form and repaints, and runs on focus changes, after loading and on changes made while
 * nobody types. FTyping holds it off during typing, and FRevalidating stops it from re-entering
 * itself through the texts it sets.
 */
#include "script/image_api/vsQHVCLLibMultiEdit.h"

#include <QKeyEvent>
#include <cmath>

#include "script/image_api/VCLGraphics.h"

namespace vindral::vcl {

namespace {

using T = TMultiEditTypes;

// A step or a reformatting must not fail inside Qt's key and focus
// handling: a text the conversion cannot read stays as it is, marked red.
template <class F>
bool TryConvert(F&& AConversion) {
  // Only std::exception is caught. What the callable assigned before the throw remains, so callers
  // give their variable a start value and leave when the result is false.
  try {
    AConversion();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

void TMultiEditLine::keyPressEvent(QKeyEvent* AEvent) {
  if (!FControl->KeyPress(AEvent)) {
    // A refused key never reaches QLineEdit. Accepting the event also keeps Qt from offering the
    // key to the parent widgets.
    AEvent->accept();
    return;
  }
  const int AKey = AEvent->key();
  const QString AText = AEvent->text();
  const QChar AChar = AText.size() == 1 ? AText[0] : QChar();
  // The numeric modes take the key upper-cased.
  if (!AChar.isNull() && IsNumericEditType(FControl->EditType()) && AChar.toUpper() != AChar) {
    // The filter has already judged the key as typed. Only the character inserted changes, so an
    // "a" typed into a hex field arrives as "A".
    QKeyEvent AUpper(AEvent->type(), AKey, AEvent->modifiers(), QString(AChar.toUpper()));
    QLineEdit::keyPressEvent(&AUpper);
  } else {
    QLineEdit::keyPressEvent(AEvent);
  }
  // Runs after the line edit has handled the key, so a page step starts from the text as it then
  // stands.
  FControl->KeyDown(AKey);
}

void TMultiEditLine::focusInEvent(QFocusEvent* AEvent) {
  QLineEdit::focusInEvent(AEvent);
  FControl->FocusIn();
}

void TMultiEditLine::focusOutEvent(QFocusEvent* AEvent) {
  QLineEdit::focusOutEvent(AEvent);
  FControl->FocusOut();
}

TMultiEdit::TMultiEdit(QObject* AOwner) : TEdit(AOwner) {
  // The line keeps a plain pointer to this control and calls it on key and focus events, so the
  // control must be there as long as the line takes events.
  UseEditWidget(new TMultiEditLine(this));
  SetAutoSelect(true);
  SetHeight(13);
  SetWidth(36);
  SetParentFont(false);
  FAllowed = AllowedChars(FEditType, FStringCharSet);
}

void TMultiEdit::SetEditType(T::TEditType AType) {
  // The new type is stored before anything else, because SetStringCharSet, IsBadText and
  // Revalidate all read FEditType. A text that is bad for a numeric type is replaced by "0" before
  // the reformatting.
  FEditType = AType;
  if (AType == T::etString)
    SetStringCharSet(FStringCharSet);
  else
    FAllowed = AllowedChars(AType, FStringCharSet);
  if (IsNumericEditType(AType) && IsBadText()) SetText("0");
  Revalidate();
}

void TMultiEdit::SetStringCharSet(T::TStringCharSet ACharSet) {
  FStringCharSet = ACharSet;
  // For the other types the set is only remembered. It takes effect once SetEditType switches to
  // etString.
  if (FEditType == T::etString) FAllowed = AllowedChars(FEditType, ACharSet);
}

int TMultiEdit::GetInteger() {
  const QString S = Text();
  if (S.isEmpty()) return 0;
  switch (FEditType) {
    case T::etBinary:
      return BinaryValue(S);
    case T::etHex:
      return HexValue(S);
    case T::etString:
      return 0;
    case T::etFloat:
      // The integer nearest to a float text (the plain conversion would
      // refuse its decimal separator).
      if (!S.contains(kMultiEditDecimalSeparator) && !S.contains('E')) return IntegerValue(S);
      {
        // Rounds halves to the even neighbour: 2.5 gives 2 and 3.5 gives 4. A value outside the
        // 32-bit range must not reach the cast, so that text goes to the plain conversion instead.
        const double V = std::nearbyint(FloatValue(S));
        if (V < -2147483648.0 || V > 2147483647.0) return IntegerValue(S);
        return int(V);
      }
    default:
      return IntegerValue(S);
  }
}

double TMultiEdit::GetFloat() {
  // IsBadText may rewrite the text, so it has to run before Text() is read for the conversion.
  if (FEditType != T::etFloat || IsBadText()) return 0;
  return FloatValue(Text());
}

void TMultiEdit::SetInteger(int AValue) {
  switch (FEditType) {
    case T::etBinary:
      // A MaxLength of 0 means no limit is set; the width is then 8 for binary and, below, 4 for
      // hex.
      SetText(BinaryText(AValue, MaxLength() == 0 ? 8 : MaxLength()));
      break;
    case T::etFloat:
      SetText(FixedText(AValue, FPrecision, FDecimals));
      break;
    case T::etHex:
      SetText(HexText(AValue, MaxLength() == 0 ? 4 : MaxLength()));
      break;
    case T::etInteger:
      SetText(QString::number(AValue));
      break;
    case T::etString:
      break;
  }
}

void TMultiEdit::SetFloat(double AValue) {
  if (FEditType == T::etFloat) {
    SetText(FixedText(AValue, FPrecision, FDecimals));
    return;
  }
  // Halves to the even neighbour, as the run time rounds.
  const double R = std::nearbyint(AValue);
  // Clamped before the cast, since converting an out-of-range double to int is undefined:
  // 3000000000 becomes 2147483647.
  SetInteger(R < -2147483648.0 ? INT32_MIN : R > 2147483647.0 ? INT32_MAX : int(R));
}

QVariant TMultiEdit::Value() {
  if (FEditType == T::etFloat) return GetFloat();
  if (FEditType == T::etString) return Text();
  return GetInteger();
}

void TMultiEdit::SetValue(const QVariant& AValue) {
  if (FEditType == T::etFloat)
    SetFloat(AValue.toDouble());
  else if (FEditType == T::etString)
    SetText(AValue.toString());
  else
    SetInteger(AValue.typeId() == QMetaType::Double ? int(std::nearbyint(AValue.toDouble())) : AValue.toInt());
}

// More than a query: the rule function may change its copy of the text, and for numeric types the
// changed copy is written back to the control.
bool TMultiEdit::IsBadText() {
  QString S = Text();
  const bool ABad = vindral::vcl::IsBadText(FEditType, FAllowed, S);
  if (IsNumericEditType(FEditType) && S != Text()) SetText(S);
  return ABad;
}

// Text fields are never invalid. Otherwise bad text is ruled out first, and the limits count only
// with LimitCheck on. Both limits are inclusive: with Min 0 and Max 100, 100 is valid and 101 is
// not. A failed conversion counts as invalid.
bool TMultiEdit::IsInvalid() {
  if (FEditType == T::etString) return false;
  if (IsBadText()) return true;
  if (!FLimitCheck) return false;
  double V = 0;
  if (!TryConvert([&] { V = FEditType == T::etFloat ? GetFloat() : double(GetInteger()); })) return true;
  return V < FMin || V > FMax;
}

void TMultiEdit::Revalidate() {
  if (FRevalidating) return;
  FRevalidating = true;
  // Judged before the text is rewritten, because the rewriting can replace the very text that was
  // bad. A failed conversion below can only add to the verdict.
  FInvalid = IsInvalid();
  switch (FEditType) {
    case T::etFloat:
      if (!TryConvert([&] { SetFloat(GetFloat()); })) FInvalid = true;
      break;
    case T::etString:
      if (MaxLength() >= 1 && Text().size() > MaxLength()) SetText(Text().left(MaxLength()));
      break;
    default:
      // Reading and writing back gives the normal form; an empty text reads as 0 and so becomes a
      // zero.
      if (!TryConvert([&] { SetInteger(GetInteger()); })) FInvalid = true;
      break;
  }
  FRevalidating = false;
  Repaint();
}

void TMultiEdit::Repaint() {
  if (QWidget* W = Widget()) {
    ApplyColor(*W, QPalette::Base, FInvalid ? clRed : Color());
    W->update();
  }
}

void TMultiEdit::Loaded() {
  FIsLoaded = true;
  Revalidate();
}

void TMultiEdit::Change() {
  // Reformatting while the user types would change a half-entered number under the caret, and
  // before Loaded the properties may not all be set yet.
  if (FIsLoaded && !FTyping) Revalidate();
  TEdit::Change();
}

bool TMultiEdit::KeyPress(QKeyEvent* AEvent) {
  const QString AText = AEvent->text();
  // Set for every key, even one that is dropped or handled elsewhere, and held until FocusOut.
  FTyping = true;
  // Keys without a character, and those the form handles, are no typing.
  // Delete brings no character on the platform either, whatever Qt's text.
  if (AText.size() != 1 || AEvent->key() == Qt::Key_Return || AEvent->key() == Qt::Key_Enter ||
      AEvent->key() == Qt::Key_Escape || AEvent->key() == Qt::Key_Tab || AEvent->key() == Qt::Key_Delete)
    return true;
  QLineEdit* E = LineEdit();
  TEditKeyState S;
  S.EditType = FEditType;
  S.Allowed = FAllowed;
  S.Text = Text();
  S.HasSelection = E && E->hasSelectedText();
  // A typed character replaces the selection, so its position is the selection's start: with "234"
  // selected in "12345" it is 1, wherever the cursor stands.
  S.Caret = E ? (E->hasSelectedText() ? E->selectionStart() : E->cursorPosition()) : 0;
  const TEditKeyResult R = FilterEditKey(S, AText[0]);
  // Clearing does not depend on Accept. If the key is accepted too, the line edit then inserts it
  // into the empty text.
  if (R.ClearText) SetText("");
  return R.Accept;
}

void TMultiEdit::KeyDown(int AKey) {
  FTyping = true;
  if (!IsNumericEditType(FEditType) || (AKey != Qt::Key_PageUp && AKey != Qt::Key_PageDown)) return;
  int V = 0;
  if (!TryConvert([&] { V = GetInteger(); })) return;
  // A value already at FMax does not step up, nor one at FMin down, whether or not LimitCheck is
  // on.
  if (AKey == Qt::Key_PageUp && V < FMax) SetInteger(V + FNextPriorStep);
  if (AKey == Qt::Key_PageDown && V > FMin) SetInteger(V - FNextPriorStep);
}

void TMultiEdit::FocusIn() {
  // Must come before the selection, since setting a text in a QLineEdit drops what was selected.
  Revalidate();
  if (AutoSelect())
    if (QLineEdit* E = LineEdit()) E->selectAll();
}

void TMultiEdit::FocusOut() {
  Revalidate();
  // From here on Change revalidates again, so a text set by a script is reformatted at once.
  FTyping = false;
}

}  // namespace vindral::vcl
