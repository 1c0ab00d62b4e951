/*
 * Draws vector objects over the image view and carries the view's settings, streams and burn-in
 * requests to the object model and its renderer. Each back buffer is built in layers: the image
 * first, then the objects, the selection grips and last the overlays. The renderer reaches the
 * view's zoom and scroll through a small mapping adapter. Changes in the model come back through
 * its OnUpdate callback, which repaints the view. BeginBurnIn and EndBurnIn work as a pair around
 * a save.
 */
#include "app/shell/RasterVect.h"

#include "app/document/HeadlessView.h"

#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QStyle>
#include <mutex>

#include "imaging/model/PxThreadPool.h"
#include "platform/rtl/Clipboard.h"

namespace vindral {

namespace {

unsigned gVectClipboardFormat = 0;

void VectorLayerStartup() {
  // Registered for other programs; nothing here writes or reads it.
  gVectClipboardFormat = RegisterClipboardFormat("RASTER VECT");
}

// The comma expression registers the step while static objects are initialised and then yields
// true; the constant exists only to make that call run.
[[maybe_unused]] const bool gRegistered =
    (RegisterLibraryStartupStep(pxsVectorLayer, &VectorLayerStartup, nullptr), true);

}  // namespace

// Holds a reference to the view, so it must not outlive it; the view owns its mapping, which keeps
// this true.
class TRasterVect::TViewMapping : public TPxVectMapping {
 public:
  explicit TViewMapping(VUvidaZaDaze& View) : FView(View) {}
  int XBmp2Scr(int X) override { return FView.XBmp2Scr(X); }
  int YBmp2Scr(int Y) override { return FView.YBmp2Scr(Y); }
  int XScr2Bmp(int X) override { return FView.XScr2Bmp(X); }
  int YScr2Bmp(int Y) override { return FView.YScr2Bmp(Y); }
  double ZoomX() override { return FView.ZoomX(); }
  double ZoomY() override { return FView.ZoomY(); }
  TRect VisibleClientRect() override { return FView.VisibleClientRect(); }

