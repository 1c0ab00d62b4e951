// The page printer's own overhead: a 100-page document of text and tables
// built with TExtPagePrinter and printed to a PDF file, against the same
// pages drawn with QPainter straight onto a QPdfWriter (the peer) in the
// same run; and the preview repainting one page at 100 %.
//
//   bench_print --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <chrono>
#include <cstdlib>
#include <string>

#include "app/print/ExtPagePrinter.h"

using namespace vindral;

namespace {

constexpr int Pages = 100;
constexpr int RowsPerPage = 60;

std::string PdfName(const char* Name) {
  return (QDir::tempPath() + "/" + Name + "-" + QString::number(getpid()) + ".pdf").toStdString();
}

std::string Cell(int Page, int Row, int Column) {
  static const char* Words[] = {"Bild", "Datei", "Größe", "Auflösung", "Seite", "Rahmen", "Schatten", "Druck"};
  std::string Text = Words[(Page + Row + Column) % 8];
  Text += " " + std::to_string(Page * 1000 + Row * 10 + Column);
  return Text;
}

void ConfigureA4(QPagedPaintDevice& Device) {
  Device.setPageSize(QPageSize(QPageSize::A4));
  Device.setPageMargins(QMarginsF(18, 18, 18, 18), QPageLayout::Point);
}

// The page printer on an A4 PDF at 300 DPI with 20 mm margins and a table
// of three columns.
void SetUpDevice(TPrinter& Device, const std::string& Pdf) {
  Device.SetOutputFileName(Pdf);
  Device.SetResolution(300);
  ConfigureA4(Device.Device());
}
void SetUpPagePrinter(TExtPagePrinter& Printer) {
  Printer.SetShowProgress(false);
  Printer.SetMeasureUnit(muMillimeters);
  Printer.SetMarginLeft(20);
  Printer.SetMarginTop(20);
  Printer.SetMarginRight(20);
  Printer.SetMarginBottom(20);
  Printer.SetTableGrid(true);
  Printer.SetTableFormat("<50|^60|>50");
}

// The document both benchmarks build: a heading and the table's lines on each page.
void BuildDocument(TExtPagePrinter& Printer) {
  Printer.BeginDoc();
  for (int Page = 0; Page < Pages; ++Page) {
    if (Page > 0) Printer.NewPage();
    Printer.WriteFrom("Seite " + std::to_string(Page + 1), 0);
    for (int Row = 0; Row < RowsPerPage; ++Row)
      Printer.WriteTableLine(Cell(Page, Row, 0) + "|" + Cell(Page, Row, 1) + "|" + Cell(Page, Row, 2));
  }
  Printer.EndDoc();
}

// The page printer: header and footer codes, a gridded table of three
// columns, text lines; built, then printed to a PDF file.
void BM_PagePrinterDocument(benchmark::State& State) {
  const std::string Pdf = PdfName("bench-pageprinter");
  for (auto _ : State) {
    TPrinter Device;
    SetUpDevice(Device, Pdf);
    TExtPagePrinter Printer(nullptr, &Device);
    SetUpPagePrinter(Printer);
    BuildDocument(Printer);
    if (!Printer.Print()) State.SkipWithError("printing failed");
    State.counters["pages"] = Printer.PageCount();
  }
  QFile::remove(QString::fromStdString(Pdf));
}
BENCHMARK(BM_PagePrinterDocument)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The peer: the same text and lines at the same places, drawn directly.
void BM_QPdfWriterDocument(benchmark::State& State) {
  const std::string Pdf = PdfName("bench-qpdfwriter");
  for (auto _ : State) {
    QPdfWriter Writer(QString::fromStdString(Pdf));
    Writer.setResolution(300);
    ConfigureA4(Writer);
    QPainter P(&Writer);
    QFont Font("Courier New");
    Font.setPixelSize(42);
    Font.setHintingPreference(QFont::PreferNoHinting);
    Font.setKerning(false);
    P.setFont(Font);
    const QFontMetrics Metrics(Font);
    const int Left = 161, Top = 161, LineH = 42, Cols[] = {591, 709, 591};
    for (int Page = 0; Page < Pages; ++Page) {
      if (Page > 0) Writer.newPage();
      int Y = Top;
      P.setPen(Qt::black);
      P.drawText(Left, Y + Metrics.ascent(), "Seite " + QString::number(Page + 1));
      Y += LineH;
      for (int Row = 0; Row < RowsPerPage && Y + LineH < Top + 3036; ++Row) {
        int X = Left;
        for (int Column = 0; Column < 3; ++Column) {
          const QString Text = QString::fromStdString(Cell(Page, Row, Column));
          const int W = Metrics.horizontalAdvance(Text);
          const int Offset = Column == 0 ? 6 : Column == 1 ? (Cols[1] - W) / 2 : Cols[2] - W - 6;
          P.drawText(X + Offset, Y + Metrics.ascent(), Text);
          P.fillRect(QRect(X, Y - 1, Cols[Column], 2), Qt::black);
          P.fillRect(QRect(X - 1, Y, 2, LineH), Qt::black);
          P.fillRect(QRect(X + Cols[Column] - 1, Y, 2, LineH), Qt::black);
          P.fillRect(QRect(X, Y + LineH - 1, Cols[Column], 2), Qt::black);
          X += Cols[Column];
        }
        Y += LineH;
      }
    }
    P.end();
  }
  QFile::remove(QString::fromStdString(Pdf));
}
BENCHMARK(BM_QPdfWriterDocument)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The preview repainting one page of that document at 100 %.
void BM_PreviewRepaintAt100(benchmark::State& State) {
  const std::string Pdf = PdfName("bench-preview");
  TPrinter Device;
  Device.SetOutputFileName(Pdf);
  Device.SetResolution(300);
  ConfigureA4(Device.Device());
  TExtPagePrinter Printer(nullptr, &Device);
  Printer.SetMeasureUnit(muMillimeters);
  Printer.SetTableGrid(true);
  Printer.SetTableFormat("<50|^60|>50");
  Printer.BeginDoc();
  for (int Row = 0; Row < RowsPerPage; ++Row)
    Printer.WriteTableLine(Cell(0, Row, 0) + "|" + Cell(0, Row, 1) + "|" + Cell(0, Row, 2));
  Printer.EndDoc();
  Printer.SetZoomPercent(100);
  QWidget* Box = Printer.PaintBox();
  QImage Screen(Box->width(), Box->height(), QImage::Format_RGB32);
  for (auto _ : State) {
    QPainter P(&Screen);
    Printer.PaintPreview(P, Screen.width(), Screen.height());
  }
  State.counters["width"] = Screen.width();
  State.counters["height"] = Screen.height();
}
BENCHMARK(BM_PreviewRepaintAt100)->Unit(benchmark::kMillisecond);

// The same document, its building and its printing timed apart.
void BM_PagePrinterPhases(benchmark::State& State) {
  const std::string Pdf = PdfName("bench-phases");
  double Build = 0, Send = 0;
  for (auto _ : State) {
    TPrinter Device;
    SetUpDevice(Device, Pdf);
    TExtPagePrinter Printer(nullptr, &Device);
    SetUpPagePrinter(Printer);
    auto T0 = std::chrono::steady_clock::now();
    BuildDocument(Printer);
    auto T1 = std::chrono::steady_clock::now();
    Printer.Print();
    auto T2 = std::chrono::steady_clock::now();
    Build += std::chrono::duration<double, std::milli>(T1 - T0).count();
    Send += std::chrono::duration<double, std::milli>(T2 - T1).count();
  }
  State.counters["build_ms"] = Build / State.iterations();
  State.counters["print_ms"] = Send / State.iterations();
}
BENCHMARK(BM_PagePrinterPhases)->Unit(benchmark::kMillisecond);
}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication App(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
