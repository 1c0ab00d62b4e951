/*
 * Ties a QDateTimeEdit to the shared edit contract for focus and required colours, Return and
 * Escape. Key presses pass OnKeyDown first, then the contract, and what neither takes reaches Qt's
 * section editing. Every change of value goes through dateTimeChanged to the contract and then to
 * OnChange, whether the user or code made it.
 */
#include "foundation/controls/QHDateTimeEdit.h"

#include <QCalendarWidget>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>

namespace vindral {

TQHCustomDateTimeEdit::TQHCustomDateTimeEdit(QWidget* Parent)
    : QDateTimeEdit(QDateTime::currentDateTime(), Parent),
      TQHContractAccessors({this, [this] { return text().isEmpty(); }, [this](TColor c) { ShowColor(c); },
                            [this](bool next) { focusNextPrevChild(next); }}) {
  resize(101, 21);
  SetKind(dtkDate);
  ShowColor(FContract.Color());
  // Setting the value already held emits nothing, so OnChange stays silent then.
  connect(this, &QDateTimeEdit::dateTimeChanged, this, [this] {
    FContract.TextChanged();
    if (OnChange) OnChange(this);
  });
}

TQHCustomDateTimeEdit::~TQHCustomDateTimeEdit() = default;

void TQHCustomDateTimeEdit::ShowColor(TColor Value) {
  QPalette pal = palette();
  pal.setColor(QPalette::Base, ToQColor(Value));
  setPalette(pal);
  update();
}

void TQHCustomDateTimeEdit::SetAlignment(TAlignment Value) {
  FAlignment = Value;
  setAlignment(TextAlignment(Value));
}

void TQHCustomDateTimeEdit::SetKind(TDateTimeKind Value) {
  FKind = Value;
  if (Value == dtkDate) {
    // Case matters in Qt formats: MM is the month, mm the minutes.
    setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    setCalendarPopup(true);
  } else {
    // The time format has no date section for a calendar to edit.
    setCalendarPopup(false);
    setDisplayFormat(QStringLiteral("HH:mm:ss"));
  }
}

bool TQHCustomDateTimeEdit::DroppedDown() const {
  // The calendar widget exists only once the popup was asked for.
  const QCalendarWidget* calendar = calendarPopup() ? calendarWidget() : nullptr;
  // The calendar pops up in a window of its own, so that window's visibility counts; a calendar
  // sharing this control's window is not a popup.
  return calendar && calendar->window() != window() && calendar->window()->isVisible();
}

void TQHCustomDateTimeEdit::focusInEvent(QFocusEvent* Event) {
  const bool entered = FContract.FocusIn();
  QDateTimeEdit::focusInEvent(Event);
  if (entered && OnEnter) OnEnter(this);
}

void TQHCustomDateTimeEdit::focusOutEvent(QFocusEvent* Event) {
  // Qt finishes with the typed input first, so OnExit reads the final value.
  QDateTimeEdit::focusOutEvent(Event);
  if (FContract.FocusOut(Event->reason()) && OnExit) OnExit(this);
}

void TQHCustomDateTimeEdit::keyPressEvent(QKeyEvent* Event) {
  if (KeyDownTaken(OnKeyDown, this, Event)) return;
  if (FContract.HandleFocusKeys(Event)) {
    Event->accept();
    return;
  }
  QDateTimeEdit::keyPressEvent(Event);
}

void TQHCustomDateTimeEdit::keyReleaseEvent(QKeyEvent* Event) {
  QDateTimeEdit::keyReleaseEvent(Event);
  if (OnKeyUp) {
    // A copy for the handler; changing it has no effect after the release.
    int key = Event->key();
    OnKeyUp(this, key, Event->modifiers());
  }
}

}  // namespace vindral
