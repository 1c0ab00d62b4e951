// The program as a user first sees it, on a real X display with a window
// manager: the empty main window, three documents, the tool panel, the
// previews dialog and the open dialog. Each is checked for what can be
// measured (inside the screen, nothing scrolled away, no text cut) and kept
// as a PNG in the test's folder, and in VINDRAL_SCREENSHOTS when it is set.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QFileDialog>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <cstdlib>
#include <filesystem>

#include "ShellTestSupport.h"
#include "TestSupport.h"
#include "app/shell/Child.h"
#include "app/shell/Main.h"
#include "app/shell/PreviewsDlg.h"
#include "foundation/controls/DesktopLook.h"
#include "imaging/processing/RasterProc.h"

namespace vindral {
namespace {

using namespace ::vindral::testing;

// The screen as it is shown, kept under Name.
QImage Shot(const QString& Name) {
  QTest::qWait(400);
  const QImage Image = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
  Image.save(QString::fromStdString((TestFolder() / "").string()) + Name + ".png");
  if (const char* Folder = std::getenv("VINDRAL_SCREENSHOTS"))
    Image.save(QString::fromLocal8Bit(Folder) + "/" + Name + ".png");
  return Image;
}

QRect GlobalRect(const QWidget* W) {
  return QRect(W->mapToGlobal(QPoint(0, 0)), W->size());
}

// The shown labels and buttons of Top whose text does not fit them.
QStringList CutTextList(const QWidget* Top) {
  QStringList Cut;
  for (const QLabel* L : Top->findChildren<QLabel*>()) {
    if (!L->isVisible() || L->text().isEmpty() || L->wordWrap() || L->textFormat() == Qt::RichText) continue;
    const QString Text = QString(L->text()).remove('&');
    for (const QString& Line : Text.split('\n'))
      if (L->fontMetrics().horizontalAdvance(Line) > L->contentsRect().width()) Cut << Line;
  }
  for (const QAbstractButton* B : Top->findChildren<QAbstractButton*>()) {
    if (!B->isVisible() || B->text().isEmpty()) continue;
    if (auto* T = qobject_cast<const QToolButton*>(B);
        T && !T->icon().isNull() && T->toolButtonStyle() == Qt::ToolButtonIconOnly)
      continue;
    // A tool button of a fixed size draws its text without the padding its
    // size hint asks for.
    const bool Short = qobject_cast<const QToolButton*>(B)
                           ? B->fontMetrics().horizontalAdvance(QString(B->text()).remove('&')) > B->width()
                           : B->sizeHint().width() > B->width() + 1;
    if (Short) Cut << B->text();
  }
  return Cut;
}

std::string CutTexts(const QWidget* Top) {
  return CutTextList(Top).join(" | ").toStdString();
}

class ScreenshotsOnTheXDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs a real X display";
    // As the program starts: icons, the toolkit's German texts, our icon.
    InstallDesktopLook(*qApp);
    ASSERT_EQ(QLocale().language(), QLocale::German);
    RasterProcStartup();
    InstallPreviewsDialog();
  }
  void TearDown() override { SetPreviewsDialogFactory({}); }

  static QScrollBar* PanelScrollBar(TVindral_Main& Main) {
    auto* Dock = Main.findChild<QDockWidget*>(QStringLiteral("ToolPanel"));
    auto* Bands = Dock ? Dock->findChild<QScrollArea*>() : nullptr;
    return Bands ? Bands->verticalScrollBar() : nullptr;
  }
};

TEST_F(ScreenshotsOnTheXDisplay, TheFirstStartShowsTheWholeToolPanelAndStatusBar) {
  auto Main = MakeMain();
  QTest::qWait(300);
  const QRect Screen = Main->screen()->geometry();
  EXPECT_TRUE(Screen.contains(Main->frameGeometry()))
      << "frame " << Main->frameGeometry().x() << "," << Main->frameGeometry().y() << " "
      << Main->frameGeometry().width() << "x" << Main->frameGeometry().height();
  EXPECT_TRUE(Screen.contains(GlobalRect(Main->statusBar())));
  QScrollBar* Bar = PanelScrollBar(*Main);
  ASSERT_NE(Bar, nullptr);
  EXPECT_EQ(Bar->maximum(), 0) << "the tool panel scrolls";
  EXPECT_EQ(CutTexts(Main.get()), "");
  const QImage Image = Shot("main-empty");
  EXPECT_EQ(Image.size(), Screen.size());
  auto* Dock = Main->findChild<QDockWidget*>(QStringLiteral("ToolPanel"));
  ASSERT_NE(Dock, nullptr);
  const QImage Panel = Dock->grab().toImage();
  Panel.save(QString::fromStdString((TestFolder() / "tool-panel.png").string()));
  if (const char* Folder = std::getenv("VINDRAL_SCREENSHOTS"))
    Panel.save(QString::fromLocal8Bit(Folder) + "/tool-panel.png");
  EXPECT_GE(Panel.height(), 500);
}

