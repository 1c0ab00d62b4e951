/*
 * Joins one document to its window: the view, two rulers, the brush outlines and the TDocument
 * that does the loading, saving and editing. Changes in the view reach the RasterVect handlers,
 * which ask the document whether they count and then refresh the main window if this document is
 * the active one. Load and save calls add what the user sees around the document's work: wait
 * cursor, messages, window size. Closing runs through CloseQuery, and the destructor then unhooks
 * callbacks and shared state before the document and the view go.
 */
#include "app/shell/Child.h"
#include "app/shell/MainCommands.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QFileDialog>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "app/shell/FirstPaint.h"
#include "app/shell/Main.h"
#include "app/shell/ShellDialogs.h"
#include "app/shell/ShellRules.h"
#include "app/shell/StartupTrace.h"
#include "foundation/crash/KRX_Debug.h"

namespace vindral {

namespace {

constexpr int kRulerSize = 20;
constexpr int kMargin = 5;

}  // namespace

// The document's view is the window's: its components attach to the
// widget, which repaints and tells the main window.
class TChildDocumentView : public TDocumentView {
 public:
  explicit TChildDocumentView(TNewRasterVect& View) : FView(View) {}
  TPxView& AttachView() override { return FView; }
  TPxViewModel& Model() override { return FView.Model(); }
  TPxVectModel& Objects() override { return FView.Objects(); }
  std::unique_ptr<TPxBitmap> BeginBurnIn() override { return FView.BeginBurnIn(); }
  // The counterpart of BeginBurnIn, which gives the caller ownership of a bitmap; here the
  // ownership goes back to the view.
  void EndBurnIn(std::unique_ptr<TPxBitmap> Unburnt) override { FView.EndBurnIn(std::move(Unburnt)); }
  int AddLayer() override { return FView.AddLayer(); }
  bool RemoveLayer(int Index) override { return FView.RemoveLayer(Index); }
  void LockPaint() override { FView.LockPaint(); }
  void UnlockPaint() override { FView.UnlockPaint(); }
  void Update() override { FView.Update(); }

