/*
 * Shows a folder tree, the pictures of the current folder as thumbnails and as a list, and a
 * preview of a single selected picture. The tree's current index is the one record of the folder
 * shown: when it changes, the old folder's cache is saved and the new folder is loaded in the
 * background. Results come back to the GUI thread in batches and fill both picture views. The two
 * views copy their selection to each other under a guard, and commands take their rows from the
 * list view's selection. Code that runs later from the event loop checks that the window still
 * exists.
 */
#include "app/browse/Browser.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMenu>
#include <QMessageBox>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

#include "app/browse/BrowserHost.h"
#include "app/browse/CacheDate.h"
#include "app/browse/DescEdit.h"
#include "app/browse/DirTreeModel.h"
#include "app/browse/PicListModel.h"
#include "app/view/RasterMView.h"
#include "app/view/VUvidaZaDaze.h"
#include "foundation/controls/QHEdit.h"
#include "foundation/files/Paths.h"
#include "imaging/io/RasterIO.h"

namespace vindral {

namespace {

// The host may leave this hook unset, in which case progress is dropped.
void SetProgress(int Percent) {
  if (BrowserHost().SetProgress) BrowserHost().SetProgress(Percent);
}

void Warn(QWidget* Parent, const char* Text) {
  QApplication::beep();
  QMessageBox Box(QMessageBox::Warning, QStringLiteral("Warnung"), QString::fromUtf8(Text), QMessageBox::Ok, Parent);
  Box.exec();
}

QString Q(const std::string& S) {
  return QString::fromStdString(S);
}

// Centres Row vertically and shows its name from its beginning: the tree's
// own centring also centres sideways, which hides the start of deep names.
void ShowTreeRow(QTreeView* Tree, const QModelIndex& Row) {
  Tree->scrollTo(Row, QAbstractItemView::PositionAtCenter);
  QScrollBar* H = Tree->horizontalScrollBar();
  // visualRect counts from the visible edge, so the scroll position is added to get the place
  // within the whole row. With Left 300, a width of 200, a viewport of 250 and an indentation of
  // 20, the row ends at 500, does not fit, and the tree scrolls to 280. A row that ends within the
  // viewport's width scrolls back to 0.
  const int Left = Tree->visualRect(Row).left() + H->value();
  const int Right = Left + Tree->sizeHintForIndex(Row).width();
  H->setValue(Right <= Tree->viewport()->width() ? 0 : std::max(0, Left - Tree->indentation()));
}

// The folder tree. Getting the focus does not focus a folder by itself (an
// item view focuses its first row), as that would load the folder.
class TDirTree : public QTreeView {
 public:
  using QTreeView::QTreeView;

 protected:
  void focusInEvent(QFocusEvent* Event) override {
    if (currentIndex().isValid()) {
      QTreeView::focusInEvent(Event);
      return;
    }
    // Goes past QTreeView's own handler, which would make the first row current and so start a
    // load. The repaint that handler would have asked for is requested here.
    QAbstractScrollArea::focusInEvent(Event);
    viewport()->update();
  }
};

}  // namespace

TVindral_Browser::TVindral_Browser(const std::string& StartFolder, QWidget* Parent)
    : QMdiSubWindow(Parent), FStartFolder(StartFolder) {
  // Closing deletes the window, so each zero timer and queued call below holds a QPointer and
  // tests it before use.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Browser - "));
  CreateComponents();
}

TVindral_Browser::~TVindral_Browser() {
  // Also covers a window destroyed without a closeEvent: the load is stopped before the members it
  // reports to are gone.
  FList.Cancel();
}

void TVindral_Browser::CreateComponents() {
  auto* Client = new QWidget(this);
  auto* Layout = new QVBoxLayout(Client);
  Layout->setContentsMargins(0, 0, 0, 0);
  SplitterTree = new QSplitter(Qt::Horizontal, Client);
  SplitterTree->setChildrenCollapsible(false);
  Layout->addWidget(SplitterTree);

  // Home and "/" stand where the shell's tree has the desktop.
  FDirModel = new TDirTreeModel(QDir::homePath(), this);
  vetDirs = new TDirTree(SplitterTree);
  vetDirs->setObjectName(QStringLiteral("vetDirs"));
  vetDirs->setModel(FDirModel);
  for (int C = 1; C < FDirModel->columnCount(); ++C) vetDirs->hideColumn(C);
  vetDirs->setHeaderHidden(true);
  // Deep folders keep their whole names; the tree scrolls sideways instead.
  vetDirs->header()->setStretchLastSection(false);
  vetDirs->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  vetDirs->setMinimumWidth(50);
  vetDirs->setExpandsOnDoubleClick(true);
  vetDirs->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Connected after setModel, because setModel gives the view a new selection model. By the time
  // this signal comes the tree already stands on the new folder, so the folder being left has to
  // be taken from Previous. It is saved before LoadFolder refills FList.
  connect(vetDirs->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex&, const QModelIndex& Previous) {
            vetDirsFocusChanging(Previous.isValid() ? FDirModel->FilePath(Previous).toStdString() : std::string());
            LoadFolder();
          });

