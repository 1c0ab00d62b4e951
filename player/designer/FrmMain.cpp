/*
 * Runs the slideshow designer's main window: it builds the controls, keeps them in step with a
 * TSlideProject, and drives loading, saving and the two builds. Pictures live in FPics, and row N
 * of the list shows FPics[N]; code that reorders, adds or removes entries must call FillList
 * afterwards. ProjectToControls and ControlsToProject copy the other settings each way, with
 * FUpdating keeping the program's own changes from counting as edits. FBusy bars the commands
 * during long work. User edits end in SetModified, and ConfirmSave asks about them before the
 * project is replaced or the window closes.
 */
#include "player/designer/FrmMain.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDropEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "foundation/files/Paths.h"
#include "player/designer/DesignerRules.h"
#include "player/designer/PicListDelegate.h"
#include "player/designer/SelfRunning.h"
#include "player/designer/SettingsDialogs.h"
#include "player/designer/ShowData.h"

namespace vindral {

namespace {

QString Q(const std::string& S) {
  return QString::fromStdString(S);
}

// Counts only regular files: a folder of that name, or any stat failure such as a missing file,
// gives false.
bool FileExists(const std::string& Name) {
  struct stat St;
  return stat(Name.c_str(), &St) == 0 && S_ISREG(St.st_mode);
}

QPushButton* Button(const char* Caption, const char* Hint, const char* Name, QWidget* Parent) {
  auto* B = new QPushButton(QString::fromUtf8(Caption), Parent);
  B->setToolTip(QString::fromUtf8(Hint));
  B->setObjectName(QString::fromUtf8(Name));
  return B;
}

const char* const ImageFilter =
    "All graphics (*.tif *.tiff *.gif *.jpg *.jpeg *.jpe *.pcx *.bmp *.ico *.cur *.png *.wmf *.emf *.tga *.avi);;"
    "TIFF (*.tif *.tiff);;GIF (*.gif);;JPEG (*.jpg *.jpeg *.jpe);;PCX (*.pcx);;BMP (*.bmp);;ICO (*.ico);;"
    "CUR (*.cur);;PNG (*.png);;WMF (*.wmf);;EMF (*.emf);;TGA (*.tga);;AVI (*.avi)";

// Blocks the commands while a long operation runs and shows the hourglass.
struct TBusy {
  bool& Flag;
  // Not built for nesting: the flag is a plain bool, so the end of an inner TBusy would clear it
  // while the outer operation still runs. Keep calls between the two builds outside their TBusy
  // blocks, as they are now.
  explicit TBusy(bool& F) : Flag(F) {
    Flag = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~TBusy() {
    QApplication::restoreOverrideCursor();
    Flag = false;
  }
};

}  // namespace

// The order matters: BuildWidgets creates the controls that the other two use, and ResetProject
// comes last because its UpdateControls looks at the project name and its FModified = false gives
// a fresh window nothing to save.
TfrmMain::TfrmMain(QWidget* Owner) : QDialog(Owner) {
  setObjectName(QStringLiteral("frmMain"));
  BuildWidgets();
  SetProjectName("");
  ResetProject();
}

// Creates both pages and the connections. The connections to Changed come at the end, after the
// combo boxes are filled, so filling them does not run ControlsToProject on half-built controls.
// Widgets are owned by their Qt parents, so nothing is deleted by hand.
void TfrmMain::BuildWidgets() {
  resize(820, 600);
  auto* Root = new QVBoxLayout(this);
  auto* Bar = new QHBoxLayout;
  FNew = Button("&Neu", "Neues Projekt anlegen", "btnNew", this);
  FOpen = Button("Ö&ffnen...", "Projekt öffnen", "btnOpen", this);
  FSave = Button("&Sichern", "Projekt sichern", "btnSave", this);
  FSaveAs = Button("Sichern &als...", "Projekt unter anderem Namen sichern", "btnSaveAs", this);
  FBuild = Button("&Erstellen", "Diashow erstellen", "btnBuild", this);
  FBuildExe = Button("E&XE erstellen", "Diashow als EXE erstellen", "btnBuildExe", this);
  FTest = Button("&Testen", "Diashow erstellen und testen", "btnTest", this);
  FClose = Button("Beenden", "Programm beenden", "btnClose", this);
  for (QPushButton* B : {FNew, FOpen, FSave, FSaveAs, FBuild, FBuildExe, FTest}) Bar->addWidget(B);
  Bar->addStretch();
  Bar->addWidget(FClose);
  Root->addLayout(Bar);

  auto* Pages = new QTabWidget(this);
  Root->addWidget(Pages, 1);

  // Page "Bilder"
  auto* Pics = new QWidget;
  auto* PicsLayout = new QVBoxLayout(Pics);
  auto* PicsBar = new QHBoxLayout;
  auto* Add = Button("Bilder hinzufügen", "Bilder zur Diashow hinzufügen", "btnAdd", Pics);
  auto* Remove = Button("Bilder löschen", "Bilder löschen", "btnRemove", Pics);
  auto* Edit = Button("Bilddaten bearbeiten", "Bilddaten bearbeiten", "btnEdit", Pics);
  PicsBar->addWidget(Add);
  PicsBar->addWidget(Remove);
  PicsBar->addWidget(Edit);
  PicsBar->addStretch();
  PicsBar->addWidget(new QLabel(QStringLiteral("Anzahl Bilder:"), Pics));
  FCount = new QLabel(Pics);
  FCount->setObjectName(QStringLiteral("lblCount"));
  PicsBar->addWidget(FCount);
  PicsLayout->addLayout(PicsBar);
  FList = new QTreeWidget(Pics);
  FList->setObjectName(QStringLiteral("lstImages"));
  FList->setColumnCount(6);
  FList->setHeaderLabels({QString(), QStringLiteral("Name"), QStringLiteral("Originalgröße"),
                          QStringLiteral("Anzeigegröße"), QStringLiteral("Darstellung"), QStringLiteral("360°")});
  const int Widths[] = {110, 315, 80, 80, 60, 35};
  for (int I = 0; I < 6; ++I) FList->setColumnWidth(I, Widths[I]);
  FList->header()->setSectionResizeMode(1, QHeaderView::Stretch);
  FList->header()->setStretchLastSection(false);
  FList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  FList->setIconSize(QSize(80, 80));
  FList->setRootIsDecorated(false);
  // The view must not sort by itself: row numbers are used as indexes into FPics, so the order may
  // change only in FPics, followed by FillList.
  FList->setSortingEnabled(false);
  FList->header()->setSectionsClickable(true);
  FList->header()->setSortIndicatorShown(true);
  FList->header()->setSortIndicator(-1, Qt::AscendingOrder);  // no sort until a header is clicked
  // The lookup runs anew for each call, so it follows changes of FPics. A row outside FPics gives
  // null, and a returned pointer holds only until the vector grows, shrinks or is sorted.
  FList->setItemDelegate(new TPicListDelegate(
      [this](int Row) { return Row >= 0 && Row < int(FPics.size()) ? &FPics[Row] : nullptr; }, FList));
  FList->setUniformRowHeights(true);
  // Entries can be dragged inside the list; eventFilter decides where a drop
  // is taken and swallows it, so the order never changes by a drop.
  FList->setDragEnabled(true);
  FList->setAcceptDrops(true);
  FList->viewport()->setAcceptDrops(true);
  // A copy drag: on a move the view would remove the dragged rows itself.
  FList->setDragDropMode(QAbstractItemView::DragDrop);
  FList->setDefaultDropAction(Qt::CopyAction);
  FList->setDropIndicatorShown(false);
  FList->viewport()->installEventFilter(this);
  FList->setAlternatingRowColors(false);
  PicsLayout->addWidget(FList, 1);
  Pages->addTab(Pics, QStringLiteral("Bilder"));

  // Page "Einstellungen"
  auto* Settings = new QWidget;
  auto* SettingsLayout = new QHBoxLayout(Settings);
  auto* Components = new QGroupBox(QStringLiteral(" Komponenten "), Settings);
  auto* CL = new QGridLayout(Components);
  FTitleUse = new QCheckBox(QStringLiteral("Titel"), Components);
  FPreviewUse = new QCheckBox(QStringLiteral("Übersicht"), Components);
  FSlideshowUse = new QCheckBox(QStringLiteral("Diashow"), Components);
  FSlideshowUse->setEnabled(false);  // its state comes from the project file only
  FTitleUse->setObjectName(QStringLiteral("cbTitle"));
  FPreviewUse->setObjectName(QStringLiteral("cbPreview"));
  FSlideshowUse->setObjectName(QStringLiteral("cbSlideshow"));
  FEditTitle = Button("bearbeiten...", "Titeleinstellungen bearbeiten", "btnEditTitle", Components);
  FEditPreview = Button("bearbeiten...", "Übersichtseinstellungen bearbeiten", "btnEditPreview", Components);
  FEditSlideshow = Button("bearbeiten...", "Diashoweinstellungen bearbeiten", "btnEditSlideshow", Components);
  FEditButton = Button("bearbeiten...", "Schaltfeldereinstellungen bearbeiten", "btnEditButton", Components);
  FEditBackground = Button("bearbeiten...", "Hintergrundeinstellungen bearbeiten", "btnEditBackground", Components);
  CL->addWidget(FTitleUse, 0, 0);
  CL->addWidget(FEditTitle, 0, 1);
  CL->addWidget(FPreviewUse, 1, 0);
  CL->addWidget(FEditPreview, 1, 1);
  CL->addWidget(FSlideshowUse, 2, 0);
  CL->addWidget(FEditSlideshow, 2, 1);
  CL->addWidget(new QLabel(QStringLiteral("Schaltfelder"), Components), 3, 0);
  CL->addWidget(FEditButton, 3, 1);
  CL->addWidget(new QLabel(QStringLiteral("Hintergrund"), Components), 4, 0);
  CL->addWidget(FEditBackground, 4, 1);
  CL->setRowStretch(5, 1);
  SettingsLayout->addWidget(Components);

  auto* General = new QGroupBox(QStringLiteral(" Einstellungen "), Settings);
  auto* GL = new QGridLayout(General);
  FSizeX = new QComboBox(General);
  FSizeY = new QComboBox(General);
  FSizeX->setObjectName(QStringLiteral("cbSizeX"));
  FSizeY->setObjectName(QStringLiteral("cbSizeY"));
  for (int V : ImageSizesX) FSizeX->addItem(QString::number(V));
  for (int V : ImageSizesY) FSizeY->addItem(QString::number(V));
  GL->addWidget(new QLabel(QStringLiteral("max. Breite:"), General), 0, 0);
  GL->addWidget(FSizeX, 0, 1);
  GL->addWidget(new QLabel(QStringLiteral("max. Höhe:"), General), 1, 0);
  GL->addWidget(FSizeY, 1, 1);
  // Both buttons share one parent, which makes them exclusive: switching one on switches the other
  // off. One connection, to FFast, is thus enough to notice either choice.
  FFast = new QRadioButton(QStringLiteral("Schnell"), General);
  FFine = new QRadioButton(QStringLiteral("Qualität"), General);
  GL->addWidget(new QLabel(QStringLiteral("Skalierung:"), General), 2, 0);
  auto* Scaling = new QHBoxLayout;
  Scaling->addWidget(FFast);
  Scaling->addWidget(FFine);
  GL->addLayout(Scaling, 2, 1);
  FCompression = new QSlider(Qt::Horizontal, General);
  // The range also limits what a project can show: setValue moves a stored 30 up to 50, and the
  // next ControlsToProject writes 50 back.
  FCompression->setRange(50, 100);
  FCompression->setTickInterval(5);
  FCompression->setSingleStep(5);
  FCompression->setPageStep(5);
  FCompression->setTickPosition(QSlider::TicksBelow);
  GL->addWidget(new QLabel(QStringLiteral("Bildqualität:"), General), 3, 0);
  auto* Quality = new QHBoxLayout;
  Quality->addWidget(new QLabel(QStringLiteral("50%"), General));
  Quality->addWidget(FCompression, 1);
  Quality->addWidget(new QLabel(QStringLiteral("100%"), General));
  GL->addLayout(Quality, 3, 1);
  FStartViewLabel = new QLabel(QStringLiteral("Beginnen mit:"), General);
  FStartView = new QComboBox(General);
  FStartView->setObjectName(QStringLiteral("cbStartView"));
  // The position in this list is the project's StartView number (0, 1, 2), so the entries must not
  // be reordered.
  FStartView->addItems({QStringLiteral("Titel"), QStringLiteral("Übersicht"), QStringLiteral("Diashow")});
  GL->addWidget(FStartViewLabel, 4, 0);
  GL->addWidget(FStartView, 4, 1);
  FJoinExe = new QCheckBox(QStringLiteral("mit Player zu EXE verbinden"), General);
  FJoinExe->setObjectName(QStringLiteral("cbJoinExe"));
  // Not part of the project: it is not connected to Changed, and BuildShowData reads it directly
  // when a user's build has succeeded.
  FJoinExe->setChecked(true);
  GL->addWidget(FJoinExe, 5, 0, 1, 2);
  GL->addWidget(new QLabel(QStringLiteral("Infotext (max. 1024 Zeichen):"), General), 6, 0, 1, 2);
  FInfo = new QPlainTextEdit(General);
  FInfo->setObjectName(QStringLiteral("memInfo"));
  FInfo->setLineWrapMode(QPlainTextEdit::NoWrap);
  GL->addWidget(FInfo, 7, 0, 1, 2);
  SettingsLayout->addWidget(General, 1);
  Pages->addTab(Settings, QStringLiteral("Einstellungen"));

  FStatus = new QLabel(this);
  FStatus->setObjectName(QStringLiteral("lblStatus"));
  FStatus->setFrameShape(QFrame::StyledPanel);
  Root->addWidget(FStatus);

  // Commands: none while a long operation runs.
  auto On = [this](QPushButton* B, auto F) {
    // FBusy is tested at the click and not when connecting, so a command that arrives while a
    // TBusy exists is dropped.
    connect(B, &QPushButton::clicked, this, [this, F] {
      if (!FBusy) F();
    });
  };
  On(FNew, [this] { New(); });
  On(FOpen, [this] { Open(); });
  On(FSave, [this] { Save(); });
  On(FSaveAs, [this] { SaveAs(); });
  On(FBuild, [this] { BuildShowData(true); });
  On(FBuildExe, [this] { BuildSelfRunning(true); });
  On(FTest, [this] { TestShow(); });
  On(FClose, [this] { close(); });
  On(Add, [this] {
    QFileDialog D(this, QStringLiteral("Bilder hinzufügen"));
    D.setOption(QFileDialog::DontUseNativeDialog);
    D.setFileMode(QFileDialog::ExistingFiles);
    D.setNameFilter(QString::fromUtf8(ImageFilter));
    if (D.exec() != QDialog::Accepted) return;
    std::vector<std::string> Files;
    for (const QString& F : D.selectedFiles()) Files.push_back(F.toStdString());
    AddImages(Files);
  });
  On(Remove, [this] { RemoveSelected(); });
  On(Edit, [this] { EditSelected(); });
  connect(FList, &QTreeWidget::itemDoubleClicked, this, [this] {
    if (!FBusy) EditSelected();
  });
  connect(FList, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* Item, int Column) {
    // Only the check boxes in column 0 matter here. FUpdating keeps out the changes made by
    // FillList and by the loop below, which would otherwise call this handler again for each
    // entry.
    if (FUpdating || Column != 0) return;
    // One check box changed: every other selected entry follows it.
    const Qt::CheckState State = Item->checkState(0);
    FUpdating = true;
    for (QTreeWidgetItem* Other : FList->selectedItems()) Other->setCheckState(0, State);
    for (int I = 0; I < FList->topLevelItemCount(); ++I)
      FPics[I].Checked = FList->topLevelItem(I)->checkState(0) == Qt::Checked;
    FUpdating = false;
    SetModified();
  });
  connect(FList->header(), &QHeaderView::sectionClicked, this, [this](int Column) {
    if (Column == 0 || FBusy) return;
    // A new column starts ascending, the same one turns round: clicking column 1 three times gives
    // ascending, descending, ascending. FSortColumn starts at -1, so the first click counts as
    // new.
    FSortDescending = Column == FSortColumn ? !FSortDescending : false;
    FSortColumn = Column;
    FList->header()->setSortIndicator(Column, FSortDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
    // Sorts the data and not the view, so that FillList can rebuild the rows in step with FPics.
    std::stable_sort(FPics.begin(), FPics.end(), [](const TPicData& A, const TPicData& B) {
      return QString::localeAwareCompare(Q(A.FileName).toLower(), Q(B.FileName).toLower()) < 0;
    });
    if (FSortDescending) std::reverse(FPics.begin(), FPics.end());
    FillList();
    SetModified();
  });
  auto Changed = [this] {
    // ProjectToControls sets one control at a time, and each can fire this handler. Without the
    // test, the first one would make ControlsToProject write the old values of the remaining
    // controls over the freshly loaded project.
    if (FUpdating) return;
    ControlsToProject();
    SetModified();
  };
  connect(FTitleUse, &QCheckBox::toggled, this, Changed);
  connect(FPreviewUse, &QCheckBox::toggled, this, Changed);
  connect(FSlideshowUse, &QCheckBox::toggled, this, Changed);
  connect(FSizeX, &QComboBox::currentIndexChanged, this, Changed);
  connect(FSizeY, &QComboBox::currentIndexChanged, this, Changed);
  connect(FStartView, &QComboBox::currentIndexChanged, this, Changed);
  connect(FFast, &QRadioButton::toggled, this, Changed);
  connect(FCompression, &QSlider::valueChanged, this, Changed);
  connect(FInfo, &QPlainTextEdit::textChanged, this, [this, Changed] {
    // The memo holds at most 1024 characters.
    if (!FUpdating && FInfo->toPlainText().size() > 1024) {
      // setPlainText fires textChanged again; the flag makes that inner call return without
      // effect, and the Changed below then records the shortened text once. A pasted text of 1030
      // characters ends up as its first 1024.
      FUpdating = true;
      FInfo->setPlainText(FInfo->toPlainText().left(1024));
      FUpdating = false;
    }
    Changed();
  });
  auto Dialog = [this](QPushButton* B, bool (*Run)(QWidget*, TSlideProject&, const std::string&)) {
    connect(B, &QPushButton::clicked, this, [this, Run] {
      if (FBusy) return;
      ControlsToProject();
      if (Run(this, FProject, ProgramFolder())) SetModified();
    });
  };
  Dialog(FEditTitle, &EditTitleSettings);
  Dialog(FEditPreview, &EditPreviewSettings);
  Dialog(FEditSlideshow, &EditSlideshowSettings);
  Dialog(FEditButton, &EditButtonSettings);
  Dialog(FEditBackground, &EditBackgroundSettings);
}

std::string TfrmMain::ProgramFolder() const {
  // The host program's folder, not the library's.
  return ExtractFilePath(ModuleFileName());
}

// Changes only the name and the caption. Which buttons are enabled also depends on whether a name
// is set, so callers need an UpdateControls afterwards, as New gets through ResetProject.
void TfrmMain::SetProjectName(const std::string& Name) {
  const QString Trimmed = Q(Name).trimmed();
  FProjectName = Trimmed.toStdString();
  setWindowTitle(Q(DesignerCaption(FProjectName)));
}

void TfrmMain::SetModified() {
  FModified = true;
  UpdateControls();
}

// Reads the check boxes, not FProject, so after a load or reset ProjectToControls has to run
// first. The decisions themselves come from DesignerControlStates; this method only gathers its
// input and applies the result.
void TfrmMain::UpdateControls() {
  const TDesignerControls C = DesignerControlStates({.ImageCount = static_cast<int>(FPics.size()),
                                                     .HasPath = !FProjectName.empty(),
                                                     .Modified = FModified,
                                                     .TitleUse = FTitleUse->isChecked(),
                                                     .PreviewUse = FPreviewUse->isChecked(),
                                                     .SlideshowUse = FSlideshowUse->isChecked()});
  FCount->setText(Q(C.CountText));
  FEditTitle->setEnabled(C.EditTitle);
  FEditPreview->setEnabled(C.EditPreview);
  FEditSlideshow->setEnabled(C.EditSlideshow);
  FBuild->setEnabled(C.Build);
  FBuildExe->setEnabled(C.BuildExe);
  FTest->setEnabled(C.Test);
  FStartView->setEnabled(C.StartView);
  FStartViewLabel->setEnabled(C.StartView);
  FSave->setEnabled(C.Save);
}

void TfrmMain::ProjectToControls() {
  FUpdating = true;
  FTitleUse->setChecked(FProject.TitleUse);
  FPreviewUse->setChecked(FProject.PreviewUse);
  FSlideshowUse->setChecked(FProject.SlideshowUse);
  // A size that is not in the list makes findText return -1, which leaves the box without a
  // choice; ControlsToProject then keeps the project's own number instead of replacing it.
  FSizeX->setCurrentIndex(FSizeX->findText(QString::number(FProject.ImageSizeX)));
  FSizeY->setCurrentIndex(FSizeY->findText(QString::number(FProject.ImageSizeY)));
  (FProject.Quality ? FFine : FFast)->setChecked(true);
  FCompression->setValue(FProject.Compression);
  FStartView->setCurrentIndex(FProject.StartView >= 0 && FProject.StartView <= 2 ? FProject.StartView : -1);
  FInfo->setPlainText(Q(InfoText(FProject)));
  FUpdating = false;
}

// Needed before FProject is saved, built or handed to a dialog, because adding, removing or
// sorting pictures changes only FPics and leaves FProject.Images behind until this call.
void TfrmMain::ControlsToProject() {
  FProject.TitleUse = FTitleUse->isChecked();
  FProject.PreviewUse = FPreviewUse->isChecked();
  FProject.SlideshowUse = FSlideshowUse->isChecked();
  // A list without a choice has no number: saving and building refuse it.
  FProject.ImageSizeX = FSizeX->currentIndex() >= 0 ? FSizeX->currentText().toInt() : FProject.ImageSizeX;
  FProject.ImageSizeY = FSizeY->currentIndex() >= 0 ? FSizeY->currentText().toInt() : FProject.ImageSizeY;
  FProject.Quality = FFine->isChecked();
  FProject.Compression = FCompression->value();
  FProject.StartView = FStartView->currentIndex();
  FProject.Info = SplitInfoText(FInfo->toPlainText().toStdString());
  FProject.Images.clear();
  for (const TPicData& P : FPics) FProject.Images.push_back(P.FileName);
}

// Takes over drag moves and drops on the list: returning true keeps them from the view, so what is
// decided here is final. Other events pass on to QDialog.
bool TfrmMain::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == FList->viewport() && (Event->type() == QEvent::DragMove || Event->type() == QEvent::Drop)) {
    auto* Drop = static_cast<QDropEvent*>(Event);
    const QModelIndex Over = FList->indexAt(Drop->position().toPoint());
    const bool Selected = Over.isValid() && FList->selectionModel()->isRowSelected(Over.row(), QModelIndex());
    if (Drop->source() == FList && ListDropAccepted({.OverEntry = Over.isValid(), .EntrySelected = Selected})) {
      Drop->setDropAction(Qt::CopyAction);
      Drop->accept();
    } else
      Drop->ignore();
    return true;
  }
  return QDialog::eventFilter(Watched, Event);
}

