/*
 * Shows log lines in a scrolling window that can be used repeatedly. ShowLines fills the memo and
 * brings the window up; the close button only hides it, and the hide event empties the memo, so
 * each new showing needs another ShowLines call.
 */
#include "foundation/controls/KRX_LogForm.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "foundation/crash/KRX_UserInterface.h"

namespace vindral {

TfrmKRXLog::TfrmKRXLog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QString::fromStdString(KRXUserInterface().ApplicationTitle()) + " - Log");
  auto* panel = new QFrame(this);
  panel->setFrameShape(QFrame::Panel);
  panel->setFrameShadow(QFrame::Sunken);
  Memo = new QPlainTextEdit(panel);
  Memo->setReadOnly(true);
  Memo->setFrameShape(QFrame::NoFrame);
  Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QFont fixed("Courier New", 8);
  // If Courier New is not installed, the hint steers font matching to a typewriter face.
  fixed.setStyleHint(QFont::TypeWriter);
  Memo->setFont(fixed);
  auto* panelLayout = new QVBoxLayout(panel);
  panelLayout->setContentsMargins(1, 1, 1, 1);
  panelLayout->addWidget(Memo);

  CloseButton = new QPushButton("Schließen", this);
  connect(CloseButton, &QPushButton::clicked, this, &QDialog::hide);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(CloseButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(panel);
  layout->addLayout(buttons);
  resize(509, 535);
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

void TfrmKRXLog::ShowLines(const std::vector<std::string>& Lines) {
  QString text;
  for (size_t i = 0; i < Lines.size(); ++i) {
    // The break goes before each item but the first, so no empty line trails: "a\r\nb" and "c"
    // give three lines.
    if (i) text += '\n';
    // Items keep CR LF between their lines; the memo wants LF.
    text += QString::fromStdString(Lines[i]).remove('\r');
  }
  Memo->setPlainText(text);
  show();
  // show() changes nothing for a window that is already open, so raise() is needed to bring it to
  // the top.
  raise();
}

void TfrmKRXLog::hideEvent(QHideEvent* event) {
  Memo->clear();
  QDialog::hideEvent(event);
}

}  // namespace vindral
