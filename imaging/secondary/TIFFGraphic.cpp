/*
 * Reads a TIFF directory into a sorted tag list, derives the picture's properties from it and
 * decodes the strips in order, row by row, into the target bitmap. ReadProperties must run first:
 * it sets StartPosition, from which offsets in the file count, and the tag list the getters
 * search. The byte order is one variable per thread, set by the last header looked at, so the
 * getters are right only while that header was their own file's. The EPS class merely finds the
 * embedded TIFF and hands the stream on.
 */
#include "imaging/secondary/TIFFGraphic.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

#include "imaging/secondary/GraphicCompression.h"
#include "imaging/secondary/GraphicStrings.h"

namespace vindral {

using namespace GraphicStrings;

namespace {

constexpr const char* kName = "TIF/TIFF";

// Bytes per element for the TIFF field types, such as 2 for a 16-bit number and 8 for a rational
// of two 32-bit halves. An unknown type gives 0, which the getters treat as an entry without data.
int TypeSize(uint16_t Type) {
  switch (Type) {
    case 1:
    case 2:
    case 6:
    case 7:
      return 1;
    case 3:
    case 8:
      return 2;
    case 4:
    case 9:
    case 11:
      return 4;
    case 5:
    case 10:
    case 12:
      return 8;
    default:
      return 0;
  }
}

// Being named here does not mean being decoded: LoadFromStream has no decoder for several of these
// kinds, Group 4 fax among them, and refuses them just as it refuses ckUnknown.
TCompressionKind CompressionOf(uint32_t Tag) {
  switch (Tag) {
    case 1:
      return ckNone;
    case 2:
      return ckFaxRLE;
    case 3:
      return ckFax3;
    case 4:
      return ckFax4;
    case 5:
      return ckLZW;
    case 6:
      return ckOldJPEG;
    case 7:
      return ckJPEG;
    case 8:
    case 32946:
      return ckDeflate;
    case 32766:
      return ckNeXT;
    case 32771:
      return ckFaxRLEW;
    case 32773:
      return ckPackBits;
    case 32809:
      return ckThunderScan;
    case 32895:
      return ckIT8CTPad;
    case 32896:
      return ckIT8LW;
    case 32897:
      return ckIT8MP;
    case 32898:
      return ckIT8BL;
    case 32908:
      return ckPixarFilm;
    case 32909:
      return ckPixarLog;
    case 32947:
      return ckDCS;
    case 34661:
      return ckJBIG;
    default:
      return ckUnknown;
  }
}

// Byte order of the file being read: every helper below reads through it.
thread_local bool BigEndian = false;

// The bytes 01 02 give 0x0102 in a big-endian file and 0x0201 in a little-endian one, whatever the
// machine.
uint16_t Get16(const uint8_t* P) {
  return BigEndian ? static_cast<uint16_t>(P[0] << 8 | P[1]) : static_cast<uint16_t>(P[0] | P[1] << 8);
}
// The bytes are widened before the shift, since a byte of 128 or more shifted by 24 would not fit
// a signed int.
uint32_t Get32(const uint8_t* P) {
  return BigEndian ? uint32_t(P[0]) << 24 | uint32_t(P[1]) << 16 | uint32_t(P[2]) << 8 | P[3]
                   : uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24;
}

}  // namespace

// Puts the stream position back, but leaves BigEndian set to the order of the probed file;
// ReadProperties sets it anew before it reads anything through it.
bool TTIFFGraphic::IsFormatStream(TStream& Stream) {
  const int64_t APos = Stream.Position();
  const int64_t ALeft = Stream.Size() - APos;
  if (ALeft <= 8) return false;
  uint8_t AH[8];
  bool AResult = false;
  if (Stream.Read(AH, 8) == 8 && ((AH[0] == 'I' && AH[1] == 'I') || (AH[0] == 'M' && AH[1] == 'M'))) {
    BigEndian = AH[0] == 'M';
    AResult = Get16(AH + 2) == 42 && Get32(AH + 4) < ALeft;
  }
  Stream.SetPosition(APos);
  return AResult;
}

bool TTIFFGraphic::ReadDirectory(TStream& Stream) {
  Directory.clear();
  uint8_t AB[2];
  if (Stream.Read(AB, 2) != 2) return false;
  const uint16_t ACount = Get16(AB);
  // The count comes from the file, so the room for its 12-byte entries is checked before they are
  // allocated.
  if (int64_t(ACount) * 12 > Stream.Size() - Stream.Position()) return false;
  std::vector<uint8_t> AData(size_t(ACount) * 12);
  Stream.ReadBuffer(AData.data(), static_cast<int64_t>(AData.size()));
  for (uint16_t AI = 0; AI < ACount; ++AI) {
    const uint8_t* AP = AData.data() + size_t(AI) * 12;
    TDirectoryEntry AE;
    AE.Tag = Get16(AP), AE.DataType = Get16(AP + 2), AE.DataLength = Get32(AP + 4);
    // Kept as raw bytes because their meaning depends on type and count: either the value itself
    // or the offset of data elsewhere.
    std::memcpy(AE.Value, AP + 8, 4);
    Directory.push_back(AE);
  }
  // FindTag searches by halves and needs this order. The sort is stable, so of two entries with
  // the same tag the one that came first in the file is found.
  std::stable_sort(Directory.begin(), Directory.end(),
                   [](const TDirectoryEntry& A, const TDirectoryEntry& B) { return A.Tag < B.Tag; });
  return true;
}

// When the tag is missing, Index is the place where it would be inserted, possibly one past the
// end, so it may be used only after a true result.
bool TTIFFGraphic::FindTag(uint16_t Tag, size_t& Index) const {
  auto AIt = std::lower_bound(Directory.begin(), Directory.end(), Tag,
                              [](const TDirectoryEntry& E, uint16_t T) { return E.Tag < T; });
  Index = static_cast<size_t>(AIt - Directory.begin());
  return AIt != Directory.end() && AIt->Tag == Tag;
}

// Meant for tags with a single whole number. With any other count the four field bytes come back
// as one number, often an offset, so tags that may hold several values go through GetNumberValues.
// Fractional types give the default.
uint32_t TTIFFGraphic::GetNumberValue(uint16_t Tag, uint32_t Default) const {
  size_t AI;
  if (!FindTag(Tag, AI)) return Default;
  const TDirectoryEntry& AE = Directory[AI];
  if (AE.DataLength != 1) return Get32(AE.Value);
  switch (AE.DataType) {
    case 1:
    case 6:
      return AE.Value[0];
    case 3:
    case 8:
      // Short values sit at the front of the field: 00 03 00 00 in a big-endian file is 3 here,
      // where Get32 would make it 196608.
      return Get16(AE.Value);
    case 4:
    case 9:
      return Get32(AE.Value);
    default:
      return Default;
  }
}

namespace {

// The value bytes of an entry: its own field, or its data read from the
// offset; empty when the data lie outside the stream.
std::vector<uint8_t> EntryBytes(TStream& Stream, int64_t Start, const TTIFFGraphic::TDirectoryEntry& E) {
  const int ASize = TypeSize(E.DataType);
  // Multiplied in 64 bits, as a count near 2^32 times 8 would wrap in 32 and pass the checks
  // below.
  const uint64_t ATotal = uint64_t(ASize) * E.DataLength;
  if (ASize == 0 || ATotal == 0) return {};
  // Two 16-bit values still fit the field; three take 6 bytes and are stored elsewhere.
  if (ATotal <= 4) return std::vector<uint8_t>(E.Value, E.Value + ATotal);
  const int64_t AOffset = Start + Get32(E.Value);
  if (AOffset < 0 || int64_t(ATotal) > Stream.Size() - AOffset) return {};
  std::vector<uint8_t> AData(ATotal);
  // The position is restored, so tags can be fetched in the middle of other reading.
  const int64_t APos = Stream.Position();
  Stream.SetPosition(AOffset);
  Stream.ReadBuffer(AData.data(), static_cast<int64_t>(ATotal));
  Stream.SetPosition(APos);
  return AData;
}

double ValueAt(const uint8_t* P, uint16_t Type) {
  switch (Type) {
    case 1:
    case 7:
      return *P;
    case 6:
      return static_cast<int8_t>(*P);
    case 3:
      return Get16(P);
    case 8:
      return static_cast<int16_t>(Get16(P));
    case 4:
      return Get32(P);
    case 9:
      return static_cast<int32_t>(Get32(P));
    case 5:
    case 10: {
      // A rational is numerator, then denominator: 3000 and 10 give 300. A zero denominator gives
      // 0 instead of a division by zero.
      const uint32_t AD = Get32(P + 4);
      return AD ? double(Get32(P)) / AD : 0;
    }
    case 11: {
      // The bits are brought into machine order as an integer first and only then taken as a
      // float.
      const uint32_t AV = Get32(P);
      float AF;
      std::memcpy(&AF, &AV, 4);
      return AF;
    }
    default:
      return 0;
  }
}

}  // namespace

std::vector<uint32_t> TTIFFGraphic::GetNumberValues(TStream& Stream, uint16_t Tag) const {
  size_t AI;
  if (!FindTag(Tag, AI)) return {};
  const TDirectoryEntry& AE = Directory[AI];
  const std::vector<uint8_t> AData = EntryBytes(Stream, StartPosition, AE);
  const int ASize = TypeSize(AE.DataType);
  std::vector<uint32_t> AResult;
  // Without the test for ASize an unknown type would never end the loop, since a step of 0 stays
  // within the empty data.
  for (size_t AO = 0; ASize > 0 && AO + ASize <= AData.size(); AO += ASize) {
    // Real values past the 64-bit range (or no number at all) count as 0.
    const double AV = ValueAt(AData.data() + AO, AE.DataType);
    // The detour through a signed 64-bit integer lets negative values wrap in a defined way: -1
    // becomes 0xFFFFFFFF.
    AResult.push_back(AV > -9.0e18 && AV < 9.0e18 ? static_cast<uint32_t>(static_cast<int64_t>(AV)) : 0);
  }
  return AResult;
}

std::vector<float> TTIFFGraphic::GetFloatValues(TStream& Stream, uint16_t Tag) const {
  size_t AI;
  if (!FindTag(Tag, AI)) return {};
  const TDirectoryEntry& AE = Directory[AI];
  const std::vector<uint8_t> AData = EntryBytes(Stream, StartPosition, AE);
  const int ASize = TypeSize(AE.DataType);
  // The clamp turns an infinite value into the largest finite float.
  std::vector<float> AResult;
  for (size_t AO = 0; ASize > 0 && AO + ASize <= AData.size(); AO += ASize)
    AResult.push_back(
        static_cast<float>(std::clamp<double>(ValueAt(AData.data() + AO, AE.DataType),
                                              -std::numeric_limits<float>::max(), std::numeric_limits<float>::max())));
  return AResult;
}

// Several values count as none: the default is returned unless there is exactly one.
float TTIFFGraphic::GetFloatValue(TStream& Stream, uint16_t Tag, float Default) const {
  const std::vector<float> AV = GetFloatValues(Stream, Tag);
  return AV.size() == 1 ? AV[0] : Default;
}

std::vector<uint8_t> TTIFFGraphic::GetByteValues(TStream& Stream, uint16_t Tag) const {
  size_t AI;
  if (!FindTag(Tag, AI)) return {};
  const TDirectoryEntry& AE = Directory[AI];
  // Single-byte data are returned untouched. That matters for text, type 2, which ValueAt would
  // turn into zeros. Wider numbers keep their low byte only.
  if (TypeSize(AE.DataType) == 1) return EntryBytes(Stream, StartPosition, AE);
  std::vector<uint8_t> AResult;
  for (uint32_t AV : GetNumberValues(Stream, Tag)) AResult.push_back(static_cast<uint8_t>(AV));
  return AResult;
}

// Walks the chain of directories to the one numbered ImageIndex, from 0, and fills Properties from
// its tags. False means the header, the chain or the dimensions cannot be used; Properties may
// then be partly filled.
bool TTIFFGraphic::ReadProperties(TStream& Stream, int ImageIndex) {
  TGraphicKitGraphic::ReadProperties(Stream, ImageIndex);
  StartPosition = Stream.Position();
  uint8_t AH[8];
  if (Stream.Read(AH, 8) != 8) return false;
  if (!((AH[0] == 'I' && AH[1] == 'I') || (AH[0] == 'M' && AH[1] == 'M'))) return false;
  BigEndian = AH[0] == 'M';
  TImageProperties& AP = Properties;
  if (BigEndian) AP.Flags |= ifBigEndian;
  AP.FormatVersion = Get16(AH + 2);
  AP.FirstDirectory = Get32(AH + 4);
  if (AP.FormatVersion != 42) return false;
  uint32_t AOffset = AP.FirstDirectory;
  // Directory chains can loop: at most as many hops as the file has room for.
  for (int AHops = 0; AOffset != 0 && AHops < 65536; ++AHops) {
    if (int64_t(AOffset) + 2 > Stream.Size() - StartPosition) return false;
    Stream.SetPosition(StartPosition + AOffset);
    if (ImageIndex == 0) {
      if (!ReadDirectory(Stream)) return false;
      break;
    }
    uint8_t AB[4];
    Stream.ReadBuffer(AB, 2);
    // A directory that is passed over is not parsed: with 10 entries, 120 bytes are skipped to
    // reach the 4-byte offset of the next one.
    Stream.Seek(int64_t(Get16(AB)) * 12, soCurrent);
    if (Stream.Read(AB, 4) != 4) return false;
    AOffset = Get32(AB);
    --ImageIndex;
  }
  // ReadDirectory accepts a count of zero; such a directory is refused here.
  if (Directory.empty()) return false;
  AP.Width = static_cast<int32_t>(GetNumberValue(256, 0));
  AP.Height = static_cast<int32_t>(GetNumberValue(257, 0));
  // Sizes of 2^31 and more turn negative in the cast and fail here too.
  if (AP.Width <= 0 || AP.Height <= 0) return false;
  AP.RowsPerStrip = GetNumberValues(Stream, 278);
  // A missing tag or the largest value means one strip for the whole picture. The list must not
  // stay empty, because LoadFromStream takes its last element.
  if (AP.RowsPerStrip.empty() || AP.RowsPerStrip[0] == 0xFFFFFFFF) AP.RowsPerStrip = {uint32_t(AP.Height)};
  AP.SamplesPerPixel = static_cast<uint8_t>(std::min<uint32_t>(GetNumberValue(277, 1), 255));
  // An RGB picture has three 16-bit entries here, 6 bytes that do not fit the field, hence the
  // list getter. The first one stands for all samples; without the tag a sample is one bit.
  const std::vector<uint32_t> ABits = GetNumberValues(Stream, 258);
  AP.BitsPerSample = static_cast<uint8_t>(std::min<uint32_t>(ABits.empty() ? 1 : ABits[0], 255));
  AP.TileWidth = GetNumberValue(322, 0);
  AP.TileLength = GetNumberValue(323, 0);
  if (AP.TileWidth && AP.TileLength) AP.Flags |= ifTiled;
  const std::vector<uint32_t> AExtra = GetNumberValues(Stream, 338);
  // Extra samples of kind 0, unspecified, count as alpha as well.
  AP.AlphaPresent = !AExtra.empty() && std::all_of(AExtra.begin(), AExtra.end(), [](uint32_t V) { return V <= 2; });
  // The cap cannot pass for a real size: 4 samples of 64 bits make 256, are stored as 255 and fail
  // the comparison in LoadFromStream.
  AP.BitsPerPixel = static_cast<uint8_t>(std::min(AP.BitsPerSample * AP.SamplesPerPixel, 255));
  AP.Compression = CompressionOf(GetNumberValue(259, 0));
  static const TPixelScheme Schemes[] = {psGray, psGray,  psRGBA,    psIndexed, psUnknown,
                                         psCMYK, psYCbCr, psUnknown, psCIELab};
  // The photometric value indexes Schemes. 0 and 1 are both grey and differ only in the
  // ifMinIsWhite flag; 2 is entered as RGBA and corrected below when there are fewer than four
  // samples.
  const uint32_t APhotometric = GetNumberValue(262, 0);
  AP.Scheme = APhotometric <= 8 ? Schemes[APhotometric] : psUnknown;
  if (APhotometric == 2 && AP.SamplesPerPixel < 4) AP.Scheme = psRGB;
  if (APhotometric == 0) AP.Flags |= ifMinIsWhite;
  if (AP.Scheme == psYCbCr) {
    AP.YCbCrSubSampling = GetByteValues(Stream, 530);
    // Two entries must exist, as LoadFromStream reads both; 2 by 2 is the TIFF default.
    if (AP.YCbCrSubSampling.size() < 2) AP.YCbCrSubSampling = {2, 2};
    YCbCrPositioning = GetNumberValue(531, 1);
    const std::vector<float> AC = GetFloatValues(Stream, 529);
    for (size_t AI = 0; AI < 3; ++AI)
      YCbCrCoefficients[AI] = AI < AC.size() ? AC[AI] : (AI == 0 ? 0.299f : AI == 1 ? 0.587f : 0.114f);
  }
  AP.JpegColourMode = 0;
  AP.JpegTablesMode = 3;
  AP.PlanarConfiguration = GetNumberValue(284, 0);
  AP.ResolutionX = GetFloatValue(Stream, 282, 0);
  AP.ResolutionY = GetFloatValue(Stream, 283, 0);
  // Unit 3 is the centimetre, so 100 dots per centimetre become 254 per inch. Without the tag the
  // unit is the inch.
  if (GetNumberValue(296, 2) == 3) AP.ResolutionX *= 2.54f, AP.ResolutionY *= 2.54f;
  AP.Predictor = GetNumberValue(317, 0);
  // Fill order 2 puts the first pixel into the lowest bit; LoadFromStream passes the flag to the
  // fax decoders.
  if (GetNumberValue(266, 1) == 2) AP.Flags |= ifReversedBits;
  return true;
}

// Works in a fixed order: refuse unsupported layouts, choose the colour conversion, check the size
// against the file, set the palette, create the decoder, then unpack the strips. Whatever cannot
// be handled raises an exception.
void TTIFFGraphic::LoadFromStream(TStream& Stream) {
  BeginLoad(Stream);
  if (!ReadProperties(Stream, 0)) RaiseInvalidGraphicFmt(gesInvalidImage, {kName});
  TImageProperties& AP = Properties;
  // Tiles and separate colour planes have layouts this reader does not
  // walk: refused, rather than an empty or scrambled picture.
  if ((AP.Flags & ifTiled) || (AP.PlanarConfiguration == 2 && AP.SamplesPerPixel > 1))
    RaiseInvalidGraphicFmt(gesInvalidImage, {kName});
  // A pixel must take room, and all of its samples must fit the pixel size
  // the rows are measured with: otherwise the prediction and conversion
  // steps walk past (or on an empty) strip.
  if (AP.SamplesPerPixel == 0 || AP.BitsPerSample == 0 ||
      int(AP.BitsPerSample) * int(AP.SamplesPerPixel) != int(AP.BitsPerPixel))
    RaiseInvalidGraphicFmt(gesInvalidImage, {kName});
  ProgressArea = Rect(0, 0, 0, 1);
  StartStage(gesPreparing);
  const std::vector<uint32_t> AOffsets = GetNumberValues(Stream, 273);
  const std::vector<uint32_t> ACounts = GetNumberValues(Stream, 279);

  TColorManager& CM = ColourManager;
  CM.SourceFlags = (AP.Flags & ifBigEndian) ? cfByteSwap : 0;
  const uint8_t ABits = AP.BitsPerSample;
  CM.SetSourceSampleBits(ABits);
  // Samples of 16 bits are reduced to 8 and those of 2 to 4 bits widened to 8; 1-bit and 8-bit
  // samples keep their size.
  CM.SetTargetSampleBits(ABits == 16 ? 8 : (ABits >= 2 && ABits <= 4) ? 8 : ABits);
  // libjpeg hands its lines over as red, green, blue.
  TPixelScheme ASource = AP.Compression == ckJPEG && AP.SamplesPerPixel >= 3 ? psRGB : AP.Scheme;
  TPixelScheme ATarget;
  switch (ASource) {
    case psIndexed:
      ATarget = psIndexed;
      if (AP.AlphaPresent) ASource = psGrayAlpha;
      break;
    case psRGB:
    case psCMY:
    case psCMYK:
    case psCIELab:
    case psYCbCr:
      ATarget = psBGR;
      break;
    case psRGBA:
      ATarget = psBGRA;
      break;
    case psGray:
      // Grey with an alpha sample: the grey is shown, the alpha dropped.
      ATarget = psGray;
      if (AP.AlphaPresent && AP.SamplesPerPixel == 2) ASource = psGrayAlpha;
      break;
    default:
      ATarget = ASource;
      break;
  }
  CM.SetSourceScheme(ASource);
  CM.SetTargetScheme(ATarget);
  CM.SetSourceSampleCount(std::clamp<uint8_t>(AP.SamplesPerPixel, 1, 4));
  // CMYK goes in with four samples and comes out with three; grey with alpha shown as plain grey
  // goes from two to one.
  CM.SetTargetSampleCount(ASource == psCMYK ? 3
                          : ASource == psGrayAlpha && ATarget == psGray
                              ? 1
                              : std::clamp<uint8_t>(AP.SamplesPerPixel, 1, 4));
  if (ASource == psCIELab) CM.SourceFlags |= cfLabScaledL;
  SetTargetFormat(ASource == psGrayAlpha ? pf8bit : CM.PixelFormatFor(true));

  const int W = AP.Width, H = AP.Height;
  // Rows are padded to whole bytes: 10 pixels of one bit give (10 + 7) / 8 = 2 bytes. The product
  // is formed in 64 bits, so wide pictures do not overflow it.
  AP.RowBytes = static_cast<uint32_t>((uint64_t(AP.BitsPerPixel) * W + 7) / 8);
  const uint64_t AImageBytes = uint64_t(AP.RowBytes) * H;
  // The picture must be one its strips can fill.
  uint64_t AStored = 0;
  // A strip without a byte count adds nothing, just as it will decode from nothing later.
  for (size_t AI = 0; AI < AOffsets.size(); ++AI) AStored += AI < ACounts.size() ? ACounts[AI] : 0;
  // Strips count only with the bytes the file holds.
  AStored = std::min<uint64_t>(AStored, static_cast<uint64_t>(std::max<int64_t>(Stream.Size(), 0)));
  const bool ACompressed = AP.Compression != ckNone;
  // Uncompressed rows are stored as they are: the file must hold them all.
  const uint64_t AFileBytes = static_cast<uint64_t>(std::max<int64_t>(Stream.Size() - StartPosition, 0));
  // Packed data may claim roughly 2048 times their size plus some slack: 1000 stored bytes allow
  // (1000 + 1024) * 2048, about 4.1 million, picture bytes. This stops a tiny file from demanding
  // a huge bitmap. Either kind is limited to 2^32 bytes.
  if ((ACompressed && AImageBytes / 2048 > AStored + 1024) || (!ACompressed && AImageBytes > AFileBytes) ||
      AImageBytes > (uint64_t(1) << 32))
    RaiseInvalidGraphicFmt(gesInvalidImage, {kName});
  SetCheckedSize(Stream, W, H, kName, 0);
  ProgressArea = Rect(0, 0, W, 1);

  if (ATarget == psIndexed && ASource == psIndexed) {
    std::vector<uint32_t> AMap = GetNumberValues(Stream, 320);
    // The colour map has room for 256 colours; longer maps are cut.
    const size_t AColours = std::min<size_t>(AMap.size() / 3, 256);
    std::vector<uint16_t> AWords(AColours * 3);
    // The map holds all reds, then all greens, then all blues. The source planes keep their full
    // spacing even when the colours are cut: with 3072 entries the greens are read from 1024 on
    // but written from 256 on.
    for (size_t AI = 0; AI < AColours; ++AI) {
      AWords[AI] = static_cast<uint16_t>(AMap[AI]);
      AWords[AColours + AI] = static_cast<uint16_t>(AMap[AMap.size() / 3 + AI]);
      AWords[2 * AColours + AI] = static_cast<uint16_t>(AMap[2 * (AMap.size() / 3) + AI]);
    }
    const TConversionFlags AFlags = CM.SourceFlags;
    CM.SourceFlags &= ~cfByteSwap;  // the words are in the machine's order already
    if (AColours > 0)
      SetPalette(CM.BuildColorPalette({AWords.data(), AWords.data() + AColours, AWords.data() + 2 * AColours},
                                      rpPlanar16Triple, static_cast<uint32_t>(AColours), false));
    // The swap is needed again for the pixel rows, which are still in file order.
    CM.SourceFlags = AFlags;
  } else if (ATarget == psGray || ATarget == psGrayAlpha || ASource == psGrayAlpha) {
    SetPalette(CM.BuildGrayPalette((AP.Flags & ifMinIsWhite) != 0));
  }
  if (ASource == psYCbCr && AP.Compression != ckJPEG) {
    // Indexing both factors relies on ReadProperties having filled in the default pair.
    CM.SetYCbCrLayout({YCbCrCoefficients[0], YCbCrCoefficients[1], YCbCrCoefficients[2]}, AP.YCbCrSubSampling[0],
                      AP.YCbCrSubSampling[1]);
  }

  std::unique_ptr<TDecoder> ADecoder;
  const uint32_t AT4Options = GetNumberValue(292, 0);
  switch (AP.Compression) {
    case ckNone:
      break;
    case ckPackBits:
      ADecoder = std::make_unique<TPackbitsRLEDecoder>();
      break;
    case ckLZW:
      ADecoder = std::make_unique<TTIFFLZWDecoder>();
      break;
    case ckFax3:
      // Two-dimensional Group 3 data would decode into noise.
      if (AT4Options & 1) RaiseInvalidGraphicFmt(gesImageNotSupported, {gesCompression, kName});
      ADecoder =
          std::make_unique<TCCITTFax3Decoder>(AT4Options, (AP.Flags & ifReversedBits) != 0, /*WordAligned=*/false, W);
      break;
    case ckFaxRLE:
    case ckFaxRLEW:
      ADecoder = std::make_unique<TCCITTMHDecoder>(AT4Options, (AP.Flags & ifReversedBits) != 0,
                                                   AP.Compression == ckFaxRLEW, W);
      break;
    case ckDeflate:
      ADecoder = std::make_unique<TLZ77Decoder>(1, true);
      break;
    case ckJPEG:
      // The tables must be in AP before the decoder is made, since it is given the address of AP.
      // That is the Properties member, which outlives the local decoder.
      AP.JPEGTables = GetByteValues(Stream, 347);
      ADecoder = std::make_unique<TTIFFJPEGDecoder>(&AP);
      break;
    case ckThunderScan:
      ADecoder = std::make_unique<TThunderDecoder>(W);
      break;
    default:
      RaiseInvalidGraphicFmt(gesImageNotSupported, {gesCompression, kName});
  }
  // Ends decoding on every way out, exceptions included. Errors from EndDecoding are swallowed
  // because an exception leaving a destructor would terminate the program.
  struct TEnd {
    TDecoder* D;
    ~TEnd() {
      try {
        if (D) D->EndDecoding();
      } catch (...) {
      }
    }
  };
  if (ADecoder) ADecoder->BeginDecoding();
  // Declared after ADecoder and so destroyed before it: the decoder still exists when EndDecoding
  // is called. It is created after BeginDecoding, so a failed start is not ended.
  TEnd AEnd{ADecoder.get()};
  EndStage();

  StartStage(gesTransfering);
  AP.RowsDone = 0;
  AP.StripCount = static_cast<uint32_t>(AOffsets.size());
  std::vector<uint8_t> AStrip, APacked;
  // Strips beyond the last row are ignored, and if there are too few, the remaining rows are not
  // written.
  for (AP.StripIndex = 0; AP.StripIndex < AP.StripCount && AP.RowsDone < H; ++AP.StripIndex) {
    const uint32_t ARowsPerStrip = AP.RowsPerStrip[std::min<size_t>(AP.StripIndex, AP.RowsPerStrip.size() - 1)];
    // At least one row is taken, so a stored 0 still makes progress, and the last strip gets the
    // rest: 100 rows at 30 a strip give 30, 30, 30 and 10.
    const uint32_t ARows = std::min<uint32_t>(std::max<uint32_t>(ARowsPerStrip, 1), uint32_t(H - AP.RowsDone));
    const size_t ASize = size_t(ARows) * AP.RowBytes;
    const int64_t AOffset = StartPosition + AOffsets[AP.StripIndex];
    // Cleared for each strip, so data that unpack short leave zeros, not rows of the strip before.
    AStrip.assign(ASize, 0);
    if (ADecoder) {
      const int64_t ALeft = std::max<int64_t>(0, Stream.Size() - AOffset);
      // The count is cut to what the file holds after the offset; an offset past the end leaves 0
      // bytes to decode.
      const size_t ACount = std::min<int64_t>(AP.StripIndex < ACounts.size() ? ACounts[AP.StripIndex] : 0, ALeft);
      APacked.assign(ACount, 0);
      Stream.SetPosition(AOffset);
      Stream.ReadBuffer(APacked.data(), static_cast<int64_t>(ACount));
      const uint8_t* AS = APacked.data();
      uint8_t* AD = AStrip.data();
      ADecoder->DecodeBlock(AS, AD, static_cast<int>(ACount), static_cast<int>(ASize));
    } else {
      Stream.SetPosition(AOffset);
      // The stored byte count is not used here: the size of a verbatim strip follows from its
      // rows.
      Stream.ReadBuffer(AStrip.data(), static_cast<int64_t>(ASize));
    }
    // Prediction is undone on the packed samples before ConvertRow changes their order or depth,
    // and starts afresh in each row.
    for (uint32_t ARow = 0; ARow < ARows; ++ARow) {
      uint8_t* ARowData = AStrip.data() + size_t(ARow) * AP.RowBytes;
      if (AP.Predictor == 2 && ACompressed && ABits == 16) {
        // Differences of 16-bit samples, in the file's byte order.
        const int AStep = std::max<int>(1, AP.SamplesPerPixel);
        const bool ABig = (AP.Flags & ifBigEndian) != 0;
        auto AGet = [&](size_t I) {
          const uint8_t* AQ = ARowData + 2 * I;
          return ABig ? uint16_t(AQ[0] << 8 | AQ[1]) : uint16_t(AQ[0] | AQ[1] << 8);
        };
        // Runs left to right, as each sum needs the restored sample of the pixel before. Stored
        // 1000, 5, 65535 in one channel become 1000, 1005, 1004, because the sums wrap at 65536.
        for (size_t AI = AStep; AI < size_t(W) * AStep; ++AI) {
          const uint16_t AV = static_cast<uint16_t>(AGet(AI) + AGet(AI - AStep));
          uint8_t* AQ = ARowData + 2 * AI;
          // Written back in the file's order, since ConvertRow still expects to swap the bytes.
          AQ[ABig ? 0 : 1] = static_cast<uint8_t>(AV >> 8), AQ[ABig ? 1 : 0] = static_cast<uint8_t>(AV);
        }
      } else if (AP.Predictor == 2 && ACompressed && ABits == 8) {
        // The first pixel is stored whole, so only W - 1 pixels carry differences.
        if (AP.SamplesPerPixel == 3)
          UndoDifferences3(ARowData, W - 1);
        else if (AP.SamplesPerPixel == 4)
          UndoDifferences4(ARowData, W - 1);
        else if (AP.SamplesPerPixel <= 1)
          UndoDifferences1(ARowData, W - 1);
        else
          // Grey with alpha and other sample counts: each sample follows
          // the same sample of the pixel before.
          for (size_t AI = AP.SamplesPerPixel; AI < size_t(W) * AP.SamplesPerPixel; ++AI)
            ARowData[AI] = static_cast<uint8_t>(ARowData[AI] + ARowData[AI - AP.SamplesPerPixel]);
      }
      ConvertRow(ARowData, AP.RowsDone, W);
      ++AP.RowsDone;
      RowProgress(AP.RowsDone, H);
    }
  }
  EndStage();
}

// ---- DOS EPS ----------------------------------------------------------------

namespace {

// The seven numbers fill 28 of the 30 header bytes; the last two are read but not kept.
struct TEPSHeader {
  uint32_t Magic, PostScriptOffset, PostScriptLength, MetafileOffset, MetafileLength, TIFFOffset, TIFFLength;
};

// These numbers are little-endian whatever the order of the TIFF inside, so BigEndian is not
// consulted. Success leaves the stream just behind the header.
bool ReadEPSHeader(TStream& Stream, TEPSHeader& H) {
  uint8_t AB[30];
  if (Stream.Read(AB, 30) != 30) return false;
  auto AL = [&](int O) {
    return uint32_t(AB[O]) | uint32_t(AB[O + 1]) << 8 | uint32_t(AB[O + 2]) << 16 | uint32_t(AB[O + 3]) << 24;
  };
  H = {AL(0), AL(4), AL(8), AL(12), AL(16), AL(20), AL(24)};
  return true;
}

}  // namespace

// Accepts only files with a TIFF preview; one with PostScript or a metafile alone is turned down.
// The position is restored.
bool TEPSGraphic::IsFormatStream(TStream& Stream) {
  const int64_t APos = Stream.Position();
  if (Stream.Size() - APos <= 30) return false;
  TEPSHeader AH;
  const bool AResult =
      ReadEPSHeader(Stream, AH) && AH.Magic == 0xC6D3D0C5 && APos + 30 < int64_t(AH.TIFFOffset) && AH.TIFFLength > 0;
  Stream.SetPosition(APos);
  return AResult;
}

void TEPSGraphic::LoadFromStream(TStream& Stream) {
  const int64_t AStart = Stream.Position();
  TEPSHeader AH{};
  if (!ReadEPSHeader(Stream, AH) || AH.Magic != 0xC6D3D0C5 || AH.TIFFLength == 0 || AH.TIFFOffset < 30)
    RaiseInvalidGraphicFmt(gesInvalidImage, {"EPS"});
  // The inherited loader takes this position as its StartPosition, which makes the offsets inside
  // the preview count from the preview's own header rather than from the EPS file.
  Stream.SetPosition(AStart + AH.TIFFOffset);
  TTIFFGraphic::LoadFromStream(Stream);
}

const TGraphicClassInfo TTIFFGraphicClass{"TTIFFGraphic",
                                          [] { return std::unique_ptr<TGraphic>(std::make_unique<TTIFFGraphic>()); }};
const TGraphicClassInfo TEPSGraphicClass{"TEPSGraphic",
                                         [] { return std::unique_ptr<TGraphic>(std::make_unique<TEPSGraphic>()); }};

}  // namespace vindral
