#pragma once
// The modal dialog in which the exception handler shows an exception: the
// message and type, and on request a details pane with the program's path
// and version, the unit, line, class, method and address of the fault and
// the sender; a button opens the log viewer, and a label names the log file.

#include <QDialog>

#include <exception>

#include "foundation/crash/KRX_Global.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace vindral {

class TFileLabel;

class TfmKRXException : public QDialog {
  Q_OBJECT

 public:
  explicit TfmKRXException(QWidget* parent = nullptr);

 protected:
  // Escape in any field or button clicks "Schließen".
  void keyPressEvent(QKeyEvent* event) override;

 public:
  void ToggleDetails();
  bool DetailsVisible() const;

  std::exception_ptr ExceptionObject;
  ObjectRef Sender;

  QLabel* Icon;
  QLabel* Title;
  QPlainTextEdit* MessageMemo;
  QLabel* TypeLabel;
  QPushButton* CloseButton;
  QPushButton* DetailsButton;
  QWidget* DetailsPane;
  QLineEdit *PathEdit, *VersionEdit, *UnitEdit, *LineEdit, *ClassEdit, *MethodEdit, *AddressEdit, *SenderClassEdit,
      *SenderNameEdit;
  TFileLabel* LogLabel;
  QPushButton* ShowLogButton;

  static constexpr int kUpperHeight = 125;
  static constexpr int kDetailsHeight = 219;
  static constexpr int kClientWidth = 441;
};

// Fills the dialog for E, shows it modally and frees it.
void ShowExceptionDialog(ObjectRef Sender, const std::exception_ptr& E);
// The filled dialog, not yet shown (owned by the caller).
TfmKRXException* CreateExceptionDialog(ObjectRef Sender, const std::exception_ptr& E);

}  // namespace vindral
