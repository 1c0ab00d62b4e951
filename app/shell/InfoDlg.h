#pragma once
// TVindral_InfoDlg, "Bildinfo": a read-only text of the picture's
// information lines, filled by the caller.

#include <QDialog>

class QPlainTextEdit;

namespace vindral {

class TVindral_InfoDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TVindral_InfoDlg(QWidget* Parent = nullptr);
  QPlainTextEdit* Memo;
};

}  // namespace vindral
