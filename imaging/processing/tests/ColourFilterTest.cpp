// Colour and filter operations, further pixel operations, the processing
// unit's kernels and settings, and the previews dialog through a fake.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "PnmFiles.h"
#include "imaging/model/PxMask.h"
#include "imaging/model/PxThreadPool.h"
#include "imaging/processing/PxColorFilters.h"
#include "imaging/processing/PxPixelOps.h"
#include "imaging/processing/PxPreviewsDialog.h"
#include "imaging/processing/PxProcessingUnit.h"
#include "imaging/processing/RasterProc.h"
#include "platform/testing/TestSupport.h"

using namespace vindral;

namespace {

// Reallocates the picture in place and returns the same object. This lets a call stand inside
// CreateFromBitmap, and a processor already attached to the bitmap goes on working with the new
// contents.
TPxBitmap& Flat(TPxBitmap& B, int W, int H, TRGB C) {
  B.Allocate(W, H, px24RGB);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) B.SetRGB(X, Y, C);
  return B;
}

// Hands out a copy, so a test can change weights without altering the shared table. The startup
// call comes first because the table is looked up right after it.
TPxFilterKernel Predefined(int Index) {
  RasterProcStartup();
  return *GetPredefinedFilter(Index);
}

}  // namespace

TEST(ColourFilters, ConvolutionEdgeCases) {
  TPxBitmap B;
  auto Proc = TRasterProc::CreateFromBitmap(&Flat(B, 1, 1, TRGB{10, 200, 77}));
  // This kernel has nine weights of 1 over a divisor of 9. With each neighbour clamped to the
  // single pixel, the blue sum is 9 * 10 = 90 and the result 10 again.
  Proc->ApplyFilter(Predefined(1));
  EXPECT_EQ(B.GetRGB(0, 0), (TRGB{10, 200, 77})) << "all neighbours clamp to the one pixel";
  Flat(B, 4, 3, TRGB{90, 90, 90});
  Proc->ApplyFilter(Predefined(2));
  // The weights of this kernel cancel out on an even area, so a flat gray becomes black.
  EXPECT_EQ(B.GetRGB(2, 1), (TRGB{0, 0, 0}));
  // A negative sum gives its absolute value: a lone bright pixel under "Edges".
  Flat(B, 3, 3, TRGB{0, 0, 0});
  B.SetRGB(1, 1, TRGB{20, 20, 20});
  Proc->ApplyFilter(Predefined(2));
  // At the centre the sum is -8 * 20 = -160, shown as 160. The corner meets the bright pixel once
  // with weight 1 and gets 20.
  EXPECT_EQ(B.GetRGB(1, 1), (TRGB{160, 160, 160}));
  EXPECT_EQ(B.GetRGB(0, 0), (TRGB{20, 20, 20}));
  // Weights from a filter file can be any 32-bit number: the sums do not wrap.
  TPxFilterKernel Huge;
  // The centre weight and the divisor cancel out, so the colours must come back unchanged. The
  // product on the way, 9 * 2147483647, is far beyond 32 bits.
  Huge.Values[1][1] = INT32_MAX;
  Huge.Divisor = INT32_MAX;
  Flat(B, 2, 2, TRGB{7, 8, 9});
  Proc->ApplyFilter(Huge);
  EXPECT_EQ(B.GetRGB(0, 0), (TRGB{7, 8, 9}));
}

