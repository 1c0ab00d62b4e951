/*
 * Builds the program's main window and ties its commands to the open picture documents, which are
 * MDI child windows. The constructor makes actions, menus and status bar and reads the settings;
 * CompleteWindow adds the plug-ins, tool bars, tool panel and script menu, at once or after the
 * first frame. ActiveFormChanged points navigator, actions, status bar and layer list at the
 * active document, and FFormChangeInstalled mutes it while the window is unfinished, loading or
 * closing. The first show leads to HandleCommandLine, which opens pictures and runs a script;
 * closeEvent asks the documents, writes the settings and frees the script editor.
 */
#include "app/shell/Main.h"

#include <algorithm>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <climits>
#include <filesystem>

#include "app/print/PrintCommands.h"
#include "app/script_ui/ScriptRun.h"
#include "app/script_ui/ScriptRunRules.h"
#include "app/script_ui/ScriptServices.h"
#include "app/shell/ActionIcons.h"
#include "app/shell/Child.h"
#include "app/shell/CommandHooks.h"
#include "app/shell/CommandRules.h"
#include "app/shell/FirstPaint.h"
#include "app/shell/LayerBand.h"
#include "app/shell/MagnifierCommands.h"
#include "app/shell/MainCommands.h"
#include "app/shell/NewDlg.h"
#include "app/shell/ScriptImageWindows.h"
#include "app/shell/ShellDialogs.h"
#include "app/shell/ShellServices.h"
#include "app/shell/StartupTrace.h"
#include "app/shell/ToolPanel.h"
#include "app/shell/WindowPlacement.h"
#include "app/view/VUvidaZaDaze.h"
#include "foundation/controls/GammaPanel.h"
#include "foundation/controls/QHNumEdit.h"
#include "foundation/controls/TW_About.h"
#include "foundation/files/Paths.h"
#include "foundation/program/InfVer.h"
#include "foundation/settings/RegistryHelpers.h"
#include "foundation/settings/SettingsStore.h"
#include "imaging/io/FileFormats.h"
#include "imaging/io/IOParamsTypes.h"
#include "platform/registry/RegistryStore.h"
#include "script/image_api/VindralUnit.h"

