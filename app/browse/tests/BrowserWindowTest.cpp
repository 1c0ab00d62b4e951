// The browser window driven as a user does. Offscreen the input goes to the
// widgets through QTest; on an X display (xvfb-run, QT_QPA_PLATFORM=xcb) the
// pointer and the keys go through the X server with XTest, and screenshots
// of each step land in the test's folder and in VINDRAL_BROWSER_SHOTS.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "XInput.h"
#include "app/browse/BrowseCache.h"
#include "app/browse/Browser.h"
#include "app/browse/BrowserHost.h"
#include "app/browse/DescEdit.h"
#include "app/browse/PicListModel.h"
#include "app/browse/PictureList.h"
#include "app/view/RasterMView.h"
#include "app/view/VUvidaZaDaze.h"
#include "foundation/controls/QHEdit.h"
#include "foundation/settings/SettingsStore.h"
#include "platform/testing/TestSupport.h"

using namespace vindral;
using namespace vindral::testing;
namespace fs = std::filesystem;

namespace {

// Click, Key, Settle and Shot all branch on this. Under any platform other than xcb the widgets
// get their events straight from QTest and Shot saves nothing.
bool RealInput() {
  return QGuiApplication::platformName() == QLatin1String("xcb");
}

// The wait runs the Qt event loop, so events still queued from the last input are handled before
// the next expectation reads the widgets.
void Settle(int Ms = 60) {
  if (RealInput()) XSyncInput();
  QTest::qWait(Ms);
}

// A click at P of W, through the X server when there is one.
void Click(QWidget* W, QPoint P, Qt::MouseButton Button = Qt::LeftButton, Qt::KeyboardModifiers Mods = {}) {
  if (!RealInput()) {
    if (Button == Qt::RightButton) {
      // QTest::mouseClick delivers only the press and the release to the widget. The context menu
      // event that a platform adds to a right click is therefore built here and sent after them,
      // or no popup would open offscreen.
      QContextMenuEvent E(QContextMenuEvent::Mouse, P, W->mapToGlobal(P), Mods);
      QTest::mouseClick(W, Button, Mods, P);
      QApplication::sendEvent(W, &E);
    } else {
      QTest::mouseClick(W, Button, Mods, P);
    }
    Settle(10);
    return;
  }
  // XTest moves the real pointer, so the point has to be in screen coordinates and the widget has
  // to be on the screen. X numbers the right button 3 and the left one 1. Of Mods only Control is
  // passed on, so a test that needs Shift must extend this call.
  const QPoint G = W->mapToGlobal(P);
  XMoveAndClick(G.x(), G.y(), Button == Qt::RightButton ? 3 : 1, Mods & Qt::ControlModifier);
  Settle(120);
}

void Key(QWidget* W, Qt::Key K) {
  if (!RealInput()) {
    QTest::keyClick(W, K);
    Settle(10);
    return;
  }
  // A key sent through the X server goes to whatever holds the keyboard focus, not to W as such.
  // The window is activated and W focused first, and the wait lets the focus change arrive before
  // the key does.
  W->activateWindow();
  W->setFocus();
  Settle(60);
  // Only Return and Escape are told apart; every other key goes out as "Down". A test that needs
  // another key has to add it here.
  XPressKey(K == Qt::Key_Return ? "Return" : K == Qt::Key_Escape ? "Escape" : "Down");
  Settle(120);
}

// Runs Handler on the next modal dialog, from inside its exec().
void OnNextModal(std::function<void(QWidget*)> Handler) {
  // exec() blocks its caller, so the handler must be armed before the command that opens the
  // dialog. The timer then fires in the dialog's own event loop, every 30 ms, until a visible
  // modal widget is found. Handler has to close the dialog, otherwise exec() does not return and
  // the test hangs.
  auto* Timer = new QTimer(qApp);
  Timer->setInterval(30);
  QObject::connect(Timer, &QTimer::timeout, [Timer, Handler] {
    QWidget* M = QApplication::activeModalWidget();
    if (!M || !M->isVisible()) return;
    // Stopped before Handler runs, because the handler may process events itself and a running
    // timer would call it a second time on the same dialog. deleteLater is used since this code
    // runs inside the timer's own signal.
    Timer->stop();
    Timer->deleteLater();
    Handler(M);
  });
  Timer->start();
}

// Writes a picture of one colour through ImageMagick, which takes the format from the extension of
// Path. The function returns void because ASSERT_EQ can only be used in such functions.
void MakePicture(const fs::path& Path, const std::string& Size, const std::string& Colour) {
  const ProcessResult R = RunProcess({ToolPath("convert"), "-size", Size, "xc:" + Colour, Path.string()});
  ASSERT_EQ(R.ExitCode, 0) << R.Errors;
}

// Each test gets a folder of four pictures, an MDI area and a host whose callbacks record into
// Opened and Progress. The pictures are named a to d, so row and slot numbers 0 to 3 stand for
// them in name order, and each has its own dimensions so that a preview or thumbnail can be
// recognised by its size.
class BrowserWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (ToolPath("convert").empty()) GTEST_SKIP() << "needs ImageMagick";
    Dir = TestFolder() / "Bilder";
    fs::create_directories(Dir);
    MakePicture(Dir / "a.jpg", "200x100", "red");
    MakePicture(Dir / "b.png", "100x200", "green");
    MakePicture(Dir / "c.gif", "150x150", "blue");
    MakePicture(Dir / "d.jpg", "60x40", "yellow");
    Area = std::make_unique<QMdiArea>();
    Area->resize(1000, 720);
    // The area sits at the screen's origin so that points inside the browser stay on the display
    // when the real pointer is moved to them.
    Area->move(0, 0);
    Area->show();
    QVERIFY_WAIT(Area);
    TBrowserHost Host;
    Host.MdiArea = [this] { return Area.get(); };
    Host.OpenImageFile = [this](const std::string& F) { Opened.push_back(F); };
    Host.SetProgress = [this](int P) { Progress.push_back(P); };
    // Fills OpenBrowser and BrowserOpen, the two functions through which the tests open the window
    // and ask whether it is there.
    RegisterBrowseServices(Host, OpenBrowser, BrowserOpen);
  }
  static void QVERIFY_WAIT(std::unique_ptr<QMdiArea>& A) { (void)QTest::qWaitForWindowExposed(A.get()); }
  void TearDown() override {
    // TearDown also runs when SetUp has skipped the test, and then Area was never made.
    if (Area) Area->closeAllSubWindows();
    Settle(10);
    Area.reset();
  }
  // Opens the browser, gives it a fixed size and waits for loading to end, at most 200 times 20
  // ms, about 4 seconds. Tests that look at a load in progress or at a restored geometry call
  // OpenBrowser themselves, because this helper would wait the load out or overwrite the geometry.
  TVindral_Browser* Open(const std::string& Folder) {
    OpenBrowser(Folder);
    TVindral_Browser* B = FindBrowser();
    if (!B) return nullptr;
    B->setGeometry(0, 0, 980, 700);
    for (int I = 0; I < 200 && B->Loading(); ++I) QTest::qWait(20);
    Settle(100);
    return B;
  }
  void Shot(const std::string& Name) {
    if (!RealInput()) return;
    const QPixmap P = Area->grab();
    P.save(QString::fromStdString((TestFolder() / (Name + ".png")).string()));
    if (const char* Out = std::getenv("VINDRAL_BROWSER_SHOTS"))
      P.save(QString::fromStdString((fs::path(Out) / (Name + ".png")).string()));
  }
  // The centre of a thumbnail slot, in the view's viewport.
  static QPoint SlotPoint(TVindral_Browser* B, int Slot) {
    // SlotRect counts from the top of the whole content, while a click needs viewport coordinates.
    // With a slot centred at y 300 and the view scrolled by 200, the click goes to y 100.
    QRect R = B->RasterMView->SlotRect(Slot);
    R.translate(0, -B->RasterMView->ScrollY());
    return R.center();
  }
  // Column 1 holds the file name, so a click there selects the row without touching the check box
  // in column 0.
  static QPoint RowPoint(TVindral_Browser* B, int Row, int Column = 1) {
    return B->vdtPics->visualRect(B->FPicModel->index(Row, Column)).center();
  }
  std::vector<std::string> SelectedNames(TVindral_Browser* B) {
    std::vector<std::string> N;
    for (int I : B->SelectedIndices()) N.push_back(B->Pictures().Item(I)->FileName);
    return N;
  }
  std::function<void(const std::string&)> OpenBrowser;
  std::function<bool()> BrowserOpen;
  std::unique_ptr<QMdiArea> Area;
  fs::path Dir;
  std::vector<std::string> Opened;
  std::vector<int> Progress;
};

