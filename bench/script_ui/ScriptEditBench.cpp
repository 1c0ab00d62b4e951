// Typing into a long script: the editor colours the changed line through
// its highlighter. The references do what a full recolouring per change
// costs on the same editor: every line highlighted again (Colorize), and
// the whole text loaded again with its colours, as a round trip through a
// coloured copy of the text does. Each typed key goes through the real key
// handling and the view is painted before the next one.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "app/script_ui/ScriptEdit.h"

namespace {

using vindral::TScriptEdit;

// 10,000 lines of ordinary script: routines, strings, numbers, comments.
QString LongScript() {
  QString Text;
  for (int Routine = 0; Text.count('\n') < 10000; ++Routine) {
    Text += QStringLiteral("{ Routine %1: resizes and saves }\n").arg(Routine);
    Text += QStringLiteral("procedure Work%1(const Name: String; Width: Integer);\n").arg(Routine);
    Text += QStringLiteral("var i, n: Integer; s: String;\nbegin\n");
    Text += QStringLiteral("  n := Width * 2 + $%1; // doubled\n").arg(Routine % 256, 2, 16, QChar('0'));
    Text += QStringLiteral("  for i := 1 to n do\n    s := s + 'Bild ' + IntToStr(i) + #13#10;\n");
    Text += QStringLiteral("  if Length(s) > 1.5e3 then\n    ShowMessage('lang: ' + Name);\nend;\n\n");
  }
  return Text;
}

enum TMode { Incremental, FullRecolour, Reload };

void TypeOneCharacter(benchmark::State& State, TMode Mode) {
  TScriptEdit Edit;
  Edit.resize(640, 480);
  Edit.show();
  Edit.SetText(LongScript());
  QPlainTextEdit* Source = Edit.Source;
  // The caret in the middle of the text, on screen.
  QTextCursor C(Source->document()->findBlockByNumber(5000));
  C.movePosition(QTextCursor::EndOfBlock);
  Source->setTextCursor(C);
  Source->centerCursor();
  Source->setFocus();
  Source->viewport()->repaint();
  int Typed = 0;
  for (auto _ : State) {
    // Alternately a character and its removal, so the line stays short.
    if (Typed++ % 2 == 0)
      QTest::keyClick(Source, Qt::Key_X);
    else
      QTest::keyClick(Source, Qt::Key_Backspace);
    if (Mode == FullRecolour) {
      Edit.Colorize();
    } else if (Mode == Reload) {
      const int Position = Source->textCursor().position();
      const int Top = Source->verticalScrollBar()->value();
      Edit.SetText(Source->toPlainText());
      QTextCursor Back(Source->document());
      Back.setPosition(Position);
      Source->setTextCursor(Back);
      Source->verticalScrollBar()->setValue(Top);
    }
    Source->viewport()->repaint();
  }
  State.counters["lines"] = Source->document()->blockCount();
}

void BM_TypeIncremental(benchmark::State& State) {
  TypeOneCharacter(State, Incremental);
}
void BM_TypeFullRecolour(benchmark::State& State) {
  TypeOneCharacter(State, FullRecolour);
}
void BM_TypeReload(benchmark::State& State) {
  TypeOneCharacter(State, Reload);
}

BENCHMARK(BM_TypeIncremental)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_TypeFullRecolour)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_TypeReload)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

class TSummary : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& Runs) override {
    for (const Run& R : Runs) Milliseconds[R.benchmark_name()] = R.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(Runs);
  }
  std::map<std::string, double> Milliseconds;
};

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication App(argc, argv);
  benchmark::Initialize(&argc, argv);
  TSummary Summary;
  benchmark::RunSpecifiedBenchmarks(&Summary);
  const double Inc = Summary.Milliseconds["BM_TypeIncremental/min_time:1.000/real_time"];
  const double Full = Summary.Milliseconds["BM_TypeFullRecolour/min_time:1.000/real_time"];
  const double Re = Summary.Milliseconds["BM_TypeReload/min_time:1.000/real_time"];
  std::printf(
      "\none key in 10,000 lines: highlighter %.3f ms (under 16 ms: %s), full recolouring %.2f ms (%.0fx), "
      "reload %.2f ms (%.0fx)\n",
      Inc, Inc < 16 ? "yes" : "no", Full, Inc > 0 ? Full / Inc : 0.0, Re, Inc > 0 ? Re / Inc : 0.0);
  benchmark::Shutdown();
  return 0;
}
