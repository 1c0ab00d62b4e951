/*
 * Edits one text object of a document in a modal dialog whose controls write straight into the
 * object, so cancelling has to undo what was already applied. EditTextObject creates or picks the
 * object and runs the dialog. The first show either pushes the stored settings into a new object
 * or saves an existing object's values and loads them into the controls. After that each change
 * goes through ApplyToObject, except while FLoading marks the controls as being filled by code. OK
 * keeps the controls' state as the settings for the next text; a cancelled new object is removed
 * by the caller.
 */
#include "app/shell/TextToolDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

#include "app/shell/Child.h"
#include "app/shell/Main.h"
#include "app/shell/PxEdit.h"
#include "app/shell/RasterVect.h"
#include "app/vector/PxCanvas.h"
#include "foundation/controls/GammaPanel.h"
#include "foundation/controls/QHFontEdit.h"
#include "foundation/controls/QHNumEdit.h"
#include "foundation/settings/SettingsTable.h"

namespace vindral {

namespace {

// The settings store an index into this list, not the size itself (4 means "12"), so inserting or
// reordering entries changes what stored settings mean. The clamp in TextTable and the check in
// the constructor both rely on 16 entries.
const char* const kSizes[] = {"8",  "9",  "10", "11", "12", "14", "16", "18",
                              "20", "22", "24", "26", "28", "36", "48", "72"};
// The pen style that stands for "no border" on a text object; the border check box is derived from
// it and written back through it.
constexpr int kPenNone = psClear;

// Passes its paint event on to a callback. The drawing has to happen inside that event, because Qt
// allows a QPainter on a widget only there.
class TPaintBox : public QWidget {
 public:
  explicit TPaintBox(QWidget* Parent) : QWidget(Parent) {}
  std::function<void()> OnPaint;

