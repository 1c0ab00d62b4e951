/*
 * Shows the modal dialogs that edit parts of a slide project or a selection of picture entries.
 * Each one fills its widgets from the current values, runs, and writes back only after OK; a
 * cancel returns false and writes nothing. Shared helpers supply the button row, the limited
 * number fields and the colour panel, which keeps its own working colour until the dialog ends.
 * The dialogs live on the stack and run inside exec, which is why their lambdas can use the
 * function's locals by reference.
 */
#include "player/designer/SettingsDialogs.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include "foundation/files/Paths.h"
#include "imaging/model/PxBitmap.h"
#include "player/ShowPlayer.h"
#include "player/designer/DesignerRules.h"
#include "player/designer/EffectNames.h"
#include "player/designer/PicData.h"
#include "player/designer/SelfRunning.h"
#include "player/designer/ShowData.h"
#include "player/designer/SlideProject.h"

namespace vindral {

namespace {

QString Q(const std::string& S) {
  return QString::fromStdString(S);
}

// $00BBGGRR and back.
QColor QColorOf(int C) {
  // Red is the lowest byte: 0x00C08040 gives red 0x40 = 64, green 0x80 = 128 and blue 0xC0 = 192.
  return QColor(C & 0xFF, (C >> 8) & 0xFF, (C >> 16) & 0xFF);
}
// Alpha is dropped and the top byte stays 0: red 64, green 128 and blue 192 give 0x00C08040 again.
int ColorValue(const QColor& C) {
  return C.red() | (C.green() << 8) | (C.blue() << 16);
}

// The two signals end D's exec with Accepted or Rejected, and the callers decide by that result
// whether to write back. The box is returned so that the caller can place it in a layout and reach
// its OK button.
QDialogButtonBox* OkCancel(QDialog* D) {
  auto* B = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, D);
  B->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
  QObject::connect(B, &QDialogButtonBox::accepted, D, &QDialog::accept);
  QObject::connect(B, &QDialogButtonBox::rejected, D, &QDialog::reject);
  return B;
}

QSpinBox* Spin(int Low, int High, int Value, QWidget* Parent) {
  auto* S = new QSpinBox(Parent);
  // The range has to come before the value, since a new spin box ends at 99 and would cut larger
  // numbers. A stored value outside the range appears at the nearer end, and OK then saves it so:
  // a title size of 5 in 10 to 72 becomes 10.
  S->setRange(Low, High);
  S->setValue(ClampToRange(Value, Low, High));
  return S;
}

// A colour panel with its three edits; the edits feed the panel only while
// the user types in them, so changes made by the program do not echo back.
struct TColorPanel {
  QPushButton* Panel;
  QSpinBox *Red, *Green, *Blue;
  // The colour as it stands now; the dialogs read it after OK.
  QColor Color;
  // Called once Color is up to date, after typing in an edit or after SetColor. It is assigned
  // after construction, so the initial colour is not reported, and it may stay empty.
  std::function<void(const QColor&)> OnChange;

