/*
 * Backs a form with a top-level Qt window and runs it modeless or modal. The border style and
 * icons are stored and then turned into window flags together, while caption and window state live
 * in the widget itself. ShowModal blocks in a local event loop that FModalLoop points to. Close,
 * ModalResult, the destructor and the window events caught in eventFilter end that loop from
 * inside it. The first Show event places the window, and Show events also rebuild the tab order
 * before OnShow runs.
 */
#include "script/image_api/VCLForms.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <climits>
#include <vector>

#include "script/engine/vsHostErrors.h"
#include "script/image_api/VCLGraphics.h"

namespace vindral::vcl {

namespace {

Qt::WindowFlags FlagsOf(TCustomForm::TFormBorderStyle A) {
  switch (A) {
    case TCustomForm::bsNone:
      return Qt::Window | Qt::FramelessWindowHint;
    case TCustomForm::bsSingle:
      return Qt::Window | Qt::MSWindowsFixedSizeDialogHint;
    case TCustomForm::bsDialog:
      return Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint;
    case TCustomForm::bsToolWindow:
      return Qt::Tool | Qt::MSWindowsFixedSizeDialogHint;
    case TCustomForm::bsSizeToolWin:
      return Qt::Tool;
    default:
      return Qt::Window;
  }
}

}  // namespace

TCustomForm::TCustomForm(QObject* AOwner) : TScrollingWinControl(AOwner) {
  auto* W = new QWidget(nullptr, Qt::Window);
  W->setAttribute(Qt::WA_DeleteOnClose, false);
  SetVisible(false);
  SetWidget(W);
  SetWidth(320);
  SetHeight(240);
  ApplyColor(*W, QPalette::Window, FColor);
  SetParentFont(false);
}

TCustomForm::~TCustomForm() {
  // exit() only marks the loop as finished. ShowModal is still on the stack and returns from
  // exec() later, when its guard pointer tells it that the form is gone.
  if (FModalLoop) FModalLoop->exit();
}

void TCustomForm::SetBorderStyle(TFormBorderStyle A) {
  FBorderStyle = A;
  UpdateFlags();
}

void TCustomForm::SetBorderIcons(TBorderIcons A) {
  FBorderIcons = A;
  UpdateFlags();
}

void TCustomForm::UpdateFlags() {
  QWidget* W = Widget();
  if (!W) return;
  // setWindowFlags hides a visible widget, so the state is noted here and the window shown again
  // at the end.
  const bool AShown = W->isVisible();
  Qt::WindowFlags F = FlagsOf(FBorderStyle);
  if (FBorderStyle != bsNone) {
    // CustomizeWindowHint switches off Qt's default title bar buttons, so only the hints added
    // below appear. With the default icons, bsSizeable gets system menu, close, minimise and
    // maximise, but bsDialog just the first two.
    F |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (FBorderIcons & biSystemMenu) F |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    // Dialog frames have no minimise and maximise buttons.
    if (FBorderStyle != bsDialog && FBorderStyle != bsToolWindow && FBorderStyle != bsSizeToolWin) {
      if (FBorderIcons & biMinimize) F |= Qt::WindowMinimizeButtonHint;
      if (FBorderIcons & biMaximize) F |= Qt::WindowMaximizeButtonHint;
    }
    if (FBorderIcons & biHelp) F |= Qt::WindowContextHelpButtonHint;
  }
  W->setWindowFlags(F);
  if (FBorderStyle == bsSingle || FBorderStyle == bsDialog || FBorderStyle == bsToolWindow) {
    // Minimum and maximum both become the size the window has at this moment.
    W->setFixedSize(W->size());
  } else {
    // Lifts the limits a fixed-size style may have set earlier; without this the window would stay
    // unresizable after a change to bsSizeable.
    W->setMinimumSize(0, 0);
    W->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  }
  if (AShown) W->show();
}

QString TCustomForm::Caption() const {
  return Widget() ? Widget()->windowTitle() : QString();
}

void TCustomForm::SetCaption(const QString& S) {
  if (QWidget* W = Widget()) W->setWindowTitle(S);
}

void TCustomForm::SetColor(int C) {
  FColor = C;
  if (QWidget* W = Widget()) ApplyColor(*W, QPalette::Window, C);
}

TCustomForm::TWindowState TCustomForm::WindowState() const {
  const QWidget* W = Widget();
  if (!W) return wsNormal;
  // Qt can report both flags for a maximised window that was then minimised; testing this one
  // first makes it wsMinimized.
  if (W->windowState() & Qt::WindowMinimized) return wsMinimized;
  if (W->windowState() & Qt::WindowMaximized) return wsMaximized;
  return wsNormal;
}

void TCustomForm::SetWindowState(TWindowState A) {
  if (QWidget* W = Widget())
    W->setWindowState(A == wsMinimized   ? Qt::WindowMinimized
                      : A == wsMaximized ? Qt::WindowMaximized
                                         : Qt::WindowNoState);
}

void TCustomForm::PlaceOnShow() {
  QWidget* W = Widget();
  if (!W || (FPosition != poScreenCenter && FPosition != poDesktopCenter)) return;
  if (QScreen* S = QGuiApplication::primaryScreen()) {
    // The frame is centred, not the client area, because move() positions the frame's corner. A
    // 320x240 frame in an available area of 1920x1040 at 0,0 has its corner put at 800,400.
    QRect R = W->frameGeometry();
    R.moveCenter(S->availableGeometry().center());
    W->move(R.topLeft());
  }
}

void TCustomForm::Show() {
  SetVisible(true);
  // Drawing off screen has no window stack to raise a form in.
  if (QWidget* W = Widget(); W && QGuiApplication::platformName() != "offscreen") W->raise();
}

void TCustomForm::Close() {
  if (!CloseQuery()) return;
  // Setting the result is enough for a modal form, as ShowModal hides the window once its loop has
  // ended.
  if (IsModal())
    SetModalResult(mrCancel);
  else
    Hide();
}

void TCustomForm::SetFocus() {
  QWidget* W = Widget();
  if (!W || !W->isVisible() || !Enabled())
    throw EHostError("EInvalidOperation", "Ein deaktiviertes oder unsichtbares Fenster kann nicht den Fokus erhalten");
  W->activateWindow();
  W->setFocus();
}

int TCustomForm::ShowModal() {
  QWidget* W = Widget();
  if (!W || W->isVisible() || !Enabled() || IsModal())
    throw EHostError("EInvalidOperation", "Ein sichtbares Fenster kann nicht modal gemacht werden");
  // Cleared before Show, so a result left from an earlier run can't end this one, while one set in
  // OnShow is kept.
  FModalResult = mrNone;
  // Has to come before Show, since Qt doesn't apply a changed modality to a window already
  // visible.
  W->setWindowModality(Qt::ApplicationModal);
  QEventLoop ALoop;
  // The loop lives on this stack frame. FModalLoop is a QPointer, so it turns null by itself when
  // the loop is destroyed.
  FModalLoop = &ALoop;
  Show();
  // The loop ends when ModalResult is set, the form closes or goes, or the
  // program quits (which ends every loop).
  const QPointer<TCustomForm> ASelf(this);
  // If OnShow has already set a result, the loop must not start: an exit() called before exec() is
  // forgotten, and the form would wait for a second one.
  if (FModalResult == mrNone) ALoop.exec();
  // An event function may have freed the form.
  if (!ASelf) return mrCancel;
  // Still mrNone when the loop was ended from outside, such as by the program quitting.
  if (FModalResult == mrNone) FModalResult = mrCancel;
  // Taken before the window is hidden, so an OnHide handler that changes ModalResult doesn't alter
  // what is returned.
  const int AResult = FModalResult;
  if (Widget()) {
    FModalLoop = nullptr;
    Widget()->hide();
    Widget()->setWindowModality(Qt::NonModal);
  }
  return AResult;
}

bool TCustomForm::Active() const {
  return Widget() && Widget()->isActiveWindow();
}

void TCustomForm::SetModalResult(int V) {
  FModalResult = V;
  // Setting mrNone leaves a running loop waiting; for a modeless form the value is merely stored.
  if (V != mrNone && FModalLoop) FModalLoop->exit();
}

bool TCustomForm::eventFilter(QObject* AWatched, QEvent* AEvent) {
  if (AWatched == Widget()) {
    switch (AEvent->type()) {
      case QEvent::Close:
        if (IsModal()) SetModalResult(mrCancel);
        break;
      case QEvent::Show:
        // Later shows, including the one UpdateFlags makes, leave the window where the user moved
        // it.
        if (!FShownOnce) {
          FShownOnce = true;
          PlaceOnShow();
        }
        OrderTabs();
        if (FOnShow) FOnShow(this);
        break;
      case QEvent::Hide:
        // Hiding a modal form without a result cancels it, or ShowModal would go on waiting behind
        // an invisible window.
        if (FModalLoop && FModalResult == mrNone) SetModalResult(mrCancel);
        if (FOnHide) FOnHide(this);
        break;
      case QEvent::WindowActivate:
        if (FOnActivate) FOnActivate(this);
        break;
      case QEvent::WindowDeactivate:
        if (FOnDeactivate) FOnDeactivate(this);
        break;
      case QEvent::Resize:
        if (FOnResize) {
          // The base class handles the resize before the script's handler runs. Returning false
          // then lets the widget receive the event without passing it to the base class twice.
          TScrollingWinControl::eventFilter(AWatched, AEvent);
          FOnResize(this);
          return false;
        }
        break;
      default:
        break;
    }
  }
  return TScrollingWinControl::eventFilter(AWatched, AEvent);
}

namespace {

// The controls lying in AParent by their TabOrder (those without one after
// them, in the order they were made), each followed by those lying in it.
void CollectTabs(QWidget& AParent, std::vector<QWidget*>& AChain) {
  std::vector<std::pair<int, QWidget*>> AControls;
  for (QObject* C : AParent.children()) {
    if (!C->isWidgetType()) continue;
    auto* W = static_cast<QWidget*>(C);
    // Child widgets that are windows, such as other forms, keep a focus chain of their own.
    if (W->isWindow()) continue;
    QObject* AControl = W->property("vindralControl").value<QObject*>();
    const QVariant AOrder = AControl ? AControl->property("TabOrder") : QVariant();
    // A missing or negative TabOrder sorts last: 2, none, 0, -1 becomes 0, 2, none, -1, with the
    // stable sort keeping the last two in place.
    AControls.emplace_back(AOrder.isValid() && AOrder.toInt() >= 0 ? AOrder.toInt() : INT_MAX, W);
  }
  std::stable_sort(AControls.begin(), AControls.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
  for (const auto& [AOrder, W] : AControls) {
    // A container that takes no tab focus is left out itself, but its children are still collected
    // at its position.
    if (W->focusPolicy() & Qt::TabFocus) AChain.push_back(W);
    CollectTabs(*W, AChain);
  }
}

}  // namespace

void TCustomForm::OrderTabs() {
  QWidget* W = Widget();
  if (!W) return;
  std::vector<QWidget*> AChain;
  CollectTabs(*W, AChain);
  // Qt needs the pairs linked front to back: for A, B, C first A-B, then B-C. With fewer than two
  // entries nothing is done.
  for (size_t K = 1; K < AChain.size(); ++K) QWidget::setTabOrder(AChain[K - 1], AChain[K]);
}

TCustomForm* GetParentForm(TControl* AControl) {
  // Starts at the control itself and goes outwards, so the innermost form wins; a null AControl
  // gives null.
  for (TControl* C = AControl; C; C = C->Parent())
    if (auto* F = qobject_cast<TCustomForm*>(C)) return F;
  return nullptr;
}

}  // namespace vindral::vcl
