// YUV and run-length packed DIBs: the layouts' edge cases, ffmpeg's frames
// and ImageMagick's RLE8 bitmaps, and what a bad block may not do.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "PnmFiles.h"
#include "imaging/processing/PxDIBExchange.h"
#include "imaging/processing/PxYUV.h"
#include "platform/testing/TestSupport.h"

using namespace vindral;
using namespace vindral::testing;

namespace {

// Packed DIBs with YUV or run-length pixels are built in memory or taken from other programs'
// files, then decoded and compared with known colours or with the other program's own decoding.
// The blocks go through Decode, whose Converted flag is what tells success, because the returned
// bit count comes from the header alone. Colour tables and bit masks are not added here: a test
// puts them before its pixels itself. The last test feeds sizes no block could hold and expects an
// empty bitmap.
std::vector<uint8_t> Dib(int W, int H, int Bits, uint32_t Compression, const std::vector<uint8_t>& Pixels) {
  std::vector<uint8_t> D(40, 0);
  auto Put = [&](int At, uint32_t V, int N) {
    for (int I = 0; I < N; ++I) D[static_cast<size_t>(At + I)] = static_cast<uint8_t>(V >> (8 * I));
  };
  Put(0, 40, 4);
  Put(4, static_cast<uint32_t>(W), 4);
  Put(8, static_cast<uint32_t>(H), 4);
  Put(12, 1, 2);
  Put(14, static_cast<uint32_t>(Bits), 2);
  Put(16, Compression, 4);
  for (uint8_t V : Pixels) D.push_back(V);
  return D;
}

// Hands over the block's real size, against which the reader can check what the header claims.
int Decode(const std::vector<uint8_t>& Block, TPxBitmap& B, bool* Converted = nullptr) {
  return CopyDIBToPxBitmap(Block.data(), B, nullptr, true, static_cast<int64_t>(Block.size()), Converted);
}

// "command -v" is built into the shell, so it has to run through sh. Its exit code is 0 only if
// the program is found.
bool HaveFfmpeg() {
  return RunProcess({"/bin/sh", "-c", "command -v ffmpeg"}).ExitCode == 0;
}

}  // namespace

