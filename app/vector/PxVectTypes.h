#pragma once
// The vector object record and the types around it. The record keeps the
// types of the object files: a 60-byte LOGFONTA, TColor values, pen and brush
// style numbers and 8-bit text in Windows-1252.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "imaging/model/PxTypes.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Colors.h"
#include "platform/graphics/Types.h"

namespace vindral {

enum TPxVKind : uint8_t {
  ievkNONE = 0,
  ievkLINE = 1,
  ievkBOX = 2,
  ievkELLIPSE = 3,
  ievkARC = 4,
  ievkBITMAP = 5,
  ievkTEXT = 6,
  ievkRULER = 7,
  ievkPOLYLINE = 8,
  ievkANGLE = 9,
  ievkMEMO = 10,
  ievkLINELABEL = 11,
  ievkUSER = 12,
};

// The object's rights, a set in one byte.
using TPxVObjStyle = uint8_t;
constexpr TPxVObjStyle ievsSelectable = 1, ievsMoveable = 2, ievsSizeable = 4, ievsVisible = 8;
constexpr TPxVObjStyle kAllObjStyles = ievsSelectable | ievsMoveable | ievsSizeable | ievsVisible;

enum TPxUnits : uint8_t {
  ieuPIXELS,
  ieuINCHES,
  ieuKM,
  ieuMETERS,
  ieuCENTIMETERS,
  ieuMILLIMETERS,
  ieuMICRONS,
  ieuNANOMETERS,
  ieuFEET,
  ieuYARDS,
  ieuMILES,
};
constexpr int kUnitCount = 11;
// The abbreviations in measurement texts, by TPxUnits.
const char* UnitName(int Unit);

enum TPxVValType : uint8_t { ievtAREA, ievtLENGTH };
enum TPxVUndoMode : uint8_t { ieumSeparated, ieumShared };

// Handles that every per-object operation accepts.
constexpr int kTemplateObject = -1;
constexpr int kLastObject = -2;
constexpr int kNoObject = -3;  // also "every object" where an operation says so
constexpr int kNoObject2 = -4;

// An arm end of an angle that is not placed yet.
constexpr int32_t kUnplaced = -1000000;

#pragma pack(push, 1)
// The system's LOGFONTA, byte for byte as the object files hold it.
struct TLogFontA {
  int32_t lfHeight = 0;
  int32_t lfWidth = 0;
  int32_t lfEscapement = 0;
  int32_t lfOrientation = 0;
  int32_t lfWeight = 400;
  uint8_t lfItalic = 0;
  uint8_t lfUnderline = 0;
  uint8_t lfStrikeOut = 0;
  uint8_t lfCharSet = 1;
  uint8_t lfOutPrecision = 0;
  uint8_t lfClipPrecision = 0;
  uint8_t lfQuality = 0;
  uint8_t lfPitchAndFamily = 0;
  char lfFaceName[32] = {};
};
#pragma pack(pop)
static_assert(sizeof(TLogFontA) == 60);

// The face name as text (never beyond the 32 bytes, terminated or not).
std::string FaceName(const TLogFontA& Font);
void SetFaceName(TLogFontA& Font, const std::string& Name);

// One memo character format, the 280-byte record of the files and of the
// memo clipboard format.
struct TPxVCharFormat {
  std::array<uint8_t, 280> Bytes{};

  int32_t UseCount() const;
  void SetUseCount(int32_t Value);
  std::string FontName() const;
  void SetFontName(const std::string& Name);
  int32_t Height() const;
  void SetHeight(int32_t Value);
  uint8_t Style() const { return Bytes[264]; }
  void SetStyle(uint8_t Value) { Bytes[264] = Value; }
  TColor FontColor() const;
  void SetFontColor(TColor Value);
  TColor BackColor() const;
  void SetBackColor(TColor Value);
  uint8_t BackStyle() const { return Bytes[276]; }
  void SetBackStyle(uint8_t Value) { Bytes[276] = Value; }
  uint8_t Alignment() const { return Bytes[277]; }
  void SetAlignment(uint8_t Value) { Bytes[277] = Value; }
  // Equal formats: bytes 4 to 279 (the use count is not compared).
  bool SameFormat(const TPxVCharFormat& Other) const;
};

struct TPxVSoftShadow {
  bool Enabled = false;
  double Radius = 3.0;
  int32_t OffsetX = 0;
  int32_t OffsetY = 0;
  int32_t Intensity = 100;
  TRGB ShadowColor{};
};

struct TPxVCurvePoint {
  double X = 0;
  double Y = 0;
};

struct TPxVPointBox {
  int32_t MinX = 0, MinY = 0, MaxX = 0, MaxY = 0;
};

class TPxVectModel;
struct TPxVObject;
class TPxCanvas;
class TStream;

// The handler of an ievkUSER object; classes are registered by name.
class TPxVUserObject {
 public:
  virtual ~TPxVUserObject() = default;
  virtual void Init() {}
  // The name the class is registered under (written before its data).
  virtual std::string ClassName() const = 0;
  virtual void SetIndex(int hobj) { FIndex = hobj; }
  virtual void SaveToStream(TStream& Stream) = 0;
  virtual void LoadFromStream(TStream& Stream) = 0;
  virtual std::unique_ptr<TPxVUserObject> Clone() = 0;
  virtual void Draw(TPxCanvas& Canvas, int X1, int Y1, int X2, int Y2, bool DrawingAlpha, double SX, double SY) {
    (void)Canvas, (void)X1, (void)Y1, (void)X2, (void)Y2, (void)DrawingAlpha, (void)SX, (void)SY;
  }
  TPxVectModel* Owner() const { return FOwner; }
  void SetOwner(TPxVectModel* Owner) { FOwner = Owner; }
  int Index() const { return FIndex; }