// Rebuilds every row from FPics and carries the selection across by name. Old row numbers are
// looked up in FShownNames, because FPics may already be in its new order: with A, B, C shown and
// A selected, a descending sort makes FPics C, B, A, yet FShownNames[0] is still A, so A is
// selected again in row 2.
void TfrmMain::FillList() {
  FUpdating = true;
  // Editing or sorting must not lose what the user selected; names are
  // unique in the list.
  std::vector<std::string> WasSelected;
  for (QTreeWidgetItem* Item : FList->selectedItems()) {
    const int Row = FList->indexOfTopLevelItem(Item);
    if (Row >= 0 && Row < int(FShownNames.size())) WasSelected.push_back(FShownNames[Row]);
  }
  FList->clear();
  FShownNames.clear();
  for (const TPicData& P : FPics) {
    FShownNames.push_back(P.FileName);
    // Passing FList to the constructor inserts the item at once, which setSelected below needs: an
    // item outside a tree cannot be selected.
    auto* Item = new QTreeWidgetItem(FList);
    if (std::find(WasSelected.begin(), WasSelected.end(), P.FileName) != WasSelected.end()) Item->setSelected(true);
    Item->setFlags(Item->flags() | Qt::ItemIsUserCheckable);
    Item->setCheckState(0, P.Checked ? Qt::Checked : Qt::Unchecked);
    Item->setIcon(0, QIcon(QPixmap::fromImage(P.Thumbnail)));
    const QFontMetrics M(FList->font());
    const auto Measure = [&M](const std::string& S) { return M.horizontalAdvance(Q(S)); };
    const int Width = FList->columnWidth(1) - 2;
    QString Name = Q(CropText(P.FileName, Measure, Width, "/", 1));
    if (!P.Description.empty()) Name += "\n" + Q(CropText(P.Description, Measure, Width, " ", 1));
    Item->setText(1, Name);
    Item->setToolTip(1, Q(P.FileName));
    Item->setText(2, QStringLiteral("%1\nX\n%2").arg(P.OriginalWidth).arg(P.OriginalHeight));
    Item->setText(3, QStringLiteral("%1\nX\n%2").arg(P.DisplayWidth).arg(P.DisplayHeight));
    Item->setText(4, P.Scale ? QStringLiteral("Skalieren") : QStringLiteral("Normal"));
    Item->setText(5, P.Full360 ? QStringLiteral("Ja") : QStringLiteral("Nein"));
    for (int C = 2; C < 6; ++C) Item->setTextAlignment(C, Qt::AlignCenter);
    Item->setSizeHint(0, QSize(110, 84));
  }
  FUpdating = false;
}