TEST(ColourFilters, HueSaturationAndValue) {
  TPxBitmap B;
  auto Proc = TRasterProc::CreateFromBitmap(&Flat(B, 2, 1, TRGB{0, 0, 255}));
  Proc->HSLvar(180, 0, 0);
  EXPECT_EQ(B.GetRGB(0, 0), (TRGB{255, 255, 0})) << "red turns cyan";
  Proc->HSLvar(0, 0, 100);
  EXPECT_EQ(B.GetRGB(1, 0), (TRGB{255, 255, 255}));
  // Offsets of several turns wrap fully.
  Flat(B, 1, 1, TRGB{0, 0, 255});
  // 180 + 1080 = 1260 degrees. Taking off one turn would leave 900, so the wrap has to remove all
  // three to arrive at 180.
  Proc->HSLvar(180 + 3 * 360, 0, 0);
  EXPECT_EQ(B.GetRGB(0, 0), (TRGB{255, 255, 0}));
  Flat(B, 1, 1, TRGB{30, 140, 220});
  Proc->HSVvar(0, -100, 0);
  const TRGB G = B.GetRGB(0, 0);
  EXPECT_TRUE(G.r == G.g && G.g == G.b);
  // Offsets at the ends of the integer range: a full turn less, saturation and value held.
  Flat(B, 1, 1, TRGB{0, 0, 255});
  // Adding such offsets to a channel as they stand would overflow an int. Saturation ends at its
  // lowest and value at its highest, which is white whatever the hue.
  Proc->HSVvar(INT32_MAX, INT32_MIN, INT32_MAX);
  EXPECT_EQ(B.GetRGB(0, 0), (TRGB{255, 255, 255}));
  int H, S, V;
  ConvertRGBToHSV(H, S, V, TRGB{0, 0, 255});
  EXPECT_EQ(H, 0);
  // Saturation runs from 0 to 99, so a pure colour gives 99 and not 100. The conversions back
  // below use 99 for full saturation and value for the same reason.
  EXPECT_EQ(S, 99);
  // Hues outside one turn are brought back into it: 840 - 720 = 120 and -240 + 360 = 120, both
  // green.
  struct {
    int Hue;
    TRGB Expected;
  } Cases[] = {{0, {0, 0, 255}}, {120, {0, 255, 0}}, {240, {255, 0, 0}}, {720 + 120, {0, 255, 0}}, {-240, {0, 255, 0}}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Hue);
    TRGB Out;
    ConvertHSVToRGB(Out, C.Hue, 99, 99);
    EXPECT_EQ(Out, C.Expected);
  }
}

TEST(ColourFilters, ContrastMergeIntensityAndThreshold) {
  TPxBitmap B;
  auto Proc = TRasterProc::CreateFromBitmap(&Flat(B, 2, 1, TRGB{0, 0, 0}));
  B.SetRGB(1, 0, TRGB{200, 100, 50});
  Proc->Contrast(0);
  EXPECT_EQ(B.GetRGB(1, 0), (TRGB{200, 100, 50}));
  // At -100 each channel collapses to its own mean over the picture: (0 + 200) / 2 = 100 for blue,
  // 50 for green and 25 for red.
  Proc->Contrast(-100);
  EXPECT_EQ(B.GetRGB(0, 0), B.GetRGB(1, 0)) << "every channel becomes its mean";
  EXPECT_EQ(B.GetRGB(0, 0), (TRGB{100, 50, 25}));
  TPxBitmap Other;
  Flat(Other, 1, 1, TRGB{9, 9, 9});
  // The percentage is the share the image itself keeps: 100 leaves it alone and 0 shows only the
  // other picture. The other one is a single pixel here, yet at 0 it also covers the second pixel
  // of the image.
  Proc->Merge(Other, 100);
  EXPECT_EQ(B.GetRGB(0, 0), (TRGB{100, 50, 25}));
  Proc->Merge(Other, 0);
  EXPECT_EQ(B.GetRGB(1, 0), (TRGB{9, 9, 9}));
  // A 1-bit picture is merged as the colours it shows.
  TPxBitmap Bits(1, 1, px1g);
  Bits.GetScanline(0)[0] = 0x80;
  Proc->Merge(Bits, 0);
  EXPECT_EQ(B.GetRGB(0, 0), (TRGB{255, 255, 255}));
  // So are the 32-bit and 1-bit bitmaps MergeTBitmap wraps, not read as 24-bit rows.
  struct {
    // The second pixel is the telling one. Read as 24-bit data, the 32-bit row would give bytes
    // 3..5, {255, 40, 50}, in place of {40, 50, 60}. In the 1-bit row 0x40 is the bit pair 01, so
    // the second pixel is white.
    TPixelFormat Format;
    std::vector<uint8_t> Row;
    TRGB Second;
  } Wrapped[] = {{pf32bit, {10, 20, 30, 255, 40, 50, 60, 255}, {40, 50, 60}}, {pf1bit, {0x40}, {255, 255, 255}}};
  for (const auto& C : Wrapped) {
    SCOPED_TRACE(C.Format);
    TBitmap Vcl;
    Vcl.SetPixelFormat(C.Format);
    Vcl.SetSize(2, 1);
    std::memcpy(Vcl.ScanLine(0), C.Row.data(), C.Row.size());
    Flat(B, 2, 1, TRGB{0, 0, 0});
    Proc->MergeTBitmap(Vcl, 0);
    EXPECT_EQ(B.GetRGB(1, 0), C.Second);
  }
  B.SetRGB(0, 0, TRGB{255, 255, 255});
  // The offsets come as red, green, blue, the reverse of the order in TRGB. Each channel is held
  // in range: red 255 - 300 becomes 0, green 255 + 10 stays 255, and blue does not move.
  Proc->IntensityRGBall(-300, 10, 0);
  EXPECT_EQ(B.GetRGB(0, 0), (TRGB{255, 255, 0}));
  Flat(B, 1, 1, TRGB{0, 0, 0});
  // A channel equal to the lower limit is not below it, so black stays black and the replacement 9
  // is not used.
  ThresholdRect(B, 0, 0, 1, 1, TRGB{0, 0, 0}, TRGB{255, 255, 255}, TRGB{9, 9, 9}, TRGB{7, 7, 7}, nullptr, nullptr);
  EXPECT_EQ(B.GetRGB(0, 0), (TRGB{0, 0, 0}));
}

