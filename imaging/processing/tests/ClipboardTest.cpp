// Copy, cut and paste through the clipboard port: the in-memory clipboard
// for the rules, the X clipboard with xclip for what other programs see.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <cstdlib>
#include <fstream>

#include "FakeView.h"
#include "PnmFiles.h"
#include "imaging/model/PxMask.h"
#include "imaging/processing/PxProcessingUnit.h"
#include "imaging/processing/RasterProc.h"
#include "platform/rtl/Clipboard.h"
#include "platform/testing/TestSupport.h"

using namespace vindral;

namespace {

// Gives each test a fresh in-memory clipboard and points the global port at it. The port holds the
// address of a member, so TearDown has to clear it before the fixture is destroyed, or later
// clipboard calls would reach a dead object.
class InMemoryClipboard : public ::testing::Test {
 protected:
  void SetUp() override { SetClipboardPort(&Board); }
  void TearDown() override { SetClipboardPort(nullptr); }
  TMemoryClipboard Board;
};

// Blue tells the column and green the row, so every pixel is unique and a paste that is off by one
// shows at once. The sizes used here stay within a byte: column 6 gives 240 and row 5 gives 250.
void Paint(TPxBitmap& B, int W, int H) {
  B.Allocate(W, H, px24RGB);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) B.SetRGB(X, Y, TRGB{uint8_t(X * 40), uint8_t(Y * 50), uint8_t(X * Y * 7)});
}

}  // namespace

TEST_F(InMemoryClipboard, CopyThenPasteKeepsAlphaOnlyWithTheRawBitmap) {
  TPxBitmap Image;
  Paint(Image, 5, 4);
  Image.SetAlpha(2, 1, 17);
  auto Proc = TRasterProc::CreateFromBitmap(&Image);
  for (bool Raw : {true, false}) {
    SCOPED_TRACE(Raw);
    ASSERT_TRUE(Proc->CopyImageToClipboard(Raw));
    // The target starts at one pixel, so a width of 5 afterwards proves that the paste replaced
    // the image, size included.
    TPxBitmap Target(1, 1, px24RGB);
    auto Paster = TRasterProc::CreateFromBitmap(&Target);
    Paster->PasteFromClipboard();
    ASSERT_EQ(Target.Width(), 5);
    EXPECT_EQ(Target.GetRGB(4, 3), Image.GetRGB(4, 3));
    // An image without an alpha channel counts as opaque, hence 255. The value 17 can only come
    // through the raw block.
    EXPECT_EQ(Target.HasAlphaChannel() ? Target.GetAlpha(2, 1) : 255, Raw ? 17 : 255);
    // Copy and paste must both close the clipboard again, or the next user would find it busy.
    EXPECT_FALSE(Board.IsOpen());
  }
}

TEST_F(InMemoryClipboard, BusyClipboardsAndBadBlocksChangeNothing) {
  TPxBitmap Image;
  Paint(Image, 4, 4);
  vindral::testing::TFakeView View;
  View.IEBitmap()->Assign(Image);
  TObject Owner;
  TRasterProc Proc(&Owner);
  Proc.SetAttachedRaster(&View);
  TPxMask& Mask = View.Select(1);
  Mask.SetPixel(1, 1, 255);
  Mask.SyncRect();
  Board.Locked = true;
  EXPECT_FALSE(Proc.CopyImageToClipboard(false));
  // A cut that cannot store its copy must not clear the selection, since the pixels would then be
  // lost. The selected pixel (1, 1) is compared with the original for this reason.
  EXPECT_FALSE(Proc.SelCutToClip(false));
  EXPECT_EQ(View.IEBitmap()->GetRGB(1, 1), Image.GetRGB(1, 1));
  Board.Locked = false;
  // A DIB that claims more rows than it holds: the image stays as it was.
  std::vector<uint8_t> Bad = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  40,
                              0,   0,   0, 0, 1, 0, 0, 0, 1, 0, 0,  1, 0, 24, 0};
  // The header announces 256 by 256 pixels at 24 bits, which is 768 bytes for each row. The block
  // ends at 80 bytes, and with the pixels starting at 54 only 26 bytes are there.
  Bad.resize(80, 0);
  Board.Offer("image/bmp", Bad);
  // A refused paste must leave no undo entry either, so the count is taken just before it.
  const int Undos = Proc.GetUndoCount();
  Proc.PasteFromClipboard();
  EXPECT_EQ(View.IEBitmap()->Width(), 4);
  EXPECT_EQ(View.IEBitmap()->GetRGB(2, 2), Image.GetRGB(2, 2));
  EXPECT_EQ(Proc.GetUndoCount(), Undos);
}

