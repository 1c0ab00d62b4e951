/*
 * Reads DICOM data sets: a walk over the elements gathers tags and the image description in a
 * TDICOMContext, then the pixel data it found becomes a bitmap. ReadDICOMStream loads the stream,
 * runs ParseDataSet and, unless only parameters are wanted, DecodePixels, which picks the native,
 * run-length, lossless JPEG or JPEG/JPEG 2000 path. The walk has to come first, because the
 * decoders take size, depth, palettes and byte order from the context. Gray samples may then be
 * rescaled, windowed and inverted. Decoding failures gather in Failed and FailText, which
 * ReadDICOMStream reports.
 */
#include "imaging/formats/DICOMCodec.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/codec/ImageCodec.h"
#include "imaging/formats/CodecHelpers.h"
#include "imaging/formats/DICOMDictionary.h"
#include "imaging/formats/DICOMLosslessJPEG.h"
#include "imaging/formats/J2000Codec.h"
#include "imaging/formats/jpeg/JPEGCodec.h"
#include "imaging/io/IOMessages.h"
#include "imaging/io/IOParamsVals.h"
#include "imaging/model/PxStreams.h"

namespace vindral {

// Binary search over a key of group and element, so 0028,0010 is looked up as 0x00280010.
// DICOMDictionary must stay sorted ascending by that key, or entries become unreachable. A tag not
// found gives the lower-case "xs", which no explicit header can yield.
const char* DICOMLookupVR(uint16_t Group, uint16_t Element) {
  int ALow = 0, AHigh = DICOMDictionarySize - 1;
  const uint32_t AKey = uint32_t(Group) << 16 | Element;
  while (ALow <= AHigh) {
    const int AMid = (ALow + AHigh) / 2;
    const uint32_t AM = uint32_t(DICOMDictionary[AMid].Group) << 16 | DICOMDictionary[AMid].Element;
    if (AM == AKey) return DICOMDictionary[AMid].VR;
    if (AM < AKey)
      ALow = AMid + 1;
    else
      AHigh = AMid - 1;
  }
  return "xs";
}

namespace {

// The length field of all ones: the value has no stated size and is closed by a delimiter. In the
// pixel element it marks encapsulated data.
constexpr uint32_t kUndefined = 0xFFFFFFFF;
// Compared as whole strings after TrimValue has removed the padding; several of them are prefixes
// of others, so a prefix test would mix them up.
const char kExplicitLE[] = "1.2.840.10008.1.2.1", kImplicitLE[] = "1.2.840.10008.1.2",
           kExplicitBE[] = "1.2.840.10008.1.2.2", kDeflated[] = "1.2.840.10008.1.2.1.99",
           kRLE[] = "1.2.840.10008.1.2.5", kBaseline[] = "1.2.840.10008.1.2.4.50",
           kExtended[] = "1.2.840.10008.1.2.4.51", kLossless[] = "1.2.840.10008.1.2.4.57",
           kLosslessSV1[] = "1.2.840.10008.1.2.4.70", kJ2KLossless[] = "1.2.840.10008.1.2.4.90",
           kJ2K[] = "1.2.840.10008.1.2.4.91";

// Inflated data sets may not grow beyond this many times their size (plus a
// fixed allowance): a deflate stream packs at most about 1000:1.
constexpr int64_t kInflateLimit = 1100;

// One palette channel. First is the stored value that maps to entry 0, and Bits is the entry width
// that At8 uses to choose its scaling.
struct TLUT {
  std::vector<uint16_t> Data;
  int First = 0, Bits = 16;
  // Indexes outside the table take its first or last entry.
  uint16_t At(int V) const {
    if (Data.empty()) return 0;
    // With First 100 and 50 entries, a value of 90 gives -10 and takes entry 0, while 200 gives
    // 100 and takes entry 49. The 64-bit difference cannot overflow.
    const int64_t AI = std::clamp<int64_t>(int64_t(V) - First, 0, int64_t(Data.size()) - 1);
    return Data[size_t(AI)];
  }
  // Entries wider than 8 bits are divided by 257, which takes the full 16-bit range exactly onto
  // 0..255: 65535 / 257 = 255.
  uint8_t At8(int V) const { return uint8_t(Bits <= 8 ? std::min<int>(At(V), 255) : At(V) / 257); }
};

// Everything the walk learns and the decoders need. The defaults stand for elements the data set
// leaves out.
struct TDICOMContext {
  TIOParamsVals& Params;
  const TProgressRec& Progress;
  std::vector<uint8_t> Data = {};  // the data set (inflated when deflated)
  bool LittleEndian = true;
  std::string TransferSyntax = {};
  int SamplesPerPixel = 1, PlanarConfiguration = 0, NumberOfFrames = 1, PixelRepresentation = 0;
  int Columns = 0, Rows = 0, BitsAllocated = 0, BitsStored = 0, BytesPerSample = 0;
  std::string Photometric = {};
  TLUT LUT[3] = {};
  // A centre or width of -1 means that no window was given; ScaleGray then stretches the frame's
  // own range.
  double WindowCenter = -1, WindowWidth = -1, RescaleIntercept = 0, RescaleSlope = 1;
  bool HasPixelData = false;
  // An offset and not a pointer, counted in Data as it is after inflation, since Data is replaced
  // while a deflated set is being parsed.
  size_t PixelStart = 0;
  uint32_t PixelLength = 0;
  bool Failed = false;
  // What the user reads when Failed: most failures are data that ends
  // before its values do; a coding the reader does not decode says so.
  const char* FailText = kMsgTruncatedFile;