TEST(ColourFilters, MeasuringLeavesTheImage) {
  TPxBitmap B(3, 2, pxRGB48);
  B.SetRGB48(0, 0, TRGB48{65535, 0, 0});
  auto Proc = TRasterProc::CreateFromBitmap(&B);
  TPxHistogram Hist;
  Proc->GetHistogram(Hist);
  // The histogram works on 8-bit levels, but the 48-bit image must not be converted for it. The
  // format is checked again after the split into channels.
  EXPECT_EQ(B.PixelFormat(), pxRGB48);
  EXPECT_EQ(Hist[255].R, 1);
  // Green is 0 in all 3 * 2 = 6 pixels, the red one included.
  EXPECT_EQ(Hist[0].G, 6);
  EXPECT_EQ(Proc->CountImageColors(), 2);
  TPxBitmap R, G, Bl;
  Proc->SplitToRGBImages(R, G, Bl);
  EXPECT_EQ(B.PixelFormat(), pxRGB48);
  // Each channel comes out as a gray picture of its own, so full red shows as white in the first
  // and as black in the second.
  EXPECT_EQ(R.GetRGB(0, 0), (TRGB{255, 255, 255}));
  EXPECT_EQ(G.GetRGB(0, 0), (TRGB{0, 0, 0}));
  // Palette and gray images count their colours as well.
  TPxBitmap Gray(2, 1, px8g);
  Gray.GetScanline(0)[1] = 40;
  EXPECT_EQ(TRasterProc::CreateFromBitmap(&Gray)->CountImageColors(), 2);
  TPxBitmap Black(9, 1, px1g);
  EXPECT_EQ(TRasterProc::CreateFromBitmap(&Black)->CountImageColors(), 1);
}

TEST(ColourFilters, FilterFilesOfFortyThreeBytes) {
  const std::string Folder = vindral::testing::ScratchFolder();
  const std::string Name = Folder + "/k.flt";
  TPxFilterKernel K = Predefined(8);
  // A negative weight of many digits, off the centre, shows a wrong sign, byte order or row order
  // when the file is read back.
  K.Values[0][2] = -123456789;
  SaveFilterKernel(Name, K);
  // Three single bytes and ten 32-bit numbers make 3 + 40 = 43, with no padding between them.
  EXPECT_EQ(std::filesystem::file_size(Name), 43u);
  TPxFilterKernel Back;
  LoadFilterKernel(Name, Back);
  EXPECT_EQ(std::memcmp(&Back, &K, sizeof K), 0);
  // Python's struct reads what we wrote.
  const auto Py = vindral::testing::RunProcess(
      {"/usr/bin/python3", "-c",
       "import struct,sys; d=open(sys.argv[1],'rb').read(); print(len(d), struct.unpack('<3B10i', d))", Name});
  EXPECT_EQ(Py.Output, "43 (1, 3, 3, 1, 2, -123456789, 2, 4, 2, 1, 2, 1, 16)\n");
  // Each entry breaks one rule. The first is filled up to the right 43 bytes but gives 4 as its
  // third byte; the second starts correctly and ends after 5 bytes.
  struct {
    std::vector<uint8_t> Bytes;
  } Refused[] = {{{1, 3, 4}}, {{1, 3, 3, 9, 9}}};
  for (const auto& C : Refused) {
    std::vector<uint8_t> Data = C.Bytes;
    if (Data.size() == 3) Data.resize(43, 1);
    std::ofstream(Name, std::ios::binary).write(reinterpret_cast<const char*>(Data.data()), Data.size());
    TPxFilterKernel Kept = Predefined(3);
    // A refused file must leave the caller's kernel untouched to the last byte, which is why it
    // starts as a known one and is compared as a whole.
    LoadFilterKernel(Name, Kept);
    const TPxFilterKernel Emboss = Predefined(3);
    EXPECT_EQ(std::memcmp(&Kept, &Emboss, sizeof Kept), 0);
  }
}