 protected:
  void paintEvent(QPaintEvent*) override {
    if (OnPaint) OnPaint();
  }
};

// Strips spaces and tabs at both ends and keeps inner ones: " a b " gives "a b", and a string of
// blanks gives an empty one.
std::string Trimmed(const std::string& S) {
  const size_t A = S.find_first_not_of(" \t");
  if (A == std::string::npos) return {};
  const size_t B = S.find_last_not_of(" \t");
  return S.substr(A, B - A + 1);
}

}  // namespace

namespace {
// Ties each settings name to a field of S by pointer, so the table may only be used while S lives.
// The same table serves reading and writing, which keeps the names alike in both directions.
std::vector<TSetting> TextTable(TTextSettings& S) {
  return {{"Name", &S.Name},
          {"Size", &S.Size, Clamped(0, 15)},
          {"Align", &S.Align, Clamped(0, 2)},
          {"Angle", &S.Angle},
          {"Bold", &S.Bold},
          {"Italic", &S.Italic},
          {"Underline", &S.Underline},
          {"StrikeOut", &S.StrikeOut},
          {"Border", &S.Border},
          {"BorderWidth", &S.BorderWidth},
          {"Text", &S.Text}};
}
}  // namespace

void ReadTextSettings(TTextSettings& S) {
  ReadSettingsRecord(kTextArea, S, TextTable);
  // An empty stored name would leave the font without a face.
  if (S.Name.empty()) S.Name = "Arial";
}

void WriteTextSettings(const TTextSettings& S) {
  WriteSettingsRecord(kTextArea, S, TextTable);
}

TVindral_Text::TVindral_Text(QWidget* Parent, TRasterVect* View, int ObjectIndex, bool IsNew, TColor NewColor)
    : QDialog(Parent), FView(View), FObjectIndex(ObjectIndex), FIsNew(IsNew) {
  setWindowTitle(QStringLiteral("Text bearbeiten"));
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  auto* Grid = new QGridLayout;
  cmbFont = new TQHFontEdit(this);
  cmbFont->SetFontName(QStringLiteral("Arial"));
  cmbSize = new QComboBox(this);
  cmbSize->setEditable(true);
  cmbSize->setMaxVisibleItems(16);
  for (const char* S : kSizes) cmbSize->addItem(QString::fromLatin1(S));
  // The filter sits on the inner line edit because that is where an editable combo box receives
  // its typing.
  cmbSize->lineEdit()->installEventFilter(this);
  cmbAlign = new QComboBox(this);
  cmbAlign->addItems({QStringLiteral("Linksbündig"), QStringLiteral("Rechtsbündig"), QStringLiteral("Zentriert")});
  edtAngle = new TQHNumEdit(this);
  edtAngle->SetMinValue(0);
  edtAngle->SetMaxValue(359);
  edtAngle->SetCheckMinValue(true);
  edtAngle->SetCheckMaxValue(true);
  edtAngle->SetMaxLength(3);
  auto Label = [this](const char* Text, QWidget* Buddy) {
    auto* L = new QLabel(QString::fromUtf8(Text), this);
    L->setBuddy(Buddy);
    return L;
  };
  Grid->addWidget(Label("Schrift:", cmbFont), 0, 0);
  Grid->addWidget(cmbFont, 0, 1);
  Grid->addWidget(Label("Höhe:", cmbSize), 1, 0);
  Grid->addWidget(cmbSize, 1, 1);
  Grid->addWidget(Label("Ausrichtung:", cmbAlign), 2, 0);
  Grid->addWidget(cmbAlign, 2, 1);
  Grid->addWidget(Label("Winkel:", edtAngle), 3, 0);
  Grid->addWidget(edtAngle, 3, 1);

  chkBold = new QCheckBox(QStringLiteral("Fett"), this);
  chkItalic = new QCheckBox(QStringLiteral("Kursiv"), this);
  chkUnderline = new QCheckBox(QStringLiteral("Unterstrichen"), this);
  chkStrikeOut = new QCheckBox(QStringLiteral("Durchgestrichen"), this);
  auto* Styles = new QVBoxLayout;
  for (QCheckBox* C : {chkBold, chkItalic, chkUnderline, chkStrikeOut}) Styles->addWidget(C);
  auto* grpBorder = new QGroupBox(QStringLiteral(" Rahmen "), this);
  chkBorder = new QCheckBox(QStringLiteral("Ein"), grpBorder);
  lblBorder = new QLabel(QStringLiteral("Breite:"), grpBorder);
  edtBorder = new TQHNumEdit(grpBorder);
  edtBorder->SetMinValue(1);
  edtBorder->SetMaxValue(25);
  edtBorder->SetCheckMinValue(true);
  edtBorder->SetCheckMaxValue(true);
  edtBorder->SetPrecision(0);
  edtBorder->SetMaxLength(2);
  edtBorder->SetValue(1);
  lblBorder->setEnabled(false);
  edtBorder->setEnabled(false);
  auto* BorderRow = new QHBoxLayout(grpBorder);
  BorderRow->addWidget(chkBorder);
  BorderRow->addWidget(lblBorder);
  BorderRow->addWidget(edtBorder);
  Styles->addWidget(grpBorder);

  GammaPanel = new TGammaPanel(this);
  GammaPanel->SetUseSecondColor(false);
  GammaPanel->SetFirstColor(NewColor);
  auto* Box = new TPaintBox(this);
  Box->setMinimumSize(160, 60);
  Box->OnPaint = [this] { PaintBoxPaint(); };
  PaintBox = Box;
  edtText = new QLineEdit(this);
  edtText->setValidator(nullptr);
  cmdOK = new QPushButton(QStringLiteral("OK"), this);
  cmdCancel = new QPushButton(QStringLiteral("Abbrechen"), this);
  cmdOK->setDefault(true);
  // OK stays off until edtTextChange sees text that is not blank.
  cmdOK->setEnabled(false);

  auto* Top = new QHBoxLayout;
  Top->addLayout(Grid);
  Top->addLayout(Styles);
  auto* Buttons = new QHBoxLayout;
  Buttons->addStretch();
  Buttons->addWidget(cmdOK);
  Buttons->addWidget(cmdCancel);
  auto* Main = new QVBoxLayout(this);
  Main->addLayout(Top);
  Main->addWidget(GammaPanel);
  Main->addWidget(PaintBox);
  Main->addWidget(edtText);
  Main->addLayout(Buttons);

  // Settings of the last OK, read at creation.
  TTextSettings S;
  ReadTextSettings(S);
  // Runs before the signals are connected, and the object is not touched until the first show. An
  // index outside the list falls back to "12".
  SetControls(S, S.Size >= 0 && S.Size < 16 ? kSizes[S.Size] : "12", NewColor);

  auto Apply = [this] {
    if (!FLoading) ApplyToObject();
  };
  connect(chkBold, &QCheckBox::clicked, this, Apply);
  connect(chkItalic, &QCheckBox::clicked, this, Apply);
  connect(chkUnderline, &QCheckBox::clicked, this, Apply);
  connect(chkStrikeOut, &QCheckBox::clicked, this, Apply);
  // toggled also fires when code changes the box, unlike clicked on the style boxes, so
  // chkBorderClick has to check FLoading itself.
  connect(chkBorder, &QCheckBox::toggled, this, [this] { chkBorderClick(); });
  connect(cmbAlign, &QComboBox::currentIndexChanged, this, Apply);
  connect(cmbFont, &TQHFontEdit::FontNameChanged, this, Apply);
  connect(cmbSize, &QComboBox::currentTextChanged, this, Apply);
  connect(edtAngle, &TQHNumEdit::ValueChanged, this, Apply);
  connect(edtBorder, &TQHNumEdit::ValueChanged, this, Apply);
  // textEdited reports the user's own typing in the field, so an edit is applied as it is typed
  // and not just on ValueChanged.
  connect(edtAngle, &QLineEdit::textEdited, this, Apply);
  connect(edtBorder, &QLineEdit::textEdited, this, Apply);
  GammaPanel->OnChange = [this, Apply](QObject*) { Apply(); };
  connect(edtText, &QLineEdit::textChanged, this, [this] { edtTextChange(); });
  connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancelClick(); });
  edtText->setFocus();
}