namespace vindral {

namespace {

// Set at the start of the constructor and cleared in the destructor; it does not own the window.
TVindral_Main* GMain = nullptr;

constexpr int kRawFileType = 20;
// How long work that waits for a paint waits at most.
constexpr int kAfterPaintAtLatestMs = 400;

// A folder or an empty name counts as missing. The form with an error code keeps an unreadable
// path from throwing.
bool FileExists(const std::string& FileName) {
  std::error_code Error;
  return !FileName.empty() && std::filesystem::is_regular_file(FileName, Error);
}

// A band of the tool panel: a header button that folds its content.
QToolButton* AddBand(QVBoxLayout* Box, const QString& Title, QWidget* Content, bool Expanded) {
  auto* Head = new QToolButton;
  Head->setText(Title);
  Head->setCheckable(true);
  Head->setChecked(Expanded);
  Head->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  Head->setArrowType(Expanded ? Qt::DownArrow : Qt::RightArrow);
  Head->setAutoRaise(true);
  Head->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Connected after setChecked, so the first state does not run the handler; the visibility is set
  // separately at the end. Content is the context object, so the connection ends with it.
  QObject::connect(Head, &QToolButton::toggled, Content, [Head, Content](bool On) {
    Content->setVisible(On);
    Head->setArrowType(On ? Qt::DownArrow : Qt::RightArrow);
  });
  Box->addWidget(Head);
  Box->addWidget(Content);
  // Only once it sits in the panel: shown without a parent, the band would
  // be a window of its own for a moment and take the activation from the
  // main window.
  Content->setVisible(Expanded);
  return Head;
}

}  // namespace

TVindral_Main* TVindral_Main::Instance() {
  return GMain;
}

TVindral_Main::TVindral_Main(TMainOptions Options) : FOptions(std::move(Options)) {
  GMain = this;
  setObjectName(QStringLiteral("Vindral_Main"));
  FProgramPath = FOptions.ProgramPath.empty() ? ModuleFileName() : FOptions.ProgramPath;
  FProgramFolder = std::filesystem::path(FProgramPath).parent_path().string();
  TInfoVersion Info;
  Info.FileName = FProgramPath;
  Info.Load();
  // The short text of the version info wins, then one made from the file version, and "1.00" if
  // both are empty.
  FVersionShort = Info.FileVersionShort.empty() ? VersionShortText(Info.FileVersion) : Info.FileVersionShort;
  if (FVersionShort.empty()) FVersionShort = "1.00";
  // A first title only: SetAutoUndo writes it again with the stored setting.
  setWindowTitle(QString::fromStdString(MainCaption(FVersionShort, true)));
  setMinimumSize(640, 530);

  FMdi = new QMdiArea(this);
  FMdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  FMdi->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setCentralWidget(FMdi);
  connect(FMdi, &QMdiArea::subWindowActivated, this, [this] { ActiveFormChanged(); });

  StartupStep("main: version");
  // The actions come before the menus, which only list them, and after FMdi, to which the cascade
  // command is connected.
  CreateActions();
  CreateMenus();
  CreateStatusBar();
  StartupStep("main: actions and menus");

  RegKeyDelete(HKEY_CURRENT_USER, "Software\\Vindral");
  FMain.Left = 339;
  FMain.Top = 256;
  FMain.Width = 808;
  FMain.Height = 654;
  // No stored size: the first start (or settings removed since).
  FFirstStart = SettingsReadInteger(kMainArea, "Width", INT_MIN) == INT_MIN;
  ReadSettings();
  // With the settings: a window closed before the rest is made writes it back.
  actScriptDebugActive->setChecked(Commands().Scripts.Debugger().Active);
  FitOnScreen(*this);
  FFitFrameAfterShow = FFirstStart;
  StartupStep("main: settings");
  // With the option set, CompleteWindow runs later: from the first opened menu, from the command
  // line handling or from the first start's timer, whichever comes first.
  if (!FOptions.CompleteAfterFirstFrame) {
    CompleteWindow();
    return;
  }
  // A menu opened before the rest is made shows every entry it will have.
  for (QAction* Top : menuBar()->actions())
    if (QMenu* M = Top->menu()) connect(M, &QMenu::aboutToShow, this, [this] { CompleteWindow(); });
  UpdateActions();
}

// Runs its work once; the flag is raised before the work, so a nested call returns at once. The
// order counts: the tool bars and the panel must exist before PlaceForFirstStart measures them,
// and FFormChangeInstalled goes up last because ActiveFormChanged uses the navigator that
// CreateToolPanel makes.
void TVindral_Main::CompleteWindow() {
  if (FWindowComplete) return;
  FWindowComplete = true;
  LoadCodecPlugins();
  StartupStep("main: plug-ins and dialog filters");
  CreateToolBars();
  CreateToolPanel();
  CreateToolActions();
  ConnectToolPanel();
  StartupStep("main: tool panel");
  ApplyActionIcons(*this);
  StartupStep("main: icons");
  if (FFirstStart) PlaceForFirstStart();
  BuildScriptMenu();
  StartupStep("main: script menu");
  FMRU.Load();
  RebuildRecentMenu();
  FFormChangeInstalled = true;
  UpdateActions();
}

void TVindral_Main::LoadCodecPlugins() {
  // Camera RAW stays built in unless a plug-in takes it over.
  bool RawTaken = false;
  if (ShellServices().AddIOPlugin)
    for (const char* Library : {"jbiglib.so", "rawlib.so", "imagemagick.so"}) {
      // Raw starts as false for each library and counts only when AddIOPlugin returns true. One
      // library that takes Camera RAW over is enough.
      bool Raw = false;
      if (ShellServices().AddIOPlugin(ConcatPath(FProgramFolder, Library), Raw)) RawTaken = RawTaken || Raw;
    }
  if (RawTaken) RemoveFileFormat(kRawFileType);
  ParseDialogFilter(FOpenDescriptions, FOpenExtensions, true, OpenDialogFilter());
  ParseDialogFilter(FSaveDescriptions, FSaveExtensions, false, SaveDialogFilter());
}

// Made on the first call. The flag is set before the attempt, so a missing or failing factory is
// not asked again. Callers have to expect null, then and after closeEvent has freed the editor.
TScriptEditPort* TVindral_Main::ScriptEdit() {
  // Once only: after the window has closed the editor stays gone.
  if (!FScriptEditMade) {
    FScriptEditMade = true;
    if (ShellServices().CreateScriptEdit) FScriptEdit = ShellServices().CreateScriptEdit(this);
    if (FScriptEdit) FScriptEdit->SetFileType("vis", "Vindral Image Script");
    StartupStep("script editor");
  }
  return FScriptEdit.get();
}

TVindral_Main::~TVindral_Main() {
  // Deleting a document activates the next one; with the flag down ActiveFormChanged ignores that
  // and does not touch a window that is being taken apart.
  FFormChangeInstalled = false;
  // The documents go first: they take their part of the clone stamp with them.
  for (QMdiSubWindow* W : FMdi->subWindowList()) delete W;
  // A document window the area no longer lists (a refused close, a failed
  // save) would otherwise go with the widgets, after this window's members.
  for (TVindral_Child* C : findChildren<TVindral_Child*>()) delete C;
  if (FScriptEdit) FScriptEdit->SetClosing();
  FScriptEdit.reset();
  if (GMain == this) GMain = nullptr;
  CommandHooks().SelectTool = nullptr;
}

// ---- creation -----------------------------------------------------------------

void TVindral_Main::CreateActions() {
  auto Make = [this](const QString& Caption, const QString& Hint, const QKeySequence& Key = {}) {
    return MakeAction(Caption, Hint, Key);
  };
  actFileNew =
      Make(QStringLiteral("&Neu..."), QStringLiteral("Neues Bild erstellen"), QKeySequence(Qt::CTRL | Qt::Key_N));
  actFileOpen = Make(QStringLiteral("Ö&ffnen..."), QStringLiteral("Bild öffnen"), QKeySequence(Qt::CTRL | Qt::Key_O));
  actFileAdd = Make(QStringLiteral("&Hinzufügen..."), QStringLiteral("Bild als neue Ebene hinzufügen"));
  actFileClose = Make(QStringLiteral("Sch&ließen"), QStringLiteral("Bild schließen"));
  actFileBrowser =
      Make(QStringLiteral("&Browser..."), QStringLiteral("Bildbrowser aufrufen"), QKeySequence(Qt::CTRL | Qt::Key_B));
  actFileSave =
      Make(QStringLiteral("&Speichern"), QStringLiteral("Bild Speichern"), QKeySequence(Qt::CTRL | Qt::Key_S));
  actFileSaveDate =
      Make(QStringLiteral("Speichern unter &altem Datum"), QStringLiteral("Bild Speichern und altes Datum beibehalten"),
           QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
  actFileSaveAs =
      Make(QStringLiteral("Speichern &unter..."), QStringLiteral("Bild Speichern unter"), QKeySequence(Qt::Key_F12));
  actFileImportScan =
      Make(QStringLiteral("Bild einscannen"), QStringLiteral("Bild von Scanner über eigenen Dialog einlesen"));
  actFileTwainAcquire =
      Make(QStringLiteral("&Einlesen..."), QStringLiteral("Bild von gewählter Twain-Quelle einlesen"));
  actFileTwainSelect = Make(QStringLiteral("&Quelle wählen..."), QStringLiteral("Twainquelle aus Liste auswählen"));
  actFilePrint = Make(QStringLiteral("&Drucken..."), QStringLiteral("Bild oder Bilderliste drucken"),
                      QKeySequence(Qt::CTRL | Qt::Key_P));
  actFileExit = Make(QStringLiteral("Beenden"), QStringLiteral("Programm beenden"));
  actEditUndo =
      Make(QStringLiteral("&Undo"), QStringLiteral("Änderung zurücknehmen"), QKeySequence(Qt::CTRL | Qt::Key_Z));
  actEditRedo = Make(QStringLiteral("Redo"), QStringLiteral("Zurückgenommenes wiederherstellen"),
                     QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Z));
  actEditAutoUndo =
      Make(QStringLiteral("Automatische Undo-Punkte"),
           QStringLiteral("Setzt vor jeder Veränderung automatisch einen Undo-Punkt (langsam bei großen Dateien)"));
  // SetAutoUndo sets this tick again once the settings are read.
  actEditAutoUndo->setCheckable(true);
  actEditAutoUndo->setChecked(true);
  actEditSetUndo =
      Make(QStringLiteral("Undo-Punkt setzen"), QStringLiteral("Setzt einen Undo-Punkt (nur wenn Automatik aus)"),
           QKeySequence(Qt::CTRL | Qt::Key_U));
  actEditCut = Make(QStringLiteral("&Ausschneiden"), QStringLiteral("Ins Clipboard ausschneiden"),
                    QKeySequence(Qt::CTRL | Qt::Key_X));
  actEditCopy =
      Make(QStringLiteral("&Kopieren"), QStringLiteral("Ins Clipboard kopieren"), QKeySequence(Qt::CTRL | Qt::Key_C));
  actEditPaste =
      Make(QStringLiteral("&Einfügen"), QStringLiteral("Aus Clipboard einfügen"), QKeySequence(Qt::CTRL | Qt::Key_V));
  actViewMagnifier =
      Make(QStringLiteral("Lupe ein/aus"), QStringLiteral("Zeigt das Lupenfenster an bzw. schaltet es wieder aus"),
           QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_L));
  actWindowCascade = Make(QStringLiteral("&Kaskadieren"), QStringLiteral("Fenster übereinander"));
  actWindowTileH = Make(QStringLiteral("Aufteilen &Horizontal"), QStringLiteral("Fenster horizontal aufteilen"));
  actWindowTileV = Make(QStringLiteral("Aufteilen &Vertikal"), QStringLiteral("Fenster vertikal aufteilen"));
  actWindowCloseAll = Make(QStringLiteral("&Alle schließen"), QStringLiteral("Alle Fenster schließen"));
  actHelpAbout = Make(QStringLiteral("Info..."), QString());
  actLayerNew = Make(QStringLiteral("+"), QStringLiteral("Neue Ebene"));
  actLayerDelete = Make(QStringLiteral("−"), QStringLiteral("Aktuelle Ebene löschen"));
  actLayerMask = Make(QStringLiteral("M"), QStringLiteral("Im Maskenmodus zeichnen"));
  actLayerMask->setCheckable(true);
  actLayerClone = Make(QStringLiteral("K"), QStringLiteral("Aktuelle Ebene kopieren"));