TEST(ProcessingUnit, PredefinedKernelsTextAndSettings) {
  LibraryStartup();
  EXPECT_EQ(PredefinedFilterCount(), 9);
  EXPECT_EQ(GetPredefinedFilterName(4), "High Pass 1");
  EXPECT_EQ(GetPredefinedFilter(8)->Divisor, 16);
  // Valid indexes are 0..8, so the count itself is the first one to throw.
  EXPECT_THROW(GetPredefinedFilter(9), EListError);
  // The text is nine "weight/divisor" pairs run together with no separator, so "1/91/9" is 1/9
  // followed by 1/9.
  EXPECT_EQ(FilterToText(*GetPredefinedFilter(1)), "1/91/91/91/91/91/91/91/91/9");
  // A divisor of 0 is written as it stands, next to the single centre weight of 1.
  EXPECT_EQ(FilterToText(*GetPredefinedFilter(0)), "0/00/00/00/01/00/00/00/00/0");
  EXPECT_NE(RasterRawClipboardFormat(), 0u);
  LibraryShutdown();
  TRasterProc Proc;
  TIPDialogParams& P = Proc.IPDialogParams();
  EXPECT_EQ(P.Gamma, 1.0);
  EXPECT_EQ(P.SharpenWindowSize, 4);
  EXPECT_EQ(P.FftSelX1(), -1);
  EXPECT_EQ(P.FftViewState->Size(), 0);
  // Three bytes stand in for a saved view. Changing a selection coordinate must drop them, so the
  // size is back at 0 after the setter.
  P.FftViewState->WriteBuffer("abc", 3);
  P.SetFftSelY2(5);
  EXPECT_EQ(P.FftViewState->Size(), 0);
}

TEST(ProcessingUnit, SharpenArea) {
  TPxBitmap B;
  Flat(B, 4, 4, TRGB{100, 50, 20});
  B.SetRGB(3, 3, TRGB{1, 2, 3});
  // An amount of 5 acts as a factor of 0.5, which takes 100, 50 and 20 to 150, 75 and 30. The
  // right and bottom limits are exclusive, so (3, 3) lies just outside.
  SharpenArea(B, 0, 0, 3, 3, 5, 1, nullptr, nullptr);
  EXPECT_EQ(B.GetRGB(0, 0), (TRGB{150, 75, 30})) << "no pixel summed: c * (1 + amount)";
  EXPECT_EQ(B.GetRGB(3, 3), (TRGB{1, 2, 3})) << "outside the area";
  Flat(B, 4, 4, TRGB{100, 50, 20});
  B.SetRGB(1, 1, TRGB{10, 10, 10});
  // With amount 0 nothing may change, even at a pixel that differs strongly from its surroundings.
  SharpenArea(B, 0, 0, 4, 4, 0, 3, nullptr, nullptr);
  EXPECT_EQ(B.GetRGB(1, 1), (TRGB{10, 10, 10}));
}

