#pragma once
// The date and time picker of the dialogs, with the edit's focus and
// required colours and its Return and Escape keys.

#include <QDateTimeEdit>

#include "foundation/controls/QHEditContract.h"

namespace vindral {

enum TDateTimeKind { dtkDate, dtkTime };

class TQHCustomDateTimeEdit : public QDateTimeEdit, public TQHContractAccessors {
  Q_OBJECT

 public:
  explicit TQHCustomDateTimeEdit(QWidget* Parent = nullptr);
  ~TQHCustomDateTimeEdit() override;

  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  // Kept for the dialogs that set it; it changes nothing in the look.
  TBevelStyle LineStyle() const { return FLineStyle; }
  void SetLineStyle(TBevelStyle Value) { FLineStyle = Value; }

  // dtkDate shows "TT.MM.JJJJ" with a calendar, dtkTime "hh:mm:ss".
  TDateTimeKind Kind() const { return FKind; }
  void SetKind(TDateTimeKind Value);
  QDateTime DateTime() const { return dateTime(); }
  void SetDateTime(const QDateTime& Value) { setDateTime(Value); }
  QDate Date() const { return date(); }
  void SetDate(const QDate& Value) { setDate(Value); }
  QTime Time() const { return time(); }
  void SetTime(const QTime& Value) { setTime(Value); }
  QDate MinDate() const { return minimumDate(); }
  void SetMinDate(const QDate& Value) { setMinimumDate(Value); }
  QDate MaxDate() const { return maximumDate(); }
  void SetMaxDate(const QDate& Value) { setMaximumDate(Value); }
  bool Enabled() const { return isEnabled(); }
  void SetEnabled(bool Value) { setEnabled(Value); }
  // True while the calendar of a date edit is open.
  bool DroppedDown() const;

  TNotifyEvent OnChange;
  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;
  TKeyEvent OnKeyDown;
  TKeyEvent OnKeyUp;

 protected:
  void focusInEvent(QFocusEvent* Event) override;
  void focusOutEvent(QFocusEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void keyReleaseEvent(QKeyEvent* Event) override;

 private:
  void ShowColor(TColor Value);

  TAlignment FAlignment = taLeftJustify;
  TBevelStyle FLineStyle = bsRaised;
  TDateTimeKind FKind = dtkDate;
};

class TQHDateTimeEdit : public TQHCustomDateTimeEdit {
  Q_OBJECT

 public:
  using TQHCustomDateTimeEdit::TQHCustomDateTimeEdit;
};

}  // namespace vindral