  connect(actFileNew, &QAction::triggered, this, [this] { FileNew(); });
  connect(actFileOpen, &QAction::triggered, this, [this] { FileOpen(); });
  connect(actFileAdd, &QAction::triggered, this, [this] { FileAdd(); });
  connect(actFileClose, &QAction::triggered, this, [this] {
    if (QMdiSubWindow* W = FMdi->activeSubWindow()) W->close();
  });
  connect(actFileBrowser, &QAction::triggered, this, [] {
    if (ShellServices().OpenBrowser) ShellServices().OpenBrowser(std::string());
  });
  connect(actFilePrint, &QAction::triggered, this, [this] {
    // The services are read at the click, so ones that are set after the window was made are used
    // too.
    PrintCommand(this,
                 {ShellServices().RunPrintDialog, [this] { return CountImageWindows(); }, ShellServices().BrowserOpen});
  });
  connect(actFileTwainAcquire, &QAction::triggered, this, [this] { Commands().Scan.Acquire(); });
  connect(actFileTwainSelect, &QAction::triggered, this, [this] {
    if (ShellServices().SelectScanSource) ShellServices().SelectScanSource(this);
  });
  connect(actFileSave, &QAction::triggered, this, [this] { FileSave(0); });
  connect(actFileSaveDate, &QAction::triggered, this, [this] { FileSave(1); });
  connect(actFileSaveAs, &QAction::triggered, this, [this] { FileSaveAs(); });
  connect(actFileImportScan, &QAction::triggered, this, [] {
    if (ShellServices().OpenScanWindow) ShellServices().OpenScanWindow();
  });
  // Leaves through close(), so that closeEvent asks about the documents and writes the settings.
  connect(actFileExit, &QAction::triggered, this, [this] { close(); });
  connect(actEditUndo, &QAction::triggered, this, [this] { EditUndo(); });
  connect(actEditRedo, &QAction::triggered, this, [this] { EditRedo(); });
  // The new value comes from the setting, not from the tick. setChecked does not emit triggered,
  // so SetAutoUndo can set the tick without being called again.
  connect(actEditAutoUndo, &QAction::triggered, this, [this] { SetAutoUndo(!FMain.AutoUndo); });
  connect(actEditSetUndo, &QAction::triggered, this, [this] { EditSetUndo(); });
  connect(actWindowCascade, &QAction::triggered, FMdi, &QMdiArea::cascadeSubWindows);
  connect(actWindowTileH, &QAction::triggered, this, [this] { TileWindows(true); });
  connect(actWindowTileV, &QAction::triggered, this, [this] { TileWindows(false); });
  connect(actWindowCloseAll, &QAction::triggered, this, [this] {
    // subWindowList gives a copy, so windows may leave the area while the loop runs. One that
    // refuses to close does not stop the others.
    for (QMdiSubWindow* W : FMdi->subWindowList()) W->close();
  });
  connect(actHelpAbout, &QAction::triggered, this, [] { ShowAbout(); });
  // The layer band exists only after CompleteWindow. Before that UpdateActions has these four
  // commands disabled, as it does without an active 24-bit document.
  connect(actLayerNew, &QAction::triggered, this, [this] { FLayerBand->LayerNew(); });
  connect(actLayerDelete, &QAction::triggered, this, [this] { FLayerBand->LayerDelete(); });
  connect(actLayerClone, &QAction::triggered, this, [this] { FLayerBand->LayerClone(); });
  // Connected to toggled and not to triggered, so a tick set by code, as FillLayerList does, also
  // reaches the document.
  connect(actLayerMask, &QAction::toggled, this, [this](bool Down) { FLayerBand->LayerMask(Down); });
  connect(actEditCopy, &QAction::triggered, this, [this] {
    if (TVindral_Child* D = ActiveDocument()) D->RasterProc().SelCopyToClip(true);
  });
  connect(actEditCut, &QAction::triggered, this, [this] {
    if (TVindral_Child* D = ActiveDocument()) {
      D->RasterProc().SelCutToClip(true);
      // The change mark is set here, after the clipboard call; UpdateActions then brings the undo
      // entries in line with the new state.
      D->SetModified(true);
      UpdateActions();
    }
  });
  connect(actEditPaste, &QAction::triggered, this, [this] {
    if (TVindral_Child* D = ActiveDocument()) {
      D->RasterProc().PasteFromClipboard();
      D->SetModified(true);
      UpdateActions();
    }
  });
  // A click flips the tick of the checkable action first; ToggleMagnifier then sets it to whether
  // the window is open.
  connect(actViewMagnifier, &QAction::triggered, this, [this] { ToggleMagnifier(*this, *actViewMagnifier); });
  actViewMagnifier->setCheckable(true);
  CreateCommandActions();
}

// The action belongs to the window and is deleted with it. Without a hint the caption serves as
// the tool tip, less the mnemonic marks: "&Neu..." would give "Neu...".
QAction* TVindral_Main::MakeAction(const QString& Caption, const QString& Hint, const QKeySequence& Key) {
  auto* A = new QAction(Caption, this);
  A->setStatusTip(Hint);
  A->setToolTip(Hint.isEmpty() ? QString(Caption).remove(QLatin1Char('&')) : Hint);
  if (!Key.isEmpty()) A->setShortcut(Key);
  return A;
}

void TVindral_Main::CreateMenus() {
  FMenuFile = menuBar()->addMenu(QStringLiteral("&Datei"));
  FMenuFile->addActions({actFileNew, actFileOpen, actFileAdd, actFileClose, actFileBrowser});
  FMenuFile->addSeparator();
  FMenuFile->addActions({actFileSave, actFileSaveDate, actFileSaveAs});
  FMenuFile->addSeparator();
  QMenu* Import = FMenuFile->addMenu(QStringLiteral("Import"));
  Import->setToolTip(QStringLiteral("Bild importieren"));
  Import->addAction(actFileImportScan);
  QMenu* Twain = FMenuTwain = Import->addMenu(QStringLiteral("TWAIN"));
  Twain->setObjectName(QStringLiteral("mnuTwain"));
  Twain->addActions({actFileTwainAcquire, actFileTwainSelect});
  FMenuFile->addSeparator();
  FMenuFile->addAction(actFilePrint);
  // RebuildRecentMenu inserts the recent files in front of this separator, so they stand between
  // printing and leaving.
  FRecentSeparator = FMenuFile->addSeparator();
  FMenuFile->addAction(actFileExit);

  FMenuEdit = menuBar()->addMenu(QStringLiteral("&Bearbeiten"));
  FMenuEdit->addActions({actEditUndo, actEditRedo});
  FMenuEdit->addSeparator();
  FMenuEdit->addActions({actEditAutoUndo, actEditSetUndo});
  FMenuEdit->addSeparator();
  FMenuEdit->addActions({actEditCut, actEditCopy, actEditPaste});
  FMenuImage = menuBar()->addMenu(QStringLiteral("&Bild"));
  FMenuText = menuBar()->addMenu(QStringLiteral("&Text"));
  FMenuSelection = menuBar()->addMenu(QStringLiteral("A&uswahl"));
  FMenuFilter = menuBar()->addMenu(QStringLiteral("F&ilter"));
  CreateImageMenus();
  CreateSelectionMenus();
  QMenu* Capture = menuBar()->addMenu(QStringLiteral("&Schnappschuss"));
  Capture->addActions({actCaptureConfig, actCaptureCreate});
  QMenu* View = menuBar()->addMenu(QStringLiteral("&Ansicht"));
  View->addAction(actViewMagnifier);
  QMenu* Modules = menuBar()->addMenu(QStringLiteral("&Module"));
  QMenu* Create = Modules->addMenu(QStringLiteral("&Erstellen"));
  Create->addActions({actModuleCreateAVI, actModuleCreateSlideshow, actModuleCreatePuzzle});
  FMenuScript = menuBar()->addMenu(QStringLiteral("S&cript"));
  FMenuScript->addActions({actScriptRun, actScriptEncrypt, actScriptEdit});
  QMenu* Debugger = FMenuScript->addMenu(QStringLiteral("Script &Debugger"));
  Debugger->addActions({actScriptDebugActive, actScriptDebugRemote});
  FMenuWindow = menuBar()->addMenu(QStringLiteral("&Fenster"));
  FMenuWindow->addActions({actWindowCascade, actWindowTileH, actWindowTileV, actWindowCloseAll});
  // The open windows follow the commands, the active one checked.
  connect(FMenuWindow, &QMenu::aboutToShow, this, [this] {
    // The entries hold window pointers, so they are made anew at each opening of the menu and not
    // kept up to date in between.
    for (QAction* A : FWindowListActions) {
      FMenuWindow->removeAction(A);
      A->deleteLater();
    }
    FWindowListActions.clear();
    const QList<QMdiSubWindow*> Windows = FMdi->subWindowList();
    if (Windows.isEmpty()) return;
    FWindowListActions.push_back(FMenuWindow->addSeparator());
    int N = 1;
    for (QMdiSubWindow* W : Windows) {
      // The number is filled in before the title, so a percent sign in a title is not taken for a
      // place marker. The first window gets "&1", and from the tenth on the mnemonic is again the
      // first digit.
      QAction* A = FMenuWindow->addAction(QStringLiteral("&%1 %2").arg(N++).arg(W->windowTitle()));
      A->setCheckable(true);
      A->setChecked(W == FMdi->activeSubWindow());
      connect(A, &QAction::triggered, this, [this, W] { FMdi->setActiveSubWindow(W); });
      FWindowListActions.push_back(A);
    }
  });
  QMenu* Help = menuBar()->addMenu(QStringLiteral("&Hilfe"));
  Help->addAction(actHelpAbout);
}

void TVindral_Main::CreateToolBars() {
  CreateSelectionToolBar();
  QToolBar* Standard = addToolBar(QStringLiteral("Standard"));
  Standard->setObjectName(QStringLiteral("Standard"));
  Standard->addActions({actFileNew, actFileOpen, actFileBrowser, actFileSave, actFilePrint});
  Standard->addSeparator();
  Standard->addActions({actEditUndo, actEditRedo, actEditCut, actEditCopy, actEditPaste});
}

