/*
 * Builds the puzzle designer dialog and carries a project between its controls, the project file
 * and the finished puzzle. SetProject writes a TPuzzleProject into the controls and Project reads
 * one back; opening, saving and building go through these two. FPics owns the picture data, while
 * the list entries hold plain pointers into it, so both have to be changed together and in the
 * right order. Edits reach SetModified, mostly by way of Changed, which stays silent while
 * FLoading is set. FProjectPath and FModified decide which actions are enabled and whether the
 * user is asked to save first.
 */
#include "puzzler/PuzzleDesigner.h"

#include <algorithm>
#include <tuple>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "puzzler/ColorButton.h"
#include "puzzler/DesignerRules.h"
#include "puzzler/FrmEdit.h"
#include "puzzler/Gradpan.h"
#include "puzzler/PuzzleData.h"
#include "puzzler/PuzzlePicList.h"
#include "puzzler/SelectColor.h"

namespace vindral::puzzler {
namespace {

const char* const ImageFilter = "Bilder (*.jpg *.jpeg *.png *.bmp *.gif *.tif *.tiff);;Alle Dateien (*)";

// The button ids are the positions in Items, so checkedId() gives the number that the project
// stores. With "Originalgröße", "Kleines Bild" and "Keine Einblendung", choosing "Kleines Bild"
// yields 1. Reordering the captions would change the meaning of saved projects.
QButtonGroup* RadioGroup(QWidget* Owner, QVBoxLayout* Into, const QString& Title, const QStringList& Items) {
  auto* Box = new QGroupBox(Title, Owner);
  auto* Layout = new QVBoxLayout(Box);
  auto* Group = new QButtonGroup(Owner);
  for (int I = 0; I < Items.size(); ++I) {
    auto* Radio = new QRadioButton(Items[I], Box);
    Group->addButton(Radio, I);
    Layout->addWidget(Radio);
  }
  Into->addWidget(Box);
  return Group;
}

// Returns the chosen paths as one text joined by line feeds, which callers with Many set split
// again. With Many off the text is a single path and can be used directly. Cancelling gives an
// empty text.
QString ImageOpenDialog(QWidget* Owner, const QString& Title, const QString& Start, bool Many) {
  QFileDialog Dialog(Owner, Title, Start);
  Dialog.setOption(QFileDialog::DontUseNativeDialog);
  Dialog.setFileMode(Many ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  Dialog.setNameFilter(ImageFilter);
  if (Dialog.exec() != QDialog::Accepted) return {};
  return Dialog.selectedFiles().join('\n');
}

// Where an entry of the list keeps its picture data.
constexpr int PicDataRole = Qt::UserRole + 2;

}  // namespace

// The order matters: UpdateControls needs the actions, FList and FCount, so SetProjectName and
// ResetProject may run only after the toolbar and the pages exist. The slots use FStatus, which is
// created later, but they run only when an action is triggered.
TfrmMain::TfrmMain(QWidget* Owner) : QDialog(Owner) {
  FProgramFolder = QCoreApplication::applicationDirPath();
  auto* Layout = new QVBoxLayout(this);
  auto* Tools = new QToolBar(this);
  // The returned action is kept only for those commands that UpdateControls switches on and off.
  auto Add = [&](const QString& Caption, const QString& Hint, auto Slot) {
    QAction* Action = Tools->addAction(Caption);
    Action->setToolTip(Hint);
    connect(Action, &QAction::triggered, this, Slot);
    return Action;
  };
  Add("&Neu", "Neues Projekt", [this] { CmdNew(); });
  Add(QString::fromUtf8("Ö&ffnen..."), QString::fromUtf8("Projekt öffnen"), [this] { CmdOpen(); });
  FActSave = Add("&Sichern", "Projekt speichern", [this] { CmdSave(); });
  Add("Sichern &als...", "Projekt unter neuem Namen speichern", [this] { CmdSaveAs(); });
  FActBuild = Add("&Erstellen", "Diashow erstellen", [this] { BuildPuzzle(true); });
  FActExe = Add("E&XE erstellen", "Diashow als EXE erstellen", [this] {
    // Without a data file it is built first, not by the user, so that it
    // does not come back here.
    if (!QFileInfo(ChangeFileExt(FProjectPath, ".pzf")).isFile()) BuildPuzzle(false);
    FStatus->showMessage(QString::fromUtf8("Präpariere Player..."));
    BuildSelfRunning(FProjectPath, FProgramFolder, {[this](const QString& T) { ShowError(T); }});
    FStatus->clearMessage();
  });
  FActTest = Add("&Testen", "Diashow erstellen und testen", [this] { CmdTest(); });
  Add(QString::fromUtf8("S&chließen"), QString::fromUtf8("Fenster schließen"), [this] { close(); });
  Layout->addWidget(Tools);
  FPages = new QTabWidget(this);
  FPages->addTab(MakePicturesPage(), "Bilder");
  FPages->addTab(MakePuzzlePage(), "Puzzle");
  FPages->addTab(MakeBackgroundPage(), "Hintergrund");
  FPages->addTab(MakeTextsPage(), "Texte / Logo");
  Layout->addWidget(FPages);
  FStatus = new QStatusBar(this);
  Layout->addWidget(FStatus);
  resize(760, 520);
  SetProjectName("");
  FLastFolder.clear();
  FPages->setCurrentIndex(0);
  ResetProject();
}

// The list shows paths and sizes, but the data behind an entry is a TPicData reached through PicOf
// and PicAt.
QWidget* TfrmMain::MakePicturesPage() {
  auto* Page = new QWidget;
  auto* Layout = new QVBoxLayout(Page);
  FList = new QTreeWidget(Page);
  FList->setColumnCount(3);
  FList->setHeaderLabels({"", "Name", QString::fromUtf8("Größe")});
  FList->setColumnWidth(0, 110);
  FList->setColumnWidth(1, 470);
  FList->setColumnWidth(2, 100);
  FList->setIconSize(QSize(80, 80));
  FList->setRootIsDecorated(false);
  FList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  FList->setUniformRowHeights(true);
  // The delegate gets a row lookup instead of the data itself. PicAt follows the pointer stored in
  // the entry now at that row, so the lookup stays right after sorting, when the rows no longer
  // match the order of FPics.
  FList->setItemDelegate(new TPuzzlePicDelegate([this](int Row) { return PicAt(Row); }, FList));
  connect(FList, &QTreeWidget::itemDoubleClicked, this, [this] { EditDescription(); });
  // This signal comes from ticking an entry's box, but also from code that changes an entry
  // already in the list, as ShowEntry does after an edit.
  connect(FList, &QTreeWidget::itemChanged, this, [this] { Changed(); });
  // Whichever header is clicked, the list is sorted by path.
  FList->header()->setSectionsClickable(true);
  connect(FList->header(), &QHeaderView::sectionClicked, this, [this] {
    FSortDescending = !FSortDescending;
    // Column 1 holds the full path, so entries are ordered by folder first and by file name within
    // it. The new order is also the order in which Project lists the pictures.
    FList->sortItems(1, FSortDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
  });
  Layout->addWidget(FList);
  auto* Row = new QHBoxLayout;
  auto* AddButton = new QPushButton(QString::fromUtf8("Bilder hinzufügen"), Page);
  auto* DeleteButton = new QPushButton(QString::fromUtf8("Bilder löschen"), Page);
  auto* EditButton = new QPushButton("Bildbeschreibung bearbeiten", Page);
  connect(AddButton, &QPushButton::clicked, this, [this] {
    const QString Chosen = ImageOpenDialog(this, QString::fromUtf8("Bilder hinzufügen"), FLastFolder, /*Many=*/true);
    if (Chosen.isEmpty()) return;
    const QStringList Files = Chosen.split('\n');
    // The folder of the first chosen file is where the next dialog starts.
    FLastFolder = QFileInfo(Files.front()).absolutePath();
    AddImages(Files);
  });
  connect(DeleteButton, &QPushButton::clicked, this, [this] { DeleteSelectedImages(); });
  connect(EditButton, &QPushButton::clicked, this, [this] { EditDescription(); });
  Row->addWidget(AddButton);
  Row->addWidget(DeleteButton);
  Row->addWidget(EditButton);
  FCount = new QLabel(Page);
  Row->addWidget(FCount);
  Row->addStretch();
  Row->addWidget(new QLabel(QString::fromUtf8("Vorläufig ist nur ein Bild möglich!"), Page));
  Layout->addLayout(Row);
  return Page;
}

QWidget* TfrmMain::MakePuzzlePage() {
  auto* Page = new QWidget;
  auto* Columns = new QHBoxLayout(Page);
  auto* SizeBox = new QGroupBox(" Schwierigkeitsgrad ", Page);
  auto* SizeLayout = new QVBoxLayout(SizeBox);
  SizeLayout->addWidget(new QLabel("Einfach (wenige Teile)", SizeBox));
  FSize = new QSlider(Qt::Vertical, SizeBox);
  FSize->setRange(0, 6);
  // A vertical slider normally has its minimum at the bottom. Inverted, 0 lies at the top beside
  // "Einfach" and 6 at the bottom beside "Schwierig".
  FSize->setInvertedAppearance(true);
  FSize->setTickPosition(QSlider::TicksRight);
  SizeLayout->addWidget(FSize, 1, Qt::AlignHCenter);
  SizeLayout->addWidget(new QLabel("Schwierig (viele Teile)", SizeBox));
  connect(FSize, &QSlider::valueChanged, this, [this] { Changed(); });
  Columns->addWidget(SizeBox);
  auto* Right = new QVBoxLayout;
  FMagnetic = RadioGroup(Page, Right, " Magnetismus ", {"Hoch", "Niedrig"});
  // "Ja" comes first and so has id 0, and "Nein" has id 1. The stored number is a position and
  // must not be read as a truth value.
  FRotate = RadioGroup(Page, Right, " Teile drehen (rechte Maustaste) ", {"Ja", "Nein"});
  FShowPic = RadioGroup(Page, Right, " Bild einblenden ",
                        {QString::fromUtf8("Originalgröße"), "Kleines Bild", "Keine Einblendung"});
  // idClicked follows clicks of the user and not setChecked, so filling the form does not raise
  // it.
  for (QButtonGroup* Group : {FMagnetic, FRotate, FShowPic})
    connect(Group, &QButtonGroup::idClicked, this, [this] { Changed(); });
  auto* Helps = new QGroupBox(QString::fromUtf8(" Erlaubte Lösungshilfen "), Page);
  auto* HelpLayout = new QVBoxLayout(Helps);
  FSolveOne = new QCheckBox("Einzelnes Teil mit Strg+Klick", Helps);
  FSolveAll = new QCheckBox("Alle Teile", Helps);
  HelpLayout->addWidget(FSolveOne);
  HelpLayout->addWidget(FSolveAll);
  // Unlike idClicked, toggled is also raised when code changes the box; during SetProject only the
  // FLoading test in Changed keeps the project unmodified.
  for (QCheckBox* Box : {FSolveOne, FSolveAll}) connect(Box, &QCheckBox::toggled, this, [this] { Changed(); });
  Right->addWidget(Helps);
  Right->addWidget(new QLabel(
      QString::fromUtf8("Name für Spielstandsspeicherung in Registry:\n(bitte eindeutigen Bezeichner verwenden)"),
      Page));
  FRegName = new QLineEdit(Page);
  // The limit holds for setText as well: a longer name from a project file is cut when SetProject
  // puts it here, and Project then returns the shortened one.
  FRegName->setMaxLength(PuzzleRegNameMax);
  connect(FRegName, &QLineEdit::textEdited, this, [this] { Changed(); });
  Right->addWidget(FRegName);
  Right->addStretch();
  Columns->addLayout(Right, 1);
  return Page;
}

QWidget* TfrmMain::MakeBackgroundPage() {
  auto* Page = new QWidget;
  auto* Columns = new QHBoxLayout(Page);
  auto* TypeBox = new QGroupBox(" Hintergrundtyp ", Page);
  auto* TypeLayout = new QVBoxLayout(TypeBox);
  FType = new QComboBox(TypeBox);
  // The index of a name is cast to TDirection for the preview and stored as the project's Type, so
  // these names must keep the order of that enumeration.
  FType->addItems(BackgroundTypeNames());
  TypeLayout->addWidget(FType);
  auto* Colours = new QFormLayout;
  FColor1 = new TColorButton(TypeBox);
  FColor2 = new TColorButton(TypeBox);
  for (TColorButton* Button : {FColor1, FColor2}) {
    Button->setFixedSize(31, 31);
    Button->SetStyle(Button->Style() & ~bsShowFocus);
  }
  Colours->addRow("Farbe 1", FColor1);
  Colours->addRow("Farbe 2", FColor2);
  TypeLayout->addLayout(Colours);
  FPreview = new TGradPan(TypeBox);
  FPreview->setFixedSize(101, 81);
  TypeLayout->addWidget(FPreview);
  TypeLayout->addStretch();
  // Connected after addItems, so that filling the box does not count as an edit. Index -1 means no
  // selection and has no direction to show.
  connect(FType, &QComboBox::currentIndexChanged, this, [this](int Index) {
    if (Index >= 0) FPreview->SetBackGroundEffect(static_cast<TDirection>(Index));
    Changed();
  });
  // The second argument names the end of the preview gradient that follows the colour: 1 for the
  // start, 2 for the end.
  FColor1->OnClick = [this](QObject*) { PickColor(FColor1, 1); };
  FColor2->OnClick = [this](QObject*) { PickColor(FColor2, 2); };
  Columns->addWidget(TypeBox);
  auto* PictureBox = new QGroupBox("Hintergrundbild:", Page);
  auto* PictureLayout = new QVBoxLayout(PictureBox);
  FBackgroundView = new QLabel(PictureBox);
  FBackgroundView->setFixedSize(320, 240);
  FBackgroundView->setFrameShape(QFrame::StyledPanel);
  FBackgroundView->setAlignment(Qt::AlignCenter);
  PictureLayout->addWidget(FBackgroundView);
  auto* Row = new QHBoxLayout;
  auto* Load = new QPushButton("Laden...", PictureBox);
  auto* Clear = new QPushButton(QString::fromUtf8("Löschen"), PictureBox);
  connect(Load, &QPushButton::clicked, this, [this] {
    const QString Chosen = ImageOpenDialog(this, "Hintergrundbild laden", FBackgroundPath, false);
    if (!Chosen.isEmpty()) LoadBackground(Chosen);
    SetModified(true);
  });
  connect(Clear, &QPushButton::clicked, this, [this] {
    // Path and picture are separate: the path goes into the project file and the picture into the
    // build job. Clearing just one would let a saved project and a built puzzle disagree.
    FBackgroundPath.clear();
    FBackground = QImage();
    ShowPicture(FBackgroundView, FBackground);
    SetModified(true);
  });
  Row->addWidget(Load);
  Row->addWidget(Clear);
  PictureLayout->addLayout(Row);
  Columns->addWidget(PictureBox, 1);
  return Page;
}

QWidget* TfrmMain::MakeTextsPage() {
  auto* Page = new QWidget;
  auto* Columns = new QHBoxLayout(Page);
  auto* Form = new QFormLayout;
  // The positions are fixed: Project and SetProject use FTexts[0] to FTexts[3] as dedication,
  // name, URL and mail. A new order here must be repeated in both.
  const char* Captions[] = {"Widmung:", "Name:", "URL:", "Mail:"};
  for (int I = 0; I < 4; ++I) {
    FTexts[I] = new QLineEdit(Page);
    FTexts[I]->setMaxLength(PuzzleTextMax);
    connect(FTexts[I], &QLineEdit::textEdited, this, [this] { Changed(); });
    Form->addRow(Captions[I], FTexts[I]);
  }
  FTextColor = new TColorButton(Page);
  FShadowColor = new TColorButton(Page);
  for (TColorButton* Button : {FTextColor, FShadowColor}) Button->setFixedSize(31, 31);
  // 0 stands for no preview end, as the text and shadow colours are not part of the gradient.
  FTextColor->OnClick = [this](QObject*) { PickColor(FTextColor, 0); };
  FShadowColor->OnClick = [this](QObject*) { PickColor(FShadowColor, 0); };
  Form->addRow("Textfarbe", FTextColor);
  Form->addRow("Schattenfarbe", FShadowColor);
  FShadow = new QCheckBox("&Schatten", Page);
  connect(FShadow, &QCheckBox::toggled, this, [this] { Changed(); });
  Form->addRow(FShadow);
  Columns->addLayout(Form, 1);
  auto* LogoLayout = new QVBoxLayout;
  FShowLogo = new QCheckBox("Logo       (max. 200 x 200)", Page);
  connect(FShowLogo, &QCheckBox::toggled, this, [this] { Changed(); });
  LogoLayout->addWidget(FShowLogo);
  FLogoView = new QLabel(Page);
  FLogoView->setFixedSize(200, 200);
  FLogoView->setFrameShape(QFrame::StyledPanel);
  FLogoView->setAlignment(Qt::AlignCenter);
  LogoLayout->addWidget(FLogoView);
  auto* Row = new QHBoxLayout;
  auto* Load = new QPushButton("Laden...", Page);
  auto* Clear = new QPushButton(QString::fromUtf8("Löschen"), Page);
  connect(Load, &QPushButton::clicked, this, [this] {
    const QString Chosen = ImageOpenDialog(this, "Logo laden", FLogoPath, false);
    if (!Chosen.isEmpty()) LoadLogo(Chosen);
    SetModified(true);
  });
  connect(Clear, &QPushButton::clicked, this, [this] {
    FLogoPath.clear();
    FLogo = QImage();
    ShowPicture(FLogoView, FLogo);
    SetModified(true);
  });
  Row->addWidget(Load);
  Row->addWidget(Clear);
  LogoLayout->addLayout(Row);
  LogoLayout->addStretch();
  Columns->addLayout(LogoLayout);
  return Page;
}

// Target of the control signals. SetProject sets controls whose signals also end here, and without
// the test a freshly opened project would count as changed.
void TfrmMain::Changed() {
  if (!FLoading) SetModified(true);
}

// Sets the state regardless of FLoading, so it is the call for commands that know the outcome,
// such as a successful save. The controls are refreshed because saving depends on this flag.
void TfrmMain::SetModified(bool Value) {
  FModified = Value;
  UpdateControls();
}

int TfrmMain::PictureCount() const {
  return FList->topLevelItemCount();
}

void TfrmMain::UpdateControls() {
  FCount->setText(QString::number(PictureCount()) + " Bild(er)");
  const TDesignerActions Actions = DesignerActions(PictureCount(), FProjectPath, FModified);
  FActBuild->setEnabled(Actions.Build);
  FActExe->setEnabled(Actions.Build);
  FActTest->setEnabled(Actions.Build);
  FActSave->setEnabled(Actions.Save);
}

// An empty path stands for a project without a file; CmdSave then asks for a name.
void TfrmMain::SetProjectName(const QString& Path) {
  FProjectPath = Path;
  setWindowTitle(DesignerCaption(Path));
  UpdateControls();
}

// Only shrinks, never enlarges: in the 320 x 240 view a picture of 640 x 240 is shown as 320 x
// 120, while one of 100 x 50 keeps its size. The scaling works on a copy, so the picture handed to
// the build is not touched.
void TfrmMain::ShowPicture(QLabel* View, const QImage& Picture) {
  if (Picture.isNull()) {
    View->clear();
    return;
  }
  QPixmap Shown = QPixmap::fromImage(Picture);
  if (Shown.width() > View->width() || Shown.height() > View->height())
    Shown = Shown.scaled(View->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
  View->setPixmap(Shown);
}

// PictureToAdd picks at most one path from the chosen files, given the number of pictures already
// listed. An empty answer ends the call without a message and without marking the project as
// changed.
void TfrmMain::AddImages(const QStringList& Files) {
  const QString File = PictureToAdd(PictureCount(), Files);
  if (File.isEmpty()) return;
  TPicData Data;
  // A picture that cannot be read is not added: the build could not use it.
  if (!LoadPicData(File.toStdString(), Data)) {
    ShowError("Bilddatei " + File + " kann nicht geladen werden!");
    return;
  }
  AddEntry(std::move(Data));
  SetModified(true);
}

// The entry stores the address as a number and does not own the data. The address stays valid
// while FPics grows, because the vector moves the unique_ptrs and not the TPicData they point to.
// A null entry gives null.
TPicData* TfrmMain::PicOf(const QTreeWidgetItem* Item) const {
  return Item ? reinterpret_cast<TPicData*>(Item->data(0, PicDataRole).value<quintptr>()) : nullptr;
}

// A row outside the list has no entry, and the result is null.
const TPicData* TfrmMain::PicAt(int Row) const {
  return PicOf(FList->topLevelItem(Row));
}

// Needs an entry whose PicDataRole is already set, since the data is used without a null test.
void TfrmMain::ShowEntry(QTreeWidgetItem* Item) {
  const TPicData* P = PicOf(Item);
  // The texts sort the list and stand for the drawn cells where a reader
  // of the screen asks.
  Item->setText(1, QString::fromStdString(P->FileName));
  Item->setToolTip(1, QString::fromStdString(P->Description));
  Item->setText(2, PuzzleSizeText(*P));
}

void TfrmMain::AddEntry(TPicData Data) {
  FPics.push_back(std::make_unique<TPicData>(std::move(Data)));
  auto* Item = new QTreeWidgetItem;
  // Has to come before ShowEntry, which reads the picture back through this pointer.
  Item->setData(0, PicDataRole, QVariant::fromValue(reinterpret_cast<quintptr>(FPics.back().get())));
  ShowEntry(Item);
  Item->setFlags(Item->flags() | Qt::ItemIsUserCheckable);
  Item->setCheckState(0, Qt::Checked);
  Item->setSizeHint(0, QSize(110, 84));
  // The former value is restored instead of plain false: SetProject adds its pictures with
  // FLoading already on, and switching it off here would let its remaining steps mark the project
  // as changed.
  const bool WasLoading = FLoading;
  FLoading = true;
  FList->addTopLevelItem(Item);
  FLoading = WasLoading;
  UpdateControls();
}

// The way for pictures from a project file: it shows no message and leaves the modified state
// alone. On false nothing was added, and the caller decides what to do.
bool TfrmMain::AddImage(const QString& FileName, const QString& Description) {
  TPicData Data;
  if (!LoadPicData(FileName.toStdString(), Data)) return false;
  Data.Description = Description.toStdString();
  AddEntry(std::move(Data));
  return true;
}

void TfrmMain::DeleteSelectedImages() {
  const auto Selected = FList->selectedItems();
  if (Selected.isEmpty()) return;
  std::vector<const TPicData*> Gone;
  // The pointers must be collected now, because they are stored in the entries that the next step
  // deletes.
  for (const QTreeWidgetItem* Item : Selected) Gone.push_back(PicOf(Item));
  // Deleting an entry also takes it out of the list. The entries go before their data, so none is
  // left pointing to a freed picture.
  qDeleteAll(Selected);
  std::erase_if(FPics, [&Gone](const std::unique_ptr<TPicData>& P) {
    return std::find(Gone.begin(), Gone.end(), P.get()) != Gone.end();
  });
  SetModified(true);
}

// One dialog serves the whole selection: on acceptance every selected picture gets the same
// description, replacing its own. Cancelling changes nothing.
void TfrmMain::EditDescription() {
  const auto Selected = FList->selectedItems();
  if (Selected.isEmpty()) return;
  QStringList Paths, Descriptions;
  for (const QTreeWidgetItem* Item : Selected) {
    Paths.push_back(QString::fromStdString(PicOf(Item)->FileName));
    Descriptions.push_back(QString::fromStdString(PicOf(Item)->Description));
  }
  TfrmEdit Dialog(this, DescriptionStart(Paths, Descriptions));
  if (Dialog.exec() != QDialog::Accepted) return;
  for (QTreeWidgetItem* Item : Selected) {
    PicOf(Item)->Description = Dialog.Description().toStdString();
    ShowEntry(Item);
  }
  FList->viewport()->update();
  SetModified(true);
}

// Color goes in as the button's present colour and comes back as the chosen one. Cancelling leaves
// button, preview and modified state as they were.
void TfrmMain::PickColor(TColorButton* Button, int PreviewEnd) {
  TColor Color = Button->Color();
  if (!SelectColor(this, Color)) return;
  Button->SetColor(Color);
  if (PreviewEnd == 1) FPreview->SetColorStart(Color);
  if (PreviewEnd == 2) FPreview->SetColorEnd(Color);
  SetModified(true);
}

void TfrmMain::LoadBackground(const QString& FileName) {
  FBackgroundPath = FileName;
  FBackground = QImage(FileName);
  ShowPicture(FBackgroundView, FBackground);
}

// FLogo holds the reduced picture, which is shown and built, while FLogoPath keeps the original
// file. SetProject reduces it again from that file on opening.
void TfrmMain::LoadLogo(const QString& FileName) {
  FLogoPath = FileName;
  FLogo = ReduceLogo(QImage(FileName));
  ShowPicture(FLogoView, FLogo);
}

// Reads the pictures through the list and not through FPics, so they are saved in the order the
// user sees, sorting included.
TPuzzleProject TfrmMain::Project() const {
  TPuzzleProject P;
  for (int I = 0; I < PictureCount(); ++I) {
    const TPicData* Pic = PicAt(I);
    P.Images.push_back({QString::fromStdString(Pic->FileName), QString::fromStdString(Pic->Description)});
  }
  P.Shadow = FShadow->isChecked();
  P.TextColor = FTextColor->Color();
  P.ShadowColor = FShadowColor->Color();
  P.Color1 = FColor1->Color();
  P.Color2 = FColor2->Color();
  P.Type = FType->currentIndex();
  P.ImageName = FBackgroundPath;
  P.Size = FSize->value();
  P.Magnetic = FMagnetic->checkedId();
  P.Rotate = FRotate->checkedId();
  P.ShowPic = FShowPic->checkedId();
  P.SolveOne = FSolveOne->isChecked();
  P.SolveAll = FSolveAll->isChecked();
  P.RegName = FRegName->text();
  P.Dedication = FTexts[0]->text();
  P.Name = FTexts[1]->text();
  P.URL = FTexts[2]->text();
  P.Mail = FTexts[3]->text();
  P.ShowLogo = FShowLogo->isChecked();
  P.Logo = FLogoPath;
  return P;
}

// Replaces the whole form. On false it stops at the first unreadable picture, with the earlier
// ones already listed and the other controls still holding old values, so the caller must reset
// the form, as OpenProject does.
bool TfrmMain::SetProject(const TPuzzleProject& P) {
  FLoading = true;
  // Entries first, then the data they point to; the other way round the entries would briefly
  // refer to freed pictures.
  FList->clear();
  FPics.clear();
  for (const TPuzzlePicture& Picture : P.Images)
    if (!AddImage(Picture.FileName, Picture.Description)) {
      FLoading = false;
      return false;
    }
  FShadow->setChecked(P.Shadow);
  FTextColor->SetColor(P.TextColor);
  FShadowColor->SetColor(P.ShadowColor);
  FColor1->SetColor(P.Color1);
  FColor2->SetColor(P.Color2);
  FPreview->SetColorStart(P.Color1);
  FPreview->SetColorEnd(P.Color2);
  // Opening starts from the defaults: an index the controls do not have
  // keeps the default instead of what the previous project left there.
  const TPuzzleProject Defaults;
  const int Type = P.Type >= 0 && P.Type < FType->count() ? P.Type : Defaults.Type;
  FType->setCurrentIndex(Type);
  // Needed besides setCurrentIndex, which sends no signal when the index stays the same.
  FPreview->SetBackGroundEffect(static_cast<TDirection>(Type));
  FBackgroundPath = P.ImageName;
  // A missing file leaves the picture empty but keeps the path, so saving the project does not
  // lose the reference.
  FBackground = QFileInfo(P.ImageName).isFile() ? QImage(P.ImageName) : QImage();
  ShowPicture(FBackgroundView, FBackground);
  // The slider limits the value to its range itself: a 9 from the file becomes 6.
  FSize->setValue(P.Size);
  for (auto [Group, Id, Default] : {std::tuple{FMagnetic, P.Magnetic, Defaults.Magnetic},
                                    {FRotate, P.Rotate, Defaults.Rotate},
                                    {FShowPic, P.ShowPic, Defaults.ShowPic}}) {
    // An id without a button gives null. A stored ShowPic of 7, for example, finds none among 0 to
    // 2, and the default is checked instead.
    QAbstractButton* Button = Group->button(Id);
    if (!Button) Button = Group->button(Default);
    if (Button) Button->setChecked(true);
  }
  FSolveOne->setChecked(P.SolveOne);
  FSolveAll->setChecked(P.SolveAll);
  FRegName->setText(P.RegName);
  const QString* Texts[] = {&P.Dedication, &P.Name, &P.URL, &P.Mail};
  for (int I = 0; I < 4; ++I) FTexts[I]->setText(*Texts[I]);
  FShowLogo->setChecked(P.ShowLogo);
  FLogoPath = P.Logo;
  FLogo = QFileInfo(P.Logo).isFile() ? ReduceLogo(QImage(P.Logo)) : QImage();
  ShowPicture(FLogoView, FLogo);
  FLoading = false;
  return true;
}

void TfrmMain::ResetProject() {
  TPuzzleProject Defaults;
  // The namespace is needed because the member function of the same name hides the free one that
  // fills in the defaults.
  puzzler::ResetProject(Defaults);
  SetProject(Defaults);
  // Comes last, so that the new form starts as unchanged.
  SetModified(false);
}

void TfrmMain::ShowError(const QString& Text) {
  QApplication::beep();
  QMessageBox::critical(this, "Fehler", Text);
}

// On failure the previous project is not kept: the form goes back to the defaults without a name.
// LoadProject reports its own errors through the callback, so only a failure of SetProject needs a
// message here.
bool TfrmMain::OpenProject(const QString& Path) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  TPuzzleProject P;
  const bool Ok = LoadProject(Path, P, {[this](const QString& T) {
                                // Override cursors are stacked. Taking the wait cursor off and
                                // putting it back shows the message with the normal pointer and
                                // keeps the count right for the final restore.
                                QApplication::restoreOverrideCursor();
                                ShowError(T);
                                QApplication::setOverrideCursor(Qt::WaitCursor);
                              }});
  // A listed picture that cannot be read fails the open as an unreadable
  // file does: an entry without its picture could neither be built nor
  // saved back as it was.
  const bool Pictures = Ok && SetProject(P);
  QApplication::restoreOverrideCursor();
  if (Ok && !Pictures) ShowError(QString::fromUtf8("Fehler beim Öffnen des Projektes!"));
  if (!Pictures) {
    ResetProject();
    SetProjectName("");
    return false;
  }
  SetProjectName(Path);
  SetModified(false);
  return true;
}

bool TfrmMain::SaveProjectAs(const QString& Path) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool Ok = SaveProject(Path, Project(), {[this](const QString& T) { ShowError(T); }});
  QApplication::restoreOverrideCursor();
  if (!Ok) return false;
  // Name and state change only after a successful write; a failed save keeps the old path and the
  // project stays marked as changed.
  SetProjectName(Path);
  SetModified(false);
  return true;
}

// True means that the caller may go on, not that the data was saved: after "Nein" FModified is
// still set. A save that fails or is cancelled gives false and so stops the caller too.
bool TfrmMain::ConfirmSave() {
  if (!FModified) return true;
  const auto Answer = QMessageBox::question(this, "Frage", "Daten wurden geändert. Speichern?",
                                            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  if (Answer == QMessageBox::Cancel) return false;
  if (Answer == QMessageBox::No) return true;
  return CmdSave();
}

void TfrmMain::CmdNew() {
  if (!ConfirmSave()) return;
  SetProjectName("");
  ResetProject();
}

void TfrmMain::CmdOpen() {
  if (!ConfirmSave()) return;
  QFileDialog Dialog(this, "Puzzle Projekt laden");
  Dialog.setOption(QFileDialog::DontUseNativeDialog);
  Dialog.setNameFilter("Vindral Puzzle Projekt (*.pzs)");
  Dialog.setFileMode(QFileDialog::ExistingFile);
  if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty()) return;
  OpenProject(Dialog.selectedFiles().front());
}

bool TfrmMain::CmdSave() {
  if (FProjectPath.isEmpty()) return CmdSaveAs();
  return SaveProjectAs(FProjectPath);
}

// Cancelling the dialog counts as not saved. Through ConfirmSave this also keeps a new project or
// a closing window from discarding the data.
bool TfrmMain::CmdSaveAs() {
  QFileDialog Dialog(this, "Puzzle Projekt speichern");
  Dialog.setOption(QFileDialog::DontUseNativeDialog);
  Dialog.setAcceptMode(QFileDialog::AcceptSave);
  Dialog.setNameFilter("Vindral Puzzle Projekt (*.pzs)");
  Dialog.setDefaultSuffix("pzs");
  if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty()) return false;
  return SaveProjectAs(ProjectFileName(Dialog.selectedFiles().front()));
}

// The output files take their names from the project path, so a project without a file cannot be
// built. CmdSave asks for a name when there is none. ByUser also makes the self-running puzzle;
// without it only the data file is written.
bool TfrmMain::BuildPuzzle(bool ByUser) {
  if (!ConfirmSave() || FModified || FProjectPath.isEmpty()) {
    if (!CmdSave() || FProjectPath.isEmpty()) {
      QApplication::beep();
      QMessageBox::warning(this, "Warnung", QString::fromUtf8("Das Projekt muß vor dem Erstellen gespeichert werden!"));
      return false;
    }
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  TPuzzleBuildJob Job;
  Job.ProjectPath = FProjectPath;
  Job.Project = Project();
  Job.Background = FBackground;
  Job.Logo = FLogo;
  Job.Status = [this](const QString& Text) {
    FStatus->showMessage(Text);
    // Lets the status bar repaint during the build. User input is held back, so no click can start
    // another command or change the form in the meantime.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  };
  Job.Messages.Error = [this](const QString& T) { ShowError(T); };
  bool Ok = BuildPuzzleData(Job);
  if (Ok && ByUser) {
    FStatus->showMessage(QString::fromUtf8("Präpariere Player..."));
    // The second step counts too: if the self-running puzzle cannot be written, the result is
    // false although the data file exists.
    Ok = BuildSelfRunning(FProjectPath, FProgramFolder, Job.Messages);
    FStatus->clearMessage();
  }
  QApplication::restoreOverrideCursor();
  return Ok;
}

// Builds nothing itself: it hands the ".exe" beside the project to the desktop to open, and
// reports an error if that file does not exist.
void TfrmMain::CmdTest() {
  const QString Program = ChangeFileExt(FProjectPath, ".exe");
  if (!QFileInfo(Program).isFile()) {
    ShowError("Puzzle ist nicht vorhanden!");
    return;
  }
  QDesktopServices::openUrl(QUrl::fromLocalFile(Program));
}

// The window stays open when the question is cancelled or when the save chosen there does not
// succeed.
void TfrmMain::closeEvent(QCloseEvent* Event) {
  if (ConfirmSave())
    Event->accept();
  else
    Event->ignore();
}

}  // namespace vindral::puzzler