  // The connections made here capture this, so the object must not be copied or moved, and it has
  // to exist for as long as the user can operate Parent. The rows are added to Form right here, so
  // the place where a dialog constructs the panel decides where it appears.
  TColorPanel(const QString& Caption, int Value, QWidget* Parent, QFormLayout* Form) {
    Color = QColorOf(Value);
    Panel = new QPushButton(Caption, Parent);
    Red = Spin(0, 255, Color.red(), Parent);
    Green = Spin(0, 255, Color.green(), Parent);
    Blue = Spin(0, 255, Color.blue(), Parent);
    Form->addRow(Panel);
    Form->addRow(QStringLiteral("&Rot:"), Red);
    Form->addRow(QStringLiteral("&Grün:"), Green);
    Form->addRow(QStringLiteral("&Blau:"), Blue);
    Show();
    QObject::connect(Panel, &QPushButton::clicked, Parent, [this, Parent] {
      const QColor C = QColorDialog::getColor(Color, Parent, QStringLiteral("Farbe"));
      // Cancelling the colour dialog gives an invalid colour, and the old one stays.
      if (C.isValid()) SetColor(C);
    });
    for (QSpinBox* S : {Red, Green, Blue})
      QObject::connect(S, &QSpinBox::valueChanged, Parent, [this, S] {
        if (S->hasFocus()) {
          Color = QColor(Red->value(), Green->value(), Blue->value());
          Show();
          if (OnChange) OnChange(Color);
        }
      });
  }
  void SetColor(const QColor& C) {
    Color = C;
    // All three edits are silenced until the last one is set. Otherwise an edit that has the focus
    // would rebuild Color from partly updated values, and OnChange would see colours nobody chose.
    for (QSpinBox* S : {Red, Green, Blue}) S->blockSignals(true);
    Red->setValue(C.red());
    Green->setValue(C.green());
    Blue->setValue(C.blue());
    for (QSpinBox* S : {Red, Green, Blue}) S->blockSignals(false);
    Show();
    if (OnChange) OnChange(Color);
  }
  // The button doubles as the colour sample; Color.name() gives the "#rrggbb" form that style
  // sheets understand.
  void Show() { Panel->setStyleSheet(QStringLiteral("background-color: %1").arg(Color.name())); }
};

// The target format has no transparency, so just the plain colours are carried over.
QImage ToQImage(TPxBitmap& B) {
  QImage Image(B.Width(), B.Height(), QImage::Format_RGB32);
  for (int Y = 0; Y < B.Height(); ++Y)
    for (int X = 0; X < B.Width(); ++X) {
      const TRGB C = B.GetRGB(X, Y);
      Image.setPixel(X, Y, qRgb(C.r, C.g, C.b));
    }
  return Image;
}

// The two sample pictures of the picture-change preview.
QImage SamplePicture(bool Second) {
  QImage Image(80, 80, QImage::Format_RGB32);
  QPainter P(&Image);
  P.fillRect(Image.rect(), Second ? QColor(30, 90, 170) : QColor(230, 180, 40));
  P.setPen(Qt::white);
  QFont F = P.font();
  // A pixel size keeps the letter in proportion to the 80-pixel picture whatever the screen's
  // resolution.
  F.setPixelSize(44);
  F.setBold(true);
  P.setFont(F);
  P.drawText(Image.rect(), Qt::AlignCenter, Second ? QStringLiteral("B") : QStringLiteral("A"));
  return Image;
}

}  // namespace

// The unnamed last parameter gives the five project dialogs one signature; EditButtonSettings
// alone uses the program folder.
bool EditTitleSettings(QWidget* Owner, TSlideProject& P, const std::string&) {
  QDialog D(Owner);
  D.setObjectName(QStringLiteral("frmTitle"));
  D.setWindowTitle(QStringLiteral("Titel bearbeiten"));
  auto* Root = new QVBoxLayout(&D);
  auto* Group = new QGroupBox(QStringLiteral(" Titelzeile "), &D);
  auto* Form = new QFormLayout(Group);
  auto* Text = new QLineEdit(Q(P.TitleText), Group);
  auto* Size = Spin(10, 72, P.TitleSize, Group);
  auto* Shadow = new QCheckBox(QStringLiteral("&Schatten"), Group);
  Shadow->setChecked(P.TitleShadow);
  Form->addRow(QStringLiteral("&Text:"), Text);
  Form->addRow(QStringLiteral("&Größe:"), Size);
  Form->addRow(Shadow);
  TColorPanel Color(QStringLiteral("Textfarbe"), P.TitleColor, Group, Form);
  auto* Preview = new QLabel(Group);
  Preview->setMinimumSize(140, 100);
  Form->addRow(Preview);
  // Repaints the whole sample from the widgets' current state, so any change can simply call it.
  // The sample is a fixed "Aa", which is why editing the title text needs no connection.
  auto Draw = [&] {
    QImage Image(140, 100, QImage::Format_RGB32);
    Image.fill(Qt::white);
    QPainter Pa(&Image);
    QFont F(QStringLiteral("Times New Roman"));
    F.setPointSize(Size->value());
    Pa.setFont(F);
    const int Off = TitleShadowOffset(Size->value());
    // The shadow goes first so that the text painted afterwards covers it where the two overlap.
    if (Shadow->isChecked()) {
      Pa.setPen(Qt::black);
      Pa.drawText(Image.rect().translated(Off, Off), Qt::AlignCenter, QStringLiteral("Aa"));
    }
    Pa.setPen(Color.Color);
    Pa.drawText(Image.rect(), Qt::AlignCenter, QStringLiteral("Aa"));
    Preview->setPixmap(QPixmap::fromImage(Image));
  };
  Color.OnChange = [&](const QColor&) { Draw(); };
  QObject::connect(Size, &QSpinBox::valueChanged, &D, Draw);
  QObject::connect(Shadow, &QCheckBox::toggled, &D, Draw);
  // The widgets got their values before the connections existed, so the first drawing has to be
  // asked for.
  Draw();
  Root->addWidget(Group);
  Root->addWidget(OkCancel(&D));
  if (D.exec() != QDialog::Accepted) return false;
  P.TitleText = Text->text().toStdString();
  P.TitleSize = Size->value();
  P.TitleColor = ColorValue(Color.Color);
  P.TitleShadow = Shadow->isChecked();
  return true;
}