  // The model reads and sorts folders in the background, which moves the
  // rows above the folder gone to: for a moment after going there the tree
  // keeps it in view, until the user scrolls the tree.
  connect(FDirModel, &TDirTreeModel::layoutChanged, this, [this] { FollowTree(); });
  connect(FDirModel, &TDirTreeModel::rowsInserted, this, [this] { FollowTree(); });
  connect(FDirModel, &TDirTreeModel::directoryLoaded, this, [this] { FollowTree(); });
  // actionTriggered reports the user's scrolling but not setValue from the program, so ShowTreeRow
  // does not end its own following. An empty time point lies in the past, which stops FollowTree.
  connect(vetDirs->verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] { FFollowTreeUntil = {}; });

  SplitterPreview = new QSplitter(Qt::Vertical, SplitterTree);
  SplitterPreview->setObjectName(QStringLiteral("panRight"));
  SplitterPreview->setChildrenCollapsible(false);
  PageControl = new QTabWidget(SplitterPreview);
  RasterMView = new TRasterMView();
  RasterMView->setObjectName(QStringLiteral("RasterMView"));
  RasterMView->SetThumbSize(kThumbnailSize, kThumbnailSize);
  RasterMView->SetBorders(10, 10);
  RasterMView->SetThumbnailFrame(10);
  RasterMView->SetMultiSelect(true);
  RasterMView->SetSelectionWidth(3);
  RasterMView->SetSelectionColor(0x0000FF);
  RasterMView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  RasterMView->OnImageSelect = [this](TRasterMView*, int) { RasterMViewImageSelect(); };
  PageControl->addTab(RasterMView, QStringLiteral("Bilder"));

  FPicModel = new TPicListModel(FList, this);
  FPicModel->OnChecked = [this](int Row, bool Value) { vdtPicsChecked(Row, Value); };
  vdtPics = new QTreeView();
  vdtPics->setObjectName(QStringLiteral("vdtPics"));
  vdtPics->setModel(FPicModel);
  vdtPics->setRootIsDecorated(false);
  vdtPics->setUniformRowHeights(false);
  vdtPics->setSelectionMode(QAbstractItemView::ExtendedSelection);
  vdtPics->setSelectionBehavior(QAbstractItemView::SelectRows);
  vdtPics->setEditTriggers(QAbstractItemView::NoEditTriggers);
  vdtPics->setSortingEnabled(false);
  vdtPics->setItemDelegateForColumn(0, new TPicThumbDelegate(vdtPics));
  vdtPics->header()->setSectionsMovable(true);
  vdtPics->header()->setSectionResizeMode(QHeaderView::Interactive);
  vdtPics->header()->setStretchLastSection(false);
  vdtPics->header()->setFixedHeight(std::max(18, vdtPics->header()->sizeHint().height()));
  for (int C = 0; C < kBrowserColumns; ++C) vdtPics->setColumnWidth(C, kBrowserColumnWidths[C]);
  // Like the tree's, this selection model exists in its final form only after setModel.
  connect(vdtPics->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { vdtPicsChange(); });
  connect(vdtPics, &QTreeView::doubleClicked, this, [this] { itmOpenClick(); });
  // A double click on a column's divider sizes it to its contents.
  connect(vdtPics->header(), &QHeaderView::sectionHandleDoubleClicked, this,
          [this](int Section) { vdtPics->resizeColumnToContents(Section); });
  PageControl->addTab(vdtPics, QStringLiteral("Liste"));

  Preview = new VUvidaZaDaze(SplitterPreview);
  Preview->setObjectName(QStringLiteral("Preview"));
  Preview->setMinimumHeight(50);
  Preview->SetAutoFit(true);
  Preview->SetMouseInteract(miZoom | miScroll);
  // Extra space goes to the right side, and there to the picture views, so the tree and the
  // preview keep their sizes when the window grows.
  SplitterTree->setStretchFactor(1, 1);
  SplitterPreview->setStretchFactor(0, 1);
  SplitterTree->setSizes({200, 600});
  SplitterPreview->setSizes({400, 201});

  PopupMenu = new QMenu(this);
  itmOpen = PopupMenu->addAction(QStringLiteral("Öffnen"));
  PopupMenu->setDefaultAction(itmOpen);
  PopupMenu->addSeparator();
  itmCopy = PopupMenu->addAction(QStringLiteral("Kopieren..."));
  itmMove = PopupMenu->addAction(QStringLiteral("Verschieben..."));
  itmRename = PopupMenu->addAction(QStringLiteral("Umbenennen..."));
  itmErase = PopupMenu->addAction(QStringLiteral("Löschen"));
  PopupMenu->addSeparator();
  itmProp = PopupMenu->addAction(QStringLiteral("Eigenschaften..."));
  PopupMenu->addSeparator();
  itmCheckAll = PopupMenu->addAction(QStringLiteral("Alle markieren"));
  itmUncheckAll = PopupMenu->addAction(QStringLiteral("Alle Markierungen aufheben"));
  // The starting state; PopupMenuPopup sets each of them again whenever the menu opens.
  for (QAction* A : {itmMove, itmRename, itmErase}) A->setEnabled(false);
  connect(itmOpen, &QAction::triggered, this, [this] { itmOpenClick(); });
  connect(itmCopy, &QAction::triggered, this, [this] { itmCopyClick(); });
  connect(itmMove, &QAction::triggered, this, [this] { itmMoveClick(); });
  connect(itmRename, &QAction::triggered, this, [this] { itmRenameClick(); });
  connect(itmErase, &QAction::triggered, this, [this] { itmEraseClick(); });
  connect(itmProp, &QAction::triggered, this, [this] { itmPropClick(); });
  connect(itmCheckAll, &QAction::triggered, this, [this] { itmCheckAllClick(); });
  connect(itmUncheckAll, &QAction::triggered, this, [this] { itmUncheckAllClick(); });
  connect(PopupMenu, &QMenu::aboutToShow, this, [this] { PopupMenuPopup(); });
  // The two views share one menu. W is captured because the position arrives in that view's own
  // coordinates.
  for (QWidget* W : {static_cast<QWidget*>(RasterMView), static_cast<QWidget*>(vdtPics)}) {
    W->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(W, &QWidget::customContextMenuRequested, this, [this, W](const QPoint& P) { ShowPopup(W, P); });
  }
  // The window sees Enter first, wherever the focus is.
  for (QObject* O : std::initializer_list<QObject*>{vetDirs, vdtPics, RasterMView, Preview, PageControl,
                                                    RasterMView->viewport(), vdtPics->viewport()})
    O->installEventFilter(this);

  setWidget(Client);
  resize(800, 600);
}

