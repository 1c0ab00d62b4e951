// What the I/O hands each built-in writer: the pixel format after the
// conversion, the depth and samples after the content rules, and whether
// the alpha comes as a mask, for every pixel format and every kind of
// content. The expected table (data/write-fixups.txt) is the behaviour the
// program's files rely on; a change to a writer's rules shows as a changed
// line. To take over a deliberate change, run the test with
// VINDRAL_RECORD_WRITE_FIXUPS=<file> and copy that file, without its last
// column, over the table; that column (a hash of the bytes written) shows
// whether two builds write the same files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "imaging/io/BuiltInFormats.h"
#include "imaging/io/CodecTable.h"
#include "imaging/io/IOParamsTypes.h"
#include "imaging/io/RasterIO.h"
#include "imaging/model/PxStreams.h"

namespace vindral {
namespace {

namespace fs = std::filesystem;

const char* const KPixelFormatNames[kPixelFormatCount] = {
    "pxNull", "px1g", "px8p", "px8g", "px16g", "px24RGB", "px32f", "pxCMYK", "pxRGB48", "pxCIELab", "px32RGB"};

// Sees what reaches the writer, then lets the built-in codec write.
class TSpyCodec : public TPxImageCodec {
 public:
  explicit TSpyCodec(std::shared_ptr<TPxImageCodec> Inner) : TPxImageCodec(Inner->FileType()), FInner(Inner) {}
  bool CanRead() const override { return FInner->CanRead(); }
  bool CanWrite() const override { return FInner->CanWrite(); }
  void Read(TPxReadJob& Job) override { FInner->Read(Job); }
  bool TakesPixelFormat(TPxPixelFormat Format, bool ToFile) const override {
    return FInner->TakesPixelFormat(Format, ToFile);
  }
  bool WantsAlphaMask() const override { return FInner->WantsAlphaMask(); }
  void BeforeWrite(TPxWriteJob& Job) override { FInner->BeforeWrite(Job); }
  void AfterWrite(TPxWriteJob& Job) override { FInner->AfterWrite(Job); }
  void Write(TPxWriteJob& Job) override {
    std::ostringstream AOut;
    AOut << KPixelFormatNames[Job.Bitmap.PixelFormat()] << ' ' << Job.Params.BitsPerSample << '/'
         << Job.Params.SamplesPerPixel << (Job.AlphaMask ? " mask" : "");
    Seen = AOut.str();
    FInner->Write(Job);
  }
  std::string Seen;