// Hidden and minimized windows are left out and keep their place. Windows and Rects run in the
// same order, one rectangle for each window.
void TVindral_Main::TileWindows(bool Horizontal) {
  QList<QMdiSubWindow*> Windows;
  for (QMdiSubWindow* W : FMdi->subWindowList())
    if (W->isVisible() && !W->isMinimized()) Windows << W;
  const QSize Area = FMdi->viewport()->size();
  // The namespace prefix picks the free function that computes the rectangles; without it the name
  // would mean this method.
  const std::vector<TTileRect> Rects =
      vindral::TileWindows(static_cast<int>(Windows.size()), Area.width(), Area.height(), Horizontal);
  for (int I = 0; I < Windows.size(); ++I) {
    const TTileRect& R = Rects[static_cast<size_t>(I)];
    // A maximized window goes back to its normal state first, so that the geometry set next is the
    // one it shows.
    if (Windows[I]->isMaximized()) Windows[I]->showNormal();
    Windows[I]->setGeometry(R.Left, R.Top, R.Width, R.Height);
  }
}

void TVindral_Main::CreateStatusBar() {
  for (int I = 0; I < 3; ++I) {
    FStatus[I] = new QLabel(this);
    FStatus[I]->setObjectName(QStringLiteral("StatusPanel%1").arg(I + 1));
  }
  FStatus[1]->setFixedWidth(120);
  statusBar()->addWidget(FStatus[0]);
  statusBar()->addWidget(FStatus[1]);
  statusBar()->addWidget(FStatus[2], 1);
  // Resizes of the bar arrive in eventFilter, which has StatusBarResize work out the first panel's
  // width again.
  statusBar()->installEventFilter(this);
  FProgress = new QProgressBar(this);
  FProgress->setRange(0, 100);
  FProgress->setValue(0);
  FProgress->setMaximumWidth(160);
  FProgress->setTextVisible(false);
  statusBar()->addPermanentWidget(FProgress);
}

void TVindral_Main::CreateToolPanel() {
  auto* Dock = new QDockWidget(QStringLiteral("Werkzeuge"), this);
  Dock->setObjectName(QStringLiteral("ToolPanel"));
  // Without any dock features the panel can be neither closed, moved nor floated, so no command is
  // needed to bring it back.
  Dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
  FBands = new QScrollArea(Dock);
  FBands->setWidgetResizable(true);
  FBands->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* Inner = new QWidget;
  auto* Box = new QVBoxLayout(Inner);
  Box->setContentsMargins(2, 2, 2, 2);
  Box->setSpacing(2);

  FNavigator = new VUvidaZaDaze;
  FNavigator->setObjectName(QStringLiteral("Navigator"));
  FNavigator->setFixedSize(200, 150);
  FNavigator->SetSelectionColors(255, 255);
  // Hidden until ActiveFormChanged finds a document to show in it.
  FNavigator->setVisible(false);
  Box->addWidget(FNavigator);

  auto* Colors = new TGammaPanel;
  FColorBand = Colors;
  Colors->SetFirstColor(FTools.FirstColor);
  Colors->SetSecondColor(FTools.SecondColor);
  FBandColor = AddBand(Box, QStringLiteral("Farbe"), Colors, FMain.BandColor);

  FToolPanel = new TToolPanel;
  FBandPen = AddBand(Box, QStringLiteral("Stift"), FToolPanel, FMain.BandPen);

  FLayerBand = new TLayerBand(this);
  FBandLayer = AddBand(Box, QStringLiteral("Ebenen"), FLayerBand, FMain.BandLayer);
  Box->addStretch();
  FBands->setWidget(Inner);
  Dock->setWidget(FBands);
  Dock->setMinimumWidth(220);
  addDockWidget(Qt::RightDockWidgetArea, Dock);
  // The number fields send their key presses through ToolBandKey, so the zoom keys work while a
  // field has the focus. This comes after the bands are in the dock, since findChildren finds only
  // what is already there.
  for (TQHNumEdit* E : Dock->findChildren<TQHNumEdit*>()) E->installEventFilter(this);
  installEventFilter(this);
  // The scroll bar has no range before the first layout, and a value set now would be cut to 0.
  // The position is copied and set in the next round of the event loop.
  const int Position = FMain.BandPosition;
  QTimer::singleShot(0, FBands, [this, Position] { FBands->verticalScrollBar()->setValue(Position); });
}

void TVindral_Main::BuildScriptMenu() {
  FMenuScript->addSeparator()->setObjectName(QStringLiteral("itmScriptSep1"));
  FScriptEntries = ReadScriptsIni(ConcatPath(FProgramFolder, "Scripts.ini"), FProgramFolder);
  for (size_t I = 0; I < FScriptEntries.size(); ++I) {
    const TScriptMenuEntry& E = FScriptEntries[I];
    if (E.Caption == "-") {
      FMenuScript->addSeparator();
      continue;
    }
    QAction* A = FMenuScript->addAction(QString::fromStdString(E.Caption));
    A->setStatusTip(QString::fromStdString("Script " + E.Caption + " ausführen"));
    A->setData(static_cast<int>(I));
    connect(A, &QAction::triggered, this, [this, I] { RunScriptEntry(static_cast<int>(I)); });
  }
}

// Takes the old entries out and inserts one action for each item of FMRU. It has to be called
// after a change to that list, since the menu does not follow it by itself.
void TVindral_Main::RebuildRecentMenu() {
  for (QAction* A : FRecentActions) {
    FMenuFile->removeAction(A);
    A->deleteLater();
  }
  FRecentActions.clear();
  int N = 1;
  for (const std::string& Item : FMRU.Items()) {
    auto* A = new QAction(QStringLiteral("&%1 %2").arg(N++).arg(QString::fromStdString(Item)), this);
    // The action keeps its own copy of the name, because opening a file changes the list that Item
    // refers to.
    const std::string Name = Item;
    connect(A, &QAction::triggered, this, [this, Name] { OpenRecentFile(Name); });
    FMenuFile->insertAction(FRecentSeparator, A);
    FRecentActions.push_back(A);
  }
  // The separator above the files is made only when there are any. It is put into FRecentActions
  // too, so the next rebuild removes it with them.
  if (!FRecentActions.empty()) {
    auto* Sep = new QAction(this);
    Sep->setSeparator(true);
    FMenuFile->insertAction(FRecentActions.front(), Sep);
    FRecentActions.insert(FRecentActions.begin(), Sep);
  }
}

// ---- settings --------------------------------------------------------------------

void TVindral_Main::ReadSettings() {
  ReadMainSettings(FMain);
  // The place is set before the magnifier is opened below, because a magnifier without a stored
  // place goes beside this window.
  setGeometry(FMain.Left, FMain.Top, FMain.Width, FMain.Height);
  // Passed through the setter so that tick, title and actions follow the stored value.
  SetAutoUndo(FMain.AutoUndo);
  ReadToolSettings(FTools);
  ReadCaptureSettings(Commands().Capture.Settings());
  ReadDebuggerSettings(Commands().Scripts.Debugger());
  ReadMaxImagePixelsSetting();
  // No magnifier is open at this point, so the toggle opens it.
  if (ReadMagnifierShown()) ToggleMagnifier(*this, *actViewMagnifier);
}