// ---- activation and closing ----------------------------------------------------------------

void TVindral_Browser::showEvent(QShowEvent* Event) {
  QMdiSubWindow::showEvent(Event);
  // A window can be shown more than once, but the stored settings and the start folder apply to
  // the first showing alone.
  if (FActivated) return;
  FActivated = true;
  FormActivate();
}

TBrowserSettings TVindral_Browser::CurrentSettings() const {
  TBrowserSettings S;
  const QRect G = geometry();
  S.Left = G.left(), S.Top = G.top(), S.Width = G.width(), S.Height = G.height();
  const QList<int> Tree = SplitterTree->sizes(), Right = SplitterPreview->sizes();
  if (Tree.size() == 2) S.TreeWidth = Tree[0];
  if (Right.size() == 2) S.PreviewHeight = Right[1];
  S.Dir = GetFolder();
  S.Page = PageControl->currentIndex() == 1 ? 1 : 0;
  // Sizes and positions are stored by logical column, so they still belong to the right column
  // after the user has moved the headers.
  for (int C = 0; C < kBrowserColumns; ++C) {
    S.ColWidth[C] = vdtPics->header()->sectionSize(C);
    S.ColPos[C] = vdtPics->header()->visualIndex(C);
  }
  return S;
}

void TVindral_Browser::ApplySettings(const TBrowserSettings& S) {
  setGeometry(S.Left, S.Top, S.Width, S.Height);
  // The total is raised so that at least 100 remains for the other side. In a splitter 800 wide
  // with a stored tree width of 750 the sizes passed are 750 and 100, and Qt scales them to the
  // space there is.
  const int TreeTotal = std::max(SplitterTree->width(), S.TreeWidth + 100);
  SplitterTree->setSizes({S.TreeWidth, TreeTotal - S.TreeWidth});
  const int RightTotal = std::max(SplitterPreview->height(), S.PreviewHeight + 100);
  SplitterPreview->setSizes({RightTotal - S.PreviewHeight, S.PreviewHeight});
  PageControl->setCurrentIndex(S.Page);
  QHeaderView* H = vdtPics->header();
  for (int C = 0; C < kBrowserColumns; ++C) H->resizeSection(C, S.ColWidth[C]);
  // Placed in the order of their positions, so each move leaves the ones
  // already placed where they are.
  for (int P = 0; P < kBrowserColumns; ++P)
    for (int C = 0; C < kBrowserColumns; ++C)
      if (S.ColPos[C] == P) H->moveSection(H->visualIndex(C), P);
}