TEST_F(InMemoryClipboard, CutFillsOnlyTheSelectionAndPointPasteClips) {
  TPxBitmap Image;
  Paint(Image, 6, 6);
  vindral::testing::TFakeView View;
  View.IEBitmap()->Assign(Image);
  View.SetBackground(0x0000FF);  // red
  TObject Owner;
  TRasterProc Proc(&Owner);
  Proc.SetAttachedRaster(&View);
  EXPECT_FALSE(Proc.SelCutToClip(false)) << "no selection";
  EXPECT_EQ(Proc.GetUndoCount(), 0);
  TPxMask& Mask = View.Select(1);
  // The selection is the column x = 2 for y = 1..3 plus the pixel (3, 2). Its box is 2 wide and 3
  // high, and (3, 1) and (3, 3) lie in the box but are not selected.
  for (int Y = 1; Y <= 3; ++Y) Mask.SetPixel(2, Y, 255);
  Mask.SetPixel(3, 2, 255);
  Mask.SyncRect();
  ASSERT_TRUE(Proc.SelCutToClip(true));
  EXPECT_EQ(View.IEBitmap()->GetRGB(2, 2), (TRGB{0, 0, 255}));
  EXPECT_EQ(View.IEBitmap()->GetRGB(3, 1), Image.GetRGB(3, 1)) << "inside the box, outside the selection";
  // The clipboard's picture is the box with the corners in the background.
  TPxBitmap Cut(1, 1, px24RGB);
  Board.Offer(RasterRawClipboardFormatName, {});  // an empty raw block is passed over
  auto Paster = TRasterProc::CreateFromBitmap(&Cut);
  Paster->PasteFromClipboard();
  ASSERT_EQ(Cut.Width(), 2);
  ASSERT_EQ(Cut.Height(), 3);
  // Pixel (1, 0) of the cut picture is (3, 1) of the image, which is not selected. The clipboard
  // shows background there, while the image itself keeps its own colour.
  EXPECT_EQ(Cut.GetRGB(1, 0), (TRGB{0, 0, 255}));
  EXPECT_EQ(Cut.GetRGB(0, 0), Image.GetRGB(2, 1)) << "copied before the cut";
  // A paste at (-1, -1) puts only the visible part.
  TPxBitmap Small;
  Paint(Small, 3, 3);
  ASSERT_TRUE(TRasterProc::CreateFromBitmap(&Small)->CopyImageToClipboard(false));
  TPxBitmap Target(4, 4, px24RGB);
  // With the origin at (-1, -1), pixel (1, 1) of the small picture lands on (0, 0) and its last
  // pixel (2, 2) on (1, 1). Everything from (2, 2) of the target onwards stays black.
  TRasterProc::CreateFromBitmap(&Target)->PointPasteFromClip(-1, -1, false);
  EXPECT_EQ(Target.GetRGB(0, 0), Small.GetRGB(1, 1));
  EXPECT_EQ(Target.GetRGB(2, 2), (TRGB{0, 0, 0}));
  // The raw bitmap with UseAlpha: transparent pixels leave the image.
  Small.SetAlpha(2, 1, 0);
  ASSERT_TRUE(TRasterProc::CreateFromBitmap(&Small)->CopyImageToClipboard(true));
  TPxBitmap Under(4, 4, px24RGB);
  TRasterProc::CreateFromBitmap(&Under)->PointPasteFromClip(-1, -1, true);
  EXPECT_EQ(Under.GetRGB(0, 0), Small.GetRGB(1, 1));
  EXPECT_EQ(Under.GetRGB(1, 0), (TRGB{0, 0, 0})) << "transparent in the pasted picture";
  EXPECT_EQ(Under.GetRGB(1, 1), Small.GetRGB(2, 2));
  EXPECT_EQ(Under.GetRGB(3, 3), (TRGB{0, 0, 0}));
}

namespace {

// A view that takes selections in client coordinates, at half scale.
class TClientBaseView : public vindral::testing::TFakeView {
 public:
  bool SelectionBaseIsClient() override { return true; }
  // Halving makes client and bitmap coordinates differ, so a paste that forgets to convert ends up
  // in the wrong place.
  TPoint ClientToBitmap(TPoint Client) override { return TPoint{Client.X / 2, Client.Y / 2}; }
};

}  // namespace

TEST_F(InMemoryClipboard, PointPasteTakesClientCoordinatesFromTheView) {
  TPxBitmap Small;
  Paint(Small, 3, 3);
  ASSERT_TRUE(TRasterProc::CreateFromBitmap(&Small)->CopyImageToClipboard(false));
  TClientBaseView View;
  View.IEBitmap()->Allocate(6, 6, px24RGB);
  TObject Owner;
  TRasterProc Proc(&Owner);
  Proc.SetAttachedRaster(&View);
  // The caption checked at the end comes from the undo entry, and this setting makes the paste
  // save one.
  Proc.SetAutoUndo(true);
  // Client (4, 2) is bitmap (2, 1), so pixel (1, 1) of the small picture lands on (3, 2) and (2,
  // 2) on (4, 3). The undo caption names the converted point, not the client one.
  Proc.PointPasteFromClip(4, 2, false);
  EXPECT_EQ(View.IEBitmap()->GetRGB(3, 2), Small.GetRGB(1, 1));
  EXPECT_EQ(View.IEBitmap()->GetRGB(4, 3), Small.GetRGB(2, 2));
  std::string Caption;
  Proc.GetUndoCaption(0, Caption);
  EXPECT_EQ(Caption, "PointPasteFromClip 2, 1");
}

