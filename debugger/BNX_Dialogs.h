#pragma once
// The debugger's dialogs: evaluate a variable, add a watch, the options.

#include <QDialog>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace vindral {

class TBNX_Evaluate : public QDialog {
  Q_OBJECT
 public:
  explicit TBNX_Evaluate(QWidget* Parent);
  QLineEdit* NameEdit;
  QPlainTextEdit* Value;
  QLineEdit* NewValue;
  QPushButton* EvaluateButton;
};

class TBNX_AddWatch : public QDialog {
  Q_OBJECT
 public:
  explicit TBNX_AddWatch(QWidget* Parent);
  QLineEdit* Edit;
};

// Shows DebugWhat and stores the choice back on OK.
class TBNX_Options : public QDialog {
  Q_OBJECT
 public:
  explicit TBNX_Options(QWidget* Parent);
  void accept() override;
  QRadioButton *All, *WithSource, *Nothing;
  QLineEdit* PortEdit;
};

}  // namespace vindral