// Adds up the client size at which the menu, tool bars, tool panel and status bar all show in
// full; PlaceForFirstStart uses it. Bars in one row add their widths and count the tallest height:
// 300 x 30 and 200 x 34 need 500 x 34.
QSize TVindral_Main::FirstStartNeeds() const {
  // The tool bars lie in rows above the MDI area and the panel, a new row
  // after each break; a row is as wide as its bars together.
  int Width = statusBar()->sizeHint().width();
  int Height = menuBar()->sizeHint().height() + statusBar()->sizeHint().height();
  int RowWidth = 0, RowHeight = 0;
  for (QToolBar* Bar : findChildren<QToolBar*>()) {
    // A bar added to the window on the screen is not shown until the next
    // layout; only one hidden on purpose is left out.
    const bool Hidden = Bar->isHidden() && Bar->testAttribute(Qt::WA_WState_ExplicitShowHide);
    if (toolBarArea(Bar) != Qt::TopToolBarArea || Hidden) continue;
    // A break ends the row counted so far: its height joins the total and the next row starts from
    // zero. The last row has no break after it and is added behind the loop.
    if (toolBarBreak(Bar)) {
      Width = std::max(Width, RowWidth);
      Height += RowHeight;
      RowWidth = RowHeight = 0;
    }
    RowWidth += Bar->sizeHint().width();
    RowHeight = std::max(RowHeight, Bar->sizeHint().height());
  }
  Width = std::max(Width, RowWidth);
  Height += RowHeight;
  if (FBands && FBands->widget()) {
    // The scroll area's parent is the dock it was set into. Should the cast fail, title height and
    // minimum width count as 0.
    auto* Dock = qobject_cast<QDockWidget*>(FBands->parentWidget());
    const int Title = Dock ? Dock->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, Dock) : 0;
    const int Frame = 2 * FBands->frameWidth();
    // The bands at their full height; their width keeps the scroll bar's
    // room, which a document's navigator may need later.
    Height += Title + Frame + FBands->widget()->sizeHint().height();
    // The wider of the dock's minimum and what the bands need. With a minimum of 220, a band width
    // of 210, a frame of 2 and a scroll bar of 16 the panel takes 228, and the window at least
    // 456.
    const int Panel = std::max(Dock ? Dock->minimumWidth() : 0, FBands->widget()->sizeHint().width() + Frame +
                                                                    style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    // Beside the panel, a document area at least as wide as the panel.
    Width = std::max(Width, 2 * Panel);
  }
  // The separators between the rows and the frame of the central area.
  return {Width, Height + 12};
}

// Needs the tool bars and the panel in place, since FirstStartNeeds measures them; so
// CompleteWindow calls it after making both.
void TVindral_Main::PlaceForFirstStart() {
  const QRect Default(FMain.Left, FMain.Top, FMain.Width, FMain.Height);
  const QRect Place = FirstStartPlace(Default, FirstStartNeeds(), WindowArea(*this));
  if (Place != geometry()) setGeometry(Place);
}

void TVindral_Main::WriteSettings() {
  // geometry() leaves out the window frame, as the setGeometry call in ReadSettings does. Stored
  // with the frame, the window would shift at each start.
  const QRect G = geometry();
  FMain.Left = G.left();
  FMain.Top = G.top();
  FMain.Width = G.width();
  FMain.Height = G.height();
  // The bands are missing when the window closes before CompleteWindow has run. The values read at
  // the start are then written back unchanged.
  if (FBandColor) FMain.BandColor = FBandColor->isChecked();
  if (FBandPen) FMain.BandPen = FBandPen->isChecked();
  if (FBandLayer) FMain.BandLayer = FBandLayer->isChecked();
  if (FBands) FMain.BandPosition = FBands->verticalScrollBar()->value();
  WriteMainSettings(FMain);
  WriteToolSettings(FTools);
  WriteCaptureSettings(Commands().Capture.Settings());
  Commands().Scripts.Debugger().Active = actScriptDebugActive->isChecked();
  WriteDebuggerSettings(Commands().Scripts.Debugger());
  // Asks whether the magnifier is open now, so closeEvent has to close it after this call.
  WriteMagnifierShown(OpenMagnifier() != nullptr);
}

// Keeps the stored value, the tick, the open documents, the title and the command states together;
// setting the field alone would leave the others behind.
void TVindral_Main::SetAutoUndo(bool Value) {
  FMain.AutoUndo = Value;
  actEditAutoUndo->setChecked(Value);
  for (TVindral_Child* D : Documents()) D->RasterProc().SetAutoUndo(Value);
  setWindowTitle(QString::fromStdString(MainCaption(FVersionShort, Value)));
  UpdateActions();
}

// ---- activation and closing ---------------------------------------------------------

void TVindral_Main::showEvent(QShowEvent* Event) {
  QMainWindow::showEvent(Event);
  // Only the first show starts the steps below; showing the window again, for example after it was
  // hidden, returns here.
  if (FActivated) return;
  FActivated = true;
  WatchFirstPaint(FMdi->viewport(), "window");
  // The command line waits for the first frame, so the window is on the
  // screen before any file or scanner is asked.
  AfterNextPaint(FMdi->viewport(), [this] { HandleCommandLine(); });
  // The first start's size was taken before the frame was known: once the
  // window manager has put its frame around the window, the frame too goes
  // inside the screen.
  if (FFitFrameAfterShow)
    QTimer::singleShot(150, this, [this] {
      // The first start's size needs the whole window.
      CompleteWindow();
      FFitFrameAfterShow = false;
      // Equal rectangles mean that there is no frame around the window, so nothing has to be
      // fitted.
      if (frameGeometry() == geometry() || !screen()) return;
      const QRect Fitted = FrameIntoArea(frameGeometry(), geometry(), screen()->availableGeometry());
      if (Fitted != geometry()) setGeometry(Fitted);
    });
}

// Asks for a scanner once and sets the import commands by the answer; without the service they are
// disabled. Choosing a source needs its own service besides. A /SCAN argument or a script brings
// the call forward, otherwise it waits until the start is over.
void TVindral_Main::CheckScanSources() {
  if (FScanChecked) return;
  FScanChecked = true;
  const bool Scanner = ShellServices().HasScanSource && ShellServices().HasScanSource();
  StartupStep("scan sources");
  FScanner = Scanner;
  for (QAction* A : {actFileImportScan, actFileTwainAcquire}) A->setEnabled(Scanner);
  actFileTwainSelect->setEnabled(Scanner && ShellServices().SelectScanSource);
  FMenuTwain->setEnabled(Scanner);
}

// The paint and the timer share one call. The first to come moves it out and empties the shared
// one before running it, so the second finds nothing, even if the call runs an event loop of its
// own. Self turns null when the window is gone, and then nothing runs.
void TVindral_Main::AfterNextPaint(QWidget* Widget, std::function<void()> Call) {
  // Whichever comes first: the paint, or a moment later for a widget that
  // is never painted (covered, or on no screen).
  auto Once = std::make_shared<std::function<void()>>(std::move(Call));
  QPointer<TVindral_Main> Self(this);
  auto Run = [Self, Once] {
    if (!Self || !*Once) return;
    auto C = std::move(*Once);
    *Once = nullptr;
    C();
  };
  CallAfterFirstPaint(Widget, Run);
  QTimer::singleShot(kAfterPaintAtLatestMs, this, Run);
}

