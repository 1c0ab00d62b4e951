/*
 * Builds the error dialog and runs it for one exception. The constructor lays out empty widgets at
 * fixed positions and collapses the details pane; CreateExceptionDialog then has the debug
 * interface fill a TKRXExceptionInfos record and copies its strings into the fields, and
 * ShowExceptionDialog runs the result modally. The pane's hidden flag is the one record of whether
 * the details are open, and the dialog height has to change together with it. The application
 * object is optional, so its log is used only after a null check.
 */
#include "foundation/controls/KRX_ExceptionForm.h"

#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include <memory>

#include "foundation/controls/FileLbl.h"
#include "foundation/crash/KRX_Debug.h"
#include "foundation/crash/KRX_System.h"
#include "foundation/crash/KRX_UserInterface.h"

namespace vindral {

namespace {

QFont LabelFont() {
  return QFont("Arial", 8);
}

// Adds one caption and value line at height y and returns the value field; group owns both
// widgets, so callers only keep the pointer. A row is 15 pixels high, which limits the steps
// between rows: the last execution row starts at 108 and ends at 123, just inside its box of 126.
QLineEdit* InfoRow(QWidget* group, const QString& caption, int y) {
  auto* label = new QLabel(caption, group);
  label->setFont(LabelFont());
  label->setGeometry(10, y, 96, 15);
  auto* edit = new QLineEdit(group);
  edit->setFont(LabelFont());
  edit->setFrame(false);
  edit->setReadOnly(true);
  edit->setGeometry(108, y, 305, 15);
  // Read-only fields in the face colour, as text on the dialog itself.
  QPalette palette = edit->palette();
  palette.setColor(QPalette::Base, palette.color(QPalette::Window));
  edit->setPalette(palette);
  return edit;
}

}  // namespace

TfmKRXException::TfmKRXException(QWidget* parent) : QDialog(parent) {
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setFont(QFont("MS Sans Serif", 8));

  Icon = new QLabel(this);
  Icon->setGeometry(8, 8, 32, 32);
  Icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(32, 32));

  Title = new QLabel("Es ist der folgende Fehler aufgetreten:", this);
  Title->setFont(QFont("Arial", 8, QFont::Bold));
  Title->setGeometry(48, 8, 290, 16);

  MessageMemo = new QPlainTextEdit(this);
  MessageMemo->setFont(LabelFont());
  MessageMemo->setReadOnly(true);
  MessageMemo->setFrameShape(QFrame::NoFrame);
  MessageMemo->setFocusPolicy(Qt::NoFocus);
  MessageMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  MessageMemo->setGeometry(48, 28, 290, 70);
  QPalette memoPalette = MessageMemo->palette();
  memoPalette.setColor(QPalette::Base, memoPalette.color(QPalette::Window));
  MessageMemo->setPalette(memoPalette);

  TypeLabel = new QLabel(this);
  TypeLabel->setFont(LabelFont());
  TypeLabel->setStyleSheet("color: #800000;");
  TypeLabel->setGeometry(48, 102, 290, 16);

  CloseButton = new QPushButton("Schließen", this);
  CloseButton->setGeometry(352, 8, 81, 25);
  CloseButton->setDefault(true);
  connect(CloseButton, &QPushButton::clicked, this, &QDialog::accept);

  DetailsButton = new QPushButton("&Details >>", this);
  DetailsButton->setGeometry(352, 92, 81, 25);
  connect(DetailsButton, &QPushButton::clicked, this, &TfmKRXException::ToggleDetails);

  DetailsPane = new QWidget(this);
  // The pane covers y 125 to 344, so hiding it and taking the same 219 pixels off the dialog
  // removes exactly this strip.
  DetailsPane->setGeometry(0, kUpperHeight, kClientWidth, kDetailsHeight);

  auto* application = new QGroupBox(" Anwendungsinformationen ", DetailsPane);
  application->setFont(LabelFont());
  application->setGeometry(8, 0, 425, 56);
  PathEdit = InfoRow(application, "Pfad", 18);
  VersionEdit = InfoRow(application, "Version", 35);

  auto* execution = new QGroupBox(" Ausführungsinformationen ", DetailsPane);
  execution->setFont(LabelFont());
  execution->setGeometry(8, 60, 425, 126);
  UnitEdit = InfoRow(execution, "Quelldatei", 18);
  LineEdit = InfoRow(execution, "Zeile", 33);
  ClassEdit = InfoRow(execution, "Klasse", 48);
  MethodEdit = InfoRow(execution, "Methode", 63);
  AddressEdit = InfoRow(execution, "Adresse", 78);
  SenderClassEdit = InfoRow(execution, "Aufrufer Klasse", 93);
  SenderNameEdit = InfoRow(execution, "Aufrufer Name", 108);