TVindral_Text::~TVindral_Text() {
  // The controls can still be read here, since Qt deletes child widgets later, in the base class
  // destructor. A cancelled dialog leaves the stored settings as they were.
  if (result() == QDialog::Accepted) WriteTextSettings(CurrentSettings());
}

// Fills all controls without writing to the object. The size comes as text of its own, because an
// object's height need not be in the size list; S.Size is not used here.
void TVindral_Text::SetControls(const TTextSettings& S, const std::string& SizeText, TColor Color) {
  FLoading = true;
  cmbFont->SetFontName(QString::fromStdString(S.Name));
  cmbSize->setCurrentText(QString::fromStdString(SizeText));
  cmbAlign->setCurrentIndex(S.Align);
  edtAngle->SetValue(S.Angle);
  chkBold->setChecked(S.Bold);
  chkItalic->setChecked(S.Italic);
  chkUnderline->setChecked(S.Underline);
  chkStrikeOut->setChecked(S.StrikeOut);
  chkBorder->setChecked(S.Border);
  // Set by hand because toggled does not fire when the box already has this state, nor before the
  // constructor has connected it.
  lblBorder->setEnabled(S.Border);
  edtBorder->setEnabled(S.Border);
  // Brings a width from the settings or the object into the field's range: 0 becomes 1, and 40
  // becomes 25.
  edtBorder->SetValue(std::clamp(S.BorderWidth, 1, 25));
  GammaPanel->SetFirstColor(Color);
  // Emits textChanged when the text differs; with FLoading still set, edtTextChange then updates
  // the OK button and nothing else.
  edtText->setText(QString::fromStdString(S.Text));
  FLoading = false;
}

TTextSettings TVindral_Text::CurrentSettings() const {
  TTextSettings S;
  S.Name = cmbFont->FontName().toStdString();
  // Gives -1 when the typed size is not in the list, for instance "13".
  S.Size = cmbSize->findText(cmbSize->currentText(), Qt::MatchExactly);
  S.Align = cmbAlign->currentIndex();
  S.Angle = edtAngle->Value();
  S.Bold = chkBold->isChecked();
  S.Italic = chkItalic->isChecked();
  S.Underline = chkUnderline->isChecked();
  S.StrikeOut = chkStrikeOut->isChecked();
  S.Border = chkBorder->isChecked();
  S.BorderWidth = edtBorder->AsInteger();
  S.Text = edtText->text().toStdString();
  return S;
}

void TVindral_Text::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  // A dialog can be shown more than once, but the saved values must be taken once, before any
  // edit; a second pass would save edited values as the old state.
  if (FShown) return;
  FShown = true;
  if (QWidget* Owner = window()->parentWidget() ? window()->parentWidget()->window() : nullptr)
    move(Owner->geometry().center() - rect().center());
  FormShow();
  edtText->setFocus();
}