TEST(YUVPictures, LayoutEdgeCases) {
  TRGB P;
  // Luma runs from 16 for black to 235 for white, and a chroma of 128 means no colour.
  YUVToRGB(16, 128, 128, P);
  EXPECT_EQ(P, (TRGB{0, 0, 0}));
  YUVToRGB(235, 128, 128, P);
  EXPECT_EQ(P, (TRGB{255, 255, 255}));
  // YUY2 4 x 2: 8 bytes a row fill both rows.
  TPxBitmap B;
  std::vector<uint8_t> Rows;
  // One group is Y, U, Y, V for two pixels. Four groups make 16 bytes, exactly two rows of four
  // pixels.
  for (int I = 0; I < 4; ++I) Rows.insert(Rows.end(), {235, 128, 235, 128});
  bool Converted = false;
  EXPECT_EQ(Decode(Dib(4, 2, 16, FourCC('Y', 'U', 'Y', '2'), Rows), B, &Converted), 16);
  EXPECT_TRUE(Converted);
  for (int Y = 0; Y < 2; ++Y)
    for (int X = 0; X < 4; ++X) EXPECT_EQ(B.GetRGB(X, Y), (TRGB{255, 255, 255}));
  // cyuv with a positive height starts at the bottom row.
  std::vector<uint8_t> Cyuv = {128, 235, 128, 235, 128, 16, 128, 16};
  Decode(Dib(2, 2, 16, FourCC('c', 'y', 'u', 'v'), Cyuv), B);
  EXPECT_EQ(B.GetRGB(0, 1), (TRGB{255, 255, 255}));
  EXPECT_EQ(B.GetRGB(0, 0), (TRGB{0, 0, 0}));
  // Groups reaching past the row write nothing outside it (IYU1, 5 wide).
  const std::vector<uint8_t> Iyu1 = {128, 235, 235, 128, 235, 235, 128, 235, 235, 128, 235, 235};
  // Six bytes hold four pixels, so a width of 5 needs two groups. Three of the eight decoded
  // pixels lie beyond the row and must be dropped.
  EXPECT_EQ(YUVPictureBytes(FourCC('I', 'Y', 'U', '1'), 5, 1), 12);
  Decode(Dib(5, 1, 12, FourCC('I', 'Y', 'U', '1'), Iyu1), B, &Converted);
  EXPECT_TRUE(Converted);
  EXPECT_EQ(B.GetRGB(4, 0), (TRGB{255, 255, 255}));
  // A layout's exact byte count is checked before anything is read.
  Decode(Dib(5, 1, 12, FourCC('I', 'Y', 'U', '1'), std::vector<uint8_t>(11, 0)), B, &Converted);
  // One byte short of the 12 needed. The flag was true after the call before, so the decoder must
  // have cleared it.
  EXPECT_FALSE(Converted);
  // CLJR's 5- and 6-bit fields reach full range: Y 31, U = V = 32 is white-ish.
  // At 8 bits a block carries its 256-entry colour table before the pixels.
  auto Cljr = [](uint32_t Group) {
    std::vector<uint8_t> P(1024, 0);
    for (int I = 0; I < 4; ++I) P.push_back(uint8_t(Group >> (8 * I)));
    return Dib(4, 1, 8, FourCC('C', 'L', 'J', 'R'), P);
  };
  // Two 6-bit chroma fields fill bits 0 to 11 and four 5-bit lumas follow from bit 12: 6 + 6 + 4 *
  // 5 = 32 bits for four pixels.
  const uint32_t Word = 32u | 32u << 6 | 31u << 12 | 31u << 17 | 31u << 22 | 31u << 27;
  B.Allocate(4, 1, px24RGB);
  // Blackened first, so that the white checked below can only come from the decoding.
  B.Fill(0);
  Decode(Cljr(Word), B, &Converted);
  EXPECT_TRUE(Converted);
  EXPECT_EQ(B.GetRGB(3, 0), (TRGB{255, 255, 255}));
  // ... and their middle chroma 32 is neutral: a gray stays gray.
  const uint32_t Gray = 32u | 32u << 6 | 16u << 12 | 16u << 17 | 16u << 22 | 16u << 27;
  Decode(Cljr(Gray), B, &Converted);
  EXPECT_TRUE(Converted);
  // Luma 16 of 31 is about 132 of 255, and (132 - 16) * 255 / 219 is about 135, the same stretch
  // that takes 235 to white.
  EXPECT_EQ(B.GetRGB(0, 0), (TRGB{135, 135, 135}));
}

