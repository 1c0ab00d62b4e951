#pragma once
// TVindral_DescEditDlg "Bildinformationen": the file data of one picture
// and its six description texts.

#include <QDialog>

class QLineEdit;

namespace vindral {

class TQHEdit;

class TVindral_DescEditDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TVindral_DescEditDlg(QWidget* Owner);

  QLineEdit *txtPath, *txtName, *txtDate, *txtSize;
  TQHEdit *edtProject, *edtAuthor, *edtSource, *edtTitle, *edtContent, *edtDesc;
};

}  // namespace vindral
