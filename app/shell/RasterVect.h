#pragma once
// TRasterVect: the image view with the vector-object layer drawn over the
// image. The objects live in a TPxVectModel (usable without the window);
// the view draws them into its back buffer after the image, offers their
// streams to the I/O and the undo, and burns them into the image.

#include <memory>

#include "app/vector/PxVectModel.h"
#include "app/vector/PxVectRender.h"
#include "app/view/VUvidaZaDaze.h"

namespace vindral {

class TRasterVect : public VUvidaZaDaze, public TPxObjectStreams {
  Q_OBJECT

 public:
  explicit TRasterVect(QWidget* Parent = nullptr);
  ~TRasterVect() override;

  TPxVectModel& Objects() { return FObjects; }
  TPxVectRenderer& Renderer() { return FRenderer; }
  int ObjectsCount() const { return FObjects.ObjectsCount(); }

  bool ObjAntialias() const { return FRenderer.ObjAntialias; }
  void SetObjAntialias(bool Value);
  void SetSupersampledDrawing(bool Value);
  void SetBitmapResampleFilter(TResampleFilter Value);
  // "GDI+ loaded": smooth drawing with QPainter; off, the aliased pixel rules.
  void SetSmoothDrawing(bool Value);

  // The objects burnt into the current layer; they stay in the list.
  void RenderObjectsToImage(bool Antialias);
  // For a save: the current layer before the objects are burnt into it
  // (nullptr without objects); EndBurnIn puts it back, unseen on the screen.
  std::unique_ptr<TPxBitmap> BeginBurnIn();
  void EndBurnIn(std::unique_ptr<TPxBitmap> Unburnt);

  // ---- TPxView / TPxObjectStreams ---------------------------------------------------
  TPxObjectStreams* ObjectStreams() override { return this; }
  void SaveObjectsToStream(TStream& Stream) override { FObjects.SaveObjectsToStream(Stream); }
  // A damaged stream leaves the objects as they were.
  void LoadObjectsFromStream(TStream& Stream) override;
  void SaveLayersAndObjectsToStream(TStream& Stream, int Index) override;
  void LoadLayersAndObjectsFromStream(TStream& Stream) override;
  void SetViewDPI(int DpiX, int DpiY) override;

 protected:
  void RenderBackBuffer() override;

 private:
  void DrawSelectionGrips(QImage& Surface);
  class TViewMapping;

  TPxVectModel FObjects;
  TPxVectRenderer FRenderer{FObjects};
  std::unique_ptr<TViewMapping> FMapping;
};

// The codecs of object files (id 25) and of layers with objects (id 27).
void RegisterVectorCodecs();
// The error icon, 64 x 64 in 24 bits: the template's picture.
std::unique_ptr<TPxBitmap> TemplateIcon();
// A predefined icon of the system (32512 application, 32513 hand, 32514
// question, 32515 exclamation, 32516 asterisk) drawn over black at that size.
std::unique_ptr<TPxBitmap> SystemIcon(int Name, int Width, int Height);
// An object's picture becomes that icon (a bad handle or size does nothing).
void SetObjBitmapICO(TPxVectModel& Objects, int hobj, int Name, int Width, int Height);

}  // namespace vindral
