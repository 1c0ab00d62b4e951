/*
 * Reads and writes JPEG 2000, as JP2 files or bare code streams, by connecting OpenJPEG to the
 * program's streams through C callbacks. Reading first checks the declared size straight from the
 * code stream, then lets OpenJPEG parse the header, fills the parameters, decodes, and converts
 * the 32-bit component samples row by row to 24-bit or 1-bit pixels plus alpha. Writing goes the
 * other way: bitmap rows are scaled to the wanted precision in component arrays, which are then
 * compressed in one go. Both directions report failure through the progress record, and one guard
 * object frees the OpenJPEG handles on every exit.
 */
#include "imaging/formats/J2000Codec.h"

#include <openjpeg.h>

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "imaging/codec/ImageCodec.h"
#include "imaging/formats/CodecHelpers.h"
#include "imaging/io/FormatProbes.h"
#include "imaging/io/IOParamsVals.h"

namespace vindral {

namespace {

// ---- OpenJPEG's stream on ours ---------------------------------------------------

struct TStreamRef {
  TStream* Stream;
};

// OpenJPEG takes -1 as the end of the stream, so a read that yields nothing must not return 0.
// Exceptions are stopped here, as in the other callbacks, because they must not pass through the C
// library.
OPJ_SIZE_T StreamRead(void* Buffer, OPJ_SIZE_T Count, void* User) {
  try {
    const int64_t AGot = static_cast<TStreamRef*>(User)->Stream->Read(Buffer, int64_t(Count));
    return AGot > 0 ? OPJ_SIZE_T(AGot) : OPJ_SIZE_T(-1);
  } catch (...) {
    return OPJ_SIZE_T(-1);
  }
}
OPJ_SIZE_T StreamWrite(void* Buffer, OPJ_SIZE_T Count, void* User) {
  try {
    // OpenJPEG retries a short write for the rest, so a target that takes
    // nothing more (a full disk) must fail the write or the flush never ends.
    const int64_t AGot = static_cast<TStreamRef*>(User)->Stream->Write(Buffer, int64_t(Count));
    return AGot > 0 || Count == 0 ? OPJ_SIZE_T(AGot) : OPJ_SIZE_T(-1);
  } catch (...) {
    return OPJ_SIZE_T(-1);
  }
}
OPJ_OFF_T StreamSkip(OPJ_OFF_T Count, void* User) {
  try {
    TStream& AS = *static_cast<TStreamRef*>(User)->Stream;
    const int64_t AFrom = AS.Position();
    // OpenJPEG wants the distance actually moved, not the new position, so the old position is
    // subtracted.
    return AS.Seek(Count, soCurrent) - AFrom;
  } catch (...) {
    return -1;
  }
}
OPJ_BOOL StreamSeek(OPJ_OFF_T Position, void* User) {
  try {
    TStream& AS = *static_cast<TStreamRef*>(User)->Stream;
    // Only landing exactly on the requested position counts as success.
    return AS.Seek(Position, soBeginning) == Position;
  } catch (...) {
    return OPJ_FALSE;
  }
}

// A stream whose positions count from where the image starts.
class TOffsetStream : public TStream {
 public:
  TOffsetStream(TStream& Base) : FBase(Base), FStart(Base.Position()) {}
  std::string ClassName() const override { return "TOffsetStream"; }
  int64_t Read(void* Buffer, int64_t Count) override { return FBase.Read(Buffer, Count); }
  int64_t Write(const void* Buffer, int64_t Count) override { return FBase.Write(Buffer, Count); }
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override {
    // With a start of 100, a seek to 20 goes to 120 in the base stream and returns 20. Relative
    // and end seeks pass their offset unchanged and only have the result shifted.
    if (Origin == soBeginning) return FBase.Seek(FStart + Offset, soBeginning) - FStart;
    return FBase.Seek(Offset, Origin) - FStart;
  }

