#pragma once
// Drawing a view model into a 24-bit back buffer: the background (plain,
// chessboard behind the image, or the crop shadow), every visible layer
// through its alpha channel and transparency, and the selection border.
// The widget paints with it; the bench and tests call it without a window.

#include <cstdint>

#include "app/view/PxViewModel.h"
#include "platform/graphics/Bitmap.h"

namespace vindral {

enum TPxBackgroundStyle : uint8_t { iebsSolid, iebsChessboard, iebsCropShadow };

struct TPxRenderOptions {
  TPxBackgroundStyle Style = iebsSolid;
  TColor Background = 0xFFFFFF;
  // Chessboard squares and their two colours.
  int ChessSize = 8;
  TColor Chess1 = 0xFFFFFF, Chess2 = 0xC0C0C0;
  // Blend by the layers' alpha channels.
  bool ShowAlpha = true;
  bool ShowSelection = true;
  // Selection shown as a shaded area rather than a border.
  bool SelectionFilled = false;
  TColor SelectionColor1 = 0x000000, SelectionColor2 = 0xFFFFFF;
  int SelectionPhase = 0;
};

// The background over the whole buffer.
void PaintViewBackground(TPxViewModel& Model, TBitmap& Buffer, const TPxRenderOptions& Options);
// SkipImage leaves the image's client area as it is (an opaque bottom
// layer paints all of it).
void PaintViewBackground(TPxViewModel& Model, TBitmap& Buffer, const TPxRenderOptions& Options, bool SkipImage);
// Background, layers and selection; Buffer must be pf24bit at the client size.
void RenderView(TPxViewModel& Model, TBitmap& Buffer, const TPxRenderOptions& Options);
// The layers alone over what the buffer holds.
void RenderViewLayers(TPxViewModel& Model, TBitmap& Buffer, const TPxRenderOptions& Options);
void RenderViewSelection(TPxViewModel& Model, TBitmap& Buffer, const TPxRenderOptions& Options);

}  // namespace vindral
