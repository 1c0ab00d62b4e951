// The open dialog on a real X display with the toolkit's German texts: a
// full path typed into the name box and Return opens that file.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "ShellTestSupport.h"
#include "TestSupport.h"
#include "app/shell/Main.h"
#include "foundation/controls/DesktopLook.h"

namespace vindral {
namespace {

using namespace ::vindral::testing;

// Opens a picture through the toolkit's own file dialog, typing as a user would, and checks the
// German button texts on the way. The handler given to OnNextDialog runs while the dialog is up,
// so it must be set before the open action is triggered; it stores what it saw in local variables,
// and the expectations follow once the dialog is gone. Platforms other than xcb skip.
TEST(GermanFileDialogOnTheXDisplay, TypedFullPathAndReturnOpensTheFile) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs a real X display";
  ASSERT_TRUE(InstallToolkitTranslations(*qApp));
  UseStandardIcons();
  // The file lies elsewhere than where the dialog starts.
  const std::filesystem::path Folder = TestFolder() / "anderswo";
  std::filesystem::create_directories(Folder);
  const std::filesystem::path Picture = MakeImage("anderswo/urlaub.png", 40, 30);
  auto Main = MakeMain();
  QString Accept, Cancel, Typed;
  bool StillOpen = true;
  OnNextDialog([&](QDialog* D) {
    auto* F = qobject_cast<QFileDialog*>(D);
    if (!F) return false;
    // These are the object names inside Qt's own dialog; a native one has no such children, and
    // the handler gives up.
    auto* Edit = F->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* Box = F->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    if (!Edit || !Box) return false;
    Accept = Box->button(QDialogButtonBox::Open) ? Box->button(QDialogButtonBox::Open)->text() : QString();
    Cancel = Box->button(QDialogButtonBox::Cancel) ? Box->button(QDialogButtonBox::Cancel)->text() : QString();
    F->activateWindow();
    Edit->setFocus();
    QTest::qWait(200);
    QTest::keyClicks(Edit, QString::fromStdString(Picture.string()), Qt::NoModifier, 5);
    Typed = Edit->text();
    QTest::qWait(300);
    if (const char* Shots = std::getenv("VINDRAL_SCREENSHOTS"))
      F->screen()->grabWindow(0).save(QString::fromLocal8Bit(Shots) + QStringLiteral("/file-dialog.png"));
    // Return goes to whatever holds the focus, as a real key would, with the name box as the
    // fallback.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : Edit, Qt::Key_Return);
    QTest::qWait(300);
    StillOpen = F->isVisible();
    return !StillOpen;
  });
  Main->actFileOpen->trigger();
  Settle(200);
  EXPECT_EQ(Typed.toStdString(), Picture.string());
  EXPECT_FALSE(StillOpen) << "Return left the dialog open";
  // Button texts may carry an ampersand for the shortcut key, which is no part of the word.
  EXPECT_EQ(Accept.remove(QLatin1Char('&')).toStdString(), "Öffnen");
  EXPECT_EQ(Cancel.remove(QLatin1Char('&')).toStdString(), "Abbrechen");
  ASSERT_EQ(Main->MdiArea()->subWindowList().size(), 1);
}

}  // namespace
}  // namespace vindral
