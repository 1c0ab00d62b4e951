// The unit Vindral as scripts see it: its constants, records and variable,
// the imaging enumerations through the class bridge, the program's
// functions bound by name, the selection and the exchange with document
// windows through a fake host, and the image parameters through a record.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "VinScriptHarness.h"
#include "imaging/model/PxBitmap.h"
#include "platform/testing/TestSupport.h"
#include "script/image_api/VinImage.h"
#include "script/image_api/VinImageHost.h"

using namespace vindral;
using namespace vindral::testing;
namespace fs = std::filesystem;

namespace {

// Two document windows, 7 and 9; any other identifier names none.
struct TFakeWindows : TVinWindowHost {
  // A map leaves its entries in place when others are added, so the pointers DocumentImage hands
  // out stay good for as long as the fake lives.
  std::map<int, TPxBitmap> Images;
  std::map<int, bool> Modified;
  TFakeWindows() {
    for (int W : {7, 9}) {
      Images[W].Allocate(3, 2, px24RGB);
      Modified[W] = false;
    }
  }
  TPxBitmap* DocumentImage(int Window) override {
    // The lookup goes through find because operator[] would add an empty picture for an unknown
    // window, and the exchange test checks that none appears.
    auto It = Images.find(Window);
    return It == Images.end() ? nullptr : &It->second;
  }
  void ReplaceDocumentImage(int Window, TPxBitmap& Image) override {
    // This check has to come before the two assignments below, which would otherwise create
    // entries for a window that does not exist.
    if (!DocumentImage(Window)) return;
    Images[Window].Assign(Image);
    Modified[Window] = true;
  }
};

}  // namespace

TEST(VindralUnit, ConstantsEnumerationsAndRecords) {
  TVinScript S;
  // The eight constants of the first line are printed without gaps: left 0, centre 1, right 2, top
  // 0, bottom 2, opaque 0, transparent 1, inverse transparent 2, which gives 01202012. The record
  // line adds 3 and -4 to -1, and 29 and 38 to 67.
  EXPECT_EQ(S.Run("PrintLn(IntToStr(Vin_AlignLeft) + IntToStr(Vin_AlignCenter) + IntToStr(Vin_AlignRight) +"
                  " IntToStr(Vin_AlignTop) + IntToStr(Vin_AlignBottom) + IntToStr(Vin_Opaque) +"
                  " IntToStr(Vin_Transparent) + IntToStr(Vin_InverseTransparent));\n"
                  "PrintLn(IntToStr(ioTGA) + ' ' + IntToStr(rfLanczos3) + ' ' + IntToStr(pf24bit) + ' ' +"
                  " IntToStr(jtRotate90) + ' ' + IntToStr(fdVertical) + ' ' + IntToStr(ioTIFF_UNKNOWN) + ' ' +"
                  " IntToStr(ioPNG_FILTER_PAETH) + ' ' + IntToStr(ioJPEG_EIGHTH) + ' ' + IntToStr(ioBMP_BMOS2V2));\n"
                  "var P: TPoint; var R: TRect;\n"
                  "P.X := 3; P.Y := -4; R.Left := 1; R.Top := 2; R.Right := 30; R.Bottom := 40;\n"
                  "PrintLn(IntToStr(P.X + P.Y) + ' ' + IntToStr(R.Right - R.Left + R.Bottom - R.Top));\n"),
            "01202012\n11 5 6 6 1 11 2 4 3\n-1 67\n");
  EXPECT_EQ(ImagingEnumTypeNames().size(), 14u);
  EXPECT_FALSE(RegisterImagingEnumType("TAlign"));
}

