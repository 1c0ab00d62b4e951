#pragma once
// What the processing component and its undo need of a view beyond
// TPxView: the selection with its stream, the layers with their records,
// the selection base and the update. The image view implements it.

#include <vector>

#include "imaging/io/PxView.h"
#include "imaging/model/PxMask.h"
#include "platform/graphics/Types.h"
#include "platform/rtl/Streams.h"

namespace vindral {

class TPxLayeredView : public TPxView {
 public:
  // Processing writes the colour while it works (rotations fill with it).
  virtual void SetBackground(TColor Value) = 0;
  // Empty whenever HasSelection is False.
  virtual TPxMask* SelectionMask() = 0;
  virtual bool HasSelection() = 0;
  // Sub-polygons are split by a point with x = kPolygonSeparator.
  virtual const std::vector<TPoint>& SelectionPolygon() = 0;
  virtual void SaveSelectionToStream(TStream& Stream) = 0;
  virtual bool LoadSelectionFromStream(TStream& Stream) = 0;

  virtual int LayerCount() = 0;
  virtual int CurrentLayerIndex() = 0;
  virtual TPxBitmap* LayerBitmap(int Index) = 0;
  // One layer record (Int32 length, 16-byte identifier, the rest the view's).
  virtual void SaveLayerToStream(int Index, TStream& Stream, bool WithPixels) = 0;
  virtual bool LoadLayerFromStream(int Index, TStream& Stream) = 0;
  // The layer whose identifier the record at the stream's position names, -1 when none.
  virtual int FindLayerForRecord(TStream& Stream) = 0;
  // All layers; Index -2 with every layer's pixels.
  virtual void SaveLayersToStream(TStream& Stream, int Index) = 0;
  virtual bool LoadLayersFromStream(TStream& Stream) = 0;

  // True when selection coordinates given to the view are client coordinates.
  virtual bool SelectionBaseIsClient() = 0;
  virtual TPoint ClientToBitmap(TPoint Client) = 0;
  // Re-lays out and repaints after the image or layers changed.
  virtual void Update() = 0;
};

}  // namespace vindral