using Names = std::vector<std::string>;

}  // namespace

TEST_F(BrowserWindow, OpensOnTheFolderWithThumbnailsAndListInStep) {
  EXPECT_FALSE(BrowserOpen());
  TVindral_Browser* B = Open(Dir.string());
  ASSERT_NE(B, nullptr);
  EXPECT_TRUE(BrowserOpen());
  EXPECT_EQ(B->windowTitle().toStdString(), "Browser - " + Dir.string());
  EXPECT_EQ(B->GetFolder(), Dir.string());
  ASSERT_EQ(B->RasterMView->ImageCount(), 4);
  ASSERT_EQ(B->FPicModel->rowCount(), 4);
  const Names Expected = {"a.jpg", "b.png", "c.gif", "d.jpg"};
  for (int I = 0; I < 4; ++I) {
    EXPECT_EQ(B->RasterMView->ImageCaption(I), Expected[I]);
    EXPECT_EQ(B->FPicModel->index(I, 1).data().toString().toStdString(), Expected[I]);
    // Both views have to lead to the same TPicData object, not merely to equal names. That is what
    // lets a selection or a check in one view apply in the other.
    EXPECT_EQ(B->RasterMView->ImageLink(I), B->Pictures().Item(I));
    ASSERT_NE(B->RasterMView->GetBitmap(I), nullptr);
    EXPECT_EQ(B->RasterMView->GetBitmap(I)->Width(), B->FPicModel->Thumb(I).width());
  }
  // a.jpg is 200x100; its longer side is brought down to 80 and the other follows, which gives
  // 80x40.
  EXPECT_EQ(B->FPicModel->Thumb(0).size(), QSize(80, 40));
  // The encoder decides how many bytes c.gif takes, so the text is checked for its form only. A
  // size below 1000, such as 999, has no dot, and one from 1000 on, such as "1.000", has one.
  EXPECT_EQ(B->FPicModel->index(2, 3).data().toString().toStdString().find('.') == std::string::npos,
            fs::file_size(Dir / "c.gif") < 1000);
  EXPECT_EQ(B->PageControl->tabText(0), "Bilder");
  EXPECT_EQ(B->PageControl->tabText(1), "Liste");
  EXPECT_EQ(B->FPicModel->headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(), QString::fromUtf8("Größe"));
  // Whatever was reported during loading, the last progress value must be 0.
  EXPECT_EQ(Progress.back(), 0);
  Shot("01-thumbnails");
  // A second call brings the same window to the front.
  OpenBrowser(std::string());
  EXPECT_EQ(FindBrowser(), B);
  EXPECT_EQ(Area->subWindowList().size(), 1);
}

