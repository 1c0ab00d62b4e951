// The scan window on a real X display: the preview from SANE's test device
// and an area dragged with the mouse; the screenshot stays in the build tree.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <cstdlib>
#include <filesystem>

#include "SaneTestDevice.h"
#include "app/acquire/CaptureDlg.h"
#include "app/acquire/CompressionDlg.h"
#include "app/acquire/ExportAVIDlg.h"
#include "app/acquire/TwainDlg.h"
#include "app/acquire/Vindral_Twain.h"
#include "app/view/VUvidaZaDaze.h"
#include "platform/testing/TestSupport.h"

namespace vindral {
namespace {

TEST(ScanWindowOnXvfb, PreviewAndAreaDragWork) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X display";
  testing::UseSaneTestDevice("Color pattern");
  TVindral_Twain W;
  W.resize(760, 640);
  W.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&W));
  W.cmbColors->setCurrentIndex(2);
  ASSERT_TRUE(W.Preview());
  QTest::qWait(200);
  const TMMRect Whole = W.AreaEdits();
  QWidget* Port = W.View->viewport();
  // A drag from a quarter to the middle of the page shown.
  // The square page fits the view and sits in its middle: a drag inside it.
  const QPoint Centre(Port->width() / 2, Port->height() / 2);
  const int S = std::min(Port->width(), Port->height());
  const QPoint From = Centre - QPoint(S / 4, S / 4), To = Centre + QPoint(S / 8, S / 8);
  QTest::mousePress(Port, Qt::LeftButton, {}, From);
  for (int I = 1; I <= 10; ++I) QTest::mouseMove(Port, From + (To - From) * I / 10, 10);
  QTest::mouseRelease(Port, Qt::LeftButton, {}, To);
  QTest::qWait(200);
  const TMMRect A = W.AreaEdits();
  EXPECT_GT(A.Left, Whole.Left);
  EXPECT_GT(A.Top, Whole.Top);
  EXPECT_LT(A.Right, Whole.Right);
  EXPECT_LT(A.Bottom, Whole.Bottom);
  EXPECT_LT(A.Left, A.Right);
  // The edits show the dragged selection in millimetres of the page.
  const std::vector<TPoint>& P = W.View->SelectionPolygon();
  ASSERT_FALSE(P.empty());
  int L = P[0].X, T = P[0].Y;
  for (const TPoint& Q : P) {
    L = std::min<int>(L, Q.X);
    T = std::min<int>(T, Q.Y);
  }
  EXPECT_NEAR(A.Left, ScanPixelsToMM(L, W.PreviewDpi()), 0.06);
  EXPECT_NEAR(A.Top, ScanPixelsToMM(T, W.PreviewDpi()), 0.06);
  const QPixmap Shot = W.screen()->grabWindow(0, W.x(), W.y(), W.frameGeometry().width(), W.frameGeometry().height());
  const std::filesystem::path Out = std::filesystem::path(VINDRAL_BINARY_DIR) / "app/acquire/scan-window.png";
  EXPECT_TRUE(Shot.save(QString::fromStdString(Out.string())));
}

// Each dialog as it shows on a real display, kept beside the scan window's picture.
TEST(DialogsOnXvfb, ShowTheirControls) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X display";
  const std::filesystem::path Dir = std::filesystem::path(VINDRAL_BINARY_DIR) / "app/acquire";
  TVindral_CaptureDlg Capture;
  Capture.SetSettings({1, 2, "Shift+F4", 5});
  TVindral_TwainDlg Twain;
  Twain.lstSource->addItems({QStringLiteral("test:0"), QStringLiteral("test:1")});
  TVindral_ExportAVIDlg Export;
  Export.SetFolder(VINDRAL_TEST_SOURCE_DIR);
  TVindral_CompressionDlg Compression;
  const std::pair<QWidget*, const char*> Shots[] = {{&Capture, "capture-dialog.png"},
                                                    {&Twain, "source-dialog.png"},
                                                    {&Export, "export-dialog.png"},
                                                    {&Compression, "compression-dialog.png"}};
  for (const auto& [W, Name] : Shots) {
    W->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(W));
    QTest::qWait(100);
    EXPECT_TRUE(W->grab().save(QString::fromStdString((Dir / Name).string()))) << Name;
    W->hide();
  }
}

}  // namespace
}  // namespace vindral
