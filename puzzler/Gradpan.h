#pragma once
// A panel that paints a gradient, a flat colour or a stretched or tiled
// picture as its background, with a caption drawn with a shadow or relief
// and optionally turned by 90 or 270 degrees; the puzzle designer previews the
// puzzle background with it.

#include <QImage>
#include <QWidget>
#include <functional>

#include "foundation/controls/ControlTypes.h"
#include "puzzler/GradientRamp.h"

namespace vindral::puzzler {

enum TTextEffect { tenone, teShadow, teRaised, teLowered, teEmbossed };
enum TTextRotation { trNone, TrUp, TrDown };
enum TVertAlign { vlTop, vlCenter, VlBottom };

// Everything the panel's picture depends on, so it can be painted without a
// window.
struct TGradPanLook {
  TDirection BackGroundEffect = bdVertIn;
  TColor ColorStart = 0x808000;
  TColor ColorEnd = 0xFFFFFF;
  TColor ColorShadow = 0x808080;
  TColor Color = clBtnFace;
  TColor FontColor = clBlack;
  QImage Bitmap;
  bool Ctl3D = false;
  TTextEffect TextEffect = teShadow;
  TTextRotation TextRotation = trNone;
  TVertAlign VertAlign = vlCenter;
  vindral::TAlignment Alignment = taCenter;
  TBevelCut BevelOuter = bvRaised;
  TBevelCut BevelInner = bvNone;
  int BevelWidth = 1;
  int BorderWidth = 0;
  QString Caption;
  QFont Font;
};

// The 50 x 50 white picture with a black frame a new panel starts with.
QImage DefaultGradPanBitmap();

// The panel's whole picture at the given size: background, caption, bevels.
QImage RenderGradPan(const TGradPanLook& Look, QSize Size);

class TGradPan : public QWidget {
  Q_OBJECT

 public:
  explicit TGradPan(QWidget* Parent = nullptr);

  TDirection BackGroundEffect() const { return FLook.BackGroundEffect; }
  void SetBackGroundEffect(TDirection Value);
  TColor ColorStart() const { return FLook.ColorStart; }
  void SetColorStart(TColor Value);
  TColor ColorEnd() const { return FLook.ColorEnd; }
  void SetColorEnd(TColor Value);
  TColor ColorShadow() const { return FLook.ColorShadow; }
  void SetColorShadow(TColor Value);
  TColor Color() const { return FLook.Color; }
  void SetColor(TColor Value);
  TColor FontColor() const { return FLook.FontColor; }
  void SetFontColor(TColor Value);
  const QImage& Bitmap() const { return FLook.Bitmap; }
  // Copies the picture.
  void SetBitmap(const QImage& Value);
  bool Ctl3D() const { return FLook.Ctl3D; }
  void SetCtl3D(bool Value);
  TTextEffect TextEffect() const { return FLook.TextEffect; }
  void SetTextEffect(TTextEffect Value);
  TTextRotation TextRotation() const { return FLook.TextRotation; }
  void SetTextRotation(TTextRotation Value);
  TVertAlign VertAlign() const { return FLook.VertAlign; }
  void SetVertAlign(TVertAlign Value);
  vindral::TAlignment Alignment() const { return FLook.Alignment; }
  void SetAlignment(vindral::TAlignment Value);
  TBevelCut BevelOuter() const { return FLook.BevelOuter; }
  void SetBevelOuter(TBevelCut Value);
  TBevelCut BevelInner() const { return FLook.BevelInner; }
  void SetBevelInner(TBevelCut Value);
  int BevelWidth() const { return FLook.BevelWidth; }
  void SetBevelWidth(int Value);
  int BorderWidth() const { return FLook.BorderWidth; }
  void SetBorderWidth(int Value);
  QString Caption() const { return FLook.Caption; }
  void SetCaption(const QString& Value);
  // Kept for the stored forms; neither changes the painting.
  int Marge() const { return FMarge; }
  void SetMarge(int Value) { FMarge = Value; }
  bool Moveable() const { return FMoveable; }
  void SetMoveable(bool Value) { FMoveable = Value; }
  std::function<void(QObject* Sender)> OnPanelMove;

  const TGradPanLook& Look() const { return FLook; }

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void changeEvent(QEvent* Event) override;

 private:
  TGradPanLook FLook;
  int FMarge = 6;
  bool FMoveable = false;
};

}  // namespace vindral::puzzler