 private:
  // Borrowed from the window, so this adapter and the document using it must go before the view
  // does.
  TNewRasterVect& FView;
};

TVindral_Child::TVindral_Child(TVindral_Main* Main) : FMain(Main) {
  // An accepted close deletes the object, so no pointer to this window may be used after that;
  // closeEvent takes care of this for its queued call.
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
  // View events go through a handler that asks the document first, while the document's own
  // OnImageChange further down leads directly to ShowImageChange.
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
  // The view gets plain pointers and this window keeps the ownership, which is why the destructor
  // sets them to null before the outlines are destroyed.
  FView->SetOutlines(FBrushCursor.get(), FSourceCursor.get());
  SetSprayTimer(CreateSprayTimer());
  // In a Qt scroll area mouse events arrive at the viewport and key events at the view itself, so
  // both are filtered.
  FView->installEventFilter(this);
  FView->viewport()->installEventFilter(this);

  // The adapter comes first because the document is built on it and works through it.
  FDocView = std::make_unique<TChildDocumentView>(*FView);
  FDoc = std::make_unique<TDocument>(*FDocView);
  FDoc->OnFileNameChange = [this](const std::string& Name) { setWindowTitle(QString::fromStdString(Name)); };
  // Set after OnFileNameChange is connected, so the name also reaches the window title.
  FDoc->SetFileName("Bild");
  FDoc->Proc().SetAutoUndo(FMain->AutoUndo());
  FDoc->SetSaveFilterText(FMain->SaveDialogFilterText());
  FDoc->OnProgress = [this](int Percent) { Progress(Percent); };
  FDoc->OnSetProgress = [this](int Percent) { FMain->SetProgress(Percent); };
  FDoc->OnImageChange = [this] { ShowImageChange(); };
  FDoc->OnStateChange = [this] { FMain->UpdateActions(); };
  FDoc->OnSaved = [this](const std::string& FileName) { FMain->AddRecentFile(FileName); };
  FView->Objects().OnVectorialChanged = [this] { RasterVectVectorialChanged(); };
  // Only a starting size; FitWindowToImage gives the window its real one once there is a picture.
  resize(1, 1);
}

TVindral_Child::~TVindral_Child() {
  // The rulers outlive the outlines: nothing of theirs may reach them now.
  FRulerTop->disconnect(this);
  FRulerLeft->disconnect(this);
  FSprayTimer->Stop();
  // The stamp info belongs to the main window and outlives this one, so it must not keep a pointer
  // to the view.
  FMain->StampInfo().ForgetView(FView);
  FView->SetOutlines(nullptr, nullptr);
  // The handler calls into FDoc, which is about to be destroyed.
  FView->Objects().OnVectorialChanged = nullptr;
  // The document's components let go of the view before it goes with the window.
  FDoc.reset();
}

void TVindral_Child::Progress(int Percent) {
  static int Last = -1;
  FMain->SetProgress(Percent);
  // The message loop runs as the work reports progress, once per percent,
  // so the window can be moved and the program answers meanwhile.
  if (Percent != Last) {
    Last = Percent;
    // Clicks and keys stay queued meanwhile, so they do not start a second command inside the
    // running one. Timers and paints are still delivered.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
}

// ---- lightness and red eyes ----------------------------------------------------------

void TVindral_Child::AutoAdjust() {
  TWaitCursor Wait;
  FDoc->AutoAdjust();
}

void TVindral_Child::SetLevelPoint(int X, int Y, bool Black) {
  TWaitCursor Wait;
  FDoc->SetLevelPoint(X, Y, Black);
}

void TVindral_Child::RemoveRedEyes() {
  // The document answers false when it did not do the work, and the message asks for a selection
  // around the pupil.
  if (!FDoc->RemoveRedEyes()) MessageDlg(this, "Sie müssen eine Auswahl um die Pupille erstellen!", TMsgKind::Warning);
}

// ---- document -----------------------------------------------------------------

bool TVindral_Child::LoadDocument(const std::string& FileName) {
  bool Result;
  {
    // The inner block ends the wait cursor before a warning box can open.
    TWaitCursor Wait;
    StartupStep("document: load");
    Result = FDoc->Load(FileName);
    StartupStep("document: loaded");
    if (Result) {
      // The figure is the paint that shows the whole picture, wherever
      // it happens; the view may be painted before the window is fitted.
      FView->OnPicturePainted = [this] {
        ReportPaint("image");
        // The benchmark's second figure: what the process holds once a
        // quarter turn and its undo are painted.
        if (std::getenv("VINDRAL_ROTATE_UNDO_REPORT"))
          QTimer::singleShot(0, this, [this] {
            FMain->actImageRotateCCW->trigger();
            FMain->actEditUndo->trigger();
            FView->OnPicturePainted = [] { ReportPaint("rotated"); };
            FView->viewport()->update();
          });
      };
      FitWindowToImage(true);
      FMain->UpdateActions();
    }
  }
  if (Result && !FDoc->LoadWarning().empty()) MessageDlg(this, FDoc->LoadWarning(), TMsgKind::Warning);
  return Result;
}

void TVindral_Child::NewDocument(int Width, int Height, int DPI, TColor Color) {
  FDoc->New("Neu " + std::to_string(FMain->NextNewImageNumber()), Width, Height, DPI, Color);
  FitWindowToImage(true);
  FMain->UpdateActions();
}

bool TVindral_Child::LoadFromBitmap(TPxBitmap& Bitmap) {
  // Tested before a snapshot number is drawn, so an empty picture uses none up.
  if (Bitmap.Width() <= 0 || Bitmap.Height() <= 0) return false;
  {
    TWaitCursor Wait;
    FDoc->TakeBitmap("Schnappschuss " + std::to_string(FMain->Commands().Capture.NextSnapshotNumber()), Bitmap);
    FitWindowToImage(true);
  }
  // Lets the fitted window paint before the progress bar is reset.
  QCoreApplication::processEvents();
  FMain->SetProgress(0);
  FMain->UpdateActions();
  return true;
}

bool TVindral_Child::AddLayerFromFile(const std::string& FileName) {
  bool Result;
  {
    TWaitCursor Wait;
    Result = FDoc->AddLayerFromFile(FileName);
  }
  if (Result) {
    FMain->FillLayerList();
    RasterVectImageChange();
    if (!FDoc->LoadWarning().empty()) MessageDlg(this, FDoc->LoadWarning(), TMsgKind::Warning);
  }
  return Result;
}

void TVindral_Child::SaveDocument(int Mode) {
  // The warning comes before saving and does not stop it; the user is informed, not asked.
  if (const std::string Warning = FDoc->SaveWarning(); !Warning.empty()) MessageDlg(this, Warning, TMsgKind::Warning);
  TWaitCursor Wait;
  FDoc->Save(Mode);
}

// Turns ESaveFailed into a message and false, so callers such as CloseQuery can keep the window
// open. Other exceptions pass through.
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
  const bool HasFile = FDoc->HasFileName();
  // The caption holds the file name. Saving "/bilder/Foto.png" under a new name proposes
  // "Foto.png" in its own folder; a picture without a file, such as "Neu 3", proposes "Neu 3.jpg".
  std::string Proposed = SaveAs && HasFile ? fs::path(Current).filename().string() : ChangeFileExt(Current, ".jpg");
  QFileDialog Dialog(this, QStringLiteral("Bild speichern"));
  Dialog.setOption(QFileDialog::DontUseNativeDialog);
  Dialog.setAcceptMode(QFileDialog::AcceptSave);
  Dialog.setFileMode(QFileDialog::AnyFile);
  QStringList Filters;
  for (const std::string& F : QtNameFilters(FMain->SaveDialogFilterText())) Filters << QString::fromStdString(F);
  Dialog.setNameFilters(Filters);
  const int Index = SelectSaveFilter(Proposed);
  // The filter index counts from 1, so 3 means Filters[2]. An index outside the list leaves the
  // dialog's own choice.
  if (Index >= 1 && Index <= Filters.size()) Dialog.selectNameFilter(Filters[Index - 1]);
  if (SaveAs && HasFile) Dialog.setDirectory(QString::fromStdString(fs::path(Current).parent_path().string()));
  Dialog.selectFile(QString::fromStdString(Proposed));
  SizeFileDialog(Dialog);
  if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty()) return false;
  const std::string Chosen = Dialog.selectedFiles().first().toStdString();
  if (fs::path(Chosen).extension().empty()) {
    MessageDlg(this, "Es muß eine Dateiextension angegeben werden!", TMsgKind::Warning);
    return false;
  }
  // SaveDocument receives no name, so the chosen one has to be set before the save starts.
  SetCaption(CanonicalFileName(Chosen));
  return SaveReporting(0);
}

