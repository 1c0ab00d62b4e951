#pragma once
// TExtPPPrnPrgDlg: the progress window of a print job, with the page being
// sent and a cancel button.

#include <QDialog>
#include <functional>
#include <string>

class QLabel;
class QProgressBar;
class QPushButton;

namespace vindral {

// "Seite 3 von 4 x 2 Kopien": the page label's text.
std::string ProgressPageText(int Page, int First, int Last, int Copies);

class TExtPPPrnPrgDlg : public QDialog {
 public:
  explicit TExtPPPrnPrgDlg(bool ShowCancel);

  // Shows the window with the status and the page and takes one step.
  void Update(const std::string& Caption, const std::string& Status, int Page, int First, int Last, int Copies);

  std::function<void()> OnCancel;

  QLabel* lblStatus = nullptr;
  QLabel* lblPageNumber = nullptr;
  QProgressBar* ProgBar = nullptr;
  QPushButton* btnCancel = nullptr;

 protected:
  void reject() override;
};

}  // namespace vindral