  // Neither this nor U32 checks the range: the caller must know that the bytes at P exist. The
  // value is put together as little-endian first and Swap then reverses it for big-endian data.
  uint16_t U16(size_t P, bool Swap) const {
    const uint16_t AV = uint16_t(Data[P] | Data[P + 1] << 8);
    return Swap ? uint16_t(AV >> 8 | AV << 8) : AV;
  }
  uint32_t U32(size_t P, bool Swap) const {
    const uint32_t AV = GetLE32(&Data[P]);
    return Swap ? __builtin_bswap32(AV) : AV;
  }
  bool Monochrome1() const {
    // Spaces and NUL padding are dropped and case is ignored, so a padded or lower-case value is
    // still recognised.
    std::string AP;
    for (char AC : Photometric)
      if (AC != ' ' && AC != '\0') AP += char(std::toupper(static_cast<unsigned char>(AC)));
    return AP == "MONOCHROME1";
  }
  bool Palette() const { return Photometric.rfind("PALETTE COLOR", 0) == 0; }
};

// Text values are padded to an even length with a space or a NUL. The text is cut at the first
// NUL, then stripped of spaces at both ends; a value of nothing but spaces becomes empty.
std::string TrimValue(const uint8_t* P, size_t N) {
  std::string AS(reinterpret_cast<const char*>(P), N);
  const size_t AZero = AS.find('\0');
  if (AZero != std::string::npos) AS.resize(AZero);
  const size_t AA = AS.find_first_not_of(' '), AB = AS.find_last_not_of(' ');
  return AA == std::string::npos ? std::string() : AS.substr(AA, AB - AA + 1);
}

// Takes the first of several values separated by backslashes, so "40\80" gives 40, and accepts a
// decimal comma. Text without a number gives -1.
double FirstDecimal(const std::string& Text) {
  std::string AS = Text.substr(0, Text.find('\\'));
  std::replace(AS.begin(), AS.end(), ',', '.');
  char* AEnd = nullptr;
  const double AV = std::strtod(AS.c_str(), &AEnd);
  return AEnd == AS.c_str() ? -1 : AV;
}

bool Inflate(const uint8_t* Src, size_t Size, std::vector<uint8_t>& Out) {
  z_stream AZ{};
  // Negative window bits select a raw deflate stream, without zlib header or checksum, which is
  // how DICOM stores a deflated data set.
  if (inflateInit2(&AZ, -15) != Z_OK) return false;
  // For 1 MiB of input the limit is 1100 + 16 = 1116 MiB; larger inputs stop at 2 GiB. It is
  // tested after a chunk is appended, so Out can pass it by at most 64 KiB before the loop ends in
  // failure.
  const size_t ALimit = size_t(std::min<int64_t>(int64_t(Size) * kInflateLimit + (16 << 20), int64_t(1) << 31));
  AZ.next_in = const_cast<Bytef*>(Src);
  AZ.avail_in = uInt(Size);
  std::vector<uint8_t> AChunk(1 << 16);
  int AR = Z_OK;
  while (AR == Z_OK) {
    AZ.next_out = AChunk.data();
    AZ.avail_out = uInt(AChunk.size());
    AR = inflate(&AZ, Z_NO_FLUSH);
    Out.insert(Out.end(), AChunk.data(), AChunk.data() + (AChunk.size() - AZ.avail_out));
    if (Out.size() > ALimit) AR = Z_MEM_ERROR;
    if (AR == Z_BUF_ERROR && AZ.avail_in == 0) break;
  }
  inflateEnd(&AZ);
  // Z_BUF_ERROR means that zlib could make no more progress, as when the input is cut off. What
  // was inflated up to there is kept, and ParseDataSet judges whether its values are complete.
  return AR == Z_STREAM_END || AR == Z_BUF_ERROR;
}

// In an explicit header these types have two reserved bytes and a 32-bit length, so the value
// starts 12 bytes in; the other types have a 16-bit length and start at 8.
bool FourByteLength(const char* VR) {
  static const char* const KLong[] = {"OB", "OW", "OF", "SQ", "UT", "UN", "OD", "OL", "UC", "UR", "OV", "SV", "UV"};
  for (const char* AL : KLong)
    if (VR[0] == AL[0] && VR[1] == AL[1]) return true;
  return false;
}

// The element walk. Only elements outside sequences set the image's
// context: an icon image inside a sequence must not replace it.
void ParseDataSet(TDICOMContext& C, size_t Start) {
  // P stands on an element header at the top of the loop, and each pass moves it on by 8 bytes or
  // more, except the single restart after inflation. That is what makes the loop end.
  size_t P = Start;
  int ADepth = 0;
  bool AInflated = false;
  // Eight bytes are the shortest header, so a shorter tail is ignored instead of failing the read.
  while (P + 8 <= C.Data.size()) {
    uint16_t AG = C.U16(P, false), AE = C.U16(P + 2, false);
    // Group 2 is little-endian in every file, even when the data set behind it is big-endian.
    if (!C.LittleEndian && AG != 2) {
      AG = uint16_t(AG >> 8 | AG << 8);
      AE = uint16_t(AE >> 8 | AE << 8);
    }
    // A deflated data set starts behind the file meta group.
    if (AG != 2 && C.TransferSyntax == kDeflated && !AInflated) {
      std::vector<uint8_t> AOut;
      if (!Inflate(C.Data.data() + P, C.Data.size() - P, AOut)) {
        C.Failed = true;
        return;
      }
      // From here on positions refer to the inflated data, so the walk restarts at 0. AInflated
      // keeps the next pass from inflating the result again, because TransferSyntax still names
      // the deflated form.
      C.Data = std::move(AOut);
      P = 0;
      AInflated = true;
      continue;
    }
    const bool ASwap = !C.LittleEndian && AG != 2;
    const char* ADictVR = DICOMLookupVR(AG, AE);
    char AVR[3] = {ADictVR[0], ADictVR[1], 0};
    const uint8_t AB0 = C.Data[P + 4], AB1 = C.Data[P + 5];
    // Items and delimiters of group FFFE have no type letters, only a tag and a 32-bit length,
    // even in explicit data.
    const bool AItem = AG == 0xFFFE;
    // Explicit or implicit form is decided per element by two capital letters behind the tag, not
    // by the transfer syntax. Data sets without a file meta group can therefore be read too.
    const bool AExplicit = !AItem && (AG == 2 || (AB0 >= 'A' && AB0 <= 'Z' && AB1 >= 'A' && AB1 <= 'Z'));
    uint32_t ALength;
    size_t AValue;
    if (AExplicit) {
      AVR[0] = char(AB0);
      AVR[1] = char(AB1);
      if (FourByteLength(AVR)) {
        // The loop's test covers 8 bytes; the long header needs 12. This also keeps AValue within
        // Data, so that the subtractions from Data.size() below cannot wrap.
        if (P + 12 > C.Data.size()) {
          C.Failed = true;
          return;
        }
        ALength = C.U32(P + 8, ASwap);
        AValue = P + 12;
      } else {
        ALength = C.U16(P + 6, ASwap);
        AValue = P + 8;
      }
    } else {
      ALength = C.U32(P + 4, ASwap);
      AValue = P + 8;
    }
    const std::string AVRText(AVR, 2);
    // The walk ends at the image's own pixel data, so elements behind it are not recorded. Its
    // length is left unchecked here; DecodeNative and FrameFragments test the range they use.
    if (AG == 0x7FE0 && AE == 0x0010 && ADepth == 0) {
      C.HasPixelData = true;
      C.PixelStart = AValue;
      C.PixelLength = ALength;
      return;
    }
    if (AItem) {
      // Depth counts open sequences and open items of undefined length. A sequence and its item
      // raise it to 2, and the two delimiters E00D and E0DD bring it back to 0. The test against 0
      // lets stray delimiters pass without effect.
      if (AE == 0xE000 && ALength == kUndefined) ++ADepth;
      if ((AE == 0xE00D || AE == 0xE0DD) && ADepth > 0) --ADepth;
      // An item of defined length is kept whole as the value.
      if (AE == 0xE000 && ALength != kUndefined) {
        // Written as a subtraction so that a huge length cannot overflow the sum AValue + ALength.
        if (ALength > C.Data.size() - AValue) {
          C.Failed = true;
          return;
        }
        C.Params.DICOM_Tags.AddTag(AG, AE, "", &C.Data[AValue], ALength);
        P = AValue + ALength;
      } else {
        C.Params.DICOM_Tags.AddTag(AG, AE, "", nullptr, 0);
        P = AValue;
      }
      continue;
    }
    if (ALength == kUndefined) {
      // A sequence (or encapsulated data inside one): its items follow.
      ++ADepth;
      C.Params.DICOM_Tags.AddTag(AG, AE, AVRText, nullptr, 0);
      P = AValue;
      continue;
    }
    // A value that runs past the data ends the read.
    if (ALength > C.Data.size() - AValue) {
      C.Failed = true;
      return;
    }
    const uint8_t* AV = &C.Data[AValue];
    // Recorded before the depth test: elements nested in open sequences appear among the tags too,
    // but do not reach the context.
    C.Params.DICOM_Tags.AddTag(AG, AE, AVRText, AV, ALength);
    P = AValue + ALength;
    if (ADepth > 0) continue;
    // Reads the value's first number: 32 bits for UL and SL, else 16. Only SS is sign-extended, so
    // 0xFFFE gives -2 there and 65534 for US. One byte counts as itself and an empty value as 0.
    auto ANumber = [&]() -> int {
      if (ALength >= 4 && (AVRText == "UL" || AVRText == "SL")) return int(C.U32(AValue, ASwap));
      if (ALength >= 2) {
        const uint16_t AW = C.U16(AValue, ASwap);
        return AVRText == "SS" ? int(int16_t(AW)) : int(AW);
      }
      return ALength == 1 ? AV[0] : 0;
    };
    if (AG == 2 && AE == 0x0010) {
      C.TransferSyntax = TrimValue(AV, ALength);
      // Takes effect for the groups behind the file meta group, as group 2 is read without
      // swapping.
      if (C.TransferSyntax == kExplicitBE) C.LittleEndian = false;
    } else if (AG == 0x0028) {
      switch (AE) {
        case 0x0002:
          C.SamplesPerPixel = ANumber();
          break;
        case 0x0004:
          C.Photometric = TrimValue(AV, ALength);
          break;
        case 0x0006:
          C.PlanarConfiguration = ANumber();
          break;
        case 0x0008: {
          char* AEnd = nullptr;
          const std::string AT = TrimValue(AV, ALength);
          const long AN = std::strtol(AT.c_str(), &AEnd, 10);
          // The frame count is stored as decimal text and must parse to its end. "12" gives 12;
          // "12a", an empty value, 0, negative numbers and anything from 2^24 up give 1, so
          // NumberOfFrames is never below 1.
          C.NumberOfFrames = AEnd && *AEnd == 0 && !AT.empty() && AN > 0 && AN < (1 << 24) ? int(AN) : 1;
          break;
        }
        case 0x0010:
          C.Rows = ANumber();
          break;
        case 0x0011:
          C.Columns = ANumber();
          break;
        case 0x0100:
        case 0x0101: {
          const int AN = ANumber();
          (AE == 0x0100 ? C.BitsAllocated : C.BitsStored) = AN;
          // Whichever of the two depths arrives first also stands in for the other until that one
          // has its own element.
          if (C.BitsAllocated == 0) C.BitsAllocated = AN;
          if (C.BitsStored == 0) C.BitsStored = AN;
          // Whole bytes that hold the wider of the two: 16 allocated with 12 stored gives 2. The
          // maximum also includes the earlier result, so the order of the elements does not
          // matter.
          C.BytesPerSample = std::max({C.BytesPerSample, (C.BitsAllocated + 7) / 8, (C.BitsStored + 7) / 8});
          break;
        }
        case 0x0103:
          C.PixelRepresentation = ANumber();
          break;
        case 0x1050:
        case 0x1051:
        case 0x1052:
        case 0x1053: {
          const double AD = FirstDecimal(TrimValue(AV, ALength));
          if (AE == 0x1050) C.WindowCenter = AD == 0 ? -1 : AD;
          if (AE == 0x1051) C.WindowWidth = AD;
          if (AE == 0x1052) C.RescaleIntercept = AD;
          if (AE == 0x1053) C.RescaleSlope = AD;
          break;
        }
        case 0x1101:
        case 0x1102:
        case 0x1103:
          if (ALength >= 6) {
            // Entries (0 meaning 65536), first value mapped, bits per entry.
            TLUT& AL = C.LUT[AE - 0x1101];
            const int ACount = C.U16(AValue, ASwap);
            AL.Data.assign(size_t(ACount ? ACount : 65536), 0);
            // Relies on PixelRepresentation (0103) having been read earlier, which holds for tags
            // in ascending order. For signed pixels, 0xFF00 is a first value of -256.
            AL.First = C.PixelRepresentation == 1 ? int16_t(C.U16(AValue + 2, ASwap)) : C.U16(AValue + 2, ASwap);
            AL.Bits = C.U16(AValue + 4, ASwap);
          }
          break;
        case 0x1201:
        case 0x1202:
        case 0x1203: {
          TLUT& AL = C.LUT[AE - 0x1201];
          // Palette data without a descriptor sets its own size and keeps the default first value
          // 0 and 16 bits.
          if (AL.Data.empty()) AL.Data.assign(ALength / 2, 0);
          // Stops at the shorter of table and data: surplus words are dropped, and entries without
          // data stay 0.
          for (size_t AI = 0; AI < AL.Data.size() && 2 * AI + 1 < ALength; ++AI)
            AL.Data[AI] = C.U16(AValue + 2 * AI, ASwap);
          break;
        }
        default:
          break;
      }
    }
  }
}

// ---- rescale, window and range -----------------------------------------------------

// The map from stored values to the output range: rescale, then the window
// when there is one, else the frame's own range stretched to the whole
// output.
template <class TValue>
void ScaleGray(TDICOMContext& C, std::vector<TValue*>& Rows, int Width, int Max) {
  // Builds a table with one output per raw sample value and then replaces the samples in place, so
  // the arithmetic runs once per level and not once per pixel. Rows may hold interleaved channels;
  // Width counts samples.
  const bool AWindow = C.WindowCenter != -1 && C.WindowWidth != -1 && C.WindowWidth >= 1;
  const double ACenter = C.WindowCenter, AWidthW = C.WindowWidth;
  // Centre 40 and width 400 give the limits -160 and 239: values at or beyond them become 0 or
  // Max, and 40 itself maps to 128 of 255. With width 1 both limits coincide, so the division by
  // width - 1 below is never reached.
  const double ALo = std::nearbyint(ACenter - 0.5 - (AWidthW - 1) / 2),
               AHi = std::nearbyint(ACenter - 0.5 + (AWidthW - 1) / 2);
  const bool ASigned = C.PixelRepresentation == 1;
  // Limited to the sample type so that the shifts below stay within its width.
  const int ABits = std::clamp(C.BitsStored, 1, int(sizeof(TValue) * 8));
  const uint32_t AMask = ABits >= 32 ? 0xFFFFFFFFu : (1u << ABits) - 1;
  auto AStored = [&](uint32_t Raw) -> int64_t {
    const uint32_t AV = Raw & AMask;
    // Two's complement in ABits bits: with 12 signed bits, 0xFFF becomes 4095 - 4096 = -1. Bits
    // above the stored ones have been masked off already.
    if (ASigned && (AV >> (ABits - 1)) & 1) return int64_t(AV) - (int64_t(1) << ABits);
    return AV;
  };
  const size_t ALevels = size_t(1) << (sizeof(TValue) * 8);
  std::vector<double> AValues(ALevels);
  for (size_t AI = 0; AI < ALevels; ++AI)
    AValues[AI] = double(AStored(uint32_t(AI))) * C.RescaleSlope + C.RescaleIntercept;
  std::vector<TValue> AMap(ALevels);
  if (AWindow) {
    for (size_t AI = 0; AI < ALevels; ++AI) {
      const double AV = AValues[AI];
      double AOut = AV <= ALo ? 0 : AV >= AHi ? Max : ((AV - (ACenter - 0.5)) / (AWidthW - 1) + 0.5) * Max;
      AMap[AI] = TValue(std::clamp(std::nearbyint(AOut), 0.0, double(Max)));
    }
  } else {
    // Just the levels that occur in the frame count for the range. Minimum and maximum are taken
    // after the rescale, so a negative slope works as well.
    std::vector<bool> AUsed(ALevels, false);
    for (TValue* ARow : Rows)
      for (int AX = 0; AX < Width; ++AX) AUsed[ARow[AX]] = true;
    double AMin = 0, AMaxV = 0;
    bool AAny = false;
    for (size_t AI = 0; AI < ALevels; ++AI)
      if (AUsed[AI]) {
        AMin = AAny ? std::min(AMin, AValues[AI]) : AValues[AI];
        AMaxV = AAny ? std::max(AMaxV, AValues[AI]) : AValues[AI];
        AAny = true;
      }
    // A frame of 100 to 300 maps 200 to 127.5, rounded to 128, for Max 255. A frame of one single
    // value has no span and maps to 0, which avoids a division by zero.
    const double ASpan = AMaxV - AMin;
    for (size_t AI = 0; AI < ALevels; ++AI)
      AMap[AI] =
          ASpan > 0 ? TValue(std::clamp(std::nearbyint((AValues[AI] - AMin) / ASpan * Max), 0.0, double(Max))) : 0;
  }
  // MONOCHROME1 shows its lowest value as white, so the finished output is reversed, after window
  // or stretch.
  const bool AInvert = C.Monochrome1();
  for (TValue* ARow : Rows)
    for (int AX = 0; AX < Width; ++AX) ARow[AX] = AInvert ? TValue(Max - AMap[ARow[AX]]) : AMap[ARow[AX]];
}

// Collects the row pointers and passes them to ScaleGray with the matching sample type. In a
// px24RGB bitmap the three bytes of a pixel are treated as separate samples that share one map.
void ScaleBitmap(TDICOMContext& C, TPxBitmap& B) {
  const int AH = B.Height();
  if (B.PixelFormat() == px16g) {
    std::vector<uint16_t*> ARows;
    for (int AY = 0; AY < AH; ++AY) ARows.push_back(reinterpret_cast<uint16_t*>(B.Scanline(AY)));
    ScaleGray<uint16_t>(C, ARows, B.Width(), 65535);
  } else {
    const int AW = B.PixelFormat() == px24RGB ? B.Width() * 3 : B.Width();
    std::vector<uint8_t*> ARows;
    for (int AY = 0; AY < AH; ++AY) ARows.push_back(B.Scanline(AY));
    // 8-bit data decoded by a codec holds the samples as stored.
    const int ABits = C.BitsStored;
    // ScaleGray reads the depth from the context, so it is lowered for this call and then put
    // back.
    C.BitsStored = std::min(ABits, 8);
    ScaleGray<uint8_t>(C, ARows, AW, 255);
    C.BitsStored = ABits;
  }
}

// Used for 8-bit native gray, which does not pass through ScaleGray. The complement equals 255 -
// v, so 0x10 becomes 0xEF.
void InvertIfMonochrome1(TDICOMContext& C, TPxBitmap& B) {
  if (!C.Monochrome1()) return;
  for (int AY = 0; AY < B.Height(); ++AY) {
    uint8_t* AR = B.Scanline(AY);
    for (int AX = 0; AX < B.RowLen(); ++AX) AR[AX] = uint8_t(~AR[AX]);
  }
}

// ---- pixel data ------------------------------------------------------------------

// The fragments of encapsulated pixel data that make up frame Index.
bool FrameFragments(TDICOMContext& C, int Index, std::vector<uint8_t>& Out) {
  size_t P = C.PixelStart;
  // Reads an item header at P and leaves P on the item's value. It fails on any other tag and on a
  // length that runs past the data, so callers may read Length bytes from P.
  auto AItem = [&](uint32_t& Length) {
    if (P + 8 > C.Data.size()) return false;
    const uint16_t AG = C.U16(P, !C.LittleEndian), AE = C.U16(P + 2, !C.LittleEndian);
    Length = C.U32(P + 4, !C.LittleEndian);
    if (AG != 0xFFFE || AE != 0xE000) return false;
    P += 8;
    return Length <= C.Data.size() - P;
  };
  uint32_t ATableLength = 0;
  // The first item is the offset table. It must be present but may be empty, which leaves AOffsets
  // empty.
  if (!AItem(ATableLength)) return false;
  std::vector<uint32_t> AOffsets;
  for (uint32_t AI = 0; AI + 4 <= ATableLength; AI += 4) AOffsets.push_back(C.U32(P + AI, !C.LittleEndian));
  P += ATableLength;
  // Table offsets count from the header of the first fragment, so this position is their zero; a
  // fragment's Offset below likewise points at its header, and Start at its bytes.
  const size_t AFirst = P;
  struct TFragment {
    size_t Offset, Start;
    uint32_t Length;
  };
  std::vector<TFragment> AFragments;
  // A missing end delimiter is accepted when the data simply ends, but a damaged or cut fragment
  // fails the frame.
  while (P + 8 <= C.Data.size()) {
    if (C.U16(P, !C.LittleEndian) == 0xFFFE && C.U16(P + 2, !C.LittleEndian) == 0xE0DD) break;
    uint32_t ALength = 0;
    const size_t AAt = P;
    if (!AItem(ALength)) return false;
    AFragments.push_back({AAt - AFirst, P, ALength});
    P += ALength;
  }
  if (AFragments.empty()) return false;
  // With an offset table a frame is every fragment from its offset to the
  // next frame's; without one, all fragments of a single frame, or one per frame.
  std::vector<const TFragment*> AMine;
  // The table is trusted only when it has an entry for each frame. With offsets 0, 1008 and 3000,
  // frame 1 takes the fragments from 1008 up to but not including 3000, and frame 2 takes the
  // rest.
  if (AOffsets.size() >= size_t(C.NumberOfFrames) && size_t(Index) < AOffsets.size()) {
    const uint64_t AFrom = AOffsets[size_t(Index)];
    const uint64_t ATo = size_t(Index) + 1 < AOffsets.size() ? AOffsets[size_t(Index) + 1] : UINT64_MAX;
    for (const TFragment& AF : AFragments)
      if (AF.Offset >= AFrom && AF.Offset < ATo) AMine.push_back(&AF);
  } else if (C.NumberOfFrames == 1) {
    for (const TFragment& AF : AFragments) AMine.push_back(&AF);
  } else if (size_t(Index) < AFragments.size()) {
    AMine.push_back(&AFragments[size_t(Index)]);
  }
  if (AMine.empty()) return false;
  for (const TFragment* AF : AMine) Out.insert(Out.end(), &C.Data[AF->Start], &C.Data[AF->Start] + AF->Length);
  return true;
}

// PackBits; returns False when the data ended first.
bool DecodeRLESegment(const uint8_t* Src, size_t Size, uint8_t* Dest, size_t Count) {
  // A control byte n >= 0 copies the next n + 1 bytes, -1 to -127 repeats the next byte 1 - n
  // times, and -128 does nothing. FE 07 is n = -2 and writes 07 three times.
  size_t AI = 0, AO = 0;
  while (AO < Count) {
    if (AI >= Size) return false;
    const int AN = int8_t(Src[AI++]);
    if (AN >= 0) {
      // A run that reaches past Count is cut there, so Dest never receives more than Count bytes.
      const size_t ALen = std::min<size_t>(size_t(AN) + 1, Count - AO);
      if (AI + ALen > Size) return false;
      std::memcpy(Dest + AO, Src + AI, ALen);
      AI += size_t(AN) + 1;
      AO += ALen;
    } else if (AN != -128) {
      if (AI >= Size) return false;
      const size_t ALen = std::min<size_t>(size_t(1 - AN), Count - AO);
      std::memset(Dest + AO, Src[AI++], ALen);
      AO += ALen;
    }
  }
  return true;
}

bool DecodeRLE(TDICOMContext& C, const std::vector<uint8_t>& Frag, TPxBitmap& B) {
  // The frame starts with a header of 64 bytes: the number of segments and 15 offsets, each a
  // little-endian 32-bit value. Hence also the limit of 15 below.
  if (Frag.size() < 64) return false;
  const uint32_t ASegments = GetLE32(Frag.data());
  if (ASegments == 0 || ASegments > 15) return false;
  const size_t APixels = size_t(C.Columns) * size_t(C.Rows);
  // A PackBits run of two bytes gives at most 128: segments larger than the
  // fragment can hold are refused before they are allocated.
  if (APixels / 64 * ASegments > Frag.size()) return false;
  std::vector<std::vector<uint8_t>> ASeg(ASegments, std::vector<uint8_t>(APixels));
  for (uint32_t AS = 0; AS < ASegments; ++AS) {
    // Offsets count from the start of the header. A segment may read up to the frame's end, as
    // decoding stops once it has one byte per pixel.
    const uint32_t AOff = GetLE32(Frag.data() + 4 + 4 * AS);
    if (AOff >= Frag.size() || !DecodeRLESegment(Frag.data() + AOff, Frag.size() - AOff, ASeg[AS].data(), APixels))
      return false;
  }
  const int AW = C.Columns;
  if (C.SamplesPerPixel == 1 && C.BitsStored <= 8) {
    const bool APal = C.Palette();
    if (!B.Allocate(AW, C.Rows, APal ? px24RGB : px8g)) return false;
    for (int AY = 0; AY < C.Rows; ++AY) {
      uint8_t* AR = B.Scanline(AY);
      const uint8_t* AS = &ASeg[0][size_t(AY) * AW];
      for (int AX = 0; AX < AW; ++AX) {
        if (APal) {
          // A px24RGB row holds blue, green, red, so the red table goes to byte 2.
          AR[3 * AX + 2] = C.LUT[0].At8(AS[AX]);
          AR[3 * AX + 1] = C.LUT[1].At8(AS[AX]);
          AR[3 * AX] = C.LUT[2].At8(AS[AX]);
        } else {
          AR[AX] = AS[AX];
        }
      }
    }
    // Palette pixels already have their final colours; rescale and window apply to gray values
    // alone.
    if (!APal) ScaleBitmap(C, B);
  } else if (C.SamplesPerPixel == 1 && C.BitsStored <= 16 && ASegments >= 2) {
    if (!B.Allocate(AW, C.Rows, px16g)) return false;
    for (int AY = 0; AY < C.Rows; ++AY) {
      // The first segment holds the high bytes and the second the low ones: 0x12 and 0x34 make
      // 0x1234.
      auto* AR = reinterpret_cast<uint16_t*>(B.Scanline(AY));
      for (int AX = 0; AX < AW; ++AX)
        AR[AX] = uint16_t(ASeg[0][size_t(AY) * AW + AX] << 8 | ASeg[1][size_t(AY) * AW + AX]);
    }
    ScaleBitmap(C, B);
  } else if (C.SamplesPerPixel == 3 && C.BitsStored <= 8 && ASegments >= 3) {
    if (!B.Allocate(AW, C.Rows, px24RGB)) return false;
    for (int AY = 0; AY < C.Rows; ++AY) {
      uint8_t* AR = B.Scanline(AY);
      for (int AX = 0; AX < AW; ++AX)
        for (int AK = 0; AK < 3; ++AK) AR[3 * AX + 2 - AK] = ASeg[size_t(AK)][size_t(AY) * AW + AX];
    }
  }
  return true;
}

bool DecodeNative(TDICOMContext& C, int Index, TPxBitmap& B) {
  // 64-bit values, because rows times columns times sample size can exceed 32 bits.
  const int64_t AW = C.Columns, AH = C.Rows, ASpp = C.SamplesPerPixel, ABps = std::max(C.BytesPerSample, 1);
  // Two 12-bit samples share three bytes, rounded up for an odd count: 3 pixels take (9 + 1) / 2 =
  // 5 bytes.
  const bool APacked12 = C.BitsStored == 12 && C.BitsAllocated == 12 && ASpp == 1 && !C.Palette();
  const int64_t AFrameBytes = APacked12 ? (AW * AH * 3 + 1) / 2 : AW * AH * ASpp * ABps;
  // Native frames lie back to back without padding, so the index times the frame size finds the
  // frame.
  const int64_t AStart = int64_t(C.PixelStart) + int64_t(Index) * AFrameBytes;
  // The whole frame must be there before anything is allocated.
  if (AStart + AFrameBytes > int64_t(C.Data.size())) return false;
  const uint8_t* AD = C.Data.data() + AStart;
  const bool ASwap = !C.LittleEndian;
  TPercentReporter AReport(C.Progress);
  if (ASpp == 1 && APacked12) {
    if (!B.Allocate(int(AW), int(AH), px16g)) return false;
    int64_t AI = 0;
    // Samples are unpacked in pairs, and the spare element takes the second half of the last pair
    // when the pixel count is odd.
    std::vector<uint16_t> AAll(size_t(AW * AH) + 1);
    for (int64_t AK = 0; AK + 1 < int64_t(AAll.size()); AK += 2, AI += 3) {
      // Bytes 34 12 56 give 0x234 and 0x561: the middle byte lends its low half to the first
      // sample and its high half to the second. The test on AI + 2 keeps an odd frame from reading
      // past its end.
      AAll[size_t(AK)] = uint16_t((AD[AI + 1] & 0x0F) << 8 | AD[AI]);
      AAll[size_t(AK) + 1] = uint16_t(AD[AI + 1] >> 4 | (AI + 2 < AFrameBytes ? AD[AI + 2] << 4 : 0));
    }
    // Pairs may span two rows, so the frame is unpacked as a whole before it is cut into rows.
    for (int AY = 0; AY < AH; ++AY) std::memcpy(B.Scanline(AY), &AAll[size_t(AY * AW)], size_t(AW) * 2);
    ScaleBitmap(C, B);
  } else if (ASpp == 1 && C.BitsStored > 8 && C.BitsStored <= 16 && ABps == 2) {
    const bool APal = C.Palette();
    if (!B.Allocate(int(AW), int(AH), APal ? pxRGB48 : px16g)) return false;
    for (int AY = 0; AY < AH; ++AY) {
      auto* AR = reinterpret_cast<uint16_t*>(B.Scanline(AY));
      const uint8_t* AS = AD + AY * AW * 2;
      for (int AX = 0; AX < AW; ++AX) {
        uint16_t AV = uint16_t(AS[2 * AX] | AS[2 * AX + 1] << 8);
        if (ASwap) AV = uint16_t(AV >> 8 | AV << 8);
        if (APal) {
          // Signed pixels index the palette as signed numbers, to match a table whose First is
          // negative.
          const int AI = C.PixelRepresentation == 1 ? int(int16_t(AV)) : int(AV);
          // Unlike px24RGB, pxRGB48 keeps red first.
          AR[3 * AX] = C.LUT[0].At(AI);
          AR[3 * AX + 1] = C.LUT[1].At(AI);
          AR[3 * AX + 2] = C.LUT[2].At(AI);
        } else {
          AR[AX] = AV;
        }
      }
      AReport.Report(int(std::nearbyint(double(AY + 1) * 100.0 / double(AH))));
    }
    if (!APal) ScaleBitmap(C, B);
  } else if (ASpp == 1 && C.BitsStored <= 8) {
    const bool APal = C.Palette();
    if (!B.Allocate(int(AW), int(AH), APal ? px24RGB : px8g)) return false;
    // Moves fewer than 8 stored bits to the top of the byte: with 6 bits, 63 becomes 252. Palette
    // indexes are used unshifted.
    const int AShift = 8 - std::max(C.BitsStored, 1);
    for (int AY = 0; AY < AH; ++AY) {
      uint8_t* AR = B.Scanline(AY);
      const uint8_t* AS = AD + AY * AW * ABps;
      for (int AX = 0; AX < AW; ++AX) {
        // With two bytes per sample, the low byte is the second one in big-endian data.
        const uint8_t AV = AS[AX * ABps + (ASwap && ABps == 2 ? 1 : 0)];
        if (APal) {
          AR[3 * AX + 2] = C.LUT[0].At8(AV);
          AR[3 * AX + 1] = C.LUT[1].At8(AV);
          AR[3 * AX] = C.LUT[2].At8(AV);
        } else {
          AR[AX] = uint8_t(AV << AShift);
        }
      }
    }
    if (!APal) InvertIfMonochrome1(C, B);
  } else if (ASpp == 3 && C.BitsStored <= 8 && ABps == 1) {
    if (!B.Allocate(int(AW), int(AH), px24RGB)) return false;
    const int AShift = 8 - std::max(C.BitsStored, 1);
    const int64_t APlane = AW * AH;
    for (int AY = 0; AY < AH; ++AY) {
      uint8_t* AR = B.Scanline(AY);
      for (int AX = 0; AX < AW; ++AX)
        for (int AK = 0; AK < 3; ++AK) {
          // In a 100 x 50 frame the green value of pixel 0 is at 5000 when the planes are separate
          // and at 1 when the samples are interleaved.
          const int64_t AI = C.PlanarConfiguration == 1 ? AK * APlane + AY * AW + AX : (AY * AW + AX) * 3 + AK;
          AR[3 * AX + 2 - AK] = uint8_t(AD[AI] << AShift);
        }
    }
  }
  return true;
}

// Size, component count and precision come from the JPEG frame itself, not from the data set; the
// context contributes the gray scaling in ScaleBitmap.
bool DecodeLossless(TDICOMContext& C, const std::vector<uint8_t>& Frame, TPxBitmap& B) {
  TLosslessJPEGImage AImage;
  if (!DecodeLosslessJPEG(Frame.data(), Frame.size(), AImage)) return false;
  const int AW = AImage.Width, AH = AImage.Height;
  if (AImage.Components == 1) {
    const bool AWide = AImage.Precision > 8;
    if (!B.Allocate(AW, AH, AWide ? px16g : px8g)) return false;
    for (int AY = 0; AY < AH; ++AY) {
      const uint16_t* AS = &AImage.Samples[size_t(AY) * AW];
      if (AWide)
        std::memcpy(B.Scanline(AY), AS, size_t(AW) * 2);
      else
        for (int AX = 0; AX < AW; ++AX) B.Scanline(AY)[AX] = uint8_t(AS[AX]);
    }
    ScaleBitmap(C, B);
    return true;
  }
  if (AImage.Components == 3 && AImage.Precision <= 8) {
    if (!B.Allocate(AW, AH, px24RGB)) return false;
    for (int AY = 0; AY < AH; ++AY) {
      uint8_t* AR = B.Scanline(AY);
      const uint16_t* AS = &AImage.Samples[size_t(AY) * AW * 3];
      for (int AX = 0; AX < AW; ++AX)
        for (int AK = 0; AK < 3; ++AK) AR[3 * AX + 2 - AK] = uint8_t(AS[3 * AX + AK]);
    }
    return true;
  }
  return true;
}

void DecodeCoded(TDICOMContext& C, const uint8_t* Data, size_t Size, bool JPEG, TPxBitmap& B);

void DecodePixels(TDICOMContext& C, TPxBitmap& B) {
  // An index outside the frames is moved to the nearest one and written back, so the caller learns
  // which frame was read.
  const int AIndex = std::clamp(C.Params.ImageIndex, 0, std::max(C.NumberOfFrames - 1, 0));
  C.Params.SetImageIndex(AIndex);
  if (C.Columns <= 0 || C.Rows <= 0 || C.Columns > 65535 || C.Rows > 65535) {
    C.Failed = true;
    C.FailText = kMsgUnsupportedPicture;
    return;
  }
  const std::string& ATS = C.TransferSyntax;
  const bool AEncapsulated = C.PixelLength == kUndefined;
  // Some writers store a JFIF stream as the plain pixel value.
  static const uint8_t kJFIF[4] = {0xFF, 0xD8, 0xFF, 0xE0};
  // The value is decoded as one JPEG stream whatever the transfer syntax says. The range test
  // comes before the comparison, because the walk did not check the pixel length.
  if (!AEncapsulated && C.PixelLength >= 4 && C.PixelStart + C.PixelLength <= C.Data.size() &&
      std::memcmp(C.Data.data() + C.PixelStart, kJFIF, 4) == 0) {
    DecodeCoded(C, C.Data.data() + C.PixelStart, C.PixelLength, true, B);
    return;
  }
  if (!AEncapsulated) {
    // An empty syntax is accepted as native, since a data set without a file meta group names
    // none. A compressed syntax with a defined length is refused rather than shown as raw samples.
    if (!ATS.empty() && ATS != kImplicitLE && ATS != kExplicitLE && ATS != kExplicitBE && ATS != kDeflated) {
      C.Failed = true;
      C.FailText = kMsgUnsupportedPicture;
      return;
    }
    C.Failed = !DecodeNative(C, AIndex, B);
    return;
  }
  std::vector<uint8_t> AFrame;
  // FailText keeps its default here, so missing or cut fragments are reported as a truncated file.
  if (!FrameFragments(C, AIndex, AFrame)) {
    C.Failed = true;
    return;
  }
  if (ATS == kRLE) {
    C.Failed = !DecodeRLE(C, AFrame, B);
    return;
  }
  if (ATS == kLossless || ATS == kLosslessSV1) {
    C.Failed = !DecodeLossless(C, AFrame, B);
    return;
  }
  const bool AJPEG = ATS == kBaseline || ATS == kExtended;
  const bool AJ2K = ATS == kJ2KLossless || ATS == kJ2K;
  if (!AJPEG && !AJ2K) {
    // Lossless JPEG, JPEG-LS, MPEG and the rest: not shown as raw samples.
    C.Failed = true;
    C.FailText = kMsgUnsupportedPicture;
    return;
  }
  DecodeCoded(C, AFrame.data(), AFrame.size(), AJPEG, B);
}

// A JPEG or JPEG 2000 frame through the format's own reader.
void DecodeCoded(TDICOMContext& C, const uint8_t* Data, size_t Size, bool JPEG, TPxBitmap& B) {
  TPxMemStream AIn(Data, int64_t(Size));
  TIOParamsVals AParams;
  bool AAbort = false;
  TProgressRec AProgress = C.Progress;
  // The inner reader gets its own abort flag, so its failure turns into Failed and the caller's
  // flag is left to ReadDICOMStream.
  AProgress.AbortFlag = &AAbort;
  if (JPEG)
    ReadJPEGStream(AIn, nullptr, &B, AParams, AProgress, {.ParseMetadata = false, .ReadICC = false});
  else
    ReadJ2000Stream(AIn, B, AParams, false, AProgress);
  if (AAbort || B.IsEmpty()) {
    C.Failed = true;
    return;
  }
  if (C.SamplesPerPixel == 1) {
    // Brings other pixel formats to one whose rows ScaleBitmap can treat as bytes.
    if (B.PixelFormat() != px24RGB && B.PixelFormat() != px8g) B.SetPixelFormat(px24RGB);
    ScaleBitmap(C, B);
  }
}

}  // namespace

void ReadDICOMStream(TStream& Stream, TIOParamsVals& Params, TPxBitmap* Bitmap, const TProgressRec& Progress,
                     bool ParamsOnly) {
  TDICOMContext C{.Params = Params, .Progress = Progress};
  // Takes everything from the current position to the end into memory; the parser works on offsets
  // into that buffer.
  const int64_t ASize = BytesLeft(Stream);
  C.Data.resize(size_t(ASize));
  if (ASize > 0 && !ReadExact(Stream, C.Data.data(), ASize)) {
    Progress.Refuse(kMsgTruncatedFile);
    return;
  }
  // A file normally opens with 128 free bytes and "DICM", so the elements start at 132. Without
  // that mark the data set is taken to start at once.
  const size_t AStart = C.Data.size() >= 132 && std::memcmp(&C.Data[128], "DICM", 4) == 0 ? 132 : 0;
  ParseDataSet(C, AStart);
  if (C.Failed) {
    Progress.Refuse(C.FailText);
    return;
  }
  Params.SetImageCount(C.NumberOfFrames);
  if (C.HasPixelData) {
    // Set before any decoding, so a read for parameters only gets the same description as a full
    // one.
    Params.BitsPerSample = C.BitsStored;
    Params.SamplesPerPixel = C.SamplesPerPixel;
    Params.Width = Params.OriginalWidth = C.Columns;
    Params.Height = Params.OriginalHeight = C.Rows;
    if (!ParamsOnly && Bitmap) {
      // Decoding goes to a work bitmap, so the caller's bitmap is left alone when nothing was
      // decoded.
      TPxBitmap AWork;
      DecodePixels(C, AWork);
      if (!AWork.IsEmpty()) AWork.MoveImageTo(*Bitmap);
    }
  }
  if (C.Failed) Progress.Refuse(C.FailText);
}

// Parses the data set without decoding pixels and puts the stream back where it was. The private
// abort flag turns a failed parse into 0; a data set that names no frame count gives 1.
int CountDICOMImagesInStream(TStream& Stream) {
  const int64_t APosition = Stream.Position();
  TIOParamsVals AParams;
  bool AAbort = false;
  TProgressRec AProgress;
  AProgress.AbortFlag = &AAbort;
  ReadDICOMStream(Stream, AParams, nullptr, AProgress, true);
  Stream.Seek(APosition, soBeginning);
  return AAbort ? 0 : AParams.ImageCount;
}

// Exceptions, such as a file that cannot be opened, count as no images instead of reaching the
// caller.
int CountDICOMImages(const std::string& FileName) {
  try {
    TFileStream AFile(FileName, fmOpenRead | fmShareDenyWrite);
    return CountDICOMImagesInStream(AFile);
  } catch (...) {
    return 0;
  }
}

// ---- the codec of the I/O component ---------------------------------------------

namespace {

// The resolution stays as read: DICOM has none of its own.
class TDICOMCodec : public TPxImageCodec {
 public:
  TDICOMCodec() : TPxImageCodec(ioDICOM) {}
  bool FixesDPI() const override { return false; }
  int CountImages(TStream& Stream) override { return CountDICOMImagesInStream(Stream); }
  void Read(TPxReadJob& Job) override {
    // The job's bitmap goes on as a pointer, and ReadDICOMStream skips decoding when it is null.
    ReadDICOMStream(Job.Stream, Job.Params, Job.Bitmap, Job.Progress, Job.ParamsOnly);
  }
};

}  // namespace

std::unique_ptr<TPxImageCodec> NewDICOMCodec() {
  return std::make_unique<TDICOMCodec>();
}

}  // namespace vindral
