/*
 * Maps a tool number to its view interaction, its cursor and its pen band, without touching any
 * window. PenBandFor picks the setting that the width edit shows for a tool, and StoreToolWidth
 * writes the edited value back to the same setting, so the two must agree on the tool. Unknown
 * tool numbers get a default instead of an error.
 */
#include "app/shell/ToolRules.h"

#include "app/view/VUvidaZaDaze.h"

namespace vindral {

uint16_t ToolMouseInteract(int Tool) {
  switch (Tool) {
    case tlZoomPan:
      return miZoom | miScroll;
    case tlZoomWindow:
      return miSelectZoom;
    case tlPan:
      return miScroll;
    case tlSelectRect:
      return miSelect;
    case tlSelectEllipse:
      return miSelectCircle;
    case tlSelectPolygon:
      return miSelectPolygon;
    case tlLasso:
      return miSelectLasso;
    case tlMagicWand:
      return miSelectMagicWand;
    default:
      return 0;
  }
}

// The array is indexed by tool number, so tool 8 gives 17815, and its order must follow
// TToolNumber. A number outside 0 to 19 gets the cursor of tool 0.
int ToolCursorNumber(int Tool) {
  static const int Cursors[kToolCount] = {17802, 17803, 17804, 17805, 17811, 17812, 17813, 17814, 17815, 17821,
                                          17822, 17823, 17824, 17825, 17826, 17827, 17828, 17829, 17831, 17832};
  return Tool >= 0 && Tool < kToolCount ? Cursors[Tool] : 17802;
}

// Relies on tools 11 to 15 being consecutive; the pen, 10, is not counted as a brush.
bool IsBrushTool(int Tool) {
  return Tool >= tlBrush && Tool <= tlSpray;
}

int ToolBrushWidth(const TToolSettings& S, int Tool) {
  switch (Tool) {
    case tlBrush:
      return S.BrushWidth;
    case tlSelectionBrush:
      return S.SelectWidth;
    case tlCloneStamp:
      return S.StampWidth;
    case tlEraser:
      return S.RubberWidth;
    case tlSpray:
      return S.SprayWidth;
    default:
      return 1;
  }
}

TPenBandState PenBandFor(bool HasDocument, int Tool, const TToolSettings& S) {
  TPenBandState B;
  // The defaults of TPenBandState switch everything off. Tools that match no branch below, such as
  // the text tool, return them too.
  if (!HasDocument) return B;
  if (Tool == tlMagicWand || Tool == tlFill) {
    B.WidthCaption = QStringLiteral("Toleranz:");
    B.Value = Tool == tlMagicWand ? S.MagicWandTolerance : S.FillTolerance;
    B.Min = 0;
    B.Width = true;
    // The magic wand has a tolerance only; the fill tool adds density, method and channels.
    // Neither has a brush shape.
    B.Density = B.Method = B.Channels = Tool == tlFill;
  } else if (Tool >= tlPen && Tool <= tlSpray) {
    // The pen is read separately because ToolBrushWidth would answer 1 for it.
    B.Value = Tool == tlPen ? S.LineWidth : ToolBrushWidth(S, Tool);
    B.Width = B.Shape = true;
    // The selection brush shows just width and shape, the eraser also density, the remaining tools
    // of this range everything.
    B.Density = Tool != tlSelectionBrush;
    B.Method = B.Channels = Tool != tlSelectionBrush && Tool != tlEraser;
  }
  return B;
}

// Stores Value as it comes, without a range check. A tool for which PenBandFor enables the width
// needs a case here, or its edits are lost.
bool StoreToolWidth(TToolSettings& S, int Tool, int Value) {
  switch (Tool) {
    case tlMagicWand:
      S.MagicWandTolerance = Value;
      return true;
    case tlPen:
      S.LineWidth = Value;
      return true;
    case tlBrush:
      S.BrushWidth = Value;
      return true;
    case tlSelectionBrush:
      S.SelectWidth = Value;
      return true;
    case tlCloneStamp:
      S.StampWidth = Value;
      return true;
    case tlEraser:
      S.RubberWidth = Value;
      return true;
    case tlSpray:
      S.SprayWidth = Value;
      return true;
    case tlFill:
      S.FillTolerance = Value;
      return true;
    default:
      return false;
  }
}

}  // namespace vindral
