#include "app/shell/Child.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QFileDialog>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMdiArea>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <cmath>
#include <filesystem>

#include "app/shell/FirstPaint.h"
#include "app/shell/Main.h"
#include "app/shell/ShellDialogs.h"
#include "app/shell/ShellRules.h"
#include "foundation/FileProperties.h"
#include "foundation/KRX_Debug.h"
#include "imaging/io/FormatDetection.h"
#include "imaging/io/IOParamsTypes.h"
#include "imaging/io/ImageUtils.h"
#include "imaging/model/PxHelpers.h"

namespace vindral {

namespace {

constexpr int kRulerSize = 20;
constexpr int kMargin = 5;

bool FileExists(const std::string& FileName) {
  std::error_code Error;
  return !FileName.empty() && std::filesystem::is_regular_file(FileName, Error);
}

// Hands the exception in flight to the exception handler; True when it
// asks for the exception to go on.
bool HandOver() {
  return GetKRXDebugInterface()->HandleException();
}

// A load that is usable but not whole (a truncated file) says what is
// missing; empty when nothing is.
std::string IncompleteWarning(const TRasterIO& IO) {
  return IO.Aborting() ? std::string() : IO.LastIOError();
}

}  // namespace

TRGB RGBOfColor(TColor Color) {
  // TColor is $00BBGGRR; a 24-bit row is blue, green, red.
  return TRGB{static_cast<uint8_t>((Color >> 16) & 0xFF), static_cast<uint8_t>((Color >> 8) & 0xFF),
              static_cast<uint8_t>(Color & 0xFF)};
}

void FillWithColor(TPxBitmap& Bitmap, TColor Color) {
  if (Bitmap.PixelFormat() != px24RGB) Bitmap.SetPixelFormat(px24RGB);
  const TRGB Pixel = RGBOfColor(Color);
  for (int Y = 0; Y < Bitmap.Height(); ++Y) {
    auto* Row = reinterpret_cast<TRGB*>(Bitmap.Scanline(Y));
    std::fill(Row, Row + Bitmap.Width(), Pixel);
  }
}

TVindral_Child::TVindral_Child(TVindral_Main* Main) : FMain(Main) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Bild"));
  FBody = new QWidget(this);
  auto* Grid = new QGridLayout(FBody);
  Grid->setContentsMargins(0, 0, 0, 0);
  Grid->setSpacing(0);
  FCorner = new QToolButton(FBody);
  FCorner->setFixedSize(kRulerSize, kRulerSize);
  FCorner->setAutoRaise(true);
  FCorner->setText(QStringLiteral("px"));
  FCorner->setToolTip(QStringLiteral("Pixel / cm"));
  FRulerTop = new TPxRuler(Qt::Horizontal, FBody);
  FRulerLeft = new TPxRuler(Qt::Vertical, FBody);
  FView = new TNewRasterVect(FBody);
  Grid->addWidget(FCorner, 0, 0);
  Grid->addWidget(FRulerTop, 0, 1);
  Grid->addWidget(FRulerLeft, 1, 0);
  Grid->addWidget(FView, 1, 1);
  setWidget(FBody);
  connect(FCorner, &QToolButton::clicked, this, [this] { ToggleRulerUnits(); });
  // Over a ruler the mouse has left the image: the outline goes with it.
  for (TPxRuler* Ruler : {FRulerTop, FRulerLeft})
    connect(Ruler, &TPxRuler::MouseMoved, this, [this] { RsRulerTopMouseMove(); });