TEST(YUVPictures, FfmpegFramesDecode) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  const int W = 16, H = 8;
  // Flat over 4 x 4 blocks, so chroma subsampling loses nothing.
  std::vector<uint8_t> Rgb(static_cast<size_t>(W) * H * 3);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      // Numbers the 4 x 4 blocks from 0 to 7, four to a row.
      const int Block = (Y / 4) * 4 + X / 4;
      uint8_t* P = &Rgb[(static_cast<size_t>(Y) * W + X) * 3];
      // The remainders keep every channel between 60 and 179, well away from black and white.
      // Block 5 gets 70 + 115 % 110 = 75 for red.
      P[0] = static_cast<uint8_t>(70 + Block * 23 % 110);
      P[1] = static_cast<uint8_t>(80 + Block * 47 % 100);
      P[2] = static_cast<uint8_t>(60 + Block * 71 % 120);
    }
  const std::string Folder = ScratchFolder();
  std::ofstream(Folder + "/in.rgb", std::ios::binary).write(reinterpret_cast<const char*>(Rgb.data()), Rgb.size());
  struct {
    const char* PixFmt;
    uint32_t Code;
    bool SwapPlanes;  // ffmpeg writes U before V; these codes want V first
  } Cases[] = {{"yuyv422", FourCC('Y', 'U', 'Y', '2'), false}, {"uyvy422", FourCC('U', 'Y', 'V', 'Y'), false},
               {"yvyu422", FourCC('Y', 'V', 'Y', 'U'), false}, {"yuv420p", FourCC('I', '4', '2', '0'), false},
               {"yuv420p", FourCC('Y', 'V', '1', '2'), true},  {"yuv410p", FourCC('Y', 'V', 'U', '9'), true}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.PixFmt);
    // The I420 and YV12 cases share this name; -y lets the second run overwrite the first.
    const std::string Out = Folder + "/" + C.PixFmt + ".yuv";
    const auto R = RunProcess({"ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgb24", "-s", "16x8", "-i",
                               Folder + "/in.rgb", "-sws_flags", "neighbor+accurate_rnd+full_chroma_int+bitexact",
                               "-pix_fmt", C.PixFmt, "-f", "rawvideo", Out});
    ASSERT_EQ(R.ExitCode, 0) << R.Errors;
    // ffmpeg's own decoding of the frame is the reference.
    const auto Back = RunProcess({"ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", C.PixFmt, "-s", "16x8",
                                  "-i", Out, "-sws_flags", "neighbor+accurate_rnd+full_chroma_int+bitexact", "-pix_fmt",
                                  "rgb24", "-f", "rawvideo", Out + ".rgb"});
    ASSERT_EQ(Back.ExitCode, 0) << Back.Errors;
    const std::string Theirs = ReadFileBytes(Out + ".rgb");
    // The comparison below indexes Theirs by pixel, so its size has to be right first.
    ASSERT_EQ(Theirs.size(), Rgb.size());
    std::string Frame = ReadFileBytes(Out);
    std::vector<uint8_t> Bytes(Frame.begin(), Frame.end());
    if (C.SwapPlanes) {
      // One chroma sample covers 4 x 4 pixels in YVU9 and 2 x 2 in YV12.
      const int Step = C.Code == FourCC('Y', 'V', 'U', '9') ? 4 : 2;
      const size_t Luma = static_cast<size_t>(W) * H, Chroma = static_cast<size_t>(W / Step) * (H / Step);
      // The chroma planes follow the luma directly. For YV12 bytes 128 to 159 change places with
      // 160 to 191.
      std::swap_ranges(Bytes.begin() + Luma, Bytes.begin() + Luma + Chroma, Bytes.begin() + Luma + Chroma);
    }
    TPxBitmap B;
    bool Converted = false;
    // The header says 16 bits in every case, though an I420 frame has only 192 bytes and not 256.
    // The code, not the bit count, has to decide the size.
    Decode(Dib(W, H, 16, C.Code, Bytes), B, &Converted);
    ASSERT_TRUE(Converted);
    int Worst = 0;
    for (int Y = 0; Y < H; ++Y)
      for (int X = 0; X < W; ++X) {
        const TRGB P = B.GetRGB(X, Y);
        const auto* Q = reinterpret_cast<const uint8_t*>(&Theirs[(static_cast<size_t>(Y) * W + X) * 3]);
        Worst = std::max({Worst, std::abs(P.r - Q[0]), std::abs(P.g - Q[1]), std::abs(P.b - Q[2])});
      }
    // Two levels of tolerance leave room for different rounding in the two converters.
    EXPECT_LE(Worst, 2);
  }
}

