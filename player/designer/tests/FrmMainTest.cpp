// The designer window in the test's own process: the list and the dialogs
// with their boxes answered by a timer.

#include "player/designer/FrmMain.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTimer>
#include <QTreeWidget>

#include "platform/testing/TestSupport.h"
#include "player/designer/SettingsDialogs.h"
#include "player/designer/tests/DesignerTestSupport.h"

namespace vindral {
namespace {

using designer_testing::MakePicture;
using testing::TestFolder;
using testing::WriteFileBytes;

// Calls Handle with the first visible top-level widget of that class and
// object name (any name when empty) once it shows up.
template <class T>
void WhenShown(const char* Name, std::function<void(T*)> Handle) {
  // The tests call dialogs that block until they are answered, so this must be set up before the
  // call. The timer keeps firing inside the dialog's own event loop and looks for the window every
  // 20 ms.
  auto* Timer = new QTimer(qApp);
  QObject::connect(Timer, &QTimer::timeout, [Timer, Name, Handle] {
    for (QWidget* W : QApplication::topLevelWidgets())
      if (auto* T_ = qobject_cast<T*>(W); T_ && T_->isVisible() && (!*Name || W->objectName() == Name)) {
        // Stopped before Handle runs, so the same window is not handled twice. The deletion is
        // deferred because this code is still running in the timer's own signal.
        Timer->stop();
        Timer->deleteLater();
        Handle(T_);
        // Handle may have closed or destroyed windows, so the rest of the list is not looked at.
        return;
      }
  });
  Timer->start(20);
}

TEST(DesignerWindow, APictureThatCannotBeReadIsNotAddedAndNamed) {
  TfrmMain Form(nullptr);
  const std::string Good = MakePicture("gut.png", 100, 50);
  const std::string Bad = (TestFolder() / "kaputt.jpg").string();
  WriteFileBytes(Bad, "kein Bild");
  // Filled by the handler while AddImages waits for the box, and therefore ready when AddImages
  // returns.
  std::string Told;
  WhenShown<QMessageBox>("", [&](QMessageBox* Box) {
    Told = Box->text().toStdString();
    Box->accept();
  });
  Form.AddImages({Good, Bad, MakePicture("danach.png", 10, 10)});
  EXPECT_EQ(Told, "Bilddatei " + Bad + " kann nicht geladen werden!");
  auto* List = Form.findChild<QTreeWidget*>("lstImages");
  ASSERT_EQ(List->topLevelItemCount(), 1);  // the rest of the choice is not added, as before
  EXPECT_TRUE(Form.Modified());
  // The same file again, in another case, is not added twice.
  Form.AddImages({Good});
  EXPECT_EQ(List->topLevelItemCount(), 1);
}

TEST(DesignerWindow, ThumbnailsAndSizesInTheList) {
  TfrmMain Form(nullptr);
  Form.AddImages({MakePicture("breit.png", 100, 50), MakePicture("hoch.png", 50, 100)});
  auto* List = Form.findChild<QTreeWidget*>("lstImages");
  ASSERT_EQ(List->topLevelItemCount(), 2);
  // The size column holds three lines in one text: width, X and height.
  EXPECT_EQ(List->topLevelItem(0)->text(2).toStdString(), "100\nX\n50");
  EXPECT_EQ(List->topLevelItem(1)->text(5).toStdString(), "Nein");
  EXPECT_EQ(Form.findChild<QLabel*>("lblCount")->text().toStdString(), "2");
}

TEST(DesignerWindow, EditingSeveralEntriesBlanksWhatDiffersAndKeepsItOnOk) {
  // The two entries differ in the description but share the width and the info, so the dialog has
  // both a field to blank and fields to show.
  TPicData A, B;
  A.FileName = "/a.jpg";
  B.FileName = "/b.jpg";
  A.Description = "eins";
  B.Description = "zwei";
  A.DisplayWidth = B.DisplayWidth = 640;
  A.Info = B.Info = "gleich";
  WhenShown<QDialog>("frmEdit", [](QDialog* D) {
    QList<QLabel*> Labels = D->findChildren<QLabel*>();
    bool Various = false;
    // It is enough that one label, anywhere in the dialog, carries the marker.
    for (QLabel* L : Labels) Various |= L->text() == "<Verschiedene>";
    EXPECT_TRUE(Various);
    EXPECT_EQ(D->findChild<QLineEdit*>()->text().toStdString(), "");
    auto* Ok = D->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    // Nothing has been changed yet, so there is nothing to confirm.
    EXPECT_FALSE(Ok->isEnabled());
    // Only the presentation is touched.
    D->findChild<QComboBox*>()->setCurrentIndex(1);
    EXPECT_TRUE(Ok->isEnabled());
    Ok->click();
  });
  ASSERT_TRUE(EditPicData(nullptr, {&A, &B}));
  // The blanked description must not be written back: each entry keeps its own text, while the
  // presentation chosen in the dialog reaches both.
  EXPECT_EQ(A.Description, "eins");
  EXPECT_EQ(B.Description, "zwei");
  EXPECT_TRUE(A.Scale);
  EXPECT_TRUE(B.Scale);
  EXPECT_EQ(A.DisplayWidth, 640);
  EXPECT_EQ(B.Info, "gleich");
}

TEST(DesignerWindow, BackgroundPictureWithoutAFileCannotBeConfirmed) {
  TSlideProject P;
  WhenShown<QDialog>("frmBackground", [](QDialog* D) {
    auto* Ok = D->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    QRadioButton *Color = nullptr, *Image = nullptr;
    // The conditional picks the pointer that is assigned to, so the button labelled "Bild" lands
    // in Image and the other one in Color.
    for (QRadioButton* R : D->findChildren<QRadioButton*>()) (R->text() == "Bild" ? Image : Color) = R;
    EXPECT_TRUE(Ok->isEnabled());
    Image->click();
    // The project names no background file, so choosing the picture blocks Ok until the colour is
    // chosen again.
    EXPECT_FALSE(Ok->isEnabled());
    Color->click();
    EXPECT_TRUE(Ok->isEnabled());
    D->reject();
  });
  // Set after the handler is installed but before the dialog opens; the handler cannot run
  // earlier, as no event loop is active yet.
  P.BackgroundColor = 0x123456;
  EXPECT_FALSE(EditBackgroundSettings(nullptr, P, ""));
  EXPECT_EQ(P.BackgroundColor, 0x123456);  // Cancel changes nothing
}

TEST(DesignerWindow, SlideDialogListsTheEffectsAndKeepsTheChoice) {
  TSlideProject P;
  P.SlideshowType = 77;
  P.SlideshowDelay = 50;  // below the range: brought into it
  WhenShown<QDialog>("frmSlideshow", [](QDialog* D) {
    auto* Effects = D->findChild<QComboBox*>("cbEffect");
    EXPECT_EQ(Effects->count(), 123);
    // The project stores the effect as its index in the list, so the entry must stand at the same
    // position as the stored number.
    EXPECT_EQ(Effects->currentIndex(), 77);
    // Confirmed without touching a field: the delay is still corrected from 50 to 100, and the
    // effect comes back unchanged.
    D->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
  });
  ASSERT_TRUE(EditSlideshowSettings(nullptr, P, ""));
  EXPECT_EQ(P.SlideshowType, 77);
  EXPECT_EQ(P.SlideshowDelay, 100);
}

TEST(DesignerWindow, TitleShadowFollowsTheSize) {
  // Small sizes get no shadow offset at all, so 0 is a valid result.
  EXPECT_EQ(TitleShadowOffset(72), 6);
  EXPECT_EQ(TitleShadowOffset(10), 0);
  EXPECT_EQ(ClampToRange(5, 10, 72), 10);
  EXPECT_EQ(ClampToRange(99, 10, 72), 72);
}

TEST(DesignerWindow, TheListDrawsTheThumbnailCentredInItsCell) {
  TfrmMain Form(nullptr);
  const std::string Red = (TestFolder() / "rot.png").string();
  // A single colour in a lossless format keeps the thumbnail's pixels exactly red after scaling,
  // so they can be compared for equality.
  WriteFileBytes(Red, designer_testing::PngBytes(100, 50, 0xFF0000));
  Form.AddImages({Red, MakePicture("zweites.jpg", 50, 100)});
  Form.resize(900, 500);
  // The cell's rectangle and the grabbed picture need a window that has been laid out.
  Form.show();
  auto* List = Form.findChild<QTreeWidget*>("lstImages");
  ASSERT_EQ(List->topLevelItemCount(), 2);
  const QRect Cell = List->visualRect(List->model()->index(0, 0));
  EXPECT_EQ(Cell.height(), 84);
  const QImage Shot = List->viewport()->grab().toImage();
  // The window's picture is kept only when the variable names a file; the test does not depend on
  // it.
  if (const char* Path = std::getenv("VINDRAL_SCREENSHOT")) Form.grab().save(Path);
  // 80 x 40 at 8 + (110 - 80) / 2 and 1 + (84 - 40) / 2.
  const QPoint Origin(Cell.left() + 23, Cell.top() + 23);
  // The first two points lie one pixel inside opposite corners of the 80 x 40 thumbnail. The third
  // is just below it, in row 41, and must show the background.
  EXPECT_EQ(Shot.pixelColor(Origin + QPoint(1, 1)), QColor(255, 0, 0));
  EXPECT_EQ(Shot.pixelColor(Origin + QPoint(78, 38)), QColor(255, 0, 0));
  EXPECT_NE(Shot.pixelColor(Origin + QPoint(1, 41)), QColor(255, 0, 0));
}

TEST(DesignerWindow, SortingKeepsTheSelectionOnItsPictures) {
  TfrmMain Form(nullptr);
  Form.AddImages({MakePicture("b.jpg", 10, 10), MakePicture("C.jpg", 10, 10), MakePicture("a.jpg", 10, 10)});
  auto* List = Form.findChild<QTreeWidget*>("lstImages");
  ASSERT_EQ(List->topLevelItemCount(), 3);
  List->topLevelItem(0)->setSelected(true);  // b
  List->topLevelItem(1)->setSelected(true);  // C
  // Emitting the header's signal stands for a click on that column.
  emit List->header()->sectionClicked(2);
  std::vector<bool> Selected;
  // Read by row after sorting. An order that respects case would put C first and give true, false,
  // true.
  for (int I = 0; I < 3; ++I) Selected.push_back(List->topLevelItem(I)->isSelected());
  // a, b, C: the two pictures stay selected in their new rows.
  EXPECT_EQ(Selected, (std::vector<bool>{false, true, true}));
  EXPECT_TRUE(List->topLevelItem(0)->toolTip(1).endsWith("/a.jpg"));
}

TEST(DesignerWindow, AClickOnTheDrawnCheckBoxTogglesIt) {
  TfrmMain Form(nullptr);
  Form.AddImages({MakePicture("eins.jpg", 10, 10)});
  Form.resize(900, 500);
  Form.show();
  auto* List = Form.findChild<QTreeWidget*>("lstImages");
  ASSERT_EQ(List->topLevelItemCount(), 1);
  // A newly added picture starts checked, so one click must clear it.
  ASSERT_EQ(List->topLevelItem(0)->checkState(0), Qt::Checked);
  // The style is asked where it draws the box, so the click hits it under any look. It needs the
  // cell's rectangle and the flag that the cell has a check box.
  QStyleOptionViewItem Option;
  Option.initFrom(List);
  Option.rect = List->visualRect(List->model()->index(0, 0));
  Option.features |= QStyleOptionViewItem::HasCheckIndicator;
  const QPoint At = List->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &Option, List).center();
  // A click takes both events, and on release the left button no longer counts as held. They go to
  // the viewport because that is where an item view receives its mouse events.
  for (QEvent::Type Type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent Click(Type, QPointF(At), List->viewport()->mapToGlobal(QPointF(At)), Qt::LeftButton,
                      Type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    // Handled before the call returns, so the state can be checked right after the loop.
    QApplication::sendEvent(List->viewport(), &Click);
  }
  EXPECT_EQ(List->topLevelItem(0)->checkState(0), Qt::Unchecked);
}

}  // namespace
}  // namespace vindral
