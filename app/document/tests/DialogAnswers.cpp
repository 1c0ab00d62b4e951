/*
 * Timers look every 10 ms for the active modal widget, so a test can set up its answer before the
 * call that opens the box and blocks. Message boxes get a queued click, other dialogs a handler
 * that runs once.
 */
#include "app/document/tests/DialogAnswers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QTest>
#include <QTimer>

namespace vindral::testing {

TBoxAnswers::TBoxAnswers(std::vector<QMessageBox::StandardButton> Answers) : FAnswers(std::move(Answers)) {
  auto* T = new QTimer;
  T->setInterval(10);
  QObject::connect(T, &QTimer::timeout, [this] { Poll(); });
  T->start();
  FTimer = T;
}

TBoxAnswers::~TBoxAnswers() {
  delete FTimer;
}

void TBoxAnswers::Poll() {
  auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  if (!Box || !Box->isVisible() || Box->property("Answered").toBool()) return;
  // Marked at once, since the click comes later and another poll must not use up a second answer.
  Box->setProperty("Answered", true);
  FTexts << Box->text();
  QMessageBox::StandardButton Answer = QMessageBox::NoButton;
  if (!FAnswers.empty()) {
    Answer = FAnswers.front();
    FAnswers.erase(FAnswers.begin());
  }
  QAbstractButton* B = Answer != QMessageBox::NoButton ? Box->button(Answer) : nullptr;
  if (!B) B = Box->button(QMessageBox::Cancel);
  if (!B) B = Box->button(QMessageBox::No);
  if (!B) B = Box->button(QMessageBox::Ok);
  // Queued so that Poll returns before the box closes; with B as context the call is dropped if
  // the button goes first.
  if (B) QTimer::singleShot(0, B, [B] { QTest::mouseClick(B, Qt::LeftButton); });
}

void OnNextDialog(std::function<bool(QDialog*)> Handler) {
  auto* T = new QTimer;
  T->setInterval(10);
  QObject::connect(T, &QTimer::timeout, [T, Handler] {
    auto* D = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!D || qobject_cast<QMessageBox*>(D) || !D->isVisible()) return;
    // Stopped before Handler runs, as an event loop inside it would fire the timer again.
    T->stop();
    T->deleteLater();
    // A file dialog's selectFile() leaves the name edit alone while it has
    // the focus, and whether the dialog is active yet depends on the timing.
    if (auto* F = qobject_cast<QFileDialog*>(D))
      if (QWidget* W = F->focusWidget()) W->clearFocus();
    if (!Handler(D)) D->reject();
  });
  T->start();
}

}  // namespace vindral::testing