TEST(PixelOperations, FillGammaBlurAndRedEyes) {
  TPxBitmap Bits(8, 1, px1g);
  auto Proc = TRasterProc::CreateFromBitmap(&Bits);
  Proc->Fill(TRGB{255, 0, 0});  // blue 255: black
  EXPECT_EQ(Bits.GetScanline(0)[0], 0);
  // One step of red is enough for ones, while full blue above gives zeros, so a 1-bit fill does
  // not compare the weighted gray with a middle level.
  Proc->Fill(TRGB{0, 0, 1});
  EXPECT_EQ(Bits.GetScanline(0)[0], 0xFF);
  TPxBitmap Gray(2, 1, px8g);
  TRasterProc::CreateFromBitmap(&Gray)->Fill(TRGB{0, 0, 255});
  // On an 8-bit gray image the fill goes by weighted gray, where full red is 53.
  EXPECT_EQ(Gray.GetScanline(0)[0], 53);

  TPxBitmap B;
  Flat(B, 3, 3, TRGB{10, 100, 200});
  B.SetRGB(1, 1, TRGB{0, 0, 0});
  Proc = TRasterProc::CreateFromBitmap(&B);
  Proc->SetAutoUndo(true);
  Proc->SetUndoLimit(10);
  // Gamma 1 maps each level to itself, and a second argument of 0 changes no channel. Both calls
  // leave the pixels alone but still save an undo entry each, hence the count of 2.
  Proc->GammaCorrect(1, 7);
  Proc->GammaCorrect(2.2, 0);
  EXPECT_EQ(B.GetRGB(0, 0), (TRGB{10, 100, 200}));
  EXPECT_EQ(Proc->GetUndoCount(), 2);
  Proc->GammaCorrect(0, 7);
  Proc->GammaCorrect(-1, 7);
  EXPECT_EQ(Proc->GetUndoCount(), 2) << "no gamma below or at 0";
  // So small a blur must mix in nothing from the neighbours, or the black pixel among brighter
  // ones would lighten.
  Proc->Blur(0.1);
  EXPECT_EQ(B.GetRGB(1, 1), (TRGB{0, 0, 0}));
  TPxGaussKernel K;
  BuildGaussKernel(0.1, K);
  EXPECT_EQ(K.K, 1);
  EXPECT_EQ(K.W[100], 65536);
  // Pixels with dominant red lose much of it, down to black for pure red, and a neutral gray must
  // pass through unchanged.
  struct {
    TRGB In, Out;
  } Eyes[] = {{{0, 0, 255}, {0, 0, 0}}, {{100, 100, 200}, {80, 90, 120}}, {{200, 200, 200}, {200, 200, 200}}};
  for (const auto& E : Eyes) {
    Flat(B, 1, 1, E.In);
    Proc->RemoveRedEyes();
    EXPECT_EQ(B.GetRGB(0, 0), E.Out);
  }
}

TEST(PixelOperations, ShadowsAndCorners) {
  TPxBitmap B;
  Flat(B, 40, 40, TRGB{255, 255, 255});
  TPxBitmap* A = B.GetAlphaChannel();
  // Starting from full transparency leaves only the square 10..19 opaque, so alpha found outside
  // it afterwards belongs to the shadow.
  A->Fill(0);
  for (int Y = 10; Y < 20; ++Y)
    for (int X = 10; X < 20; ++X) A->GetScanline(Y)[X] = 255;
  EXPECT_EQ(ApplySoftShadow(B, 3, -2, 0, 100, TRGB{0, 0, 0}, 10, 10, 19, 19), 16);
  EXPECT_EQ(B.GetAlpha(15, 15), 255);
  EXPECT_EQ(B.GetRGB(15, 15), (TRGB{255, 255, 255}));
  EXPECT_GT(B.GetAlpha(22, 15), 0) << "the shadow lies to the right";
  // The pixel was white and transparent before; where the shadow shows, its own colour has to
  // replace that white.
  EXPECT_EQ(B.GetRGB(22, 15), (TRGB{0, 0, 0}));
  // Intensity 0 divides the shadow's alpha by 3.
  const int Full = B.GetAlpha(22, 15);
  Flat(B, 40, 40, TRGB{255, 255, 255});
  B.GetAlphaChannel()->Fill(0);
  for (int Y = 10; Y < 20; ++Y)
    for (int X = 10; X < 20; ++X) B.GetAlphaChannel()->GetScanline(Y)[X] = 255;
  ApplySoftShadow(B, 3, -2, 0, 0, TRGB{0, 0, 0}, 10, 10, 19, 19);
  EXPECT_EQ(B.GetAlpha(22, 15), Full / 3);

  TPxBitmap C;
  Flat(C, 100, 100, TRGB{1, 2, 3});
  RoundImageCorners(C, 10, 10);
  EXPECT_EQ(C.GetAlpha(0, 0), 0);
  EXPECT_EQ(C.GetAlpha(99, 99), 0);
  EXPECT_EQ(C.GetAlpha(99, 0), 0);
  EXPECT_EQ(C.GetAlpha(50, 50), 255);
}