  FView->SetBackground(0xFFFFFF);
  FView->SetBackgroundStyle(iebsChessboard);
  FView->SetMouseInteract(miZoom | miScroll);
  FView->SetSelectionBase(iesbBitmap);
  FView->SetCursorNumber(17802);
  FView->Options().ObjPickTolerance = 10;
  FView->OnImageChange = [this](VUvidaZaDaze*) { RasterVectImageChange(); };
  FView->OnSelectionChange = [this](VUvidaZaDaze*) { RasterVectSelectionChange(); };
  FView->OnViewChange = [this](VUvidaZaDaze*, TPxViewChange) { RasterVectViewChange(); };
  FView->OnMouseDown = [this](VUvidaZaDaze*, Qt::MouseButton Button, Qt::KeyboardModifiers Modifiers, int X, int Y) {
    RasterVectMouseDown(Button, Modifiers, X, Y);
  };
  FView->OnMouseMove = [this](VUvidaZaDaze*, Qt::KeyboardModifiers Modifiers, int X, int Y) {
    RasterVectMouseMove(Modifiers, X, Y);
  };
  FView->OnMouseUp = [this](VUvidaZaDaze*, Qt::MouseButton Button, Qt::KeyboardModifiers Modifiers, int X, int Y) {
    RasterVectMouseUp(Button, Modifiers, X, Y);
  };
  FView->OnMouseLeave = [this](VUvidaZaDaze*) { RasterVectMouseLeave(); };
  FBrushCursor = std::make_unique<TPeak>(FView, false, &FMain->StampInfo());
  FSourceCursor = std::make_unique<TPeak>(FView, true, &FMain->StampInfo());
  FView->SetOutlines(FBrushCursor.get(), FSourceCursor.get());
  SetSprayTimer(CreateSprayTimer());
  FView->installEventFilter(this);
  FView->viewport()->installEventFilter(this);

  FProc = std::make_unique<TRasterProc>();
  FProc->SetAttachedRaster(FView);
  FProc->SetBackground(0xFFFFFF);
  FProc->SetMsgLanguage(msGerman);
  FProc->SetUndoLimit(99);
  FProc->SetAutoUndo(FMain->AutoUndo());
  FProc->OnProgress = [this](TObject*, int Percent) { Progress(Percent); };

  FIO = std::make_unique<TRasterIO>();
  FIO->SetAttachedRaster(FView);
  FIO->SetBackground(0xFFFFFF);
  FIO->SetMsgLanguage(msGerman);
  FIO->OnProgress = [this](TObject*, int Percent) { Progress(Percent); };
  FIO->Params().JPEG_Quality = 100;

  FLayerNames.emplace_back("Hintergrund", FView->Layer(0));
  resize(1, 1);
}

TVindral_Child::~TVindral_Child() {
  // The rulers outlive the outlines: nothing of theirs may reach them now.
  FRulerTop->disconnect(this);
  FRulerLeft->disconnect(this);
  FSprayTimer->Stop();
  FMain->StampInfo().ForgetView(FView);
  FView->SetOutlines(nullptr, nullptr);
  // The components let go of the view before it goes with the window.
  FIO.reset();
  FProc.reset();
}

