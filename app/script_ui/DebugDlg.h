#pragma once
// TVindral_DebugDlg: where the script debugger runs, on this computer or on
// another one given by its IP address.

#include <QDialog>
#include <string>

class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace vindral {

class TQHEdit;

class TVindral_DebugDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TVindral_DebugDlg(QWidget* Owner = nullptr);

  // Both radio buttons: the address follows the mode.
  void radLocalClick();

  QGroupBox* grpDebugMode;
  QRadioButton *radLocal, *radRemote;
  QLabel* lblIP;
  TQHEdit* edtIP;
  QPushButton *cmdOK, *cmdCancel;
};

// The stored address placed into the four groups of the masked field,
// each right-aligned: "192.168.1.20" gives "192.168.  1. 20". What is not
// an address of four groups of up to three digits leaves the groups blank.
std::string DebugAddressMaskText(const std::string& Address);

// The modal dialog on Remote and Address; True for OK, which copies the
// mode back and the address as the field shows it.
bool RunDebugDialog(QWidget* Owner, bool& Remote, std::string& Address);

}  // namespace vindral