// There is no preview here: the widgets are filled, shown and read back after OK. A stored picture
// size outside 32 to 300 is saved as the nearer limit.
bool EditPreviewSettings(QWidget* Owner, TSlideProject& P, const std::string&) {
  QDialog D(Owner);
  D.setObjectName(QStringLiteral("frmPreview"));
  D.setWindowTitle(QStringLiteral("Übersicht bearbeiten"));
  auto* Form = new QFormLayout(&D);
  auto* Size = Spin(32, 300, P.PreviewSize, &D);
  auto* Border = new QCheckBox(QStringLiteral("Rahmen"), &D);
  auto* Shadow = new QCheckBox(QStringLiteral("Schatten"), &D);
  auto* Name = new QCheckBox(QStringLiteral("Bildname"), &D);
  auto* Date = new QCheckBox(QStringLiteral("Bilddatum"), &D);
  Border->setChecked(P.PreviewBorder);
  Shadow->setChecked(P.PreviewShadow);
  Name->setChecked(P.PreviewName);
  Date->setChecked(P.PreviewDate);
  Form->addRow(QStringLiteral("Bildgröße:"), Size);
  for (QCheckBox* C : {Border, Shadow, Name, Date}) Form->addRow(C);
  TColorPanel Color(QStringLiteral("Rahmenfarbe"), P.PreviewBorderColor, &D, Form);
  Form->addRow(OkCancel(&D));
  if (D.exec() != QDialog::Accepted) return false;
  P.PreviewSize = Size->value();
  P.PreviewBorder = Border->isChecked();
  P.PreviewShadow = Shadow->isChecked();
  P.PreviewName = Name->isChecked();
  P.PreviewDate = Date->isChecked();
  P.PreviewBorderColor = ColorValue(Color.Color);
  return true;
}