// Brings object and controls into step at the first show. A new object takes over the controls;
// for an existing one the controls take over the object.
void TVindral_Text::FormShow() {
  TPxVectModel& M = FView->Objects();
  const TPxVObject* O = M.GetObj(FObjectIndex);
  if (FIsNew || !O) {
    ApplyToObject();
    return;
  }
  // These copies are what cancelling restores, so they are taken before edtTextChange below writes
  // to the object.
  FSavedFont = O->Font.value_or(TLogFontA{});
  FSavedColor = O->PenColor;
  FSavedAlign = O->TextAlign;
  FSavedAngle = M.ObjFontAngle(FObjectIndex);
  FSavedBorder = O->PenStyle != kPenNone;
  FSavedBorderWidth = O->PenWidth;
  FSavedText = O->Text;
  TTextSettings S;
  S.Name = FaceName(FSavedFont);
  S.Align = std::clamp<int>(FSavedAlign, 0, 2);
  S.Angle = FSavedAngle;
  // Bold is a threshold: weight 700 or more ticks the box, while ControlsFont writes back just 700
  // or 400.
  S.Bold = FSavedFont.lfWeight >= 700;
  S.Italic = FSavedFont.lfItalic != 0;
  S.Underline = FSavedFont.lfUnderline != 0;
  S.StrikeOut = FSavedFont.lfStrikeOut != 0;
  S.Border = FSavedBorder;
  S.BorderWidth = FSavedBorderWidth;
  // The object keeps its text in Windows-1252, whereas the settings record and the controls'
  // conversions use UTF-8.
  S.Text = FromWindows1252(FSavedText).toStdString();
  SetControls(S, std::to_string(FSavedFont.lfHeight), FSavedColor);
  // FLoading is off again by now, so this also writes the loaded values back to the object, with
  // the text trimmed and the width clamped.
  edtTextChange();
}

// Starts from the template object's font, so fields that have no control here keep the template's
// values. Text that is no number, such as an empty size field, gives height 12.
TLogFontA TVindral_Text::ControlsFont() const {
  TLogFontA LF = FView->Objects().Template().Font.value_or(TLogFontA{});
  SetFaceName(LF, ToWindows1252(cmbFont->FontName()));
  bool Number = false;
  const int Height = cmbSize->currentText().trimmed().toInt(&Number);
  LF.lfHeight = Number ? Height : 12;
  LF.lfWeight = chkBold->isChecked() ? 700 : 400;
  LF.lfItalic = chkItalic->isChecked();
  LF.lfUnderline = chkUnderline->isChecked();
  LF.lfStrikeOut = chkStrikeOut->isChecked();
  return LF;
}

// Writes the complete state of the controls at each change, whichever control caused it. Does
// nothing when the object no longer exists.
void TVindral_Text::ApplyToObject() {
  TPxVectModel& M = FView->Objects();
  if (!M.GetObj(FObjectIndex)) return;
  const std::string T = Trimmed(ToWindows1252(edtText->text()));
  M.SetObjFont(FObjectIndex, ControlsFont(), GammaPanel->FirstColor());
  M.SetObjTextAlign(FObjectIndex, cmbAlign->currentIndex());
  M.SetObjFontAngle(FObjectIndex, edtAngle->Value());
  M.SetObjPenStyle(FObjectIndex, chkBorder->isChecked() ? psSolid : static_cast<TPenStyle>(kPenNone));
  M.SetObjPenWidth(FObjectIndex, edtBorder->AsInteger());
  M.SetObjText(FObjectIndex, T);
  // The sample shows the chosen font, so it has to be redrawn as well.
  PaintBox->update();
}

void TVindral_Text::edtTextChange() {
  if (!FLoading) ApplyToObject();
  // Runs during loading too, so the button matches text set by code.
  cmdOK->setEnabled(!Trimmed(edtText->text().toStdString()).empty());
}

void TVindral_Text::chkBorderClick() {
  lblBorder->setEnabled(chkBorder->isChecked());
  edtBorder->setEnabled(chkBorder->isChecked());
  if (!FLoading) ApplyToObject();
}

void TVindral_Text::PaintBoxPaint() {
  QPainter P(PaintBox);
  const TLogFontA LF = ControlsFont();
  const QFont F = FontFromLogFont(LF, LF.lfHeight, 0);
  P.setFont(F);
  P.setPen(PaintBox->palette().color(QPalette::WindowText));
  const QFontMetrics Metrics(F);
  const QString S = QStringLiteral("AaBbCc");
  const int X = (PaintBox->width() - Metrics.horizontalAdvance(S)) / 2;
  const int Y = (PaintBox->height() - Metrics.height()) / 2;
  // drawText takes the baseline, not the top edge, hence the added ascent.
  P.drawText(X, Y + Metrics.ascent(), S);
}

