// The layer band: the rows of a three-layer document, copies, the delete
// warnings, the drag rules, visibility and renaming in place.

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QTreeWidget>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "ShellTestSupport.h"
#include "app/shell/Child.h"
#include "app/shell/LayerBand.h"
#include "app/shell/Main.h"
#include "foundation/controls/QHNumEdit.h"

namespace vindral {
namespace {

using namespace ::vindral::testing;

// Each test starts with a background and two added layers, the upper one current. Rows run
// opposite to layer indices: with three layers, Row(0) is Layer(2), Row(1) is Layer(1) and Row(2)
// is the background, Layer(0).
class LayerBandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    M = MakeMain();
    D = M->CreateChild();
    D->show();
    D->NewDocument(40, 30, 72, 0xFFFFFF);
    M->ActiveFormChanged();
    Band = M->LayerBand();
    M->actLayerNew->trigger();
    M->actLayerNew->trigger();
  }
  // Adding layers marks the document modified; the flag is cleared here, while M still exists,
  // since fixture members are destroyed only after TearDown. D is null if SetUp stopped early.
  void TearDown() override {
    if (D) D->SetModified(false);
  }
  QStringList Names() const {
    QStringList L;
    for (int I = 0; I < Band->Tree()->topLevelItemCount(); ++I) L << Band->Tree()->topLevelItem(I)->text(0);
    return L;
  }
  QTreeWidgetItem* Row(int I) const { return Band->Tree()->topLevelItem(I); }

  // Owns the main window; D and Band are plain pointers obtained through it and are not deleted
  // here.
  std::unique_ptr<TVindral_Main> M;
  TVindral_Child* D = nullptr;
  TLayerBand* Band = nullptr;
};

TEST_F(LayerBandTest, ListsTheLayersFromTheTopWithTheBackgroundInItalics) {
  EXPECT_EQ(Names(), (QStringList{"Ebene 2", "Ebene 1", "Hintergrund"}));
  EXPECT_TRUE(Row(2)->font(0).italic());
  EXPECT_FALSE(Row(0)->font(0).italic());
  EXPECT_EQ(Band->Tree()->currentItem(), Row(0));
  EXPECT_EQ(Row(0)->text(1), QStringLiteral("255"));
  EXPECT_TRUE(D->Modified());
  // New layers are transparent.
  EXPECT_EQ(D->View()->Layer(2)->Bitmap()->GetAlphaChannel()->GetByte(3, 3), 0);
}

// The name column takes the room the band has: no layer name is cut, the
// transparency column keeps room for "255".
TEST_F(LayerBandTest, NamesAreNotCutShort) {
  QTreeWidget* Tree = Band->Tree();
  Tree->resize(220, 120);
  Settle();
  // The background row's italic font measures all the names, with 8 pixels added to each width.
  const QFontMetrics Metrics(Row(2)->font(0));
  for (int I = 0; I < Tree->topLevelItemCount(); ++I)
    EXPECT_GE(Tree->columnWidth(0), Metrics.horizontalAdvance(Row(I)->text(0)) + 8) << Row(I)->text(0).toStdString();
  EXPECT_GE(Tree->columnWidth(1), Tree->fontMetrics().horizontalAdvance(QStringLiteral("255")));
  EXPECT_LE(Tree->columnWidth(0) + Tree->columnWidth(1), Tree->viewport()->width() + 1);
}

TEST_F(LayerBandTest, CopyGoesOnTopSelected) {
  Band->Tree()->setCurrentItem(Row(1));
  EXPECT_EQ(D->View()->CurrentLayerIndex(), 1);
  // The copy takes the image and its alpha, not the transparency.
  D->View()->Layer(1)->SetTransparency(100);
  M->actLayerClone->trigger();
  EXPECT_EQ(D->View()->Layer(3)->Transparency(), 255);
  EXPECT_EQ(Names(), (QStringList{"Ebene 1 Kopie", "Ebene 2", "Ebene 1", "Hintergrund"}));
  EXPECT_EQ(Band->Tree()->currentItem(), Row(0));
  // The copy goes to the top of the stack, not directly above its source: Layer(1) is copied to
  // index 3, past "Ebene 2" at index 2.
  EXPECT_EQ(D->View()->CurrentLayerIndex(), 3);
}

