#pragma once
// The log viewer: the current lines of the error log in a read-only window.

#include <QDialog>

#include <string>
#include <vector>

class QPlainTextEdit;
class QPushButton;

namespace vindral {

class TfrmKRXLog : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmKRXLog(QWidget* parent = nullptr);

  // A copy of the lines goes into the memo, then the window is shown.
  void ShowLines(const std::vector<std::string>& Lines);

  QPlainTextEdit* Memo;
  QPushButton* CloseButton;

 protected:
  void hideEvent(QHideEvent* event) override;
};

}  // namespace vindral