// ---- the X clipboard ---------------------------------------------------------------

namespace {

// True only if a display is set, Qt runs on its xcb platform and the shell finds xclip. On another
// Qt platform the clipboard would not be the one xclip reads.
bool HaveXClipboard() {
  const char* Platform = std::getenv("QT_QPA_PLATFORM");
  return std::getenv("DISPLAY") && Platform && std::string(Platform) == "xcb" &&
         vindral::testing::RunProcess({"/bin/sh", "-c", "command -v xclip"}).ExitCode == 0;
}

// Runs a program while this process keeps serving the clipboard it owns.
QByteArray RunServing(const QString& Program, const QStringList& Args) {
  // An X selection is delivered by its owner on request. A plain blocking wait would leave xclip
  // waiting for this process and this process waiting for xclip, so the loop alternates between
  // events and short waits of 20 ms. A program that fails to start is already NotRunning, so the
  // loop is skipped and the result is empty.
  QProcess P;
  P.start(Program, Args);
  P.waitForStarted();
  while (P.state() != QProcess::NotRunning) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    P.waitForFinished(20);
  }
  return P.readAllStandardOutput();
}

}  // namespace

TEST(ClipboardOnTheXDisplay, OtherProgramsReadAndOfferPictures) {
  if (!HaveXClipboard()) GTEST_SKIP() << "needs an X display (QT_QPA_PLATFORM=xcb) and xclip";
  // QGuiApplication keeps references to the argument count and array, so both must live as long as
  // the static application object.
  static int Argc = 1;
  static char Name[] = "clipboard-test";
  static char* Argv[] = {Name, nullptr};
  static QGuiApplication App(Argc, Argv);
  const std::string Folder = vindral::testing::ScratchFolder();
  TPxBitmap Image;
  Paint(Image, 7, 5);
  ASSERT_TRUE(TRasterProc::CreateFromBitmap(&Image)->CopyImageToClipboard(true));
  QCoreApplication::processEvents();
  const QByteArray Png = RunServing("xclip", {"-selection", "clipboard", "-t", "image/png", "-o"});
  std::ofstream(Folder + "/copy.png", std::ios::binary).write(Png.data(), Png.size());
  const auto Check = vindral::testing::RunProcess({"pngcheck", Folder + "/copy.png"});
  EXPECT_EQ(Check.ExitCode, 0) << Check.Output << Check.Errors;
  const QByteArray Bmp = RunServing("xclip", {"-selection", "clipboard", "-t", "image/bmp", "-o"});
  std::ofstream(Folder + "/copy.bmp", std::ios::binary).write(Bmp.data(), Bmp.size());
  ASSERT_TRUE(vindral::testing::WritePnm(Folder + "/ours.ppm", Image));
  // Pillow decodes the BMP and compares size and every pixel with the PPM written from the image,
  // so the check does not rest on our own DIB reader.
  const auto Pil = vindral::testing::RunProcess(
      {"/usr/bin/python3", "-c",
       "import sys; from PIL import Image; a=Image.open(sys.argv[1]).convert('RGB'); b=Image.open(sys.argv[2]);"
       "print(a.size == b.size and list(a.getdata()) == list(b.getdata()))",
       Folder + "/copy.bmp", Folder + "/ours.ppm"});
  EXPECT_EQ(Pil.Output, "True\n") << Pil.Errors;
  // A PNG another program offers pastes exactly.
  int Status = -1;
  vindral::testing::RunCommand("convert " + vindral::testing::FixturePath("smooth.ppm") + " " + Folder + "/offer.png",
                               &Status);
  ASSERT_EQ(Status, 0);
  ASSERT_EQ(
      std::system(
          ("xclip -selection clipboard -t image/png -i " + Folder + "/offer.png </dev/null >/dev/null 2>&1").c_str()),
      0);
  // xclip takes the selection from its background process: wait until the
  // clipboard serves its bytes rather than our own copy.
  const std::string Offered = vindral::testing::ReadFileBytes(Folder + "/offer.png");
  std::vector<uint8_t> Served;
  // The number of rounds is bounded, so if xclip never takes the selection the assertion after the
  // loop fails and the test does not hang.
  for (int Try = 0; Try < 250; ++Try) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (Clipboard().GetData("image/png", Served) && std::string(Served.begin(), Served.end()) == Offered) break;
  }
  ASSERT_EQ(std::string(Served.begin(), Served.end()), Offered);
  TPxBitmap Pasted(1, 1, px24RGB);
  TRasterProc::CreateFromBitmap(&Pasted)->PasteFromClipboard();
  ASSERT_TRUE(vindral::testing::WritePnm(Folder + "/pasted.ppm", Pasted));
  // The AE metric counts differing pixels, so "0" means that the pasted picture matches the PNG
  // exactly.
  const std::string Differ = vindral::testing::RunCommand(
      "compare -metric AE " + Folder + "/pasted.ppm " + Folder + "/offer.png null:", &Status);
  EXPECT_EQ(Differ, "0");
}
