#pragma once
// TVindral_Text ("Text bearbeiten"): creates and edits the single-line text
// objects of a document. Every change goes to the object at once, so the
// view shows it live; Cancel puts the object back as it was (a new one is
// removed by the caller). The settings of the last OK are the next new
// text's.

#include <QDialog>
#include <string>

#include "app/vector/PxVectTypes.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace vindral {

class TGammaPanel;
class TQHFontEdit;
class TQHNumEdit;
class TRasterVect;

inline constexpr const char* kTextArea = "Vindral\\Text";

struct TTextSettings {
  std::string Name = "Arial";
  int Size = 4;  // item of the height list; -1 a typed height
  int Align = 0;
  double Angle = 0;
  bool Bold = false, Italic = false, Underline = false, StrikeOut = false, Border = false;
  int BorderWidth = 1;
  std::string Text;
};
// Out-of-range values are clamped; an empty name reads as "Arial".
void ReadTextSettings(TTextSettings& S);
void WriteTextSettings(const TTextSettings& S);

class TVindral_Text : public QDialog {
  Q_OBJECT

 public:
  // Index < 0: a new object, already added by the caller.
  TVindral_Text(QWidget* Parent, TRasterVect* View, int ObjectIndex, bool IsNew, TColor NewColor);
  ~TVindral_Text() override;

  TRasterVect* View() const { return FView; }
  int ObjectIndex() const { return FObjectIndex; }
  bool IsNew() const { return FIsNew; }

  TQHFontEdit* cmbFont = nullptr;
  QComboBox* cmbSize = nullptr;
  QComboBox* cmbAlign = nullptr;
  TQHNumEdit* edtAngle = nullptr;
  QCheckBox *chkBold = nullptr, *chkItalic = nullptr, *chkUnderline = nullptr, *chkStrikeOut = nullptr;
  QCheckBox* chkBorder = nullptr;
  QLabel* lblBorder = nullptr;
  TQHNumEdit* edtBorder = nullptr;
  TGammaPanel* GammaPanel = nullptr;
  QWidget* PaintBox = nullptr;
  QLineEdit* edtText = nullptr;
  QPushButton *cmdOK = nullptr, *cmdCancel = nullptr;

  // The controls onto the object (nothing without one).
  void ApplyToObject();
  // The controls' values as the settings store keeps them.
  TTextSettings CurrentSettings() const;

 protected:
  void showEvent(QShowEvent* Event) override;
  void done(int Result) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void FormShow();
  void cmdCancelClick();
  void chkBorderClick();
  void edtTextChange();
  void PaintBoxPaint();
  void SetControls(const TTextSettings& S, const std::string& SizeText, TColor Color);
  TLogFontA ControlsFont() const;

  TRasterVect* FView;
  int FObjectIndex;
  bool FIsNew;
  bool FShown = false, FLoading = false;
  // The existing object as it was.
  TLogFontA FSavedFont;
  TColor FSavedColor = clBlack;
  int FSavedAlign = 0;
  double FSavedAngle = 0;
  bool FSavedBorder = false;
  int FSavedBorderWidth = 1;
  std::string FSavedText;
};

}  // namespace vindral