void TVindral_Browser::FormActivate() {
  // S goes in filled with the present layout, so a value ReadBrowserSettings does not touch is
  // applied as it already stands. The folder is cleared so that an empty Dir means none was
  // stored.
  TBrowserSettings S = CurrentSettings();
  S.Dir.clear();
  ReadBrowserSettings(S);
  ApplySettings(S);
  update();
  // The folder is read once the window has been drawn, so that it shows at
  // once however large the folder is.
  FActivating = true;
  // A folder given to the constructor wins over the stored one. A GoToFolder call that comes
  // before the timer fires replaces either.
  FPendingFolder = !FStartFolder.empty() ? FStartFolder : S.Dir;
  QPointer<TVindral_Browser> Self(this);
  QTimer::singleShot(0, this, [Self] {
    if (!Self) return;
    // Must be reset before GoToFolder, which would otherwise just put the folder aside again.
    Self->FActivating = false;
    if (!Self->FPendingFolder.empty()) Self->GoToFolder(Self->FPendingFolder);
    if (Self->GetFolder().empty()) {
      // Nothing to go to: the home folder is shown, not focused.
      const QModelIndex Home = Self->FDirModel->IndexOf(QDir::homePath());
      // The parents are opened without changing the current index, so the folder stays unset and
      // LoadFolder shows an empty list.
      for (QModelIndex P = Home.parent(); P.isValid(); P = P.parent()) Self->vetDirs->expand(P);
      if (Home.isValid()) Self->vetDirs->scrollTo(Home);
      Self->LoadFolder();
    }
    SetProgress(0);
  });
}

// The load is stopped and finished results are taken in before the cache is saved. The settings
// are read from the widgets while these still exist.
void TVindral_Browser::closeEvent(QCloseEvent* Event) {
  FList.Cancel();
  ApplyResults();
  SaveCache(GetFolder());
  WriteBrowserSettings(CurrentSettings());
  FClosing = true;
  SetProgress(0);
  Event->accept();
  QMdiSubWindow::closeEvent(Event);
}

bool TVindral_Browser::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::KeyPress) {
    const int Key = static_cast<QKeyEvent*>(Event)->key();
    if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
      itmOpenClick();
      // The key is consumed even when nothing is selected, so the tree and the views never act on
      // Enter themselves.
      return true;
    }
  }
  return QMdiSubWindow::eventFilter(Watched, Event);
}

// ---- folders ---------------------------------------------------------------------------------

std::string TVindral_Browser::GetFolder() const {
  // The path is asked of the tree each time and not kept as a copy. Callers treat an empty string
  // as no folder chosen.
  const QModelIndex I = vetDirs->currentIndex();
  return FDirModel->FilePath(I).toStdString();
}

// While the window is starting up, the request is only noted and the timer in FormActivate carries
// it out. A path that is no folder or is unknown to the model leaves the current folder as it is.
void TVindral_Browser::GoToFolder(const std::string& Folder) {
  if (FActivating) {
    FPendingFolder = Folder;
    return;
  }
  const QFileInfo Info(Q(Folder));
  if (!Info.isDir()) return;
  const QModelIndex I = FDirModel->IndexOf(Info.absoluteFilePath());
  if (!I.isValid()) return;
  vetDirs->collapseAll();
  for (QModelIndex P = I.parent(); P.isValid(); P = P.parent()) vetDirs->expand(P);
  // This starts the change of folder: currentChanged saves the old cache and calls LoadFolder
  // before the call returns. If the folder is already current there is no signal, hence no reload.
  vetDirs->setCurrentIndex(I);
  ShowTreeRow(vetDirs, I);
  // For three seconds FollowTree brings the row back into view after the model moves rows.
  FFollowTreeUntil = std::chrono::steady_clock::now() + std::chrono::seconds(3);
}

void TVindral_Browser::FollowTree() {
  if (FFollowTreeQueued || std::chrono::steady_clock::now() >= FFollowTreeUntil) return;
  // The model can send many signals in a row; the flag lets one scroll wait at a time. The zero
  // timer delays it until the model's change is finished.
  FFollowTreeQueued = true;
  QPointer<TVindral_Browser> Self(this);
  QTimer::singleShot(0, this, [Self] {
    if (!Self) return;
    Self->FFollowTreeQueued = false;
    if (Self->vetDirs->currentIndex().isValid()) ShowTreeRow(Self->vetDirs, Self->vetDirs->currentIndex());
  });
}

void TVindral_Browser::vetDirsFocusChanging(const std::string& Leaving) {
  // The running load stops first; what it made so far goes into the cache.
  FList.Cancel();
  // FList still holds the folder being left here, so the results land in its own entries before
  // they are saved.
  ApplyResults();
  SaveCache(Leaving);
}

void TVindral_Browser::SaveCache(const std::string& Folder) {
  FList.SaveCache(Folder);
}

