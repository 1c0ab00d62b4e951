/*
 * Loads Windows metafiles, WMF with or without a placeable header and EMF, and replays them
 * through a QPainter. Loading validates the header, derives the frame, the size in 96 dpi pixels,
 * the object count and the offset of the first record, and keeps the raw bytes. Drawing records
 * are interpreted at playback: Play builds a fresh TPlayer, which walks them in order, some
 * changing the drawing state or the object table, others drawing with the state current at that
 * moment. Points pass from logical units through the window and frame into the destination
 * rectangle, so one picture can be drawn at different sizes.
 */
#include "platform/graphics/Metafile.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "platform/rtl/SysUtils.h"

namespace vindral {

namespace {

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr uint32_t kEMFSignature = 0x464D4520;  // " EMF"
// More than this is no metafile we play (the I/O limits the picture's size anyway).
constexpr size_t kMaxMetafileBytes = size_t(512) << 20;
// Upper bound for the object table, whose size comes from the file.
constexpr int kMaxObjects = 65536;
// Saves beyond this depth are dropped, so a file cannot grow the state stack without end.
constexpr size_t kMaxSavedStates = 1024;
constexpr int kScreenDPI = 96;

// Puts the value together byte by byte, low byte first, so neither alignment nor the host's byte
// order matters: 0x34 0x12 gives 0x1234. The readers do no bounds check; the caller must know that
// the bytes exist.
uint16_t U16(const uint8_t* P) {
  return static_cast<uint16_t>(P[0] | P[1] << 8);
}
int16_t S16(const uint8_t* P) {
  return static_cast<int16_t>(U16(P));
}
uint32_t U32(const uint8_t* P) {
  // The casts come before the shifts because a byte promotes to int, and 0x80 shifted left by 24
  // would not fit there.
  return static_cast<uint32_t>(P[0]) | static_cast<uint32_t>(P[1]) << 8 | static_cast<uint32_t>(P[2]) << 16 |
         static_cast<uint32_t>(P[3]) << 24;
}
int32_t S32(const uint8_t* P) {
  return static_cast<int32_t>(U32(P));
}
// Copies the bits into a float. Infinity and NaN become 0, since one such matrix element would
// spread to every coordinate computed with it.
float F32(const uint8_t* P) {
  const uint32_t AV = U32(P);
  float AF;
  std::memcpy(&AF, &AV, sizeof AF);
  return std::isfinite(AF) ? AF : 0.0f;
}

// A COLORREF (0x00BBGGRR).
QColor Colour(uint32_t Ref) {
  // Red is in the low byte, so 0x0000FF is pure red, the reverse of Qt's packed colours.
  return QColor(Ref & 0xFF, (Ref >> 8) & 0xFF, (Ref >> 16) & 0xFF);
}

// Computes A * B / C in 64 bits, rounds halves away from zero and clamps to the int range; a zero
// divisor gives 0. For 1000 * 96 / 2540 it adds 1270 to 96000 and divides to 38, where plain
// division would give 37.
int MulDiv(int64_t A, int64_t B, int64_t C) {
  if (C == 0) return 0;
  const int64_t AR = (A * B + (((A * B) < 0) != (C < 0) ? -C / 2 : C / 2)) / C;
  return static_cast<int>(std::clamp<int64_t>(AR, INT32_MIN, INT32_MAX));
}

// The graphic objects of a playback.
struct TGdiPen {
  int Style = 0;  // PS_SOLID; 5 PS_NULL
  // In logical units; CurrentPen scales it at drawing time.
  double Width = 0;
  uint32_t Color = 0;
};
struct TGdiBrush {
  int Style = 0;  // BS_SOLID; 1 BS_NULL; 2 BS_HATCHED
  uint32_t Color = 0xFFFFFF;
  int Hatch = 0;
};
struct TGdiFont {
  // In logical units; the sign is dropped when the text is drawn.
  int Height = 0;
  int Escapement = 0;
  int Weight = 400;
  bool Italic = false, Underline = false, StrikeOut = false;
  std::string Face;
};
// One slot of the object table. Kind tells which member holds data, and okNone marks the slot as
// free.
struct TGdiObject {
  enum TKind { okNone, okPen, okBrush, okFont, okOther } Kind = okNone;
  TGdiPen Pen;
  TGdiBrush Brush;
  TGdiFont Font;
};

// The complete drawing state as one copyable value, so saving and restoring are plain assignments.
// Selected objects are held as copies: deleting or replacing a table slot leaves the pen, brush or
// font already selected in effect.
struct TDCState {
  TGdiPen Pen;
  TGdiBrush Brush;
  TGdiFont Font;
  uint32_t TextColor = 0, BkColor = 0xFFFFFF;
  int BkMode = 2;    // OPAQUE
  int PolyFill = 1;  // ALTERNATE
  uint32_t TextAlign = 0;
  int MapMode = 1;  // MM_TEXT
  // Already mapped to device pixels, so a later change of window or transform does not move it.
  QPointF Pos;
  double WinOrgX = 0, WinOrgY = 0, WinExtX = 1, WinExtY = 1;
  double VpOrgX = 0, VpOrgY = 0, VpExtX = 1, VpExtY = 1;
  bool WindowSet = false;
  // Applied in the EMF branch of MapRaw; WMF mapping does not use it.
  QTransform World;
};

// Carries the state of a single playback. The painter is held by reference and must outlive the
// player.
class TPlayer {
 public:
  TPlayer(QPainter& Painter, const QRect& Dest, bool Enhanced, double FrameLeft, double FrameTop, double FrameWidth,
          double FrameHeight, int ObjectCount)
      : FPainter(Painter),
        FDest(Dest),
        FEnhanced(Enhanced),
        FFrameLeft(FrameLeft),
        FFrameTop(FrameTop),
        FFrameWidth(FrameWidth > 0 ? FrameWidth : 1),
        FFrameHeight(FrameHeight > 0 ? FrameHeight : 1) {
    // The table keeps this size for the whole playback, and indexes beyond it are ignored.
    FObjects.resize(static_cast<size_t>(std::clamp(ObjectCount, 0, kMaxObjects)));
    // With these values the WMF bounds cover the destination exactly until a record changes the
    // window. An EMF keeps the neutral defaults because MapRaw applies its frame separately.
    if (!Enhanced) {
      // A WMF's window starts as the placeable bounds.
      FDC.WinOrgX = FrameLeft;
      FDC.WinOrgY = FrameTop;
      FDC.WinExtX = FFrameWidth;
      FDC.WinExtY = FFrameHeight;
    }
  }