namespace {

// The previews dialog as a test drives it: OK or Cancel, and a result
// made by a step of its own.
class TFakePreviews : public TPxPreviewsDialog {
 public:
  // The switches steer one run: Ok is what Execute returns, Lock is what the caller reads back as
  // the preview lock, and Grow makes the result two columns wider than the source.
  bool Ok = true;
  bool Lock = true;
  bool Grow = false;
  // The dialog is gone once the request ends: what it was set up with
  // goes to the test's own record.
  TPxPreviewsDialogSetup* Got = nullptr;
  void Setup(const TPxPreviewsDialogSetup& S) override {
    if (Got) *Got = S;
  }
  TPxBitmap& Source() override { return FSource; }
  bool Execute() override {
    // The work is done on a copy, so the source stays as it was handed in and Cancel can simply
    // drop the result.
    FResult.Assign(FSource);
    if (Grow) FResult.Resize(FResult.Width() + 2, FResult.Height(), 0, 255, ihaLeft, ivaTop);
    // Adding 50 to each channel marks every pass through the dialog: 10 becomes 60 after one and
    // 110 after two.
    IntensityRect(FResult, 0, 0, FResult.Width(), FResult.Height(), 50, 50, 50, nullptr, nullptr);
    return Ok;
  }
  TPxBitmap& Result() override { return FResult; }
  bool LockPreview() const override { return Lock; }
  std::string AppliedCaption() const override { return "RGB 50, 50, 50"; }

 private:
  TPxBitmap FSource, FResult;
};

}  // namespace

#include "FakeView.h"

TEST(PreviewsDialog, OkCancelAndMask) {
  TPxPreviewsDialogSetup LastSetup;
  bool Made = false;
  TFakePreviews Template;
  // The factory builds a new dialog for each request and copies Ok and Grow from Template at that
  // moment, so changing Template later steers the next request. It captures locals by reference
  // and therefore has to be removed before the test returns.
  SetPreviewsDialogFactory([&](TRasterProc&) {
    auto D = std::make_unique<TFakePreviews>();
    D->Ok = Template.Ok;
    D->Grow = Template.Grow;
    D->Got = &LastSetup;
    Made = true;
    return D;
  });
  vindral::testing::TFakeView View;
  Flat(*View.IEBitmap(), 6, 4, TRGB{10, 10, 10});
  TObject Owner;
  TRasterProc Proc(&Owner);
  Proc.SetAttachedRaster(&View);
  int Finished = 0;
  Proc.OnFinishWork = [&](TObject*) { ++Finished; };
  // Cancel: nothing changes, the finish event still fires.
  Template.Ok = false;
  EXPECT_FALSE(Proc.ShowPreviewsDialog(0xFFFF, true, 0, 0, -1, -1));
  EXPECT_EQ(View.IEBitmap()->GetRGB(0, 0), (TRGB{10, 10, 10}));
  EXPECT_EQ(Finished, 1);
  EXPECT_EQ(Proc.GetUndoCount(), 0);
  // OK without a selection: the result replaces the image, size and all.
  Template.Ok = true;
  Template.Grow = true;
  EXPECT_TRUE(Proc.ShowPreviewsDialog(0xFFFF, true, 0, 0, -1, -1));
  EXPECT_EQ(View.IEBitmap()->Width(), 8);
  EXPECT_EQ(View.IEBitmap()->GetRGB(0, 0), (TRGB{60, 60, 60}));
  EXPECT_TRUE(Proc.PreviewsParams() & PreviewsParam(prppDefaultLockPreview));
  std::string Caption;
  Proc.GetUndoCaption(0, Caption);
  EXPECT_EQ(Caption, "RGB 50, 50, 50");
  ASSERT_TRUE(Made);
  // The dialog gets the address of the processor's own parameters, not a copy, so what it changes
  // there stays for the next request.
  EXPECT_EQ(LastSetup.Params, &Proc.IPDialogParams());
  // A selection covering the image copies back through the mask.
  Template.Grow = false;
  TPxMask& Mask = View.Select(1);
  // Only the diagonal is selected. The mask is 8 wide because the image grew from 6 to 8 columns
  // in the step before.
  for (int Y = 0; Y < 4; ++Y)
    for (int X = 0; X < 8; ++X) Mask.SetPixel(X, Y, X == Y ? 255 : 0);
  Mask.SyncRect();
  EXPECT_TRUE(Proc.ShowPreviewsDialog(0xFFFF, false, 0, 0, -1, -1));
  // The selected pixel takes the result, 60 + 50 = 110, while (2, 1), off the diagonal, keeps its
  // 60.
  EXPECT_EQ(View.IEBitmap()->GetRGB(1, 1), (TRGB{110, 110, 110}));
  EXPECT_EQ(View.IEBitmap()->GetRGB(2, 1), (TRGB{60, 60, 60}));
  SetPreviewsDialogFactory(nullptr);
  // With no factory set there is no dialog to show, and the request reports false.
  EXPECT_FALSE(Proc.ShowPreviewsDialog(0xFFFF, false, 0, 0, -1, -1));
}

