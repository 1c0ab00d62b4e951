/*
 * Answers the foundation's dialog requests with modal Qt dialogs that live on the stack for one
 * call. The dialog methods build the window, hand it to OnDialog if that is set, and block in
 * exec. Values go back to the caller only after acceptance, so a cancelled dialog leaves the
 * caller's variable as it was. Texts cross between std::string and QString as UTF-8.
 * InstallQtDialogPort registers one static port through SetDialogPort; the clipboard methods work
 * directly on the application's clipboard.
 */
#include "foundation/controls/DialogPortQt.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>

#include <algorithm>
#include <limits>

namespace vindral {

namespace {
// The length is passed along, so a text with a zero byte inside is not cut there.
QString Q(const std::string& AText) {
  return QString::fromUtf8(AText.data(), qsizetype(AText.size()));
}
}  // namespace

// Only Question and OkCancel have a real answer; the other kinds return true however the box is
// closed.
bool TQtDialogPort::Show(TDialogKind AKind, const std::string& ACaption, const std::string& AText) {
  QMessageBox ABox;
  ABox.setWindowFlag(Qt::WindowStaysOnTopHint);
  ABox.setText(Q(AText));
  ABox.setWindowTitle(ACaption.empty() ? QApplication::applicationName() : Q(ACaption));
  switch (AKind) {
    case TDialogKind::Message:
      ABox.setIcon(QMessageBox::NoIcon);
      break;
    case TDialogKind::Error:
      ABox.setIcon(QMessageBox::Critical);
      break;
    case TDialogKind::Information:
      ABox.setIcon(QMessageBox::Information);
      break;
    case TDialogKind::Question:
    case TDialogKind::OkCancel:
      ABox.setIcon(QMessageBox::Question);
      break;
  }
  // AYes is the button whose click counts as true: Yes for Question, Ok for OkCancel.
  QMessageBox::StandardButton AYes = QMessageBox::Ok;
  if (AKind == TDialogKind::Question) {
    ABox.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    AYes = QMessageBox::Yes;
  } else if (AKind == TDialogKind::OkCancel) {
    ABox.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
  } else {
    ABox.setStandardButtons(QMessageBox::Ok);
  }
  // Escape and the close button answer with the negative button.
  if (AKind == TDialogKind::Question) ABox.setEscapeButton(QMessageBox::No);
  if (AKind == TDialogKind::OkCancel) ABox.setEscapeButton(QMessageBox::Cancel);
  if (OnDialog) OnDialog(&ABox);
  ABox.exec();
  // Escape counts as a click on the escape button set above, which is not the AYes button, so it
  // gives false.
  const bool AIsYes = ABox.clickedButton() == ABox.button(AYes);
  return (AKind == TDialogKind::Question || AKind == TDialogKind::OkCancel) ? AIsYes : true;
}

// Value is the starting text and the result. Accepting an empty text still returns true.
bool TQtDialogPort::InputQuery(const std::string& ACaption, const std::string& APrompt, std::string& Value) {
  QInputDialog ADialog;
  ADialog.setWindowFlag(Qt::WindowStaysOnTopHint);
  ADialog.setWindowTitle(Q(ACaption));
  ADialog.setLabelText(Q(APrompt));
  ADialog.setTextValue(Q(Value));
  if (OnDialog) OnDialog(&ADialog);
  if (ADialog.exec() != QDialog::Accepted) return false;
  Value = ADialog.textValue().toStdString();
  return true;
}

namespace {

// "Text|*.a;*.b|Text|*.*" as Qt's name filters ("Text (*.a *.b)").
QStringList NameFilters(const std::string& AFilter) {
  // Parts are read in pairs, description then masks, so a last part without a partner is dropped
  // and an empty filter gives an empty list.
  QStringList AParts = Q(AFilter).split('|');
  QStringList AOut;
  for (qsizetype K = 0; K + 1 < AParts.size(); K += 2) {
    QString AMasks = AParts[K + 1];
    AMasks.replace(';', ' ');
    AOut << AParts[K] + " (" + AMasks + ")";
  }
  return AOut;
}

// OK and Cancel below a control as the library's small dialogs place them:
// each two fifths of the client width, OK at a fifteenth, Cancel after it.
void AddButtons(QDialog& ADialog, int AClientWidth, int ATop) {
  auto* AOk = new QPushButton(QObject::tr("OK"), &ADialog);
  auto* ACancel = new QPushButton(QObject::tr("Abbrechen"), &ADialog);
  // The divisions round down: a client width of 220 gives buttons 88 wide, OK at 14 and Cancel at
  // 116, which leaves 16 pixels at the right.
  const int AWidth = AClientWidth / 5 * 2;
  AOk->setGeometry(AClientWidth / 15, ATop, AWidth, 25);
  ACancel->setGeometry((AClientWidth / 15) * 2 + AWidth, ATop, AWidth, 25);
  AOk->setDefault(true);
  QObject::connect(AOk, &QPushButton::clicked, &ADialog, &QDialog::accept);
  QObject::connect(ACancel, &QPushButton::clicked, &ADialog, &QDialog::reject);
}

// Reads the dialog's size, so callers must fix that size first. Without a primary screen the
// dialog is not moved.
void CentreOnFirstScreen(QDialog& ADialog) {
  if (const QScreen* AScreen = QGuiApplication::primaryScreen()) {
    const QRect R = AScreen->geometry();
    ADialog.move(R.x() + (R.width() - ADialog.width()) / 2, R.y() + (R.height() - ADialog.height()) / 2);
  }
}

}  // namespace

// AType packs four choices: the lowest four bits pick the button set, the next four the icon, the
// next four the default button, and 0x40000 keeps the box on top. For example 0x124 asks a Yes/No
// question with No as the default. The result is the number paired with the clicked button.
int TQtDialogPort::MessageBox(const std::string& AText, const std::string& ACaption, int AType) {
  QMessageBox ABox;
  ABox.setWindowFlag(Qt::WindowStaysOnTopHint, (AType & 0x40000) != 0);
  ABox.setText(Q(AText));
  ABox.setWindowTitle(Q(ACaption));
  switch (AType & 0xF0) {
    case 0x10:
      ABox.setIcon(QMessageBox::Critical);
      break;
    case 0x20:
      ABox.setIcon(QMessageBox::Question);
      break;
    case 0x30:
      ABox.setIcon(QMessageBox::Warning);
      break;
    case 0x40:
      ABox.setIcon(QMessageBox::Information);
      break;
    default:
      break;
  }
  using B = QMessageBox::StandardButton;
  // Indexed by the button set; the number beside a button is what its click returns, and a button
  // keeps its number across the sets.
  static const std::vector<std::pair<B, int>> kButtons[6] = {
      {{B::Ok, 1}},
      {{B::Ok, 1}, {B::Cancel, 2}},
      {{B::Abort, 3}, {B::Retry, 4}, {B::Ignore, 5}},
      {{B::Yes, 6}, {B::No, 7}, {B::Cancel, 2}},
      {{B::Yes, 6}, {B::No, 7}},
      {{B::Retry, 4}, {B::Cancel, 2}},
  };
  const int ASet = AType & 0x0F;
  // The table ends at set 5; a higher one returns 0 without showing a box or calling OnDialog.
  if (ASet > 5) return 0;
  const auto& AButtons = kButtons[ASet];
  for (const auto& AB : AButtons) ABox.addButton(AB.first);
  // The default's index counts from 0 and is capped at the last button, so index 2 in a set of two
  // picks the second.
  const size_t ADefault = std::min(size_t((AType >> 8) & 0x0F), AButtons.size() - 1);
  ABox.setDefaultButton(AButtons[ADefault].first);
  if (OnDialog) OnDialog(&ABox);
  ABox.exec();
  for (const auto& AB : AButtons)
    if (ABox.clickedButton() == ABox.button(AB.first)) return AB.second;
  // Closed without a button: Cancel where there is one, else the only button.
  for (const auto& AB : AButtons)
    if (AB.second == 2) return 2;
  // With no button clicked, the sets without Cancel that hold several buttons give 0, a number no
  // button has.
  return AButtons.size() == 1 ? AButtons[0].second : 0;
}

bool TQtDialogPort::FileDialog(const TFileDialogOptions& AOptions, std::vector<std::string>& Files) {
  QFileDialog ADialog;
  ADialog.setWindowTitle(Q(AOptions.Title));
  ADialog.setAcceptMode(AOptions.Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // The order of the tests sets the priority: Save overrides Multi and FileMustExist, and Multi
  // admits existing files only, whatever FileMustExist says.
  ADialog.setFileMode(AOptions.Save            ? QFileDialog::AnyFile
                      : AOptions.Multi         ? QFileDialog::ExistingFiles
                      : AOptions.FileMustExist ? QFileDialog::ExistingFile
                                               : QFileDialog::AnyFile);
  if (!AOptions.OverwritePrompt) ADialog.setOption(QFileDialog::DontConfirmOverwrite);
  if (!AOptions.InitialDir.empty()) ADialog.setDirectory(Q(AOptions.InitialDir));
  if (!AOptions.FileName.empty()) ADialog.selectFile(Q(AOptions.FileName));
  if (!AOptions.DefaultExt.empty()) ADialog.setDefaultSuffix(Q(AOptions.DefaultExt));
  const QStringList AFilters = NameFilters(AOptions.Filter);
  if (!AFilters.isEmpty()) {
    ADialog.setNameFilters(AFilters);
    // FilterIndex counts from 1. With three filters, 0 is raised to 1 and 9 lowered to 3, which
    // become list positions 0 and 2. The clamp needs a list that is not empty, hence the test
    // above.
    const int AIndex = std::clamp(AOptions.FilterIndex, 1, int(AFilters.size())) - 1;
    ADialog.selectNameFilter(AFilters[AIndex]);
  }
  if (OnDialog) OnDialog(&ADialog);
  if (ADialog.exec() != QDialog::Accepted) return false;
  // Cleared only after acceptance, so a cancelled dialog keeps the caller's list.
  Files.clear();
  for (const QString& F : ADialog.selectedFiles()) Files.push_back(F.toStdString());
  return !Files.empty();
}

// ARoot is just the folder the dialog starts in, the home folder when empty; the user can move out
// of it. Directory is preselected when set.
bool TQtDialogPort::SelectDirectory(const std::string& ACaption, const std::string& ARoot, std::string& Directory) {
  QFileDialog ADialog;
  ADialog.setWindowTitle(Q(ACaption));
  ADialog.setFileMode(QFileDialog::Directory);
  ADialog.setOption(QFileDialog::ShowDirsOnly);
  ADialog.setDirectory(ARoot.empty() ? QDir::homePath() : Q(ARoot));
  if (!Directory.empty()) ADialog.selectFile(Q(Directory));
  if (OnDialog) OnDialog(&ADialog);
  if (ADialog.exec() != QDialog::Accepted || ADialog.selectedFiles().isEmpty()) return false;
  Directory = ADialog.selectedFiles().front().toStdString();
  return true;
}

// AOptions.Kind decides which of the three editor pointers is set. The others stay null, so after
// acceptance just the matching member of Value is written.
bool TQtDialogPort::ValueDialog(const TValueDialogOptions& AOptions, TDialogValue& Value) {
  QDialog ADialog;
  ADialog.setWindowTitle(Q(AOptions.Title));
  const QFontMetrics AMetrics(ADialog.font());
  // Wide enough for the title plus fifteen letters, or for the editor with 10 pixels on both
  // sides, whichever is more.
  const int AClient =
      std::max(AMetrics.horizontalAdvance(Q(AOptions.Title) + "XXXXXXXXXXXXXXX"), AOptions.EditWidth + 20);
  QWidget* AEdit = nullptr;
  QDoubleSpinBox* AFloat = nullptr;
  QSpinBox* AInt = nullptr;
  QLineEdit* AText = nullptr;
  const double kHuge = std::numeric_limits<double>::max();
  switch (AOptions.Kind) {
    case TValueKind::Float:
      AEdit = AFloat = new QDoubleSpinBox(&ADialog);
      // Decimals come first, then the range, then the value. A double spin box rounds and clamps a
      // value by the settings it has at that moment: with its default two decimals 1.234 would
      // become 1.23, and its default maximum is 99.99.
      AFloat->setDecimals(std::clamp(AOptions.Decimals, 0, 15));
      AFloat->setRange(AOptions.Limits ? AOptions.MinValue : -kHuge, AOptions.Limits ? AOptions.MaxValue : kHuge);
      AFloat->setValue(Value.Float);
      break;
    case TValueKind::Integer:
      AEdit = AInt = new QSpinBox(&ADialog);
      // Set before the value, since the default range of 0 to 99 would turn 250 into 99.
      AInt->setRange(AOptions.Limits ? int(AOptions.MinValue) : std::numeric_limits<int>::min(),
                     AOptions.Limits ? int(AOptions.MaxValue) : std::numeric_limits<int>::max());
      AInt->setValue(Value.Integer);
      break;
    case TValueKind::Text:
      AEdit = AText = new QLineEdit(Q(Value.Text), &ADialog);
      // Zero or less keeps the line edit's own limit; a positive limit also cuts a longer starting
      // text.
      if (AOptions.MaxLength > 0) AText->setMaxLength(AOptions.MaxLength);
      break;
  }
  // For an editor 100 wide, a client width of 120 gives a left edge of 10 and one of 200 gives 50.
  const int ALeft = AOptions.EditWidth + 20 >= AClient ? 10 : (AClient - AOptions.EditWidth) / 2;
  AEdit->setGeometry(ALeft, 10, AOptions.EditWidth, AEdit->sizeHint().height());
  AddButtons(ADialog, AClient, AEdit->y() + AEdit->height() + 10);
  // The 55 pixels are 10 above the editor, 10 below it, 25 for the buttons and 10 under them. An
  // editor 24 high puts the buttons at 44 and makes the dialog 79 high.
  ADialog.setFixedSize(AClient, AEdit->height() + 55);
  CentreOnFirstScreen(ADialog);
  if (OnDialog) OnDialog(&ADialog);
  if (ADialog.exec() != QDialog::Accepted) return false;
  if (AFloat) Value.Float = AFloat->value();
  if (AInt) Value.Integer = AInt->value();
  if (AText) Value.Text = AText->text().toStdString();
  return true;
}

// Selected holds positions in Lines, both for the starting selection and for the result. An empty
// Lines returns false without a dialog.
bool TQtDialogPort::SelectionDialog(const std::string& ATitle, const std::vector<std::string>& Lines,
                                    const TSelectionOptions& AOptions, std::vector<int>& Selected) {
  const bool Multi = AOptions.Multi, MustSelect = AOptions.MustSelect;
  if (Lines.empty()) return false;
  QDialog ADialog;
  ADialog.setWindowTitle(Q(ATitle));
  const QFontMetrics AMetrics(ADialog.font());
  int W = AMetrics.horizontalAdvance(Q(ATitle) + "XXXXXXXXXXXXXXX");
  for (const std::string& L : Lines) W = std::max(W, AMetrics.horizontalAdvance(Q(L) + "x"));
  const int H = AMetrics.height();
  auto* AList = new QListWidget(&ADialog);
  // A text width of 300 gives a list 304 wide, 100 gives the minimum of 200, and 596 or more gives
  // 600.
  int AWidth = std::max(W >= 596 ? 600 : W + 4, 200);
  int AHeight;
  // Ten lines of 16 pixels give a height of 164; thirty would need 480, so the list stays at 400
  // and scrolls. The product is taken in 64 bits so that very many lines cannot overflow it.
  if (int64_t(H) * int64_t(Lines.size()) >= 396) {
    AHeight = 400;
    if (AWidth < 600) AWidth += 20;
  } else {
    AHeight = H * int(Lines.size()) + (AWidth == 600 ? 24 : 4);
  }
  AList->setGeometry(10, 10, AWidth, AHeight);
  AList->setSelectionMode(Multi ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
  for (const std::string& L : Lines) AList->addItem(Q(L));
  for (int S : Selected)
    if (S >= 0 && S < int(Lines.size())) AList->item(S)->setSelected(true);
  // In multi mode the current row moves without touching the selection made above; in single mode
  // it becomes the one selected row.
  if (!Selected.empty() && Selected.front() >= 0 && Selected.front() < int(Lines.size()))
    AList->setCurrentRow(Selected.front(), Multi ? QItemSelectionModel::Current : QItemSelectionModel::ClearAndSelect);
  const int AClient = AWidth + 20;
  AddButtons(ADialog, AClient, AList->y() + AList->height() + 10);
  ADialog.setFixedSize(AClient, AHeight + 55);
  CentreOnFirstScreen(ADialog);
  if (OnDialog) OnDialog(&ADialog);
  // With MustSelect, OK on an empty selection runs the same dialog again, without a second call of
  // OnDialog; Cancel still leaves. The chosen rows are collected in list order, not in the order
  // of the clicks.
  for (;;) {
    if (ADialog.exec() != QDialog::Accepted) return false;
    std::vector<int> AChosen;
    for (int K = 0; K < AList->count(); ++K)
      if (AList->item(K)->isSelected()) AChosen.push_back(K);
    if (MustSelect && AChosen.empty()) continue;
    Selected = AChosen;
    return true;
  }
}

// The static object lives until the program ends, so the pointer handed over stays valid; a
// repeated call registers the same port.
void InstallQtDialogPort() {
  static TQtDialogPort APort;
  SetDialogPort(&APort);
}

// Text is left alone when the clipboard offers no text.
bool TQtDialogPort::ClipboardText(std::string& Text) {
  const QMimeData* AData = QGuiApplication::clipboard()->mimeData();
  if (!AData || !AData->hasText()) return false;
  Text = AData->text().toStdString();
  return true;
}

void TQtDialogPort::SetClipboardText(const std::string& Text) {
  QGuiApplication::clipboard()->setText(QString::fromStdString(Text));
}

}  // namespace vindral
