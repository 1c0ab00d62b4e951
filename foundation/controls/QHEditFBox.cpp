/*
 * Builds a frameless tool window that stays on top, refuses the focus and is filled by one
 * centred, framed label with large bold text.
 */
#include "foundation/controls/QHEditFBox.h"

#include "foundation/controls/ControlTypes.h"

namespace vindral {

TPForm::TPForm(QWidget* Owner)
    : QWidget(Owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      FPanel(new QLabel(this)) {
  // Without this, showing the window could activate it and take the focus from the control in use.
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, ToQColor(clBtnFace));
  setPalette(pal);
  FPanel->setAutoFillBackground(true);
  QPalette panel = FPanel->palette();
  panel.setColor(QPalette::Window, ToQColor(clWindow));
  panel.setColor(QPalette::WindowText, ToQColor(clWindowText));
  FPanel->setPalette(panel);
  FPanel->setAlignment(Qt::AlignCenter);
  FPanel->setFrameStyle(QFrame::Box | QFrame::Plain);
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setBold(true);
  font.setPixelSize(32);
  FPanel->setFont(font);
  resize(263, 76);
}

void TPForm::resizeEvent(QResizeEvent*) {
  // No layout is used, so the label follows the window's size here.
  FPanel->setGeometry(rect());
}

}  // namespace vindral