// Resets what belongs to the old folder, starts the load and rebuilds both views from FList. The
// list is filled by BeginLoad, so the model and the thumbnails must come after it.
void TVindral_Browser::LoadFolder() {
  const std::string Folder = GetFolder();
  setWindowTitle(Q("Browser - " + Folder));
  FWalk.Reset();
  Preview->Clear();
  RasterMView->Clear();
  // The callback carries its own copy of this handle, so it can test the flag without going
  // through the window, which may be gone by then. Self is looked at in the queued call alone, on
  // the GUI thread.
  auto Posted = FResultsPosted;
  Posted->store(false);
  QPointer<TVindral_Browser> Self(this);
  FList.BeginLoad(Folder, {}, [Self, Posted] {
    // One call waits in the queue at a time; it takes every result there is.
    if (Posted->exchange(true)) return;
    QMetaObject::invokeMethod(
        qApp,
        [Self, Posted] {
          // Cleared before the results are taken. A result that arrives during ApplyResults then
          // queues another call; cleared afterwards, it could remain unnoticed.
          Posted->store(false);
          if (Self) Self->ApplyResults();
        },
        Qt::QueuedConnection);
  });
  FPicModel->Reload();
  RebuildThumbs();
  FLoadTotal = FList.Count();
  if (Folder.empty()) {
    SetProgress(0);
    return;
  }
  // If nothing is left to load at this point, the load is finished here instead of waiting for a
  // result to do it.
  if (FList.Loading()) {
    FLoadRunning = true;
    setCursor(Qt::BusyCursor);
    SetProgress(0);
  } else {
    FinishLoad();
  }
}

// Gives every entry a slot in the thumbnail view and links the slot to the entry's address.
// RasterMViewImageSelect finds rows by that link and vdtPicsChange by ThumbIndex, so this has to
// run again whenever entries are added or removed. Entries without a picture yet get an empty
// slot, which ApplyResults fills later.
void TVindral_Browser::RebuildThumbs() {
  RasterMView->Clear();
  for (int I = 0; I < FList.Count(); ++I) {
    TPicData& P = *FList.Item(I);
    P.ThumbIndex = RasterMView->AppendImage();
    RasterMView->SetImageLink(P.ThumbIndex, &P);
    RasterMView->SetImageCaption(P.ThumbIndex, P.FileName);
    if (P.Thumbnail->Width() > 0) RasterMView->SetImage(P.ThumbIndex, *P.Thumbnail);
  }
}

// Takes one batch of results, updates both views and books itself again while more are waiting. It
// is also called directly before a cache is saved, after the load has been cancelled.
void TVindral_Browser::ApplyResults() {
  // A few at a time, so that the window answers between them.
  constexpr size_t kBatch = 24;
  const std::vector<int> Done = FList.TakeResults(kBatch);
  for (int I : Done) {
    TPicData& P = *FList.Item(I);
    if (P.Thumbnail->Width() > 0) RasterMView->SetImage(P.ThumbIndex, *P.Thumbnail);
  }
  FPicModel->RowsChanged(Done);
  if (!Done.empty()) {
    int Made = 0;
    // Counted over the whole list and not per batch, so the display does not depend on how results
    // were grouped: 24 of 200 entries done show 12 percent.
    for (int I = 0; I < FList.Count(); ++I) Made += FList.Done(I) ? 1 : 0;
    SetProgress(FLoadTotal > 0 ? Made * 100 / FLoadTotal : 0);
    RasterMView->viewport()->update();
  }
  if (FList.ResultsWaiting()) {
    QPointer<TVindral_Browser> Self(this);
    // A zero timer lets pending input and painting run before the next batch. The return keeps
    // FinishLoad back until no results are waiting.
    QTimer::singleShot(0, this, [Self] {
      if (Self) Self->ApplyResults();
    });
    return;
  }
  // FLoadRunning makes the end of a load count once, even if further calls arrive after it.
  if (FLoadRunning && !FList.Loading()) FinishLoad();
}

void TVindral_Browser::FinishLoad() {
  FLoadRunning = false;
  unsetCursor();
  SetProgress(0);
  // A new folder starts without selected thumbnails; a selection the user
  // made while they appeared stays, in both views alike.
  if (SelectedIndices().empty()) RasterMView->DeselectAll();
}

// ---- selection between the views ---------------------------------------------------------

std::vector<int> TVindral_Browser::SelectedIndices() const {
  std::vector<int> Rows;
  // The selection model gives no promise about the order of rows. They are sorted because
  // RemoveEntries needs ascending rows and the first one is the row to centre on.
  for (const QModelIndex& I : vdtPics->selectionModel()->selectedRows()) Rows.push_back(I.row());
  std::sort(Rows.begin(), Rows.end());
  return Rows;
}

bool TVindral_Browser::IsSelected(int Index) const {
  return vdtPics->selectionModel()->isRowSelected(Index, QModelIndex());
}

bool TVindral_Browser::IsChecked(int Index) const {
  return FPicModel->Checked(Index);
}