TEST_F(BrowserWindow, TreeShowsTheFolderItWentTo) {
  // A long name beside it makes the tree wider than its window.
  fs::create_directories(Dir.parent_path() / std::string(120, 'w'));
  TVindral_Browser* B = Open(Dir.string());
  ASSERT_NE(B, nullptr);
  // Extra time for the tree to read the folders and scroll to the current row before its position
  // is measured.
  Settle(300);
  const QModelIndex Current = B->vetDirs->currentIndex();
  ASSERT_TRUE(Current.isValid());
  EXPECT_EQ(B->GetFolder(), Dir.string());
  const QRect Row = B->vetDirs->visualRect(Current);
  // Deep folders may sit right of the tree's width; what counts is the row.
  EXPECT_TRUE(Row.center().y() >= 0 && Row.center().y() < B->vetDirs->viewport()->height())
      << Row.y() << " outside 0.." << B->vetDirs->viewport()->height();
  // Its name starts inside the tree, so it can be read from its beginning.
  EXPECT_TRUE(Row.left() >= 0 && Row.left() < B->vetDirs->viewport()->width()) << Row.left();
  // Its name is whole, not cut short at the tree's width.
  EXPECT_GE(Row.width(), B->vetDirs->fontMetrics().horizontalAdvance(QStringLiteral("Bilder")));
}

TEST_F(BrowserWindow, AFolderBelowHomeStaysFocusedUnderTheHomeRootWhileFoldersComeAndGoBesideIt) {
  const fs::path Home = QDir::homePath().toStdString();
  const fs::path Mine = Home / "Fotos";
  fs::create_directories(Mine);
  fs::copy_file(Dir / "a.jpg", Mine / "a.jpg");
  TVindral_Browser* B = Open(Mine.string());
  ASSERT_NE(B, nullptr);
  QAbstractItemModel* M = B->vetDirs->model();
  ASSERT_EQ(M->rowCount(), 2);
  EXPECT_EQ(M->index(1, 0).data().toString(), QStringLiteral("/"));
  // Climbs from the current folder to its topmost ancestor. Row 0 is the home root and row 1 is
  // "/", so the result tells under which root the tree shows the folder.
  auto TopRow = [B] {
    QModelIndex I = B->vetDirs->currentIndex();
    while (I.parent().isValid()) I = I.parent();
    return I.row();
  };
  EXPECT_EQ(B->GetFolder(), Mine.string());
  EXPECT_EQ(TopRow(), 0);
  ASSERT_EQ(B->Pictures().Count(), 1);
  Shot("09-home-tree");

  // Folders made and removed beside it, before it in the sorted order and
  // after it, at home and at the folder above; the tree shows the home
  // folder's part twice, once under each root.
  B->vetDirs->expand(B->vetDirs->currentIndex().parent());
  // "Aaa" sorts before "Fotos" and "Zzz" after it, so rows are added and removed on both sides of
  // the current one. The short waits let the tree take in part of the changes between the steps,
  // and six rounds repeat this with new names.
  for (int Round = 0; Round < 6; ++Round) {
    for (const fs::path& Place : {Home, Home.parent_path()})
      for (const char* Name : {"Aaa", "Zzz"}) fs::create_directories(Place / (Name + std::to_string(Round)) / "x");
    Settle(40);
    for (const fs::path& Place : {Home, Home.parent_path()})
      for (const char* Name : {"Aaa", "Zzz"}) fs::remove_all(Place / (Name + std::to_string(Round)));
    Settle(40);
  }
  Settle(400);
  EXPECT_EQ(B->GetFolder(), Mine.string());
  EXPECT_EQ(TopRow(), 0);
  EXPECT_EQ(B->windowTitle().toStdString(), "Browser - " + Mine.string());
  EXPECT_EQ(B->Pictures().Count(), 1);
  // Walks the chain of parents once more. Only the topmost index has no parent, and that one must
  // still be row 0.
  for (QModelIndex I = B->vetDirs->currentIndex(); I.isValid(); I = I.parent())
    EXPECT_TRUE(I.parent().isValid() || I.row() == 0);

  // A folder outside home is found under "/".
  B->GoToFolder(Dir.string());
  EXPECT_EQ(B->GetFolder(), Dir.string());
  EXPECT_EQ(TopRow(), 1);
  EXPECT_EQ(B->Pictures().Count(), 4);
}