TEST(VindralUnit, TheFiftyFourFunctionsAreDeclaredAndBoundByName) {
  EXPECT_EQ(VindralFunctionDecls().size(), 54u);
  // A handler name is the script name between a fixed prefix and "Eval". ParamStr gains "Vin_" on
  // the way, while a name that already begins with it is not given a second one.
  EXPECT_EQ(VindralHandlerName("ParamStr"), "vsUnitFunctionsVin_ParamStrEval");
  EXPECT_EQ(VindralHandlerName("Vin_WindowLoad"), "vsUnitFunctionsVin_WindowLoadEval");
  TVinScript S;
  TVindralFunctionTable T;
  // The table takes both kinds of key: the plain script name here and the full handler name for
  // ParamCount below. The mask makes 256 wrap to 0, so Vin_EncodeRGB(256, 0, 0) gives 0 where 255
  // gives 255 * 65536 = 16711680.
  T["Vin_EncodeRGB"] = [](TProgramInfo& I) {
    Result(I, Variant(int32_t(65536 * (Int(I, "R") & 255) + 256 * (Int(I, "G") & 255) + (Int(I, "B") & 255))));
  };
  T["vsUnitFunctionsVin_ParamCountEval"] = [](TProgramInfo& I) { Result(I, Variant(int32_t(3))); };
  // A function with var parameters returns its values by setting them by name; $FF0080 comes apart
  // into 255, 0 and 128.
  T["Vin_DecodeRGB"] = [](TProgramInfo& I) {
    I.SetValue("R", Variant(int32_t(Int(I, "RGB") >> 16 & 255)));
    I.SetValue("G", Variant(int32_t(Int(I, "RGB") >> 8 & 255)));
    I.SetValue("B", Variant(int32_t(Int(I, "RGB") & 255)));
  };
  S.Vindral.SetFunctionTable(T);
  // Vin_WindowCount is left out of the table on purpose. The script still compiles, because the
  // declaration does not depend on a handler, and the call raises an exception the script can
  // catch, with the function's name in its message.
  EXPECT_EQ(S.Run("var R, G, B: Integer;\n"
                  "PrintLn(IntToStr(Vin_EncodeRGB(255, 0, 0)) + ' ' + IntToStr(Vin_EncodeRGB(256, 0, 0)) + ' ' +"
                  " IntToStr(ParamCount));\n"
                  "Vin_DecodeRGB($FF0080, R, G, B); PrintLn(IntToStr(R) + ' ' + IntToStr(G) + ' ' + IntToStr(B));\n"
                  "try Vin_WindowCount; except on E: Exception do PrintLn(E.Message); end;\n"),
            "16711680 0 3\n255 0 128\nDie Scriptfunktion Vin_WindowCount ist in diesem Programm nicht verfügbar.\n");
}

TEST(VindralUnit, BatchRunReadsAndWritesTheProgramsFlag) {
  TVinScript S;
  bool Flag = true;
  // Flag starts as true, so "batch" has to come from the read callback, and the final check on
  // Flag shows that the script's assignment reached the program's own variable.
  S.Vindral.OnReadBatchRun = [&Flag] { return Flag; };
  S.Vindral.OnWriteBatchRun = [&Flag](bool V) { Flag = V; };
  EXPECT_EQ(S.Run("if Vin_BatchRun then PrintLn('batch');\nVin_BatchRun := False;\n"
                  "if not Vin_BatchRun then PrintLn('off');\n"),
            "batch\noff\n");
  EXPECT_FALSE(Flag);
}

TEST(VindralUnit, SelectionRectanglesAndTheirBounds) {
  TVinScript S;
  // Without a selection GetSelection returns False and leaves its arguments alone, hence 4 * -7 =
  // -28. Corners given in reverse are put in order: 20, 15, 10, 5 becomes 10 5 20 15. Adding a
  // second rectangle widens the bounds to 10 5 35 25, but Negative still works on the rectangles
  // themselves: (27, 17) lies within the bounds and in neither rectangle, so it stays 0. A last
  // Select with False replaces both.
  EXPECT_EQ(S.Run("var Img: TVinImage; var A, B, C, D: Integer;\n"
                  "Img := TVinImage.Create; Img.Width := 40; Img.Height := 30; Img.Fill(0);\n"
                  "A := -7; B := -7; C := -7; D := -7;\n"
                  "if not Img.GetSelection(A, B, C, D) then PrintLn(IntToStr(A + B + C + D));\n"
                  "if not Img.IsSelected then PrintLn('none');\n"
                  "Img.Select(20, 15, 10, 5, False); Img.GetSelection(A, B, C, D);\n"
                  "PrintLn(IntToStr(A) + ' ' + IntToStr(B) + ' ' + IntToStr(C) + ' ' + IntToStr(D));\n"
                  "Img.Select(30, 20, 35, 25, True); Img.GetSelection(A, B, C, D);\n"
                  "PrintLn(IntToStr(A) + ' ' + IntToStr(B) + ' ' + IntToStr(C) + ' ' + IntToStr(D));\n"
                  "Img.Negative;\n"
                  "PrintLn(IntToStr(Img.GetPixel(10, 5)) + ' ' + IntToStr(Img.GetPixel(9, 5)) + ' ' +"
                  " IntToStr(Img.GetPixel(27, 17)));\n"
                  "Img.Select(0, 0, 2, 2, False); Img.GetSelection(A, B, C, D);\n"
                  "PrintLn(IntToStr(A) + ' ' + IntToStr(B) + ' ' + IntToStr(C) + ' ' + IntToStr(D));\n"
                  "Img.Free;\n"),
            "-28\nnone\n10 5 20 15\n10 5 35 25\n16777215 0 0\n0 0 2 2\n");
}