void TVindral_Child::Progress(int Percent) {
  static int Last = -1;
  FMain->SetProgress(Percent);
  // The message loop runs as the work reports progress, once per percent,
  // so the window can be moved and the program answers meanwhile.
  if (Percent != Last) {
    Last = Percent;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
}

// ---- lightness and red eyes ----------------------------------------------------------

void TVindral_Child::RunLightness(TLightnessMap Map) {
  TPxBitmap* B = FView->IEBitmap();
  if (!B || B->IsEmpty()) return;
  TWaitCursor Wait;
  if (B->PixelFormat() != px24RGB) B->SetPixelFormat(px24RGB);
  double LMin, LMax;
  LightnessRange(*B, LMin, LMax);
  Map.LMin = LMin;
  Map.LMax = LMax;
  // A zero span has nothing to stretch (and would divide by zero).
  if (!Map.Defined()) return;
  if (FProc->AutoUndo()) FProc->SaveUndo(ieuImage);
  FModified = true;
  FMain->UpdateActions();
  if (Map.Changes()) {
    FView->LockPaint();
    const TPxMask* Mask = FView->HasSelection() ? FView->SelectionMask() : nullptr;
    ApplyLightness(*B, Map, Mask, [this](int Percent) { FMain->SetProgress(Percent); });
    FView->UnlockPaint();
    FMain->SetProgress(0);
    FView->Update();
  }
  RasterVectImageChange();
}

void TVindral_Child::AutoAdjust() {
  RunLightness(TLightnessMap{.Kind = TLightnessMap::AutoLevels});
}

void TVindral_Child::SetLevelPoint(int X, int Y, bool Black) {
  TPxBitmap* B = FView->IEBitmap();
  if (!B || X < 0 || Y < 0 || X >= B->Width() || Y >= B->Height()) return;
  if (B->PixelFormat() != px24RGB) B->SetPixelFormat(px24RGB);
  double H, S, L;
  ConvertRGBToHSL(reinterpret_cast<const TRGB*>(B->Scanline(Y))[X], H, S, L);
  TLightnessMap Map;
  Map.Kind = Black ? TLightnessMap::BlackPoint : TLightnessMap::WhitePoint;
  Map.LClicked = L;
  RunLightness(Map);
}

void TVindral_Child::RemoveRedEyes() {
  if (!FView->HasSelection()) {
    MessageDlg(this, "Sie müssen eine Auswahl um die Pupille erstellen!", TMsgKind::Warning);
    return;
  }
  FProc->RemoveRedEyes();
  FMain->SetProgress(0);
}

// ---- document -----------------------------------------------------------------

bool TVindral_Child::LoadDocument(const std::string& FileName) {
  FModified = false;
  if (!FileExists(FileName)) return false;
  bool Result = false;
  std::string Warning;
  TWaitCursor Wait;
  ++FBusy;
  FImageEventsOff = true;
  try {
    // A video gives its first frame, named as a picture of its own.
    std::string LoadedName;
    LoadImageFile(*FIO, FileName, LoadedName);
    Warning = IncompleteWarning(*FIO);
    // A file that no reader takes is no document.
    if (!FIO->Aborting() && FView->IEBitmap() && !FView->IEBitmap()->IsEmpty()) {
      const std::string DocName = CanonicalFileName(LoadedName);
      SetCaption(DocName);
      SelectSaveFilter(DocName);
      FitWindowToImage(true);
      FModified = false;
      FProc->ClearAllUndo();
      FProc->ClearAllRedo();
      FHasFileName = true;
      FOldFileDate = FileDate(FileName, 3);
      // A layers file brings layers of its own.
      NameLoadedLayers();
      WatchFirstPaint(FView->viewport(), "image");
      Result = true;
    }
  } catch (...) {
    FImageEventsOff = false;
    FMain->SetProgress(0);
    --FBusy;
    if (HandOver()) throw;
    return false;
  }
  FMain->SetProgress(0);
  FImageEventsOff = false;
  --FBusy;
  FMain->UpdateActions();
  if (Result && !Warning.empty()) MessageDlg(this, Warning, TMsgKind::Warning);
  return Result;
}

void TVindral_Child::NameLoadedLayers() {
  FLayerNames.clear();
  FLayerNames.emplace_back("Hintergrund", FView->Layer(0));
  FLayerCounter = 0;
  for (int I = 1; I < FView->LayerCount(); ++I)
    FLayerNames.emplace_back("Ebene " + std::to_string(++FLayerCounter), FView->Layer(I));
}

void TVindral_Child::NewDocument(int Width, int Height, int DPI, TColor Color) {
  SetCaption("Neu " + std::to_string(FMain->NextNewImageNumber()));
  FImageEventsOff = true;
  TPxBitmap* B = FView->IEBitmap();
  B->Allocate(std::max(Width, 1), std::max(Height, 1), px24RGB);
  FView->SetViewDPI(DPI, DPI);
  FIO->Params().SetDpiX(DPI);
  FIO->Params().SetDpiY(DPI);
  FProc->Fill(RGBOfColor(Color));
  FView->ImageChange();
  FitWindowToImage(true);
  FImageEventsOff = false;
  FModified = false;
  FProc->ClearAllUndo();
  FProc->ClearAllRedo();
  FHasFileName = false;
  FMain->UpdateActions();
}

bool TVindral_Child::LoadFromBitmap(TPxBitmap& Bitmap) {
  if (Bitmap.Width() <= 0 || Bitmap.Height() <= 0) return false;
  {
    TWaitCursor Wait;
    SetCaption("Schnappschuss " + std::to_string(FMain->NextSnapshotNumber()));
    FImageEventsOff = true;
    FView->IEBitmap()->Assign(Bitmap);
    FView->ImageChange();
    FitWindowToImage(true);
    FImageEventsOff = false;
    FModified = true;
    FProc->ClearAllUndo();
    FProc->ClearAllRedo();
    FHasFileName = false;
  }
  QCoreApplication::processEvents();
  FMain->SetProgress(0);
  FMain->UpdateActions();
  return true;
}

bool TVindral_Child::AddLayerFromFile(const std::string& FileName) {
  const int FileType = FileExists(FileName) ? FindFileFormat(FileName, true) : 0;
  if (FileType == 0) return false;
  TWaitCursor Wait;
  ++FBusy;
  bool Result = false;
  std::string Warning;
  try {
    FView->LockPaint();
    const int Index = FView->AddLayer();
    TPxLayer* Layer = FView->Layer(Index);
    Layer->Bitmap()->GetAlphaChannel()->Fill(0);
    FImageEventsOff = true;
    // A layers file read through the view would replace the document's
    // layers: it goes into the new layer merged.
    std::unique_ptr<TRasterIO> Merging;
    if (FileType == ioLYR) {
      Merging = TRasterIO::CreateFromBitmap(Layer->Bitmap());
      Merging->SetMsgLanguage(msGerman);
      Merging->OnProgress = FIO->OnProgress;
    }
    TRasterIO& IO = Merging ? *Merging : *FIO;
    IO.LoadFromFile(FileName);
    FImageEventsOff = false;
    Warning = IncompleteWarning(IO);
    if (IO.Aborting()) {
      FView->RemoveLayer(Index);
    } else {
      // A file without transparency of its own covers the layers below.
      TPxBitmap* Alpha = Layer->Bitmap()->HasAlphaChannel() ? Layer->Bitmap()->GetAlphaChannel() : nullptr;
      if (Alpha && Alpha->IsAllZero()) Alpha->Fill(255);
      ++FLayerCounter;
      FLayerNames.emplace_back("Ebene " + std::to_string(FLayerCounter), Layer);
      Result = true;
    }
    FView->UnlockPaint();
    FView->Update();
  } catch (...) {
    FImageEventsOff = false;
    FView->UnlockPaint();
    FMain->SetProgress(0);
    --FBusy;
    if (HandOver()) throw;
    return false;
  }
  FMain->SetProgress(0);
  --FBusy;
  if (Result) {
    FMain->FillLayerList();
    RasterVectImageChange();
    if (!Warning.empty()) MessageDlg(this, Warning, TMsgKind::Warning);
  }
  return Result;
}

void TVindral_Child::SaveDocument(int Mode) {
  const std::string FileName = Caption();
  ++FBusy;
  struct TDone {
    TVindral_Child* C;
    ~TDone() {
      --C->FBusy;
      C->FMain->SetProgress(0);
    }
  } Done{this};
  TWaitCursor Wait;
  TIOParamsVals& Params = FIO->Params();
  Params.EXIF_DateTime = QDateTime::currentDateTime().toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")).toStdString();
  // The date is only written with an EXIF block.
  Params.EXIF_HasEXIF = true;
  Params.SetDpiX(FView->ViewDpiX());
  Params.SetDpiY(FView->ViewDpiY());
  std::string Error;
  bool Failed = false;
  // The file gets the objects burnt in; view, objects and undo stay as they are.
  struct TBurnIn {
    TRasterVect* View;
    std::unique_ptr<TPxBitmap> Unburnt;
    ~TBurnIn() { View->EndBurnIn(std::move(Unburnt)); }
  } BurnIn{FView, FView->BeginBurnIn()};
  try {
    if (FView->LayerCount() > 1) {
      // The file gets the layers merged; the document keeps them.
      TMemoryStream Layers;
      FView->Model().SaveLayersToStream(Layers, kAllLayersWithPixels);
      Layers.SetPosition(0);
      TPxViewModel Flat;
      if (!Flat.LoadLayersFromStream(Layers)) throw ESaveFailed("Ebenen");
      Flat.MergeAll();
      std::unique_ptr<TRasterIO> Writer = TRasterIO::CreateFromBitmap(Flat.Bitmap());
      Writer->SetMsgLanguage(msGerman);
      Writer->Params().Assign(Params);
      Writer->Params().SetDpiX(FView->ViewDpiX());
      Writer->Params().SetDpiY(FView->ViewDpiY());
      Writer->OnProgress = FIO->OnProgress;
      Writer->SaveToFile(FileName);
      Failed = Writer->Aborting();
      Error = Writer->LastIOError();
    } else {
      FIO->SaveToFile(FileName);
      Failed = FIO->Aborting();
      Error = FIO->LastIOError();
    }
  } catch (const std::exception& E) {
    Failed = true;
    Error = E.what();
  }
  if (Failed) {
    std::string Text = "Das Bild " + FileName + " konnte nicht gespeichert werden!";
    if (!Error.empty()) Text += "\n" + Error;
    throw ESaveFailed(Text);
  }
  FMain->AddRecentFile(FileName);
  FHasFileName = true;
  if (Mode == 1 && FOldFileDate != 0) SetFileDate(FileName, FOldFileDate, 3);
  FModified = false;
  FMain->UpdateActions();
}

bool TVindral_Child::SaveReporting(int Mode) {
  try {
    SaveDocument(Mode);
    return true;
  } catch (const ESaveFailed& E) {
    MessageDlg(this, E.what(), TMsgKind::Error);
    return false;
  }
}

bool TVindral_Child::SaveWithDialog(bool SaveAs) {
  namespace fs = std::filesystem;
  const std::string Current = Caption();
  std::string Proposed =
      SaveAs && FHasFileName ? fs::path(Current).filename().string() : ChangeFileExt(Current, ".jpg");
  QFileDialog Dialog(this, QStringLiteral("Bild speichern"));
  Dialog.setOption(QFileDialog::DontUseNativeDialog);
  Dialog.setAcceptMode(QFileDialog::AcceptSave);
  Dialog.setFileMode(QFileDialog::AnyFile);
  QStringList Filters;
  for (const std::string& F : QtNameFilters(FMain->SaveDialogFilterText())) Filters << QString::fromStdString(F);
  Dialog.setNameFilters(Filters);
  const int Index = SelectSaveFilter(Proposed);
  if (Index >= 1 && Index <= Filters.size()) Dialog.selectNameFilter(Filters[Index - 1]);
  if (SaveAs && FHasFileName) Dialog.setDirectory(QString::fromStdString(fs::path(Current).parent_path().string()));
  Dialog.selectFile(QString::fromStdString(Proposed));
  if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty()) return false;
  const std::string Chosen = Dialog.selectedFiles().first().toStdString();
  if (fs::path(Chosen).extension().empty()) {
    MessageDlg(this, "Es muß eine Dateiextension angegeben werden!", TMsgKind::Warning);
    return false;
  }
  SetCaption(CanonicalFileName(Chosen));
  return SaveReporting(0);
}

