/*
 * Reads Paint Shop Pro files, which are chains of nested blocks: a header gives a block's length,
 * and the end computed from it is where the next block begins. ReadProperties checks the file
 * header, takes the picture's measures from the first block and leaves the stream at that block's
 * end, where LoadFromStream carries on. It takes palettes as they come, looks in a layer block for
 * the first layer it can draw, unpacks that layer's channels into separate planes and converts
 * them row by row. Major version 3 lays out headers and layer data differently from later ones.
 */
#include "imaging/secondary/PSPGraphic.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/secondary/GraphicCompression.h"
#include "imaging/secondary/GraphicStrings.h"

namespace vindral {

using namespace GraphicStrings;

namespace {

constexpr const char* kName = "PSP";
constexpr const char* kSignature = "Paint Shop Pro Image File";

uint16_t LE16(const uint8_t* P) {
  return static_cast<uint16_t>(P[0] | P[1] << 8);
}
uint32_t LE32(const uint8_t* P) {
  return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24;
}

bool SignatureMatches(const uint8_t* Header) {
  for (int AI = 0; AI < 25; ++AI) {
    char AC = static_cast<char>(Header[AI]), AE = kSignature[AI];
    if (AC >= 'a' && AC <= 'z') AC = static_cast<char>(AC - 'a' + 'A');
    if (AE >= 'a' && AE <= 'z') AE = static_cast<char>(AE - 'a' + 'A');
    if (AC != AE) return false;
  }
  return true;
}

// End is counted from DataStart, the position right behind the header, so Length leaves the header
// out.
struct TBlockHeader {
  uint8_t First = 0;
  uint16_t Id = 0;
  uint32_t Length = 0;
  int64_t DataStart = 0;
  int64_t End() const { return DataStart + Length; }
};

// One block header; False when the stream has none left.
bool ReadBlockHeader(TStream& Stream, uint16_t Major, TBlockHeader& Header) {
  uint8_t AB[14];
  // Version 3 headers hold one more 4-byte field before the length. The length is the last four
  // bytes either way: at offset 10 of 14, or at 6 of 10.
  const int ASize = Major == 3 ? 14 : 10;
  if (Stream.Read(AB, ASize) != ASize) return false;
  Header.First = AB[0];
  Header.Id = LE16(AB + 4);
  Header.Length = LE32(AB + ASize - 4);
  Header.DataStart = Stream.Position();
  return true;
}

uint32_t ReadLE32(TStream& Stream) {
  uint8_t AB[4];
  Stream.ReadBuffer(AB, 4);
  return LE32(AB);
}
uint16_t ReadLE16(TStream& Stream) {
  uint8_t AB[2];
  Stream.ReadBuffer(AB, 2);
  return LE16(AB);
}

}  // namespace

bool TPSPGraphic::IsFormatStream(TStream& Stream) {
  const int64_t APos = Stream.Position();
  if (Stream.Size() - APos <= 36) return false;
  uint8_t AHeader[36];
  const bool AResult = Stream.Read(AHeader, 36) == 36 && SignatureMatches(AHeader) && LE16(AHeader + 32) >= 3;
  Stream.SetPosition(APos);
  return AResult;
}

bool TPSPGraphic::ReadProperties(TStream& Stream, int ImageIndex) {
  TGraphicKitGraphic::ReadProperties(Stream, ImageIndex);
  uint8_t AHeader[36];
  if (Stream.Read(AHeader, 36) != 36 || !SignatureMatches(AHeader)) return false;
  const uint16_t AMajor = LE16(AHeader + 32);
  if (AMajor < 3) return false;
  TBlockHeader ABlock;
  if (!ReadBlockHeader(Stream, AMajor, ABlock)) return false;
  // Later versions open a block's data with a 4-byte length, which is read here only to get past
  // it.
  if (AMajor > 3) ReadLE32(Stream);
  uint8_t AA[42];
  if (Stream.Read(AA, 42) != 42) return false;
  TImageProperties& AP = Properties;
  AP.FormatVersion = AMajor;
  AP.Width = static_cast<int32_t>(LE32(AA));
  AP.Height = static_cast<int32_t>(LE32(AA + 4));
  double AResolution;
  std::memcpy(&AResolution, AA + 8, 8);
  const uint8_t AMetric = AA[16];
  const uint16_t ACompression = LE16(AA + 17);
  const uint16_t ADepth = LE16(AA + 19);
  const bool AGrey = AA[27] != 0;
  if (ADepth == 24) {
    AP.BitsPerSample = 8, AP.SamplesPerPixel = 3, AP.Scheme = psRGB;
  } else {
    AP.BitsPerSample = static_cast<uint8_t>(std::min<uint16_t>(ADepth, 255));
    AP.SamplesPerPixel = 1;
    AP.Scheme = AGrey ? psGray : psIndexed;
  }
  AP.BitsPerPixel = static_cast<uint8_t>(AP.BitsPerSample * AP.SamplesPerPixel);
  static const TCompressionKind Kinds[] = {ckNone, ckRLE, ckDeflate, ckJPEG};
  // Values from 4 up become ckUnknown, which LoadFromStream refuses together with ckJPEG.
  AP.Compression = ACompression < 4 ? Kinds[ACompression] : ckUnknown;
  // Written as a negated range so that a NaN, for which both comparisons fail, also becomes 0.
  if (!(AResolution > 0 && AResolution < 1e6)) AResolution = 0;
  // Metric 2 counts per centimetre: 100 becomes 254 per inch.
  AP.ResolutionX = static_cast<float>(AMetric == 2 ? AResolution * 2.54 : AResolution);
  AP.ResolutionY = AP.ResolutionX;
  // Skips what the block holds past these 42 bytes; LoadFromStream expects to stand at the next
  // block header.
  Stream.SetPosition(ABlock.End());
  return true;
}

void TPSPGraphic::LoadFromStream(TStream& Stream) {
  BeginLoad(Stream);
  StartStage(gesPreparing);
  if (!ReadProperties(Stream, 0)) RaiseInvalidGraphicFmt(gesInvalidImage, {kName});
  const TImageProperties& AP = Properties;
  const uint16_t AMajor = static_cast<uint16_t>(AP.FormatVersion);
  if (AP.Compression == ckJPEG || AP.Compression == ckUnknown)
    RaiseInvalidGraphicFmt(gesImageNotSupported, {gesCompression, kName});

  ColourManager.SourceFlags = 0;
  const uint8_t ABits = AP.BitsPerSample;
  if (ABits != 1 && ABits != 4 && ABits != 8) RaiseInvalidGraphicFmt(gesInvalidColorFormat, {kName});
  ColourManager.SetSourceSampleBits(ABits);
  ColourManager.SetTargetSampleBits(ABits == 4 ? 8 : ABits);
  ColourManager.SetSourceSampleCount(AP.SamplesPerPixel);
  ColourManager.SetTargetSampleCount(AP.SamplesPerPixel);
  ColourManager.SetSourceScheme(AP.Scheme);
  ColourManager.SetTargetScheme(AP.Scheme == psRGB ? psBGR : AP.Scheme);
  SetTargetFormat(ColourManager.PixelFormatFor(true));
  const int W = AP.Width, H = AP.Height;
  // Bytes in a plane row: at 1 bit 10 pixels take 2 bytes; at 4 bits 5 pixels take 3 and 6 take 4,
  // as one byte is added whatever the width.
  const int64_t AStride = ABits == 1 ? (int64_t(W) + 7) / 8 : ABits == 4 ? W / 2 + 1 : W;
  // The planes must be ones the remaining data can fill, compressed as
  // strongly as Deflate ever packs.
  const int64_t APlane = AStride * std::max(H, 0);
  const int64_t ANeeded = AP.Compression == ckNone ? APlane : APlane / 1032;
  SetCheckedSize(Stream, W, H, kName, ANeeded);
  if (AP.Scheme == psGray) SetPalette(ColourManager.BuildGrayPalette(false));
  EndStage();

  for (;;) {
    // A pass that does not leave the loop finishes at the block's end, so unknown blocks are
    // passed over, and as End never lies before DataStart even an empty block moves the stream on.
    // The chain ends when no full header is left or at one without '~'.
    TBlockHeader ABlock;
    if (!ReadBlockHeader(Stream, AMajor, ABlock) || ABlock.First != '~') break;
    if (ABlock.Id == 2) {
      if (AMajor > 3) ReadLE32(Stream);
      const uint32_t ACount = std::min<uint32_t>(ReadLE32(Stream), 256);
      std::vector<uint8_t> AEntries(size_t(ACount) * 4);
      Stream.ReadBuffer(AEntries.data(), static_cast<int64_t>(AEntries.size()));
      SetPalette(ColourManager.BuildColorPalette({AEntries.data()}, rpInterleaved8Quad, ACount, true));
    } else if (ABlock.Id == 3) {
      bool ADrawn = false;
      while (!ADrawn && Stream.Position() < ABlock.End()) {
        TBlockHeader ALayer;
        if (!ReadBlockHeader(Stream, AMajor, ALayer) || ALayer.Id != 4) break;
        StartStage(gesLoadingData);
        int64_t ABitmapChunk = 0;
        uint32_t ABitmapChunkLength = 0;
        uint8_t AInfo[115];
        if (AMajor > 3) {
          const int64_t AStart = Stream.Position();
          const uint32_t AChunk = ReadLE32(Stream);
          const uint16_t ANameLength = ReadLE16(Stream);
          Stream.Seek(ANameLength, soCurrent);
          Stream.ReadBuffer(AInfo, sizeof AInfo);
          // The chunk length counts from AStart, its own field included, so this lands behind the
          // chunk whatever the length of the name.
          Stream.SetPosition(AStart + AChunk);
          // Layer types 0 and 1 are drawn here, in version 3 only type 0. A layer passed over must
          // still end the stage it began before the next one is tried.
          if (AInfo[0] >= 2) {
            EndStage();
            Stream.SetPosition(ALayer.End());
            continue;
          }
          ABitmapChunk = Stream.Position();
          ABitmapChunkLength = ReadLE32(Stream);
        } else {
          // Version 3 keeps the name in a fixed field of 256 bytes.
          Stream.Seek(256, soCurrent);
          Stream.ReadBuffer(AInfo, sizeof AInfo);
          if (AInfo[0] != 0) {
            EndStage();
            Stream.SetPosition(ALayer.End());
            continue;
          }
        }
        ReadLE16(Stream);  // bitmap count
        const uint16_t AChannels = ReadLE16(Stream);
        if (AChannels > 3 && AP.Scheme == psRGB) {
          // The channel count is known only now, after the size was set, so the target is switched
          // to four samples here.
          ColourManager.SetTargetScheme(psBGRA);
          ColourManager.SetTargetSampleCount(4);
          SetTargetFormat(pf32bit);
        }
        if (AMajor > 3) Stream.SetPosition(ABitmapChunk + ABitmapChunkLength);
        // The index is the channel type: 1, 2 and 3 are red, green and blue, and 0 holds the
        // pixels of gray and indexed pictures or the fourth plane of colour ones.
        std::vector<uint8_t> APlanes[4];
        for (uint16_t AC = 0; AC < AChannels && Stream.Position() < ALayer.End(); ++AC) {
          TBlockHeader AChannel;
          if (!ReadBlockHeader(Stream, AMajor, AChannel)) break;
          if (AMajor > 3) ReadLE32(Stream);
          uint8_t ACI[12];
          Stream.ReadBuffer(ACI, 12);
          const uint32_t APacked = LE32(ACI), AUnpacked = LE32(ACI + 4);
          const uint16_t AType = LE16(ACI + 10);
          // Later bitmaps of the layer (its masks) bring channels of the
          // same types: the image's own come first and are kept.
          if (AType <= 3 && APlanes[AType].empty()) {
            // Without this test a wrong length field could ask for a buffer of up to 4 GB.
            if (APacked > uint64_t(std::max<int64_t>(0, Stream.Size() - Stream.Position())))
              RaiseInvalidGraphicFmt(gesInvalidImage, {kName});
            std::vector<uint8_t>& APlaneData = APlanes[AType];
            APlaneData.assign(static_cast<size_t>(APlane), 0);
            // The decoders are told to write no more than the plane holds, even if the file states
            // a larger size.
            const int AWanted = static_cast<int>(std::min<int64_t>(AUnpacked, APlane));
            std::vector<uint8_t> APackedData(APacked);
            Stream.ReadBuffer(APackedData.data(), APacked);
            const uint8_t* ASrc = APackedData.data();
            uint8_t* ADst = APlaneData.data();
            if (AP.Compression == ckRLE) {
              TPSPRLEDecoder ADecoder;
              ADecoder.DecodeBlock(ASrc, ADst, static_cast<int>(APacked), AWanted);
            } else if (AP.Compression == ckDeflate) {
              TLZ77Decoder ADecoder(4, false);
              ADecoder.BeginDecoding();
              ADecoder.DecodeBlock(ASrc, ADst, static_cast<int>(APacked), AWanted);
              ADecoder.EndDecoding();
            } else {
              if (APacked) std::memcpy(ADst, ASrc, std::min<size_t>(APacked, APlaneData.size()));
            }
          }
          // Goes by the block's length, not by what was read, so a channel that was not kept is
          // skipped the same way.
          Stream.SetPosition(AChannel.End());
        }
        EndStage();
        StartStage(gesTransfering);
        // ConvertRow is handed four planes for colour pictures, so channels the file did not bring
        // are filled with zeros.
        for (auto& APlaneData : APlanes)
          if (APlaneData.empty()) APlaneData.assign(static_cast<size_t>(APlane), 0);
        const bool AIndexed = AP.Scheme == psIndexed || AP.Scheme == psGray;
        for (int AY = 0; AY < H; ++AY) {
          const size_t AO = size_t(AY) * AStride;
          if (AIndexed)
            ConvertRow(APlanes[0].data() + AO, AY, W);
          else
            ConvertRow({APlanes[1].data() + AO, APlanes[2].data() + AO, APlanes[3].data() + AO, APlanes[0].data() + AO},
                       AY, W);
          RowProgress(AY, H);
        }
        EndStage();
        ADrawn = true;
      }
    }
    Stream.SetPosition(ABlock.End());
  }
}

const TGraphicClassInfo TPSPGraphicClass{"TPSPGraphic",
                                         [] { return std::unique_ptr<TGraphic>(std::make_unique<TPSPGraphic>()); }};

}  // namespace vindral
