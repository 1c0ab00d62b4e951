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

 protected:
  void highlightBlock(const QString& Text) override;

 private:
  QTextCharFormat FFormats[6];
};

}  // namespace vindral
