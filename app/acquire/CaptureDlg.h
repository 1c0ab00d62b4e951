#pragma once
// "Schnappschuss Einstellungen": what to capture and what starts the capture.

#include <QDialog>

#include "app/acquire/CaptureSettings.h"

class QButtonGroup;
class QPushButton;

namespace vindral {

class TQHComboEdit;
class TQHNumEdit;

class TVindral_CaptureDlg : public QDialog {
  Q_OBJECT

 public:
  // The modal results: Cancel, OK and "&Ausführen" (Yes).
  enum TResult { mrCancel = 0, mrOK = 1, mrYes = 2 };

  explicit TVindral_CaptureDlg(QWidget* Owner = nullptr);

  // Shows Settings; a hotkey not in the list leaves the list without a choice.
  void SetSettings(const TCaptureSettings& Settings);
  // The shown values, the timer rounded to whole seconds.
  TCaptureSettings Settings() const;

  QButtonGroup* grpCapture = nullptr;
  QButtonGroup* grpActivate = nullptr;
  TQHComboEdit* cmbHotkey = nullptr;
  TQHNumEdit* edtTimer = nullptr;
  QPushButton* cmdOK = nullptr;
  QPushButton* cmdCapture = nullptr;
  QPushButton* cmdCancel = nullptr;

 private:
  void ActivateClick();
};

// Shows the dialog on Settings: 0 cancelled (Settings untouched), 1 OK,
// 2 "&Ausführen"; with 1 and 2 Settings holds the shown values.
int RunCaptureDialog(QWidget* Owner, TCaptureSettings& Settings);

}  // namespace vindral
