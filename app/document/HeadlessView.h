#pragma once
// THeadlessView: a document's view without a window. It holds the layers
// (TPxViewModel) and the vector objects (TPxVectModel), burns the objects
// in with the same renderer the window uses, and reports every image change
// the components make through OnImageChange.

#include <functional>
#include <memory>

#include "app/document/DocumentView.h"
#include "app/vector/PxVectRender.h"

namespace vindral {

// Burns the objects into Bitmap and returns the image as it was (nullptr
// when there is nothing to burn in); the window's view does the same.
std::unique_ptr<TPxBitmap> BurnInObjects(TPxBitmap* Bitmap, const TPxVectModel& Objects, TPxVectRenderer& Renderer);

class THeadlessView : public TDocumentView {
 public:
  THeadlessView();
  ~THeadlessView() override;
  THeadlessView(const THeadlessView&) = delete;
  THeadlessView& operator=(const THeadlessView&) = delete;

  TPxView& AttachView() override;
  TPxViewModel& Model() override { return FModel; }
  TPxVectModel& Objects() override { return FObjects; }
  std::unique_ptr<TPxBitmap> BeginBurnIn() override;
  void EndBurnIn(std::unique_ptr<TPxBitmap> Unburnt) override;
  int AddLayer() override { return FModel.AddLayer(); }
  bool RemoveLayer(int Index) override { return FModel.RemoveLayer(Index); }

  // The components changed the image (the view's OnImageChange).
  std::function<void()> OnImageChange;

 private:
  class TAttached;

  // The members go in reverse: the attached view (and the components that
  // still hold it) before the objects and the layers it reaches.
  TPxViewModel FModel;
  TPxVectModel FObjects;
  TPxVectRenderer FRenderer{FObjects};
  std::unique_ptr<TAttached> FAttached;
};

}  // namespace vindral
