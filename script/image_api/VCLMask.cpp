/*
 * Puts an edit mask on a line edit and converts between the text as shown and the text scripts
 * read. SetEditMask parses the mask into FMask, which Text, SetText and SetEditText consult from
 * then on. With an empty Qt mask the control acts as a plain edit.
 */
#include "script/image_api/VCLMask.h"

#include <QLineEdit>

namespace vindral::vcl {

TCustomMaskEdit::TCustomMaskEdit(QObject* AOwner) : TCustomEdit(AOwner) {}

namespace {

// In a mask "/" stands for the date separator of the locale, the German ".".
QString WithDateSeparator(const QString& AMask) {
  QString S;
  bool AInBody = true;
  for (qsizetype K = 0; K < AMask.size(); ++K) {
    const QChar C = AMask[K];
    // An escaped character is copied with its backslash, so "\/" stays a slash and "\;" does not
    // end the body. "99/99/0000;1;_" becomes "99.99.0000;1;_".
    if (AInBody && C == '\\' && K + 1 < AMask.size()) {
      S += C;
      S += AMask[++K];
      continue;
    }
    if (C == ';') AInBody = false;
    S += AInBody && C == '/' ? QChar('.') : C;
  }
  return S;
}

}  // namespace

void TCustomMaskEdit::SetEditMask(const QString& S) {
  FEditMask = S;
  FMask = ParseEditMask(WithDateSeparator(S));
  if (QLineEdit* E = LineEdit()) {
    const QString AText = Text();
    E->setInputMask(FMask.QtMask);
    SetText(AText);
  }
}

QString TCustomMaskEdit::Text() const {
  QLineEdit* E = LineEdit();
  if (!E) return {};
  return IsMasked() ? MaskedText(FMask, E->displayText()) : E->text();
}

void TCustomMaskEdit::SetText(const QString& S) {
  QLineEdit* E = LineEdit();
  if (!E) return;
  if (!IsMasked() || FMask.SaveLiterals) {
    E->setText(S);
    return;
  }
  // A text without the literals fills the places in order.
  QString AShown;
  // A null entry in Literals is a free place. With "." as third literal, "1234" shows as "12.34";
  // a short text is padded with spaces, and surplus characters are dropped.
  qsizetype At = 0;
  for (qsizetype K = 0; K < FMask.Literals.size(); ++K)
    AShown += !FMask.Literals[K].isNull() ? FMask.Literals[K] : At < S.size() ? S[At++] : QChar(' ');
  E->setText(AShown);
}

QString TCustomMaskEdit::EditText() const {
  QLineEdit* E = LineEdit();
  return E ? E->displayText() : QString();
}

void TCustomMaskEdit::SetEditText(const QString& S) {
  if (QLineEdit* E = LineEdit()) {
    QString AText = S;
    if (IsMasked()) AText.replace(FMask.Blank, ' ');
    E->setText(AText);
  }
}

}  // namespace vindral::vcl
