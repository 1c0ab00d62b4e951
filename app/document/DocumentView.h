#pragma once
// TDocumentView: what a document needs of the view that shows it. The
// document window's view implements it over its widget; THeadlessView
// implements it for a document without a window (scripts, the print
// dialog's and the browser's own documents, tests).

#include <memory>

#include "app/vector/PxVectModel.h"
#include "app/view/PxViewModel.h"
#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxView.h"

namespace vindral {

class TDocumentView {
 public:
  virtual ~TDocumentView() = default;

  // The view the document's I/O and processing components attach to; its
  // ImageChange must reach TDocument::ImageChanged.
  virtual TPxView& AttachView() = 0;
  // The layers, the selection and the resolution.
  virtual TPxViewModel& Model() = 0;
  // The vector objects over the image.
  virtual TPxVectModel& Objects() = 0;
  // Burns the objects into the current layer and returns the image as it
  // was (nullptr without objects); EndBurnIn puts that image back.
  virtual std::unique_ptr<TPxBitmap> BeginBurnIn() = 0;
  virtual void EndBurnIn(std::unique_ptr<TPxBitmap> Unburnt) = 0;
  // A new top layer (it becomes current) and the removal of one, told to
  // the components attached to the view.
  virtual int AddLayer() = 0;
  virtual bool RemoveLayer(int Index) = 0;
  // Painting held back while a long operation rewrites the image.
  virtual void LockPaint() {}
  virtual void UnlockPaint() {}
  // Re-lays out and repaints after the image or its layers changed.
  virtual void Update() {}
};

}  // namespace vindral
