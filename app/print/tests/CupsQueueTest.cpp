// Printing through a real CUPS queue: the private daemon's PDF queue gets
// the job from QPrinter, and the PDF it writes shows the page order that
// copies, collation, a page range and a cancel give.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <regex>
#include <thread>

#include "PdfProbe.h"
#include "PrivateCups.h"
#include "app/print/CupsJob.h"
#include "app/print/ExtPPPrnPrgDlg.h"
#include "app/print/ExtPagePrinter.h"
#include "platform/testing/TestSupport.h"

using namespace vindral;
using namespace vindral::testing;

namespace {

constexpr double SlotSizeMm = 10;
double SlotLeftMm(int Page) {
  return 20 + (Page - 1) * 15;
}

// A document of Count pages, each saying which it is.
void BuildPages(TExtPagePrinter& Printer, int Count) {
  Printer.SetMeasureUnit(muMillimeters);
  Printer.SetMarginLeft(20);
  Printer.SetMarginTop(20);
  Printer.BeginDoc();
  for (int Page = 1; Page <= Count; ++Page) {
    if (Page > 1) Printer.NewPage();
    Printer.WriteFrom("PAGEMARK-" + std::to_string(Page), 0);
    // cups-pdf's PostScript round trip keeps the glyphs but not always
    // their characters: a black square in the page's own slot says it too.
    QImage Square(8, 8, QImage::Format_RGB32);
    Square.fill(Qt::black);
    Printer.DrawPicture(Square, 0, SlotLeftMm(Page) - 20, 30, SlotSizeMm, SlotSizeMm, 0, 0, "marke.png");
  }
  Printer.EndDoc();
}

// The page marks of the job's PDF, in page order.
std::vector<int> PageOrder(const std::filesystem::path& Pdf) {
  std::vector<int> Order;
  static const std::regex Mark(R"(PAGEMARK-(\d+))");
  const std::vector<std::string> Texts = PdfPageTexts(Pdf);
  for (size_t Index = 0; Index < Texts.size(); ++Index) {
    std::smatch Match;
    if (std::regex_search(Texts[Index], Match, Mark)) {
      Order.push_back(std::stoi(Match[1]));
      continue;
    }
    // The dark slot's centre, 55 mm from the top of the paper.
    constexpr int Dpi = 30;
    const QImage Page = PdfPageRaster(Pdf, static_cast<int>(Index) + 1, Dpi);
    int Found = 0;
    for (int Slot = 1; Slot <= 8 && !Page.isNull(); ++Slot) {
      const int X = static_cast<int>((SlotLeftMm(Slot) + SlotSizeMm / 2) * Dpi / 25.4);
      const int Y = static_cast<int>((20 + 30 + SlotSizeMm / 2) * Dpi / 25.4);
      if (X < Page.width() && Y < Page.height() && qGray(Page.pixel(X, Y)) < 64) Found = Found ? -1 : Slot;
    }
    Order.push_back(Found);
  }
  return Order;
}

}  // namespace

TEST(CupsQueue, CopiesCollationAndRangeGiveThePageOrder) {
  VINDRAL_REQUIRE_TOOL("pdftotext");
  VINDRAL_START_PRIVATE_CUPS(Cups);
  RecordProperty("queue", Cups->UsesCupsPdf() ? "cups-pdf" : "shell backend");
  std::printf("queue: %s\n", Cups->UsesCupsPdf() ? "cups-pdf" : "shell backend");
  struct Case {
    int Pages;
    unsigned Copies;
    bool Collate;
    int From, To;
    std::vector<int> Expected;
  } Cases[] = {
      {3, 2, true, 0, 0, {1, 2, 3, 1, 2, 3}}, {3, 2, false, 0, 0, {1, 1, 2, 2, 3, 3}}, {4, 1, true, 3, 5, {3, 4}},
      {2, 3, true, 0, 0, {1, 2, 1, 2, 1, 2}}, {2, 3, false, 0, 0, {1, 1, 1, 2, 2, 2}},
  };
  size_t Jobs = 0;
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::to_string(C.Pages) + " pages x " + std::to_string(C.Copies) + (C.Collate ? " collated" : ""));
    TPrinter Device;
    Device.SetPrinterName(Cups->QueueName());
    ASSERT_TRUE(Device.Available()) << Cups->ErrorLog();
    Device.SetResolution(300);
    TExtPagePrinter Printer(nullptr, &Device);
    Printer.SetShowProgress(false);
    BuildPages(Printer, C.Pages);
    Printer.SetCopies(C.Copies);
    Printer.SetCollate(C.Collate);
    Printer.SetFromPage(C.From);
    Printer.SetToPage(C.To);
    EXPECT_TRUE(Printer.Print());
    const auto Pdf = Cups->WaitForJobs(++Jobs);
    ASSERT_FALSE(Pdf.empty()) << Cups->ErrorLog();
    EXPECT_EQ(PdfPageCount(Pdf), static_cast<int>(C.Expected.size()));
    EXPECT_EQ(PageOrder(Pdf), C.Expected);
    // The printer's own copy count is left as it was.
    EXPECT_EQ(Device.Copies(), 1);
  }
}