 private:
  // Borrowed, so the base stream must outlive this object; both share one position.
  TStream& FBase;
  int64_t FStart;
};

opj_stream_t* MakeStream(TStreamRef& Ref, bool Input) {
  opj_stream_t* AS = opj_stream_create(1 << 16, Input ? OPJ_TRUE : OPJ_FALSE);
  if (!AS) return nullptr;
  // The null free function leaves Ref with the caller, who must keep it alive while OpenJPEG uses
  // the stream.
  opj_stream_set_user_data(AS, &Ref, nullptr);
  // OpenJPEG needs the remaining length to judge the sizes found while reading; an output stream
  // has none to give.
  if (Input) opj_stream_set_user_data_length(AS, OPJ_UINT64(BytesLeft(*Ref.Stream)));
  opj_stream_set_read_function(AS, StreamRead);
  opj_stream_set_write_function(AS, StreamWrite);
  opj_stream_set_skip_function(AS, StreamSkip);
  opj_stream_set_seek_function(AS, StreamSeek);
  return AS;
}

// Handlers for OpenJPEG's messages: the first drops the text, the second records that an error was
// reported in the bool passed as user data.
void Quiet(const char*, void*) {}
void Flag(const char*, void* User) {
  *static_cast<bool*>(User) = true;
}

int Threads() {
  // The hardware count may be 0 when it is unknown, so at least one thread is asked for.
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// Owns the three OpenJPEG handles, so the many early returns need no cleanup of their own. A
// handle that was never created stays nullptr and is skipped.
struct TOpj {
  opj_codec_t* Codec = nullptr;
  opj_stream_t* Stream = nullptr;
  opj_image_t* Image = nullptr;
  ~TOpj() {
    if (Image) opj_image_destroy(Image);
    if (Stream) opj_stream_destroy(Stream);
    if (Codec) opj_destroy_codec(Codec);
  }
};

int RoundPercent(int64_t Done, int64_t Total) {
  // Rounds to the nearest whole percent, so row 1 of 3 gives 33; a total of 0 gives 0 instead of
  // dividing by it.
  return Total > 0 ? static_cast<int>(std::nearbyint(double(Done) * 100.0 / double(Total))) : 0;
}

// YCbCr to RGB (ITU-R BT.601 weights) as 256-entry tables.
struct TYCbCrTables {
  int RCr[256], BCb[256], GCr[256], GCb[256];
  TYCbCrTables() {
    for (int AI = 0; AI < 256; ++AI) {
      // Chroma is centred on 128, where all four tables give 0 and the pixel stays grey. The green
      // tables already carry their minus sign, so every entry is added to the luma.
      const double AD = AI - 128;
      RCr[AI] = int(std::nearbyint(1.402 * AD));
      BCb[AI] = int(std::nearbyint(1.772 * AD));
      GCr[AI] = -int(std::nearbyint(0.714136 * AD));
      GCb[AI] = -int(std::nearbyint(0.344136 * AD));
    }
  }
};
const TYCbCrTables& YCbCr() {
  // Built once, on the first call, and shared from then on.
  static const TYCbCrTables ATables;
  return ATables;
}

uint8_t Clamp255(int V) {
  return static_cast<uint8_t>(V < 0 ? 0 : V > 255 ? 255 : V);
}

// The top 8 bits of a sample; signed samples are first moved to 0 .. 2^prec - 1.
struct TComponentReader {
  // Borrowed from the decoded image, which must outlive the reader.
  const opj_image_comp_t* Comp = nullptr;
  std::vector<int> Columns;  // per image column, the component column or -1
  int Shift = 0, Offset = 0;
  bool Up = false;
  void Setup(const opj_image_t& Image, const opj_image_comp_t& C, int Width) {
    Comp = &C;
    Columns.assign(size_t(Width), -1);
    for (int AX = 0; AX < Width; ++AX) {
      // Maps an image column to the component's own grid: with dx 2 and no offsets, columns 6 and
      // 7 both use component column 3. Columns outside the component keep -1 and read as 0. A dx
      // of 0 is taken as 1 to avoid dividing by it.
      const int64_t ACol = (int64_t(Image.x0) + AX) / std::max<OPJ_UINT32>(C.dx, 1) - C.x0;
      if (ACol >= 0 && ACol < int64_t(C.w)) Columns[size_t(AX)] = int(ACol);
    }
    const int APrec = int(std::clamp<OPJ_UINT32>(C.prec, 1, 31));
    Up = APrec < 8;
    // A 12-bit sample is shifted down by 4, so 4095 becomes 255; precisions under 8 bits are
    // shifted up instead.
    Shift = Up ? 8 - APrec : APrec - 8;
    // For signed 8-bit samples the offset is 128, which moves -128 to 0 and 127 to 255.
    Offset = C.sgnd ? 1 << (APrec - 1) : 0;
  }
  // Component row of image row Y, or nullptr outside the component.
  const OPJ_INT32* Row(const opj_image_t& Image, int Y) const {
    const int64_t ARow = (int64_t(Image.y0) + Y) / std::max<OPJ_UINT32>(Comp->dy, 1) - Comp->y0;
    if (ARow < 0 || ARow >= int64_t(Comp->h)) return nullptr;
    return Comp->data + size_t(ARow) * Comp->w;
  }
  uint8_t Sample(const OPJ_INT32* Row, int X) const {
    const int ACol = Columns[size_t(X)];
    if (!Row || ACol < 0) return 0;
    // Widened to 64 bits first, since adding the offset to a large sample could overflow 32 bits.
    const int64_t AV = int64_t(Row[ACol]) + Offset;
    const int64_t AS = Up ? AV << Shift : AV >> Shift;
    return static_cast<uint8_t>(std::clamp<int64_t>(AS, 0, 255));
  }
};

// What the code stream's size marker declares, read before OpenJPEG sees the
// stream: OpenJPEG builds every tile's coding state while it reads the main
// header, so a few kilobytes declaring tens of thousands of tiles cost
// hundreds of megabytes and seconds before any check after it could refuse.
struct TSizMarker {
  uint32_t Xsiz = 0, Ysiz = 0, XOsiz = 0, YOsiz = 0, XTsiz = 0, YTsiz = 0, XTOsiz = 0, YTOsiz = 0;
  uint16_t Csiz = 0;
};

uint32_t BE32At(const uint8_t* P) {
  return uint32_t(P[0]) << 24 | uint32_t(P[1]) << 16 | uint32_t(P[2]) << 8 | P[3];
}

// Reads the size marker at the stream's position (after SOC), or, in a JP2
// file, in its code stream box. The position is left where it was.
bool ReadSizMarker(TStream& Stream, bool JP2, TSizMarker& Siz) {
  const int64_t AStart = Stream.Position();
  // Restores the stream position on every return below, also after an exception. Its destructor
  // swallows errors because throwing during unwinding would end the program.
  struct TBack {
    TStream& S;
    int64_t P;
    ~TBack() {
      try {
        S.SetPosition(P);
      } catch (...) {
      }
    }
  } ABack{Stream, AStart};
  try {
    int64_t AAt = AStart;
    const int64_t AEnd = Stream.Size();
    if (JP2) {
      // Boxes: length, type, and an 8-byte length where the length is 1.
      bool AFound = false;
      // The box limit bounds the walk through a file made of very many tiny boxes.
      for (int ABoxes = 0; ABoxes < 4096 && AAt + 8 <= AEnd; ++ABoxes) {
        uint8_t AH[16];
        Stream.SetPosition(AAt);
        if (!ReadExact(Stream, AH, 8)) return false;
        uint64_t ALength = BE32At(AH);
        int64_t AHeader = 8;
        if (ALength == 1) {
          if (!ReadExact(Stream, AH + 8, 8)) return false;
          ALength = uint64_t(BE32At(AH + 8)) << 32 | BE32At(AH + 12);
          AHeader = 16;
        }
        // Tested before the length check because the code stream box may have length 0, meaning it
        // runs to the end of the file. For any other box a length of 0 leaves nothing behind it to
        // search.
        if (std::memcmp(AH + 4, "jp2c", 4) == 0) {
          AAt += AHeader;
          AFound = true;
          break;
        }
        // A length no smaller than its header keeps the walk moving forward, and one no larger
        // than the rest keeps it inside the file.
        if (ALength == 0 || ALength < uint64_t(AHeader) || ALength > uint64_t(AEnd - AAt)) return false;
        AAt += int64_t(ALength);
      }
      if (!AFound) return false;
    }
    // Two bytes each for SOC, the SIZ marker, Lsiz and Rsiz, then eight 4-byte sizes and the
    // 2-byte component count make 42.
    uint8_t AB[42];
    Stream.SetPosition(AAt);
    if (!ReadExact(Stream, AB, sizeof AB)) return false;
    if (AB[0] != 0xFF || AB[1] != 0x4F || AB[2] != 0xFF || AB[3] != 0x51) return false;
    const uint8_t* P = AB + 8;  // past SOC, the marker, Lsiz and Rsiz
    Siz.Xsiz = BE32At(P), Siz.Ysiz = BE32At(P + 4), Siz.XOsiz = BE32At(P + 8), Siz.YOsiz = BE32At(P + 12);
    Siz.XTsiz = BE32At(P + 16), Siz.YTsiz = BE32At(P + 20), Siz.XTOsiz = BE32At(P + 24), Siz.YTOsiz = BE32At(P + 28);
    Siz.Csiz = static_cast<uint16_t>(P[32] << 8 | P[33]);
    return true;
  } catch (...) {
    return false;
  }
}

// Every tile takes a tile-part header of its own (SOT and SOD, 14 bytes):
// more tiles than the data has room for are a damaged or hostile stream.
constexpr int64_t kTilePartBytes = 14;

// Samples any stream may declare beyond what its size suggests. The fuzz
// build keeps to small pictures, so that a run takes milliseconds and the
// fuzzer's time goes into the parser.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
constexpr double kMaxSamples = 256.0 * 1024;
#else
// A 2048 x 2048 image with four components uses this allowance up exactly, before the stream's
// length adds to it.
constexpr double kMaxSamples = 16.0 * 1024 * 1024;
#endif

}  // namespace

// Refusals go to Progress, not into a return value. Params are filled from the header before any
// decoding, so with ParamsOnly the bitmap is never touched.
void ReadJ2000Stream(TStream& Stream, TPxBitmap& Bitmap, TIOParamsVals& Params, bool ParamsOnly,
                     const TProgressRec& Progress) {
  const bool AJP2 = DetectJP2(Stream);
  if (!AJP2 && !DetectJ2K(Stream)) {
    Progress.Refuse(InvalidImageMessage("JPEG 2000").c_str());
    return;
  }
  TSizMarker ASiz;
  // When the marker cannot be read or declares an empty area, this early check is skipped and the
  // header read by OpenJPEG decides.
  if (ReadSizMarker(Stream, AJP2, ASiz) && ASiz.Xsiz > ASiz.XOsiz && ASiz.Ysiz > ASiz.YOsiz) {
    const int64_t AW = int64_t(ASiz.Xsiz) - ASiz.XOsiz, AH = int64_t(ASiz.Ysiz) - ASiz.YOsiz;
    if (!PixelCountAllowed(Progress, AW, AH)) return;
    const double ASamples = double(AW) * double(AH) * std::max<int>(ASiz.Csiz, 1);
    // Tiles across times tiles down, each rounded up: a width of 1000 with 256-pixel tiles from
    // origin 0 gives (1000 + 255) / 256 = 4. Zero tile sizes or origins beyond the image count as
    // 0 tiles, which also avoids a division by zero.
    const int64_t ATiles = ASiz.XTsiz == 0 || ASiz.YTsiz == 0 || ASiz.XTOsiz > ASiz.Xsiz || ASiz.YTOsiz > ASiz.Ysiz
                               ? 0
                               : ((int64_t(ASiz.Xsiz) - ASiz.XTOsiz + ASiz.XTsiz - 1) / ASiz.XTsiz) *
                                     ((int64_t(ASiz.Ysiz) - ASiz.YTOsiz + ASiz.YTsiz - 1) / ASiz.YTsiz);
    if (AW > 65535 || AH > 65535) {
      Progress.Refuse(kMsgTooManyPixels);
      return;
    }
    // Each remaining byte allows 4096 more samples, so 10000 bytes add 40960000 to the base
    // allowance. Tile numbers are 16 bits wide in the code stream, hence the cap; 1000 tiles need
    // at least 14000 bytes.
    if (ASamples > kMaxSamples + double(BytesLeft(Stream)) * 4096.0 || ATiles > 65535 ||
        ATiles * kTilePartBytes > BytesLeft(Stream)) {
      Progress.Refuse(kMsgTruncatedFile);
      return;
    }
  }
  // The wrapper makes position 0 the start of the image, so OpenJPEG's absolute seeks stay right
  // when the image lies inside a larger stream.
  TOffsetStream AIn(Stream);
  TStreamRef ARef{&AIn};
  TOpj AO;
  AO.Codec = opj_create_decompress(AJP2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
  AO.Stream = MakeStream(ARef, true);
  opj_dparameters_t AParameters;
  opj_set_default_decoder_parameters(&AParameters);
  if (!AO.Codec || !AO.Stream) {
    Progress.SetAborting();
    return;
  }
  opj_set_info_handler(AO.Codec, Quiet, nullptr);
  opj_set_warning_handler(AO.Codec, Quiet, nullptr);
  opj_set_error_handler(AO.Codec, Quiet, nullptr);
  // The worker count must be set between the decoder's setup and the header.
  const bool ASetUp = opj_setup_decoder(AO.Codec, &AParameters);
  if (ASetUp) opj_codec_set_threads(AO.Codec, Threads());
  // The corner comparison comes before the subtraction below, so width and height are at least 1
  // from there on.
  if (!ASetUp || !opj_read_header(AO.Stream, AO.Codec, &AO.Image) || !AO.Image || AO.Image->numcomps == 0 ||
      AO.Image->x1 <= AO.Image->x0 || AO.Image->y1 <= AO.Image->y0) {
    Progress.Refuse(InvalidImageMessage("JPEG 2000").c_str());
    return;
  }
  opj_image_t& AImage = *AO.Image;
  const int64_t AW64 = int64_t(AImage.x1) - AImage.x0, AH64 = int64_t(AImage.y1) - AImage.y0;
  // OpenJPEG holds every sample as 32 bits; a code stream squeezes an image
  // at most a few thousand times, so a header that claims more is refused
  // before anything is decoded.
  const double ASamples = double(AW64) * double(AH64) * AImage.numcomps;
  if (AW64 > 65535 || AH64 > 65535 || ASamples > kMaxSamples + double(BytesLeft(Stream)) * 4096.0) {
    Progress.Refuse(AW64 > 65535 || AH64 > 65535 ? kMsgTooManyPixels : kMsgTruncatedFile);
    return;
  }
  const int AWidth = int(AW64), AHeight = int(AH64);
  const int ACount = int(AImage.numcomps);
  // A bare code stream names no colour space, so the component count decides: three or more are
  // taken as sRGB, fewer as grey.
  OPJ_COLOR_SPACE ASpace = AImage.color_space;
  if (ASpace == OPJ_CLRSPC_UNSPECIFIED || ASpace == OPJ_CLRSPC_UNKNOWN)
    ASpace = ACount >= 3 ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_GRAY;
  // Sub-sampled chroma under a full-size first component is YCbCr whatever
  // the file says, as OpenJPEG's own decoder takes it.
  if (ACount >= 3 && ASpace != OPJ_CLRSPC_GRAY && AImage.comps[0].dx == 1 && AImage.comps[0].dy == 1 &&
      (AImage.comps[1].dx != 1 || AImage.comps[1].dy != 1))
    ASpace = OPJ_CLRSPC_SYCC;
  // CMYK, for instance, ends here, since no conversion for it follows.
  if (ASpace != OPJ_CLRSPC_GRAY && ASpace != OPJ_CLRSPC_SRGB && ASpace != OPJ_CLRSPC_SYCC) {
    Progress.Refuse(kMsgUnsupportedImageType);
    return;
  }
  // A file marked as colour but with fewer than three components is read as grey from its first
  // one.
  const bool AColour = ASpace != OPJ_CLRSPC_GRAY && ACount >= 3;
  Params.SetImageCount(1);
  Params.BitsPerSample = int(AImage.comps[0].prec);
  Params.SamplesPerPixel = AColour ? 3 : 1;
  Params.DpiX = DefaultDPIX;
  Params.DpiY = DefaultDPIY;
  Params.FreeColorMap();
  Params.Width = Params.OriginalWidth = AWidth;
  Params.Height = Params.OriginalHeight = AHeight;
  if (ParamsOnly) return;

  if (!opj_decode(AO.Codec, AO.Stream, AO.Image) || !opj_end_decompress(AO.Codec, AO.Stream)) {
    Progress.Refuse(kMsgTruncatedFile);
    return;
  }
  // A component can be left without data even when decoding reports success, and the row pointers
  // below are computed from it.
  for (int AC = 0; AC < ACount; ++AC)
    if (!AImage.comps[AC].data) {
      Progress.Refuse(kMsgTruncatedFile);
      return;
    }
  // Only a single-bit grey image becomes 1-bit; other grey images are stored as 24-bit with three
  // equal bytes.
  const bool ABilevel = Params.BitsPerSample == 1 && !AColour;
  if (!Bitmap.Allocate(AWidth, AHeight, ABilevel ? px1g : px24RGB)) {
    Progress.Refuse(kMsgTooManyPixels);
    return;
  }
  // The opacity component: the one marked as such, else the one after the colours.
  const int AColours = AColour ? 3 : 1;
  int AAlpha = -1;
  // If several components are marked, the last one wins. Unmarked, the fourth of four colour
  // components or the second of two grey ones is taken, while five unmarked components give no
  // alpha. A mark on a colour component is dropped.
  for (int AC = 0; AC < ACount; ++AC)
    if (AImage.comps[AC].alpha) AAlpha = AC;
  if (AAlpha < 0 && ACount == AColours + 1) AAlpha = AColours;
  if (AAlpha >= 0 && AAlpha < AColours) AAlpha = -1;
  std::vector<TComponentReader> AReaders(static_cast<size_t>(ACount));
  for (int AC = 0; AC < ACount; ++AC) AReaders[size_t(AC)].Setup(AImage, AImage.comps[AC], AWidth);
  TPxBitmap* AAlphaChannel = AAlpha >= 0 && !ABilevel ? Bitmap.GetAlphaChannel() : nullptr;
  // Three unsigned 8-bit components at full size: the samples are the bytes.
  bool APlain = AColour && AImage.x0 == 0 && AImage.y0 == 0;
  for (int AC = 0; AC < 3 && APlain; ++AC) {
    const opj_image_comp_t& AK = AImage.comps[AC];
    // The width must match too, because the fast path indexes the component row by image column,
    // without the column map.
    APlain =
        AK.dx == 1 && AK.dy == 1 && AK.x0 == 0 && AK.y0 == 0 && AK.prec == 8 && !AK.sgnd && AK.w == OPJ_UINT32(AWidth);
  }
  const TYCbCrTables& AT = YCbCr();
  TPercentReporter AReport(Progress);
  for (int AY = 0; AY < AHeight; ++AY) {
    uint8_t* AD = Bitmap.Scanline(AY);
    const OPJ_INT32* ARows[4] = {};
    // Four rows are enough for the colours; the opacity row is fetched through its own reader
    // further down, whatever its index.
    for (int AC = 0; AC < std::min(ACount, 4); ++AC) ARows[AC] = AReaders[size_t(AC)].Row(AImage, AY);
    if (ABilevel) {
      std::memset(AD, 0, size_t(Bitmap.RowLen()));
      // The leftmost pixel is the top bit of its byte. A 1-bit sample of 1 arrives here as 128, so
      // any nonzero value sets the bit.
      for (int AX = 0; AX < AWidth; ++AX)
        if (AReaders[0].Sample(ARows[0], AX)) AD[AX >> 3] |= uint8_t(0x80 >> (AX & 7));
    } else if (!AColour) {
      for (int AX = 0; AX < AWidth; ++AX) std::memset(AD + 3 * AX, AReaders[0].Sample(ARows[0], AX), 3);
    } else if (ASpace == OPJ_CLRSPC_SYCC) {
      for (int AX = 0; AX < AWidth; ++AX) {
        const int AYv = AReaders[0].Sample(ARows[0], AX), ACb = AReaders[1].Sample(ARows[1], AX),
                  ACr = AReaders[2].Sample(ARows[2], AX);
        // Pixels are stored blue, green, red. Luma 100 with Cb 128 and Cr 228 gives red 100 + 140
        // = 240, green 100 - 71 = 29 and blue 100.
        AD[3 * AX + 2] = Clamp255(AYv + AT.RCr[ACr]);
        AD[3 * AX + 1] = Clamp255(AYv + AT.GCb[ACb] + AT.GCr[ACr]);
        AD[3 * AX] = Clamp255(AYv + AT.BCb[ACb]);
      }
    } else if (APlain && ARows[0] && ARows[1] && ARows[2]) {
      const OPJ_INT32 *AR = ARows[0], *AG = ARows[1], *AB = ARows[2];
      for (int AX = 0; AX < AWidth; ++AX) {
        AD[3 * AX + 2] = Clamp255(AR[AX]);
        AD[3 * AX + 1] = Clamp255(AG[AX]);
        AD[3 * AX] = Clamp255(AB[AX]);
      }
    } else {
      for (int AX = 0; AX < AWidth; ++AX) {
        AD[3 * AX + 2] = AReaders[0].Sample(ARows[0], AX);
        AD[3 * AX + 1] = AReaders[1].Sample(ARows[1], AX);
        AD[3 * AX] = AReaders[2].Sample(ARows[2], AX);
      }
    }
    if (AAlphaChannel) {
      const TComponentReader& AR = AReaders[size_t(AAlpha)];
      const OPJ_INT32* ARow = AR.Row(AImage, AY);
      uint8_t* AA = AAlphaChannel->Scanline(AY);
      for (int AX = 0; AX < AWidth; ++AX) AA[AX] = AR.Sample(ARow, AX);
    }
    AReport.Report(RoundPercent(AY + 1, AHeight));
    // An abort keeps the rows converted so far; the alpha channel is still marked below.
    if (Progress.Aborting()) break;
  }
  // Marks the channel as not fully opaque without looking at the values. The writer here leaves
  // out an alpha channel marked full.
  if (AAlphaChannel) AAlphaChannel->SetFull(false);
}

void WriteJ2000Stream(TStream& Stream, TPxBitmap& Bitmap, TIOParamsVals& Params, const TProgressRec& Progress,
                      int Format) {
  const int AWidth = Bitmap.Width(), AHeight = Bitmap.Height();
  if (AWidth <= 0 || AHeight <= 0) {
    Progress.SetAborting();
    return;
  }
  const bool ABilevel = Bitmap.PixelFormat() == px1g;
  if (ABilevel) {
    // A 1-bit bitmap overrides the caller's settings, and the change stays in Params after the
    // call.
    Params.BitsPerSample = 1;
    Params.J2000_ColorSpace = 0;
  }
  const int APrec = std::clamp(Params.BitsPerSample, 1, 16);
  // The largest sample value at this precision: 255 for 8 bits, 4095 for 12.
  const double AMax = double((1 << APrec) - 1);
  const bool AGrey = Params.J2000_ColorSpace == 0;
  // Alpha is written only beside colour; grey output has a single component.
  const bool AAlpha = !AGrey && Bitmap.HasAlphaChannel() && !Bitmap.GetAlphaChannel()->Full();
  const int ACount = AGrey ? 1 : AAlpha ? 4 : 3;
  opj_image_cmptparm_t AComps[4];
  std::memset(AComps, 0, sizeof AComps);
  for (int AC = 0; AC < ACount; ++AC) {
    AComps[AC].dx = AComps[AC].dy = 1;
    AComps[AC].w = OPJ_UINT32(AWidth);
    AComps[AC].h = OPJ_UINT32(AHeight);
    AComps[AC].prec = OPJ_UINT32(APrec);
    AComps[AC].sgnd = 0;
  }
  TOpj AO;
  AO.Image = opj_image_create(OPJ_UINT32(ACount), AComps, AGrey ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB);
  if (!AO.Image) {
    Progress.SetAborting();
    return;
  }
  opj_image_t& AImage = *AO.Image;
  AImage.x0 = AImage.y0 = 0;
  AImage.x1 = OPJ_UINT32(AWidth);
  AImage.y1 = OPJ_UINT32(AHeight);
  // The mark lets a reader find the opacity without guessing from the component count, as
  // ReadJ2000Stream does first.
  if (AAlpha) AImage.comps[3].alpha = 1;

  // Byte to sample: round(b / 255 x max).
  std::vector<OPJ_INT32> AScale(256);
  // At 12 bits, byte 128 becomes 2056; at 1 bit, bytes up to 127 become 0 and those from 128
  // become 1.
  for (int AI = 0; AI < 256; ++AI) AScale[size_t(AI)] = OPJ_INT32(std::nearbyint(AI / 255.0 * AMax));
  TPercentReporter AReport(Progress);
  TPxBitmap* AAlphaChannel = AAlpha ? Bitmap.GetAlphaChannel() : nullptr;
  for (int AY = 0; AY < AHeight; ++AY) {
    if (Progress.Aborting()) return;
    const uint8_t* AS = Bitmap.Scanline(AY);
    // Component rows lie back to back without padding, unlike bitmap scanlines, so the row offset
    // is simply row times width.
    const size_t ARow = size_t(AY) * size_t(AWidth);
    if (ABilevel) {
      for (int AX = 0; AX < AWidth; ++AX)
        AImage.comps[0].data[ARow + size_t(AX)] = AS[AX >> 3] & (0x80 >> (AX & 7)) ? 1 : 0;
    } else if (AGrey) {
      for (int AX = 0; AX < AWidth; ++AX)
        AImage.comps[0].data[ARow + size_t(AX)] =
            AScale[size_t(WeightedGray(AS[3 * AX + 2], AS[3 * AX + 1], AS[3 * AX]))];
    } else {
      for (int AX = 0; AX < AWidth; ++AX) {
        AImage.comps[0].data[ARow + size_t(AX)] = AScale[AS[3 * AX + 2]];
        AImage.comps[1].data[ARow + size_t(AX)] = AScale[AS[3 * AX + 1]];
        AImage.comps[2].data[ARow + size_t(AX)] = AScale[AS[3 * AX]];
      }
      if (AAlphaChannel) {
        const uint8_t* AA = AAlphaChannel->Scanline(AY);
        for (int AX = 0; AX < AWidth; ++AX) AImage.comps[3].data[ARow + size_t(AX)] = AScale[AA[AX]];
      }
    }
    AReport.Report(RoundPercent(AY + 1, AHeight));
  }

  opj_cparameters_t AParameters;
  opj_set_default_encoder_parameters(&AParameters);
  // One quality layer on the reversible 5/3 wavelet; a rate below 1 is the
  // share of the samples' size the stream may take, i.e. the ratio 1/rate.
  AParameters.tcp_numlayers = 1;
  AParameters.cp_disto_alloc = 1;
  AParameters.irreversible = 0;
  // A rate of 0.1 asks for a ratio of 10. Any value outside 0 to 1 passes 0, which together with
  // the reversible wavelet means lossless.
  AParameters.tcp_rates[0] = Params.J2000_Rate > 0 && Params.J2000_Rate < 1 ? float(1.0 / Params.J2000_Rate) : 0.0f;
  // Values other than 0 and 1 keep OpenJPEG's default order.
  if (Params.J2000_ScalableBy == 0) AParameters.prog_order = OPJ_LRCP;
  if (Params.J2000_ScalableBy == 1) AParameters.prog_order = OPJ_RLCP;
  // Each further resolution halves the image, so levels are added only while the shorter side
  // stays at least one pixel: 8 pixels give 4 levels, and 32 or more reach the limit of 6.
  int ALevels = 1;
  while (ALevels < 6 && (std::min(AWidth, AHeight) >> ALevels) > 0) ++ALevels;
  AParameters.numresolution = ALevels;
  // Plain RGB is decorrelated by the reversible colour transform; with alpha the four components
  // are coded as they are.
  if (ACount >= 3 && !AAlpha) AParameters.tcp_mct = 1;

  // Set by the error handler, so an error that OpenJPEG only reports as a message still fails the
  // write.
  bool AFailed = false;
  TStreamRef ARef{&Stream};
  AO.Codec = opj_create_compress(Format == 0 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
  AO.Stream = MakeStream(ARef, false);
  if (!AO.Codec || !AO.Stream) {
    Progress.SetAborting();
    return;
  }
  opj_set_info_handler(AO.Codec, Quiet, nullptr);
  opj_set_warning_handler(AO.Codec, Quiet, nullptr);
  opj_set_error_handler(AO.Codec, Flag, &AFailed);
  const bool ASetUp = opj_setup_encoder(AO.Codec, &AParameters, AO.Image);
  if (ASetUp) opj_codec_set_threads(AO.Codec, Threads());
  // The calls must run in this order, and the first failure skips the rest. Ending the compression
  // flushes buffered bytes, so a full disk may show only there. Bytes already written stay in the
  // stream.
  if (!ASetUp || !opj_start_compress(AO.Codec, AO.Image, AO.Stream) || !opj_encode(AO.Codec, AO.Stream) ||
      !opj_end_compress(AO.Codec, AO.Stream) || AFailed)
    Progress.SetAborting();
}

// ---- the codecs of the I/O component ---------------------------------------------

namespace {

// JP2 files and J2K code streams share the reader; the writer is told which.
class TJ2000Codec : public TPxImageCodec {
 public:
  explicit TJ2000Codec(int FileType) : TPxImageCodec(FileType) {}
  bool CanWrite() const override { return true; }
  std::string DescriptionSuffix(const TIOParamsVals& Params) const override {
    static const char* const KNames[] = {" Gray level", " RGB", " YCbCr"};
    // The comparison guards the table of three names; larger values give an empty suffix.
    return Params.J2000_ColorSpace <= 2 ? KNames[Params.J2000_ColorSpace] : "";
  }
  void Read(TPxReadJob& Job) override {
    ReadJ2000Stream(Job.Stream, *Job.Bitmap, Job.Params, Job.ParamsOnly, Job.Progress);
  }
  void Write(TPxWriteJob& Job) override {
    // The writer takes 0 for the JP2 container and any other value for the bare code stream.
    WriteJ2000Stream(Job.Stream, Job.Bitmap, Job.Params, Job.Progress, FileType() == ioJP2 ? 0 : 1);
  }
};

}  // namespace

std::unique_ptr<TPxImageCodec> NewJP2Codec() {
  return std::make_unique<TJ2000Codec>(ioJP2);
}
std::unique_ptr<TPxImageCodec> NewJ2KCodec() {
  return std::make_unique<TJ2000Codec>(ioJ2K);
}

}  // namespace vindral