// Goes through the arguments in their order. Pictures, scans and the browser are served inside the
// loop, while a script is only noted and runs after the last argument, so it finds the pictures of
// the same command line open.
void TVindral_Main::HandleCommandLine() {
  // The rest of the window comes first: a picture opens with the tool panel
  // and the codec plug-ins in place.
  CompleteWindow();
  StartupStep("command line");
  // Entry 0 is the program, entry 1 the script and the rest its arguments. A size of 2 or more
  // therefore means that a script was named, which the tests below use.
  FScriptArgs.assign(1, FProgramPath);
  bool Confirm = false;
  for (const std::string& Arg : FOptions.Arguments) {
    // Stays true once one argument has set it, so the switch may stand before or after the script.
    Confirm = Confirm || IsConfirmSwitch(Arg);
    // Asking the scanner library takes long: only a scan switch waits for it.
    if (!FScanChecked && QString::fromStdString(Arg).compare(QStringLiteral("/SCAN"), Qt::CaseInsensitive) == 0)
      CheckScanSources();
    // The same word can get another answer later in the line, since it depends on whether a script
    // was named already and whether scanning is enabled.
    const TArgStep Step =
        ClassifyArgument(Arg, {.ScriptNamed = FScriptArgs.size() >= 2, .ScanEnabled = actFileImportScan->isEnabled()});
    switch (Step.Action) {
      case TArgAction::Ignore:
        break;
      case TArgAction::Scan:
        actFileImportScan->trigger();
        break;
      case TArgAction::ScriptArg:
      case TArgAction::Script:
        FScriptArgs.push_back(Arg);
        break;
      case TArgAction::Browser:
        if (ShellServices().OpenBrowser) ShellServices().OpenBrowser(Step.Target);
        break;
      case TArgAction::Image:
        // OpenImageFile adds only newly loaded files to the recent list. Adding the name here
        // covers a picture that was already open and was just brought to the front.
        if (OpenImageFile(Arg)) AddRecentFile(CanonicalFileName(Arg));
        break;
      case TArgAction::Missing:
        MessageDlg(this, "Datei " + Arg + " existiert nicht!", TMsgKind::Error);
        break;
    }
  }
  // Files can be dropped on the window only from here on, after the arguments have been worked
  // through.
  SetAcceptFiles(true);
  // The script host with its units and the scan commands follow the
  // picture's first frame; a script asks for them at once.
  auto Late = [this] {
    ScriptEdit();
    CheckScanSources();
  };
  // A script needs no delayed start of the editor, because RunScript asks for it; only the scan
  // commands have to be settled first.
  if (FScriptArgs.size() >= 2)
    CheckScanSources();
  else if (TVindral_Child* D = ActiveDocument(); D && D->View())
    AfterNextPaint(D->View()->viewport(), Late);
  else
    QTimer::singleShot(0, this, Late);
  // A script handed over by the file association runs with every power of
  // the libraries: only on request.
  if (FScriptArgs.size() >= 2 && Confirm &&
      MessageDlg(this, RunScriptQuestionText(FScriptArgs[1]), TMsgKind::Confirmation,
                 QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
    return;
  if (FScriptArgs.size() >= 2) {
    // The script can read and set this flag through the callbacks RunScript installs. It is
    // lowered again on the failing path too, so a later script from the menu does not run as a
    // batch.
    FBatchRun = true;
    try {
      RunScript(FScriptArgs[1], "Main");
    } catch (...) {
      FBatchRun = false;
      throw;
    }
    FBatchRun = false;
  }
}

// The order matters: questions first, while the close can still be refused, then the settings,
// then the magnifier and the editor. A refusal returns before anything is written; documents
// closed up to then stay closed.
void TVindral_Main::closeEvent(QCloseEvent* Event) {
  // Every document is asked first, then the script editor; one that
  // refuses keeps the program open.
  for (QMdiSubWindow* W : FMdi->subWindowList()) {
    auto* D = qobject_cast<TVindral_Child*>(W);
    // A document that is on its way out already is not asked a second time.
    if (D && D->Closing()) continue;
    if (!W->close()) {
      Event->ignore();
      return;
    }
  }
  if (FScriptEdit && !FScriptEdit->QuerySave()) {
    Event->ignore();
    return;
  }
  SetAcceptFiles(false);
  // Written while the tool panel and the magnifier still exist, because WriteSettings reads the
  // state of both.
  WriteSettings();
  if (QWidget* Open = OpenMagnifier()) Open->close();
  FFormChangeInstalled = false;
  if (FScriptEdit) FScriptEdit->SetClosing();
  // A script that closes the window is still inside RunScript at this point and finds its editor
  // gone when it returns there.
  FScriptEdit.reset();
  Event->accept();
}

// Serves three kinds of objects: the status bar for its resizes, and the number fields and the
// window itself for key presses. Returning true keeps the key from the control; a resize goes on
// to the base class.
bool TVindral_Main::eventFilter(QObject* Watched, QEvent* Event) {
  if (FStatus[0] && Watched == statusBar() && Event->type() == QEvent::Resize)
    StatusBarResize();
  else if (Event->type() == QEvent::KeyPress && ToolBandKey(Watched, static_cast<QKeyEvent*>(Event)))
    return true;
  return QMainWindow::eventFilter(Watched, Event);
}

void TVindral_Main::StatusBarResize() {
  // The second panel and 400 pixels for the rest are taken off first: a bar of 1000 with a second
  // panel of 120 gives 480. On a narrow bar the result stops at 0 and does not go negative.
  FStatus[0]->setFixedWidth(std::max(0, statusBar()->width() - FStatus[1]->width() - 400));
}

// Returns true when the key must not reach the control. The number pad's *, + and - go to the
// active document as zoom keys; without a document all keys pass.
bool TVindral_Main::ToolBandKey(QObject* Control, QKeyEvent* Key) {
  TVindral_Child* D = ActiveDocument();
  if (!D) return false;
  const int K = Key->key();
  const bool ZoomKey = K == Qt::Key_Asterisk || K == Qt::Key_Plus || K == Qt::Key_Minus;
  // The keypad flag is left out of the mask, so a plain key of the number pad counts as one
  // without modifiers.
  const Qt::KeyboardModifiers Held =
      Key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  if (ZoomKey && (Key->modifiers() & Qt::KeypadModifier) && Held == Qt::NoModifier &&
      QApplication::mouseButtons() == Qt::NoButton) {
    // The field gives up the focus, so the next key no longer goes to it. The window itself is
    // spared.
    if (auto* W = qobject_cast<QWidget*>(Control); W && W != this) W->clearFocus();
    QKeyEvent Copy(QEvent::KeyPress, K, Key->modifiers(), Key->text());
    QCoreApplication::sendEvent(D, &Copy);
    return true;
  }
  // The same characters typed in any other way are held back from the control but not sent on, so
  // they do not land in a number field.
  const QString T = Key->text();
  return T == QStringLiteral("*") || T == QStringLiteral("+") || T == QStringLiteral("-");
}

void TVindral_Main::SetAcceptFiles(bool Accept) {
  FAcceptFiles = Accept;
  setAcceptDrops(Accept);
}

void TVindral_Main::dragEnterEvent(QDragEnterEvent* Event) {
  if (FAcceptFiles && Event->mimeData()->hasUrls())
    Event->acceptProposedAction();
  else
    Event->ignore();
}

void TVindral_Main::dropEvent(QDropEvent* Event) {
  if (!FAcceptFiles) return;
  QStringList Files;
  for (const QUrl& U : Event->mimeData()->urls())
    if (U.isLocalFile()) Files << U.toLocalFile().left(255);
  Event->acceptProposedAction();
  // The drop is answered before the files load.
  QTimer::singleShot(0, this, [this, Files] { DropFiles(Files); });
}

// ---- documents ---------------------------------------------------------------------------

TVindral_Child* TVindral_Main::CreateChild() {
  auto* C = new TVindral_Child(this);
  // Counted before the window joins the area, so the first document gets place 0 of the cascade,
  // the second place 1.
  const int Open = static_cast<int>(Documents().size());
  FMdi->addSubWindow(C);
  C->move(CascadePlace(Open, FMdi->viewport()->size(), C->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, C)));
  return C;
}

// Includes documents that are just closing; callers for whom this matters ask Closing()
// themselves, as OpenImageFile does.
std::vector<TVindral_Child*> TVindral_Main::Documents() const {
  std::vector<TVindral_Child*> Out;
  if (!FMdi) return Out;
  for (QMdiSubWindow* W : FMdi->subWindowList())
    if (auto* D = qobject_cast<TVindral_Child*>(W)) Out.push_back(D);
  return Out;
}

int TVindral_Main::CountImageWindows() const {
  return static_cast<int>(Documents().size());
}

// A document in the middle of closing counts as none, so no command reaches it. Callers must
// expect null.
TVindral_Child* TVindral_Main::ActiveDocument() const {
  auto* D = FMdi ? qobject_cast<TVindral_Child*>(FMdi->activeSubWindow()) : nullptr;
  return D && !D->Closing() ? D : nullptr;
}

// Gives the document that shows the file, or null when the file is missing or cannot be loaded.
// For a file that is open already the user chooses: No brings that window to the front, Yes goes
// on to load another. The loop stops at the first match, so the question comes once even with
// several copies open.
TVindral_Child* TVindral_Main::OpenImageFile(const std::string& FileName) {
  // One file has one name, however it was named.
  const std::string Canonical = CanonicalFileName(FileName);
  for (TVindral_Child* D : Documents()) {
    if (D->Closing() || D->Caption() != Canonical) continue;
    const auto Answer = MessageDlg(this,
                                   "Diese Datei wurde bereits von Ihnen geöffnet.\n"
                                   "Wollen Sie eine weitere Instanz öffnen?",
                                   TMsgKind::Confirmation, QMessageBox::Yes | QMessageBox::No);
    if (Answer != QMessageBox::Yes) {
      FMdi->setActiveSubWindow(D);
      D->raise();
      return D;
    }
    break;
  }
  if (!FileExists(FileName)) return nullptr;
  // Showing the new child raises an activation before it has a picture. The flag holds that back,
  // and ActiveFormChanged is called once after loading, also when an exception passes through.
  FFormChangeInstalled = false;
  TVindral_Child* C = nullptr;
  bool Loaded = false;
  try {
    C = CreateChild();
    C->show();
    Loaded = C->LoadDocument(FileName);
  } catch (...) {
    FFormChangeInstalled = true;
    ActiveFormChanged();
    throw;
  }
  if (Loaded) {
    AddRecentFile(C->Caption());
  } else {
    // The failed document is marked unchanged, so that closing it has nothing to ask about.
    C->SetModified(false);
    C->close();
    C = nullptr;
  }
  FFormChangeInstalled = true;
  ActiveFormChanged();
  // The message runs an event loop of its own, so it comes only after the flag is up again and the
  // panels are in order.
  if (!Loaded) MessageDlg(this, "Bildtyp wird nicht unterstützt!", TMsgKind::Error);
  return C;
}

// Without an active document or an existing file it returns without a message; only a file that
// cannot be read as a picture is reported.
void TVindral_Main::AddFileAsLayer(const std::string& FileName) {
  TVindral_Child* D = ActiveDocument();
  if (!D || !FileExists(FileName)) return;
  if (!D->AddLayerFromFile(FileName)) MessageDlg(this, "Bildtyp wird nicht unterstützt!", TMsgKind::Error);
}

// Makes a document without asking for anything, unlike FileNew, which gets its values from a
// dialog. Width and height below 1 are raised to 1, so 0 x 50 becomes 1 x 50.
TVindral_Child* TVindral_Main::NewImageWindow(int Width, int Height, TPxPixelFormat PixelFormat) {
  TVindral_Child* C = CreateChild();
  C->SetCaption("Unbenannt");
  C->show();
  // A fresh document's bitmap is empty, and resizing an empty image does
  // nothing, so the picture is made at its size here.
  TPxBitmap* B = C->View()->IEBitmap();
  // The bitmap is made in 24-bit colour and filled with the background before it is turned into
  // the wanted format, so the fill does not depend on PixelFormat.
  B->Allocate(std::max(Width, 1), std::max(Height, 1), px24RGB);
  FillWithColor(*B, C->View()->Background());
  B->SetPixelFormat(PixelFormat);
  C->View()->ImageChange();
  C->FitWindowToImage(true);
  C->View()->Update();
  // Handles the waiting events, so that the new window can be laid out and painted before the
  // caller goes on.
  QCoreApplication::processEvents();
  return C;
}

// Works through the files in order. A missing one ends the whole drop: of a, b and c with b
// missing, a opens, b is reported and c is left. A script the user declines is only skipped.
void TVindral_Main::DropFiles(const QStringList& Files) {
  for (const QString& F : Files) {
    const std::string Name = F.toStdString();
    if (!FileExists(Name)) {
      MessageDlg(this, "Die Datei " + Name + " existiert nicht!", TMsgKind::Error);
      return;
    }
    // A dropped script runs with every power of the libraries: only on request.
    if (IsScriptFileName(Name)) {
      if (MessageDlg(this, RunScriptQuestionText(Name), TMsgKind::Confirmation, QMessageBox::Yes | QMessageBox::No) ==
          QMessageBox::Yes)
        RunScriptFile(Name);
      continue;
    }
    if (OpenImageFile(Name)) AddRecentFile(CanonicalFileName(Name));
  }
}

// An entry whose file is gone is taken out of the list when it is picked, and the menu is rebuilt
// without it.
void TVindral_Main::OpenRecentFile(const std::string& FileName) {
  if (FileExists(FileName)) {
    OpenImageFile(FileName);
    return;
  }
  FMRU.Remove(FileName);
  FMRU.Save();
  RebuildRecentMenu();
}

void TVindral_Main::AddRecentFile(const std::string& FileName) {
  FMRU.Add(FileName);
  // Each entry is its own value: one write of the registry file for all.
  RegistryStore::Instance().Batch([this] { FMRU.Save(); });
  RebuildRecentMenu();
}

const std::string& TVindral_Main::SaveDialogFilterText() const {
  return SaveDialogFilter();
}

// ---- following the active child ---------------------------------------------------------

void TVindral_Main::ActiveFormChanged() {
  // Activations that arrive before CompleteWindow has finished, during loading or while closing
  // end here. Code that lowers the flag and goes on has to call this method itself afterwards.
  if (!FFormChangeInstalled) return;
  QMdiSubWindow* Active = FMdi->activeSubWindow();
  TVindral_Child* D = ActiveDocument();
  // Three cases: with an active document the navigator shows it, with no window left its source is
  // cleared, and with windows but no usable active one it is only hidden and keeps its source.
  if (D || FMdi->subWindowList().isEmpty()) {
    if (D) {
      FNavigator->SetNavigatorSource(D->View());
      FNavigator->setVisible(true);
      actEditSetUndo->setEnabled(!FMain.AutoUndo);
    } else {
      FNavigator->SetNavigatorSource(nullptr);
      FNavigator->setVisible(false);
      actEditSetUndo->setEnabled(false);
    }
  } else {
    FNavigator->setVisible(false);
  }
  // Every document shares the tool of the pressed tool button; the brush
  // outline shows in the active one only.
  for (TVindral_Child* Doc : Documents()) {
    Doc->SetTool(FTool);
    if (Doc != D) Doc->FormDeactivate();
  }
  UpdateToolPanel();
  UpdateActions();
  UpdateStatusBar();
  FLastActive = Active;
}

// Also runs before the tool panel is made, which is why the colour band is checked for null. It
// has to be called after anything that changes the undo lists, the active document or its pixel
// format, since the actions do not follow by themselves.
void TVindral_Main::UpdateActions() {
  TVindral_Child* D = ActiveDocument();
  const bool HasD = D != nullptr;
  TPxBitmap* B = HasD ? D->View()->IEBitmap() : nullptr;
  // The layer commands are offered for 24-bit pictures only.
  const bool T = HasD && B && B->BitCount() == 24;
  for (QAction* A : {actFileAdd, actFileClose, actFileSave, actFileSaveAs}) A->setEnabled(HasD);
  // Keeping the date needs a file to write to and an old date other than 0.
  actFileSaveDate->setEnabled(HasD && D->HasFileName() && D->OldFileDate() != 0);
  for (QAction* A : {actLayerNew, actLayerDelete, actLayerMask, actLayerClone}) A->setEnabled(T);
  for (QMenu* M : {FMenuEdit, FMenuImage, FMenuText, FMenuSelection, FMenuFilter}) M->menuAction()->setEnabled(HasD);
  FMenuWindow->menuAction()->setEnabled(!FMdi->subWindowList().isEmpty());
  actEditUndo->setEnabled(HasD && D->RasterProc().GetUndoCount() > 0);
  actEditRedo->setEnabled(HasD && D->RasterProc().GetRedoCount() > 0);
  actEditSetUndo->setEnabled(HasD && !FMain.AutoUndo);
  if (FColorBand) FColorBand->setEnabled(HasD);
  UpdateCommandActions(D);
}

void TVindral_Main::UpdateStatusBar() {
  TVindral_Child* D = ActiveDocument();
  if (D && D->View()->IEBitmap()) {
    TPxBitmap* B = D->View()->IEBitmap();
    SetStatusText(2, QString::fromStdString(SizeStatusText(B->Width(), B->Height(), D->View()->ViewDpiX())));
  } else {
    // With a picture shown, the second panel is left as it stands; only without one are both
    // emptied.
    SetStatusText(1, QString());
    SetStatusText(2, QString());
  }
  // The layer list is refilled from here, so a change of the active document reaches it through
  // the status bar update.
  FillLayerList();
}

void TVindral_Main::FillLayerList() {
  if (FLayerBand) FLayerBand->FillLayerList();
}

// Values outside the range are cut: 120 shows as 100, -5 as 0.
void TVindral_Main::SetProgress(int Percent) {
  if (FProgress) FProgress->setValue(std::min(std::max(Percent, 0), 100));
}

void TVindral_Main::SetStatusText(int Panel, const QString& Text) {
  if (Panel >= 0 && Panel < 3 && FStatus[Panel]) FStatus[Panel]->setText(Text);
}

QString TVindral_Main::StatusText(int Panel) const {
  return Panel >= 0 && Panel < 3 && FStatus[Panel] ? FStatus[Panel]->text() : QString();
}

// ---- commands --------------------------------------------------------------------------------

QStringList TVindral_Main::RunOpenDialog() {
  QFileDialog Dialog(this, QStringLiteral("Bild laden"));
  Dialog.setOption(QFileDialog::DontUseNativeDialog);
  Dialog.setFileMode(QFileDialog::ExistingFiles);
  QStringList Filters;
  for (const std::string& F : QtNameFilters(OpenDialogFilter())) Filters << QString::fromStdString(F);
  Dialog.setNameFilters(Filters);
  Dialog.selectFile(QString());
  SizeFileDialog(Dialog);
  // A cancelled dialog gives an empty list, so the loops of FileOpen and FileAdd do nothing.
  if (Dialog.exec() != QDialog::Accepted) return {};
  return Dialog.selectedFiles();
}

void TVindral_Main::FileOpen() {
  for (const QString& F : RunOpenDialog()) OpenImageFile(F.toStdString());
}

void TVindral_Main::FileAdd() {
  // Checked before the dialog, so nobody picks files that no document could take. AddFileAsLayer
  // asks for the active document again for each file.
  if (!ActiveDocument()) return;
  for (const QString& F : RunOpenDialog()) AddFileAsLayer(F.toStdString());
}

void TVindral_Main::FileNew() {
  int W = 0, H = 0, Dpi = 72;
  TColor Color = 0;
  {
    // The block ends the dialog before the document window is made. A size that PixelSize rejects
    // is treated like a cancel.
    TVindral_New Dialog(this);
    if (Dialog.exec() != QDialog::Accepted || !Dialog.PixelSize(W, H)) return;
    Dpi = Dialog.DPI();
    Color = Dialog.Color();
  }
  TVindral_Child* C = CreateChild();
  C->show();
  C->NewDocument(W, H, Dpi, Color);
  // The activation came with show(), before NewDocument gave the child its picture, so the panels
  // are brought up to date once more.
  ActiveFormChanged();
}

// Mode 0 is the plain save and 1 the one that keeps the old date, as the two actions pass them. A
// document without a file name gets the dialog in either case.
void TVindral_Main::FileSave(int Mode) {
  TVindral_Child* D = ActiveDocument();
  if (!D) return;
  if (D->HasFileName())
    D->SaveReporting(Mode);
  else
    D->SaveWithDialog(false);
}

void TVindral_Main::FileSaveAs() {
  if (TVindral_Child* D = ActiveDocument()) D->SaveWithDialog(true);
}

// The wait cursor and FUndoInProgress are set back on both ways out. Override cursors stack in Qt,
// so each one set needs exactly one restore.
void TVindral_Main::EditUndo() {
  TVindral_Child* D = ActiveDocument();
  if (!D) return;
  FUndoInProgress = true;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    // A changed size needs the window fitted again.
    if (D->Document().Undo()) D->FitWindowToImage(false);
  } catch (...) {
    QApplication::restoreOverrideCursor();
    FUndoInProgress = false;
    throw;
  }
  QApplication::restoreOverrideCursor();
  FUndoInProgress = false;
  UpdateActions();
}