int TVindral_Child::SelectSaveFilter(const std::string& FileName) {
  return FDoc->SelectSaveFilter(FileName);
}

// ---- window ----------------------------------------------------------------------

void TVindral_Child::FitWindowToImage(bool Refresh) {
  QMdiArea* Area = FMain->MdiArea();
  const int S = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  const int Frame = style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, this);
  const int Title = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
  const int FrameW = 2 * Frame, FrameH = Title + Frame;
  // The room the picture needs at the current zoom, with ruler and margin. An 800 x 600 picture at
  // 100 % needs 825 x 625; the frame is added outside.
  auto ImageClient = [this](int& W, int& H) {
    const double Z = FView->Zoom();
    W = static_cast<int>(FView->Model().ImageWidth() * Z / 100) + kRulerSize + kMargin;
    H = static_cast<int>(FView->Model().ImageHeight() * Z / 100) + kRulerSize + kMargin;
  };
  int CW, CH;
  ImageClient(CW, CH);
  int WinW = CW + FrameW, WinH = CH + FrameH;
  const QSize Free = Area ? Area->viewport()->size() : QSize(WinW, WinH);
  // Free space counts from the window's present position to the edge of the area, as the window is
  // resized but not moved.
  const int FreeW = Free.width() - x() - kMargin;
  const int FreeH = Free.height() - y() - kMargin;
  // A window cut in width gets a horizontal scroll bar, so the height grows by the bar. That must
  // happen before the height is tested, or the bar's share would go unchecked.
  if (FreeW < WinW) {
    WinW = FreeW;
    WinH += S;
  }
  if (FreeH < WinH) {
    WinH = FreeH;
    // The vertical bar's width is added only if it still fits; otherwise the bar takes its space
    // from the picture.
    if (WinW + S <= FreeW) WinW += S;
  }
  resize(std::max(WinW, 100), std::max(WinH, 60));
  // Without Refresh the zoom stays as it is, which the keypad zoom needs, since Fit would replace
  // the value just chosen.
  if (!Refresh) return;
  // Qt lays out lazily. Without activating both layouts now, Fit would measure the view at its old
  // size.
  if (layout()) layout()->activate();
  FBody->layout()->activate();
  FView->Fit();
  // Fit may have changed the zoom, so the needed room is measured again. The min allows this
  // second step to take away surplus space but not to ask for more.
  ImageClient(CW, CH);
  const QSize Client = FBody->size();
  const int NewW = std::min(Client.width(), CW), NewH = std::min(Client.height(), CH);
  if (NewW < Client.width() || NewH < Client.height()) {
    resize(std::max(NewW + FrameW, 100), std::max(NewH + FrameH, 60));
    FBody->layout()->activate();
  }
  // The view may have become smaller since the first Fit.
  FView->Fit();
  UpdateRulers();
}

