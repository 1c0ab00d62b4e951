/*
 * Shows where a debugged program has stopped, with a read-only tab per source, a watch list and an
 * adapter result, while the host waits for a command. WaitForCommand blocks its caller on a
 * condition variable until GoOn hands it a mode or Release ends the waiting. ShowStopOf takes in
 * the program and the stop expression, copies the position, then updates tabs, line colours and
 * watches. Breakpoints, running to the caret and watch values need the program from that call.
 */
#include "debugger/BNX_Debug.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBlock>
#include <QVBoxLayout>

#include "debugger/BNX_Dialogs.h"
#include "debugger/UnConfigInfo.h"
#include "debugger/remote/vsRemoteDebugClient.h"

namespace vindral {

namespace {

QString Q(const std::string& S) {
  return QString::fromStdString(S);
}

std::string S(const QString& Q) {
  return Q.toStdString();
}

// The host's texts end their lines with CR LF; the editor wants LF.
QString EditorText(const std::string& AText) {
  QString A = Q(AText);
  A.replace("\r\n", "\n");
  // Takes off one line end only, so "a\r\nb\r\n" becomes "a\nb" and the editor shows two lines
  // instead of an empty third.
  if (A.endsWith('\n')) A.chop(1);
  return A;
}

}  // namespace

int TDebugSyncThread::WaitForCommand() {
  std::unique_lock<std::mutex> L(FLock);
  FWaiting = true;
  // The predicate covers spurious wake-ups and a Release that came before the wait, which then
  // returns at once.
  FChanged.wait(L, [this] { return !FWaiting || FReleased; });
  FWaiting = false;
  // A release wins over a mode set by GoOn just before it; the caller then gets 0.
  return FReleased ? 0 : FMode;
}

void TDebugSyncThread::GoOn(int AMode) {
  {
    std::lock_guard<std::mutex> L(FLock);
    // A command given while nobody waits is dropped, so it cannot end the next stop. This also
    // drops a second command sent before the waiter has woken, which keeps the first mode intact.
    if (!FWaiting) return;
    FMode = AMode;
    FWaiting = false;
  }
  FChanged.notify_all();
}

void TDebugSyncThread::Release() {
  {
    std::lock_guard<std::mutex> L(FLock);
    FReleased = true;
  }
  FChanged.notify_all();
}

bool TDebugSyncThread::Waiting() const {
  std::lock_guard<std::mutex> L(FLock);
  return FWaiting;
}

TBNX_Debug::TBNX_Debug(std::shared_ptr<TDebugSyncThread> ASync, QWidget* Parent)
    : QWidget(Parent), FSync(std::move(ASync)) {
  setWindowTitle("Debug Fenster");
  setObjectName("BNX_Debug");
  auto* ALayout = new QVBoxLayout(this);
  ALayout->setContentsMargins(2, 2, 2, 2);
  auto* ATop = new QHBoxLayout;
  StateLabel = new QLabel("Läuft", this);
  StateLabel->setObjectName("StateLabel");
  PosLabel = new QLabel(this);
  PosLabel->setObjectName("PosLabel");
  ClassLabel = new QLabel(this);
  ClassLabel->setObjectName("ClassLabel");
  ATop->addWidget(StateLabel);
  ATop->addWidget(PosLabel, 1);
  ATop->addWidget(ClassLabel);
  ALayout->addLayout(ATop);
  auto* ASplitter = new QSplitter(Qt::Vertical, this);
  Pc = new QTabWidget(ASplitter);
  Pc->setObjectName("Pc");
  Lb = new QListWidget(ASplitter);
  Lb->setObjectName("Lb");
  // Without this policy the list does not emit customContextMenuRequested, and the menu connected
  // below would not open.
  Lb->setContextMenuPolicy(Qt::CustomContextMenu);
  ASplitter->addWidget(Pc);
  ASplitter->addWidget(Lb);
  ASplitter->setStretchFactor(0, 3);
  ASplitter->setStretchFactor(1, 1);
  ASplitter->setSizes({300, 100});
  ALayout->addWidget(ASplitter, 1);
  connect(Pc, &QTabWidget::currentChanged, this, &TBNX_Debug::PcChange);
  connect(Lb, &QWidget::customContextMenuRequested, this, [this](const QPoint& P) {
    QMenu AMenu(this);
    AMenu.addAction("Clear all", this, &TBNX_Debug::Clearall1Click);
    AMenu.addAction("Remove", this, &TBNX_Debug::Remove1Click);
    AMenu.exec(Lb->mapToGlobal(P));
  });
  resize(560, 400);
}

TBNX_Debug::~TBNX_Debug() {
  // A window closed by hand lets its host run on without stops.
  FSync->Release();
}

// Gives null for the adapter tab and for an index without a tab, such as -1 when there are no
// tabs, so callers can treat a non-null result as a source editor.
QPlainTextEdit* TBNX_Debug::EditorOf(int ATab) const {
  QWidget* W = Pc->widget(ATab);
  if (!W || W->property("adapter").toBool()) return nullptr;
  return qobject_cast<QPlainTextEdit*>(W);
}

void TBNX_Debug::ShowStopOf(TRemoteProgram* AProgram, TRemoteExpr* AExpr) {
  FProgram = AProgram;
  FExpr = AExpr;
  PosLabel->setText(Q(PositionText(AExpr->Line, AExpr->Col, AExpr->SourceName)));
  ClassLabel->setText(Q(AExpr->GetExprClass()));
  ShowStop();
  StateLabel->setText("Gestoppt");
  RefreshWatches();
  activateWindow();
  setFocus();
}

bool TBNX_Debug::Stopped() const {
  return FSync->Session && FSync->Session->Stopped();
}

// Only the expression pointer is dropped. Repaints while the program runs use the copied FStopLine
// and FStopSource, so they do not touch FExpr.
void TBNX_Debug::SetRunning() {
  StateLabel->setText("Läuft");
  FExpr = nullptr;
}

void TBNX_Debug::ShowStop() {
  FStopLine = FExpr->Line;
  FStopCol = FExpr->Col;
  FStopSource = FExpr->SourceName;
  QPlainTextEdit* AEditor = nullptr;
  for (int I = 0; I < Pc->count(); ++I)
    if (EditorOf(I) && S(Pc->tabText(I)) == FStopSource) {
      Pc->setCurrentIndex(I);
      AEditor = EditorOf(I);
    }
  if (!AEditor) {
    AEditor = new QPlainTextEdit(Pc);
    AEditor->setReadOnly(true);
    AEditor->setLineWrapMode(QPlainTextEdit::NoWrap);
    AEditor->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    AEditor->setPlainText(EditorText(FExpr->GetSourceCode()));
    // The caret stays visible on the coloured lines too.
    AEditor->setCursorWidth(2);
    // The lambda outlives this stop and FStopSource changes with the next one, so each editor
    // keeps its own copy of its source name.
    const std::string ASource = FStopSource;
    connect(AEditor, &QPlainTextEdit::cursorPositionChanged, this,
            [this, AEditor, ASource] { PaintLineColors(AEditor, ASource); });
    Pc->setCurrentIndex(Pc->addTab(AEditor, Q(FStopSource)));
    AEditor->setFocus();
  }
  QTextBlock B = AEditor->document()->findBlockByNumber(std::max(0, FStopLine - 1));
  QTextCursor C(B);
  // The block length includes its separator, so the caret ends at the latest behind the last
  // character. In "end;" (length 5) column 3 moves it 2 to the right, and column 20 is cut from 19
  // to 4.
  C.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, std::clamp(FStopCol - 1, 0, std::max(0, B.length() - 1)));
  AEditor->setTextCursor(C);
  AEditor->centerCursor();
  // Moving the caret repaints just this editor, and only if the position changed; the other tabs
  // may still show the previous stop line.
  RepaintEditors();
}

