/*
 * Translates an edit mask into a Qt input mask and turns the shown text back into the reported
 * one. ParseEditMask builds the Qt mask and, alongside it, Literals; MaskedText walks the shown
 * text and Literals by the same index, so whatever adds a shown position must add exactly one
 * entry.
 */
#include "foundation/controls/MaskEdit.h"

#include <QStringList>

namespace vindral {

namespace {

// Characters that Qt's masks read as something other than themselves.
bool SpecialInQt(QChar c) {
  return QStringLiteral("AaNnXx90DdHhBb#><![]{}\\;").contains(c);
}

// D is plain text in an edit mask but a digit to Qt, so it goes out as \D; Literals gets only the
// D, since the backslash is not shown.
void AddLiteral(TEditMask& m, QChar c) {
  if (SpecialInQt(c)) m.QtMask += '\\';
  m.QtMask += c;
  m.Literals += c;
}

void AddPosition(TEditMask& m, QChar qt) {
  m.QtMask += qt;
  m.Literals += QChar();
}

}  // namespace

// For example "!99/99/0000;1;_" becomes "00/00/9999;_": 0 and 9 swap because Qt's 9 is the
// required digit and its 0 the optional one.
TEditMask ParseEditMask(const QString& EditMask) {
  TEditMask m;
  if (EditMask.isEmpty()) return m;
  // The fields are split at the last two unescaped semicolons.
  QString mask = EditMask;
  QStringList fields;
  {
    QString current;
    for (int i = 0; i < mask.size(); ++i) {
      if (mask[i] == '\\' && i + 1 < mask.size()) {
        current += mask[i];
        // The backslash stays in the field, because the loop over the body needs it to recognise
        // the escaped character.
        current += mask[++i];
      } else if (mask[i] == ';') {
        fields << current;
        current.clear();
      } else {
        current += mask[i];
      }
    }
    fields << current;
  }
  const QString body = fields.value(0);
  if (fields.size() > 1 && fields[1].trimmed() == QLatin1String("0")) m.SaveLiterals = false;
  // Not trimmed, unlike the second field, since a space is a valid blank.
  if (fields.size() > 2 && !fields[2].isEmpty()) m.Blank = fields[2][0];

  for (int i = 0; i < body.size(); ++i) {
    const QChar c = body[i];
    switch (c.unicode()) {
      case '\\':
        if (i + 1 < body.size()) AddLiteral(m, body[++i]);
        break;
      case '!':
        break;
      case '>':
        m.QtMask += '>';
        break;
      case '<':
        if (i + 1 < body.size() && body[i + 1] == '>') {
          m.QtMask += '!';
          ++i;
        } else {
          m.QtMask += '<';
        }
        break;
      case '0':
        AddPosition(m, '9');
        break;
      case '9':
        AddPosition(m, '0');
        break;
      case '#':
        AddPosition(m, '#');
        break;
      case 'L':
        AddPosition(m, 'A');
        break;
      case 'l':
        AddPosition(m, 'a');
        break;
      case 'A':
        AddPosition(m, 'N');
        break;
      case 'a':
        AddPosition(m, 'n');
        break;
      case 'C':
        AddPosition(m, 'X');
        break;
      case 'c':
        AddPosition(m, 'x');
        break;
      case '_':
        AddLiteral(m, ' ');
        break;
      default:
        AddLiteral(m, c);
        break;
    }
  }
  // A mask without a single shown position, such as ">", counts as no mask.
  if (m.Literals.isEmpty()) return TEditMask{};
  m.QtMask += ';';
  m.QtMask += m.Blank;
  return m;
}

// With the mask "99/99;0;_" the shown "1_/05" gives "1 05": the blank turns into a space and the
// slash is dropped.
QString MaskedText(const TEditMask& Mask, const QString& DisplayText) {
  QString out;
  for (int i = 0; i < DisplayText.size(); ++i) {
    const bool literal = i < Mask.Literals.size() && !Mask.Literals[i].isNull();
    if (literal) {
      if (Mask.SaveLiterals) out += DisplayText[i];
    } else {
      out += DisplayText[i] == Mask.Blank ? QChar(' ') : DisplayText[i];
    }
  }
  return out;
}

}  // namespace vindral