void TVindral_Child::UpdateRulers() {
  const double Z = FView->Zoom() > 0 ? FView->Zoom() : 100;
  const int Dpi = FView->ViewDpiX();
  const int Scale = static_cast<int>(std::lround(Z));
  const bool Cm = FRulerTop->Units() == TRulerUnits::Centimetres;
  auto StartOf = [&](int Scroll) {
    // Scroll positions are in zoomed pixels: 300 at 200 % is image pixel 150, and at 300 dpi that
    // is 150 * 2.54 / 300 = 1.27 cm.
    const double Pixel = Scroll * 100.0 / Z;
    return Cm ? Pixel * 2.54 / (Dpi > 0 ? Dpi : 1) : Pixel;
  };
  const TRect C = FView->VisibleClientRect();
  FRulerTop->SetMeasure(StartOf(FView->ViewX()), C.Left, C.Right - C.Left, Scale, Dpi);
  FRulerLeft->SetMeasure(StartOf(FView->ViewY()), C.Top, C.Bottom - C.Top, Scale, Dpi);
}

void TVindral_Child::ToggleRulerUnits() {
  // The top ruler's unit stands for both, as they are always switched together here.
  const bool Cm = FRulerTop->Units() == TRulerUnits::Pixels;
  const TRulerUnits U = Cm ? TRulerUnits::Centimetres : TRulerUnits::Pixels;
  FRulerTop->SetUnits(U);
  FRulerLeft->SetUnits(U);
  FCorner->setText(Cm ? QStringLiteral("cm") : QStringLiteral("px"));
  // The start values are expressed in the ruler's unit, so they have to be computed anew.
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
  // The document is told whether the change comes from an undo of the main window and decides
  // whether there is anything to show.
  if (FDoc->ImageChanged(FMain->UndoInProgress())) ShowImageChange();
}

void TVindral_Child::RasterVectVectorialChanged() {
  if (FDoc->VectorialChanged(FMain->UndoInProgress())) ShowImageChange();
}