bool EditSlideshowSettings(QWidget* Owner, TSlideProject& P, const std::string&) {
  QDialog D(Owner);
  D.setObjectName(QStringLiteral("frmSlideshow"));
  D.setWindowTitle(QStringLiteral("Bildanzeige bearbeiten"));
  auto* Form = new QFormLayout(&D);
  auto* Effect = new QComboBox(&D);
  Effect->setObjectName(QStringLiteral("cbEffect"));
  for (const std::string& N : SlideEffectNames()) Effect->addItem(Q(N));
  // The position in the list is the stored effect number. A number outside the list leaves the box
  // without a selection, index -1, which the preview below turns into style 0.
  Effect->setCurrentIndex(P.SlideshowType >= 0 && P.SlideshowType < Effect->count() ? P.SlideshowType : -1);
  auto* Delay = Spin(100, 3000, P.SlideshowDelay, &D);
  auto* Time = Spin(-1, 300, P.SlideshowTime, &D);
  auto* TimeLabel = new QLabel(QStringLiteral("Bildwechselzeit in Sek.(-1 = manuell):"), &D);
  // The time is displayed but cannot be edited; its value, limited to -1 to 300, is still written
  // back after OK.
  Time->setEnabled(false);
  TimeLabel->setEnabled(false);
  auto* Border = new QCheckBox(QStringLiteral("Rahmen"), &D);
  auto* Shadow = new QCheckBox(QStringLiteral("Schatten"), &D);
  auto* Name = new QCheckBox(QStringLiteral("Bildname"), &D);
  auto* Date = new QCheckBox(QStringLiteral("Bilddatum"), &D);
  Border->setChecked(P.SlideshowBorder);
  Shadow->setChecked(P.SlideshowShadow);
  Name->setChecked(P.SlideshowName);
  Date->setChecked(P.SlideshowDate);
  Form->addRow(QStringLiteral("Überblendung:"), Effect);
  Form->addRow(QStringLiteral("Überblenddauer in ms:"), Delay);
  Form->addRow(TimeLabel, Time);
  for (QCheckBox* C : {Border, Shadow, Name, Date}) Form->addRow(C);
  TColorPanel Color(QStringLiteral("Rahmenfarbe"), P.SlideshowBorderColor, &D, Form);
  auto* Player = new player::TShowPlayer(&D);
  Player->setObjectName(QStringLiteral("ShowPlayer"));
  Player->setFixedSize(80, 80);
  Player->SetAutoSize(false);
  Player->SetBgMode(player::bmCentered);
  Player->SetCenter(true);
  Player->SetThreaded(false);
  Player->SetStyle(0);
  Form->addRow(Player);
  // Both pictures are made once and outlive every replay, since the lambdas below refer to them
  // and run while exec does.
  const QImage A = SamplePicture(false), B = SamplePicture(true);
  // Replays the change for the chosen effect: picture A appears with style 0, then B comes in with
  // the effect itself.
  auto Play = [&] {
    Player->SetProgress(0);
    Player->SetStyle(0);
    Player->SetPicture(A);
    Player->Execute();
    // Leaves A on screen for 300 ms before the change. Having D as its context, a shot still
    // pending is dropped when the dialog is destroyed.
    QTimer::singleShot(300, &D, [&, Player] {
      Player->SetStyle(std::max(0, Effect->currentIndex()));
      Player->SetPicture(B);
      Player->Execute();
    });
  };
  // Connected after the box was filled and its index set, both of which would otherwise have
  // started the preview.
  QObject::connect(Effect, &QComboBox::currentIndexChanged, &D, Play);
  // A delay of 0 postpones this until exec runs the event loop. Just picture A is brought in; the
  // change to B is shown once another effect is picked.
  QTimer::singleShot(0, &D, [&] {
    Player->SetProgress(0);
    Player->SetStyle(std::max(0, Effect->currentIndex()));
    Player->SetPicture(A);
    Player->Execute();
  });
  Form->addRow(OkCancel(&D));
  if (D.exec() != QDialog::Accepted) return false;
  P.SlideshowType = Effect->currentIndex();
  P.SlideshowDelay = Delay->value();
  P.SlideshowTime = Time->value();
  P.SlideshowBorder = Border->isChecked();
  P.SlideshowShadow = Shadow->isChecked();
  P.SlideshowName = Name->isChecked();
  P.SlideshowDate = Date->isChecked();
  P.SlideshowBorderColor = ColorValue(Color.Color);
  return true;
}

