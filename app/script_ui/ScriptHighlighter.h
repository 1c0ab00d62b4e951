#pragma once
// The colouring of script source: keywords, strings and character codes,
// numbers, comments and compiler switches. Qt calls it per changed block,
// so a keystroke recolours its line (and the following ones only while a
// brace comment's state changes).

#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <string>
#include <vector>

namespace vindral {

enum class TScriptTokenKind : uint8_t { Text, Keyword, String, Number, Comment, Directive };

// One coloured stretch of a line.
struct TScriptSpan {
  int Start = 0;
  int Length = 0;
  TScriptTokenKind Kind = TScriptTokenKind::Text;
};

// The line-by-line state: outside, inside a brace comment, inside a switch.
enum TScriptLineState : int { slsNormal = 0, slsComment = 1, slsDirective = 2 };

// The stretches of Line (Text stretches left out), starting in State; State
// becomes the state at the line's end.
std::vector<TScriptSpan> ScanScriptLine(const QString& Line, int& State);
// True for the 64 reserved words, in any case.
bool IsScriptKeyword(const QString& Word);

class TScriptHighlighter : public QSyntaxHighlighter {
  Q_OBJECT

 public:
  explicit TScriptHighlighter(QTextDocument* Document);
  QTextCharFormat Format(TScriptTokenKind Kind) const;

  // A compiler message's mark: Length characters from Start of the line
  // Block laid out bold and red over the colouring. It is part of the
  // lines' layout, not of the text, so the modified state and the undo
  // list stay as they are.
  void SetMark(int Block, int Start, int Length);
  void ClearMark();
  bool HasMark() const { return FMarkBlock >= 0; }

 protected:
  void highlightBlock(const QString& Text) override;

 private:
  void RehighlightLine(int Block);

  QTextCharFormat FFormats[6];
  QTextCharFormat FMarkFormat;
  int FMarkBlock = -1, FMarkStart = 0, FMarkLength = 0;
};

}  // namespace vindral
