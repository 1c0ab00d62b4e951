#pragma once
// The masked edit: an edit whose input follows an edit mask of the
// windowing library ("!99/99/0000;1;_"), read by the foundation's mask
// reader.

#include "foundation/controls/MaskEdit.h"
#include "script/image_api/VCLStdCtrls.h"

namespace vindral::vcl {

class TCustomMaskEdit : public TCustomEdit {
  Q_OBJECT
  Q_PROPERTY(QString EditMask READ EditMask WRITE SetEditMask)

 public:
  Q_INVOKABLE explicit TCustomMaskEdit(QObject* AOwner = nullptr);
  QString EditMask() const { return FEditMask; }
  void SetEditMask(const QString& S);
  // Without the literals the mask does not save, and with blanks for the
  // empty places.
  QString Text() const override;
  void SetText(const QString& S) override;
  // The text as shown, blanks as the mask's blank character.
  QString EditText() const;
  void SetEditText(const QString& S);
  bool IsMasked() const { return !FMask.QtMask.isEmpty(); }
  int GetTextLen() const { return int(Text().size()); }

 private:
  QString FEditMask;
  TEditMask FMask;
};

class TMaskEdit : public TCustomMaskEdit {
  Q_OBJECT

 public:
  Q_INVOKABLE explicit TMaskEdit(QObject* AOwner = nullptr) : TCustomMaskEdit(AOwner) {}
};

}  // namespace vindral::vcl