int TVindral_Child::SelectSaveFilter(const std::string& FileName) {
  FSaveFilterIndex = vindral::SaveFilterIndex(FMain->SaveDialogFilterText(), FileName, FSaveFilterIndex);
  return FSaveFilterIndex;
}

// ---- window ----------------------------------------------------------------------

void TVindral_Child::FitWindowToImage(bool Refresh) {
  QMdiArea* Area = FMain->MdiArea();
  const int S = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  const int Frame = style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, this);
  const int Title = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
  const int FrameW = 2 * Frame, FrameH = Title + Frame;
  auto ImageClient = [this](int& W, int& H) {
    const double Z = FView->Zoom();
    W = static_cast<int>(FView->Model().ImageWidth() * Z / 100) + kRulerSize + kMargin;
    H = static_cast<int>(FView->Model().ImageHeight() * Z / 100) + kRulerSize + kMargin;
  };
  int CW, CH;
  ImageClient(CW, CH);
  int WinW = CW + FrameW, WinH = CH + FrameH;
  const QSize Free = Area ? Area->viewport()->size() : QSize(WinW, WinH);
  const int FreeW = Free.width() - x() - kMargin;
  const int FreeH = Free.height() - y() - kMargin;
  if (FreeW < WinW) {
    WinW = FreeW;
    WinH += S;
  }
  if (FreeH < WinH) {
    WinH = FreeH;
    if (WinW + S <= FreeW) WinW += S;
  }
  resize(std::max(WinW, 100), std::max(WinH, 60));
  if (!Refresh) return;
  if (layout()) layout()->activate();
  FBody->layout()->activate();
  FView->Fit();
  ImageClient(CW, CH);
  const QSize Client = FBody->size();
  const int NewW = std::min(Client.width(), CW), NewH = std::min(Client.height(), CH);
  if (NewW < Client.width() || NewH < Client.height()) {
    resize(std::max(NewW + FrameW, 100), std::max(NewH + FrameH, 60));
    FBody->layout()->activate();
  }
  FView->Fit();
  UpdateRulers();
}

