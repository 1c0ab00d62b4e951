// The colouring of script lines: each kind of token, and the brace comments
// and switches that run over several lines.

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>

#include "app/script_ui/ScriptHighlighter.h"

namespace vindral {
namespace {

using K = TScriptTokenKind;

// The spans of a line written as "kind:text" words, for readable cases.
std::string Describe(const QString& Line, int State) {
  std::string Out;
  // State is a copy here, so what the scan leaves in it is lost and each case starts from the
  // state its caller passed.
  for (const TScriptSpan& S : ScanScriptLine(Line, State)) {
    // Indexed by the token kind's number, so the order must follow TScriptTokenKind; a kind added
    // in the middle there would shift these words.
    static const char* Names[] = {"text", "key", "str", "num", "com", "dir"};
    if (!Out.empty()) Out += ' ';
    Out += std::string(Names[int(S.Kind)]) + ":" + Line.mid(S.Start, S.Length).toStdString();
  }
  return Out;
}

// Text without a kind gets no span: of "x := 1;" just the 1 is listed. The dots of 1..5 must not
// pass for a decimal point, and 2. is coloured without its dot, while #13#$0A'x' stays one string.
TEST(ScriptHighlighter, ColoursEachKindOfToken) {
  const struct {
    const char* Line;
    const char* Spans;
  } Cases[] = {
      {"Begin x := 1; END;", "key:Begin num:1 key:END"},
      {"s := 'it''s' + #13#$0A'x';", "str:'it''s' str:#13#$0A'x'"},
      {"f := 1.5e-3 + $FF + 2.;", "num:1.5e-3 num:$FF num:2"},
      {"for i := 1..5 do", "key:for num:1 num:5 key:do"},
      {"x := 1; // begin 'no string'", "num:1 com:// begin 'no string'"},
      {"{ a } x {$I lib.vis} y", "com:{ a } dir:{$I lib.vis}"},
      {"procedure Main2; var Endx: Integer;", "key:procedure key:var"},
      {"'open string", "str:'open string"},
      {"a / b", ""},
      {"", ""},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Line);
    EXPECT_EQ(Describe(QString::fromUtf8(C.Line), slsNormal), C.Spans);
  }
}

TEST(ScriptHighlighter, BraceCommentsAndSwitchesCarryOverLines) {
  int State = slsNormal;
  EXPECT_EQ(ScanScriptLine(QStringLiteral("x { start"), State).back().Kind, K::Comment);
  EXPECT_EQ(State, slsComment);
  auto Middle = ScanScriptLine(QStringLiteral("begin end"), State);
  // Nine characters are the whole of "begin end": inside the comment the keywords get no spans of
  // their own.
  ASSERT_EQ(Middle.size(), 1u);
  EXPECT_EQ(Middle[0].Kind, K::Comment);
  EXPECT_EQ(Middle[0].Length, 9);
  auto End = ScanScriptLine(QStringLiteral("done } begin"), State);
  EXPECT_EQ(State, slsNormal);
  ASSERT_EQ(End.size(), 2u);
  EXPECT_EQ(End[1].Kind, K::Keyword);

  ScanScriptLine(QStringLiteral("{$FILTER"), State);
  EXPECT_EQ(State, slsDirective);
  ScanScriptLine(QStringLiteral("x}"), State);
  EXPECT_EQ(State, slsNormal);
}

TEST(ScriptHighlighter, AnEditOpeningACommentRecoloursTheLinesBelow) {
  QPlainTextEdit Edit;
  TScriptHighlighter H(Edit.document());
  Edit.setPlainText(QStringLiteral("x := 1;\nbegin\nend;"));
  // The colours are read from the block's layout, as ranges that include start and exclude start +
  // length.
  auto FormatAt = [&Edit](int Block, int Column) {
    const QTextBlock B = Edit.document()->findBlockByNumber(Block);
    for (const QTextLayout::FormatRange& R : B.layout()->formats())
      if (Column >= R.start && Column < R.start + R.length) return R.format;
    return QTextCharFormat();
  };
  const QTextCharFormat Keyword = H.Format(K::Keyword), Comment = H.Format(K::Comment);
  EXPECT_EQ(FormatAt(1, 0).foreground(), Keyword.foreground());
  QTextCursor C(Edit.document());
  // A new cursor stands at the document's start, so the brace opens a comment above two lines
  // whose own text doesn't change; the colour reaches them through the state carried from block to
  // block.
  C.insertText(QStringLiteral("{"));
  EXPECT_EQ(FormatAt(1, 0).foreground(), Comment.foreground());
  EXPECT_EQ(FormatAt(2, 0).foreground(), Comment.foreground());
  C.deletePreviousChar();
  EXPECT_EQ(FormatAt(2, 0).foreground(), Keyword.foreground());
}

}  // namespace
}  // namespace vindral
