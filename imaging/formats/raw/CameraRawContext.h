#pragma once
// The decoder context of one camera raw read: the stream and its byte order,
// what the identification found out about the camera, the image being
// developed, the bit reader and the Huffman node pool. The identification,
// the sensor decoders and the development all work on it.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/model/PxStreams.h"
#include "imaging/model/PxTypes.h"
#include "platform/rtl/SysUtils.h"

namespace vindral {

// Failures inside the decoders (memory, a Huffman table too large, a DC120
// JPEG of the wrong size). The reader turns them into its abort flag.
class ECameraRawError : public Exception {
 public:
  using Exception::Exception;
  std::string ClassName() const override { return "ECameraRawError"; }
};

enum class TRawDecoder : uint8_t {
  None,
  CanonCompressed,
  Canon600,
  CanonA5,
  LosslessJPEG,
  NikonCompressed,
  NikonPacked,
  NikonE2100,
  NikonE950,
  FujiS2Pro,
  FujiS5000,
  FujiS7000,
  FujiF700,
  Rollei,
  PhaseOne,
  Ixpress,
  Packed12,
  Unpacked,
  OlympusC,
  EightBit,
  CasioQV5700,
  Nucore,
  KodakRADC,
  KodakDC120JPEG,
  KodakDC120,
  KodakEasy,
  KodakCompressed,
  KodakYUV,
  Sony,
  Foveon,
};

constexpr uint16_t kOrderII = 0x4949;
constexpr uint16_t kOrderMM = 0x4D4D;
constexpr int kHuffmanPoolSize = 2048;

struct TRawHuffmanNode {
  int Branch[2] = {-1, -1};
  int Leaf = 0;
};

struct TRawDecoderContext {
  explicit TRawDecoderContext(TPxBufferedReadStream& AIn) : In(AIn) {}

  TPxBufferedReadStream& In;
  uint16_t Order = kOrderII;

  std::string Make, Model, Model2;
  int64_t DataOffset = 0, CurveOffset = 0;
  int CurveLength = 0;
  int TiffCompress = 0, TiffPhotometric = 0;
  int RawHeight = 0, RawWidth = 0, TopMargin = 0, LeftMargin = 0;
  int Height = 0, Width = 0, IHeight = 0, IWidth = 0, Shrink = 0;
  int Colors = 3, Black = 0, Maximum = 0x4000;
  bool IsCanon = false, IsCIFF = false, UseCMY = false, IsFoveon = false, UseCoeff = false, FujiLayout = false;
  int Trim = 0, YMag = 1;
  bool ZeroAfterFF = false;
  uint32_t Filters = 0;
  uint16_t WhiteSamples[8][8] = {};
  TRawDecoder Decoder = TRawDecoder::None;
  // The unpacked decoder's byte order and shift (0, 2, -2, -4).
  uint16_t UnpackedOrder = kOrderMM;
  int UnpackedShift = 0;
  // CIFF record 0x1835: the Canon decoder's table number.
  int CanonTable = 0;

  float Gamma = 0.6f, Bright = 1.0f, RedScale = 1.0f, BlueScale = 1.0f;
  bool FourColorRGB = false, DocumentMode = false, QuickInterpolate = true, UseAutoWB = false, UseCameraWB = false,
       FujiSecondary = false;
  float CamRed = 0, CamBlue = 0;
  float PreMul[4] = {1, 1, 1, 1};
  float Coeff[3][4] = {};

  std::array<uint32_t, 8192> Histogram = {};

  uint32_t BitBuf = 0;
  int VBits = 0;
  std::array<TRawHuffmanNode, kHuffmanPoolSize> Pool;
  int FreeNode = 0;
  int FirstTree = -1, SecondTree = -1;
  uint32_t Pad[128] = {};
  int PadIndex = 0;

  const TProgressRec* Progress = nullptr;

  // Interpolated height x width pixels of four samples.
  std::vector<std::array<uint16_t, 4>> Image;
  // A read asked for more than a few bytes past the end of the stream.
  bool DataEnded = false;
  int64_t Overrun = 0;

  // ---- the stream ----
  int64_t Size() { return In.Size(); }
  int64_t Tell() { return In.Position(); }
  void Seek(int64_t Pos) { In.SetPosition(Pos < 0 ? 0 : Pos); }
  void Skip(int64_t Count) { Seek(Tell() + Count); }
  // One byte; -1 at the end (counted as an overrun).
  int GetC() {
    const int AB = In.ReadByte();
    if (AB < 0 && ++Overrun > 8) DataEnded = true;
    return AB;
  }
  // Bytes missing at the end read as 0.
  void ReadBytes(uint8_t* Buffer, int Count);
  uint16_t Get2();
  uint32_t Get4();
  uint16_t Sget2(const uint8_t* P) const;
  uint32_t Sget4(const uint8_t* P) const;
  // Up to Max bytes at the position, zero-terminated text of the file.
  std::string ReadText(int Max);

  // ---- the bit reader and the Huffman trees ----
  unsigned ReadBits(int Count);
  void ClearHuffmanPool();
  // Builds a tree of 16 code counts followed by the symbols; returns the
  // index of the root. Source points past the symbols placed afterwards.
  int BuildHuffmanTree(const uint8_t*& Source);
  int NewNode();
  // The leaf a walk from Root by the bit reader reaches.
  int DecodeSymbol(int Root);

  // ---- the image ----
  // The colour of the sensor cell at (Row, Col) by the pattern.
  int FC(int Row, int Col) const { return static_cast<int>(Filters >> (((Row << 1 & 14) + (Col & 1)) << 1) & 3); }
  // Stores a sensor value of visible cell (Row, Col); cells outside the
  // image are dropped, so no decoder can write past it.
  void Store(int Row, int Col, unsigned Value) {
    if (Row < 0 || Col < 0 || Row >= Height || Col >= Width) return;
    const int64_t AR = Row >> Shrink, AC = Col >> Shrink;
    if (AR >= IHeight || AC >= IWidth) return;
    Image[static_cast<size_t>(AR * IWidth + AC)][FC(Row, Col)] = static_cast<uint16_t>(Value);
  }
  // A pixel's sample, for the decoders without a pattern.
  void StorePixel(int Row, int Col, int Sample, unsigned Value) {
    if (Row < 0 || Col < 0 || Row >= IHeight || Col >= IWidth || Sample < 0 || Sample > 3) return;
    Image[static_cast<size_t>(static_cast<int64_t>(Row) * IWidth + Col)][Sample] = static_cast<uint16_t>(Value);
  }
  std::array<uint16_t, 4>* Pixel(int Row, int Col) {
    return &Image[static_cast<size_t>(static_cast<int64_t>(Row) * IWidth + Col)];
  }
  void ReportRow(int Row, int Rows);
};

// Sign rule of a difference of Length bits.
inline int RawDiff(unsigned Bits, int Length) {
  if (Length == 0) return 0;
  int AD = static_cast<int>(Bits);
  if ((AD & (1 << (Length - 1))) == 0) AD -= (1 << Length) - 1;
  return AD;
}

}  // namespace vindral