void TVindral_Child::UpdateRulers() {
  const double Z = FView->Zoom() > 0 ? FView->Zoom() : 100;
  const int Dpi = FView->ViewDpiX();
  const int Scale = static_cast<int>(std::lround(Z));
  const bool Cm = FRulerTop->Units() == TRulerUnits::Centimetres;
  auto StartOf = [&](int Scroll) {
    const double Pixel = Scroll * 100.0 / Z;
    return Cm ? Pixel * 2.54 / (Dpi > 0 ? Dpi : 1) : Pixel;
  };
  const TRect C = FView->VisibleClientRect();
  FRulerTop->SetMeasure(StartOf(FView->ViewX()), C.Left, C.Right - C.Left, Scale, Dpi);
  FRulerLeft->SetMeasure(StartOf(FView->ViewY()), C.Top, C.Bottom - C.Top, Scale, Dpi);
}

void TVindral_Child::ToggleRulerUnits() {
  const bool Cm = FRulerTop->Units() == TRulerUnits::Pixels;
  const TRulerUnits U = Cm ? TRulerUnits::Centimetres : TRulerUnits::Pixels;
  FRulerTop->SetUnits(U);
  FRulerLeft->SetUnits(U);
  FCorner->setText(Cm ? QStringLiteral("cm") : QStringLiteral("px"));
  UpdateRulers();
}