void TVindral_Child::ShowImageChange() {
  // Actions and status bar describe the active document; a change in a background window must not
  // overwrite them.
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
  // Keeps the zoom between 5 and 3200 percent. SetZoom can raise this event again, but both limits
  // pass the tests themselves, so the correction settles at once. A zoom of 0 is left alone.
  if (Z > 3200)
    FView->SetZoom(3200);
  else if (Z < 5 && Z > 0)
    FView->SetZoom(5);
  // Asks the view again, because Z still holds the value from before the correction.
  if (FMain->ActiveDocument() == this) FMain->ShowZoom(FView->Zoom());
  FBrushCursor->ZoomChanged();
  FSourceCursor->ZoomChanged();
  UpdateRulers();
}

void TVindral_Child::keyPressEvent(QKeyEvent* Event) {
  // Qt reports the keypad as a modifier of its own. With it masked out, M shows whether Shift,
  // Ctrl or Alt is held, and the zoom keys act only without them.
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
        // Halves and rounds down: 75 becomes 37. The floor of 1 keeps the result above 0, which
        // the test below takes to mean that no zoom key was pressed.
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
  // MoveKey gets the first chance at the remaining keys; those it does not use go on to the base
  // class.
  if (MoveKey(Event->key(), Event->modifiers())) return;
  QMdiSubWindow::keyPressEvent(Event);
}

void TVindral_Child::resizeEvent(QResizeEvent* Event) {
  QMdiSubWindow::resizeEvent(Event);
  // Runs after the base class, because the rulers take their length from the visible part of the
  // view, which changes with the window.
  UpdateRulers();
}

// ---- closing --------------------------------------------------------------------

bool TVindral_Child::CloseQuery() {
  // A load or save in progress runs the message loop; the window must
  // outlive it.
  if (Busy()) return false;
  if (FDoc->Modified()) {
    const auto Answer = MessageDlg(this, "Bild " + Caption() + " wurde geändert. Speichern?", TMsgKind::Confirmation,
                                   QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // NoButton counts as Cancel, so a question left unanswered keeps the window. "No" falls
    // through and drops the changes; "Yes" goes on only if the save succeeded.
    if (Answer == QMessageBox::Cancel || Answer == QMessageBox::NoButton) return false;
    if (Answer == QMessageBox::Yes) {
      if (FDoc->HasFileName()) {
        if (!SaveReporting(0)) return false;
      } else if (!SaveWithDialog(false)) {
        return false;
      }
    }
  }
  // Remembers the consent, so a closeEvent that follows an earlier CloseQuery does not ask a
  // second time.
  FClosing = true;
  FDoc->ClearLayerNames();
  // Ends painting still under way, so the timer does not work on a picture that is being closed.
  FSprayTimer->Stop();
  FEngine.EndStroke();
  FMoveSnapshot.Clear();
  FMain->StampInfo().ForgetView(FView);
  return true;
}

void TVindral_Child::mousePressEvent(QMouseEvent* Event) {
  // The title bar acts on the button the pointer hovers, which it learns
  // from moves. A message box (the save question after a click on the
  // close box) takes the hover away; a click without a move in between
  // would hit nothing. A move to the press position first brings it back.
  if (Event->button() == Qt::LeftButton) {
    QMouseEvent Move(QEvent::MouseMove, Event->position(), Event->scenePosition(), Event->globalPosition(),
                     Qt::NoButton, Qt::NoButton, Event->modifiers());
    QMdiSubWindow::mouseMoveEvent(&Move);
  }
  QMdiSubWindow::mousePressEvent(Event);
}

void TVindral_Child::closeEvent(QCloseEvent* Event) {
  if (!FClosing && !CloseQuery()) {
    Event->ignore();
    return;
  }
  QMdiSubWindow::closeEvent(Event);
  // The queued call may run after this window is deleted, so the lambda captures the main window
  // and not this. With Main as context, Qt drops the call should Main be gone as well.
  TVindral_Main* Main = FMain;
  QMetaObject::invokeMethod(
      Main, [Main] { Main->ActiveFormChanged(); }, Qt::QueuedConnection);
}

}  // namespace vindral