 protected:
  TPxVectModel* FOwner = nullptr;
  int FIndex = -1;
};

using TPxVUserObjectFactory = std::unique_ptr<TPxVUserObject> (*)();
// The registry of user object classes: first match by name (case-sensitive).
void RegisterUserObjectClass(const std::string& Name, TPxVUserObjectFactory Factory);
void UnregisterUserObjectClasses();
std::unique_ptr<TPxVUserObject> CreateUserObject(const std::string& Name);

// The object record. Copying it copies every owned part; the picture
// reference and the user object are the model's business (AddObjectRecord).
struct TPxVObject {
  int32_t X1 = 0, Y1 = 0, X2 = 63, Y2 = 63;
  TPxVKind Kind = ievkNONE;
  int32_t Transparency = 255;
  std::vector<uint8_t> UserData;  // UserDataLength is its size
  bool AspectRatio = false;
  uint8_t BlendOperation = 0;
  uint8_t BeginShape = 0, EndShape = 0;
  int32_t ShapeWidth = 10, ShapeHeight = 20;
  TColor LabelBrushColor = clWhite;
  uint8_t LabelBrushStyle = bsSolid;
  uint8_t LabelPosition = 1;
  uint8_t LabelBorder = 1;
  TRect LabelRect{};
  TColor PenColor = clBlack;
  uint8_t PenStyle = psSolid;
  int32_t PenWidth = 1;
  TColor BrushColor = clWhite;
  uint8_t BrushStyle = bsClear;
  bool ImageBackground = false;
  double ArcStart = 0, ArcEnd = 6.283185307179586;
  int32_t BitmapIndex = -1;
  uint8_t BitmapFlag = 0;
  std::string Text;  // Windows-1252
  std::optional<TLogFontA> Font;
  uint8_t TextQuality = 0;
  uint8_t TextAlign = 0;
  bool TextAutoSize = false;
  bool MemoSingleFont = true;
  std::vector<TPxVCurvePoint> CurvePoints;
  int32_t CurveCharAngle = -10;
  bool TextEditable = true;
  std::vector<int32_t> CharFormatIndex;
  std::vector<TPxVCharFormat> CharFormats;
  int32_t MemoLineSpacing = 0;
  TColor MemoBorderColor = clWhite;
  uint8_t MemoBorderStyle = psSolid;
  int32_t MemoFixedHeight = 0;
  bool MemoHasBitmap = false;
  std::array<double, 4> MemoMargins{};
  uint8_t MemoCharBrushStyle = bsSolid;
  std::string Name;
  int32_t Tag = 0;
  TPxVObjStyle Style = kAllObjStyles;
  uint8_t RulerUnit = ieuPIXELS;
  uint8_t RulerKind = 2;
  std::vector<TPoint> Points;
  TPxVPointBox PointBox;
  bool Closed = false;
  std::vector<TPoint> ScreenPoints;
  std::array<TPoint, 3> AnglePoints{TPoint{0, 0}, TPoint{50, 0}, TPoint{50, 50}};
  TRect PressRect{};
  TRect DrawnRect{};
  int32_t DrawnMargin = 0;
  TPxVSoftShadow Shadow;
  std::shared_ptr<TPxVUserObject> UserObject;  // cloned by the model
};

// Kinds whose corners are kept as drawn (start and end points).
inline bool KeepsCornerOrder(int Kind) {
  return Kind == ievkLINE || Kind == ievkRULER || Kind == ievkPOLYLINE || Kind == ievkLINELABEL;
}
inline bool IsTextKind(int Kind) {
  return Kind == ievkTEXT || Kind == ievkLINELABEL || Kind == ievkUSER;
}

}  // namespace vindral