void TVindral_Child::MouseMoved(int X, int Y) {
  const TPoint P = FView->ClientToBitmap(TPoint{X, Y});
  TPxBitmap* B = FView->IEBitmap();
  if (B && P.X >= 0 && P.Y >= 0 && P.X < B->Width() && P.Y < B->Height())
    FMain->SetStatusText(1, QStringLiteral("X: %1, Y: %2").arg(P.X).arg(P.Y));
  else
    FMain->SetStatusText(1, QStringLiteral("X: ---, Y: ---"));
}

void TVindral_Child::RasterVectImageChange() {
  if (FImageEventsOff) return;
  FModified = true;
  if (!FMain->UndoInProgress()) FProc->ClearAllRedo();
  if (FMain->ActiveDocument() == this) {
    FMain->UpdateActions();
    FMain->UpdateStatusBar();
  }
}

void TVindral_Child::RasterVectSelectionChange() {
  if (FMain->ActiveDocument() == this) FMain->UpdateActions();
}

void TVindral_Child::RasterVectViewChange() {
  const double Z = FView->Zoom();
  if (Z > 3200)
    FView->SetZoom(3200);
  else if (Z < 5 && Z > 0)
    FView->SetZoom(5);
  if (FMain->ActiveDocument() == this) FMain->ShowZoom(FView->Zoom());
  FBrushCursor->ZoomChanged();
  FSourceCursor->ZoomChanged();
  UpdateRulers();
}