TEST(ColourFilters, DialogKernels) {
  TPxBitmap B;
  Flat(B, 5, 5, TRGB{40, 80, 120});
  // Levels: white 0 counts as 1; equal points change nothing.
  LevelsRect(B, 0, 0, 5, 5, TRGB{1, 1, 1}, TRGB{0, 0, 0}, nullptr, nullptr);
  EXPECT_EQ(B.GetRGB(0, 0), (TRGB{40, 80, 120}));
  LevelsRect(B, 0, 0, 5, 5, TRGB{0, 0, 0}, TRGB{255, 255, 255}, nullptr, nullptr);
  EXPECT_EQ(B.GetRGB(0, 0), (TRGB{40, 80, 120}));
  // Only blue has a black point of its own, at 40, so the level 40 drops to 0 while the other two
  // channels keep the full range and do not move.
  LevelsRect(B, 0, 0, 5, 5, TRGB{40, 0, 0}, TRGB{255, 255, 255}, nullptr, nullptr);
  EXPECT_EQ(B.GetRGB(0, 0), (TRGB{0, 80, 120}));
  // A flat picture equalises to itself.
  Flat(B, 5, 5, TRGB{40, 80, 120});
  EqualizeRect(B, 0, 0, 5, 5, nullptr, nullptr);
  EXPECT_EQ(B.GetRGB(2, 2), (TRGB{40, 80, 120}));
  // Morphology: a maximum pass spreads a bright pixel over its window, a
  // minimum pass takes it away again, unknown kinds do nothing.
  struct {
    // Kind 0 is the maximum and kind 1 the minimum. Kind 2 takes the minimum first, which wipes
    // out the lone bright pixel, so the maximum has nothing left to spread. Kind 3 goes the other
    // way: the pixel spreads and then shrinks back to the centre.
    int Kind;
    TRGB AtCentre, Beside;
  } Cases[] = {{0, {200, 200, 200}, {200, 200, 200}},
               {1, {10, 10, 10}, {10, 10, 10}},
               {2, {10, 10, 10}, {10, 10, 10}},
               {3, {200, 200, 200}, {10, 10, 10}},
               {7, {200, 200, 200}, {10, 10, 10}}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Kind);
    Flat(B, 5, 5, TRGB{10, 10, 10});
    B.SetRGB(2, 2, TRGB{200, 200, 200});
    // A window of 1 reaches one pixel to every side, diagonals included, so (3, 3) sees the bright
    // pixel at (2, 2).
    MorphRect(B, 0, 0, 5, 5, 1, C.Kind, nullptr, nullptr);
    EXPECT_EQ(B.GetRGB(2, 2), C.AtCentre);
    EXPECT_EQ(B.GetRGB(3, 3), C.Beside);
  }
  // Threshold: the second test sees the result of the first.
  Flat(B, 1, 1, TRGB{50, 150, 250});
  // Blue 50 is below 60 and becomes 255, which is then above 200 and becomes 1. Green 150 lies
  // between the limits and stays. Red 250 is above 200 and becomes 3.
  ThresholdRect(B, 0, 0, 1, 1, TRGB{60, 60, 60}, TRGB{200, 200, 200}, TRGB{255, 255, 255}, TRGB{1, 2, 3}, nullptr,
                nullptr);
  EXPECT_EQ(B.GetRGB(0, 0), (TRGB{1, 150, 3}));
}