bool EditButtonSettings(QWidget* Owner, TSlideProject& P, const std::string& ProgramFolder) {
  QDialog D(Owner);
  D.setObjectName(QStringLiteral("frmButton"));
  D.setWindowTitle(QStringLiteral("Schaltfelder"));
  auto* Root = new QVBoxLayout(&D);
  auto* Sets = new QComboBox(&D);
  Sets->setObjectName(QStringLiteral("cbSet"));
  Sets->setMaxVisibleItems(12);
  for (const std::string& N : ButtonSetNames) Sets->addItem(Q(N));
  Root->addWidget(Sets);
  auto* Row = new QHBoxLayout;
  QLabel* Images[TButtonSetImages::Count];
  // These have to follow the order of the pictures in a set file, because Images[I] displays
  // Buttons[I].
  const char* Names[] = {"imgPageL", "imgPageR", "imgClose", "imgLeft",    "imgRight",
                         "imgStart", "imgStop",  "imgPause", "imgPicClose"};
  for (int I = 0; I < TButtonSetImages::Count; ++I) {
    Images[I] = new QLabel(&D);
    Images[I]->setObjectName(QString::fromLatin1(Names[I]));
    Images[I]->setMinimumSize(24, 24);
    Row->addWidget(Images[I]);
  }
  Root->addLayout(Row);
  // Loads a set's preview; false when its file cannot be read.
  auto Load = [&](int Set) {
    QFile F(Q(ButtonSetFile(ProgramFolder, Set)));
    if (!F.open(QIODevice::ReadOnly)) {
      QMessageBox::critical(&D, QStringLiteral("Fehler"),
                            QStringLiteral("Datei %1 kann nicht geöffnet werden.").arg(F.fileName()));
      return false;
    }
    const std::string Bytes = F.readAll().toStdString();
    // The masks lie between the buttons in the file, so LoadButtonSet needs room for them too,
    // although the preview shows the buttons alone.
    TPxBitmap Buttons[TButtonSetImages::Count], Masks[TButtonSetImages::Count];
    const TButtonSetImages R = LoadButtonSet(Bytes, Buttons, Masks);
    for (int I = 0; I < TButtonSetImages::Count; ++I)
      if (R.Loaded[I]) Images[I]->setPixmap(QPixmap::fromImage(ToQImage(Buttons[I])));
    return true;
  };
  // A number outside the list falls back to the first set. This comes before the connection below,
  // so the set is loaded once, by the explicit call that follows.
  Sets->setCurrentIndex(P.ButtonSet >= 0 && P.ButtonSet < Sets->count() ? P.ButtonSet : 0);
  // When the file of the starting set cannot be opened, the user gets the message from Load and
  // the dialog never appears. A failure after a later choice shows the message and leaves the
  // dialog open.
  if (!Load(Sets->currentIndex())) return false;
  QObject::connect(Sets, &QComboBox::currentIndexChanged, &D, [&](int I) { Load(I); });
  Root->addWidget(OkCancel(&D));
  if (D.exec() != QDialog::Accepted) return false;
  P.ButtonSet = Sets->currentIndex();
  return true;
}

