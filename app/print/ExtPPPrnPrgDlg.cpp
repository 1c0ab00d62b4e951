/*
 * Shows the progress of a print run in a small modeless window. The printing code calls Update for
 * each page, which shows the window, moves the bar one step and repaints. Cancelling only calls
 * OnCancel; stopping the job and closing the window are left to its owner.
 */
#include "app/print/ExtPPPrnPrgDlg.h"

#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace vindral {

// The total appears only for a range starting at page 1: "Seite 2 von 5 x 3 Kopien", but just
// "Seite 3" for pages 3 to 7.
std::string ProgressPageText(int Page, int First, int Last, int Copies) {
  std::string Text = "Seite " + std::to_string(Page);
  if (First == 1) Text += " von " + std::to_string(Last - First + 1);
  if (Copies > 1) Text += " x " + std::to_string(Copies) + " Kopien";
  return Text;
}

TExtPPPrnPrgDlg::TExtPPPrnPrgDlg(bool ShowCancel)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName("ExtPPPrnPrgDlg");
  setWindowTitle("Print Progress");
  setModal(false);
  auto* Layout = new QVBoxLayout(this);
  auto* Bevel = new QFrame(this);
  Bevel->setFrameShape(QFrame::StyledPanel);
  auto* Inner = new QVBoxLayout(Bevel);
  lblStatus = new QLabel(Bevel);
  lblStatus->setObjectName("lblStatus");
  lblStatus->setAlignment(Qt::AlignCenter);
  lblPageNumber = new QLabel(Bevel);
  lblPageNumber->setObjectName("lblPageNumber");
  lblPageNumber->setAlignment(Qt::AlignCenter);
  ProgBar = new QProgressBar(Bevel);
  ProgBar->setObjectName("ProgBar");
  ProgBar->setMinimum(0);
  ProgBar->setValue(0);
  Inner->addWidget(lblStatus);
  Inner->addWidget(lblPageNumber);
  Inner->addWidget(ProgBar);
  Layout->addWidget(Bevel);
  btnCancel = new QPushButton("&Cancel", this);
  btnCancel->setObjectName("btnCancel");
  btnCancel->setDefault(true);
  Layout->addWidget(btnCancel, 0, Qt::AlignHCenter);
  connect(btnCancel, &QPushButton::clicked, this, [this] {
    // Tested at the click, so OnCancel may be set after construction or left empty.
    if (OnCancel) OnCancel();
  });
  if (ShowCancel) {
    resize(293, 133);
  } else {
    // Disabled as well as hidden, because reject() asks isEnabled().
    btnCancel->setEnabled(false);
    btnCancel->hide();
    resize(293, 98 * logicalDpiY() / 96);
  }
}

// The base class is not called, so Escape does not close the window.
void TExtPPPrnPrgDlg::reject() {
  // Escape is the cancel button, when there is one.
  if (btnCancel->isEnabled() && OnCancel) OnCancel();
}

void TExtPPPrnPrgDlg::Update(const std::string& Caption, const std::string& Status, int Page, int First, int Last,
                             int Copies) {
  if (!isVisible()) show();
  setWindowTitle(QString::fromStdString(Caption));
  lblStatus->setText(QString::fromStdString(Status));
  // Two copies of pages 3 to 7 make 2 * 5 = 10 steps. The maximum is set first because the next
  // line clamps to it.
  ProgBar->setMaximum(Copies * (Last - First + 1));
  ProgBar->setValue(std::min(ProgBar->value() + 1, ProgBar->maximum()));
  lblPageNumber->setText(QString::fromStdString(ProgressPageText(Page, First, Last, Copies)));
  // Paints at once instead of waiting for the event loop, which may not run while printing.
  if (isVisible()) repaint();
}

}  // namespace vindral
