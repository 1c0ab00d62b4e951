#pragma once
// A panel with the system's raised and lowered bevels and an optional caption,
// the container the colour panel and its parts are built from.

#include <QWidget>

#include "foundation/controls/ControlTypes.h"

namespace vindral {

class TQHPanel : public QWidget {
  Q_OBJECT

 public:
  explicit TQHPanel(QWidget* Parent = nullptr);

  TBevelCut BevelInner() const { return FBevelInner; }
  void SetBevelInner(TBevelCut Value);
  TBevelCut BevelOuter() const { return FBevelOuter; }
  void SetBevelOuter(TBevelCut Value);
  int BevelWidth() const { return FBevelWidth; }
  void SetBevelWidth(int Value);
  // The gap between the outer and the inner bevel.
  int BorderWidth() const { return FBorderWidth; }
  void SetBorderWidth(int Value);
  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  bool ParentColor() const { return FParentColor; }
  void SetParentColor(bool Value);
  QString Caption() const { return FCaption; }
  void SetCaption(const QString& Value);
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);

  // The inside of both bevels.
  QRect InnerRect() const;

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void changeEvent(QEvent* Event) override;

 private:
  void ApplyColor();

  TBevelCut FBevelInner = bvNone;
  TBevelCut FBevelOuter = bvRaised;
  int FBevelWidth = 1;
  int FBorderWidth = 0;
  TColor FColor = clBtnFace;
  bool FParentColor = false;
  QString FCaption;
  TAlignment FAlignment = taCenter;
};

}  // namespace vindral