TEST_F(BrowserWindow, SelectionFollowsFromOneViewToTheOther) {
  TVindral_Browser* B = Open(Dir.string());
  ASSERT_NE(B, nullptr);
  Click(B->RasterMView->viewport(), SlotPoint(B, 0));
  Click(B->RasterMView->viewport(), SlotPoint(B, 2), Qt::LeftButton, Qt::ControlModifier);
  Click(B->RasterMView->viewport(), SlotPoint(B, 3), Qt::LeftButton, Qt::ControlModifier);
  EXPECT_EQ(SelectedNames(B), (Names{"a.jpg", "c.gif", "d.jpg"}));
  // Three selected: no preview.
  EXPECT_EQ(B->Preview->IEBitmap()->Width(), 0);
  Shot("02-three-thumbnails");

  Click(B->PageControl->tabBar(), B->PageControl->tabBar()->tabRect(1).center());
  ASSERT_EQ(B->PageControl->currentIndex(), 1);
  Click(B->vdtPics->viewport(), RowPoint(B, 1));
  // A click without Control replaces the three pictures selected before, and the thumbnails must
  // follow. The list's row 1 is b.png, whose 100x200 below shows that the preview holds the full
  // picture and not the 40x80 thumbnail.
  EXPECT_EQ(B->RasterMView->SelectedImages(), (std::vector<int>{1}));
  EXPECT_EQ(SelectedNames(B), (Names{"b.png"}));
  // One selected: the picture in the preview.
  EXPECT_EQ(B->Preview->IEBitmap()->Width(), 100);
  EXPECT_EQ(B->Preview->IEBitmap()->Height(), 200);
  Shot("03-list-preview");
}

TEST_F(BrowserWindow, CheckSpreadsToTheSelectionAndCheckAll) {
  TVindral_Browser* B = Open(Dir.string());
  ASSERT_NE(B, nullptr);
  B->PageControl->setCurrentIndex(1);
  // The list was on the hidden page until now. Its layout has to be finished before visualRect
  // gives points that can be clicked.
  Settle();
  Click(B->vdtPics->viewport(), RowPoint(B, 0));
  Click(B->vdtPics->viewport(), RowPoint(B, 1), Qt::LeftButton, Qt::ControlModifier);
  Click(B->vdtPics->viewport(), RowPoint(B, 3), Qt::LeftButton, Qt::ControlModifier);
  ASSERT_EQ(SelectedNames(B), (Names{"a.jpg", "b.png", "d.jpg"}));
  // The check box sits at the left of column 0.
  const QRect Cell = B->vdtPics->visualRect(B->FPicModel->index(1, 0));
  // Ten pixels from the cell's left edge lands in the box of b.png. Since that row belongs to the
  // selection, a.jpg and d.jpg are checked with it, c.gif at index 2 is not, and the click must
  // leave the selection as it was.
  Click(B->vdtPics->viewport(), QPoint(Cell.left() + 10, Cell.center().y()));
  for (int I = 0; I < 4; ++I) EXPECT_EQ(B->IsChecked(I), I != 2) << I;
  EXPECT_EQ(SelectedNames(B), (Names{"a.jpg", "b.png", "d.jpg"}));
  std::vector<std::string> Walk;
  // FirstPicture starts the walk and NextPicture carries it on until it returns null. c.gif,
  // neither checked nor selected, must be left out.
  for (TPicData* P = B->FirstPicture(1); P; P = B->NextPicture(1)) Walk.push_back(P->FileName);
  EXPECT_EQ(Walk, (Names{"a.jpg", "b.png", "d.jpg"}));
  Shot("04-checked");

  // "Alle markieren" from the popup of the thumbnails.
  B->PageControl->setCurrentIndex(0);
  Settle();
  Click(B->RasterMView->viewport(), SlotPoint(B, 2), Qt::RightButton);
  ASSERT_TRUE(B->PopupMenu->isVisible());
  Click(B->PopupMenu, B->PopupMenu->actionGeometry(B->itmCheckAll).center());
  for (int I = 0; I < 4; ++I) EXPECT_TRUE(B->IsChecked(I)) << I;
  // The command was given on the thumbnail page, and carrying it out also brings the list page to
  // the front.
  EXPECT_EQ(B->PageControl->currentIndex(), 1);
  B->itmUncheckAllClick();
  for (int I = 0; I < 4; ++I) EXPECT_FALSE(B->IsChecked(I)) << I;
}

