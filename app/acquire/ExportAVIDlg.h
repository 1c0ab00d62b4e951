#pragma once
// "Exportieren als AVI": pictures chosen from folders become the frames of
// a video with an optional WAV sound track.

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "app/acquire/AVIWriter.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace vindral {

class TQHNumEdit;

class TVindral_ExportAVIDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TVindral_ExportAVIDlg(QWidget* Owner = nullptr);

  // The folder whose pictures the file list shows.
  void SetFolder(const std::string& Folder);
  std::string Folder() const { return FFolder; }
  const std::vector<std::string>& Pictures() const { return FPictures; }
  TAVIExportOptions Options() const;
  // Asks for the compression (through OnCompression when set) and writes
  // the video; True when it was written.
  bool Export();
  // Stands in for the compression dialog (tests); False cancels.
  std::function<bool(TAVICompression&)> OnCompression;
  // Receives a failure's message instead of a message box (tests).
  std::function<void(const std::string&)> OnError;

  QComboBox* cmbDrive = nullptr;
  QLabel* lblFolder = nullptr;  // the folder shown
  QListWidget* lstFolders = nullptr;
  QListWidget* lstFiles = nullptr;
  QListWidget* ListBox = nullptr;
  QPushButton *cmdAdd = nullptr, *cmdAddAll = nullptr, *cmdSub = nullptr, *cmdSubAll = nullptr;
  TQHNumEdit *edtWidth = nullptr, *edtHeight = nullptr, *edtPPS = nullptr;
  QCheckBox* chkStretch = nullptr;
  QLineEdit* edtAudio = nullptr;
  QLineEdit* edtAVI = nullptr;
  QPushButton *cmdOK = nullptr, *cmdCancel = nullptr;
  QLabel* panHide = nullptr;

 private:
  void AddFiles(bool All);
  void ShowPictures();
  void UpdateButtons();
  std::string FFolder;
  std::vector<std::string> FPictures;
  TAVICompression FCompression;
};

void RunExportAVIDialog(QWidget* Owner);

}  // namespace vindral