void TVindral_Child::keyPressEvent(QKeyEvent* Event) {
  const Qt::KeyboardModifiers M = Event->modifiers() & ~Qt::KeypadModifier;
  if ((Event->modifiers() & Qt::KeypadModifier) && M == Qt::NoModifier) {
    const double Z = FView->Zoom();
    double NewZoom = -1;
    switch (Event->key()) {
      case Qt::Key_Asterisk:
        NewZoom = 100;
        break;
      case Qt::Key_Plus:
        NewZoom = std::min(Z * 2, 2000.0);
        break;
      case Qt::Key_Minus:
        NewZoom = std::max(std::floor(std::nearbyint(Z) / 2), 1.0);
        break;
      default:
        break;
    }
    if (NewZoom > 0) {
      FView->SetZoom(NewZoom);
      FitWindowToImage(false);
      return;
    }
  }
  if (MoveKey(Event->key(), Event->modifiers())) return;
  QMdiSubWindow::keyPressEvent(Event);
}

void TVindral_Child::resizeEvent(QResizeEvent* Event) {
  QMdiSubWindow::resizeEvent(Event);
  UpdateRulers();
}

// ---- closing --------------------------------------------------------------------

bool TVindral_Child::CloseQuery() {
  // A load or save in progress runs the message loop; the window must
  // outlive it.
  if (Busy()) return false;
  if (FModified) {
    const auto Answer = MessageDlg(this, "Bild " + Caption() + " wurde geändert. Speichern?", TMsgKind::Confirmation,
                                   QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (Answer == QMessageBox::Cancel || Answer == QMessageBox::NoButton) return false;
    if (Answer == QMessageBox::Yes) {
      if (FHasFileName) {
        if (!SaveReporting(0)) return false;
      } else if (!SaveWithDialog(false)) {
        return false;
      }
    }
  }
  FClosing = true;
  FLayerNames.clear();
  FSprayTimer->Stop();
  FEngine.EndStroke();
  FMoveSnapshot.Clear();
  FMain->StampInfo().ForgetView(FView);
  return true;
}

void TVindral_Child::closeEvent(QCloseEvent* Event) {
  if (!FClosing && !CloseQuery()) {
    Event->ignore();
    return;
  }
  QMdiSubWindow::closeEvent(Event);
  TVindral_Main* Main = FMain;
  QMetaObject::invokeMethod(
      Main, [Main] { Main->ActiveFormChanged(); }, Qt::QueuedConnection);
}

// ---- layer names -------------------------------------------------------------------

int TVindral_Child::LayerNameIndex(const TPxLayer* Layer) const {
  if (!Layer) return -1;
  for (size_t I = 0; I < FLayerNames.size(); ++I)
    if (FLayerNames[I].second == Layer) return static_cast<int>(I);
  return -1;
}

std::string TVindral_Child::LayerName(const TPxLayer* Layer) const {
  const int I = LayerNameIndex(Layer);
  return I < 0 ? std::string() : FLayerNames[static_cast<size_t>(I)].first;
}

std::string TVindral_Child::LayerNameAt(int Index) const {
  if (Index < 0 || Index >= FView->LayerCount()) return {};
  return LayerName(FView->Layer(Index));
}

void TVindral_Child::SetLayerName(const TPxLayer* Layer, const std::string& Name) {
  const int I = LayerNameIndex(Layer);
  if (I >= 0) FLayerNames[static_cast<size_t>(I)].first = Name;
}

}  // namespace vindral
