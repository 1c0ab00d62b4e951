#pragma once
// The about box: the program's title, version, copyright, description,
// licence, the maker's name, mail and web address, the installed memory and
// the processor.

#include <QDialog>
#include <QPixmap>

#include <string>

#include "foundation/program/InfVer.h"

class QLabel;
class QPushButton;

namespace vindral {

class TAbout : public QDialog {
  Q_OBJECT

 public:
  explicit TAbout(QWidget* parent = nullptr);

  // Reads the version record of the running program and fills the labels.
  void Fill();

  TInfoVersion Info;
  QPixmap Logo;
  QPixmap ApplicationIcon;
  QLabel *LogoBox, *IconBox, *MakerLabel, *MailCaption, *MailLabel, *WebCaption, *WebLabel;
  QLabel *TitleLabel, *VersionLabel, *CopyrightLabel, *DescriptionLabel, *LicenceCaption, *LicenceLabel;
  QLabel *MemoryCaption, *MemoryLabel, *PlatformCaption, *PlatformLabel;
  QPushButton* OkButton;

  static constexpr int kWidth = 401;
  static constexpr int kHeight = 410;
};

// Creates the about box, fills it, gives it Caption and Title when they are
// not empty, shows it modally and frees it.
void ShowAbout(const std::string& Caption = {}, const std::string& Title = {});

// "2 x Intel(R) Core(TM) i5 oder kompatibel": the processors of the machine.
std::string ProcessorText();
// "16.318.420 KB": the installed memory.
std::string InstalledMemoryText();
// The maker's logo ("LOGO").
QPixmap AboutLogo();

}  // namespace vindral
