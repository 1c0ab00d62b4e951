// The debugger settings dialog: the address follows the mode, the stored
// address fills the masked field, and only OK copies the values back.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "ScriptUiTestSupport.h"
#include "app/script_ui/DebugDlg.h"
#include "foundation/controls/QHEdit.h"

namespace vindral {
namespace {

using testing::OnNextDialog;

TEST(DebugDlg, StoredAddressesFillTheFourGroupsOfTheMask) {
  const struct {
    const char* Stored;
    const char* Shown;
  } Cases[] = {
      {"127.0.0.1", "127.  0.  0.  1"},
      {"192.168.1.20", "192.168.  1. 20"},
      {"192.168.  1. 20", "192.168.  1. 20"},  // a value stored with blanks by hand
      {"", "   .   .   .   "},
      {"1.2.3", "   .   .   .   "},            // three groups
      {"1.2.3.4.5", "   .   .   .   "},        // five groups
      {"1234.2.3.4", "   .   .   .   "},       // a group of four digits
      {"host.example.org", "   .   .   .   "}  // not an address
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Stored);
    EXPECT_EQ(DebugAddressMaskText(C.Stored), C.Shown);
  }
}

TEST(DebugDlg, TheAddressIsEnabledOnlyForRemoteMode) {
  TVindral_DebugDlg Dlg;
  EXPECT_EQ(Dlg.windowTitle(), QStringLiteral("Debugger Einstellungen"));
  EXPECT_EQ(Dlg.size(), QSize(313, 172));
  EXPECT_TRUE(Dlg.radLocal->isChecked());
  EXPECT_FALSE(Dlg.edtIP->isEnabled());
  EXPECT_FALSE(Dlg.lblIP->isEnabled());
  EXPECT_EQ(Dlg.edtIP->Text(), QStringLiteral("   .   .   .   "));
  Dlg.show();
  QTest::mouseClick(Dlg.radRemote, Qt::LeftButton);
  EXPECT_TRUE(Dlg.edtIP->isEnabled());
  EXPECT_TRUE(Dlg.lblIP->isEnabled());
  QTest::mouseClick(Dlg.radLocal, Qt::LeftButton);
  EXPECT_FALSE(Dlg.edtIP->isEnabled());
}

TEST(DebugDlg, OkCopiesTheTypedAddressAndCancelKeepsTheOldValues) {
  // Typed group by group with blanks, as the mask shows it.
  bool Remote = false;
  std::string Address = "127.0.0.1";
  OnNextDialog([](QDialog* D) {
    auto* Dlg = qobject_cast<TVindral_DebugDlg*>(D);
    if (!Dlg) return false;
    EXPECT_FALSE(Dlg->edtIP->isEnabled());
    QTest::mouseClick(Dlg->radRemote, Qt::LeftButton);
    Dlg->edtIP->setFocus();
    Dlg->edtIP->selectAll();
    Dlg->edtIP->home(false);
    QTest::keyClicks(Dlg->edtIP, QStringLiteral("192168  1 20"));
    EXPECT_EQ(Dlg->edtIP->Text(), QStringLiteral("192.168.  1. 20"));
    QTest::mouseClick(Dlg->cmdOK, Qt::LeftButton);
    return true;
  });
  ASSERT_TRUE(RunDebugDialog(nullptr, Remote, Address));
  EXPECT_TRUE(Remote);
  EXPECT_EQ(Address, "192.168.  1. 20");

  // Reopened: the mode and the address come back; Cancel after changes keeps them.
  OnNextDialog([](QDialog* D) {
    auto* Dlg = qobject_cast<TVindral_DebugDlg*>(D);
    if (!Dlg) return false;
    EXPECT_TRUE(Dlg->radRemote->isChecked());
    EXPECT_TRUE(Dlg->edtIP->isEnabled());
    EXPECT_EQ(Dlg->edtIP->Text(), QStringLiteral("192.168.  1. 20"));
    QTest::mouseClick(Dlg->radLocal, Qt::LeftButton);
    QTest::mouseClick(Dlg->cmdCancel, Qt::LeftButton);
    return true;
  });
  Address = "192.168.1.20";
  EXPECT_FALSE(RunDebugDialog(nullptr, Remote, Address));
  EXPECT_TRUE(Remote);
  EXPECT_EQ(Address, "192.168.1.20");
}

}  // namespace
}  // namespace vindral
