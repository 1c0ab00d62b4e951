#pragma once
// "Bildbeschreibung bearbeiten", the puzzle designer's TfrmEdit: the name of
// the selected entries and their one description. OK starts disabled and a
// change of the description enables it.

#include <QDialog>

#include "puzzler/DesignerRules.h"

class QLineEdit;
class QPushButton;

namespace vindral::puzzler {

class TfrmEdit : public QDialog {
  Q_OBJECT

 public:
  TfrmEdit(QWidget* Owner, const TDescriptionStart& Start);

  QString Description() const;
  QLineEdit* DescriptionEdit() const { return FDescription; }
  QPushButton* OkButton() const { return FOk; }

 private:
  QLineEdit* FDescription = nullptr;
  QPushButton* FOk = nullptr;
};

}  // namespace vindral::puzzler