TEST(VindralUnit, WindowsExchangeTheirPicturesWithScriptImages) {
  TVinScript S;
  TFakeWindows W;
  S.Vindral.SetWindowHost(&W);
  // The bitmap's fill value has blue in the high byte, while the script's GetPixel has it in the
  // low one, so the same blue reads as 255 in the script.
  W.Images[7].Fill(double(0xFF0000));  // blue
  // Windows 8, 0 and 3 do not exist. Putting to them changes nothing, and getting from 3 keeps the
  // picture as it was, so the width printed last is still the 5 from Resize.
  EXPECT_EQ(S.Run("var Img: TVinImage;\nImg := TVinImage.Create;\n"
                  "Img.GetFromWindow(7); PrintLn(IntToStr(Img.Width) + 'x' + IntToStr(Img.Height) + ' ' +"
                  " IntToStr(Img.GetPixel(1, 1)));\n"
                  "Img.SetPixel(0, 0, $123456); Img.Resize(5, 4, 0);\n"
                  "Img.PutToWindow(9); Img.PutToWindow(8); Img.PutToWindow(0);\n"
                  "Img.GetFromWindow(3); PrintLn(IntToStr(Img.Width));\n"
                  "Img.Free;\n"),
            "3x2 255\n5\n");
  EXPECT_TRUE(W.Modified[9]);
  EXPECT_FALSE(W.Modified[7]);
  ASSERT_EQ(W.Images[9].Width(), 5);
  // The scanline holds the lowest byte first: 0x56, 0x34, 0x12 for the pixel set as $123456. It
  // was set before the resize and has to come through it unchanged.
  const uint8_t* P = W.Images[9].GetScanline(0);
  EXPECT_EQ(P[0] | (P[1] << 8) | (P[2] << 16), 0x123456);
  EXPECT_EQ(W.Images.count(8), 0u);
  // Without a host the window methods do nothing.
  TVinScript Bare;
  // The 1 is the width a newly created image has, which shows that GetFromWindow left it
  // untouched.
  EXPECT_EQ(Bare.Run("var Img: TVinImage;\nImg := TVinImage.Create; Img.GetFromWindow(7); Img.PutToWindow(7);"
                     " PrintLn(IntToStr(Img.Width)); Img.Free;\n"),
            "1\n");
}

TEST(VindralUnit, ExifFieldsAScriptSetsAreWhatExiftoolReads) {
  VINDRAL_REQUIRE_TOOL("exiftool");
  const fs::path P = TestFolder() / "exif.jpg";
  TVinScript S;
  // The script prints on failure of GetIOParams or SetIOParams and on success of SaveToFile, so a
  // lone "ok" covers the three calls. The path is pasted into a quoted script string and must not
  // contain an apostrophe.
  EXPECT_EQ(S.Run("var Img: TVinImage; var Par: TIOParams;\n"
                  "Img := TVinImage.Create; Img.Width := 32; Img.Height := 16; Img.Fill($808080);\n"
                  "if not Img.GetIOParams(Par) then PrintLn('get');\n"
                  "Par.EXIF_Make := 'Tarnwick'; Par.EXIF_Copyright := 'Vindral';\n"
                  "Par.EXIF_XResolution := 300; Par.EXIF_YResolution := 300; Par.JPEG_Quality := 90;\n"
                  "if not Img.SetIOParams(Par) then PrintLn('set');\n"
                  "if Img.SaveToFile('" +
                  P.string() +
                  "') then PrintLn('ok');\n"
                  "Img.Free;\n"),
            "ok\n");
  const ProcessResult R =
      RunProcess({ToolPath("exiftool"), "-n", "-s3", "-Make", "-Copyright", "-XResolution", P.string()});
  EXPECT_EQ(R.ExitCode, 0) << R.Errors;
  EXPECT_EQ(R.Output, "Tarnwick\nVindral\n300\n");
}