// The data is emptied before the views are refreshed, and UpdateControls comes last because it
// needs the new check box states and the cleared FModified.
void TfrmMain::ResetProject() {
  vindral::ResetProject(FProject);
  FPics.clear();
  FillList();
  ProjectToControls();
  FModified = false;
  UpdateControls();
}

// Touches only FPics. The callers, AddImages and the LoadProject callback, refresh the list once
// at the end instead of for each picture.
bool TfrmMain::AddImage(const std::string& File) {
  TPicData Data;
  // A picture that cannot be read is not added: an empty entry would be
  // saved and break the next open and build.
  if (!LoadPicData(File, Data)) return false;
  FPics.push_back(std::move(Data));
  return true;
}

void TfrmMain::AddImages(const std::vector<std::string>& Files) {
  std::vector<std::string> Existing;
  for (const TPicData& P : FPics) Existing.push_back(P.FileName);
  bool Added = false;
  {
    TBusy Busy(FBusy);
    // Stops at the first picture that fails; those added before it stay and mark the project as
    // modified. With A, B, C and an unreadable B, only A is taken.
    for (const std::string& F : NewImages(Existing, Files)) {
      if (!AddImage(F)) {
        // The normal cursor is shown for the message and the hourglass put back afterwards,
        // because the destructor of Busy takes one cursor off the stack.
        QApplication::restoreOverrideCursor();
        Error("Bilddatei " + F + " kann nicht geladen werden!");
        QApplication::setOverrideCursor(Qt::WaitCursor);
        break;
      }
      Added = true;
    }
  }
  FillList();
  if (Added) SetModified();
  UpdateControls();
}

