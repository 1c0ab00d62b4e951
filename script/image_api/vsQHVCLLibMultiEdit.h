#pragma once
// TMultiEdit: a single-line edit that takes one kind of input (binary,
// floating-point, hexadecimal or integer numbers, or text of a character
// set). It filters typed keys, reformats its text when the focus comes and
// goes, steps its value with Page Up and Page Down and is red while its text
// is no valid value or lies outside its limits. The rules are in
// MultiEditRules.h; the widget is a QLineEdit of its own.

#include <QLineEdit>
#include <QVariant>

#include "script/image_api/MultiEditRules.h"
#include "script/image_api/VCLStdCtrls.h"

namespace vindral::vcl {

class TMultiEdit;

// The line edit behind a multi-edit: hands keys and focus changes to it.
class TMultiEditLine : public QLineEdit {
  Q_OBJECT

 public:
  explicit TMultiEditLine(TMultiEdit* AControl) : FControl(AControl) {}

 protected:
  void keyPressEvent(QKeyEvent* AEvent) override;
  void focusInEvent(QFocusEvent* AEvent) override;
  void focusOutEvent(QFocusEvent* AEvent) override;

 private:
  TMultiEdit* FControl;
};

class TMultiEdit : public TEdit {
  Q_OBJECT
  Q_PROPERTY(int Precision READ Precision WRITE SetPrecision)
  Q_PROPERTY(int Decimals READ Decimals WRITE SetDecimals)
  Q_PROPERTY(vindral::vcl::TMultiEditTypes::TEditType EditType READ EditType WRITE SetEditType)
  Q_PROPERTY(int NextPriorStep READ NextPriorStep WRITE SetNextPriorStep)
  Q_PROPERTY(bool LimitCheck READ LimitCheck WRITE SetLimitCheck)
  Q_PROPERTY(double Min READ Min WRITE SetMin)
  Q_PROPERTY(double Max READ Max WRITE SetMax)
  Q_PROPERTY(vindral::vcl::TMultiEditTypes::TStringCharSet StringCharSet READ StringCharSet WRITE SetStringCharSet)

 public:
  Q_INVOKABLE explicit TMultiEdit(QObject* AOwner = nullptr);

  // Byte properties: 0 to 255.
  int Precision() const { return FPrecision; }
  void SetPrecision(int V) { FPrecision = std::clamp(V, 0, 255); }
  int Decimals() const { return FDecimals; }
  void SetDecimals(int V) { FDecimals = std::clamp(V, 0, 255); }
  TMultiEditTypes::TEditType EditType() const { return FEditType; }
  void SetEditType(TMultiEditTypes::TEditType AType);
  int NextPriorStep() const { return FNextPriorStep; }
  void SetNextPriorStep(int V) { FNextPriorStep = V; }
  bool LimitCheck() const { return FLimitCheck; }
  void SetLimitCheck(bool B) { FLimitCheck = B; }
  double Min() const { return FMin; }
  void SetMin(double V) { FMin = V; }
  double Max() const { return FMax; }
  void SetMax(double V) { FMax = V; }
  TMultiEditTypes::TStringCharSet StringCharSet() const { return FStringCharSet; }
  void SetStringCharSet(TMultiEditTypes::TStringCharSet ACharSet);

  // Raise EConvertError for a text the conversion cannot read.
  int GetInteger();
  double GetFloat();
  void SetInteger(int AValue);
  void SetFloat(double AValue);
  QVariant Value();
  void SetValue(const QVariant& AValue);

  bool IsBadText();
  bool IsInvalid();
  // Marks the field valid or not and reformats its text.
  void Revalidate();
  bool Invalid() const { return FInvalid; }
  const TAllowedChars& Allowed() const { return FAllowed; }
  bool IsLoaded() const { return FIsLoaded; }
  // After the field was read from a form description.
  Q_INVOKABLE void Loaded();

 protected:
  void Change() override;

 private:
  friend class TMultiEditLine;
  // False: the key is dropped.
  bool KeyPress(QKeyEvent* AEvent);
  void KeyDown(int AKey);
  void FocusIn();
  void FocusOut();
  void Repaint();

  int FPrecision = 15;
  int FDecimals = 2;
  TMultiEditTypes::TEditType FEditType = TMultiEditTypes::etString;
  int FNextPriorStep = 1;
  bool FLimitCheck = false;
  double FMin = 0;
  double FMax = 2147483647.0;
  TMultiEditTypes::TStringCharSet FStringCharSet = TMultiEditTypes::scFull;
  TAllowedChars FAllowed;
  bool FInvalid = false;
  bool FIsLoaded = false;
  bool FTyping = false;
  bool FRevalidating = false;
};

}  // namespace vindral::vcl
