#pragma once
// The behaviour that the edit, the combo box and the date edit share: edit
// styles with a borderless underlined look, a background colour while
// focused, a warning colour while a required field is empty, upper-casing of
// the first typed character, and focus movement by Return and Escape.

#include <QFlags>
#include <QRect>
#include <functional>
#include <utility>

#include "foundation/controls/ControlTypes.h"

class QKeyEvent;
class QPainter;
class QWidget;

namespace vindral {

enum TEditStyle { esUnderline, esCtl2D, esCtl3D };

enum TKeySet { ksReturn = 0x1, ksEscape = 0x2 };
Q_DECLARE_FLAGS(TKeySets, TKeySet)
Q_DECLARE_OPERATORS_FOR_FLAGS(TKeySets)

class TQHEditContract {
 public:
  struct THost {
    QWidget* Widget = nullptr;
    std::function<bool()> TextEmpty;
    // Paints the control's background in this colour from now on.
    std::function<void(TColor)> ShowColor;
    // Moves the focus to the next (true) or previous control of the window.
    std::function<void(bool)> MoveFocus;
  };

  explicit TQHEditContract(THost Host);

  TColor Color() const { return FColor; }
  // A colour set from outside; the control no longer follows its parent.
  void SetColor(TColor Value);
  bool ParentColor() const { return FParentColor; }
  void SetParentColor(bool Value);
  TColor NormalColor() const { return FNormalColor; }
  TColor FocusedColor() const { return FFocusedColor; }
  void SetFocusedColor(TColor Value);
  TColor RequiredColor() const { return FRequiredColor; }
  void SetRequiredColor(TColor Value);
  bool Required() const { return FRequired; }
  void SetRequired(bool Value);
  TEditStyle EditStyle() const { return FEditStyle; }
  void SetEditStyle(TEditStyle Value);
  TBevelStyle LineStyle() const { return FLineStyle; }
  // Only while the style is esUnderline.
  void SetLineStyle(TBevelStyle Value);
  TKeySets Keys() const { return FKeys; }
  void SetKeys(TKeySets Value) { FKeys = Value; }
  bool FirstCharUpperCase() const { return FFirstCharUpperCase; }
  void SetFirstCharUpperCase(bool Value) { FFirstCharUpperCase = Value; }

  // The focus arrived or left; true when the control was really entered or
  // left (not when its window was only deactivated or a popup menu opened).
  bool FocusIn();
  bool FocusOut(Qt::FocusReason Reason);
  bool Entered() const { return FEntered; }
  void TextChanged();

  // Return and Escape: true when the key was taken (Return always is).
  bool HandleFocusKeys(QKeyEvent* Event);
  // The typed text upper-cased when it is the first character of an empty
  // field and FirstCharUpperCase is on; empty otherwise.
  QString FirstCharText(QKeyEvent* Event) const;
  // A typed key after the first-character rule (Upper, from FirstCharText
  // where it applies) and the control's OnKeyPress, which may change the
  // character or swallow it by setting it to 0; what is left goes to the
  // widget's own key handling (Pass), changed where it changed.
  static void PassTyped(QKeyEvent* Event, const QString& Upper, const std::function<void(QChar&)>& KeyPress,
                        const std::function<void(QKeyEvent*)>& Pass);
  // The two lines of the underlined style along the bottom of Rect.
  void PaintUnderline(QPainter& Painter, const QRect& Rect) const;
  TColor ParentsColor() const;
  // The parent's colour changed or the control got a new parent.
  void ParentColorChanged();

 private:
  void Show(TColor Value);

  THost FHost;
  TColor FColor = clWindow;
  bool FParentColor = false;
  TColor FNormalColor = clWindow;
  TColor FFocusedColor = clWindow;
  TColor FRequiredColor = 0x0000FFFF;
  bool FRequired = false;
  TEditStyle FEditStyle = esCtl3D;
  TBevelStyle FLineStyle = bsRaised;
  TKeySets FKeys;
  bool FFirstCharUpperCase = false;
  bool FEntered = false;
};

// The control's OnKeyDown sees the key first: true when it took the key
// (set it to 0), so the control does nothing more with it.
bool KeyDownTaken(const TKeyEvent& OnKeyDown, QObject* Sender, QKeyEvent* Event);
// The alignment of a one-line text field, centred vertically.
Qt::Alignment TextAlignment(TAlignment Value);

// The contract's accessors as the controls built on it show them, forwarded
// once. A control derives from its Qt widget first and from this second, and
// hands the contract its host.
class TQHContractAccessors {
 public:
  TColor FocusedColor() const { return FContract.FocusedColor(); }
  void SetFocusedColor(TColor Value) { FContract.SetFocusedColor(Value); }
  TKeySets Keys() const { return FContract.Keys(); }
  void SetKeys(TKeySets Value) { FContract.SetKeys(Value); }
  bool Required() const { return FContract.Required(); }
  void SetRequired(bool Value) { FContract.SetRequired(Value); }
  TColor RequiredColor() const { return FContract.RequiredColor(); }
  void SetRequiredColor(TColor Value) { FContract.SetRequiredColor(Value); }
  // The background colour to return to after the focus or the required warning.
  TColor NormalColor() const { return FContract.NormalColor(); }
  TColor Color() const { return FContract.Color(); }
  void SetColor(TColor Value) { FContract.SetColor(Value); }

 protected:
  explicit TQHContractAccessors(TQHEditContract::THost Host) : FContract(std::move(Host)) {}
  // Never owned through this base.
  ~TQHContractAccessors() = default;
  TQHEditContract& Contract() { return FContract; }

  TQHEditContract FContract;
};

// The same with the edit styles, the underline, the parent's colour and the
// upper-cased first character: the edit and the combo box.
class TQHStyledContractAccessors : public TQHContractAccessors {
 public:
  TEditStyle EditStyle() const { return FContract.EditStyle(); }
  void SetEditStyle(TEditStyle Value) { FContract.SetEditStyle(Value); }
  bool FirstCharUpperCase() const { return FContract.FirstCharUpperCase(); }
  void SetFirstCharUpperCase(bool Value) { FContract.SetFirstCharUpperCase(Value); }
  TBevelStyle LineStyle() const { return FContract.LineStyle(); }
  // Changes the look only while the style is esUnderline.
  void SetLineStyle(TBevelStyle Value) { FContract.SetLineStyle(Value); }
  bool ParentColor() const { return FContract.ParentColor(); }
  void SetParentColor(bool Value) { FContract.SetParentColor(Value); }

 protected:
  using TQHContractAccessors::TQHContractAccessors;
  ~TQHStyledContractAccessors() = default;
};

}  // namespace vindral
