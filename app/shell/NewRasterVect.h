#pragma once
// TNewRasterVect: the document view. It draws the brush outline and the
// clone-source outline of its window into the back buffer just before the
// buffer is copied to the screen, and puts back what they covered first.

#include <functional>
#include "app/shell/RasterVect.h"

namespace vindral {

class TPeak;

class TNewRasterVect : public TRasterVect {
  Q_OBJECT

 public:
  explicit TNewRasterVect(QWidget* Parent = nullptr);
  ~TNewRasterVect() override;

  // The window's two outlines (owned by the window; nullptr: none).
  void SetOutlines(TPeak* Brush, TPeak* Source) {
    FBrushCursor = Brush;
    FSourceCursor = Source;
  }
  TPeak* BrushCursor() const { return FBrushCursor; }
  TPeak* SourceCursor() const { return FSourceCursor; }
  // The outlines changed: the screen is refreshed without a new render.
  void RepaintOutlines();
  // The outlines as the screen shows them now, put into the back buffer
  // (what a paint event does before its copy).
  void ComposeOutlines();
  // Called once, by the next paint that shows a picture (and then cleared).
  std::function<void()> OnPicturePainted;

 protected:
  void RenderBackBuffer() override;
  void CopyBackBufferToScreen(QPainter& Painter) override;

 private:
  TPeak* FBrushCursor = nullptr;
  TPeak* FSourceCursor = nullptr;
  bool FFullRedraw = true;
};

}  // namespace vindral