// Each block has its own TBoxAnswers, so Texts() is compared with the messages of that block
// alone.
TEST_F(LayerBandTest, DeleteWarnsAndAsks) {
  {
    // The background layer stays.
    TBoxAnswers Answers({QMessageBox::Ok});
    Band->Tree()->setCurrentItem(Row(2));
    M->actLayerDelete->trigger();
    Settle();
    EXPECT_EQ(Answers.Texts(), QStringList{QStringLiteral("Die Hintergrundebene kann nicht gelöscht werden!")});
  }
  {
    TBoxAnswers Answers({QMessageBox::No});
    Band->Tree()->setCurrentItem(Row(0));
    M->actLayerDelete->trigger();
    Settle();
    EXPECT_EQ(Answers.Texts(), QStringList{QStringLiteral("Aktuelle Ebene löschen?")});
    EXPECT_EQ(Names().size(), 3);
  }
  {
    // Two answers for two deletions. Nothing is selected in between: after "Ebene 2" goes, index 1
    // is current, so the second trigger removes "Ebene 1".
    TBoxAnswers Answers({QMessageBox::Yes, QMessageBox::Yes});
    M->actLayerDelete->trigger();
    Settle();
    EXPECT_EQ(Names(), (QStringList{"Ebene 1", "Hintergrund"}));
    EXPECT_EQ(D->View()->CurrentLayerIndex(), 1);
    M->actLayerDelete->trigger();
    Settle();
  }
  EXPECT_EQ(Names(), (QStringList{"Hintergrund"}));
  TBoxAnswers Answers({QMessageBox::Ok});
  M->actLayerDelete->trigger();
  Settle();
  // The remaining layer is also the background, yet the last-layer message appears, so that case
  // takes precedence over the background warning.
  EXPECT_EQ(Answers.Texts(), QStringList{QStringLiteral("Die letzte Ebene kann nicht gelöscht werden!")});
}

TEST_F(LayerBandTest, DragsAreRefusedOntoAndFromTheBackground) {
  EXPECT_FALSE(Band->CanDragRow(Row(2)));
  EXPECT_TRUE(Band->CanDragRow(Row(0)));
  EXPECT_FALSE(Band->CanDropOn(Row(0), Row(2)));
  EXPECT_FALSE(Band->CanDropOn(Row(0), Row(0)));
  EXPECT_FALSE(Band->CanDropOn(Row(0), nullptr));
  EXPECT_TRUE(Band->CanDropOn(Row(0), Row(1)));
  // The pointer is kept across the drop: finding the same address at index 1 shows that the layer
  // object itself moved down from index 2 and was not recreated.
  TPxLayer* Top = D->View()->Layer(2);
  Band->DropOn(Row(0), Row(1));
  EXPECT_EQ(Names(), (QStringList{"Ebene 1", "Ebene 2", "Hintergrund"}));
  EXPECT_EQ(D->View()->Layer(1), Top);
}

TEST_F(LayerBandTest, TheCurrentLayerStaysVisibleAndSelectingShowsAHiddenOne) {
  Row(1)->setCheckState(0, Qt::Unchecked);
  EXPECT_FALSE(D->View()->Layer(1)->Visible());
  // Row(0) is the current layer, so its check mark comes back and the layer stays visible, unlike
  // Row(1) above.
  Row(0)->setCheckState(0, Qt::Unchecked);
  EXPECT_EQ(Row(0)->checkState(0), Qt::Checked);
  EXPECT_TRUE(D->View()->Layer(2)->Visible());
  Band->Tree()->setCurrentItem(Row(1));
  EXPECT_TRUE(D->View()->Layer(1)->Visible());
  EXPECT_EQ(Row(1)->checkState(0), Qt::Checked);
}

TEST_F(LayerBandTest, RenameInPlaceWithEnterAndEsc) {
  QTreeWidget* T = Band->Tree();
  T->setFocus();
  T->setCurrentItem(Row(1));
  T->editItem(Row(1), 0);
  // The in-place editor is reached through the keyboard focus; the assertion ends the test before
  // a null editor could be typed into.
  auto* Edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_NE(Edit, nullptr);
  Edit->selectAll();
  QTest::keyClicks(Edit, QStringLiteral("Himmel"));
  QTest::keyClick(Edit, Qt::Key_Return);
  Settle();
  EXPECT_EQ(D->LayerNameAt(1), "Himmel");
  EXPECT_EQ(Row(1)->text(0), QStringLiteral("Himmel"));
  // Enter moves on to the next row.
  EXPECT_EQ(T->currentItem(), Row(2));

  T->setCurrentItem(Row(0));
  T->editItem(Row(0), 0);
  // The editor is fetched again because the first one was closed by Enter. Escape then drops the
  // typed text, so the name remains "Ebene 2".
  Edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_NE(Edit, nullptr);
  QTest::keyClicks(Edit, QStringLiteral("xyz"));
  QTest::keyClick(Edit, Qt::Key_Escape);
  Settle();
  EXPECT_EQ(D->LayerNameAt(2), "Ebene 2");

  // The background layer's name cannot be edited.
  T->editItem(Row(2), 0);
  EXPECT_EQ(qobject_cast<QLineEdit*>(QApplication::focusWidget()), nullptr);
}

TEST_F(LayerBandTest, TransparencyEditSetsTheCurrentLayer) {
  Band->TransparencyEdit()->setFocus();
  // Selecting the old value first makes the typed digits replace it instead of being added to it.
  // No Enter is sent: typing alone must reach Layer(2), current since SetUp, and its row's second
  // column.
  Band->TransparencyEdit()->selectAll();
  QTest::keyClicks(Band->TransparencyEdit(), QStringLiteral("100"));
  Settle();
  EXPECT_EQ(D->View()->Layer(2)->Transparency(), 100);
  EXPECT_EQ(Row(0)->text(1), QStringLiteral("100"));
}

}  // namespace
}  // namespace vindral