bool EditBackgroundSettings(QWidget* Owner, TSlideProject& P, const std::string&) {
  QDialog D(Owner);
  D.setObjectName(QStringLiteral("frmBackground"));
  D.setWindowTitle(QStringLiteral("Hintergrund bearbeiten"));
  auto* Root = new QVBoxLayout(&D);
  auto* Group = new QGroupBox(QStringLiteral(" Typ "), &D);
  auto* Form = new QFormLayout(Group);
  auto* UseColor = new QRadioButton(QStringLiteral("Farbe"), Group);
  auto* UseImage = new QRadioButton(QStringLiteral("Bild"), Group);
  (P.BackgroundImage ? UseImage : UseColor)->setChecked(true);
  Form->addRow(UseColor);
  TColorPanel Color(QStringLiteral("Farbe"), P.BackgroundColor, Group, Form);
  Form->addRow(UseImage);
  auto* View = new QLabel(Group);
  View->setObjectName(QStringLiteral("imgBackground"));
  View->setMinimumSize(160, 120);
  View->setAlignment(Qt::AlignCenter);
  View->setFrameShape(QFrame::Box);
  Form->addRow(View);
  auto* LoadButton = new QPushButton(QStringLiteral("Laden..."), Group);
  auto* Clear = new QPushButton(QStringLiteral("Löschen"), Group);
  auto* Tiled = new QCheckBox(QStringLiteral("gekachelt"), Group);
  Tiled->setChecked(P.BackgroundTiled);
  auto* Buttons = new QHBoxLayout;
  Buttons->addWidget(LoadButton);
  Buttons->addWidget(Clear);
  Form->addRow(Buttons);
  Form->addRow(Tiled);
  Root->addWidget(Group);
  auto* Box = OkCancel(&D);
  Root->addWidget(Box);
  // A working copy of the path, changed by loading and clearing, so that a cancel leaves the
  // project's own path alone.
  std::string Chosen = P.BackgroundName;
  auto Show = [&] {
    QImage Image;
    // An empty path is no error: it skips the loading and leaves Image null, which empties the
    // view. A failed load also empties it, after the message.
    if (!Chosen.empty() && !Image.load(Q(Chosen))) {
      QMessageBox::critical(&D, QStringLiteral("Fehler"),
                            QStringLiteral("Bilddatei %1 kann nicht geladen werden!").arg(Q(Chosen)));
    }
    // Scaled to fit inside the view without distortion: in a view of 160 × 120 a picture of 800 ×
    // 400 becomes 160 × 80.
    View->setPixmap(Image.isNull() ? QPixmap() : QPixmap::fromImage(Image.scaled(View->size(), Qt::KeepAspectRatio)));
  };
  // Brings the enabled states in line with the chosen type and path, so it has to run after each
  // change to either of them.
  auto Update = [&] {
    const bool Image = UseImage->isChecked();
    Color.Panel->setEnabled(!Image);
    for (QWidget* W : {static_cast<QWidget*>(View), static_cast<QWidget*>(LoadButton), static_cast<QWidget*>(Clear)})
      W->setEnabled(Image);
    // With "Bild" selected OK needs a path, so the dialog cannot store a picture background that
    // has no file name.
    Box->button(QDialogButtonBox::Ok)->setEnabled(!Image || !Chosen.empty());
  };
  // The two radio buttons share a parent and exclude each other, so this one signal reports a
  // switch in either direction.
  QObject::connect(UseImage, &QRadioButton::toggled, &D, Update);
  QObject::connect(LoadButton, &QPushButton::clicked, &D, [&] {
    QFileDialog F(&D, QStringLiteral("Bild laden"));
    F.setOption(QFileDialog::DontUseNativeDialog);
    F.setFileMode(QFileDialog::ExistingFile);
    // Leaving the file dialog without a choice keeps both the path and the view.
    if (F.exec() != QDialog::Accepted || F.selectedFiles().isEmpty()) return;
    Chosen = F.selectedFiles().front().toStdString();
    Show();
    Update();
  });
  QObject::connect(Clear, &QPushButton::clicked, &D, [&] {
    Chosen.clear();
    View->clear();
    Update();
  });
  // Nothing has signalled yet, so picture and enabled states are set up by hand before the dialog
  // opens.
  Show();
  Update();
  if (D.exec() != QDialog::Accepted) return false;
  P.BackgroundColor = ColorValue(Color.Color);
  P.BackgroundImage = UseImage->isChecked();
  P.BackgroundTiled = Tiled->isChecked();
  // Stored even when the colour is selected, so a later switch back to the picture finds the path
  // again.
  P.BackgroundName = Chosen;
  return true;
}