  void PlayWMF(const uint8_t* Data, size_t Size);
  void PlayEMF(const uint8_t* Data, size_t Size);

 private:
  // Gives the whole device pixel for a logical point. Shapes use this, while the scale methods
  // need the unrounded result of MapRaw.
  QPointF Map(double X, double Y) const {
    const QPointF AP = MapRaw(X, Y);
    return Snap(AP.x(), AP.y());
  }
  QPointF MapRaw(double X, double Y) const {
    if (!FEnhanced) {
      // The window is stretched over the destination: with origin 100, extent 200 and a
      // destination 50 wide at 10, x 150 is a quarter of the way across and lands on 22.5. A
      // negative extent mirrors the axis, and a zero extent counts as 1.
      const double AX = (X - FDC.WinOrgX) / (FDC.WinExtX != 0 ? FDC.WinExtX : 1);
      const double AY = (Y - FDC.WinOrgY) / (FDC.WinExtY != 0 ? FDC.WinExtY : 1);
      return {FDest.left() + AX * FDest.width(), FDest.top() + AY * FDest.height()};
    }
    // The order matters here: world transform, window origin, extent scaling, viewport origin, and
    // last the frame.
    const QPointF AW = FDC.World.map(QPointF(X, Y));
    double AX = AW.x() - FDC.WinOrgX, AY = AW.y() - FDC.WinOrgY;
    // The extents count only in these two modes; a window extent of 1000 with a viewport extent of
    // 500 halves the distances.
    if (FDC.MapMode == 7 || FDC.MapMode == 8) {  // MM_ISOTROPIC, MM_ANISOTROPIC
      AX = AX * FDC.VpExtX / (FDC.WinExtX != 0 ? FDC.WinExtX : 1);
      AY = AY * FDC.VpExtY / (FDC.WinExtY != 0 ? FDC.WinExtY : 1);
    }
    AX += FDC.VpOrgX;
    AY += FDC.VpOrgY;
    // Reference device pixels are moved so that the frame's corner meets the destination's, then
    // stretched: x 100 in a frame at 50 that is 200 wide is a quarter across, so 100 pixels into a
    // destination 400 wide.
    return {FDest.left() + (AX - FFrameLeft) * FDest.width() / FFrameWidth,
            FDest.top() + (AY - FFrameTop) * FDest.height() / FFrameHeight};
  }
  // Device coordinates are whole pixels, as the windowing system's are; the
  // small allowance keeps a frame's rounding from moving a pixel.
  static QPointF Snap(double X, double Y) {
    // Thus 9.99 snaps to 10 but 9.98 to 9. The clamp keeps extreme coordinates within a range the
    // painter can work with.
    return {std::floor(std::clamp(X, -1e7, 1e7) + 1.0 / 64), std::floor(std::clamp(Y, -1e7, 1e7) + 1.0 / 64)};
  }
  // Device pixels per logical unit, for pen widths and font heights.
  double ScaleX() const {
    // Measures how long 1000 units become. Taking the difference of two points cancels the
    // origins, and hypot keeps the length right under a rotating world transform.
    const QPointF A = MapRaw(0, 0), B = MapRaw(1000, 0);
    return std::hypot(B.x() - A.x(), B.y() - A.y()) / 1000;
  }
  double ScaleY() const {
    const QPointF A = MapRaw(0, 0), B = MapRaw(0, 1000);
    return std::hypot(B.x() - A.x(), B.y() - A.y()) / 1000;
  }