TEST_F(ScreenshotsOnTheXDisplay, ThreeDocumentsOpenInsideTheAreaWithTheirSizeInTheStatusBar) {
  std::vector<std::string> Files;
  for (const char* Name : {"hafen.png", "wald.png", "berg.png"}) Files.push_back(MakeImage(Name, 900, 700).string());
  auto Main = MakeMain(Files);
  QTest::qWait(300);
  const auto Windows = Main->MdiArea()->subWindowList();
  ASSERT_EQ(Windows.size(), 3);
  const QRect Area = Main->MdiArea()->viewport()->rect();
  for (QMdiSubWindow* W : Windows) EXPECT_TRUE(Area.contains(W->geometry())) << W->windowTitle().toStdString();
  ASSERT_NE(Main->MdiArea()->activeSubWindow(), nullptr);
  EXPECT_EQ(Main->MdiArea()->activeSubWindow(), Windows.back());
  auto* Size = Main->findChild<QLabel*>(QStringLiteral("StatusPanel3"));
  ASSERT_NE(Size, nullptr);
  EXPECT_TRUE(Size->text().contains("DPI: 300")) << Size->text().toStdString();
  EXPECT_TRUE(Main->screen()->geometry().contains(GlobalRect(Size)));
  EXPECT_EQ(CutTexts(Main.get()), "");
  // With a document the navigator joins the panel; how far it then scrolls
  // on this screen is noted, not judged.
  if (QScrollBar* Bar = PanelScrollBar(*Main)) RecordProperty("PanelScrollsBy", Bar->maximum());
  Shot("main-three-documents");
}

TEST_F(ScreenshotsOnTheXDisplay, ThePreviewsDialogIsGermanWithTheLockTicked) {
  auto Main = MakeMain({MakeImage("bild.png", 400, 300).string()});
  QTest::qWait(300);
  TVindral_Child* Child = Main->ActiveDocument();
  ASSERT_NE(Child, nullptr);
  bool Seen = false;
  OnNextDialog([&](QDialog* Q) {
    auto* D = qobject_cast<TPreviewsDlg*>(Q);
    if (!D) return false;
    Seen = true;
    QTest::qWait(300);
    EXPECT_TRUE(D->chkLockPreview->isChecked());
    EXPECT_EQ(D->chkLockPreview->text(), "Vorschau sperren");
    EXPECT_EQ(D->cmdCancel->text(), "Abbrechen");
    EXPECT_EQ(D->Pages->tabText(0), "Kontrast");
    EXPECT_TRUE(Main->screen()->geometry().contains(D->frameGeometry()));
    EXPECT_EQ(CutTexts(D), "");
    Shot("previews-dialog");
    return false;
  });
  Child->Document().Proc().ShowPreviewsDialog(ppContrast, true, 0, 0, -1, -1);
  EXPECT_TRUE(Seen);
}

TEST_F(ScreenshotsOnTheXDisplay, TheOpenDialogSpeaksGerman) {
  auto Main = MakeMain();
  bool Seen = false;
  OnNextDialog([&](QDialog* D) {
    auto* F = qobject_cast<QFileDialog*>(D);
    if (!F) return false;
    Seen = true;
    QTest::qWait(300);
    auto* Box = F->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    EXPECT_NE(Box, nullptr);
    if (Box) {
      EXPECT_NE(Box->button(QDialogButtonBox::Open), nullptr);
      if (Box->button(QDialogButtonBox::Open))
        EXPECT_EQ(Box->button(QDialogButtonBox::Open)->text().remove('&'), QString::fromUtf8("Öffnen"));
      if (Box->button(QDialogButtonBox::Cancel))
        EXPECT_EQ(Box->button(QDialogButtonBox::Cancel)->text().remove('&'), "Abbrechen");
    }
    EXPECT_TRUE(Main->screen()->geometry().contains(F->frameGeometry()));
    EXPECT_EQ(CutTexts(F), "");
    Shot("file-dialog");
    return false;
  });
  Main->actFileOpen->trigger();
  Settle(200);
  EXPECT_TRUE(Seen);
}

}  // namespace
}  // namespace vindral
