// The commands of "&Bild", "&Text" and "F&ilter": each acts on the active
// document through its processing component; the editing dialogs come
// of their own units; the tool choice through CommandHooks().

#include <QDialog>
#include <QMenu>
#include <QPlainTextEdit>
#include <cmath>

#include "app/shell/AlignDlg.h"
#include "app/shell/Child.h"
#include "app/shell/CommandHooks.h"
#include "app/shell/CommandRules.h"
#include "app/shell/ConvBWDlg.h"
#include "app/shell/GBlur.h"
#include "app/shell/HistogramDlg.h"
#include "app/shell/ImageCommands.h"
#include "app/shell/InfoDlg.h"
#include "app/shell/Main.h"
#include "app/shell/ResampleDlg.h"
#include "app/shell/ResizeDlg.h"
#include "app/shell/RotateDlg.h"
#include "app/shell/ShellDialogs.h"
#include "foundation/system/Utils.h"

namespace vindral {

namespace {

// The previews dialog's page bits of the commands.
constexpr int kPageGamma = 2048, kPageContrast = 2, kPageHSV = 4, kPageHSL = 8, kPageRGB = 16, kPageUserFilter = 32,
              kPageBumpMap = 128, kPageLens = 256, kPageWave = 512, kPageMorph = 1024;

// The weights add up to 16, the same as the second field, so an evenly coloured area keeps its
// brightness.
constexpr TPxFilterKernel kDescreenSmooth{{{1, 2, 1}, {2, 4, 2}, {1, 2, 1}}, 16};
// Here 18 in the centre less 12 around it leaves 6, again equal to the second field.
constexpr TPxFilterKernel kDescreenSharpen{{{-1, -2, -1}, {-2, 18, -2}, {-1, -2, -1}}, 6};

// Automatic undo off for a command that saves one entry of its own; the
// old state comes back however the command ends.
class TOneUndoEntry {
 public:
  // FWasOn is read before the switch is turned off. The entry is saved by hand, and only if
  // automatic undo was on, so a user without undo gets none here either. Create the object before
  // the first change to the image, or the entry would hold a half-changed picture.
  explicit TOneUndoEntry(TRasterProc& P) : FProc(P), FWasOn(P.AutoUndo()) {
    FProc.SetAutoUndo(false);
    if (FWasOn) FProc.SaveUndo(ieuImage);
  }
  ~TOneUndoEntry() { FProc.SetAutoUndo(FWasOn); }
  // A copy would put the old state back a second time, possibly in the middle of another command.
  TOneUndoEntry(const TOneUndoEntry&) = delete;
  TOneUndoEntry& operator=(const TOneUndoEntry&) = delete;