TEST(VindralUnit, ImagesCloneMergeAndGoThroughTheClipboard) {
  TVinScript S;
  // The right and bottom edges of CloneImage are exclusive: 2, 1, 4, 3 copies (3, 2) but not (4,
  // 2). A rectangle reaching past the 6 x 4 source is cut to it, so 5, 3, 100, 100 copies the
  // single pixel (5, 3). A nil source changes nothing in CloneImage or Merge. Pasting takes over
  // the size of the copied picture, whatever size the target had.
  EXPECT_EQ(
      S.Run("var A, B, C: TVinImage;\n"
            "A := TVinImage.Create; A.Width := 6; A.Height := 4; A.Fill($102030);\n"
            "B := TVinImage.Create; B.Width := 8; B.Height := 8; B.Fill($FFFFFF);\n"
            "B.CloneImage(A, 2, 1, 4, 3); B.CloneImage(nil, 0, 0, 8, 8);\n"
            "PrintLn(IntToStr(B.GetPixel(2, 1)) + ' ' + IntToStr(B.GetPixel(3, 2)) + ' ' +"
            " IntToStr(B.GetPixel(4, 2)) + ' ' + IntToStr(B.GetPixel(1, 1)));\n"
            "B.CloneImage(A, 5, 3, 100, 100); PrintLn(IntToStr(B.GetPixel(5, 3)) + ' ' + IntToStr(B.GetPixel(6, 3)));\n"
            "A.DPIX := 300; A.DPIY := 150; PrintLn(IntToStr(A.DPIX) + ' ' + IntToStr(A.DPIY));\n"
            "C := TVinImage.Create; C.Width := 6; C.Height := 4; C.Fill(0); C.Merge(nil, 50);\n"
            "PrintLn(IntToStr(C.GetPixel(0, 0)));\n"
            "A.CopyToClipboard; C.Fill(0); C.Width := 1; C.PasteFromClipboard;\n"
            "PrintLn(IntToStr(C.Width) + 'x' + IntToStr(C.Height) + ' ' + IntToStr(C.GetPixel(-1, -1)));\n"
            "A.Free; B.Free; C.Free;\n"),
      "1056816 1056816 16777215 16777215\n1056816 16777215\n300 150\n0\n6x4 1056816\n");
}

TEST(VindralUnit, AScriptImagesParametersRoundTripThroughTheRecord) {
  VINDRAL_REQUIRE_TOOL("convert");
  const fs::path P = TestFolder() / "blue.gif";
  ASSERT_EQ(RunProcess({ToolPath("convert"), "-size", "4x4", "xc:blue", "-background", "blue", P.string()}).ExitCode,
            0);
  TVinScript S;
  // A new image holds the library defaults with quality 100; a loaded GIF
  // its background; SetDefaultParams goes back to the defaults.
  EXPECT_EQ(
      S.Run("var Img: TVinImage; var Par: TIOParams;\nImg := TVinImage.Create;\n"
            "Img.GetIOParams(Par); PrintLn(IntToStr(Par.JPEG_Quality));\n"
            "Img.LoadFromFile('" +
            P.string() +
            "'); Img.GetIOParams(Par);\n"
            "PrintLn(IntToStr(Par.GIF_Background) + ' ' + IntToStr(Img.FileType) + ' ' + Img.FileTypeStr);\n"
            "Par.JPEG_Quality := 55; Par.GIF_Background := $00FF00; Img.SetIOParams(Par);\n"
            "Img.GetIOParams(Par); PrintLn(IntToStr(Par.JPEG_Quality) + ' ' + IntToStr(Par.GIF_Background));\n"
            "Img.SetDefaultParams; Img.GetIOParams(Par);\n"
            "PrintLn(IntToStr(Par.JPEG_Quality) + ' ' + IntToStr(Par.GIF_Background) + ' ' + IntToStr(Img.FileType));\n"
            "Img.Free;\n"),
      "100\n255 2 " +
          [] {
            // The expected type name is asked from the library itself, so the test does not depend
            // on its wording.
            TVinImage V;
            V.IO().Params().FileType = 2;
            return V.IO().Params().GetFileTypeStr();
          }() +
          "\n55 65280\n100 0 0\n");
}