TEST_F(BrowserWindow, PopupItemsFollowTheSelection) {
  TVindral_Browser* B = Open(Dir.string());
  ASSERT_NE(B, nullptr);
  B->PageControl->setCurrentIndex(1);
  Settle();
  // No row, one row and two rows cover the rules for the popup: open and copy need at least one
  // selected picture, properties exactly one.
  struct Case {
    std::vector<int> Rows;
    bool Open, Prop;
  } Cases[] = {{{}, false, false}, {{2}, true, true}, {{0, 3}, true, false}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Rows.size());
    // Each case starts from an empty selection. Its first click goes without Control and the later
    // ones with it, so that they add to the first.
    B->vdtPics->clearSelection();
    for (size_t K = 0; K < C.Rows.size(); ++K)
      Click(B->vdtPics->viewport(), RowPoint(B, C.Rows[K]), Qt::LeftButton,
            K ? Qt::ControlModifier : Qt::KeyboardModifiers());
    // A right click on a selected row keeps the selection; below the rows
    // there is nothing to keep.
    const QPoint At = C.Rows.empty() ? QPoint(300, B->vdtPics->viewport()->height() - 5) : RowPoint(B, C.Rows[0]);
    Click(B->vdtPics->viewport(), At, Qt::RightButton);
    ASSERT_TRUE(B->PopupMenu->isVisible());
    EXPECT_EQ(B->itmOpen->isEnabled(), C.Open);
    EXPECT_EQ(B->itmCopy->isEnabled(), C.Open);
    EXPECT_EQ(B->itmProp->isEnabled(), C.Prop);
    EXPECT_FALSE(B->itmMove->isEnabled());
    EXPECT_FALSE(B->itmRename->isEnabled());
    EXPECT_FALSE(B->itmErase->isEnabled());
    EXPECT_TRUE(B->itmCheckAll->isEnabled());
    EXPECT_TRUE(B->itmUncheckAll->isEnabled());
    if (C.Rows.size() == 2) Shot("05-popup");
    // The popup has to be gone before the next case clicks, or that click would only close it.
    // hide() makes sure of this even if Escape did not reach the menu.
    Key(B->PopupMenu, Qt::Key_Escape);
    B->PopupMenu->hide();
  }
  const QList<QAction*> Items = B->PopupMenu->actions();
  QStringList Captions;
  for (QAction* A : Items) Captions << (A->isSeparator() ? QStringLiteral("-") : A->text());
  EXPECT_EQ(Captions.join("|"), QString::fromUtf8("Öffnen|-|Kopieren...|Verschieben...|Umbenennen...|Löschen|-|"
                                                  "Eigenschaften...|-|Alle markieren|Alle Markierungen aufheben"));
  EXPECT_EQ(B->PopupMenu->defaultAction(), B->itmOpen);
}

TEST_F(BrowserWindow, EnterOpensTheSelectedPicturesFromAnyView) {
  TVindral_Browser* B = Open(Dir.string());
  ASSERT_NE(B, nullptr);
  // Slot 3 is clicked before slot 1, yet the files must be opened as b.png, then d.jpg: the order
  // is that of the list, not of the clicks.
  Click(B->RasterMView->viewport(), SlotPoint(B, 3));
  Click(B->RasterMView->viewport(), SlotPoint(B, 1), Qt::LeftButton, Qt::ControlModifier);
  // Enter in the folder tree opens the pictures selected in the list.
  Key(B->vetDirs, Qt::Key_Return);
  EXPECT_EQ(Opened, (Names{(Dir / "b.png").string(), (Dir / "d.jpg").string()}));
  // The host callback only appends to Opened, so the earlier names have to go before the next
  // check.
  Opened.clear();
  B->PageControl->setCurrentIndex(1);
  Settle();
  Click(B->vdtPics->viewport(), RowPoint(B, 2));
  Key(B->vdtPics, Qt::Key_Return);
  EXPECT_EQ(Opened, (Names{(Dir / "c.gif").string()}));
}

