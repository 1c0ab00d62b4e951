#pragma once
// The rules of the tools that need no window: each tool's view interaction
// and cursor, the size setting a paint tool reads, and what the pen band of
// the tool panel shows and enables for the active tool.

#include <QString>

#include "app/shell/ShellRules.h"

namespace vindral {

constexpr int kToolCount = 20;
enum TToolNumber : uint8_t {
  tlZoomPan = 0,
  tlZoomWindow = 1,
  tlPan = 2,
  tlMove = 3,
  tlSelectRect = 4,
  tlSelectEllipse = 5,
  tlSelectPolygon = 6,
  tlLasso = 7,
  tlMagicWand = 8,
  tlColorPick = 9,
  tlPen = 10,
  tlBrush = 11,
  tlSelectionBrush = 12,
  tlCloneStamp = 13,
  tlEraser = 14,
  tlSpray = 15,
  tlFill = 16,
  tlText = 17,
  tlWhitePoint = 18,
  tlBlackPoint = 19
};

// The view's mouse interaction (TPxMouseInteract bits) and cursor number of a tool.
uint16_t ToolMouseInteract(int Tool);
int ToolCursorNumber(int Tool);
bool IsBrushTool(int Tool);
// The size setting of tools 11 to 15; 1 for every other tool.
int ToolBrushWidth(const TToolSettings& S, int Tool);

// The pen band for the active document's tool (HasDocument False: all off).
struct TPenBandState {
  QString WidthCaption = QStringLiteral("Breite:");
  int Value = 0, Min = 1, Max = 255;
  bool Width = false, Shape = false, Density = false, Method = false, Channels = false;
};
TPenBandState PenBandFor(bool HasDocument, int Tool, const TToolSettings& S);
// Stores a width edit's value into the setting of Tool; False when the tool keeps none.
bool StoreToolWidth(TToolSettings& S, int Tool, int Value);

}  // namespace vindral