TEST(CupsQueue, CancelDuringTheSecondPageEndsOrAbortsTheJob) {
  VINDRAL_REQUIRE_TOOL("pdftotext");
  VINDRAL_START_PRIVATE_CUPS(Cups);
  for (bool Abort : {false, true}) {
    SCOPED_TRACE(Abort ? "AbortOnCancel" : "end on cancel");
    TPrinter Device;
    Device.SetPrinterName(Cups->QueueName());
    Device.SetResolution(300);
    TExtPagePrinter Printer(nullptr, &Device);
    BuildPages(Printer, 4);
    Printer.SetAbortOnCancel(Abort);
    // The user presses the cancel button while page 2 is being sent.
    bool Hooked = false;
    QMetaObject::Connection Watch;
    auto Hook = [&] {
      TExtPPPrnPrgDlg* Window = Printer.ProgressWindow();
      if (!Window || Hooked) return;
      Hooked = true;
      Watch = QObject::connect(Window->ProgBar, &QProgressBar::valueChanged, [Window](int Value) {
        if (Value == 2) Window->btnCancel->click();
      });
    };
    // The window appears with page 1; connect before page 2 by watching
    // the application's events until it is there.
    QTimer Poll;
    QObject::connect(&Poll, &QTimer::timeout, Hook);
    Poll.start(0);
    EXPECT_FALSE(Printer.Print());
    Poll.stop();
    ASSERT_TRUE(Hooked);
    if (!Abort) {
      const auto Pdf = Cups->WaitForJobs(1);
      ASSERT_FALSE(Pdf.empty()) << Cups->ErrorLog();
      EXPECT_EQ(PageOrder(Pdf), (std::vector<int>{1, 2}));
    } else {
      // Nothing reaches the queue: after a while there is still one job.
      std::this_thread::sleep_for(std::chrono::seconds(2));
      EXPECT_EQ(Cups->Jobs().size(), 1u);
    }
  }
  // Neither job left its private file behind.
  EXPECT_TRUE(QDir(QDir::tempPath()).entryList({"vindral-print-*"}).isEmpty());
}

TEST(CupsQueue, AQueueThatRefusesTheJobIsReportedNotHidden) {
  VINDRAL_START_PRIVATE_CUPS(Cups);
  ASSERT_EQ(RunProcess({"/usr/sbin/cupsreject", "-h", Cups->Socket(), Cups->QueueName()}).ExitCode, 0);
  TPrinter Device;
  Device.SetPrinterName(Cups->QueueName());
  TExtPagePrinter Printer(nullptr, &Device);
  Printer.SetShowProgress(false);
  BuildPages(Printer, 1);
  try {
    Printer.Print();
    ADD_FAILURE() << "the refusal went unnoticed";
  } catch (const EPrinter& E) {
    EXPECT_NE(E.Message().find(Cups->QueueName()), std::string::npos) << E.Message();
  }
  EXPECT_FALSE(Device.Printing());
  EXPECT_TRUE(QDir(QDir::tempPath()).entryList({"vindral-print-*"}).isEmpty());
}

// The job reaches the queue as a finished PDF, so the sides and a grey print
// chosen in the dialog must travel as job options or they are lost.
TEST(CupsJobOptions, DuplexAndGreyChoicesTravelWithTheJob) {
  using Options = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    QPrinter::DuplexMode Duplex;
    QPrinter::ColorMode Color;
    Options Expected;
  } Cases[] = {
      {QPrinter::DuplexNone, QPrinter::Color, {{"copies", "1"}, {"sides", "one-sided"}}},
      {QPrinter::DuplexLongSide, QPrinter::Color, {{"copies", "1"}, {"sides", "two-sided-long-edge"}}},
      {QPrinter::DuplexShortSide,
       QPrinter::GrayScale,
       {{"copies", "1"}, {"sides", "two-sided-short-edge"}, {"print-color-mode", "monochrome"}}},
      {QPrinter::DuplexAuto, QPrinter::GrayScale, {{"copies", "1"}, {"print-color-mode", "monochrome"}}},
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(CupsOptionList(CupsJobOptionsOf(C.Duplex, C.Color)), C.Expected) << int(C.Duplex) << " " << int(C.Color);
  }
  EXPECT_EQ(CupsOptionList({0, "", ""}), (Options{{"copies", "1"}}));
}

// A queue's trays from its description: the group's choices in order with
// their texts, the default, nothing outside the group.
TEST(CupsJobOptions, TraysComeFromTheQueueDescription) {
  const std::string Ppd =
      "*PPD-Adobe: \"4.3\"\n*InputSlot Stray/Not in the group: \"\"\n"
      "*OpenUI *InputSlot/Media Source: PickOne\r\n*DefaultInputSlot: Tray2\r\n"
      "*InputSlot Auto/Auto Select: \"<</ManualFeed false>>setpagedevice\"\r\n"
      "*InputSlot Tray2/Tray 2: \"\"\n*InputSlot Manual: \"\"\n*InputSlot : \"\"\n"
      "*CloseUI: *InputSlot\n*InputSlot After/After the group: \"\"\n";
  std::string Default;
  const std::vector<TCupsInputSlot> Slots = ParseInputSlots(Ppd, &Default);
  EXPECT_EQ(Slots, (std::vector<TCupsInputSlot>{{"Auto", "Auto Select"}, {"Tray2", "Tray 2"}, {"Manual", "Manual"}}));
  EXPECT_EQ(Default, "Tray2");
  EXPECT_TRUE(ParseInputSlots("*PPD-Adobe: \"4.3\"\n", &Default).empty());
  EXPECT_EQ(Default, "");
  TCupsJobOptions Options;
  Options.InputSlot = "Tray2";
  EXPECT_EQ(CupsOptionList(Options),
            (std::vector<std::pair<std::string, std::string>>{{"copies", "1"}, {"InputSlot", "Tray2"}}));
  EXPECT_TRUE(CupsInputSlots("").empty());
}