 private:
  std::shared_ptr<TPxImageCodec> FInner;
};

enum class TContent { Colour, Gray, BlackWhite, ColourPartialAlpha, GrayBinaryAlpha, BlackWhiteBinaryAlpha };
const char* const KContentNames[] = {"colour", "gray", "bw", "colour+alpha", "gray+cutout", "bw+cutout"};

void Paint(TPxBitmap& Bitmap, TContent Content) {
  Bitmap.Allocate(9, 5, px24RGB);
  for (int AY = 0; AY < 5; ++AY)
    for (int AX = 0; AX < 9; ++AX) {
      const uint8_t AV = static_cast<uint8_t>(AX * 28 + AY * 9);
      TRGB AP{};
      switch (Content) {
        case TContent::Colour:
        case TContent::ColourPartialAlpha:
          AP = {static_cast<uint8_t>(AV ^ 0x55), AV, static_cast<uint8_t>(255 - AV)};
          break;
        case TContent::Gray:
        case TContent::GrayBinaryAlpha:
          AP = {AV, AV, AV};
          break;
        default: {
          const uint8_t AW = (AX + AY) % 2 ? 255 : 0;
          AP = {AW, AW, AW};
        }
      }
      Bitmap.SetRGB(AX, AY, AP);
    }
  if (Content == TContent::ColourPartialAlpha || Content == TContent::GrayBinaryAlpha ||
      Content == TContent::BlackWhiteBinaryAlpha) {
    TPxBitmap* AAlpha = Bitmap.GetAlphaChannel();
    for (int AY = 0; AY < 5; ++AY)
      for (int AX = 0; AX < 9; ++AX) {
        const bool AInside = AX > 1 && AY > 0;
        AAlpha->SetByte(AX, AY, Content == TContent::ColourPartialAlpha ? (AInside ? 255 : 90) : (AInside ? 255 : 0));
      }
    AAlpha->SyncFull();
  }
}

uint64_t BytesHash(TMemoryStream& Stream) {
  uint64_t AH = 14695981039346656037ull;
  const auto* AB = static_cast<const uint8_t*>(Stream.Memory());
  for (int64_t I = 0; I < Stream.Size(); ++I) AH = (AH ^ AB[I]) * 1099511628211ull;
  return AH;
}

struct TWriteSeen {
  std::string Line;
  uint64_t Bytes = 0;
};

// One line per writer, pixel format, parameter depth and content.
std::vector<TWriteSeen> WhatTheWritersGet() {
  std::vector<TWriteSeen> ALines;
  const std::pair<int, int> KDepths[] = {{8, 3}, {8, 1}, {1, 1}};
  for (const TPxBuiltInFormat& ARow : BuiltInFormatTable()) {
    if (!ARow.Factory || !ARow.CanWrite) continue;
    const std::shared_ptr<TPxImageCodec> AOriginal = FindImageCodec(ARow.FileType);
    if (!AOriginal || !AOriginal->CanWrite()) continue;
    auto ASpy = std::make_shared<TSpyCodec>(AOriginal);
    RegisterImageCodec(ASpy);
    for (int APF = px1g; APF < kPixelFormatCount; ++APF)
      for (const auto& [ABits, ASamples] : KDepths)
        for (int AC = 0; AC < 6; ++AC) {
          TPxBitmap ABitmap;
          Paint(ABitmap, static_cast<TContent>(AC));
          ABitmap.SetPixelFormat(static_cast<TPxPixelFormat>(APF));
          auto AIO = TRasterIO::CreateFromBitmap(&ABitmap);
          AIO->Params().BitsPerSample = ABits;
          AIO->Params().SamplesPerPixel = ASamples;
          TMemoryStream AOut;
          ASpy->Seen = "not written";
          AIO->SaveToStreamWithCodec(ARow.FileType, AOut);
          std::ostringstream ALine;
          const std::string AExt = ARow.Extensions;
          ALine << ARow.FileType << ':' << AExt.substr(0, AExt.find(';')) << ' ' << KPixelFormatNames[APF] << ' '
                << ABits << '/' << ASamples << ' ' << KContentNames[AC] << " -> " << ASpy->Seen
                << (AIO->Aborting() ? " aborted" : "") << " after " << AIO->Params().BitsPerSample << '/'
                << AIO->Params().SamplesPerPixel;
          ALines.push_back({ALine.str(), BytesHash(AOut)});
        }
    RegisterImageCodec(AOriginal);
  }
  return ALines;
}

TEST(WriteFixUps, EveryWriterGetsThePixelsAndDepthItGotBefore) {
  const std::vector<TWriteSeen> AActual = WhatTheWritersGet();
  if (const char* ARecord = std::getenv("VINDRAL_RECORD_WRITE_FIXUPS")) {
    std::ofstream AOut(ARecord);
    for (const TWriteSeen& AW : AActual) AOut << AW.Line << '\t' << std::hex << AW.Bytes << std::dec << '\n';
  }
  std::ifstream AIn(fs::path(VINDRAL_TEST_SOURCE_DIR) / "data" / "write-fixups.txt");
  ASSERT_TRUE(AIn.good());
  std::vector<std::string> AExpected;
  for (std::string ALine; std::getline(AIn, ALine);)
    if (!ALine.empty() && ALine[0] != '#') AExpected.push_back(ALine);
  ASSERT_EQ(AActual.size(), AExpected.size());
  int AWrong = 0;
  for (size_t I = 0; I < AActual.size(); ++I)
    if (AActual[I].Line != AExpected[I] && ++AWrong <= 20)
      ADD_FAILURE() << "expected: " << AExpected[I] << "\n  actual: " << AActual[I].Line;
  EXPECT_EQ(AWrong, 0);
}

}  // namespace
}  // namespace vindral