 private:
  VUvidaZaDaze& FView;
};

namespace {

// The system's predefined icons by their resource numbers, as the style draws them.
QStyle::StandardPixmap StandardIconOf(int Name) {
  switch (Name) {
    case 32513:  // hand
      return QStyle::SP_MessageBoxCritical;
    case 32514:  // question
      return QStyle::SP_MessageBoxQuestion;
    case 32515:  // exclamation
      return QStyle::SP_MessageBoxWarning;
    case 32516:  // asterisk
      return QStyle::SP_MessageBoxInformation;
    default:  // application, Windows logo, shield
      return QStyle::SP_DesktopIcon;
  }
}

}  // namespace

std::unique_ptr<TPxBitmap> SystemIcon(int Name, int Width, int Height) {
  // Sizes from 1 to 4096 pass; 0 or 4097 gives nullptr, which callers have to expect.
  if (Width <= 0 || Height <= 0 || Width > 4096 || Height > 4096) return nullptr;
  auto Icon = std::make_unique<TPxBitmap>(Width, Height, px24RGB);
  QImage Drawn(Width, Height, QImage::Format_RGB888);
  Drawn.fill(Qt::black);
  // Styles need a running QApplication; without one the result is a plain black bitmap, not
  // nullptr.
  if (QApplication::instance() && QApplication::style()) {
    const QPixmap Pixmap = QApplication::style()->standardIcon(StandardIconOf(Name)).pixmap(Width, Height);
    QPainter P(&Drawn);
    // An icon's pixmap can be smaller than requested, so it is stretched over the whole rectangle.
    P.drawPixmap(QRect(0, 0, Width, Height), Pixmap);
  }
  for (int Y = 0; Y < Height; ++Y) {
    const uint8_t* S = Drawn.constScanLine(Y);
    // The bytes are swapped from Qt's red-first order to blue first: pixel X = 2 takes bytes 8, 7,
    // 6.
    for (int X = 0; X < Width; ++X) Icon->SetRGB(X, Y, TRGB{S[3 * X + 2], S[3 * X + 1], S[3 * X]});
  }
  return Icon;
}

std::unique_ptr<TPxBitmap> TemplateIcon() {
  return SystemIcon(32513, 64, 64);
}

void SetObjBitmapICO(TPxVectModel& Objects, int hobj, int Name, int Width, int Height) {
  if (!Objects.GetObj(hobj)) return;
  std::unique_ptr<TPxBitmap> Icon = SystemIcon(Name, Width, Height);
  if (Icon) Objects.SetObjBitmap(hobj, Icon.get());
}

TRasterVect::TRasterVect(QWidget* Parent) : VUvidaZaDaze(Parent), FMapping(std::make_unique<TViewMapping>(*this)) {
  RegisterVectorCodecs();
  FObjects.SetLayerHost(this);
  FObjects.SetDpi(ViewDpiX() > 0 ? ViewDpiX() : 96, ViewDpiY() > 0 ? ViewDpiY() : 96);
  std::unique_ptr<TPxBitmap> Icon = TemplateIcon();
  FObjects.SetObjBitmap(kTemplateObject, Icon.get());
  FObjects.OnUpdate = [this] { Update(); };
  CreateTextEditors();
}

TRasterVect::~TRasterVect() {
  FDestroying = true;
  EndTextEdit();
  // The model is a member and outlives this destructor body, so its callback into the view is cut
  // first.
  FObjects.OnUpdate = nullptr;
}

void TRasterVect::SetObjAntialias(bool Value) {
  // An unchanged value returns early and saves a repaint.
  if (FRenderer.ObjAntialias == Value) return;
  FRenderer.ObjAntialias = Value;
  Update();
}

void TRasterVect::SetSupersampledDrawing(bool Value) {
  FRenderer.SupersampledDrawing = Value;
  Update();
}

void TRasterVect::SetBitmapResampleFilter(TResampleFilter Value) {
  FRenderer.BitmapResampleFilter = Value;
  Update();
}

void TRasterVect::SetSmoothDrawing(bool Value) {
  FRenderer.SmoothDrawing = Value;
  Update();
}

void TRasterVect::SetViewDPI(int DpiX, int DpiY) {
  VUvidaZaDaze::SetViewDPI(DpiX, DpiY);
  // The model needs a positive resolution, so each axis falls back to 96 on its own: (0, 120)
  // becomes 96 by 120.
  FObjects.SetDpi(DpiX > 0 ? DpiX : 96, DpiY > 0 ? DpiY : 96);
}

void TRasterVect::RenderBackBuffer() {
  VUvidaZaDaze::RenderBackBuffer();
  QImage& Surface = BackBuffer().Image();
  if (FObjects.ObjectsCount() > 0) {
    // A memo being edited is its editor's to draw.
    FRenderer.EditingObject = FObjEditing >= 0 ? FObjEditing : kNoObject;
    FRenderer.DrawObjects(Surface, FMapping.get(), kNoObject, FRenderer.ObjAntialias);
    DrawSelectionGrips(Surface);
  }
  RedrawOverlays();
}

void TRasterVect::RenderObjectsToImage(bool Antialias) {
  if (TPxBitmap* B = IEBitmap()) FRenderer.DrawObjectsToBitmap(*B, Antialias, kNoObject);
  Update();
  ImageChange();
}

std::unique_ptr<TPxBitmap> TRasterVect::BeginBurnIn() {
  return BurnInObjects(IEBitmap(), FObjects, FRenderer);
}

void TRasterVect::EndBurnIn(std::unique_ptr<TPxBitmap> Unburnt) {
  // Null means nothing was burnt in, so the layer stays as it is.
  if (!Unburnt) return;
  if (TPxBitmap* B = IEBitmap()) B->Assign(*Unburnt);
}

void TRasterVect::LoadObjectsFromStream(TStream& Stream) {
  try {
    FObjects.LoadObjectsFromStream(Stream);
  } catch (const EVectStreamError&) {
  }
}

void TRasterVect::SaveLayersAndObjectsToStream(TStream& Stream, int Index) {
  FObjects.SaveLayersAndObjectsToStream(Stream, Index);
}

void TRasterVect::LoadLayersAndObjectsFromStream(TStream& Stream) {
  try {
    FObjects.LoadLayersAndObjectsFromStream(Stream);
  } catch (const EVectStreamError&) {
  }
}

}  // namespace vindral