TEST(RunLengthDIBs, ImageMagickRle8DecodesExactly) {
  if (!HaveImageMagick()) GTEST_SKIP() << "ImageMagick is not installed";
  const std::string Folder = ScratchFolder() + "/rle";
  std::filesystem::create_directories(Folder);
  int Status = -1;
  // Reducing to 200 colours lets the picture fit an 8-bit table. The reference is ImageMagick's
  // reading of the finished BMP, so the colours lost here do not matter.
  const std::string Made =
      RunCommand("convert " + FixturePath("smooth.ppm") + " -colors 200 -compress RLE BMP3:" + Folder +
                     "/rle.bmp && convert " + Folder + "/rle.bmp " + Folder + "/rle.ppm",
                 &Status);
  ASSERT_EQ(Status, 0) << Made;
  const std::string File = ReadFileBytes(Folder + "/rle.bmp");
  ASSERT_GT(File.size(), 54u);
  // The compression field is at 16 in the DIB header, 14 + 16 = 30 in the file. The value 1 is
  // RLE8.
  ASSERT_EQ(File[30], 1) << "RLE8";
  // Without the 14-byte file header the rest is a packed DIB.
  std::vector<uint8_t> Block(File.begin() + 14, File.end());
  TPxBitmap B;
  bool Converted = false;
  EXPECT_EQ(Decode(Block, B, &Converted), 8);
  ASSERT_TRUE(Converted);
  ASSERT_TRUE(WritePnm(Folder + "/ours.ppm", B));
  const std::string Differ =
      RunCommand("compare -metric AE " + Folder + "/ours.ppm " + Folder + "/rle.ppm null:", &Status);
  // The AE metric counts the pixels that differ, so one wrong pixel is enough to fail.
  EXPECT_EQ(Differ, "0");
}

TEST(DIBExchange, OverflowingClaimsAreRefused) {
  // Sizes whose products overflow inside a check, and masks wider than the
  // pixel, as blocks from other programs may hold them.
  struct {
    // INT32_MAX squared is about 2^62; times 32 bits a pixel that is 2^67, too much even for
    // 64-bit arithmetic.
    int W, H, Bits;
    uint32_t Compression;
  } Cases[] = {{INT32_MAX, INT32_MAX, 32, 0},
               {INT32_MAX, 2, 24, 0},
               {INT32_MAX, INT32_MAX, 16, FourCC('Y', '4', '1', 'P')},
               {INT32_MAX, INT32_MAX, 12, FourCC('I', '4', '2', '0')},
               {1 << 30, 1 << 30, 8, 1}};
  for (const auto& C : Cases) {
    TPxBitmap B;
    // Starts as true, so a refusal has to clear it.
    bool Converted = true;
    Decode(Dib(C.W, C.H, C.Bits, C.Compression, std::vector<uint8_t>(64, 0)), B, &Converted);
    EXPECT_FALSE(Converted);
    EXPECT_TRUE(B.IsEmpty());
  }
  // Compression 3 puts three colour masks between header and pixels. The masks pushed below have
  // 32 bits each for a 16-bit pixel.
  std::vector<uint8_t> Wide = Dib(1, 1, 16, 3, {});
  for (uint32_t Mask : {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu})
    for (int I = 0; I < 4; ++I) Wide.push_back(static_cast<uint8_t>(Mask >> (8 * I)));
  Wide.insert(Wide.end(), {0xFF, 0xFF, 0, 0});
  TPxBitmap B;
  // Unlike the claims above this block is accepted: its size is honest and only the masks are odd.
  EXPECT_EQ(Decode(Wide, B), 16);
  EXPECT_EQ(B.Width(), 1);
  // A resolution beyond the header's range is held to it.
  HGLOBAL Out = _CopyBitmaptoDIBEx(B, 0, 0, 0, 0, INT32_MAX, -INT32_MAX);
  ASSERT_NE(Out, nullptr);
  const auto* P = static_cast<const uint8_t*>(GlobalLock(Out));
  // The top byte is widened to unsigned before the shift, since 0x80 << 24 would not fit an int.
  EXPECT_EQ(P[24] | P[25] << 8 | P[26] << 16 | uint32_t(P[27]) << 24, 0x7FFFFFFFu);
  // The negative resolution is held to the lowest 32-bit value and does not wrap round to a
  // positive one.
  EXPECT_EQ(P[28] | P[29] << 8 | P[30] << 16 | uint32_t(P[31]) << 24, 0x80000000u);
  GlobalFree(Out);
}
