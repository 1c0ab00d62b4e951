/*
 * Shows modal message boxes and centres windows. Both box functions go through RunBox, which
 * sounds, puts German captions on the buttons and blocks until the box is closed. The question box
 * then reduces whatever came back to a button its caller can handle.
 */
#include "app/script_ui/ScriptBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QScreen>
#include <QWidget>

namespace vindral {

namespace {

QMessageBox::StandardButton RunBox(QWidget* Owner, QMessageBox::Icon Icon, const QString& Title,
                                   const std::string& Text, QMessageBox::StandardButtons Buttons) {
  // Sounds before exec, which returns only after the user has answered.
  QApplication::beep();
  QMessageBox Box(Icon, Title, QString::fromStdString(Text), Buttons, Owner);
  // button gives null for a button the box was not asked to show, hence the tests.
  if (auto* B = Box.button(QMessageBox::Yes)) B->setText(QStringLiteral("&Ja"));
  if (auto* B = Box.button(QMessageBox::No)) B->setText(QStringLiteral("&Nein"));
  if (auto* B = Box.button(QMessageBox::Cancel)) B->setText(QStringLiteral("Abbrechen"));
  const int Result = Box.exec();
  return static_cast<QMessageBox::StandardButton>(Result);
}

}  // namespace

void ScriptErrorBox(QWidget* Owner, const std::string& Text) {
  RunBox(Owner, QMessageBox::Critical, QStringLiteral("Fehler"), Text, QMessageBox::Ok);
}

QMessageBox::StandardButton ScriptQuestionBox(QWidget* Owner, const std::string& Text,
                                              QMessageBox::StandardButtons Buttons) {
  const QMessageBox::StandardButton B =
      RunBox(Owner, QMessageBox::Question, QStringLiteral("Bestätigen"), Text, Buttons);
  // A box closed by its frame answers as Escape does.
  if (B == QMessageBox::Yes || B == QMessageBox::No || B == QMessageBox::Cancel || B == QMessageBox::Ok) return B;
  return Buttons.testFlag(QMessageBox::Cancel) ? QMessageBox::Cancel : QMessageBox::No;
}

void CenterOnOwner(QWidget* Window, QWidget* Owner) {
  QRect Area;
  if (Owner && Owner->isVisible())
    Area = Owner->frameGeometry();
  else if (QScreen* S = QGuiApplication::primaryScreen())
    Area = S->availableGeometry();
  if (Area.isEmpty()) return;
  // Takes the larger of both sizes in each direction. In an area 1000 wide starting at 0 the
  // centre is 499, so a window 400 wide goes to 299.
  const QSize Size = Window->frameGeometry().size().expandedTo(Window->size());
  Window->move(Area.center() - QPoint(Size.width() / 2, Size.height() / 2));
}

}  // namespace vindral
