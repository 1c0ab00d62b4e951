/*
 * Decodes SGI pictures of 8 or 16 bits a sample into 8-bit grey, BGR or BGRA rows. LoadFromStream
 * lets ReadProperties take the 512-byte header, which leaves the stream at the row tables of a
 * packed file, then sets up the colour manager, target format and size before any pixels move.
 * Each channel lies in the file as a plane of its own, so a row is gathered from several places
 * and merged by ConvertRow. Row positions count from StartPosition, not from the beginning of the
 * stream.
 */
#include "imaging/secondary/SGIGraphic.h"

#include <memory>
#include <vector>

#include "imaging/secondary/GraphicCompression.h"
#include "imaging/secondary/GraphicStrings.h"

namespace vindral {

using namespace GraphicStrings;

namespace {

constexpr const char* kName = "sgi, bw or rgb(a)";

uint16_t BE16(const uint8_t* P) {
  return static_cast<uint16_t>(P[0] << 8 | P[1]);
}

}  // namespace

// Wants at least one byte beyond the header, one or two bytes a sample and a dimension count of 1
// to 3. The position is put back whatever the outcome, so the caller can go on from where it was.
bool TSGIGraphic::IsFormatStream(TStream& Stream) {
  const int64_t APos = Stream.Position();
  if (Stream.Size() - APos <= 512) return false;
  uint8_t AH[512];
  const bool AResult = Stream.Read(AH, 512) == 512 && BE16(AH) == 474 && (AH[3] == 1 || AH[3] == 2) &&
                       BE16(AH + 4) >= 1 && BE16(AH + 4) <= 3;
  Stream.SetPosition(APos);
  return AResult;
}

bool TSGIGraphic::ReadProperties(TStream& Stream, int ImageIndex) {
  TGraphicKitGraphic::ReadProperties(Stream, ImageIndex);
  uint8_t AH[512];
  if (Stream.Read(AH, 512) != 512 || BE16(AH) != 474) return false;
  TImageProperties& AP = Properties;
  AP.Flags |= ifBigEndian;
  AP.BitsPerSample = static_cast<uint8_t>(AH[3] * 8);
  AP.Width = BE16(AH + 6);
  AP.Height = BE16(AH + 8);
  // The property is one byte wide, so the count is capped: 300 channels become 255, not the 44 a
  // plain cast would leave.
  AP.SamplesPerPixel = static_cast<uint8_t>(std::min<int>(BE16(AH + 10), 255));
  // Counts other than 3 and 4, two channels included, are shown as grey: LoadFromStream then reads
  // the first plane alone.
  AP.Scheme = AP.SamplesPerPixel == 3 ? psRGB : AP.SamplesPerPixel == 4 ? psRGBA : psIndexed;
  AP.BitsPerPixel = static_cast<uint8_t>(std::min(AP.BitsPerSample * AP.SamplesPerPixel, 255));
  AP.Compression = AH[2] == 1 ? ckRLE : ckNone;
  return true;
}

void TSGIGraphic::LoadFromStream(TStream& Stream) {
  BeginLoad(Stream);
  if (!ReadProperties(Stream, 0)) RaiseInvalidGraphicFmt(gesInvalidImage, {kName});
  StartStage(gesPreparing);
  const TImageProperties& AP = Properties;
  const int W = AP.Width, H = AP.Height;
  const int ABytes = AP.BitsPerSample / 8;
  const int AChannels = std::max<int>(AP.SamplesPerPixel, 1);
  // ReadProperties accepts whatever sample size the header gives, so 3 bytes a sample, for
  // example, are refused here.
  if (ABytes != 1 && ABytes != 2) RaiseInvalidGraphicFmt(gesInvalidColorFormat, {kName});
  const int64_t ALeft = std::max<int64_t>(0, Stream.Size() - Stream.Position());
  std::vector<uint32_t> ARowStarts, ARowSizes;
  // Stays null for verbatim files; AReadRowPlanes chooses its branch by that.
  std::unique_ptr<TSGIRLEDecoder> ADecoder;
  ColourManager.SourceFlags = cfByteSwap;
  if (AP.Compression == ckRLE) {
    const int64_t ACount = int64_t(H) * AChannels;
    // Both tables must lie in the file before they are allocated.
    if (ACount * 8 > ALeft) RaiseInvalidGraphicFmt(gesInvalidImage, {kName});
    // One 4-byte start and one 4-byte size for each row of each channel, all starts first. With H
    // = 2 and 3 channels there are 6 entries in 48 bytes, and the sizes begin at byte 24.
    std::vector<uint8_t> ATables(static_cast<size_t>(ACount * 8));
    Stream.ReadBuffer(ATables.data(), ACount * 8);
    for (int64_t AI = 0; AI < ACount; ++AI) {
      const uint8_t* AP1 = ATables.data() + AI * 4;
      const uint8_t* AP2 = ATables.data() + (ACount + AI) * 4;
      ARowStarts.push_back(uint32_t(AP1[0]) << 24 | uint32_t(AP1[1]) << 16 | uint32_t(AP1[2]) << 8 | AP1[3]);
      ARowSizes.push_back(uint32_t(AP2[0]) << 24 | uint32_t(AP2[1]) << 16 | uint32_t(AP2[2]) << 8 | AP2[3]);
    }
    ADecoder = std::make_unique<TSGIRLEDecoder>(AP.BitsPerSample);
  }
  const bool ARGB = AP.Scheme == psRGB || AP.Scheme == psRGBA;
  ColourManager.SetSourceSampleBits(AP.BitsPerSample);
  ColourManager.SetTargetSampleBits(8);
  ColourManager.SetSourceSampleCount(ARGB ? AP.SamplesPerPixel : 1);
  ColourManager.SetTargetSampleCount(ARGB ? AP.SamplesPerPixel : 1);
  ColourManager.SetSourceScheme(AP.Scheme);
  ColourManager.SetTargetScheme(AP.Scheme == psRGB ? psBGR : AP.Scheme == psRGBA ? psBGRA : psIndexed);
  SetTargetFormat(ColourManager.PixelFormatFor(true));
  if (!ARGB) SetPalette(ColourManager.BuildGrayPalette(false));
  SetCheckedSize(Stream, W, H, kName, AP.Compression == ckRLE ? 0 : int64_t(W) * H * ABytes * AChannels);
  Progress(this, TProgressStage::psEnding, 100, false, ProgressArea, "");
  StartStage(gesTransfering);

  const int ARowLength = ABytes * W;
  const int APlaneCount = ARGB ? AP.SamplesPerPixel : 1;
  std::vector<std::vector<uint8_t>> APlanes(APlaneCount, std::vector<uint8_t>(ARowLength, 0));
  std::vector<uint8_t> APacked;
  auto AReadRowPlanes = [&](int Row) {
    for (int AC = 0; AC < APlaneCount; ++AC) {
      // A row that unpacks short then ends in zeros, not in remains of the row before.
      std::fill(APlanes[AC].begin(), APlanes[AC].end(), 0);
      // The tables list the rows of channel 0, then those of channel 1: with H = 100, row 5 of
      // channel 2 is entry 205.
      const size_t AIndex = size_t(Row) + size_t(AC) * H;
      if (ADecoder) {
        const int64_t ASize = int64_t(ARowSizes[AIndex]) * ABytes;
        const int64_t AOffset = StartPosition + ARowStarts[AIndex];
        // A start past the end makes the space left negative, so even an empty row fails. The
        // upper limit keeps the size within the int that DecodeBlock takes.
        if (AOffset < 0 || ASize > Stream.Size() - AOffset || ASize > (int64_t(1) << 28))
          RaiseInvalidGraphicFmt(gesInvalidImage, {kName});
        APacked.resize(static_cast<size_t>(ASize));
        Stream.SetPosition(AOffset);
        Stream.ReadBuffer(APacked.data(), ASize);
        const uint8_t* AS = APacked.data();
        uint8_t* AD = APlanes[AC].data();
        ADecoder->DecodeBlock(AS, AD, static_cast<int>(ASize), W);
      } else {
        // With W = 10, H = 4 and one byte a sample, row 1 of plane 2 begins at 512 + (1 + 2 * 4) *
        // 10 = 602.
        Stream.SetPosition(StartPosition + 512 + int64_t(ABytes) * (int64_t(Row) + int64_t(AC) * H) * W);
        Stream.ReadBuffer(APlanes[AC].data(), ARowLength);
      }
    }
  };
  for (int AY = 0; AY < H; ++AY) {
    AReadRowPlanes(AY);
    std::vector<const void*> ASources;
    for (auto& APlane : APlanes) ASources.push_back(APlane.data());
    ConvertRow(ASources, H - 1 - AY, W);
    RowProgress(AY, H);
  }
  Progress(this, TProgressStage::psEnding, 100, false, ProgressArea, "");
}

const TGraphicClassInfo TSGIGraphicClass{"TSGIGraphic",
                                         [] { return std::unique_ptr<TGraphic>(std::make_unique<TSGIGraphic>()); }};

}  // namespace vindral
