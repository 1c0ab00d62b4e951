#pragma once
// Which camera wrote a raw file: the container (TIFF, CIFF, MRW, Foveon,
// Phase One and a few fixed headers) gives make, model, sensor size and data
// offset; the camera table then gives the visible area, the colour filter
// pattern, the decoder and the colour defaults. The table is data: one row
// per rule, walked in order, the first match wins.

#include <cstdint>
#include <span>

#include "imaging/formats/raw/CameraRawContext.h"

namespace vindral {

enum class TCameraRule : uint8_t {
  Model,           // the model is one of Model's '|'-separated names
  ModelPrefix,     // the model begins with Model
  ModelContains,   // the model contains Model
  ModelNoCase,     // the model equals Model in any case
  Model2Prefix,    // the second model text begins with Model
  Make,            // the make equals Make
  MakeNoCase,      // the make equals Make in any case
  MakeRawWidth,    // the make equals Make and the raw width is Key
  MakeRawHeight,   // the make equals Make and the raw height is Key
  MakeModelPrefix  // the make equals Make in any case, the model begins with Model
};

// What a row does beyond its plain settings.
enum class TCameraExtra : uint8_t {
  None,
  VisibleRawMinusMargins,
  D100Packed,
  E990Test,
  E2100Test,
  MinoltaZ2Test,
  MinoltaAMaximum,
  PhaseOnePattern,
  SinarHeader,
  LeafPattern,
  Sigma,
  KodakRows,
  Model2Kodak
};

enum class TCameraMatrix : uint8_t { None, E950, F828, Sigma, DC20 };

struct TCameraRow {
  TCameraRule Rule = TCameraRule::Model;
  const char* Make = "";
  const char* Model = "";
  int Key = 0;
  int Height = 0, Width = 0, RawHeight = 0, RawWidth = 0;  // 0: not set
  int Top = -1, Left = -1;                                 // -1: not set
  int64_t Filters = -1;                                    // -1: not set
  int Colors = 0;                                          // 0: not set
  TRawDecoder Decoder = TRawDecoder::None;                 // None: not set
  uint16_t UnpackedOrder = kOrderMM;
  int UnpackedShift = 0;
  float Mul[4] = {0, 0, 0, 0};  // 0: not set
  int Maximum = 0;              // 0: not set
  int Black = -1;               // -1: not set
  int64_t DataOffset = -1;      // -1: not set
  int YMag = 0;
  TCameraMatrix Matrix = TCameraMatrix::None;
  // The "Minolta header" rows: its offset (-2: the current position).
  int64_t MinoltaHeader = -1;
  const char* SetModel = nullptr;
  const char* SetMake = nullptr;
  int WidthDelta = 0;
  int CurveLength = 0;
  bool CMY = false;
  TCameraExtra Extra = TCameraExtra::None;
};

// The camera table, and the rows that apply to Kodak files before and after
// the decoder is chosen by the TIFF compression.
std::span<const TCameraRow> CameraTable();
std::span<const TCameraRow> KodakModelTable();
std::span<const TCameraRow> KodakDCTable();

// The cameras known by their file size alone.
struct TFileSizeCamera {
  int64_t Size;
  const char* Make;
  const char* Model;
};
std::span<const TFileSizeCamera> FileSizeTable();

// Identifies the camera from position 0. True when the camera is supported;
// the context then holds what the decoder and the development need and the
// stream stands at the data offset.
bool IdentifyCamera(TRawDecoderContext& C);

// The tests the table applies, on the context's stream.
bool NikonCompressionTest(TRawDecoderContext& C);
bool NikonE990Test(TRawDecoderContext& C);
bool NikonE2100Test(TRawDecoderContext& C);
bool MinoltaZ2Test(TRawDecoderContext& C);

}  // namespace vindral
