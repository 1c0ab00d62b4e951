/*
 * Splits one line of script source into coloured stretches and hands them to Qt's syntax
 * highlighter as character formats. The scanner keeps nothing between calls: the state a line
 * starts in comes from the line above through Qt's block state, and the state it ends in is stored
 * for the line below. A message mark is kept apart from the scan and laid over its result, so
 * setting or clearing it only needs the affected lines formatted again.
 */
#include "app/script_ui/ScriptHighlighter.h"

#include <QSet>
#include <QTextBlock>
#include <QTextDocument>

namespace vindral {

namespace {

bool IsLetter(QChar C) {
  return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '_';
}
bool IsDigit(QChar C) {
  return C >= '0' && C <= '9';
}
bool IsHex(QChar C) {
  return IsDigit(C) || (C >= 'A' && C <= 'F') || (C >= 'a' && C <= 'f');
}

// Built once on first use. The words are stored in upper case and the lookup is exact, so a caller
// must upper-case its word first.
const QSet<QString>& Keywords() {
  static const QSet<QString> Words = [] {
    QSet<QString> S;
    for (const char* W :
         {"VAR",         "CONST",      "TYPE",      "RECORD",   "ARRAY",   "OF",       "TRY",       "EXCEPT",
          "RAISE",       "FINALLY",    "ON",        "READ",     "WRITE",   "PROPERTY", "PROCEDURE", "FUNCTION",
          "CONSTRUCTOR", "DESTRUCTOR", "CLASS",     "NIL",      "IS",      "AS",       "VIRTUAL",   "OVERRIDE",
          "REINTRODUCE", "INHERITED",  "ABSTRACT",  "EXTERNAL", "FORWARD", "IN",       "BEGIN",     "END",
          "BREAK",       "CONTINUE",   "EXIT",      "IF",       "THEN",    "ELSE",     "WHILE",     "REPEAT",
          "UNTIL",       "FOR",        "TO",        "DOWNTO",   "DO",      "CASE",     "TRUE",      "FALSE",
          "AND",         "OR",         "XOR",       "DIV",      "MOD",     "NOT",      "DEFAULT",   "PRIVATE",
          "PROTECTED",   "PUBLIC",     "PUBLISHED", "REGISTER", "PASCAL",  "CDECL",    "STDCALL",   "FASTCALL"})
      S.insert(QString::fromLatin1(W));
    return S;
  }();
  return Words;
}

}  // namespace

bool IsScriptKeyword(const QString& Word) {
  return Keywords().contains(Word.toUpper());
}

std::vector<TScriptSpan> ScanScriptLine(const QString& Line, int& State) {
  std::vector<TScriptSpan> Spans;
  const int N = static_cast<int>(Line.size());
  int I = 0;
  auto Add = [&Spans](int Start, int End, TScriptTokenKind Kind) {
    // Empty stretches are dropped, for instance when a blank line lies inside a brace comment.
    if (End > Start) Spans.push_back({Start, End - Start, Kind});
  };
  // A comment or switch carried over from the lines above.
  if (State == slsComment || State == slsDirective) {
    const int Close = Line.indexOf('}');
    const TScriptTokenKind Kind = State == slsComment ? TScriptTokenKind::Comment : TScriptTokenKind::Directive;
    // With no closing brace the whole line belongs to the comment or switch, and State stays as it
    // came so that the next line carries on.
    if (Close < 0) {
      Add(0, N, Kind);
      return Spans;
    }
    Add(0, Close + 1, Kind);
    I = Close + 1;
    State = slsNormal;
  }
  while (I < N) {
    const QChar C = Line[I];
    const int Start = I;
    if (C == '{') {
      const bool Switch = I + 1 < N && Line[I + 1] == '$';
      // Braces do not nest: in "{a{b} c" the comment ends at the first "}", and " c" is scanned as
      // code.
      const int Close = Line.indexOf('}', I + 1);
      const TScriptTokenKind Kind = Switch ? TScriptTokenKind::Directive : TScriptTokenKind::Comment;
      if (Close < 0) {
        Add(Start, N, Kind);
        State = Switch ? slsDirective : slsComment;
        return Spans;
      }
      I = Close + 1;
      Add(Start, I, Kind);
    } else if (C == '/' && I + 1 < N && Line[I + 1] == '/') {
      Add(Start, N, TScriptTokenKind::Comment);
      return Spans;
    } else if (C == '\'' || C == '#') {
      // A string and the character codes glued to it form one literal.
      while (I < N && (Line[I] == '\'' || Line[I] == '#')) {
        if (Line[I] == '\'') {
          ++I;
          while (I < N) {
            if (Line[I] == '\'') {
              // A doubled quote stands for a quote inside the string, so 'it''s' stays one stretch
              // of 7 characters. A string left open ends with the line and does not change State.
              if (I + 1 < N && Line[I + 1] == '\'') {
                I += 2;
                continue;
              }
              ++I;
              break;
            }
            ++I;
          }
        } else {
          ++I;
          if (I < N && Line[I] == '$') {
            ++I;
            while (I < N && IsHex(Line[I])) ++I;
          } else {
            while (I < N && IsDigit(Line[I])) ++I;
          }
        }
      }
      Add(Start, I, TScriptTokenKind::String);
    } else if (IsDigit(C)) {
      while (I < N && IsDigit(Line[I])) ++I;
      // "1..5" is a range, not a number with a fraction.
      if (I + 1 < N && Line[I] == '.' && IsDigit(Line[I + 1])) {
        ++I;
        while (I < N && IsDigit(Line[I])) ++I;
      }
      if (I < N && (Line[I] == 'e' || Line[I] == 'E')) {
        // J looks ahead so that the "e" is taken only when digits follow. "1e+5" is one number of
        // 4 characters, while "1else" gives the number "1" and then the keyword "else".
        int J = I + 1;
        if (J < N && (Line[J] == '+' || Line[J] == '-')) ++J;
        if (J < N && IsDigit(Line[J])) {
          I = J;
          while (I < N && IsDigit(Line[I])) ++I;
        }
      }
      Add(Start, I, TScriptTokenKind::Number);
    } else if (C == '$') {
      ++I;
      while (I < N && IsHex(Line[I])) ++I;
      Add(Start, I, TScriptTokenKind::Number);
    } else if (IsLetter(C)) {
      while (I < N && (IsLetter(Line[I]) || IsDigit(Line[I]))) ++I;
      // The whole word is read before the lookup, so "Format" is not coloured for its "For". Other
      // identifiers get no stretch.
      if (Keywords().contains(Line.mid(Start, I - Start).toUpper())) Add(Start, I, TScriptTokenKind::Keyword);
    } else {
      // Steps over blanks, operators and other characters; without it the loop would never end.
      ++I;
    }
  }
  return Spans;
}

// The formats are indexed by token kind; the one for Text is left at its default.
TScriptHighlighter::TScriptHighlighter(QTextDocument* Document) : QSyntaxHighlighter(Document) {
  FFormats[int(TScriptTokenKind::Keyword)].setFontWeight(QFont::Bold);
  FFormats[int(TScriptTokenKind::Keyword)].setForeground(QColor(0, 0, 128));
  FFormats[int(TScriptTokenKind::String)].setForeground(QColor(0, 0, 255));
  FFormats[int(TScriptTokenKind::Number)].setForeground(QColor(0, 128, 128));
  FFormats[int(TScriptTokenKind::Comment)].setForeground(QColor(0, 128, 0));
  FFormats[int(TScriptTokenKind::Comment)].setFontItalic(true);
  FFormats[int(TScriptTokenKind::Directive)].setForeground(QColor(128, 0, 128));
  FMarkFormat.setFontWeight(QFont::Bold);
  FMarkFormat.setForeground(Qt::red);
}

void TScriptHighlighter::SetMark(int Block, int Start, int Length) {
  // The new mark must be stored before any line is formatted again, because highlightBlock reads
  // these fields. The old line is redone only if it differs, to take its mark off.
  const int Old = FMarkBlock;
  FMarkBlock = Block;
  FMarkStart = Start;
  FMarkLength = Length;
  if (Old >= 0 && Old != Block) RehighlightLine(Old);
  RehighlightLine(Block);
}

void TScriptHighlighter::ClearMark() {
  const int Old = FMarkBlock;
  // The block number alone decides whether a mark exists, so start and length may keep their old
  // values.
  FMarkBlock = -1;
  if (Old >= 0) RehighlightLine(Old);
}

void TScriptHighlighter::RehighlightLine(int Block) {
  if (!document()) return;
  // A number outside the document yields an invalid block, which is then ignored.
  const QTextBlock B = document()->findBlockByNumber(Block);
  if (B.isValid()) rehighlightBlock(B);
}

QTextCharFormat TScriptHighlighter::Format(TScriptTokenKind Kind) const {
  return FFormats[int(Kind)];
}

void TScriptHighlighter::highlightBlock(const QString& Text) {
  int State = previousBlockState();
  // Qt reports -1 for the first line and for a predecessor without a state.
  if (State < 0) State = slsNormal;
  for (const TScriptSpan& S : ScanScriptLine(Text, State)) setFormat(S.Start, S.Length, FFormats[int(S.Kind)]);
  // Applied after the token colours, since a later setFormat replaces the earlier format of the
  // same characters.
  if (FMarkBlock >= 0 && currentBlock().blockNumber() == FMarkBlock) setFormat(FMarkStart, FMarkLength, FMarkFormat);
  // Qt goes on to the next line when this value differs from the one stored before, which is how
  // opening or closing a brace comment recolours the lines below.
  setCurrentBlockState(State);
}

}  // namespace vindral