void TVindral_Browser::RasterMViewImageSelect() {
  // Ignores the echo of vdtPicsChange, which selects thumbnails one by one and would otherwise
  // have its list selection overwritten halfway.
  if (FGuard == TGuard::FromList) return;
  FGuard = TGuard::FromThumbs;
  QItemSelection Selection;
  int First = -1;
  for (int Slot : RasterMView->SelectedImages()) {
    for (int I = 0; I < FList.Count(); ++I) {
      // Slots are matched to rows by the linked entry, not by assuming that slot and row numbers
      // agree.
      if (RasterMView->ImageLink(Slot) != FList.Item(I)) continue;
      Selection.select(FPicModel->index(I, 0), FPicModel->index(I, kBrowserColumns - 1));
      if (First < 0) First = I;
      break;
    }
  }
  // The selection is collected first and replaced in one step. The resulting selectionChanged
  // reaches vdtPicsChange while FGuard is FromThumbs and is dropped there.
  vdtPics->selectionModel()->select(Selection, QItemSelectionModel::ClearAndSelect);
  if (First >= 0) {
    // NoUpdate moves the current row for the keyboard without disturbing the selection just made.
    vdtPics->selectionModel()->setCurrentIndex(FPicModel->index(First, 0), QItemSelectionModel::NoUpdate);
    vdtPics->scrollTo(FPicModel->index(First, 0), QAbstractItemView::PositionAtCenter);
  }
  FGuard = TGuard::Idle;
  // Called here because vdtPicsChange, which normally refreshes the preview, returned early under
  // the guard.
  ShowPreview();
}

void TVindral_Browser::vdtPicsChange() {
  if (FGuard == TGuard::FromThumbs) return;
  FGuard = TGuard::FromList;
  RasterMView->DeselectAll();
  // Adding mode makes each SelectImage join the earlier ones instead of replacing them; it is
  // switched off again so that the user's next click selects as usual.
  RasterMView->SetAddingMode(true);
  const std::vector<int> Rows = SelectedIndices();
  for (int R : Rows) RasterMView->SelectImage(FList.Item(R)->ThumbIndex);
  if (!Rows.empty()) RasterMView->CenterImage(FList.Item(Rows.front())->ThumbIndex);
  RasterMView->SetAddingMode(false);
  RasterMView->viewport()->update();
  FGuard = TGuard::Idle;
  ShowPreview();
}

// The preview is emptied first and filled only for exactly one selected picture whose file still
// exists, so it never keeps showing an earlier choice.
void TVindral_Browser::ShowPreview() {
  Preview->Clear();
  const std::vector<int> Rows = SelectedIndices();
  if (Rows.size() != 1) return;
  const std::string Path = PathOf(Rows.front());
  if (!QFileInfo(Q(Path)).isFile()) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    TRasterIO IO;
    IO.OnProgress = [](TObject*, int Percent) { SetProgress(Percent); };
    // The reader loads straight into the preview. It is detached after a successful load, before
    // IO goes out of scope.
    IO.SetAttachedRaster(Preview);
    IO.LoadFromFile(Path);
    IO.SetAttachedRaster(nullptr);
  } catch (...) {
    // A picture the readers reject leaves the preview empty.
  }
  // Outside the try block, so a rejected picture also gets its progress cleared and the wait
  // cursor taken off; each override cursor needs its own restore.
  Preview->Fit();
  SetProgress(0);
  QApplication::restoreOverrideCursor();
}

// A check mark set on a selected row is carried to the whole selection. On a row outside the
// selection it affects that row alone.
void TVindral_Browser::vdtPicsChecked(int Row, bool Value) {
  if (!IsSelected(Row)) return;
  for (int R : SelectedIndices()) FPicModel->SetChecked(R, Value);
}

// ---- the walks ---------------------------------------------------------------------------------

TPicData* TVindral_Browser::FirstPicture(int Kind) {
  // FWalk gets the two states as callbacks and keeps the position that NextPicture goes on from.
  // LoadFolder and RemoveEntries reset it, since row numbers then mean other pictures.
  const int I = FWalk.First(
      Kind, FList.Count(), [this](int R) { return IsChecked(R); }, [this](int R) { return IsSelected(R); });
  return FList.Item(I);
}

TPicData* TVindral_Browser::NextPicture(int Kind) {
  const int I = FWalk.Next(
      Kind, FList.Count(), [this](int R) { return IsChecked(R); }, [this](int R) { return IsSelected(R); });
  return FList.Item(I);
}

// ---- commands ------------------------------------------------------------------------------------

std::string TVindral_Browser::PathOf(int Index) const {
  // The const_cast is needed because Item has no const form; the entry is just read here. An index
  // without an entry gives an empty path.
  TPicData* P = const_cast<TPictureList&>(FList).Item(Index);
  return P ? ConcatPath(GetFolder(), P->FileName) : std::string();
}

void TVindral_Browser::ShowPopup(QWidget* From, const QPoint& Where) {
  PopupMenu->popup(From->mapToGlobal(Where));
}