TEST_F(BrowserWindow, CopiesIntoTheChosenFolder) {
  const fs::path Target = TestFolder() / "Ziel";
  fs::create_directories(Target);
  // A copy keeps the picture's date, as the shell's copy does.
  const auto Old = fs::last_write_time(Dir / "a.jpg") - std::chrono::hours(24 * 400);
  fs::last_write_time(Dir / "a.jpg", Old);
  TVindral_Browser* B = Open(Dir.string());
  ASSERT_NE(B, nullptr);
  Click(B->RasterMView->viewport(), SlotPoint(B, 0));
  Click(B->RasterMView->viewport(), SlotPoint(B, 2), Qt::LeftButton, Qt::ControlModifier);
  std::string Title;
  // The lambda may capture locals by reference because itmCopyClick returns only after the dialog
  // has closed. The cast to QFileDialog also requires Qt's own dialog, as a native one would offer
  // no line edit to type in.
  OnNextModal([&](QWidget* M) {
    Title = M->windowTitle().toStdString();
    auto* D = qobject_cast<QFileDialog*>(M);
    ASSERT_NE(D, nullptr);
    D->setDirectory(QString::fromStdString(Target.string()));
    auto* Name = D->findChild<QLineEdit*>();
    ASSERT_NE(Name, nullptr);
    Name->setText(QString::fromStdString(Target.string()));
    QTest::keyClick(Name, Qt::Key_Return);
  });
  B->itmCopyClick();
  EXPECT_EQ(Title, "Zielverzeichnis auswählen");
  EXPECT_EQ(ReadFileBytes(Target / "a.jpg"), ReadFileBytes(Dir / "a.jpg"));
  EXPECT_EQ(ReadFileBytes(Target / "c.gif"), ReadFileBytes(Dir / "c.gif"));
  EXPECT_FALSE(fs::exists(Target / "b.png"));
  EXPECT_EQ(fs::last_write_time(Target / "a.jpg"), Old);
  // The list does not change.
  EXPECT_EQ(B->Pictures().Count(), 4);

  // Cancelling the picker copies nothing.
  fs::remove(Target / "a.jpg");
  OnNextModal([](QWidget* M) { qobject_cast<QDialog*>(M)->reject(); });
  B->itmCopyClick();
  EXPECT_FALSE(fs::exists(Target / "a.jpg"));
}

