#pragma once
// The edit masks of the dialogs, written as the masked edit of the platform
// reads them ("999.999.999.999;1; ", "!99/99/0000;1;_"), turned into Qt's
// input masks, and the text such an edit reports.

#include <QString>

namespace vindral {

struct TEditMask {
  QString QtMask;            // for QLineEdit::setInputMask; empty for none
  bool SaveLiterals = true;  // the text holds the mask's literal characters
  QChar Blank = '_';         // the placeholder shown for an empty position
  QString Literals;          // per position of the shown text: the literal, or a null character
};

// Mask characters: 0 digit, 9 optional digit, # optional digit or sign,
// L letter, l optional letter, A letter or digit, a optional one, C any
// character, c optional any, > and < upper and lower case from here on, <>
// neither, \ the next character as it stands, _ a blank, ! (optional
// characters as leading blanks) has no effect here; the second field is 0
// when the literals are not part of the text, the third the blank character.
TEditMask ParseEditMask(const QString& EditMask);

// The text of a masked edit from what it shows: empty positions as blanks,
// and without the literal characters unless the mask saves them.
QString MaskedText(const TEditMask& Mask, const QString& DisplayText);

}  // namespace vindral
