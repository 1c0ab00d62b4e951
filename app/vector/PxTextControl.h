#pragma once
// The memo layout: word wrap, paragraph alignment with justification,
// margins in percent of the box, line spacing, fixed line height and the
// caret, over a text device (the canvas, or fixed metrics in tests). The
// painter runs it on a temporary control that borrows the object's text
// and formats; the in-place memo editor keeps one of its own.

#include <array>
#include <string>
#include <vector>

#include "app/vector/PxCanvas.h"
#include "app/vector/PxVectTypes.h"

namespace vindral {

// What the layout needs of the surface it measures and draws on.
class TPxTextDevice {
 public:
  virtual ~TPxTextDevice() = default;
  // Height as a LOGFONT height (negative: character height in pixels).
  virtual void SetFont(const std::string& Face, int Height, uint8_t Style, int Quality) = 0;
  virtual int CharWidth(unsigned char C) = 0;
  virtual void Metrics(int& Height, int& Leading, int& Descent) = 0;
  virtual int CanvasFontHeight() = 0;
  // One character on its baseline; with Opaque its cell filled with Back first.
  virtual void DrawChar(int X, int Baseline, unsigned char C, TColor Fore, TColor Back, bool Opaque,
                        const TRect& Clip) = 0;
  virtual void DrawBox(int X1, int Y1, int X2, int Y2, TColor PenColor, int PenStyle, TColor BrushColor,
                       int BrushStyle) = 0;
};

class TPxCanvasTextDevice : public TPxTextDevice {
 public:
  explicit TPxCanvasTextDevice(TPxCanvas& Canvas) : FCanvas(Canvas) {}
  void SetFont(const std::string& Face, int Height, uint8_t Style, int Quality) override;
  int CharWidth(unsigned char C) override;
  void Metrics(int& Height, int& Leading, int& Descent) override;
  int CanvasFontHeight() override;
  void DrawChar(int X, int Baseline, unsigned char C, TColor Fore, TColor Back, bool Opaque,
                const TRect& Clip) override;
  void DrawBox(int X1, int Y1, int X2, int Y2, TColor PenColor, int PenStyle, TColor BrushColor,
               int BrushStyle) override;

 private:
  TPxCanvas& FCanvas;
};

class TPxTextControl {
 public:
  // Borrowed from the object (never owned).
  std::string* Text = nullptr;
  std::vector<TPxVCharFormat>* Formats = nullptr;
  std::vector<int32_t>* FormatIndex = nullptr;

  double Zoom = 1.0;
  std::array<double, 4> Margins{};  // left, top, right, bottom in percent
  TLogFontA Font;
  TColor FontColor = clBlack;
  TColor CharBrushColor = clWhite;
  int CharBrushStyle = bsSolid;
  int Alignment = 0;
  TColor BoxBrushColor = clWhite;
  int BoxBrushStyle = bsClear;
  bool AlphaMode = false;
  bool SingleFont = true;
  int LineSpacing = 0;
  TColor FramePenColor = clWhite;
  int FramePenStyle = psSolid;
  int FixedHeight = 0;
  int TextQuality = 0;
  int SelStart = 0, SelEnd = 0;

  int CaretIndex = 0;
  int CaretX = 0, CaretY = 0, CaretHeight = 0;

  // Lays out and draws the text in the box (X, Y, Width x Height unscaled).
  void Layout(TPxTextDevice& Device, int X, int Y, int Width, int Height);

  // Left by the layout: the inner width and offsets, and every character's
  // position (relative to the box; -1 not placed) and measured width.
  int InnerWidth = 0, InnerHeight = 0, OffsetX = 0, OffsetY = 0;
  std::vector<int> CharX, CharY, CharW;
  // Clears the measurement caches from Index on.
  void Invalidate(int Index = 0);

 private:
  struct TCharMetrics {
    int W = 0, H = 0, Leading = 0, Descent = 0;
  };
  void ApplyFormat(TPxTextDevice& Device, int Index);
  const TCharMetrics& Measure(TPxTextDevice& Device, int Index);
  int FormatOf(int Index) const;
  uint8_t FontStyle() const;
  std::vector<TCharMetrics> FCache;
  int FApplied = -2;
};

}  // namespace vindral
