#pragma once
// "Twain-Quelle wählen": picks the scanner the main window's own scanning uses.

#include <QDialog>
#include <string>
#include <vector>

class QListWidget;
class QPushButton;

namespace vindral {

class TPxTWainParams;

class TVindral_TwainDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TVindral_TwainDlg(QWidget* Owner = nullptr);

  QListWidget* lstSource = nullptr;
  QPushButton* cmdOK = nullptr;
  QPushButton* cmdCancel = nullptr;
};

// Shows the sources of Params with the selected one chosen; OK selects the
// chosen entry. True when a source was chosen.
bool RunTwainSourceDialog(QWidget* Owner, TPxTWainParams& Params);

}  // namespace vindral