// Builds the selections anew for the whole document, as setExtraSelections replaces the earlier
// set. The caret line gets an entry even without a colour of its own.
void TBNX_Debug::PaintLineColors(QPlainTextEdit* AEditor, const std::string& ASource) {
  QList<QTextEdit::ExtraSelection> ASelections;
  const int ACaretLine = AEditor->textCursor().blockNumber();
  for (QTextBlock B = AEditor->document()->begin(); B.isValid(); B = B.next()) {
    const TLineColour AColour = LineColourOf(FProgram, ASource, B.blockNumber() + 1, FStopSource, FStopLine);
    const bool ACaret = B.blockNumber() == ACaretLine;
    if (AColour == TLineColour::None && !ACaret) continue;
    QTextEdit::ExtraSelection E;
    const TLineLook ALook = LineLookOf(AColour, ACaret);
    E.format.setBackground(QColor::fromRgb(ALook.Background));
    E.format.setForeground(QColor::fromRgb(ALook.Text));
    E.format.setProperty(QTextFormat::FullWidthSelection, true);
    E.cursor = QTextCursor(B);
    ASelections.append(E);
  }
  AEditor->setExtraSelections(ASelections);
}

// The tab title serves as the source name, here as in ShowStop and CaretPosition, so changing a
// title would detach the tab from its breakpoints and stops.
void TBNX_Debug::RepaintEditors() {
  for (int I = 0; I < Pc->count(); ++I)
    if (QPlainTextEdit* E = EditorOf(I)) PaintLineColors(E, S(Pc->tabText(I)));
}

