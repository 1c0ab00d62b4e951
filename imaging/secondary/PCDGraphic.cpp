/*
 * Recognises Photo-CD files and loads one picture from them at 768 × 512. ReadProperties reads the
 * first three sectors and records the pack type and the turn, and LoadFromStream relies on both:
 * the pack type says where the picture starts, the turn how its pixels are laid out. Luma and
 * half-size chroma are read into three planes, the chroma is doubled in place, and each row then
 * goes through ColourManager to become BGR.
 */
#include "imaging/secondary/PCDGraphic.h"

#include <cstring>
#include <vector>

#include "imaging/secondary/GraphicStrings.h"

namespace vindral {

using namespace GraphicStrings;

namespace {

constexpr int kSector = 2048;
constexpr int kBaseWidth = 768, kBaseHeight = 512;

// The size tests come first, so a short buffer is never compared past its end: the second mark
// ends at byte 2048 + 3 = 2051.
bool IsPhotoCD(const uint8_t* Header, size_t Size) {
  return (Size >= 7 && std::memcmp(Header, "PCD_OPA", 7) == 0) ||
         (Size >= 2051 && std::memcmp(Header + 2048, "PCD", 3) == 0);
}

}  // namespace

bool TPCDGraphic::IsFormatStream(TStream& Stream) {
  const int64_t APos = Stream.Position();
  if (Stream.Size() - APos <= 3 * kSector) return false;
  uint8_t AHeader[2051];
  const bool AResult = Stream.Read(AHeader, sizeof AHeader) == sizeof AHeader && IsPhotoCD(AHeader, sizeof AHeader);
  // Puts the stream back, so that probing does not move it for the next reader.
  Stream.SetPosition(APos);
  return AResult;
}

bool TPCDGraphic::ReadProperties(TStream& Stream, int ImageIndex) {
  TGraphicKitGraphic::ReadProperties(Stream, ImageIndex);
  std::vector<uint8_t> AHeader(3 * kSector);
  if (Stream.Read(AHeader.data(), 3 * kSector) != 3 * kSector || !IsPhotoCD(AHeader.data(), AHeader.size()))
    return false;
  TImageProperties& AP = Properties;
  AP.OverviewPack = std::memcmp(AHeader.data(), "PCD_OPA", 7) == 0;
  // 0x0E02 is byte 3586, inside the three sectors read above.
  AP.Rotation = AHeader[0x0E02] & 3;
  AP.ImageCount = static_cast<uint16_t>(AHeader[10] << 8 | AHeader[11]);
  // Index 2 gives 192 << 2 = 768 by 128 << 2 = 512, index 5 gives 6144 by 4096; indexes outside 0
  // to 5 are clamped.
  const int AResolution = AP.OverviewPack ? 0 : std::min(std::max(ImageIndex, 0), 5);
  AP.Width = 192 << AResolution;
  AP.Height = 128 << AResolution;
  if (AP.Rotation & 1) std::swap(AP.Width, AP.Height);
  AP.Scheme = psPhotoYCC;
  AP.BitsPerSample = 8;
  AP.SamplesPerPixel = 3;
  AP.BitsPerPixel = 24;
  AP.Compression = AResolution < 3 ? ckNone : ckPCDHuffman;
  return true;
}

void TPCDGraphic::LoadFromStream(TStream& Stream) {
  BeginLoad(Stream);
  // A file that is no Photo-CD image is refused rather than shown empty.
  if (!ReadProperties(Stream, 2)) RaiseInvalidGraphicFmt(gesInvalidImage, {"PCD"});
  Stream.SetPosition(StartPosition);
  StartStage(gesPreparing);
  const int W = kBaseWidth, H = kBaseHeight;
  // The chroma planes get their full size at once, because Upsample2x later widens them where they
  // lie.
  std::vector<uint8_t> ALuma(size_t(W) * H), ACb(size_t(W) * H), ACr(size_t(W) * H);
  // Overview packs hold their first picture five sectors in, in the layout
  // of the base image.
  Stream.SetPosition(StartPosition + (Properties.OverviewPack ? 5 : 96) * int64_t(kSector));
  ColourManager.SetSourceScheme(psPhotoYCC);
  ColourManager.SetSourceSampleBits(8);
  ColourManager.SetSourceSampleCount(3);
  ColourManager.SetTargetScheme(psBGR);
  ColourManager.SetTargetSampleBits(8);
  ColourManager.SetTargetSampleCount(3);
  ColourManager.SetYCbCrLayout({0.2125f, 0.7154f, 0.0721f}, 2, 2);
  SetTargetFormat(pf24bit);
  EndStage();

  StartStage(gesLoadingData);
  ProgressArea = Rect(0, 0, W, 1);
  for (int ARow = 0; ARow < H; ARow += 2) {
    Progress(this, TProgressStage::psRunning, static_cast<uint8_t>(ARow * 100 / H), true, ProgressArea, "");
    // Two luma rows share one row of each chroma: 1536 + 384 + 384 = 2304 bytes a pass. Chroma
    // rows are stored W bytes apart, the spacing handed to Upsample2x.
    Stream.ReadBuffer(ALuma.data() + size_t(ARow) * W, 2 * W);
    Stream.ReadBuffer(ACb.data() + size_t(ARow / 2) * W, W / 2);
    Stream.ReadBuffer(ACr.data() + size_t(ARow / 2) * W, W / 2);
  }
  EndStage();

  StartStage(gesUpsampling);
  Progress(this, TProgressStage::psRunning, 80, true, ProgressArea, "");
  Upsample2x(W / 2, H / 2, W, ACb.data());
  Progress(this, TProgressStage::psRunning, 100, true, ProgressArea, "");
  Upsample2x(W / 2, H / 2, W, ACr.data());
  EndStage();

  StartStage(gesTransfering);
  const int ARotation = Properties.Rotation;
  ProgressArea = Rect(0, 0, W, 1);
  if (ARotation == 1 || ARotation == 3) {
    SetSize(H, W);
    std::vector<uint8_t> ARowBuffer(size_t(W) * 3);
    for (int AY = 0; AY < H; ++AY) {
      const size_t AO = size_t(AY) * W;
      ColourManager.TransformRow({ALuma.data() + AO, ACb.data() + AO, ACr.data() + AO}, ARowBuffer.data(), W, 0xFF);
      for (int AI = 0; AI < W; ++AI) {
        uint8_t* ADst = ARotation == 1 ? ScanLine(W - 1 - AI) + size_t(AY) * 3 : ScanLine(AI) + size_t(H - 1 - AY) * 3;
        std::memcpy(ADst, ARowBuffer.data() + size_t(AI) * 3, 3);
      }
      RowProgress(AY, H);
    }
  } else {
    SetSize(W, H);
    for (int AY = 0; AY < H; ++AY) {
      const size_t AO = size_t(AY) * W;
      ColourManager.TransformRow({ALuma.data() + AO, ACb.data() + AO, ACr.data() + AO}, ScanLine(AY), W, 0xFF);
      RowProgress(AY, H);
    }
  }
  EndStage();
  // For an overview pack ReadProperties noted 192 × 128; the size really loaded replaces it.
  Properties.Width = Width();
  Properties.Height = Height();
}

const TGraphicClassInfo TPCDGraphicClass{"TPCDGraphic",
                                         [] { return std::unique_ptr<TGraphic>(std::make_unique<TPCDGraphic>()); }};

}  // namespace vindral