void TVindral_Browser::PopupMenuPopup() {
  const TBrowserMenuState M = PopupMenuState(static_cast<int>(SelectedIndices().size()));
  itmOpen->setEnabled(M.Open);
  itmCopy->setEnabled(M.Copy);
  itmMove->setEnabled(M.Move);
  itmRename->setEnabled(M.Rename);
  itmErase->setEnabled(M.Erase);
  itmProp->setEnabled(M.Prop);
  itmCheckAll->setEnabled(M.CheckAll);
  itmUncheckAll->setEnabled(M.UncheckAll);
}

bool TVindral_Browser::NeedSelection() {
  if (!SelectedIndices().empty()) return true;
  Warn(this, "Es muß ein Listeneintrag ausgewählt sein!");
  return false;
}

void TVindral_Browser::itmOpenClick() {
  const std::vector<int> Rows = SelectedIndices();
  std::vector<std::string> Paths;
  // The paths are collected before the first file is opened, so a change of folder or selection
  // during opening cannot alter the remaining ones.
  for (int R : Rows) Paths.push_back(PathOf(R));
  for (const std::string& P : Paths)
    if (BrowserHost().OpenImageFile) BrowserHost().OpenImageFile(P);
}

namespace {

// The folder picker; "" when cancelled.
std::string ChooseTargetFolder(QWidget* Parent) {
  QFileDialog Dialog(Parent, QStringLiteral("Zielverzeichnis auswählen"), QDir::homePath());
  Dialog.setObjectName(QStringLiteral("BrowseDirectoryDlg"));
  Dialog.setFileMode(QFileDialog::Directory);
  Dialog.setOption(QFileDialog::ShowDirsOnly, true);
  // Qt's own dialog is used so that the German labels set below take effect.
  Dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  Dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Auswählen"));
  Dialog.setLabelText(QFileDialog::Reject, QStringLiteral("Abbrechen"));
  Dialog.setLabelText(QFileDialog::FileName, QStringLiteral("Verzeichnis:"));
  if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty()) return std::string();
  return Dialog.selectedFiles().front().toStdString();
}

// Copies (or moves) the files into Target as the shell does: it asks
// before replacing a file, and stops when the user cancels. True when
// every file arrived.
bool TransferFiles(QWidget* Parent, const std::vector<std::string>& Files, const std::string& Target, bool Move) {
  bool All = true;
  for (const std::string& F : Files) {
    const QFileInfo Source(Q(F));
    const QString Dest = QDir(Q(Target)).filePath(Source.fileName());
    // A file already lying in the target folder is skipped, since replacing it would mean copying
    // it onto itself. It makes the result False.
    if (QFileInfo(Dest).absoluteFilePath() == Source.absoluteFilePath()) {
      All = false;
      continue;
    }
    if (QFileInfo::exists(Dest)) {
      const auto Answer =
          QMessageBox::question(Parent, QStringLiteral("Datei ersetzen"),
                                QStringLiteral("Die Datei \"%1\" ist im Zielverzeichnis bereits vorhanden.\n"
                                               "Möchten Sie sie ersetzen?")
                                    .arg(Source.fileName()),
                                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::No);
      // Cancel ends the run at once, while No skips this file and goes on. Files transferred
      // before a cancel stay where they are.
      if (Answer == QMessageBox::Cancel) return false;
      if (Answer != QMessageBox::Yes) {
        All = false;
        continue;
      }
    }
    // Written under a fresh name and renamed, so a failure never leaves
    // half a file in place of the old one.
    const QString Temp = Dest + QStringLiteral(".vindral-copy");
    QFile::remove(Temp);
    bool Ok = false;
    // A move to a free name is first tried as a rename. If that fails, or a file is to be
    // replaced, the copy below does the work.
    if (Move && !QFileInfo::exists(Dest)) Ok = QFile::rename(Q(F), Dest);
    if (!Ok) {
      Ok = QFile::copy(Q(F), Temp);
      if (Ok) {
        // The copy keeps the picture's date, as a copy by the shell does.
        struct stat Info {};
        if (::stat(F.c_str(), &Info) == 0) {
          // utimensat expects the access time first and the modification time second.
          const timespec Times[2] = {Info.st_atim, Info.st_mtim};
          ::utimensat(AT_FDCWD, Temp.toStdString().c_str(), Times, 0);
        }
      }
      if (Ok) {
        // QFile::rename does not overwrite an existing file, so the old one has to be removed
        // first.
        QFile::remove(Dest);
        Ok = QFile::rename(Temp, Dest);
      }
      // The source is deleted last, once the copy carries its final name. If it cannot be deleted,
      // the move is reported as failed.
      if (Ok && Move) Ok = QFile::remove(Q(F));
      if (!Ok) QFile::remove(Temp);
    }
    if (!Ok) {
      QMessageBox::critical(
          Parent, QStringLiteral("Fehler"),
          QStringLiteral("Die Datei \"%1\" konnte nicht %2 werden.")
              .arg(Source.fileName(), Move ? QStringLiteral("verschoben") : QStringLiteral("kopiert")));
      return false;
    }
  }
  return All;
}

}  // namespace