 private:
  TRasterProc& FProc;
  bool FWasOn;
};

// Rotates by Angle with the view's background set to Color for the corners.
void RotateWithColor(TVindral_Child& D, double Angle, bool Antialias, TColor Color) {
  // The background belongs to the view and outlives the command, so the old colour is put back
  // both after a normal rotation and before an exception is passed on.
  const TColor Old = D.View()->Background();
  D.View()->SetBackground(Color);
  try {
    D.RasterProc().Rotate(Angle, Antialias, 0, -1);
  } catch (...) {
    D.View()->SetBackground(Old);
    throw;
  }
  D.View()->SetBackground(Old);
}

}  // namespace

// Works in three passes: make the actions, connect them to their commands, then place them in the
// menus. FMenuImage, FMenuText and FMenuFilter must exist before the call. A new command needs a
// line in each pass; without the last one it works but appears in no menu.
void TVindral_Main::CreateImageMenus() {
  // Captions and hints are UTF-8 literals with umlauts and signs such as the degree sign, hence
  // fromUtf8.
  auto Make = [this](const char* Caption, const char* Hint = "") {
    return MakeAction(QString::fromUtf8(Caption), QString::fromUtf8(Hint));
  };
  actImageContrast = Make("&Helligkeit/Kontrast...");
  actImageGamma = Make("&Gamma...");
  actImageRGB = Make("&RGB...");
  actImageHSL = Make("HS&L...");
  actImageHSV = Make("HS&V...");
  actImageWhitePoint = Make("Weißpunkt setzen", "Setzt den hellsten Punkt des Bildes");
  actImageBlackPoint = Make("Schwarzpunkt setzen", "Setzt den dunkelsten Punkt des Bildes");
  actImageAutoLevels =
      Make("Autom. Tonwertkorrektur", "Korrigiert das Bild auf die maximale Ausnutzung des Tonwertumfanges");
  actImageBlackWhite = Make("&Schwarz/Weiß...");
  actImageGray = Make("&Graustufen");
  actImageHistogram = Make("H&istogramm...");
  actImageNegative = Make("&Negativ");
  actImageSplitRGB = Make("&RGB", "Trennt ein 24bit Bild in seine Rot/Grün/Blau Komponenten auf");
  actImageSplitHSV = Make("&HSV", "Trennt ein 24bit Bild in seine Farbe(H)/Sättigung(S)/Heligkeit(V) Komponenten auf");
  actImageFlipH = Make("&Horizontal spiegeln", "Bild horizontal spiegeln");
  actImageFlipV = Make("&Vertikal spiegeln", "Bild vertikal spiegeln");
  actImageRotate180 = Make("&180°", "Bild um 180° drehen");
  actImageRotateCW = Make("90° &im UZS", "Bild um 90° im Uhrzeigersinn drehen");
  actImageRotateCCW = Make("90° &gegen UZS", "Bild um 90° gegen den Uhrzeigersinn drehen");
  actImageRotateFree = Make("Per &Eingabe...", "Bild um einen beliebigen Winkel drehen");
  actImageAlign = Make("&Ausrichten...", "Bild horizontal oder vertikal an einer Linie ausrichten");
  actImageResample = Make("&Bildgröße...");
  actImageCanvas = Make("&Arbeitsfläche...");
  actImageCrop = Make("&Freistellen", "Bild auf den ausgewählten Bereich zuschneiden");
  actImageCountColors = Make("&Farben zählen...");
  actImageInfo = Make("Bild&info...", "Informationen über das Bild anzeigen");
  actTextRasterize = Make("Rastern", "Vektortext in Rastertext umwandeln");
  actFilterDescreen = Make("Entrastern", "Entfernt Raster aus gescannten Bildern");
  actFilterOptimise = Make("Optimieren", "Optimiert Bilder");
  actFilterRedEyes = Make("Rote Augen entfernen", "Entfernt Rote Augen (vorher Auswahl um Pupille erstellen)");
  actFilterBumpMap = Make("Bump Map...");
  actFilterLens = Make("Linse...");
  actFilterWave = Make("Welle...");
  actFilterMorph = Make("Morphing Filter...");
  actFilterUser = Make("Benutzer Filter...");

  // The main window is the context object of each connection, so the handlers, which capture it,
  // are disconnected when it is destroyed.
  auto On = [this](QAction* A, auto Handler) { connect(A, &QAction::triggered, this, Handler); };
  // These commands share one dialog and differ only in the page bit they pass.
  On(actImageContrast, [this] { ImagePreviews(*this, kPageContrast); });
  On(actImageGamma, [this] { ImagePreviews(*this, kPageGamma); });
  On(actImageHSV, [this] { ImagePreviews(*this, kPageHSV); });
  On(actImageHSL, [this] { ImagePreviews(*this, kPageHSL); });
  On(actImageRGB, [this] { ImagePreviews(*this, kPageRGB); });
  On(actFilterUser, [this] { ImagePreviews(*this, kPageUserFilter); });
  On(actFilterBumpMap, [this] { ImagePreviews(*this, kPageBumpMap); });
  On(actFilterLens, [this] { ImagePreviews(*this, kPageLens); });
  On(actFilterWave, [this] { ImagePreviews(*this, kPageWave); });
  On(actFilterMorph, [this] { ImagePreviews(*this, kPageMorph); });
  // Only selects a tool through the hook and changes no pixels here; while no hook is set, the
  // command does nothing.
  On(actImageWhitePoint, [] {
    if (CommandHooks().SelectTool) CommandHooks().SelectTool(18);
  });
  On(actImageBlackPoint, [] {
    if (CommandHooks().SelectTool) CommandHooks().SelectTool(19);
  });
  On(actImageAutoLevels, [this] {
    if (TVindral_Child* D = ActiveDocument()) D->AutoAdjust();
  });
  On(actFilterRedEyes, [this] {
    if (TVindral_Child* D = ActiveDocument()) D->RemoveRedEyes();
  });
  On(actImageBlackWhite, [this] { ImageBlackWhite(*this); });
  On(actImageGray, [this] { ImageGray(*this); });
  On(actImageHistogram, [this] { ImageHistogram(*this); });
  On(actImageNegative, [this] { ImageNegative(*this); });
  On(actImageSplitRGB, [this] { ImageSplit(*this, false); });
  On(actImageSplitHSV, [this] { ImageSplit(*this, true); });
  On(actImageFlipH, [this] { ImageFlip(*this, false); });
  On(actImageFlipV, [this] { ImageFlip(*this, true); });
  On(actImageRotate180, [this] { ImageRotate(*this, 180); });
  // Angles count counterclockwise: a clockwise quarter turn is passed as 270, the other one as 90.
  On(actImageRotateCW, [this] { ImageRotate(*this, 270); });
  On(actImageRotateCCW, [this] { ImageRotate(*this, 90); });
  On(actImageRotateFree, [this] { ImageRotateFree(*this); });
  On(actImageAlign, [this] { ImageAlign(*this); });
  On(actImageResample, [this] { ImageResample(*this); });
  On(actImageCanvas, [this] { ImageCanvas(*this); });
  On(actImageCrop, [this] { ImageCrop(*this); });
  On(actImageCountColors, [this] { ImageCountColors(*this); });
  On(actImageInfo, [this] { ImageInfo(*this); });
  On(actTextRasterize, [this] { TextRasterize(*this); });
  On(actFilterDescreen, [this] { FilterDescreen(*this); });
  On(actFilterOptimise, [this] { FilterOptimise(*this); });

  // The order of these calls is the order in the menus, since each one appends at the end.
  QMenu* Correction = FMenuImage->addMenu(QStringLiteral("&Korrektur"));
  Correction->addActions({actImageContrast, actImageGamma, actImageRGB, actImageHSL, actImageHSV});
  Correction->addSeparator();
  Correction->addActions({actImageWhitePoint, actImageBlackPoint, actImageAutoLevels});
  FMenuImage->addActions({actImageBlackWhite, actImageGray, actImageHistogram, actImageNegative});
  QMenu* Split = FMenuImage->addMenu(QStringLiteral("&Kanaltrennung"));
  Split->addActions({actImageSplitRGB, actImageSplitHSV});
  FMenuImage->addSeparator();
  FMenuImage->addActions({actImageFlipH, actImageFlipV});
  QMenu* Rotate = FMenuImage->addMenu(QStringLiteral("&Drehen"));
  Rotate->addActions({actImageRotate180, actImageRotateCW, actImageRotateCCW, actImageRotateFree});
  Rotate->addSeparator();
  Rotate->addAction(actImageAlign);
  FMenuImage->addSeparator();
  FMenuImage->addActions({actImageResample, actImageCanvas, actImageCrop});
  FMenuImage->addSeparator();
  FMenuImage->addActions({actImageCountColors, actImageInfo});
  FMenuText->addAction(actTextRasterize);
  FMenuFilter->addActions({actFilterDescreen, actFilterOptimise, actFilterRedEyes});
  FMenuFilter->addSeparator();
  FMenuFilter->addActions({actFilterBumpMap, actFilterLens, actFilterWave, actFilterMorph, actFilterUser});
}

// ---- simple operations -------------------------------------------------------------------

void ImagePreviews(TVindral_Main& M, int Pages) {
  TVindral_Child* D = M.ActiveDocument();
  if (!D) return;
  // The document counts as modified only if the dialog returns true; the progress display and the
  // actions are refreshed either way.
  if (D->RasterProc().ShowPreviewsDialog(static_cast<TPreviewsPageSet>(Pages), true, -1, -1, -1, -1))
    D->SetModified(true);
  M.SetProgress(0);
  M.UpdateActions();
}

void ImageGray(TVindral_Main& M) {
  if (TVindral_Child* D = M.ActiveDocument()) {
    D->RasterProc().ConvertToGray();
    M.SetProgress(0);
    M.UpdateActions();
  }
}

void ImageNegative(TVindral_Main& M) {
  if (TVindral_Child* D = M.ActiveDocument()) {
    D->RasterProc().Negative();
    M.SetProgress(0);
    M.UpdateActions();
  }
}

void ImageFlip(TVindral_Main& M, bool Vertical) {
  if (TVindral_Child* D = M.ActiveDocument()) {
    D->RasterProc().Flip(Vertical ? fdVertical : fdHorizontal);
    D->SetModified(true);
    M.SetProgress(0);
    M.UpdateActions();
  }
}

void ImageRotate(TVindral_Main& M, int Angle) {
  TVindral_Child* D = M.ActiveDocument();
  if (!D) return;
  D->RasterProc().Rotate(Angle, true, 0, -1);
  // A half turn keeps width and height, so the window still fits. A quarter turn swaps them, 800 x
  // 600 becoming 600 x 800, and the window has to follow.
  if (Angle != 180) D->FitWindowToImage(false);
  M.SetProgress(0);
  M.UpdateActions();
  M.UpdateStatusBar();
}

void ImageCrop(TVindral_Main& M) {
  TVindral_Child* D = M.ActiveDocument();
  if (!D) return;
  if (D->View()->HasSelection()) D->RasterProc().CropSel(false);
  D->SetModified(true);
  D->FitWindowToImage(false);
  M.SetProgress(0);
  M.UpdateActions();
  M.UpdateStatusBar();
}

void ImageBlackWhite(TVindral_Main& M) {
  TVindral_Child* D = M.ActiveDocument();
  if (!D) return;
  TVindral_ConvBWDlg Dialog(&M);
  if (Dialog.exec() != QDialog::Accepted) return;
  // 0 selects a fixed threshold and 1 the ordered pattern; with another value the image stays as
  // it is.
  if (Dialog.Dithering() == 0)
    D->RasterProc().ConvertToBWThreshold(Dialog.Threshold());
  else if (Dialog.Dithering() == 1)
    D->RasterProc().ConvertToBWOrdered();
  M.SetProgress(0);
  M.UpdateActions();
}

void ImageHistogram(TVindral_Main& M) {
  TVindral_Child* D = M.ActiveDocument();
  if (!D) return;
  TVindral_HistogramDlg Dialog(&M);
  // The processing object must be attached before Update(), which otherwise finds no bitmap and
  // leaves the counts at zero. The dialog lets go of the view in its destructor, when this
  // function returns.
  Dialog.RasterProc->SetAttachedRaster(D->View());
  Dialog.HistogramBox->Update();
  Dialog.exec();
}

void ImageCountColors(TVindral_Main& M) {
  TVindral_Child* D = M.ActiveDocument();
  if (!D) return;
  int Count = 0;
  {
    // The inner block ends the wait cursor before the message box opens, so the user does not face
    // a busy cursor while being asked to click.
    TWaitCursor Wait;
    Count = D->RasterProc().CountImageColors();
  }
  M.SetProgress(0);
  // A plain note: no icon, no sound.
  QMessageBox Box(QMessageBox::NoIcon, QApplication::applicationName(),
                  QStringLiteral("Anzahl benutzter Farben: %1").arg(Count), QMessageBox::Ok, &M);
  Box.exec();
}

void ImageSplit(TVindral_Main& M, bool HSV) {
  // The source is fetched before the new windows are made, so they cannot change which document is
  // split.
  TVindral_Child* Source = M.ActiveDocument24();
  if (!Source) return;
  static const char* const kRGB[] = {"Rot ", "Grün ", "Blau "};
  static const char* const kHSV[] = {"Farbe ", "Sättigung ", "Helligkeit "};
  // A reference, so the increment at the end reaches the main window's own counter; RGB and HSV
  // splits are numbered separately.
  int& Counter = HSV ? M.SplitCounter(true) : M.SplitCounter(false);
  TVindral_Child* Parts[3];
  // All three windows are made first because their bitmaps are the targets of the split. They
  // share one number: with the counter at 2 an RGB split gives "Rot 2", "Grün 2" and "Blau 2".
  for (int I = 0; I < 3; ++I) {
    Parts[I] = M.CreateChild();
    Parts[I]->SetCaption((HSV ? kHSV : kRGB)[I] + std::to_string(Counter));
  }
  TPxBitmap& A = *Parts[0]->View()->IEBitmap();
  TPxBitmap& B = *Parts[1]->View()->IEBitmap();
  TPxBitmap& C = *Parts[2]->View()->IEBitmap();
  if (HSV)
    Source->RasterProc().SplitToHSVImages(A, B, C);
  else
    Source->RasterProc().SplitToRGBImages(A, B, C);
  const QSize Size = Source->size();
  for (TVindral_Child* P : Parts) {
    // The split wrote straight into the bitmaps, so each view is told of its new image with
    // ImageChange(). Resolution, window size, zoom and scroll position are taken from the source,
    // so all three parts show the same section of the picture.
    P->View()->SetViewDPI(Source->View()->ViewDpiX(), Source->View()->ViewDpiY());
    P->View()->ImageChange();
    P->show();
    P->resize(Size);
    P->View()->SetZoom(Source->View()->Zoom());
    P->View()->SetViewXY(Source->View()->ViewX(), Source->View()->ViewY());
  }
  // Raised only after a completed split; if an exception ends the command earlier, the number is
  // used again.
  ++Counter;
  M.SetProgress(0);
  M.ActiveFormChanged();
}

// ---- the editing dialogs -------------------------------------------------------------------

void ImageRotateFree(TVindral_Main& M) {
  TVindral_Child* D = M.ActiveDocument();
  if (!D) return;
  {
    // The block destroys the dialog before the document window is fitted. The fitting and the
    // refresh below also run after a cancel.
    TVindral_RotateDlg Dialog(&M);
    Dialog.SetImage(*D->View()->IEBitmap());
    if (Dialog.exec() == QDialog::Accepted) RotateWithColor(*D, Dialog.Angle(), Dialog.Antialias(), Dialog.Color());
  }
  D->FitWindowToImage(false);
  M.SetProgress(0);
  M.UpdateActions();
  M.UpdateStatusBar();
}

void ImageAlign(TVindral_Main& M) {
  TVindral_Child* D = M.ActiveDocument();
  if (!D) return;
  TRasterProc& P = D->RasterProc();
  {
    // The dialog has three outcomes: accepted takes over the picture it has already turned,
    // mrAutomatic measures the skew of the document and rotates it here, and anything else leaves
    // the image unchanged.
    TVindral_AdjustDlg Dialog(&M);
    Dialog.SetImage(*D->View()->IEBitmap());
    const int Result = Dialog.exec();
    if (Result == QDialog::Accepted) {
      // Assign() below replaces the bitmap directly instead of going through the processing
      // object, so the undo entry is saved by hand, and it must come before the replacement.
      if (P.AutoUndo()) P.SaveUndo(ieuImage);
      // The alignment line is the dialog's, not the picture's.
      Dialog.RasterVect->Objects().RemoveAllObjects();
      D->View()->IEBitmap()->Assign(*Dialog.RasterVect->IEBitmap());
      D->View()->ImageChange();
      D->SetModified(true);
    } else if (Result == TVindral_AdjustDlg::mrAutomatic) {
      if (P.AutoUndo()) P.SaveUndo(ieuImage);
      const double Angle = P.DetectSkewAngle(500, 30, 0.1, false);
      // The entry above is the command's only one.
      const bool WasOn = P.AutoUndo();
      P.SetAutoUndo(false);
      try {
        RotateWithColor(*D, Angle, Dialog.Antialias(), Dialog.BackgroundColor());
      } catch (...) {
        P.SetAutoUndo(WasOn);
        throw;
      }
      P.SetAutoUndo(WasOn);
      D->SetModified(true);
    }
  }
  D->FitWindowToImage(false);
  M.SetProgress(0);
  M.UpdateActions();
  M.UpdateStatusBar();
}

void ImageResample(TVindral_Main& M) {
  TVindral_Child* D = M.ActiveDocument();
  if (!D) return;
  TPxBitmap* B = D->View()->IEBitmap();
  TVindral_ResampleDlg Dialog(&M);
  // The dialog starts from the current size and the horizontal resolution of the view.
  Dialog.SetImage(B->Width(), B->Height(), D->View()->ViewDpiX());
  if (Dialog.exec() != QDialog::Accepted) return;
  const TResampleFields F = Dialog.Fields();
  // The dialog only collects values; the work is done by ApplyResample(), which callers that
  // already have the values can use without a dialog.
  M.ApplyResample(*D, F.AbsWidth, F.AbsHeight, F.DPI, Dialog.FilterIndex(), F.Calc);
}

// Changes resolution and pixels independently of each other. With Recompute false, only the
// resolution can change, and W and H serve merely as a check; with it true, the image is resampled
// to W x H.
void TVindral_Main::ApplyResample(TVindral_Child& D, int W, int H, int Dpi, int Filter, bool Recompute) {
  if (W <= 0 || H <= 0) return;
  if (Dpi != D.View()->ViewDpiX() && Dpi > 0) {
    // The view and the file parameters each hold a resolution, so both are set; otherwise the
    // display and the file parameters would disagree.
    D.View()->SetViewDPI(Dpi, Dpi);
    D.RasterIO().Params().SetDpiX(Dpi);
    D.RasterIO().Params().SetDpiY(Dpi);
    D.RasterVectImageChange();
  }
  if (Recompute) {
    // The dialog's list runs in the filters' own order from "Keiner".
    D.RasterProc().Resample(W, H, static_cast<TResampleFilter>(Filter < 0 || Filter > 11 ? 6 : Filter));
    D.SetModified(true);
    D.FitWindowToImage(false);
  }
  SetProgress(0);
  UpdateActions();
  UpdateStatusBar();
}

void ImageCanvas(TVindral_Main& M) {
  TVindral_Child* D = M.ActiveDocument();
  if (!D) return;
  TPxBitmap* B = D->View()->IEBitmap();
  TVindral_ResizeDlg Dialog(&M);
  Dialog.SetImage(B->Width(), B->Height());
  if (Dialog.exec() == QDialog::Accepted) {
    const TResizeFields F = Dialog.Fields();
    if (F.Width > 0 && F.Height > 0) {
      int X = 0, Y = 0;
      // Turns the dialog's fields into X and Y, the columns and rows to be added at the left and
      // the top.
      ResizeOffset(F, X, Y);
      M.ApplyCanvasSize(*D, F.Width, F.Height, X, Y);
      // ApplyCanvasSize() fits the window itself. The call at the end is for a cancelled dialog or
      // a width or height that is not positive.
      return;
    }
  }
  D->FitWindowToImage(false);
}

// X and Y are the columns and rows added at the left and the top; the remaining difference goes to
// the right and the bottom. Take 400 x 300 to 600 x 500 with X and Y 100: turned over, the image
// grows to 500 x 400, is turned back with the new space at the left and the top, and the last
// resize adds 100 at the right and the bottom. A negative X or Y makes the turned image smaller,
// which cuts from the left or the top.
void TVindral_Main::ApplyCanvasSize(TVindral_Child& D, int NewWidth, int NewHeight, int X, int Y) {
  TRasterProc& P = D.RasterProc();
  TPxBitmap* B = D.View()->IEBitmap();
  const int W = B->Width(), H = B->Height();
  // Keeps the view from showing the turned and half-resized stages; each way out needs its
  // matching UnlockUpdate().
  D.View()->LockUpdate();
  try {
    // Up to four operations follow, and this makes them one undo step. Being declared inside the
    // try block, it restores automatic undo before the view is unlocked, also when an exception is
    // thrown.
    TOneUndoEntry Undo(P);
    if (X != 0 || Y != 0) {
      // Turned over, the far corner is the near one: the new columns and
      // rows go to the left and the top.
      P.Rotate(180, false, 0, -1);
      P.ImageResize(W + X, H + Y, ihaLeft, ivaTop, 255);
      P.Rotate(180, false, 0, -1);
    }
    // Always anchored at the left and the top, because the space wanted there is already in place.
    P.ImageResize(NewWidth, NewHeight, ihaLeft, ivaTop, 255);
  } catch (...) {
    D.View()->UnlockUpdate();
    throw;
  }
  D.View()->UnlockUpdate();
  D.SetModified(true);
  D.FitWindowToImage(false);
  SetProgress(0);
  UpdateActions();
  UpdateStatusBar();
}

void ImageInfo(TVindral_Main& M) {
  TVindral_Child* D = M.ActiveDocument();
  if (!D) return;
  TVindral_InfoDlg Dialog(&M);
  QStringList Text;
  for (const std::string& L : ImageInfoLines(D->RasterIO().Params())) Text << QString::fromStdString(L);
  Dialog.Memo->setPlainText(Text.join(QLatin1Char('\n')));
  Dialog.exec();
}

// ---- "&Text" ---------------------------------------------------------------------------

void TextRasterize(TVindral_Main& M) {
  TVindral_Child* D = M.ActiveDocument();
  // Without vector objects the command ends before asking, so no empty layer is created.
  if (!D || D->View()->ObjectsCount() == 0) return;
  if (MessageDlg(&M,
                 "Wollen Sie wirklich alle Vektortexte in Rastertexte umwandeln?\n"
                 "(Dieser Schritt kann nicht zurückgenommen werden)",
                 TMsgKind::Confirmation, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
    return;
  TRasterVect* V = D->View();
  // The lock covers the new layer until its alpha channel is cleared, so it is never displayed
  // with its initial contents.
  V->LockUpdate();
  TPxLayer* L = nullptr;
  try {
    L = V->Layer(V->AddLayer());
    // With alpha 0 everywhere the layer starts fully transparent, and only what is drawn on it
    // later can cover the image.
    L->Bitmap()->GetAlphaChannel()->Fill(0);
  } catch (...) {
    V->UnlockUpdate();
    throw;
  }
  V->UnlockUpdate();
  // The name is stored with the layer's pointer, and before FillLayerList(), so that the refreshed
  // list can include it.
  D->LayerNames().emplace_back("Text", L);
  M.FillLayerList();
  // The objects must be drawn before they are removed in the next step, or their text would be
  // lost. The removal in turn keeps each text from appearing twice, as pixels and as an object.
  V->RenderObjectsToImage(true);
  V->Objects().RemoveAllObjects();
  V->Update();
  D->SetModified(true);
  M.actTextRasterize->setEnabled(V->ObjectsCount() > 0);
}

// ---- "F&ilter" ---------------------------------------------------------------------------

void FilterDescreen(TVindral_Main& M) {
  TVindral_Child* D = M.ActiveDocument();
  if (!D) return;
  try {
    // Both filter passes share this one undo entry. The order matters: the smoothing blurs the
    // screen dots, and the sharpening then works on the smoothed result to bring back edges.
    TOneUndoEntry Undo(D->RasterProc());
    D->RasterProc().ApplyFilter(kDescreenSmooth);
    D->RasterProc().ApplyFilter(kDescreenSharpen);
  } catch (...) {
    // An exception may come in the middle of a pass, so the progress display is reset before it is
    // passed on.
    M.SetProgress(0);
    throw;
  }
  D->SetModified(true);
  M.SetProgress(0);
  M.UpdateActions();
}

void FilterOptimise(TVindral_Main& M) {
  TVindral_Child* D = M.ActiveDocument24();
  if (!D) return;
  try {
    TWaitCursor Wait;
    // OptimizeBitmap() works directly on the bitmap, so the entry has to be saved before it runs.
    TOneUndoEntry Undo(D->RasterProc());
    // The view is told of a new image only if the function reports true.
    if (OptimizeBitmap(*D->View()->IEBitmap())) D->View()->ImageChange();
  } catch (...) {
    M.SetProgress(0);
    throw;
  }
  D->SetModified(true);
  M.SetProgress(0);
  M.UpdateActions();
}

}  // namespace vindral
