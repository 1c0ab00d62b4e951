// The TIFF JPEG decoder against strips libjpeg itself compressed: the checks
// of a strip against its image, the whole-line rule, and the warning of data
// that ends early (to a listener, or else to the program's error log).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include <jpeglib.h>

#include "foundation/crash/KRX_LogFile.h"
#include "foundation/crash/KRX_System.h"
#include "imaging/secondary/GraphicCompression.h"
#include "imaging/secondary/GraphicKit.h"
#include "imaging/secondary/GraphicStrings.h"

namespace vindral {
namespace {

using TBytes = std::vector<uint8_t>;
using namespace GraphicStrings;

// An 8 × 8 grey strip of a horizontal ramp, baseline, quality 100.
TBytes GreyStrip(int W, int H) {
  jpeg_compress_struct AInfo{};
  jpeg_error_mgr AErr{};
  // The error manager must be in place before jpeg_create_compress, which may already report
  // errors through it.
  AInfo.err = jpeg_std_error(&AErr);
  jpeg_create_compress(&AInfo);
  unsigned char* AMem = nullptr;
  unsigned long ASize = 0;
  // With a null pointer libjpeg allocates the buffer itself and enlarges it as needed. AMem and
  // ASize are final only after jpeg_finish_compress, and the caller has to free the buffer.
  jpeg_mem_dest(&AInfo, &AMem, &ASize);
  AInfo.image_width = W, AInfo.image_height = H, AInfo.input_components = 1, AInfo.in_color_space = JCS_GRAYSCALE;
  // The defaults depend on in_color_space, so the image fields must be set before this call, and
  // the quality after it.
  jpeg_set_defaults(&AInfo);
  jpeg_set_quality(&AInfo, 100, TRUE);
  jpeg_start_compress(&AInfo, TRUE);
  TBytes ARow(W);
  // For 8 columns the ramp is 0, 32, ... 224. From column 8 on it would wrap back to 0.
  for (int AX = 0; AX < W; ++AX) ARow[AX] = static_cast<uint8_t>(AX * 32);
  while (AInfo.next_scanline < AInfo.image_height) {
    JSAMPROW AP = ARow.data();
    jpeg_write_scanlines(&AInfo, &AP, 1);
  }
  jpeg_finish_compress(&AInfo);
  TBytes AOut(AMem, AMem + ASize);
  jpeg_destroy_compress(&AInfo);
  std::free(AMem);
  return AOut;
}

// Describes exactly the strip GreyStrip(8, 8) makes: 8 rows of 8 bytes, 64 unpacked. Each test
// case changes a copy of this, so a refusal comes from that change alone.
TImageProperties GreyProperties() {
  TImageProperties AP;
  AP.Width = 8, AP.Height = 8, AP.Scheme = psGray, AP.BitsPerSample = 8, AP.SamplesPerPixel = 1;
  AP.PlanarConfiguration = 1, AP.RowBytes = 8, AP.RowsPerStrip = {8};
  return AP;
}

// Decodes Data with the properties; the message of the failure, or "".
std::string DecodeStrip(TImageProperties AP, const TBytes& Data, int Unpacked, TBytes* Out = nullptr) {
  // At least one byte, so that data() is a usable pointer even for a size of 0. The 0xCC filling
  // keeps unwritten bytes from looking like black pixels.
  TBytes ADest(std::max(Unpacked, 1), 0xCC);
  // The decoder works on the properties through a pointer; AP was passed by value, so the caller's
  // set stays as it was.
  TTIFFJPEGDecoder AD(&AP);
  try {
    AD.BeginDecoding();
    const uint8_t* AS = Data.data();
    uint8_t* ADp = ADest.data();
    AD.DecodeBlock(AS, ADp, static_cast<int>(Data.size()), Unpacked);
    AD.EndDecoding();
  } catch (const EGraphicCompression& AE) {
    return AE.what();
  }
  // Reached only on success, so after a failure the caller's buffer keeps its old content.
  if (Out) *Out = ADest;
  return "";
}

TEST(TIFFJPEGDecoder, ChecksTheStripAgainstTheImage) {
  const TBytes AStrip = GreyStrip(8, 8);
  // The refusals come from simple sums: a 16-wide image does not match an 8-wide strip, 4 rows
  // done leave room for only 4 of the strip's 8, and 60 bytes are 7 lines and a half.
  struct TCase {
    const char* Name;
    void (*Change)(TImageProperties&);
    int Unpacked;
    const char* Message;
  } ACases[] = {
      {"matching strip", [](TImageProperties&) {}, 64, ""},
      {"wider image", [](TImageProperties& P) { P.Width = 16, P.RowBytes = 16; }, 128, gesJPEGStripSize},
      {"rows done", [](TImageProperties& P) { P.RowsDone = 4; }, 64, gesJPEGStripSize},
      {"three samples", [](TImageProperties& P) { P.SamplesPerPixel = 3; }, 64, gesJPEGComponentCount},
      {"twelve bits", [](TImageProperties& P) { P.BitsPerSample = 12; }, 64, gesJPEGDataPrecision},
      {"subsampled YCbCr declared",
       [](TImageProperties& P) {
         P.Scheme = psYCbCr, P.YCbCrSubSampling = {2, 2};
       },
       64, gesJPEGSamplingFactors},
      {"half a line", [](TImageProperties&) {}, 60, gesJPEGFractionalLine},
      {"tiled", [](TImageProperties& P) { P.Flags = ifTiled, P.TileWidth = 8; }, 64, gesJPEGFractionalLine},
      {"tables that are an image", [](TImageProperties& P) { P.JPEGTables = GreyStrip(8, 8); }, 64,
       gesJPEGBogusTableField},
  };
  for (const TCase& AC : ACases) {
    TImageProperties AP = GreyProperties();
    AC.Change(AP);
    TBytes AOut;
    EXPECT_EQ(DecodeStrip(AP, AStrip, AC.Unpacked, &AOut), AC.Message) << AC.Name;
    if (*AC.Message == 0) {
      // Looks at the last row, bytes 56 to 63, which is right only if all rows before it were
      // placed properly. JPEG is lossy even at quality 100, hence the tolerance of 2.
      for (int AX = 0; AX < 8; ++AX) EXPECT_NEAR(AOut[8 * 7 + AX], AX * 32, 2) << AC.Name << " pixel " << AX;
    }
  }
}

TEST(TIFFJPEGDecoder, GarbageRaisesInsteadOfEndingTheProcess) {
  // libjpeg's standard error handler ends the process on a fatal error; here the failure has to
  // come back as an exception with a text.
  EXPECT_NE(DecodeStrip(GreyProperties(), TBytes(40, 0x55), 64), "");
}

TEST(TIFFJPEGDecoder, EarlyEndWarnsTheListenerOrTheErrorLog) {
  TBytes AStrip = GreyStrip(8, 8);
  // Cut a little after the start of the scan, so that the headers are whole.
  size_t ASOS = 0;
  while (ASOS + 1 < AStrip.size() && !(AStrip[ASOS] == 0xFF && AStrip[ASOS + 1] == 0xDA)) ++ASOS;
  // Also catches a missing scan marker: the search then stops at the last byte, and 20 more would
  // lie beyond the end.
  ASSERT_LT(ASOS + 20, AStrip.size());
  // The scan header of one component takes 10 bytes with its marker, so 10 bytes of picture data
  // remain.
  AStrip.resize(ASOS + 20);

  std::vector<std::pair<std::string, std::string>> AWarnings;
  SetGraphicWarningHandler([&](const std::string& C, const std::string& T) { AWarnings.push_back({C, T}); });
  EXPECT_EQ(DecodeStrip(GreyProperties(), AStrip, 64), "");
  // The handler refers to the local AWarnings and must not outlive it. Taking it away also sends
  // the next run's warning to the log.
  SetGraphicWarningHandler(nullptr);
  bool AEOI = false;
  // Other warnings may come along, but each must carry the same category, and one of them must be
  // the early end.
  for (const auto& [C, T] : AWarnings) {
    EXPECT_EQ(C, gesWarning);
    AEOI = AEOI || T == gesJPEGEOI;
  }
  EXPECT_TRUE(AEOI);

  KRXSystemStartup();
  TKRXLogFile& ALog = *KRXApplication()->Log;
  // The log belongs to the whole program, so its state is kept here and put back at the end.
  const bool AWasActive = ALog.Active();
  ALog.FileName = (std::filesystem::temp_directory_path() / "vindral-jpeg-warning-test.log").string();
  ALog.SetActive(true);
  // Only lines added after this point count, so an older entry cannot satisfy the check.
  const size_t ABefore = ALog.Lines.size();
  EXPECT_EQ(DecodeStrip(GreyProperties(), AStrip, 64), "");
  bool ALogged = false;
  for (size_t AI = ABefore; AI < ALog.Lines.size(); ++AI)
    ALogged = ALogged || (ALog.Lines[AI].find(" [ ERROR  ] ") != std::string::npos &&
                          ALog.Lines[AI].find(std::string(gesWarning) + ": " + gesJPEGEOI) != std::string::npos);
  EXPECT_TRUE(ALogged);
  ALog.Lines.resize(ABefore);
  ALog.SetActive(AWasActive);
  std::remove(ALog.FileName.c_str());
}

}  // namespace
}  // namespace vindral