void TVindral_Main::EditRedo() {
  TVindral_Child* D = ActiveDocument();
  if (!D) return;
  FUndoInProgress = true;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    // Redo is asked for only when there is something to redo, and the window is then fitted each
    // time, without a test for a changed size.
    if (D->Document().CanRedo()) {
      D->Document().Redo();
      D->FitWindowToImage(false);
    }
  } catch (...) {
    QApplication::restoreOverrideCursor();
    FUndoInProgress = false;
    throw;
  }
  QApplication::restoreOverrideCursor();
  FUndoInProgress = false;
  UpdateActions();
}

void TVindral_Main::EditSetUndo() {
  TVindral_Child* D = ActiveDocument();
  // Manual undo points exist only while the automatic ones are off; the action is disabled to
  // match, and this test covers calls from elsewhere.
  if (!D || FMain.AutoUndo) return;
  {
    // Lives only in this block, so it ends before the actions are updated.
    TWaitCursor Wait;
    D->RasterProc().SaveUndo(ieuImage);
  }
  UpdateActions();
}

namespace {

// The main window as the run routine sees it.
class TMainScriptHost : public TScriptRunHost {
 public:
  explicit TMainScriptHost(TVindral_Main& Main) : FMain(Main) {}
  QWidget* Window() override { return &FMain; }
  // Makes the editor on the first request, so it can also be null.
  TScriptEditPort* Editor() override { return FMain.ScriptEdit(); }
  const std::vector<std::string>& ScriptParams() override { return FMain.ScriptArguments(); }
  TScriptDebugSettings DebugSettings() override {
    const TDebuggerSettings& D = FMain.Commands().Scripts.Debugger();
    return {D.Active, D.Remote, D.IPAddress};
  }
  std::string ProgramFolder() override { return std::filesystem::path(FMain.ProgramPath()).parent_path().string(); }
  bool QuitRequested() override { return FMain.CloseAfterScript(); }
  // The request is taken back before the close, so RunScript does not close the window a second
  // time when it returns.
  void CloseMainWindow() override {
    FMain.SetCloseAfterScript(false);
    FMain.close();
  }