void TfrmMain::RemoveSelected() {
  std::vector<int> Rows;
  for (QTreeWidgetItem* Item : FList->selectedItems()) Rows.push_back(FList->indexOfTopLevelItem(Item));
  if (Rows.empty()) return;
  // Highest row first, since an erase moves later entries down: for rows 1 and 3, erasing 1 first
  // would put the old entry 3 at index 2.
  std::sort(Rows.rbegin(), Rows.rend());
  for (int R : Rows) FPics.erase(FPics.begin() + R);
  FillList();
  SetModified();
}

void TfrmMain::EditSelected() {
  std::vector<TPicData*> Selected;
  // These point into FPics, so the vector must not grow, shrink or be reordered while EditPicData
  // runs.
  for (QTreeWidgetItem* Item : FList->selectedItems()) Selected.push_back(&FPics[FList->indexOfTopLevelItem(Item)]);
  if (Selected.empty()) return;
  if (EditPicData(this, Selected)) {
    FillList();
    SetModified();
  }
}

// Long builds run in the event loop's own thread, so the label is repainted at once and waiting
// events are handled here. User input is left out, so that no click starts a command in the middle
// of a build.
void TfrmMain::Status(const std::string& Text) {
  FStatus->setText(Q(Text));
  FStatus->repaint();
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TfrmMain::Error(const std::string& Text) {
  QApplication::beep();
  QMessageBox::critical(this, QStringLiteral("Fehler"), Q(Text));
}

// Reads the file named by FProjectName, so the name must be set first. FModified is left alone;
// Open clears it after a success and resets the whole project after a failure, since the former
// pictures are gone by then.
bool TfrmMain::LoadProject() {
  TLoadResult R;
  std::vector<std::string> Failed;
  {
    TBusy Busy(FBusy);
    FPics.clear();
    R = vindral::LoadProject(FProject, FProjectName, [this](const std::string& F) { return AddImage(F); });
    FillList();
    ProjectToControls();
  }
  if (!R.Error.empty()) Error(R.Error);
  for (const std::string& F : R.FailedImages) Error("Bilddatei " + F + " kann nicht geladen werden!");
  return R.Ok;
}

// Does not clear FModified; Save does that when this returns true.
bool TfrmMain::SaveProject() {
  ControlsToProject();
  std::string Message;
  bool Ok;
  {
    TBusy Busy(FBusy);
    Ok = vindral::SaveProject(FProject, FProjectName, &Message);
  }
  if (!Ok) Error(Message);
  return Ok;
}

// New and Open go on only when this returns true, and reject closes the window only then.
// ConfirmSaveRule gets the modified flag plus two callbacks, one to ask and one to save, and so
// needs no knowledge of the window.
bool TfrmMain::ConfirmSave() {
  return ConfirmSaveRule(
      FModified,
      [this] {
        QMessageBox Box(QMessageBox::Question, QStringLiteral("Bestätigung"),
                        QStringLiteral("Daten wurden geändert. Speichern?"),
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
        Box.setObjectName(QStringLiteral("ConfirmSave"));
        Box.button(QMessageBox::Yes)->setText(QStringLiteral("&Ja"));
        Box.button(QMessageBox::No)->setText(QStringLiteral("&Nein"));
        Box.button(QMessageBox::Cancel)->setText(QStringLiteral("Abbrechen"));
        const int R = Box.exec();
        return R == QMessageBox::Yes ? TSaveAnswer::Yes : R == QMessageBox::No ? TSaveAnswer::No : TSaveAnswer::Cancel;
      },
      [this] {
        // Save returns nothing, so its success is read from FModified: a cancelled file dialog or
        // a failed write leaves it true, and the callback reports false.
        Save();
        return !FModified;
      });
}

void TfrmMain::New() {
  if (!ConfirmSave()) return;
  SetProjectName("");
  ResetProject();
}

void TfrmMain::Open() {
  if (!ConfirmSave()) return;
  QFileDialog D(this, QStringLiteral("Diashow Projekt laden"));
  D.setObjectName(QStringLiteral("OpenDialog"));
  D.setOption(QFileDialog::DontUseNativeDialog);
  D.setFileMode(QFileDialog::ExistingFile);
  D.setNameFilter(QStringLiteral("Vindral Diashow Projekt (*.vss)"));
  D.setDefaultSuffix(QStringLiteral("vss"));
  if (D.exec() != QDialog::Accepted || D.selectedFiles().isEmpty()) return;
  SetProjectName(ChangeFileExt(D.selectedFiles().front().toStdString(), ".vss"));
  if (LoadProject()) {
    FModified = false;
    UpdateControls();
  } else {
    SetProjectName("");
    ResetProject();
  }
}

// Save and SaveAs call each other: without a name Save asks for one through SaveAs, which then
// calls Save again with the name set. Cancelling the file dialog ends the chain with FModified
// unchanged.
void TfrmMain::Save() {
  if (FProjectName.empty()) {
    SaveAs();
    return;
  }
  if (SaveProject()) {
    FModified = false;
    UpdateControls();
  }
}

void TfrmMain::SaveAs() {
  QFileDialog D(this, QStringLiteral("Diashow Projekt speichern"));
  D.setObjectName(QStringLiteral("SaveDialog"));
  D.setOption(QFileDialog::DontUseNativeDialog);
  D.setAcceptMode(QFileDialog::AcceptSave);
  D.setNameFilter(QStringLiteral("Vindral Diashow Projekt (*.vss)"));
  D.setDefaultSuffix(QStringLiteral("vss"));
  if (D.exec() != QDialog::Accepted || D.selectedFiles().isEmpty()) return;
  SetProjectName(ChangeFileExt(D.selectedFiles().front().toStdString(), ".vss"));
  Save();
}

// FromUser is false when BuildSelfRunning calls this for a missing .vpf file. The flag breaks the
// circle between the two builds: BuildShowData(true) may go on to BuildSelfRunning(false),
// BuildSelfRunning(true) may call BuildShowData(false), and neither call with false calls back.
void TfrmMain::BuildShowData(bool FromUser) {
  if (!ConfirmSave()) {
    Save();
    if (!ConfirmSave()) {
      QApplication::beep();
      QMessageBox::warning(this, QStringLiteral("Warnung"),
                           QStringLiteral("Das Projekt muß vor dem Erstellen gespeichert werden!"));
      return;
    }
  }
  ControlsToProject();
  std::string Message;
  bool Ok;
  {
    TBusy Busy(FBusy);
    TShowBuildOptions Options;
    Options.ProgramFolder = ProgramFolder();
    Options.OnStatus = [this](const std::string& S) { Status(S); };
    Ok = vindral::BuildShowData(FProject, FProjectName, Options, &Message);
  }
  Status("");
  if (!Ok) {
    Error(Message);
    return;
  }
  if (FJoinExe->isChecked() && FromUser) BuildSelfRunning(false);
}

void TfrmMain::BuildSelfRunning(bool FromUser) {
  // An existing .vpf file is reused without building it again. The second test covers the build
  // just tried: BuildShowData returns nothing, so a missing file is the sign that it failed or was
  // broken off.
  if (FromUser && !FileExists(ChangeFileExt(FProjectName, ".vpf"))) BuildShowData(false);
  if (!FileExists(ChangeFileExt(FProjectName, ".vpf"))) {
    Error("Kann Diashow nicht erstellen!");
    return;
  }
  std::string Message;
  bool Ok;
  {
    TBusy Busy(FBusy);
    Status("Präpariere Player...");
    Ok = vindral::BuildSelfRunning(FProjectName, ProgramFolder(), &Message);
  }
  Status("");
  if (!Ok) Error(Message);
}

void TfrmMain::TestShow() {
  const std::string Program = ChangeFileExt(FProjectName, ".exe");
  if (!FileExists(Program)) {
    Error("Diashow ist nicht vorhanden!");
    return;
  }
  // Started on its own, without waiting and without a shell.
  QProcess::startDetached(Q(Program), {}, Q(ExtractFilePath(Program)));
}

// Dropped while busy, so the window cannot go away under a running build, whose status callback
// still uses it.
void TfrmMain::reject() {
  // The close button, Escape and "Beenden" all come here (the dialog's
  // close event rejects it), so each way out asks before changes are lost.
  if (!FBusy && ConfirmSave()) QDialog::reject();
}

}  // namespace vindral
