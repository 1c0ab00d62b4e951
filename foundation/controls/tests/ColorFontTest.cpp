/*
 * Tests the colour combo, the font combo and the gamma panel by driving real widgets with
 * simulated mouse and key input and checking selection, labels, layout and painted pixels. Tests
 * that need the pointer put the control into a TestWindow and call ShowActive before sending
 * input. Colours are TColor numbers with red in the low byte, so 0xFF0000 is blue. The order of
 * steps matters, as later checks build on the list or counters the earlier ones left.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QMenu>
#include <QScreen>
#include <QSignalSpy>

#include "ControlTestSupport.h"
#include "foundation/controls/GammaPanel.h"
#include "foundation/controls/QHColorEdit.h"
#include "foundation/controls/QHEditFBox.h"
#include "foundation/controls/QHFontEdit.h"

using namespace vindral;
using vindral::testing::AnswerColorDialog;
using vindral::testing::PixelColor;
using vindral::testing::TestWindow;

namespace {

// Clicks an item of an open combo list.
void ClickItem(QComboBox& combo, int row) {
  // The popup has to be open already. The events go to the viewport, the widget whose coordinates
  // visualRect uses.
  QAbstractItemView* view = combo.view();
  const QRect r = view->visualRect(view->model()->index(row, 0));
  // A missing row gives an invalid rectangle. The assertion then leaves only this helper; the
  // calling test goes on.
  ASSERT_TRUE(r.isValid());
  QTest::mouseMove(view->viewport(), r.center());
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
}

}  // namespace

TEST(QHColorEdit, ListsTheStandardColoursAndSelectsNothing) {
  TQHColorEdit edit;
  ASSERT_EQ(edit.count(), 18);
  EXPECT_EQ(edit.itemText(0), "000000");
  EXPECT_EQ(edit.itemText(1), "000080");
  EXPECT_EQ(edit.itemText(9), "0000FF");
  EXPECT_EQ(edit.itemText(17), "FFFFFF");
  EXPECT_EQ(edit.ItemColor(12), 0xFF0000);
  EXPECT_EQ(edit.ItemIndex(), -1);
  EXPECT_EQ(edit.Selection(), clNone);
  EXPECT_FALSE(edit.isEditable());
  edit.SetStyle(csDropDown);  // stays a drawn list
  EXPECT_FALSE(edit.isEditable());

  const struct {
    TColorText Kind;
    const char* Text;
  } texts[] = {{ctNone, ""},
               {ctNumeric, "128"},
               {ctHex, "000080"},
               {ctRGBNumeric, "R:128 G:0 B:0"},
               {ctRGBHex, "R:80 G:00 B:00"}};
  // The existing entries change their text with each kind: 0x000080 reads as 128 in decimal and as
  // red 128, or hex 80, in the split forms.
  for (const auto& t : texts) {
    edit.SetColorText(t.Kind);
    EXPECT_EQ(edit.itemText(1), t.Text);
  }
  // Custom colours drop the 18 standard entries; the dialog entry added afterwards is the only one
  // and is not selected by itself.
  edit.SetCustomColors(true);
  EXPECT_EQ(edit.count(), 0);
  edit.SetColorDialog(true);
  ASSERT_EQ(edit.count(), 1);
  EXPECT_EQ(edit.itemText(0), "Weitere...");
  EXPECT_EQ(edit.ItemIndex(), -1);
}

TEST(QHColorEdit, SelectionFindsOrAddsTheColour) {
  TQHColorEdit edit;
  edit.SetSelection(0x00FFFF);
  EXPECT_EQ(edit.ItemIndex(), 11);
  EXPECT_EQ(edit.LastIndex(), 11);
  edit.SetSelection(0xC0C0C0);  // the first of the two silvers
  EXPECT_EQ(edit.ItemIndex(), 8);
  // Not in the list, so it is appended: 18 entries become 19 and the new one has index 18.
  edit.SetSelection(0x123456);
  EXPECT_EQ(edit.count(), 19);
  EXPECT_EQ(edit.ItemIndex(), 18);
  EXPECT_EQ(edit.itemText(18), "123456");

  edit.SetColorDialog(true);
  EXPECT_EQ(edit.itemText(19), "Weitere...");
  // The dialog entry must stay last: the new colour takes its index 19 and pushes it to 20.
  edit.SetSelection(0x654321);
  EXPECT_EQ(edit.ItemIndex(), 19);  // just before "Weitere..."
  EXPECT_EQ(edit.itemText(20), "Weitere...");
  EXPECT_EQ(edit.Selection(), 0x654321);
  edit.SetSelection(clMoreColors);  // ignored
  EXPECT_EQ(edit.Selection(), 0x654321);
  edit.SetSelection(clNone);
  EXPECT_EQ(edit.ItemIndex(), -1);
  edit.SetColorDialog(false);
  EXPECT_EQ(edit.count(), 20);
}

TEST(QHColorEdit, ChoosingWithTheMouseAndTheColourDialog) {
  TestWindow window;
  TQHColorEdit edit(&window);
  edit.resize(160, 24);
  edit.SetColorDialog(true);
  edit.SetSelection(0x000080);
  ASSERT_TRUE(window.ShowActive());
  std::vector<TColor> changes;
  // Set after the first selection, so the list of changes holds only what the mouse does.
  edit.OnChange = [&](QObject*) { changes.push_back(edit.Selection()); };

  edit.showPopup();
  ClickItem(edit, 12);
  EXPECT_EQ(edit.Selection(), 0xFF0000);
  EXPECT_EQ(edit.LastIndex(), 12);

  // "Weitere..." opens the dialog with the last colour; cancelling restores it.
  AnswerColorDialog(QColor(1, 2, 3), false);
  edit.showPopup();
  ClickItem(edit, 18);
  EXPECT_EQ(edit.ItemIndex(), 12);
  EXPECT_EQ(edit.Selection(), 0xFF0000);

  // The answer is arranged before the click that opens the dialog. Cancelling added nothing, so
  // "Weitere..." is still row 18; accepting inserts the colour there and pushes the entry to 19.
  // QColor(1, 2, 3) becomes 0x030201, with blue in the high byte.
  AnswerColorDialog(QColor(1, 2, 3), true);
  edit.showPopup();
  ClickItem(edit, 18);
  EXPECT_EQ(edit.Selection(), 0x030201);
  EXPECT_EQ(edit.ItemIndex(), 18);
  EXPECT_EQ(edit.itemText(19), "Weitere...");
  EXPECT_EQ(changes, (std::vector<TColor>{0xFF0000, 0x030201}));
}

TEST(QHColorEdit, DrawsSwatchAndText) {
  TestWindow window;
  TQHColorEdit edit(&window);
  edit.resize(180, 26);
  edit.SetSelection(0x0000FF);
  ASSERT_TRUE(window.ShowActive());
  const QImage image = edit.grab().toImage();
  int red = 0;
  // Counts pure red on the middle row only. The upper limit keeps room for six wide letters plus 6
  // pixels, so a swatch painted across the whole item would fail.
  for (int x = 0; x < image.width(); ++x)
    if (image.pixelColor(x, image.height() / 2) == QColor(255, 0, 0)) ++red;
  EXPECT_GT(red, 40);  // the swatch fills most of the item
  EXPECT_LT(red, image.width() - edit.fontMetrics().horizontalAdvance("DDDDDD") - 6);
}

TEST(QHFontEdit, ListsTheInstalledFontsAndMovesChoicesToTheTop) {
  const QStringList families = QFontDatabase::families();
  ASSERT_GE(families.size(), 3) << "needs three installed font families";
  TestWindow window;
  TQHFontEdit edit(&window);
  edit.resize(200, 24);
  EXPECT_EQ(edit.count(), families.size());
  EXPECT_EQ(edit.FontName(), "MS Sans Serif");
  // Holds whether or not the default font is installed: findText gives -1 for a missing one, and
  // the box must then select nothing.
  EXPECT_EQ(edit.ItemIndex(), edit.findText("MS Sans Serif", Qt::MatchFixedString));
  // UsedCount is the index of the last used font, not a number of fonts: -1 for none, 0 after one
  // choice, 1 after two.
  EXPECT_EQ(edit.UsedCount(), -1);
  ASSERT_TRUE(window.ShowActive());
  QSignalSpy chosen(&edit, &TQHFontEdit::FontNameChanged);

  const QString third = edit.itemText(2);
  edit.showPopup();
  EXPECT_TRUE(edit.Preview()->isVisible());
  EXPECT_FALSE(edit.Preview()->isActiveWindow());
  EXPECT_EQ(edit.Preview()->size(), QSize(300, 75));
  EXPECT_EQ(edit.Preview()->pos(), edit.mapToGlobal(QPoint(edit.width(), edit.height())));
  ClickItem(edit, 2);
  QTest::qWait(0);
  EXPECT_FALSE(edit.Preview()->isVisible());
  EXPECT_EQ(edit.FontName(), third);
  EXPECT_EQ(edit.itemText(0), third);
  EXPECT_EQ(edit.ItemIndex(), 0);
  EXPECT_EQ(edit.UsedCount(), 0);
  EXPECT_EQ(chosen.count(), 1);

  // Choosing it again keeps the divider where it is.
  edit.showPopup();
  ClickItem(edit, 0);
  QTest::qWait(0);
  EXPECT_EQ(edit.itemText(0), third);
  EXPECT_EQ(edit.UsedCount(), 0);

  // A second font joins the block of used fonts.
  const QString other = edit.itemText(2);
  edit.showPopup();
  ClickItem(edit, 2);
  QTest::qWait(0);
  EXPECT_EQ(edit.itemText(0), other);
  EXPECT_EQ(edit.itemText(1), third);
  EXPECT_EQ(edit.UsedCount(), 1);
  EXPECT_EQ(edit.count(), families.size());

  // The keys step through the closed box without reordering it.
  edit.setFocus();
  // From index 0 the first key reaches the font at 1 and the second the one at 2. If each step
  // moved its font to the top, the keys would only swap the first two for ever.
  QTest::keyClick(&edit, Qt::Key_Down);
  EXPECT_EQ(edit.FontName(), third);
  QTest::keyClick(&edit, Qt::Key_Down);
  EXPECT_EQ(edit.ItemIndex(), 2);
  EXPECT_EQ(edit.itemText(0), other);
}

TEST(QHFontEdit, PreviewShowsTheFontUnderTheCursor) {
  TestWindow window;
  TQHFontEdit edit(&window);
  edit.resize(200, 24);
  ASSERT_TRUE(window.ShowActive());
  edit.SetPopUpWidth(250);
  edit.showPopup();
  QAbstractItemView* view = edit.view();
  const QRect r = view->visualRect(view->model()->index(1, 0));
  // Moving without a click is enough: the preview follows the row under the pointer before
  // anything is chosen.
  QTest::mouseMove(view->viewport(), r.center());
  QLabel* panel = edit.Preview()->Panel();
  EXPECT_EQ(panel->font().family(), edit.itemText(1));
  EXPECT_EQ(panel->text(), "AaBbYyZz");
  EXPECT_TRUE(panel->font().bold());
  EXPECT_EQ(panel->font().pixelSize(), 32);
  EXPECT_EQ(edit.Preview()->width(), 250);
  edit.SetPreviewText("Vindral");
  EXPECT_EQ(panel->text(), "Vindral");
  edit.hidePopup();
  EXPECT_FALSE(edit.Preview()->isVisible());
}

TEST(QHFontEdit, PreviewMovesToTheOtherSideAtTheScreensEdges) {
  TestWindow window;
  TQHFontEdit edit(&window);
  edit.resize(200, 24);
  const QRect screen = window.screen()->availableGeometry();
  window.resize(220, 40);
  // Leaves about 30 pixels to the right of the 200 pixel box and about 36 below its 24 pixel
  // height, too little for a preview of 300 by 75, so both directions have to flip.
  window.move(screen.right() - 230, screen.bottom() - 60);
  ASSERT_TRUE(window.ShowActive());
  edit.showPopup();
  const QRect box(edit.mapToGlobal(QPoint(0, 0)), edit.size());
  const QRect preview = edit.Preview()->geometry();
  // QRect::right() is the last pixel inside, left + width - 1, so one less than box.left() means
  // the two touch without overlapping; bottom works the same way.
  EXPECT_EQ(preview.right(), box.left() - 1);
  EXPECT_EQ(preview.bottom(), box.top() - 1);
  edit.hidePopup();
}

TEST(QHFontEdit, FontNameSelectsOrSelectsNothing) {
  TQHFontEdit edit;
  const QString last = edit.itemText(edit.count() - 1);
  edit.SetFontName(last);
  EXPECT_EQ(edit.ItemIndex(), 0);
  EXPECT_EQ(edit.itemText(0), last);
  EXPECT_EQ(edit.UsedCount(), 0);
  edit.SetFontName("Not Installed Sans");
  EXPECT_EQ(edit.ItemIndex(), -1);
  EXPECT_EQ(edit.FontName(), "Not Installed Sans");
  // The box does not look empty: it shows the name it was given.
  EXPECT_EQ(edit.placeholderText(), "Not Installed Sans");
  edit.SetFontName(last);
  EXPECT_EQ(edit.placeholderText(), "");
  // With moving off, the font is selected where it stands: index 1 stays 1.
  edit.SetMoveUsedToTop(false);
  const QString second = edit.itemText(1);
  edit.SetFontName(second);
  EXPECT_EQ(edit.ItemIndex(), 1);
}

TEST(GammaPanel, PreviewFollowsThePointer) {
  TestWindow window;
  TGammaPanel panel(&window);
  EXPECT_EQ(panel.size(), QSize(60, 235));
  ASSERT_TRUE(window.ShowActive());
  TGammaRampImage* ramp = panel.RampImage();
  QTest::mouseMove(ramp, QPoint(22, 0));
  EXPECT_EQ(panel.PreviewColor(), 0x0000FA);
  EXPECT_EQ(panel.RedLabel()->text(), "R 250");
  EXPECT_EQ(panel.GreenLabel()->text(), "G 0");
  EXPECT_EQ(panel.BlueLabel()->text(), "B 0");
  EXPECT_EQ(panel.PreviewBox()->Caption(), "");
  EXPECT_EQ(PixelColor(panel.PreviewBox(), QPoint(15, 15)), 0x0000FA);

  // x 2 lies in the margin left of the inner panels, which start at x 5, so there is no colour:
  // -1, shown as "Kein" on grey.
  QTest::mouseMove(&panel, QPoint(2, 150));
  EXPECT_EQ(panel.PreviewColor(), -1);
  EXPECT_EQ(panel.PreviewBox()->Caption(), "Kein");
  EXPECT_EQ(panel.RedLabel()->text(), "R - - -");
  EXPECT_EQ(PixelColor(panel.PreviewBox(), QPoint(3, 3)), clGray);

  panel.SetFirstColor(0x102030);
  QTest::mouseMove(panel.FirstSwatch(), QPoint(3, 3));
  // The low byte 0x30 is 48, the number on the red label; further down, 0x56 gives 86 for red and
  // 0x12 gives 18 for blue.
  EXPECT_EQ(panel.PreviewColor(), 0x102030);
  EXPECT_EQ(panel.RedLabel()->text(), "R 48");
  QTest::mouseMove(panel.SecondSwatch(), QPoint(25, 25));
  EXPECT_EQ(panel.PreviewColor(), clWhite);
  QTest::mouseMove(panel.SwapLabel(), QPoint(1, 1));
  EXPECT_EQ(panel.PreviewColor(), -1);
  // A document window shows the pixel under its pointer.
  panel.ShowPreviewColor(0x123456);
  EXPECT_EQ(panel.RedLabel()->text(), "R 86");
  EXPECT_EQ(panel.BlueLabel()->text(), "B 18");
  EXPECT_EQ(PixelColor(panel.PreviewBox(), QPoint(15, 15)), 0x123456);
  panel.ShowPreviewColor(-1);
  EXPECT_EQ(panel.PreviewBox()->Caption(), "Kein");
  // The ramp: black at the left, white at the right, the hue turning downwards.
  const QImage& picture = ramp->Picture();
  EXPECT_EQ(picture.size(), QSize(45, 96));
  EXPECT_EQ(picture.pixelColor(0, 50), QColor(0, 0, 0));
  EXPECT_EQ(picture.pixelColor(44, 50), QColor(255, 255, 255));
  // The hue runs through 96 rows, a third of the circle every 32: red at row 0, green at 32, blue
  // at 64.
  EXPECT_EQ(picture.pixelColor(22, 32), QColor(0, 250, 0));
  EXPECT_EQ(picture.pixelColor(22, 64), QColor(0, 0, 250));
}

TEST(GammaPanel, PressesOnTheRampPickColours) {
  TestWindow window;
  TGammaPanel panel(&window);
  ASSERT_TRUE(window.ShowActive());
  int changes = 0;
  panel.OnChange = [&](QObject* sender) {
    EXPECT_EQ(sender, &panel);
    ++changes;
  };
  TGammaRampImage* ramp = panel.RampImage();
  QTest::mouseClick(ramp, Qt::LeftButton, Qt::NoModifier, QPoint(22, 32));
  EXPECT_EQ(panel.FirstColor(), 0x00FA00);
  EXPECT_EQ(changes, 1);
  QTest::mouseClick(ramp, Qt::RightButton, Qt::NoModifier, QPoint(44, 10));
  EXPECT_EQ(panel.SecondColor(), 0xFFFFFF);
  EXPECT_EQ(changes, 2);
  QTest::mouseClick(ramp, Qt::RightButton, Qt::NoModifier, QPoint(22, 64));
  EXPECT_EQ(panel.SecondColor(), 0xFA0000);

  panel.SetUseSecondColor(false);
  EXPECT_FALSE(panel.SecondSwatch()->isVisible());
  EXPECT_FALSE(panel.SwapLabel()->isVisible());
  EXPECT_EQ(panel.FirstSwatch()->size(), QSize(42, 42));
  changes = 0;
  // The press still calls OnChange though the second colour is kept, so a listener can't take a
  // call as proof of a new colour.
  QTest::mouseClick(ramp, Qt::RightButton, Qt::NoModifier, QPoint(22, 32));
  EXPECT_EQ(panel.SecondColor(), 0xFA0000);  // unchanged
  EXPECT_EQ(changes, 1);                     // but reported
  QTest::mouseClick(ramp, Qt::MiddleButton, Qt::NoModifier, QPoint(22, 32));
  EXPECT_EQ(changes, 2);
  panel.SetUseSecondColor(true);
  EXPECT_EQ(panel.FirstSwatch()->size(), QSize(30, 30));
}

TEST(GammaPanel, SwatchesOpenTheColourDialogAndSwap) {
  TestWindow window;
  TGammaPanel panel(&window);
  panel.SetFirstColor(0x000080);
  ASSERT_TRUE(window.ShowActive());
  int changes = 0;
  panel.OnChange = [&](QObject*) { ++changes; };

  AnswerColorDialog(QColor(10, 20, 30), false);
  QTest::mouseClick(panel.FirstSwatch(), Qt::LeftButton);
  EXPECT_EQ(panel.FirstColor(), 0x000080);
  // OnChange comes even after a cancel, and the dialog keeps the colour that was set in it.
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(panel.PickDialog()->currentColor(), QColor(10, 20, 30));

  AnswerColorDialog(QColor(10, 20, 30), true);
  QTest::mouseClick(panel.SecondSwatch(), Qt::LeftButton, Qt::NoModifier, QPoint(25, 25));
  EXPECT_EQ(panel.SecondColor(), 0x1E140A);
  EXPECT_EQ(changes, 2);
  // The right button on a swatch neither picks nor reports; the count stays at 2.
  QTest::mouseClick(panel.FirstSwatch(), Qt::RightButton);
  EXPECT_EQ(changes, 2);

  QTest::mouseClick(panel.SwapLabel(), Qt::LeftButton);
  EXPECT_EQ(panel.FirstColor(), 0x1E140A);
  EXPECT_EQ(panel.SecondColor(), 0x000080);
  EXPECT_EQ(panel.FirstSwatch()->BrushColor(), 0x1E140A);
  EXPECT_EQ(changes, 3);
  panel.SetFirstColor(0x1E140A);  // the same colour still reports
  EXPECT_EQ(changes, 4);
}

TEST(GammaPanel, PopupMenuServesTheInnerPanelsButNotTheRamp) {
  TestWindow window;
  TGammaPanel panel(&window);
  QMenu menu;
  menu.addAction(QStringLiteral("Farben zurücksetzen"));
  panel.SetPopupMenu(&menu);
  ASSERT_TRUE(window.ShowActive());
  // Sends the context-menu event straight to the widget, with local and global position. sendEvent
  // returns after delivery, so the menu can be checked on the next line; it has to be hidden again
  // before the next case.
  auto contextMenu = [](QWidget* w, QPoint at) {
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, w->mapToGlobal(at));
    QApplication::sendEvent(w, &event);
  };
  contextMenu(panel.PreviewBox(), QPoint(5, 5));
  EXPECT_TRUE(menu.isVisible());
  menu.hide();
  contextMenu(panel.SwatchPanel(), QPoint(47, 2));
  EXPECT_TRUE(menu.isVisible());
  menu.hide();
  const TColor second = panel.SecondColor();
  // The right button picks a colour on the ramp, so no menu may open there. Row 32 is green, which
  // differs from the white second colour the panel starts with.
  QTest::mouseClick(panel.RampImage(), Qt::RightButton, Qt::NoModifier, QPoint(22, 32));
  contextMenu(panel.RampImage(), QPoint(22, 32));
  EXPECT_FALSE(menu.isVisible());
  EXPECT_NE(panel.SecondColor(), second);  // the right button picked the second colour
}

TEST(GammaPanel, OrientationSetsTheLayout) {
  TGammaPanel panel;
  EXPECT_EQ(panel.SwatchPanel()->pos(), QPoint(5, 105));
  EXPECT_EQ(panel.PreviewPanel()->pos(), QPoint(5, 155));
  panel.SetOrientation(gpoHorizontal);
  EXPECT_EQ(panel.size(), QSize(110, 135));
  // Both panels move 50 to the right and 100 up, from under the ramp to beside it, while the ramp
  // panel sits at (5, 5).
  EXPECT_EQ(panel.SwatchPanel()->pos(), QPoint(55, 5));
  EXPECT_EQ(panel.PreviewPanel()->pos(), QPoint(55, 55));
  EXPECT_EQ(panel.RampPanel()->pos(), QPoint(5, 5));
  EXPECT_EQ(panel.RampImage()->geometry(), QRect(2, 2, 45, 96));
  EXPECT_EQ(panel.BevelInner(), bvRaised);
  EXPECT_EQ(panel.BevelOuter(), bvLowered);
}