 private:
  // The window here; inside TVindral_Main the same name is the record of its settings.
  TVindral_Main& FMain;
};

}  // namespace

// Runs one function of a script with the image unit bound to this window. Without a session
// nothing is bound, but the script still goes to the service.
void TVindral_Main::RunScript(const std::string& Script, const std::string& Function) {
  // An old request must not close the window after this run.
  FCloseAfterScript = false;
  TMainScriptHost Host(*this);
  // The unit "Vindral" reaches this window's documents and batch flag for the run.
  TScriptSession* Session = ScriptSessionOf(ScriptEdit());
  // Declared before Unbind and so destroyed after it: the unit loses its pointer to the window
  // host before the host itself goes, also when the run throws.
  const std::unique_ptr<TVinWindowHost> Windows = MakeScriptImageWindows(*this);
  if (Session) {
    TVindralUnit& Unit = Session->Run().ImageUnit();
    Unit.SetFunctionTable(ImageScriptFunctions());
    Unit.SetWindowHost(Windows.get());
    Unit.OnReadBatchRun = [this] { return FBatchRun; };
    Unit.OnWriteBatchRun = [this](bool Value) { FBatchRun = Value; };
  }
  // A run that ends with Vin_Quit closes this window, which frees the editor
  // and its session: the session is looked up again, not remembered.
  struct TUnbind {
    TVindral_Main* M;
    ~TUnbind() {
      if (TScriptSession* S = ScriptSessionOf(M->FScriptEdit.get())) S->Run().ImageUnit().SetWindowHost(nullptr);
    }
  } Unbind{this};
  if (ShellServices().RunScript) ShellServices().RunScript(Host, Script, Function);
  // A close asked for during the run happens only here, once the service has returned and the
  // script is no longer running.
  if (FCloseAfterScript) close();
}

// An index outside the list is ignored. The line of the entry names both the file and the function
// to run.
void TVindral_Main::RunScriptEntry(int Index) {
  if (Index < 0 || Index >= static_cast<int>(FScriptEntries.size())) return;
  std::string Script, Function;
  // Each entry runs its own line, also where captions repeat.
  ScriptEntryTarget(FScriptEntries[static_cast<size_t>(Index)].Line, Script, Function);
  // The arguments are built anew, so the script sees the program and its own name but nothing left
  // over from the command line or an earlier run.
  FScriptArgs.assign(1, FProgramPath);
  FScriptArgs.push_back(Script);
  RunScript(Script, Function);
}

// A bare file names no function, so "Main" is run, as for a script on the command line.
void TVindral_Main::RunScriptFile(const std::string& FileName) {
  FScriptArgs.assign(1, FProgramPath);
  FScriptArgs.push_back(FileName);
  RunScript(FScriptArgs[1], "Main");
}

}  // namespace vindral