  LogLabel = new TFileLabel(DetailsPane);
  LogLabel->setFont(LabelFont());
  LogLabel->setStyleSheet("color: #000080;");
  LogLabel->setGeometry(8, 196, 311, 15);
  LogLabel->SetDirection(drFromLeft);
  LogLabel->SetSeparator("/");  // the separator of Linux paths
  LogLabel->SetFileName("Das Protokoll wurde unter % gespeichert");

  ShowLogButton = new QPushButton("&Protokoll anzeigen", DetailsPane);
  ShowLogButton->setGeometry(326, 190, 107, 25);
  connect(ShowLogButton, &QPushButton::clicked, this, [] {
    // The application object is looked up at the click, not captured, because it can be null.
    if (TKRXApplication* app = KRXApplication()) app->Log->ShowLog();
  });

  // Starts at the full 441 by 344, because the ToggleDetails call below finds the pane not hidden
  // and takes 219 off, leaving 125. Centring comes last since it uses that final height.
  setFixedSize(kClientWidth, kUpperHeight + kDetailsHeight);
  setWindowTitle(QString::fromStdString(KRXUserInterface().ApplicationTitle()));
  // The dialog opens with the details hidden.
  ToggleDetails();
  CloseButton->setFocus();
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

void TfmKRXException::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    // QDialog itself would answer Escape with reject(); going through the button ends in the same
    // accept() as a click.
    CloseButton->click();
    return;
  }
  QDialog::keyPressEvent(event);
}

// Asks for the hidden flag, not isVisible(): a child of a dialog that is not shown yet is neither
// visible nor hidden, and the constructor relies on this state counting as open.
bool TfmKRXException::DetailsVisible() const {
  return !DetailsPane->isHidden();
}

// The new size is relative to the current one, so each call must also flip the pane; the height
// then alternates between 125 and 344.
void TfmKRXException::ToggleDetails() {
  if (DetailsVisible()) {
    DetailsPane->hide();
    DetailsButton->setText("Details >>");
    setFixedSize(width(), height() - kDetailsHeight);
  } else {
    setFixedSize(width(), height() + kDetailsHeight);
    DetailsButton->setText("Details <<");
    DetailsPane->show();
  }
}

TfmKRXException* CreateExceptionDialog(ObjectRef Sender, const std::exception_ptr& E) {
  IKRXDebug* debug = GetKRXDebugInterface();
  TKRXExceptionInfos infos;
  debug->FillExceptionInfos(Sender, E, infos);
  auto* form = new TfmKRXException(nullptr);
  form->setWindowTitle(QString::fromStdString(KRXUserInterface().ApplicationTitle()));
  // Holding the exception_ptr keeps the exception object alive for as long as the dialog exists.
  form->ExceptionObject = E;
  form->Sender = Sender;
  // Without a loaded map file the button is hidden, and since the pane starts collapsed, the
  // details stay closed.
  form->DetailsButton->setVisible(debug->GetMapFile().Loaded);
  TKRXApplication* application = KRXApplication();
  form->ShowLogButton->setEnabled(application && application->Log->Active());
  form->MessageMemo->setPlainText(QString::fromStdString(infos.Message));
  form->TypeLabel->setText(" " + QString::fromStdString(infos.ExceptionType));
  form->PathEdit->setText(QString::fromStdString(infos.ApplicationPath));
  form->VersionEdit->setText(QString::fromStdString(infos.ApplicationVersion));
  form->UnitEdit->setText(QString::fromStdString(infos.SourceUnit));
  form->LineEdit->setText(QString::fromStdString(infos.SourceLine));
  form->SenderClassEdit->setText(QString::fromStdString(infos.SenderClass));
  form->SenderNameEdit->setText(QString::fromStdString(infos.SenderName));
  form->ClassEdit->setText(QString::fromStdString(infos.MethodClass));
  form->MethodEdit->setText(QString::fromStdString(infos.MethodName));
  form->AddressEdit->setText(QString::fromStdString(infos.Address));
  QString pattern = form->LogLabel->FileName();
  int percent = pattern.indexOf('%');
  // Only the first % of the pattern is replaced, so a % inside the file name stays as it is.
  if (percent >= 0 && application) pattern.replace(percent, 1, QString::fromStdString(application->Log->FileName));
  form->LogLabel->SetFileName(pattern);
  return form;
}

void ShowExceptionDialog(ObjectRef Sender, const std::exception_ptr& E) {
  // The unique_ptr owns the parentless dialog and deletes it when exec() returns or something here
  // throws.
  std::unique_ptr<TfmKRXException> form(CreateExceptionDialog(Sender, E));
  KRXUserInterface().BringToFront();
  form->exec();
}

}  // namespace vindral