TEST_F(BrowserWindow, PropertiesEditSixTextsThatReachTheCache) {
  TVindral_Browser* B = Open(Dir.string());
  ASSERT_NE(B, nullptr);
  // The left click makes b.png the only selected picture, which the properties item needs in order
  // to be enabled.
  Click(B->RasterMView->viewport(), SlotPoint(B, 1));
  Click(B->RasterMView->viewport(), SlotPoint(B, 1), Qt::RightButton);
  ASSERT_TRUE(B->PopupMenu->isVisible());
  ASSERT_TRUE(B->itmProp->isEnabled());
  std::string Caption, Path, Name, Date;
  // Armed before the menu item is clicked further down. That click returns only once the dialog is
  // closed, so the captured texts are filled in when they are compared.
  OnNextModal([&](QWidget* M) {
    auto* D = qobject_cast<TVindral_DescEditDlg*>(M);
    ASSERT_NE(D, nullptr);
    Caption = D->windowTitle().toStdString();
    Path = D->txtPath->text().toStdString();
    Name = D->txtName->text().toStdString();
    Date = D->txtDate->text().toStdString();
    // Texts and Edits are matched by position. The last text carries an equals sign and letters
    // outside ASCII, which must come back from the cache unchanged.
    const char* Texts[] = {"Urlaub", "Ann", "Kamera", "Strand", "Meer", "Größe=groß"};
    TQHEdit* Edits[] = {D->edtProject, D->edtAuthor, D->edtSource, D->edtTitle, D->edtContent, D->edtDesc};
    for (int I = 0; I < 6; ++I) {
      Edits[I]->setFocus();
      // Typed where the test keyboard has the keys.
      if (I < 5)
        QTest::keyClicks(Edits[I], QString::fromUtf8(Texts[I]));
      else
        Edits[I]->insert(QString::fromUtf8(Texts[I]));
    }
    if (RealInput()) {
      const QPixmap P = D->grab();
      P.save(QString::fromStdString((TestFolder() / "06-description.png").string()));
      if (const char* Out = std::getenv("VINDRAL_BROWSER_SHOTS"))
        P.save(QString::fromStdString((fs::path(Out) / "06-description.png").string()));
    }
    QTest::mouseClick(D->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
  });
  Click(B->PopupMenu, B->PopupMenu->actionGeometry(B->itmProp).center());
  EXPECT_EQ(Caption, "Bildinformationen");
  EXPECT_EQ(Path, Dir.string());
  EXPECT_EQ(Name, "b.png");
  EXPECT_EQ(Date.size(), 10u);
  EXPECT_EQ(B->FPicModel->index(1, 9).data().toString(), QString::fromUtf8("Größe=groß"));
  // Closing writes the cache. The fresh TPictureList below shares nothing with the window, so the
  // six texts can reach it only from the folder on disk.
  B->close();
  Settle();
  EXPECT_FALSE(BrowserOpen());
  TPictureList L;
  L.LoadFolder(Dir.string());
  ASSERT_EQ(L.Count(), 4);
  const TPicData& P = *L.Item(1);
  EXPECT_EQ(P.Project + "|" + P.Author + "|" + P.Source + "|" + P.Title + "|" + P.Content + "|" + P.Desc,
            "Urlaub|Ann|Kamera|Strand|Meer|Größe=groß");
}

TEST_F(BrowserWindow, BothWarnings) {
  TVindral_Browser* B = Open(Dir.string());
  ASSERT_NE(B, nullptr);
  // The commands are called directly because the popup disables these items for such selections,
  // so the warnings could not be reached by clicking.
  struct Case {
    std::vector<int> Slots;
    std::function<void()> Command;
    const char* Text;
  } Cases[] = {
      {{}, [B] { B->itmCopyClick(); }, "Es muß ein Listeneintrag ausgewählt sein!"},
      {{}, [B] { B->itmPropClick(); }, "Es muß ein Listeneintrag ausgewählt sein!"},
      {{}, [B] { B->itmMoveClick(); }, "Es muß ein Listeneintrag ausgewählt sein!"},
      {{0, 1}, [B] { B->itmPropClick(); }, "Es darf nur ein Listeneintrag ausgewählt sein!"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Text);
    B->vdtPics->clearSelection();
    for (size_t K = 0; K < C.Slots.size(); ++K)
      Click(B->RasterMView->viewport(), SlotPoint(B, C.Slots[K]), Qt::LeftButton,
            K ? Qt::ControlModifier : Qt::KeyboardModifiers());
    // Stays empty if no message box appears, and the comparison after the command then fails.
    // Return presses the box's default button and so ends its exec().
    std::string Shown;
    OnNextModal([&](QWidget* M) {
      auto* Box = qobject_cast<QMessageBox*>(M);
      ASSERT_NE(Box, nullptr);
      Shown = Box->text().toStdString();
      EXPECT_EQ(Box->icon(), QMessageBox::Warning);
      if (C.Slots.size() == 2 && RealInput()) Shot("07-warning");
      QTest::keyClick(Box, Qt::Key_Return);
    });
    C.Command();
    EXPECT_EQ(Shown, C.Text);
  }
}

TEST_F(BrowserWindow, SettingsWrittenAtCloseAndReadAtTheNextOpening) {
  TVindral_Browser* B = Open(Dir.string());
  ASSERT_NE(B, nullptr);
  B->PageControl->setCurrentIndex(1);
  QHeaderView* H = B->vdtPics->header();
  H->resizeSection(4, 77);
  // Moves column 9 to the second place. Column 1, which stood there, shifts one to the right,
  // hence Col9Pos 1 and Col1Pos 2 below.
  H->moveSection(H->visualIndex(9), 1);
  B->SplitterTree->setSizes({260, 700});
  B->close();
  Settle();
  // Inside this test the name hides the helper function Key.
  const char* Key = kBrowserSettingsKey;
  EXPECT_EQ(SettingsReadString(Key, "Dir", ""), Dir.string());
  EXPECT_EQ(SettingsReadInteger(Key, "Page", -1), 1);
  EXPECT_EQ(SettingsReadInteger(Key, "Col4Width", -1), 77);
  EXPECT_EQ(SettingsReadInteger(Key, "Col9Pos", -1), 1);
  EXPECT_EQ(SettingsReadInteger(Key, "Col1Pos", -1), 2);
  EXPECT_EQ(SettingsReadInteger(Key, "TreeWidth", -1), 260);
  EXPECT_GT(SettingsReadInteger(Key, "Width", -1), 100);
  // The cache was written on the way out.
  EXPECT_TRUE(fs::exists(Dir / kBrowseCacheName));

  // Without a start folder the browser goes to "Dir" and takes the rest.
  OpenBrowser(std::string());
  TVindral_Browser* Again = FindBrowser();
  ASSERT_NE(Again, nullptr);
  // Waits here rather than through Open, which would set a geometry of its own over the restored
  // one that is compared below.
  for (int I = 0; I < 100 && Again->Loading(); ++I) QTest::qWait(20);
  EXPECT_EQ(Again->GetFolder(), Dir.string());
  EXPECT_EQ(Again->PageControl->currentIndex(), 1);
  EXPECT_EQ(Again->vdtPics->header()->sectionSize(4), 77);
  EXPECT_EQ(Again->vdtPics->header()->visualIndex(9), 1);
  EXPECT_EQ(Again->SplitterTree->sizes().value(0), 260);
  EXPECT_EQ(Again->SplitterPreview->sizes().value(1), SettingsReadInteger(Key, "PreviewHeight", -1));
  EXPECT_EQ(Again->geometry(), QRect(SettingsReadInteger(Key, "Left", -1), SettingsReadInteger(Key, "Top", -1),
                                     SettingsReadInteger(Key, "Width", -1), SettingsReadInteger(Key, "Height", -1)));
  EXPECT_EQ(Again->Pictures().Count(), 4);
  // Every thumbnail from the cache.
  for (int I = 0; I < 4; ++I) EXPECT_TRUE(Again->Pictures().Done(I));
  Shot("08-reopened-list");
}

// Needs settings in which nothing is stored for the browser yet, since stored values would replace
// the default sizes, column widths and column order checked here.
TEST_F(BrowserWindow, WithoutSettingsTheTreeAndPreviewHaveTheirDesignSizes) {
  TVindral_Browser* B = Open(Dir.string());
  ASSERT_NE(B, nullptr);
  EXPECT_EQ(B->SplitterTree->sizes().value(0), 200);
  EXPECT_EQ(B->SplitterPreview->sizes().value(1), 201);
  B->close();
  Settle();
  EXPECT_EQ(SettingsReadInteger(kBrowserSettingsKey, "TreeWidth", -1), 200);
  EXPECT_EQ(SettingsReadInteger(kBrowserSettingsKey, "PreviewHeight", -1), 201);
  for (int C = 0; C < kBrowserColumns; ++C) {
    EXPECT_EQ(SettingsReadInteger(kBrowserSettingsKey, "Col" + std::to_string(C) + "Width", -1),
              kBrowserColumnWidths[C]);
    EXPECT_EQ(SettingsReadInteger(kBrowserSettingsKey, "Col" + std::to_string(C) + "Pos", -1), C);
  }
}

TEST_F(BrowserWindow, NoFolderGivesAnEmptyList) {
  // With neither a start folder nor a stored "Dir" the browser has nowhere to go, so the folder,
  // the title's end and the list all stay empty.
  TVindral_Browser* B = Open(std::string());
  ASSERT_NE(B, nullptr);
  EXPECT_EQ(B->GetFolder(), "");
  EXPECT_EQ(B->windowTitle(), "Browser - ");
  EXPECT_EQ(B->Pictures().Count(), 0);
  EXPECT_EQ(B->FirstPicture(0), nullptr);
  EXPECT_EQ(B->NextPicture(2), nullptr);
  // A start folder that does not exist leaves the tree where it is.
  B->GoToFolder((TestFolder() / "gone").string());
  EXPECT_EQ(B->GetFolder(), "");
}

TEST_F(BrowserWindow, FolderChangeWhileLoadingCancelsAndKeepsWhatWasMade) {
  const fs::path Many = TestFolder() / "Viele";
  fs::create_directories(Many);
  // Sixteen pictures of 1200x900 take long enough to shrink that the folder change can fall into
  // the middle of the load.
  for (int I = 0; I < 16; ++I) MakePicture(Many / ("p" + std::to_string(I) + ".png"), "1200x900", "gray");
  OpenBrowser(Many.string());
  TVindral_Browser* B = FindBrowser();
  ASSERT_NE(B, nullptr);
  // The list is filled before the thumbnails are finished. The wait ends as soon as there are
  // names, and the assertion after it makes sure the load is still running, without which the test
  // would prove nothing.
  for (int I = 0; I < 200 && B->Pictures().Count() == 0; ++I) QTest::qWait(5);
  ASSERT_TRUE(B->Loading());
  B->GoToFolder(Dir.string());
  for (int I = 0; I < 200 && B->Loading(); ++I) QTest::qWait(20);
  EXPECT_EQ(B->GetFolder(), Dir.string());
  EXPECT_EQ(B->Pictures().Count(), 4);
  EXPECT_EQ(B->RasterMView->ImageCount(), 4);
  // The folder left half loaded got its cache, with every name.
  TBrowseCacheReader R;
  ASSERT_TRUE(R.Open((Many / kBrowseCacheName).string()));
  std::vector<std::string> Files;
  std::vector<int32_t> Index;
  ASSERT_TRUE(R.ReadIndex(Files, Index));
  // All 16 names are expected although the load was broken off, so the index must not be limited
  // to the pictures whose thumbnails were ready.
  EXPECT_EQ(Files.size(), 16u);
}

TEST_F(BrowserWindow, SelectionMadeWhileLoadingStaysInBothViews) {
  const fs::path Many = TestFolder() / "Viele";
  fs::create_directories(Many);
  for (int I = 0; I < 24; ++I) MakePicture(Many / ("p" + std::to_string(I) + ".png"), "1200x900", "gray");
  OpenBrowser(Many.string());
  TVindral_Browser* B = FindBrowser();
  ASSERT_NE(B, nullptr);
  for (int I = 0; I < 200 && B->Pictures().Count() == 0; ++I) QTest::qWait(5);
  ASSERT_TRUE(B->Loading());
  const QModelIndex Row = B->FPicModel->index(3, 1);
  // Selects through the selection model rather than by a click, so nothing has to be visible or
  // laid out while the load goes on.
  B->vdtPics->selectionModel()->select(Row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  for (int I = 0; I < 300 && B->Loading(); ++I) QTest::qWait(20);
  ASSERT_FALSE(B->Loading());
  // Names sort as text: p0, p1, p10, p11. Row 3 is therefore p11.png and not p3.png.
  EXPECT_EQ(SelectedNames(B), (Names{"p11.png"}));
  // The slot is taken from the picture's own ThumbIndex, as a slot number need not equal the row
  // number.
  EXPECT_EQ(B->RasterMView->SelectedImages(), (std::vector<int>{B->Pictures().Item(3)->ThumbIndex}));
}
