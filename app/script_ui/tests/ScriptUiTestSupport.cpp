#include "ScriptUiTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QTest>
#include <QTimer>

#include "script/engine/vsExprsProgramInfo.h"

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
  if (B) QTimer::singleShot(0, B, [B] { QTest::mouseClick(B, Qt::LeftButton); });
}

void OnNextDialog(std::function<bool(QDialog*)> Handler) {
  auto* T = new QTimer;
  T->setInterval(10);
  QObject::connect(T, &QTimer::timeout, [T, Handler] {
    auto* D = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!D || qobject_cast<QMessageBox*>(D) || !D->isVisible()) return;
    T->stop();
    T->deleteLater();
    if (auto* F = qobject_cast<QFileDialog*>(D))
      if (QWidget* W = F->focusWidget()) W->clearFocus();
    if (!Handler(D)) D->reject();
  });
  T->start();
}

void Settle(int Milliseconds) {
  QElapsedTimer Clock;
  Clock.start();
  while (Clock.elapsed() < Milliseconds) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

TTestUnit::TTestUnit(TFakeHost* Host, std::vector<std::string>* Notes) : TvsUnit("Test") {
  AddFunction("Note", {{"S", "String"}}, "",
              [Notes](TProgramInfo& Info) { Notes->push_back(Info.GetValueAsString("S")); });
  Functions["ParamCount"] = [Host](TProgramInfo& Info) { Info.SetResult(static_cast<int>(Host->Params.size()) - 1); };
  Functions["ParamStr"] = [Host](TProgramInfo& Info) {
    const int N = Info.GetValueAsInteger("Num");
    Info.SetResult(N >= 0 && N < static_cast<int>(Host->Params.size()) ? Host->Params[size_t(N)] : std::string());
  };
  Functions["Vin_Quit"] = [Host](TProgramInfo&) { Host->Quit = true; };
}

}  // namespace vindral::testing