// Puts an existing object back and then closes through reject, which ends in done. A new object is
// left to EditTextObject, which removes it.
void TVindral_Text::cmdCancelClick() {
  TPxVectModel& M = FView->Objects();
  if (M.GetObj(FObjectIndex) && !FIsNew) {
    M.SetObjFont(FObjectIndex, FSavedFont, FSavedColor);
    M.SetObjTextAlign(FObjectIndex, FSavedAlign);
    M.SetObjFontAngle(FObjectIndex, FSavedAngle);
    M.SetObjPenStyle(FObjectIndex, FSavedBorder ? psSolid : static_cast<TPenStyle>(kPenNone));
    M.SetObjPenWidth(FObjectIndex, FSavedBorderWidth);
    M.SetObjText(FObjectIndex, FSavedText);
  }
  reject();
}

void TVindral_Text::done(int Result) {
  // Esc and the window's close box cancel like the button.
  if (Result != QDialog::Accepted && sender() != cmdCancel) {
    TPxVectModel& M = FView->Objects();
    // FShown guards against a dialog closed before its first show, when the saved values were
    // never filled. With the cancel button as sender this block is skipped, because cmdCancelClick
    // has already restored the object.
    if (M.GetObj(FObjectIndex) && !FIsNew && FShown) {
      M.SetObjFont(FObjectIndex, FSavedFont, FSavedColor);
      M.SetObjTextAlign(FObjectIndex, FSavedAlign);
      M.SetObjFontAngle(FObjectIndex, FSavedAngle);
      M.SetObjPenStyle(FObjectIndex, FSavedBorder ? psSolid : static_cast<TPenStyle>(kPenNone));
      M.SetObjPenWidth(FObjectIndex, FSavedBorderWidth);
      M.SetObjText(FObjectIndex, FSavedText);
    }
  }
  QDialog::done(Result);
}

// Lets just digits and editing keys reach the size field; other keys beep and are swallowed. Only
// key presses are checked, so pasted text can still be something else, which ControlsFont turns
// into 12.
bool TVindral_Text::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == cmbSize->lineEdit() && Event->type() == QEvent::KeyPress) {
    auto* K = static_cast<QKeyEvent*>(Event);
    const QString T = K->text();
    const bool Editing = K->key() == Qt::Key_Backspace || K->key() == Qt::Key_Left || K->key() == Qt::Key_Right ||
                         K->key() == Qt::Key_Home || K->key() == Qt::Key_End || K->key() == Qt::Key_Delete ||
                         K->key() == Qt::Key_Tab || K->key() == Qt::Key_Backtab || K->key() == Qt::Key_Return ||
                         K->key() == Qt::Key_Enter || K->key() == Qt::Key_Escape || K->key() == Qt::Key_Up ||
                         K->key() == Qt::Key_Down || (K->modifiers() & Qt::ControlModifier);
    // isDigit also accepts digits of other scripts, so the code limit keeps the field to 0 to 9.
    if (!Editing && !(T.size() == 1 && T.at(0).isDigit() && T.at(0).unicode() < 128)) {
      QApplication::beep();
      return true;
    }
  }
  return QDialog::eventFilter(Watched, Event);
}

// ---- the document window's entry -----------------------------------------------------------

void TVindral_Child::EditTextObject(int Index, int X, int Y) {
  TRasterVect* V = FView;
  TPxVectModel& M = V->Objects();
  const bool IsNew = Index < 0;
  TColor Color = FMain ? FMain->ToolSettings().FirstColor : clBlack;
  if (IsNew) {
    // The kind is set on the template first, since AddNewObject is given none.
    M.SetObjKind(kTemplateObject, ievkTEXT);
    Index = M.AddNewObject();
    M.SetObjLeft(Index, X);
    M.SetObjTop(Index, Y);
    M.SetObjWidth(Index, 120);
    M.SetObjHeight(Index, 40);
    M.SetObjPenStyle(Index, static_cast<TPenStyle>(kPenNone));
    M.SetObjPenWidth(Index, 1);
    M.SetObjTextAutoSize(Index, true);
  } else if (const TPxVObject* O = M.GetObj(Index)) {
    // An existing text keeps its own colour instead of taking the tool's.
    Color = O->PenColor;
  }
  bool Accepted = false;
  {
    // The inner block destroys the dialog first, so its settings are stored before the image
    // change is reported or the object removed.
    TVindral_Text Dialog(this, V, Index, IsNew, Color);
    Accepted = Dialog.exec() == QDialog::Accepted;
  }
  if (Accepted) {
    RasterVectImageChange();
  } else if (IsNew) {
    // Only a new object needs this; the dialog has already restored an existing one.
    M.RemoveObject(Index);
  }
}

}  // namespace vindral