  QPen CurrentPen() const {
    if (FDC.Pen.Style == 5) return Qt::NoPen;
    QPen APen(Colour(FDC.Pen.Color));
    const double AW = FDC.Pen.Width * ScaleX();
    // Width 0 is Qt's cosmetic pen, always one pixel wide, so anything under 1.5 pixels is drawn
    // as a thin line.
    APen.setWidthF(AW < 1.5 ? 0 : std::min(AW, 10000.0));
    // Only the low four bits choose the pattern; values outside 1 to 4 stay solid.
    switch (FDC.Pen.Style & 0xF) {
      case 1:
        APen.setStyle(Qt::DashLine);
        break;
      case 2:
        APen.setStyle(Qt::DotLine);
        break;
      case 3:
        APen.setStyle(Qt::DashDotLine);
        break;
      case 4:
        APen.setStyle(Qt::DashDotDotLine);
        break;
      default:
        break;
    }
    return APen;
  }
  QBrush CurrentBrush() const {
    if (FDC.Brush.Style == 1) return Qt::NoBrush;
    if (FDC.Brush.Style == 2) {
      static const Qt::BrushStyle kHatch[6] = {Qt::HorPattern,   Qt::VerPattern,   Qt::FDiagPattern,
                                               Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
      // The hatch number comes from the file, so it is clamped to the six entries of the table.
      return QBrush(Colour(FDC.Brush.Color), kHatch[std::clamp(FDC.Brush.Hatch, 0, 5)]);
    }
    // Styles other than 1 and 2 are painted as a solid colour.
    return QBrush(Colour(FDC.Brush.Color));
  }
  // Hands the current pen and brush to the painter before a shape. Open figures pass false,
  // because drawPath would otherwise fill the area under a curve.
  void Ready(bool Fill) {
    FPainter.setPen(CurrentPen());
    FPainter.setBrush(Fill ? CurrentBrush() : Qt::NoBrush);
  }

  // Maps two opposite corners and sorts them, since a mirrored axis can swap them. Edges at 10 and
  // 20 give a rectangle from 10 to 19, whose one-pixel outline covers pixels 10 to 19.
  QRectF Box(double L, double T, double R, double B) const {
    const QPointF A = Map(L, T), C = Map(R, B);
    // GDI shapes end one pixel before their right and bottom edges.
    QRectF ARect(QPointF(std::min(A.x(), C.x()), std::min(A.y(), C.y())),
                 QPointF(std::max(A.x(), C.x()) - 1, std::max(A.y(), C.y()) - 1));
    return ARect;
  }
  void Rectangle(double L, double T, double R, double B) {
    Ready(true);
    const QRectF ABox = Box(L, T, R, B);
    // Without an outline the fill has to cover the edge pixels itself, so the pixel taken off by
    // Box is added back: 10 to 19 becomes a width of 10.
    if (FDC.Pen.Style == 5)
      FPainter.fillRect(QRectF(ABox.topLeft(), ABox.size() + QSizeF(1, 1)), CurrentBrush());
    else
      FPainter.drawRect(ABox);
  }
  void Ellipse(double L, double T, double R, double B) {
    Ready(true);
    FPainter.drawEllipse(Box(L, T, R, B));
  }
  void RoundRect(double L, double T, double R, double B, double W, double H) {
    Ready(true);
    // W and H are the full axes of the corner ellipse, while Qt takes radii, hence the halving.
    FPainter.drawRoundedRect(Box(L, T, R, B), std::abs(W * ScaleX()) / 2, std::abs(H * ScaleY()) / 2);
  }
  void LineTo(double X, double Y) {
    const QPointF AP = Map(X, Y);
    Ready(false);
    // The current position is in device pixels already and must not be mapped again. Storing the
    // end point lets the next line continue from it.
    FPainter.drawLine(FDC.Pos, AP);
    FDC.Pos = AP;
  }
  void Polygon(const QPolygonF& Points) {
    Ready(true);
    // Fill mode 2 is WINDING; other values use the alternate rule.
    FPainter.drawPolygon(Points, FDC.PolyFill == 2 ? Qt::WindingFill : Qt::OddEvenFill);
  }
  void Polyline(const QPolygonF& Points) {
    Ready(false);
    FPainter.drawPolyline(Points);
  }
  void PolyPolygon(const std::vector<QPolygonF>& Polygons) {
    // All polygons go into one path so that the fill rule sees them together. Under the alternate
    // rule an inner polygon becomes a hole, which separate drawPolygon calls would paint over.
    QPainterPath APath;
    APath.setFillRule(FDC.PolyFill == 2 ? Qt::WindingFill : Qt::OddEvenFill);
    for (const QPolygonF& AP : Polygons) {
      APath.addPolygon(AP);
      APath.closeSubpath();
    }
    Ready(true);
    FPainter.drawPath(APath);
  }
  void Text(double X, double Y, const QString& Text) {
    if (Text.isEmpty()) return;
    QFont AFont(QString::fromStdString(FDC.Font.Face.empty() ? std::string("Sans Serif") : FDC.Font.Face));
    // A height of -12 at scale 1.5 gives 18 pixels. The lower limit is 1 because Qt does not
    // accept a pixel size of 0.
    AFont.setPixelSize(std::clamp(static_cast<int>(std::lround(std::abs(FDC.Font.Height) * ScaleY())), 1, 4000));
    AFont.setWeight(FDC.Font.Weight >= 600 ? QFont::Bold : QFont::Normal);
    AFont.setItalic(FDC.Font.Italic);
    AFont.setUnderline(FDC.Font.Underline);
    AFont.setStrikeOut(FDC.Font.StrikeOut);
    FPainter.setFont(AFont);
    const QFontMetrics AMetrics(AFont);
    // With this flag the text starts at the current position and the coordinates of the record are
    // ignored.
    QPointF AAt = (FDC.TextAlign & 1) ? FDC.Pos : Map(X, Y);  // TA_UPDATECP
    const double AWidth = AMetrics.horizontalAdvance(Text);
    // TA_CENTER (6) contains the bit of TA_RIGHT (2), so the full mask has to be tested first, or
    // centred text would be right-aligned.
    if ((FDC.TextAlign & 6) == 6)
      AAt.rx() -= AWidth / 2;  // TA_CENTER
    else if (FDC.TextAlign & 2)
      AAt.rx() -= AWidth;  // TA_RIGHT
    // drawText wants the baseline. For y 100, ascent 12 and descent 3, top alignment gives 112,
    // bottom 97 and baseline 100. The value 24 contains 8, so it too is tested before the single
    // bit.
    double ABaseline = AAt.y() + AMetrics.ascent();
    if ((FDC.TextAlign & 24) == 24)
      ABaseline = AAt.y();  // TA_BASELINE
    else if (FDC.TextAlign & 8)
      ABaseline = AAt.y() - AMetrics.descent();  // TA_BOTTOM
    // In opaque mode the background is painted before the text, which it would otherwise cover.
    if (FDC.BkMode == 2)
      FPainter.fillRect(QRectF(AAt.x(), ABaseline - AMetrics.ascent(), AWidth, AMetrics.height()), Colour(FDC.BkColor));
    // The painter may still hold the pen of an earlier shape, and drawText takes its colour from
    // the pen.
    FPainter.setPen(Colour(FDC.TextColor));
    FPainter.drawText(QPointF(AAt.x(), ABaseline), Text);
    // Moves the position past the text, so that the next string with this flag follows on.
    if (FDC.TextAlign & 1) FDC.Pos.rx() += AWidth;
  }

  void SelectObject(uint32_t Index) {
    // The top bit marks a stock object, which has no slot in the table. In a WMF the index is
    // always a slot.
    if (FEnhanced && (Index & 0x80000000u)) {
      // Stock objects.
      switch (Index & 0x7FFFFFFF) {
        case 0:
          FDC.Brush = {0, 0xFFFFFF, 0};
          break;  // WHITE_BRUSH
        case 1:
          FDC.Brush = {0, 0xC0C0C0, 0};
          break;
        case 2:
          FDC.Brush = {0, 0x808080, 0};
          break;
        case 3:
          FDC.Brush = {0, 0x404040, 0};
          break;
        case 4:
          FDC.Brush = {0, 0x000000, 0};
          break;
        case 5:
          FDC.Brush.Style = 1;
          break;  // NULL_BRUSH
        case 6:
          FDC.Pen = {0, 0, 0xFFFFFF};
          break;  // WHITE_PEN
        case 7:
          FDC.Pen = {0, 0, 0x000000};
          break;  // BLACK_PEN
        case 8:
          FDC.Pen.Style = 5;
          break;  // NULL_PEN
        default:
          break;
      }
      return;
    }
    if (Index >= FObjects.size()) return;
    // The object's values are copied into the state. A free slot or an okOther object changes
    // nothing.
    const TGdiObject& AO = FObjects[Index];
    if (AO.Kind == TGdiObject::okPen) FDC.Pen = AO.Pen;
    if (AO.Kind == TGdiObject::okBrush) FDC.Brush = AO.Brush;
    if (AO.Kind == TGdiObject::okFont) FDC.Font = AO.Font;
  }
  // A WMF object goes into the first free slot.
  void AddObject(const TGdiObject& Object) {
    // WMF creation records carry no index, and later records refer to the slot number, so this
    // search order has to be kept. With slots 0 to 2 taken and 1 deleted, the next object gets 1.
    // When no slot is free the object is dropped.
    for (TGdiObject& AO : FObjects)
      if (AO.Kind == TGdiObject::okNone) {
        AO = Object;
        return;
      }
  }
  void SetObject(uint32_t Index, const TGdiObject& Object) {
    // EMF records name their slot, and whatever it held is replaced.
    if (Index < FObjects.size()) FObjects[Index] = Object;
  }
  void DeleteObject(uint32_t Index) {
    // The reset sets Kind back to okNone, which makes the slot free for AddObject.
    if (Index < FObjects.size()) FObjects[Index] = {};
  }
  void Save() {
    if (FSaved.size() < kMaxSavedStates) FSaved.push_back(FDC);
  }
  void Restore(int Which) {
    // Negative: relative to the top; positive: the absolute level.
    size_t ALevel = Which < 0 ? (static_cast<size_t>(-static_cast<int64_t>(Which)) <= FSaved.size()
                                     ? FSaved.size() - static_cast<size_t>(-static_cast<int64_t>(Which))
                                     : SIZE_MAX)
                              : static_cast<size_t>(Which) - 1;
    // With three saved states, -1 takes index 2 and keeps two, while 1 takes index 0 and keeps
    // none. The restored level and those above it are discarded; a level that does not exist
    // leaves the state unchanged.
    if (Which == 0 || ALevel >= FSaved.size()) return;
    FDC = FSaved[ALevel];
    FSaved.resize(ALevel);
  }
  static TGdiFont ReadFontW(const uint8_t* P, size_t Room, bool Wide);

  QPainter& FPainter;
  QRect FDest;
  bool FEnhanced;
  double FFrameLeft, FFrameTop, FFrameWidth, FFrameHeight;
  TDCState FDC;
  std::vector<TDCState> FSaved;
  std::vector<TGdiObject> FObjects;
};

// LOGFONT: height, width, escapement, orientation, weight (5 x 32 or 16
// bits), italic, underline, strike-out, charset and 4 more bytes, then the
// face name (32 ANSI bytes or UTF-16 characters).
TGdiFont TPlayer::ReadFontW(const uint8_t* P, size_t Room, bool Wide) {
  TGdiFont AF;
  const size_t AInt = Wide ? 4 : 2;
  // The fixed part takes 28 bytes in the wide form and 18 in the narrow one. A shorter record
  // yields the default font.
  if (Room < 5 * AInt + 8) return AF;
  auto AValue = [&](int I) { return Wide ? S32(P + I * 4) : S16(P + I * 2); };
  AF.Height = AValue(0);
  AF.Escapement = AValue(2);
  AF.Weight = AValue(4);
  const uint8_t* AB = P + 5 * AInt;
  AF.Italic = AB[0] != 0;
  AF.Underline = AB[1] != 0;
  AF.StrikeOut = AB[2] != 0;
  const uint8_t* AName = AB + 8;
  const size_t ANameRoom = Room - (5 * AInt + 8);
  if (Wide) {
    QString AFace;
    // The name ends at a zero, after 32 characters or at the end of the record, so a missing
    // terminator does no harm.
    for (size_t AI = 0; AI + 1 < ANameRoom && AI < 64; AI += 2) {
      const uint16_t AC = U16(AName + AI);
      if (!AC) break;
      AFace += QChar(AC);
    }
    AF.Face = AFace.toStdString();
  } else {
    for (size_t AI = 0; AI < ANameRoom && AI < 32 && AName[AI]; ++AI) AF.Face += static_cast<char>(AName[AI]);
    // Text decodes Face as UTF-8, so the Latin-1 bytes are converted here; a letter such as 0xE9
    // becomes two bytes.
    AF.Face = QString::fromLatin1(AF.Face.c_str()).toStdString();
  }
  return AF;
}

// Walks the WMF records: a 32-bit size in 16-bit words, a 16-bit function number, then the
// parameters. Playback stops at the end record, at a bad size or when fewer than 6 bytes remain.
void TPlayer::PlayWMF(const uint8_t* Data, size_t Size) {
  size_t AAt = 0;
  while (AAt + 6 <= Size) {
    const uint64_t AWords = U32(Data + AAt);
    const uint16_t AFunction = U16(Data + AAt + 4);
    // The size includes its own three header words, so less than 3 would make the loop stall or
    // step too little. The 64-bit type keeps the doubling from wrapping.
    if (AWords < 3 || AWords * 2 > Size - AAt) return;  // a record that does not fit ends the picture
    const uint8_t* AP = Data + AAt + 6;
    const size_t AN = static_cast<size_t>(AWords * 2 - 6);  // parameter bytes
    // Advancing before the switch lets a case break out early and still continue with the next
    // record.
    AAt += static_cast<size_t>(AWords * 2);
    // Parameters by word index; those past the end of the record read as 0. AS is signed for
    // coordinates, AU unsigned for counts, flags and indexes.
    auto AS = [&](size_t I) -> double { return I * 2 + 2 <= AN ? S16(AP + I * 2) : 0; };
    auto AU = [&](size_t I) -> uint32_t { return I * 2 + 2 <= AN ? U16(AP + I * 2) : 0; };
    auto AColour = [&](size_t I) -> uint32_t { return AU(I) | AU(I + 1) << 16; };
    // Points follow as x, y pairs from parameter word From.
    auto APoints = [&](size_t From, size_t Count, QPolygonF& Out) {
      // Three points from word 1 need (1 + 6) * 2 = 14 bytes. If they do not fit, Out stays empty
      // and the caller drops the figure.
      if ((From + Count * 2) * 2 > AN) return false;
      Out.reserve(static_cast<int>(Count));
      for (size_t AI = 0; AI < Count; ++AI) Out << Map(AS(From + AI * 2), AS(From + AI * 2 + 1));
      return true;
    };
    switch (AFunction) {
      case 0x0000:
        return;  // META_EOF
      case 0x0102:
        FDC.BkMode = static_cast<int>(AU(0));
        break;
      case 0x0103:
        FDC.MapMode = static_cast<int>(AU(0));
        break;
      case 0x0106:
        FDC.PolyFill = static_cast<int>(AU(0));
        break;
      case 0x012E:
        FDC.TextAlign = AU(0);
        break;
      case 0x0201:
        FDC.BkColor = AColour(0);
        break;
      case 0x0209:
        FDC.TextColor = AColour(0);
        break;
      case 0x020B:
        // WMF stores arguments last to first, so y precedes x here and in the other coordinate
        // records.
        FDC.WinOrgY = AS(0), FDC.WinOrgX = AS(1);
        break;
      case 0x020C:
        FDC.WinExtY = AS(0), FDC.WinExtX = AS(1);
        break;
      case 0x001E:
        Save();
        break;
      case 0x0127:
        // The cast brings back the sign: 0xFFFF has to mean -1, the latest save, and not level
        // 65535.
        Restore(static_cast<int16_t>(AU(0)));
        break;
      case 0x0214:
        FDC.Pos = Map(AS(1), AS(0));
        break;
      case 0x0213:
        LineTo(AS(1), AS(0));
        break;
      case 0x041B:
        // The record holds bottom, right, top, left.
        Rectangle(AS(3), AS(2), AS(1), AS(0));
        break;
      case 0x0418:
        Ellipse(AS(3), AS(2), AS(1), AS(0));
        break;
      case 0x061C:
        RoundRect(AS(5), AS(4), AS(3), AS(2), AS(1), AS(0));
        break;
      case 0x041F: {  // META_SETPIXEL: colour, y, x
        const QPointF AQ = Map(AS(3), AS(2));
        // Filling one pixel leaves the pen and its width out of it.
        FPainter.fillRect(QRectF(std::floor(AQ.x()), std::floor(AQ.y()), 1, 1), Colour(AColour(0)));
        break;
      }
      case 0x0324:    // META_POLYGON
      case 0x0325: {  // META_POLYLINE
        QPolygonF APoly;
        if (!APoints(1, AU(0), APoly)) break;
        if (AFunction == 0x0324)
          Polygon(APoly);
        else
          Polyline(APoly);
        break;
      }
      case 0x0538: {  // META_POLYPOLYGON: count, the counts, the points
        const size_t ACount = AU(0);
        if ((1 + ACount) * 2 > AN) break;
        std::vector<QPolygonF> APolys;
        // With two polygons the counts are in words 1 and 2 and the points start at word 3; if the
        // first has three points, the second starts at word 9.
        size_t AFrom = 1 + ACount;
        bool AFits = true;
        for (size_t AI = 0; AI < ACount && AFits; ++AI) {
          QPolygonF APoly;
          AFits = APoints(AFrom, AU(1 + AI), APoly);
          AFrom += AU(1 + AI) * 2;
          APolys.push_back(APoly);
        }
        // A figure with a polygon that does not fit is dropped as a whole.
        if (AFits) PolyPolygon(APolys);
        break;
      }
      case 0x02FA: {  // META_CREATEPENINDIRECT: style, width (x, y), colour
        TGdiObject AO;
        AO.Kind = TGdiObject::okPen;
        // The width is a point of two words, of which only x is used, so the colour starts at word
        // 3.
        AO.Pen = {static_cast<int>(AU(0)), AS(1), AColour(3)};
        AddObject(AO);
        break;
      }
      case 0x02FC: {  // META_CREATEBRUSHINDIRECT: style, colour, hatch
        TGdiObject AO;
        AO.Kind = TGdiObject::okBrush;
        AO.Brush = {static_cast<int>(AU(0)), AColour(1), static_cast<int>(AU(3))};
        AddObject(AO);
        break;
      }
      case 0x02FB: {  // META_CREATEFONTINDIRECT
        TGdiObject AO;
        AO.Kind = TGdiObject::okFont;
        AO.Font = ReadFontW(AP, AN, false);
        AddObject(AO);
        break;
      }
      case 0x00F7:    // META_CREATEPALETTE
      case 0x01F9:    // META_CREATEPATTERNBRUSH
      case 0x0142:    // META_DIBCREATEPATTERNBRUSH
      case 0x06FF: {  // META_CREATEREGION: they take a slot too
        // Without an entry for these, later objects would land in lower slots than the file
        // expects, and selections would pick the wrong ones.
        TGdiObject AO;
        AO.Kind = TGdiObject::okOther;
        AddObject(AO);
        break;
      }
      case 0x012D:
        SelectObject(AU(0));
        break;
      case 0x01F0:
        DeleteObject(AU(0));
        break;
      case 0x0521: {  // META_TEXTOUT: count, string (padded), y, x
        const size_t ACount = AU(0);
        // The string is padded to whole words: 5 characters take 3 words, so y is in word 4 and x
        // in word 5.
        const size_t AWordsOfText = (ACount + 1) / 2;
        if ((1 + AWordsOfText + 2) * 2 > AN) break;
        const QString AText = QString::fromLatin1(reinterpret_cast<const char*>(AP + 2), static_cast<int>(ACount));
        Text(AS(1 + AWordsOfText + 1), AS(1 + AWordsOfText), AText);
        break;
      }
      case 0x0A32: {  // META_EXTTEXTOUT: y, x, count, options, [rectangle], string
        const size_t ACount = AU(2);
        // Either of these option bits means that a rectangle of four words stands before the
        // string, moving it from word 4 to word 8.
        const size_t AFrom = (AU(3) & 0x0006) ? 8 : 4;
        if ((AFrom * 2) + ACount > AN) break;
        const QString AText =
            QString::fromLatin1(reinterpret_cast<const char*>(AP + AFrom * 2), static_cast<int>(ACount));
        Text(AS(1), AS(0), AText);
        break;
      }
      default:
        break;
    }
  }
}

// Walks the EMF records: a 32-bit type, a 32-bit size in bytes including these 8, then the
// parameters. It shares the state and drawing methods with PlayWMF, but arguments come in natural
// order, x first.
void TPlayer::PlayEMF(const uint8_t* Data, size_t Size) {
  size_t AAt = 0;
  while (AAt + 8 <= Size) {
    const uint32_t AType = U32(Data + AAt);
    const uint32_t ASize = U32(Data + AAt + 4);
    // A size below 8 could not cover the record's own header, and 0 would loop forever. Such a
    // record ends the playback, keeping what has been drawn.
    if (ASize < 8 || ASize % 4 != 0 || ASize > Size - AAt) return;
    const uint8_t* AP = Data + AAt + 8;
    const size_t AN = ASize - 8;
    // Kept because the text record counts its string offset from the start of the record, not from
    // the parameters.
    const uint8_t* ARecord = Data + AAt;
    AAt += ASize;
    // As in PlayWMF, parameters beyond the record read as 0.
    auto AI32 = [&](size_t I) -> int32_t { return I * 4 + 4 <= AN ? S32(AP + I * 4) : 0; };
    auto AU32 = [&](size_t I) -> uint32_t { return I * 4 + 4 <= AN ? U32(AP + I * 4) : 0; };
    // The point records: bounds (4 longs), count, points of 16 or 32 bits.
    auto APoints = [&](size_t FromByte, size_t Count, bool Short, QPolygonF& Out) {
      const size_t AEach = Short ? 4 : 8;
      // Dividing the room instead of multiplying the count avoids an overflow with a huge count.
      if (FromByte > AN || Count > (AN - FromByte) / AEach) return false;
      Out.reserve(static_cast<int>(Count));
      for (size_t AI = 0; AI < Count; ++AI) {
        const uint8_t* AQ = AP + FromByte + AI * AEach;
        Out << (Short ? Map(S16(AQ), S16(AQ + 2)) : Map(S32(AQ), S32(AQ + 4)));
      }
      return true;
    };
    switch (AType) {
      case 14:
        return;   // EMR_EOF
      case 2:     // EMR_POLYBEZIER
      case 85: {  // EMR_POLYBEZIER16
        QPolygonF APoly;
        // The points start at byte 20, after 16 bytes of bounds and the count. A curve needs a
        // start point and three more.
        if (!APoints(20, AU32(4), AType == 85, APoly) || APoly.size() < 4) break;
        QPainterPath APath(APoly[0]);
        // Each segment takes two control points and an end point: 7 points make two segments, and
        // an eighth would be left over and ignored.
        for (int AK = 1; AK + 2 < APoly.size(); AK += 3) APath.cubicTo(APoly[AK], APoly[AK + 1], APoly[AK + 2]);
        Ready(false);
        FPainter.drawPath(APath);
        break;
      }
      case 3:     // EMR_POLYGON
      case 4:     // EMR_POLYLINE
      case 86:    // EMR_POLYGON16
      case 87: {  // EMR_POLYLINE16
        QPolygonF APoly;
        if (!APoints(20, AU32(4), AType >= 86, APoly)) break;
        if (AType == 3 || AType == 86)
          Polygon(APoly);
        else
          Polyline(APoly);
        break;
      }
      case 8:     // EMR_POLYPOLYGON
      case 91: {  // EMR_POLYPOLYGON16: bounds, polygons, points, the counts, the points
        const size_t APolys = AU32(4), ATotal = AU32(5);
        // The first test bounds the count before it is multiplied. The counts start at byte 24, so
        // with two polygons the points begin at byte 32.
        if (APolys > AN / 4 || 24 + APolys * 4 > AN) break;
        std::vector<QPolygonF> AList;
        size_t AFrom = 24 + APolys * 4, AUsed = 0;
        const size_t AEach = AType == 91 ? 4 : 8;
        bool AFits = true;
        for (size_t AK = 0; AK < APolys && AFits; ++AK) {
          const size_t ACount = U32(AP + 24 + AK * 4);
          AUsed += ACount;
          QPolygonF APoly;
          // The running sum may not exceed the total the record declares, and the points must also
          // fit; otherwise nothing of the figure is drawn.
          AFits = AUsed <= ATotal && APoints(AFrom, ACount, AType == 91, APoly);
          AFrom += ACount * AEach;
          AList.push_back(APoly);
        }
        if (AFits) PolyPolygon(AList);
        break;
      }
      case 9:
        FDC.WinExtX = AI32(0), FDC.WinExtY = AI32(1);
        break;
      case 10:
        FDC.WinOrgX = AI32(0), FDC.WinOrgY = AI32(1);
        break;
      case 11:
        FDC.VpExtX = AI32(0), FDC.VpExtY = AI32(1);
        break;
      case 12:
        FDC.VpOrgX = AI32(0), FDC.VpOrgY = AI32(1);
        break;
      case 17:
        FDC.MapMode = AI32(0);
        break;
      case 18:
        FDC.BkMode = AI32(0);
        break;
      case 19:
        FDC.PolyFill = AI32(0);
        break;
      case 22:
        FDC.TextAlign = AU32(0);
        break;
      case 24:
        FDC.TextColor = AU32(0);
        break;
      case 25:
        FDC.BkColor = AU32(0);
        break;
      case 27:
        FDC.Pos = Map(AI32(0), AI32(1));
        break;
      case 54:
        LineTo(AI32(0), AI32(1));
        break;
      case 33:
        Save();
        break;
      case 34:
        Restore(AI32(0));
        break;
      case 35:    // EMR_SETWORLDTRANSFORM
      case 36: {  // EMR_MODIFYWORLDTRANSFORM: XFORM, mode
        if (AN < 24) break;
        // The six floats are in the order of QTransform's constructor. Both treat points as row
        // vectors, so in AX * World the new matrix is applied first.
        const QTransform AX(F32(AP), F32(AP + 4), F32(AP + 8), F32(AP + 12), F32(AP + 16), F32(AP + 20));
        // Setting the transform has no mode word, so it is treated as mode 4, which replaces the
        // matrix.
        const uint32_t AMode = AType == 35 ? 4 : AU32(6);
        if (AMode == 1)
          FDC.World = QTransform();  // MWT_IDENTITY
        else if (AMode == 2)
          FDC.World = AX * FDC.World;  // MWT_LEFTMULTIPLY
        else if (AMode == 3)
          FDC.World = FDC.World * AX;  // MWT_RIGHTMULTIPLY
        else
          FDC.World = AX;
        break;
      }
      case 37:
        SelectObject(AU32(0));
        break;
      case 38: {  // EMR_CREATEPEN: index, style, width (x, y), colour
        TGdiObject AO;
        AO.Kind = TGdiObject::okPen;
        // Value 3 is the unused y of the width, so the colour is value 4.
        AO.Pen = {AI32(1), static_cast<double>(AI32(2)), AU32(4)};
        SetObject(AU32(0), AO);
        break;
      }
      case 95: {  // EMR_EXTCREATEPEN: index, 4 offsets, style, width, brush style, colour
        TGdiObject AO;
        AO.Kind = TGdiObject::okPen;
        // The mask removes the pen type, cap and join bits from the style, so that the comparison
        // with 5 for a null pen works.
        AO.Pen = {static_cast<int>(AU32(5) & 0xF), static_cast<double>(AI32(6)), AU32(8)};
        SetObject(AU32(0), AO);
        break;
      }
      case 39: {  // EMR_CREATEBRUSHINDIRECT: index, style, colour, hatch
        TGdiObject AO;
        AO.Kind = TGdiObject::okBrush;
        AO.Brush = {AI32(1), AU32(2), AI32(3)};
        SetObject(AU32(0), AO);
        break;
      }
      case 82: {  // EMR_EXTCREATEFONTINDIRECTW: index, LOGFONTW
        TGdiObject AO;
        AO.Kind = TGdiObject::okFont;
        // The LOGFONT follows the index; without room for it the slot gets the default font.
        if (AN >= 4) AO.Font = ReadFontW(AP + 4, AN - 4, true);
        SetObject(AU32(0), AO);
        break;
      }
      case 40:
        DeleteObject(AU32(0));
        break;
      case 42:
        Ellipse(AI32(0), AI32(1), AI32(2), AI32(3));
        break;
      case 43:
        Rectangle(AI32(0), AI32(1), AI32(2), AI32(3));
        break;
      case 44:
        RoundRect(AI32(0), AI32(1), AI32(2), AI32(3), AI32(4), AI32(5));
        break;
      case 84: {  // EMR_EXTTEXTOUTW: bounds, mode, scales, then the EMRTEXT
        // 40 bytes reach up to the character count. If the offset after it is missing it reads as
        // 0, and the next check rejects it.
        if (AN < 40) break;
        const double AX = AI32(7), AY = AI32(8);
        const uint32_t ACount = AU32(9), AOffset = AU32(10);
        // Testing the count against the record size first keeps ACount * 2 from wrapping in 32
        // bits.
        if (AOffset < 8 || ACount > ASize || AOffset > ASize || ACount * 2 > ASize - AOffset) break;
        QString AText;
        for (uint32_t AK = 0; AK < ACount; ++AK) AText += QChar(U16(ARecord + AOffset + AK * 2));
        Text(AX, AY, AText);
        break;
      }
      default:
        break;
    }
  }
}

}  // namespace

// Back to the empty state, in which Play draws nothing.
void TMetafile::Clear() {
  FData.clear();
  FEnhanced = false;
  FWidth = FHeight = 0;
  FRecords = 0;
  FFrameLeft = FFrameTop = FFrameWidth = FFrameHeight = 0;
  FObjectCount = 0;
}

void TMetafile::LoadFromBytes(const uint8_t* Data, size_t Size) {
  Clear();
  // Throws, so the checks below need no return after calling it. Clearing again covers a failure
  // after some fields are set.
  auto AFail = [this] {
    Clear();
    throw EInvalidGraphic("Metafile is not valid");
  };
  // 18 bytes is the length of a bare WMF header, the smallest input accepted.
  if (!Data || Size < 18 || Size > kMaxMetafileBytes) AFail();
  // Both the first record type and the signature at byte 40 must match; otherwise the data is
  // tried as a WMF.
  if (U32(Data) == 1 && Size >= 88 && U32(Data + 40) == kEMFSignature) {
    const uint32_t AHeaderSize = U32(Data + 4);
    if (AHeaderSize < 88 || AHeaderSize > Size || AHeaderSize % 4 != 0) AFail();
    const uint32_t ABytes = U32(Data + 48);
    // The declared length cuts off trailing bytes. If it is implausible, everything handed in is
    // kept.
    const size_t AUsed = ABytes >= AHeaderSize && ABytes <= Size ? ABytes : Size;
    FData.assign(Data, Data + AUsed);
    FEnhanced = true;
    // The frame (0.01 mm) in pixels of the reference device.
    const double AFrameL = S32(Data + 24), AFrameT = S32(Data + 28), AFrameR = S32(Data + 32), AFrameB = S32(Data + 36);
    const double ADevX = S32(Data + 72), ADevY = S32(Data + 76), AMmX = S32(Data + 80), AMmY = S32(Data + 84);
    // A device 1920 pixels and 508 mm wide has 1920 / 50800 pixels per 0.01 mm, so a frame of 2540
    // units is 96 pixels wide. Without usable device sizes 96 dpi is assumed.
    const double APxPerHmmX = ADevX > 0 && AMmX > 0 ? ADevX / (AMmX * 100) : kScreenDPI / 2540.0;
    const double APxPerHmmY = ADevY > 0 && AMmY > 0 ? ADevY / (AMmY * 100) : kScreenDPI / 2540.0;
    FFrameLeft = AFrameL * APxPerHmmX;
    FFrameTop = AFrameT * APxPerHmmY;
    FFrameWidth = (AFrameR - AFrameL) * APxPerHmmX;
    FFrameHeight = (AFrameB - AFrameT) * APxPerHmmY;
    // The nominal size uses 96 dpi whatever the reference device was: 2540 units are one inch,
    // thus 96 pixels.
    FWidth = std::max(0, MulDiv(static_cast<int64_t>(AFrameR - AFrameL), kScreenDPI, 2540));
    FHeight = std::max(0, MulDiv(static_cast<int64_t>(AFrameB - AFrameT), kScreenDPI, 2540));
    FObjectCount = U16(Data + 56);
    // Playback starts after the header, which is a record itself.
    FRecords = AHeaderSize;
    return;
  }
  size_t AHeader = 0;
  int AInch = 0;
  double ALeft = 0, ATop = 0, ARight = 0, ABottom = 0;
  // The placeable header is 22 bytes long and gives the bounds and the units per inch; the regular
  // header of 18 bytes must follow it.
  if (U32(Data) == kPlaceableKey) {
    if (Size < 22 + 18) AFail();
    ALeft = S16(Data + 6);
    ATop = S16(Data + 8);
    ARight = S16(Data + 10);
    ABottom = S16(Data + 12);
    AInch = U16(Data + 14);
    AHeader = 22;
  }
  const uint8_t* AH = Data + AHeader;
  const uint16_t AType = U16(AH), AHeaderWords = U16(AH + 2);
  // The header length is counted in words, so 9 stands for 18 bytes.
  if ((AType != 1 && AType != 2) || AHeaderWords != 9) AFail();
  const uint64_t AFileWords = U32(AH + 6);
  size_t AUsed = Size;
  // The declared size counts from the regular header, so the placeable one is added. A size that
  // is too small or too large is ignored.
  if (AFileWords * 2 >= 18 && AHeader + AFileWords * 2 <= Size) AUsed = static_cast<size_t>(AHeader + AFileWords * 2);
  FData.assign(Data, Data + AUsed);
  FObjectCount = U16(AH + 10);
  FRecords = AHeader + 18;
  if (AHeader == 0) {
    // Without the placeable header the size comes from the first window extent.
    for (size_t AAt = FRecords; AAt + 6 <= FData.size();) {
      const uint64_t AWords = U32(FData.data() + AAt);
      if (AWords < 3 || AWords * 2 > FData.size() - AAt) break;
      const uint16_t AFunction = U16(FData.data() + AAt + 4);
      // Three header words and two parameters make 5. The height comes first, and the signs are
      // dropped because an extent may be negative.
      if (AFunction == 0x020C && AWords >= 5) {
        ABottom = std::abs(S16(FData.data() + AAt + 6));
        ARight = std::abs(S16(FData.data() + AAt + 8));
        break;
      }
      if (AFunction == 0) break;
      AAt += static_cast<size_t>(AWords * 2);
    }
    // At 96 units per inch one logical unit is one pixel. If no extent was found, the size stays
    // 0.
    AInch = kScreenDPI;
  }
  // The corners may be given in either order, so the frame is normalised.
  FFrameLeft = std::min(ALeft, ARight);
  FFrameTop = std::min(ATop, ABottom);
  FFrameWidth = std::abs(ARight - ALeft);
  FFrameHeight = std::abs(ABottom - ATop);
  // At 1440 units per inch a width of 2880 gives 192 pixels. Zero units per inch gives size 0
  // instead of a division.
  FWidth = AInch > 0 ? MulDiv(static_cast<int64_t>(FFrameWidth), kScreenDPI, AInch) : 0;
  FHeight = AInch > 0 ? MulDiv(static_cast<int64_t>(FFrameHeight), kScreenDPI, AInch) : 0;
}

void TMetafile::LoadFromStream(TStream& Stream) {
  // Everything from the current position to the end is taken, as the metafile's length is not
  // known yet.
  const int64_t ALeft = Stream.Size() - Stream.Position();
  if (ALeft <= 0 || static_cast<uint64_t>(ALeft) > kMaxMetafileBytes) {
    Clear();
    throw EInvalidGraphic("Metafile is not valid");
  }
  std::vector<uint8_t> ABytes(static_cast<size_t>(ALeft));
  // Fewer bytes may arrive than were asked for, so the final seek starts from the number actually
  // read: 1000 read and 800 kept moves back by 200. If loading throws, that seek does not happen.
  const int64_t ARead = Stream.Read(ABytes.data(), ALeft);
  LoadFromBytes(ABytes.data(), static_cast<size_t>(std::max<int64_t>(ARead, 0)));
  // Leave the stream behind the metafile.
  Stream.Seek(static_cast<int64_t>(FData.size()) - ARead, soCurrent);
}

void TMetafile::LoadFromFile(const std::string& FileName) {
  TFileStream AFile(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(AFile);
}

void TMetafile::Play(QPainter& Painter, const QRect& Dest) const {
  if (FData.empty() || Dest.width() <= 0 || Dest.height() <= 0) return;
  // The player changes pen, brush, font and clip, and the matching restore gives the caller's
  // settings back.
  Painter.save();
  // Coordinates are snapped to whole pixels, and smoothing would blur the edges again.
  Painter.setRenderHint(QPainter::Antialiasing, false);
  Painter.setRenderHint(QPainter::TextAntialiasing, false);
  // Intersecting keeps a clip the caller has set; records may place points outside the
  // destination.
  Painter.setClipRect(Dest, Qt::IntersectClip);
  // The object table and saved states start anew, so repeated plays do not affect one another.
  TPlayer APlayer(Painter, Dest, FEnhanced, FFrameLeft, FFrameTop, FFrameWidth, FFrameHeight, FObjectCount);
  if (FEnhanced)
    APlayer.PlayEMF(FData.data() + FRecords, FData.size() - FRecords);
  else
    APlayer.PlayWMF(FData.data() + FRecords, FData.size() - FRecords);
  Painter.restore();
}

void TMetafile::Draw(TCanvas& Canvas, const TRect& Dest) const {
  const QRect ADest(Dest.Left, Dest.Top, Dest.Width(), Dest.Height());
  QPaintDevice* ADevice = Canvas.Device();
  if (!ADevice) return;
  // A painter cannot be started on a null image, so there is nothing to draw on.
  if (auto* AImage = dynamic_cast<QImage*>(ADevice); AImage && AImage->isNull()) return;
  // The painter lives until the end of this method, and its destructor finishes the drawing.
  QPainter APainter(ADevice);
  Play(APainter, ADest);
}

}  // namespace vindral