// The pointers must not be null and must stay valid until the dialog closes, as the entries are
// written through them after OK.
bool EditPicData(QWidget* Owner, const std::vector<TPicData*>& Selected) {
  if (Selected.empty()) return false;
  QDialog D(Owner);
  D.setObjectName(QStringLiteral("frmEdit"));
  D.setWindowTitle(QStringLiteral("Bilddaten bearbeiten"));
  auto* Form = new QFormLayout(&D);
  const TPicData& F = *Selected.front();
  // Tells whether all selected entries agree with the first in one field, given as a pointer to
  // member. Display widths of 800, 800 and 640 give false, and the field then starts out neutral
  // instead of showing one entry's value.
  auto Same = [&](auto Field) {
    for (const TPicData* S : Selected)
      if (S->*Field != F.*Field) return false;
    return true;
  };
  auto* Name = new QLabel(Selected.size() > 1 ? QStringLiteral("<Verschiedene>") : Q(F.FileName), &D);
  auto* Description = new QLineEdit(Same(&TPicData::Description) ? Q(F.Description) : QString(), &D);
  const bool SameOriginal = Same(&TPicData::OriginalWidth) && Same(&TPicData::OriginalHeight);
  auto* OrigW = new QLabel(SameOriginal ? QString::number(F.OriginalWidth) : QString(), &D);
  auto* OrigH = new QLabel(SameOriginal ? QString::number(F.OriginalHeight) : QString(), &D);
  // A 0 here can mean that the entries differ. It does no harm to them, because an untouched field
  // is not written back.
  auto* DispW = Spin(0, 100000, Same(&TPicData::DisplayWidth) ? F.DisplayWidth : 0, &D);
  auto* DispH = Spin(0, 100000, Same(&TPicData::DisplayHeight) ? F.DisplayHeight : 0, &D);
  auto* Presentation = new QComboBox(&D);
  Presentation->addItems({QStringLiteral("Normal"), QStringLiteral("Skalieren")});
  // Index -1 shows no choice at all when the entries differ.
  Presentation->setCurrentIndex(Same(&TPicData::Scale) ? (F.Scale ? 1 : 0) : -1);
  auto* Full360 = new QCheckBox(&D);
  // Differing entries appear as unchecked, the same as when all are off.
  Full360->setChecked(Same(&TPicData::Full360) && F.Full360);
  auto* Info = new QPlainTextEdit(Same(&TPicData::Info) ? Q(F.Info) : QString(), &D);
  Form->addRow(QStringLiteral("Name:"), Name);
  Form->addRow(QStringLiteral("Beschreibung:"), Description);
  auto* Orig = new QHBoxLayout;
  Orig->addWidget(OrigW);
  Orig->addWidget(OrigH);
  Form->addRow(QStringLiteral("Originalgröße:"), Orig);
  auto* Disp = new QHBoxLayout;
  Disp->addWidget(DispW);
  Disp->addWidget(DispH);
  Form->addRow(QStringLiteral("Größe:"), Disp);
  Form->addRow(QStringLiteral("Darstellung:"), Presentation);
  Form->addRow(QStringLiteral("360° Panorama:"), Full360);
  Form->addRow(QStringLiteral("BildInfo:"), Info);
  auto* Box = OkCancel(&D);
  // OK stays disabled until Mark's handlers report a first change.
  Box->button(QDialogButtonBox::Ok)->setEnabled(false);
  Form->addRow(Box);
  // Only the fields the user touched are copied to every selected entry.
  bool Changed[6] = {};
  auto Mark = [&](int I) {
    return [&, I] {
      Changed[I] = true;
      Box->button(QDialogButtonBox::Ok)->setEnabled(true);
    };
  };
  // Connected after the widgets got their starting values, which would otherwise count as changes
  // by the user.
  QObject::connect(Description, &QLineEdit::textChanged, &D, Mark(0));
  QObject::connect(DispW, &QSpinBox::valueChanged, &D, Mark(1));
  QObject::connect(DispH, &QSpinBox::valueChanged, &D, Mark(2));
  QObject::connect(Presentation, &QComboBox::currentIndexChanged, &D, Mark(3));
  QObject::connect(Full360, &QCheckBox::toggled, &D, Mark(4));
  QObject::connect(Info, &QPlainTextEdit::textChanged, &D, Mark(5));
  if (D.exec() != QDialog::Accepted) return false;
  // A mark is never taken back: a width changed from 0 to 5 and back to 0 is written as 0 to every
  // entry, while a field that was not touched keeps each entry's own value.
  for (TPicData* S : Selected) {
    if (Changed[0]) S->Description = Description->text().toStdString();
    if (Changed[1]) S->DisplayWidth = DispW->value();
    if (Changed[2]) S->DisplayHeight = DispH->value();
    if (Changed[3]) S->Scale = Presentation->currentIndex() == 1;
    if (Changed[4]) S->Full360 = Full360->isChecked();
    if (Changed[5]) S->Info = Info->toPlainText().toStdString();
  }
  return true;
}

}  // namespace vindral