bool TBNX_Debug::CaretPosition(std::string& ASource, int& ALine) const {
  QPlainTextEdit* E = EditorOf(Pc->currentIndex());
  if (!E) return false;
  ASource = S(Pc->tabText(Pc->currentIndex()));
  ALine = E->textCursor().blockNumber() + 1;
  return true;
}

void TBNX_Debug::ToggleBreakpointAtCaret() {
  std::string ASource;
  int ALine = 0;
  if (!FProgram || !CaretPosition(ASource, ALine)) return;
  FProgram->SetBreakpoint(ASource, ALine);
  RepaintEditors();
}

void TBNX_Debug::RunToCaret() {
  std::string ASource;
  int ALine = 0;
  if (!FProgram || !CaretPosition(ASource, ALine)) return;
  // The target line has to be set before GoOn, since the program may run on from that moment.
  FProgram->RunToLine(ASource, ALine);
  GoOn(3);
}

void TBNX_Debug::RefreshWatches() {
  if (!FProgram || !Stopped()) return;
  for (int I = 0; I < Lb->count(); ++I) {
    // The row text is the only store of a watch: the name is taken back out of it before the new
    // value is written. A row added while the program runs keeps its empty value until the next
    // stop.
    const std::string AName = WatchName(S(Lb->item(I)->text()));
    Lb->item(I)->setText(Q(AName + " : " + FProgram->GetVariable(AName)));
  }
}

void TBNX_Debug::AddWatch(const std::string& AName) {
  Lb->addItem(Q(AName + " : "));
  RefreshWatches();
}

// The host may hang up while a dialog is open, which frees this window.
void TBNX_Debug::ShowAddWatch() {
  QPointer<TBNX_Debug> Self(this);
  TBNX_AddWatch ADialog(window());
  const bool AOk = ADialog.exec() == QDialog::Accepted;
  if (!Self) return;
  if (AOk) AddWatch(S(ADialog.Edit->text()));
  if (QWidget* E = Pc->currentWidget()) E->setFocus();
}

void TBNX_Debug::ShowEvaluate() {
  QPointer<TBNX_Debug> Self(this);
  TBNX_Evaluate ADialog(window());
  connect(ADialog.EvaluateButton, &QPushButton::clicked, &ADialog, [&] {
    // The dialog stays open between clicks, so each click checks again that the window still
    // exists and the program is stopped.
    if (!Self || !FProgram || !Stopped()) return;
    try {
      ADialog.Value->setPlainText(Q(FProgram->GetVariable(S(ADialog.NameEdit->text()))));
    } catch (const std::exception& E) {
      ADialog.Value->setPlainText(Q(E.what()));
    }
  });
  ADialog.exec();
  if (!Self) return;
  if (QWidget* E = Pc->currentWidget()) E->setFocus();
}

void TBNX_Debug::ShowAdapterResult() {
  if (!FProgram) return;
  if (!FAdapterMemo) {
    FAdapterMemo = new QPlainTextEdit(Pc);
    FAdapterMemo->setReadOnly(true);
    // EditorOf looks for this property; without it the result would be coloured and offered for
    // breakpoints like a source.
    FAdapterMemo->setProperty("adapter", true);  // the tag -1 of the adapter tab
    Pc->addTab(FAdapterMemo, "Adapter Ergebnis");
  }
  // Activating the tab reads the result (PcChange); read it here only when
  // the tab is active already, so the host is asked once.
  if (Pc->currentWidget() != FAdapterMemo)
    Pc->setCurrentWidget(FAdapterMemo);
  else
    FAdapterMemo->setPlainText(EditorText(FProgram->GetAdapterResult()));
}

void TBNX_Debug::ShowCallStack() {
  if (!FProgram) return;
  QMessageBox::information(window(), "Ostrel Debugger", Q(FProgram->GetCallStack()));
}

void TBNX_Debug::Clearall1Click() {
  Lb->clear();
}

void TBNX_Debug::Remove1Click() {
  // Deleting the item also takes it out of the list. The current item can be unselected, and then
  // nothing is removed.
  if (QListWidgetItem* I = Lb->currentItem(); I && I->isSelected()) delete I;
}

void TBNX_Debug::PcChange(int AIndex) {
  // The test of FAdapterMemo comes first because an index of -1 gives a null widget, which would
  // otherwise equal a memo not yet created.
  if (FAdapterMemo && Pc->widget(AIndex) == FAdapterMemo && FProgram && Stopped())
    FAdapterMemo->setPlainText(EditorText(FProgram->GetAdapterResult()));
}

}  // namespace vindral
