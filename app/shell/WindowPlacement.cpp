#include "app/shell/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <algorithm>

namespace vindral {

QPoint CascadePlace(int OpenWindows, const QSize& Visible, int Step) {
  Step = std::max(Step, 1);
  // How many steps fit before a window would have less than half the area.
  const int Room = std::min(Visible.width(), Visible.height()) / 2;
  const int Steps = std::max(1, Room / Step);
  const int K = std::max(OpenWindows, 0) % Steps;
  return {K * Step, K * Step};
}

QRect FitIntoArea(const QRect& Window, const QRect& Available) {
  if (Available.isEmpty()) return Window;
  // The stored size stays (it is the user's); a window larger than the area
  // keeps its top-left corner in it.
  const int W = Window.width(), H = Window.height();
  const int L =
      std::clamp(Window.left(), Available.left(), std::max(Available.left(), Available.left() + Available.width() - W));
  const int T =
      std::clamp(Window.top(), Available.top(), std::max(Available.top(), Available.top() + Available.height() - H));
  return {L, T, W, H};
}

QRect FirstStartPlace(const QRect& Default, const QSize& Needed, const QRect& Available) {
  int W = std::max(Default.width(), Needed.width());
  int H = std::max(Default.height(), Needed.height());
  if (!Available.isEmpty()) {
    W = std::min(W, Available.width());
    H = std::min(H, Available.height());
  }
  return FitIntoArea(QRect(Default.topLeft(), QSize(W, H)), Available);
}

QRect FrameIntoArea(const QRect& Frame, const QRect& Client, const QRect& Available) {
  if (Available.isEmpty() || Frame.isEmpty()) return Client;
  const int Left = Client.left() - Frame.left(), Top = Client.top() - Frame.top();
  const int Right = Frame.right() - Client.right(), Bottom = Frame.bottom() - Client.bottom();
  const QSize Size(std::min(Frame.width(), Available.width()), std::min(Frame.height(), Available.height()));
  const QRect Placed = FitIntoArea(QRect(Frame.topLeft(), Size), Available);
  return Placed.adjusted(Left, Top, -Right, -Bottom);
}

QPoint BesidePlace(const QRect& Owner, const QSize& Size, const QRect& Available) {
  constexpr int kGap = 4;
  QPoint P(Owner.right() + 1 + kGap, Owner.top());
  if (P.x() + Size.width() > Available.right() + 1) {
    P.setX(Owner.left() - kGap - Size.width());
    if (P.x() < Available.left()) P.setX(Owner.right() + 1 - Size.width() - 2 * kGap);
  }
  return FitIntoArea(QRect(P, Size), Available).topLeft();
}

QRect WindowArea(const QWidget& Window) {
  QScreen* Screen = Window.screen() ? Window.screen() : QGuiApplication::primaryScreen();
  if (!Screen) return {};
  // Before the window is shown its frame is unknown: the title bar's
  // height and a frame on each side stand for it.
  const int Title = Window.style()->pixelMetric(QStyle::PM_TitleBarHeight) + 8;
  return Screen->availableGeometry().adjusted(4, Title, -4, -4);
}

void FitOnScreen(QWidget& Window) {
  const QRect Area = WindowArea(Window);
  if (Area.isEmpty()) return;
  const QRect Fitted = FitIntoArea(Window.geometry(), Area);
  if (Fitted != Window.geometry()) Window.setGeometry(Fitted);
}

}  // namespace vindral
