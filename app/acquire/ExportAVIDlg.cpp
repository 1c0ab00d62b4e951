/*
 * Lets the user gather picture files from folders and writes them out as the frames of a video.
 * FPictures is the real list and ListBox mirrors it row for row: the move buttons change
 * FPictures, then ShowPictures refills the box. UpdateButtons derives the button states from the
 * lists and the AVI name, so it has to run after a change to either. OK leads to Export, which
 * asks for the compression, blocks the form while WriteAVI runs, and lets the dialog close only on
 * success.
 */
#include "app/acquire/ExportAVIDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "app/acquire/CompressionDlg.h"
#include "app/acquire/ExportAVIRules.h"
#include "foundation/controls/QHNumEdit.h"

namespace vindral {

namespace {

// Makes the whole-number fields of the form. Width and height start at 640 and 480 within 1 to
// 2048, the rate at 25 within 1 to 100; the bounds are the constants of ExportAVIRules.h.
TQHNumEdit* NumEdit(QWidget* Parent, const char* Name, int Lo, int Hi, int Value) {
  auto* E = new TQHNumEdit(Parent);
  E->setObjectName(QString::fromUtf8(Name));
  E->SetPrecision(0);
  E->SetMinValue(Lo);
  E->SetMaxValue(Hi);
  E->SetCheckMinValue(true);
  E->SetCheckMaxValue(true);
  E->SetValue(Value);
  return E;
}

QString Trimmed(const QLineEdit* E) {
  return E->text().trimmed();
}

}  // namespace

TVindral_ExportAVIDlg::TVindral_ExportAVIDlg(QWidget* Owner) : QDialog(Owner) {
  setObjectName(QStringLiteral("Vindral_ExportAVIDlg"));
  setWindowTitle(QStringLiteral("Exportieren als AVI"));
  auto* Main = new QVBoxLayout(this);
  auto* Lists = new QHBoxLayout;
  Main->addLayout(Lists);

  auto* Browse = new QVBoxLayout;
  cmbDrive = new QComboBox(this);
  cmbDrive->setObjectName(QStringLiteral("cmbDrive"));
  cmbDrive->addItem(QStringLiteral("/"));
  // Where the home folder is the root itself, a second "/" entry is avoided.
  if (QDir::homePath() != QLatin1String("/")) cmbDrive->addItem(QDir::homePath());
  lstFolders = new QListWidget(this);
  lstFolders->setObjectName(QStringLiteral("lstFolders"));
  lstFiles = new QListWidget(this);
  lstFiles->setObjectName(QStringLiteral("lstFiles"));
  lstFiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lblFolder = new QLabel(this);
  lblFolder->setObjectName(QStringLiteral("lblFolder"));
  lblFolder->setTextInteractionFlags(Qt::TextSelectableByMouse);
  Browse->addWidget(cmbDrive);
  Browse->addWidget(lblFolder);
  Browse->addWidget(lstFolders);
  Browse->addWidget(lstFiles);
  Lists->addLayout(Browse, 1);

  auto* Moves = new QVBoxLayout;
  cmdAdd = new QPushButton(QStringLiteral(">"), this);
  cmdAddAll = new QPushButton(QStringLiteral(">>"), this);
  cmdSub = new QPushButton(QStringLiteral("<"), this);
  cmdSubAll = new QPushButton(QStringLiteral("<<"), this);
  cmdAdd->setObjectName(QStringLiteral("cmdAdd"));
  cmdAddAll->setObjectName(QStringLiteral("cmdAddAll"));
  cmdSub->setObjectName(QStringLiteral("cmdSub"));
  cmdSubAll->setObjectName(QStringLiteral("cmdSubAll"));
  Moves->addStretch();
  for (QPushButton* B : {cmdAdd, cmdAddAll, cmdSub, cmdSubAll}) Moves->addWidget(B);
  Moves->addStretch();
  Lists->addLayout(Moves);

  ListBox = new QListWidget(this);
  ListBox->setObjectName(QStringLiteral("ListBox"));
  ListBox->setSelectionMode(QAbstractItemView::ExtendedSelection);
  ListBox->setMinimumWidth(280);
  Lists->addWidget(ListBox, 1);

  auto* Form = new QGridLayout;
  Main->addLayout(Form);
  edtWidth = NumEdit(this, "edtWidth", kAVISizeMin, kAVISizeMax, 640);
  edtHeight = NumEdit(this, "edtHeight", kAVISizeMin, kAVISizeMax, 480);
  edtPPS = NumEdit(this, "edtPPS", kAVIRateMin, kAVIRateMax, 25);
  chkStretch = new QCheckBox(QStringLiteral("Strecken"), this);
  chkStretch->setObjectName(QStringLiteral("chkStretch"));
  chkStretch->setChecked(true);
  Form->addWidget(new QLabel(QStringLiteral("Breite:"), this), 0, 0);
  Form->addWidget(edtWidth, 0, 1);
  Form->addWidget(new QLabel(QString::fromUtf8("Höhe:"), this), 0, 2);
  Form->addWidget(edtHeight, 0, 3);
  Form->addWidget(new QLabel(QStringLiteral("Bilder/s:"), this), 0, 4);
  Form->addWidget(edtPPS, 0, 5);
  Form->addWidget(chkStretch, 0, 6);
  // Adds one caption, edit and "..." row to the grid and hands the new edit back through Edit, a
  // reference to the member. Save picks between the dialog for a new AVI file and the one for an
  // existing WAV file.
  auto FileEdit = [this, Form](int Row, const char* Caption, const char* Name, QLineEdit*& Edit, bool Save) {
    Edit = new QLineEdit(this);
    Edit->setObjectName(QString::fromUtf8(Name));
    auto* Pick = new QToolButton(this);
    Pick->setText(QStringLiteral("..."));
    Form->addWidget(new QLabel(QString::fromUtf8(Caption), this), Row, 0);
    Form->addWidget(Edit, Row, 1, 1, 5);
    Form->addWidget(Pick, Row, 6);
    QLineEdit* E = Edit;
    connect(Pick, &QToolButton::clicked, this, [this, E, Save] {
      const QString Title = QStringLiteral("Name der AVI Datei");
      // The file dialog opens at the name already typed, or in the folder shown when the edit is
      // blank.
      const QString Start = E->text().trimmed().isEmpty() ? QString::fromStdString(FFolder) : E->text().trimmed();
      const QString Chosen =
          Save ? QFileDialog::getSaveFileName(this, Title, Start, QStringLiteral("AVI Datei (*.avi)"))
               : QFileDialog::getOpenFileName(this, Title, Start, QStringLiteral("Audio-Datei (*.wav)"));
      // A cancelled file dialog returns an empty string, and the old text stays.
      if (!Chosen.isEmpty()) E->setText(Chosen);
    });
  };
  FileEdit(1, "Audiodatei:", "edtAudio", edtAudio, false);
  FileEdit(2, "AVI Dateiname:", "edtAVI", edtAVI, true);

  panHide = new QLabel(QStringLiteral("Bitte warten, die AVI-Datei wird erstellt ..."), this);
  panHide->setObjectName(QStringLiteral("panHide"));
  panHide->setAlignment(Qt::AlignCenter);
  panHide->hide();
  Main->addWidget(panHide);

  auto* Buttons = new QHBoxLayout;
  Buttons->addStretch();
  cmdOK = new QPushButton(QStringLiteral("OK"), this);
  cmdCancel = new QPushButton(QStringLiteral("Abbrechen"), this);
  cmdOK->setObjectName(QStringLiteral("cmdOK"));
  cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
  Buttons->addWidget(cmdOK);
  Buttons->addWidget(cmdCancel);
  Main->addLayout(Buttons);

  connect(cmdAdd, &QPushButton::clicked, this, [this] { AddFiles(false); });
  connect(cmdAddAll, &QPushButton::clicked, this, [this] { AddFiles(true); });
  // The rows can be used directly as indexes into FPictures because ShowPictures fills the box in
  // list order. Qt does not promise an order for selectedItems; RemovePictures sorts the rows
  // itself.
  connect(cmdSub, &QPushButton::clicked, this, [this] {
    std::vector<int> Rows;
    for (QListWidgetItem* I : ListBox->selectedItems()) Rows.push_back(ListBox->row(I));
    RemovePictures(FPictures, Rows);
    ShowPictures();
  });
  connect(cmdSubAll, &QPushButton::clicked, this, [this] {
    FPictures.clear();
    ShowPictures();
  });
  connect(lstFiles, &QListWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
  connect(ListBox, &QListWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
  connect(edtAVI, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
  // FFolder was made canonical by SetFolder and holds no symbolic links, so resolving ".." by text
  // alone gives the real parent: "/home/a" with ".." leads to "/home".
  connect(lstFolders, &QListWidget::itemActivated, this, [this](QListWidgetItem* I) {
    SetFolder((std::filesystem::path(FFolder) / I->text().toStdString()).lexically_normal().string());
  });
  // The activated signal also comes when the current entry is picked again, so the user can jump
  // back to "/" after walking down from it.
  connect(cmbDrive, &QComboBox::activated, this, [this] { SetFolder(cmbDrive->currentText().toStdString()); });
  // A cancelled compression dialog or a failed export leaves this dialog open with its entries
  // intact.
  connect(cmdOK, &QPushButton::clicked, this, [this] {
    if (Export()) accept();
  });
  connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
  // Has to come after the widgets are built, as it fills both lists and ends in UpdateButtons,
  // which reads the edit and the buttons.
  SetFolder(QDir::currentPath().toStdString());
}

void TVindral_ExportAVIDlg::SetFolder(const std::string& Folder) {
  namespace fs = std::filesystem;
  std::error_code E;
  const fs::path P = fs::weakly_canonical(Folder, E);
  // A path that cannot be resolved or is not a directory leaves the folder and the lists as they
  // were.
  if (E || !fs::is_directory(P, E)) return;
  FFolder = P.string();
  lblFolder->setText(QString::fromStdString(FFolder));
  lstFolders->clear();
  lstFiles->clear();
  std::vector<std::string> Dirs, Files;
  // The root path counts as its own parent, so has_parent_path alone would offer ".." there too.
  if (P.has_parent_path() && P != P.root_path()) Dirs.push_back("..");
  // With an error_code, opening and advancing the iterator do not throw. A folder the user may not
  // read gives an empty listing.
  for (fs::directory_iterator It(P, fs::directory_options::skip_permission_denied, E), End; !E && It != End;
       It.increment(E)) {
    const std::string Name = It->path().filename().string();
    // Directories are sorted out first, so a folder named "x.png" is listed as a folder; files
    // whose extension is not in the masks are dropped.
    if (It->is_directory(E))
      Dirs.push_back(Name);
    else if (IsAVIPicture(Name))
      Files.push_back(Name);
  }
  // ".." keeps its place at the top and only the names after it are sorted: "..", "b", "a" becomes
  // "..", "a", "b". The emptiness test must come before Dirs[0] is read.
  std::sort(Dirs.begin() + (Dirs.empty() || Dirs[0] != ".." ? 0 : 1), Dirs.end());
  std::sort(Files.begin(), Files.end());
  for (const std::string& D : Dirs) lstFolders->addItem(QString::fromStdString(D));
  for (const std::string& F : Files) lstFiles->addItem(QString::fromStdString(F));
  UpdateButtons();
}

// Full paths are collected, so files of the same name from different folders count as different
// pictures, while adding the same file twice has no effect.
void TVindral_ExportAVIDlg::AddFiles(bool All) {
  std::vector<std::string> Paths;
  for (int I = 0; I < lstFiles->count(); ++I)
    if (All || lstFiles->item(I)->isSelected())
      Paths.push_back((std::filesystem::path(FFolder) / lstFiles->item(I)->text().toStdString()).string());
  AddPictures(FPictures, Paths);
  ShowPictures();
}

void TVindral_ExportAVIDlg::ShowPictures() {
  ListBox->clear();
  for (const std::string& P : FPictures) ListBox->addItem(QString::fromStdString(P));
  // Refilling the box drops its selection and may change whether it is empty; cmdSub, cmdSubAll
  // and cmdOK depend on that.
  UpdateButtons();
}

void TVindral_ExportAVIDlg::UpdateButtons() {
  cmdAdd->setEnabled(!lstFiles->selectedItems().isEmpty());
  cmdAddAll->setEnabled(lstFiles->count() > 0);
  cmdSub->setEnabled(!ListBox->selectedItems().isEmpty());
  cmdSubAll->setEnabled(ListBox->count() > 0);
  cmdOK->setEnabled(ExportAVIOKEnabled(FPictures, edtAVI->text().toStdString()));
}

TAVIExportOptions TVindral_ExportAVIDlg::Options() const {
  TAVIExportOptions O;
  // The edits hold floating-point values; lround takes the nearest whole number where a plain cast
  // would cut 639.9999 to 639.
  O.Width = static_cast<int>(std::lround(edtWidth->Value()));
  O.Height = static_cast<int>(std::lround(edtHeight->Value()));
  O.FramesPerSecond = static_cast<int>(std::lround(edtPPS->Value()));
  O.Stretch = chkStretch->isChecked();
  O.AudioFile = Trimmed(edtAudio).toStdString();
  O.Compression = FCompression;
  return O;
}

bool TVindral_ExportAVIDlg::Export() {
  // Works on a copy, so that cancelling keeps the compression confirmed last, even if
  // OnCompression has already changed its argument.
  TAVICompression C = FCompression;
  const bool Chosen = OnCompression ? OnCompression(C) : RunCompressionDialog(this, C);
  if (!Chosen) return false;
  // Must be stored before Options() is called below, which takes the compression from this field.
  FCompression = C;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The event loop runs during the export; with the form disabled, a click cannot start a second
  // export or change FPictures while WriteAVI is reading it.
  setEnabled(false);
  panHide->show();
  // Gets the waiting notice painted before WriteAVI takes over the thread.
  QApplication::processEvents();
  const TAVIResult R = WriteAVI(FPictures, Options(), Trimmed(edtAVI).toStdString(), [](int, int) {
    // Repaints go on between the steps of the export, while user input is held back.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return true;
  });
  panHide->hide();
  setEnabled(true);
  // Qt keeps override cursors on a stack, so this call has to match the setOverrideCursor above on
  // each way out.
  QApplication::restoreOverrideCursor();
  // A failure without a message is not shown; the caller only sees False.
  if (!R.Ok && !R.Message.empty()) {
    if (OnError)
      OnError(R.Message);
    else
      QMessageBox::critical(this, QStringLiteral("Fehler"), QString::fromStdString(R.Message));
  }
  return R.Ok;
}

void RunExportAVIDialog(QWidget* Owner) {
  TVindral_ExportAVIDlg D(Owner);
  D.exec();
}

}  // namespace vindral
