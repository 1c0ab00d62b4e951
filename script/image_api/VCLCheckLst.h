#pragma once
// A list box whose items have check boxes.

#include "script/image_api/VCLStdCtrls.h"

namespace vindral::vcl {

class TCheckListBox : public TCustomListBox {
  Q_OBJECT
  Q_PROPERTY(bool AllowGrayed READ AllowGrayed WRITE SetAllowGrayed)
  Q_PROPERTY(vindral::vcl::TNotifyEvent OnClickCheck READ OnClickCheck WRITE SetOnClickCheck)

 public:
  Q_INVOKABLE explicit TCheckListBox(QObject* AOwner = nullptr);
  bool AllowGrayed() const { return FAllowGrayed; }
  void SetAllowGrayed(bool B) { FAllowGrayed = B; }
  TNotifyEvent OnClickCheck() const { return FOnClickCheck; }
  void SetOnClickCheck(TNotifyEvent E) { FOnClickCheck = std::move(E); }
  // Raise the list error for an index outside the items.
  bool Checked(int AIndex) const { return State(AIndex) == 1; }
  void SetChecked(int AIndex, bool B) { SetState(AIndex, B ? 1 : 0); }
  bool ItemEnabled(int AIndex) const;
  void SetItemEnabled(int AIndex, bool B);
  // 0 unchecked, 1 checked, 2 greyed.
  int State(int AIndex) const;
  void SetState(int AIndex, int AState);

 private:
  bool FAllowGrayed = false;
  bool FSetting = false;
  TNotifyEvent FOnClickCheck;
};

}  // namespace vindral::vcl