void TVindral_Browser::itmCopyClick() {
  if (!NeedSelection()) return;
  const std::string Target = ChooseTargetFolder(this);
  if (Target.empty()) return;
  std::vector<std::string> Files;
  for (int R : SelectedIndices()) Files.push_back(PathOf(R));
  // The result is not needed, as copying leaves this folder's entries unchanged.
  TransferFiles(this, Files, Target, false);
}

void TVindral_Browser::itmMoveClick() {
  if (!NeedSelection()) return;
  const std::string Target = ChooseTargetFolder(this);
  if (Target.empty()) return;
  // Rows are kept together with their paths so that RemoveEntries takes out exactly the pictures
  // that were moved.
  const std::vector<int> Rows = SelectedIndices();
  std::vector<std::string> Files;
  for (int R : Rows) Files.push_back(PathOf(R));
  if (!TransferFiles(this, Files, Target, true)) return;
  RemoveEntries(Rows);
}

void TVindral_Browser::itmRenameClick() {}

void TVindral_Browser::itmEraseClick() {
  if (!NeedSelection()) return;
  const std::vector<int> Rows = SelectedIndices();
  const QString Question =
      Rows.size() == 1
          ? QStringLiteral("Soll \"%1\" in den Papierkorb verschoben werden?").arg(Q(FList.Item(Rows[0])->FileName))
          : QStringLiteral("Sollen diese %1 Dateien in den Papierkorb verschoben werden?").arg(Rows.size());
  if (QMessageBox::question(this, QStringLiteral("Löschen bestätigen"), Question, QMessageBox::Yes | QMessageBox::No) !=
      QMessageBox::Yes)
    return;
  for (int R : Rows)
    if (!QFile::moveToTrash(Q(PathOf(R)))) return;
  RemoveEntries(Rows);
}

// Takes rows out of the list once their files are gone. Rows must be ascending.
void TVindral_Browser::RemoveEntries(const std::vector<int>& Rows) {
  FList.Cancel();
  ApplyResults();
  // Removed from the end, so the smaller row numbers stay valid: with rows 2 and 5, taking out 2
  // first would turn 5 into 4.
  for (auto It = Rows.rbegin(); It != Rows.rend(); ++It) FPicModel->RemoveRow(*It);
  FWalk.Reset();
  // Slots and links still describe the old list and are made anew, before ShowPreview looks at
  // what is selected now.
  RebuildThumbs();
  FList.SetModified(true);
  ShowPreview();
}

void TVindral_Browser::itmPropClick() {
  if (!NeedSelection()) return;
  const std::vector<int> Rows = SelectedIndices();
  if (Rows.size() > 1) {
    Warn(this, "Es darf nur ein Listeneintrag ausgewählt sein!");
    return;
  }
  TPicData& P = *FList.Item(Rows.front());
  TVindral_DescEditDlg Dlg(this);
  Dlg.txtPath->setText(Q(GetFolder()));
  Dlg.txtName->setText(Q(P.FileName));
  Dlg.txtDate->setText(Q(FormatShortDate(P.FileDate)));
  Dlg.txtSize->setText(Q(FormatFileSize(P.FileSize)));
  // One table pairs each edit with its field and serves both directions, so a new field needs a
  // single entry here. The strings belong to the list's entry and are written only after the
  // dialog is accepted.
  std::pair<TQHEdit*, std::string*> Edits[] = {{Dlg.edtProject, &P.Project}, {Dlg.edtAuthor, &P.Author},
                                               {Dlg.edtSource, &P.Source},   {Dlg.edtTitle, &P.Title},
                                               {Dlg.edtContent, &P.Content}, {Dlg.edtDesc, &P.Desc}};
  for (auto& [Edit, Text] : Edits) Edit->setText(Q(*Text));
  if (Dlg.exec() != QDialog::Accepted) return;
  for (auto& [Edit, Text] : Edits) *Text = Edit->text().toStdString();
  // Marks the list as changed, as RemoveEntries does, so that the new texts count for the cache
  // saved on leaving the folder.
  FList.SetModified(true);
  FPicModel->RowChanged(Rows.front());
}

void TVindral_Browser::itmCheckAllClick() {
  for (int R = 0; R < FList.Count(); ++R) FPicModel->SetChecked(R, true);
  // Page 1 is the list, so the user sees the marks just set.
  PageControl->setCurrentIndex(1);
}

void TVindral_Browser::itmUncheckAllClick() {
  for (int R = 0; R < FList.Count(); ++R) FPicModel->SetChecked(R, false);
  PageControl->setCurrentIndex(1);
}

}  // namespace vindral
