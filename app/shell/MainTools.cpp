// The main window's tools: the tool actions (one exclusive group), the tool
// bar "Werkzeuge", SelectTool, loading the tool panel and writing back what
// the user changes in it, and the zoom controls of the tool bar "Standard".
#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QToolBar>
#include <QToolButton>
#include <cmath>

#include "app/shell/Child.h"
#include "app/shell/CommandHooks.h"
#include "app/shell/LayerBand.h"
#include "app/shell/Main.h"
#include "app/shell/ToolCursors.h"
#include "app/shell/ToolPanel.h"
#include "app/shell/ToolRules.h"
#include "foundation/controls/GammaPanel.h"

namespace vindral {

namespace {

// Builds the tool buttons and zoom controls and carries values between them, the settings in
// FTools and the document windows. A tool button and the command hook both end in SelectTool,
// which hands the tool to the documents first and then reloads the panel from the active one.
// Panel edits travel the other way, through the callbacks that ConnectToolPanel installs. The zoom
// box, the track bar and the view can each start a zoom change, so their handlers share
// FZoomSyncing to stop one update from setting off another.
struct TToolCommand {
  int Tool;
  const char* Caption;
  const char* Hint;
};
// In the tool bar's order; 0 separates.
const TToolCommand kToolCommands[] = {
    {0, "&Zoom", "Im Bild Rein- bzw. Rauszoomen"},
    {1, "Zoom&fenster", "Zoomausschnitt festlegen"},
    {2, "&Pan", "Sichtbaren Bildausschnitt verschieben"},
    {3, "&Verschieben", "BIldebene verschieben"},
    {-1, nullptr, nullptr},
    {4, "&Rechteckauswahl", "Rechteck auswählen"},
    {5, "&Kreisauswahl", "Ellipse auswählen (Strg drücken für Kreis)"},
    {6, "&Polygonauswahl", "Polygon bzw. Freihand auswählen"},
    {7, "&Lasso", "Mit Freihandlinie auswählen"},
    {8, "&Zauberstab", "Farbbereich auswählen"},
    {-1, nullptr, nullptr},
    {9, "Farbe aufnehmen", "Farbe von Bild aufnehmen"},
    {11, "Pinsel", "Mit Pinsel zeichnen"},
    {12, "Auswahlpinsel", "Auswahl mit Pinsel zeichnen"},
    {13, "Kopierpinsel", "Mit Kopierpinsel zeichnen"},
    {14, "Radierer", "Mit Radierer Bildteile entfernen"},
    {15, "Sprühdose", "Mit Sprühdose auftragen"},
    {16, "Füllen", "Fläche mit Farbe füllen"},
    {17, "Text", "Text schreiben"},
    {-1, nullptr, nullptr},
    {18, "Weißpunkt setzen", "Setzt den hellsten Punkt des Bildes"},
    {19, "Schwarzpunkt setzen", "Setzt den dunkelsten Punkt des Bildes"},
    {-1, nullptr, nullptr},
};

// Percentages as text. "Fit" is compared exactly in cmbZoomChange, so the two spellings must
// change together.
const char* const kZoomEntries[] = {"Fit", "5",   "10",  "25",   "33",   "50",   "100",  "200", "300",
                                    "400", "600", "800", "1200", "1600", "2000", "2600", "3200"};

}  // namespace

// The tool bar "Standard" must exist before this runs, because it is looked up by object name.
// Without it FZoomCombo and FTrackBar stay null and ShowZoom returns at once.
void TVindral_Main::CreateToolActions() {
  // The menu commands that choose a tool reach the panel through this hook.
  CommandHooks().SelectTool = [this](int Tool) { SelectTool(Tool); };
  FToolGroup = new QActionGroup(this);
  FToolGroup->setExclusive(true);
  // The tools get a row of their own below the tool bar "Standard".
  addToolBarBreak();
  QToolBar* Bar = addToolBar(QStringLiteral("Werkzeuge"));
  Bar->setObjectName(QStringLiteral("Werkzeuge"));
  for (const TToolCommand& C : kToolCommands) {
    // A negative number makes a separator and must be skipped before it can index FToolActions; 0
    // is a real tool, the zoom.
    if (C.Tool < 0) {
      Bar->addSeparator();
      continue;
    }
    auto* A = new QAction(QString::fromUtf8(C.Caption), this);
    A->setObjectName(QStringLiteral("actTool%1").arg(C.Tool));
    A->setCheckable(true);
    A->setToolTip(QString::fromUtf8(C.Hint));
    A->setStatusTip(QString::fromUtf8(C.Hint));
    A->setActionGroup(FToolGroup);
    // The tool's cursor picture is its button's picture.
    for (const TToolCursor& Cursor : ToolCursorTable())
      if (Cursor.Number == ToolCursorNumber(C.Tool)) {
        const QString File = QStringLiteral(":/cursors/%1.png").arg(QString::fromLatin1(Cursor.Resource).toLower());
        // Decoded when first painted, not here.
        if (QFile::exists(File)) A->setIcon(QIcon(File));
      }
    // Indexed by tool number, not by position in the table, so a number the table leaves out, such
    // as 10, keeps its null entry.
    FToolActions[C.Tool] = A;
    const int Tool = C.Tool;
    // triggered does not fire on setChecked, so SelectTool can check the action without calling
    // itself again.
    connect(A, &QAction::triggered, this, [this, Tool] { SelectTool(Tool); });
    Bar->addAction(A);
    if (Tool == tlColorPick)
      if (auto* B = qobject_cast<QToolButton*>(Bar->widgetForAction(A))) B->setText(QStringLiteral("Farbauswahl"));
  }
  FToolActions[0]->setChecked(true);

  // The zoom box and track bar of the tool bar "Standard".
  if (auto* Standard = findChild<QToolBar*>(QStringLiteral("Standard"))) {
    Standard->addSeparator();
    FZoomCombo = new QComboBox(Standard);
    FZoomCombo->setObjectName(QStringLiteral("cmbZoom"));
    FZoomCombo->setEditable(true);
    FZoomCombo->setInsertPolicy(QComboBox::NoInsert);
    for (const char* E : kZoomEntries) FZoomCombo->addItem(QString::fromLatin1(E));
    FZoomCombo->setCurrentText(QStringLiteral("100"));
    FZoomCombo->setToolTip(QStringLiteral("Zoomfaktor einstellen"));
    Standard->addWidget(FZoomCombo);
    auto* Percent = new QLabel(QStringLiteral("%"), Standard);
    Standard->addWidget(Percent);
    FTrackBar = new QSlider(Qt::Horizontal, Standard);
    FTrackBar->setObjectName(QStringLiteral("TrackBar"));
    // The slider ends below the largest zoom entry: at 3200 it stops at 2000. The view still keeps
    // 3200, because the handlers set FZoomSyncing before they move the slider.
    FTrackBar->setRange(1, 2000);
    FTrackBar->setTickInterval(100);
    FTrackBar->setTickPosition(QSlider::TicksBelow);
    FTrackBar->setValue(100);
    FTrackBar->setFixedWidth(160);
    FTrackBar->setToolTip(QStringLiteral("Zoomfaktor einstellen"));
    Standard->addWidget(FTrackBar);
    connect(FZoomCombo, &QComboBox::textActivated, this, [this] { cmbZoomChange(); });
    // A typed value that is not in the list, such as 75, is picked up here through Enter, since
    // NoInsert never adds it as an entry.
    connect(FZoomCombo->lineEdit(), &QLineEdit::returnPressed, this, [this] { cmbZoomChange(); });
    connect(FTrackBar, &QSlider::valueChanged, this, [this] { TrackBarChange(); });
  }
}

// FToolPanel must already be made. The closing UpdateToolPanel loads it with the current settings.
void TVindral_Main::ConnectToolPanel() {
  TToolPanel* P = FToolPanel;
  P->OnWidthChange = [this](int Value) {
    TVindral_Child* D = ActiveDocument();
    if (!D) return;
    // The active document's own tool decides what the number means. For the magic wand it is the
    // tolerance, which the view gets only when StoreToolWidth returns true.
    if (StoreToolWidth(FTools, D->Tool(), Value) && D->Tool() == tlMagicWand) D->View()->SetMagicWandTolerance(Value);
    D->UpdateBrush(true);
  };
  P->OnPeakChange = [this](int Index) {
    FTools.Peak = Index;
    if (TVindral_Child* D = ActiveDocument()) D->UpdateBrush(true);
  };
  P->OnDensityChange = [this](int Value) { FTools.Density = Value; };
  P->OnMethodChange = [this](int Index) { FTools.Method = Index; };
  P->OnChannelChange = [this](int Channel, bool Down) {
    // The order fixes the channel numbers: 0 is R, 1 G, 2 B and 3 A. The mask keeps the index
    // inside the array, so 5 would land on G.
    bool* Fields[4] = {&FTools.ChangeR, &FTools.ChangeG, &FTools.ChangeB, &FTools.ChangeA};
    *Fields[Channel & 3] = Down;
  };
  if (auto* Colors = qobject_cast<TGammaPanel*>(FColorBand))
    Colors->OnChange = [this, Colors](QObject*) {
      FTools.FirstColor = Colors->FirstColor();
      FTools.SecondColor = Colors->SecondColor();
    };
  UpdateToolPanel();
}

QAction* TVindral_Main::ToolAction(int Tool) const {
  // Callers must test for null, which comes back for a number out of range and for one without a
  // button.
  return Tool >= 0 && Tool < kToolCount ? FToolActions[Tool] : nullptr;
}

void TVindral_Main::SelectTool(int Tool) {
  FTool = Tool;
  if (QAction* A = ToolAction(Tool)) A->setChecked(true);
  // Must come before UpdateToolPanel, which reads the tool back from the active document.
  for (TVindral_Child* D : Documents()) D->SetTool(Tool);
  UpdateToolPanel();
  // Happens on every call, even when the current tool is chosen again.
  FStamp.SetSource(nullptr, -65535, -65535);
}

void TVindral_Main::UpdateToolPanel() {
  // A tool can be selected before the panel is made; ConnectToolPanel loads it later.
  if (!FToolPanel) return;
  TVindral_Child* D = ActiveDocument();
  // Without a document the tool is passed as 0, which is also the zoom tool; the first argument
  // tells the two cases apart.
  FToolPanel->Load(FTools, PenBandFor(D != nullptr, D ? D->Tool() : 0, FTools));
  if (D) D->UpdateBrush(true);
}

void TVindral_Main::SetToolColors(TColor First, TColor Second) {
  FTools.FirstColor = First;
  FTools.SecondColor = Second;
  // The cast gives null when the band is missing, so the colours are stored in FTools either way.
  if (auto* Colors = qobject_cast<TGammaPanel*>(FColorBand)) {
    Colors->SetFirstColor(First);
    Colors->SetSecondColor(Second);
  }
}

void TVindral_Main::PreviewColor(TColor Color) {
  if (auto* Colors = qobject_cast<TGammaPanel*>(FColorBand)) Colors->ShowPreviewColor(Color);
}

void TVindral_Main::ShowZoom(double Zoom) {
  // Testing the box alone is enough, as the track bar is made together with it.
  if (!FZoomCombo || FZoomSyncing) return;
  // setValue emits valueChanged at once. Without the flag TrackBarChange would send the rounded
  // number back to the view, turning a zoom of 33.4 into 33.
  FZoomSyncing = true;
  const int Rounded = static_cast<int>(std::nearbyint(Zoom));
  FZoomCombo->setCurrentText(QString::number(Rounded));
  FTrackBar->setValue(Rounded);
  FZoomSyncing = false;
}

void TVindral_Main::cmbZoomChange() {
  TVindral_Child* D = ActiveDocument();
  if (!D || FZoomSyncing) return;
  FZoomSyncing = true;
  const QString Text = FZoomCombo->currentText().trimmed();
  if (Text == QStringLiteral("Fit")) {
    D->View()->Fit();
    FTrackBar->setValue(static_cast<int>(std::nearbyint(D->View()->Zoom())));
    // Lets pending events run before the zoom is read again, so the box shows the value that holds
    // after them. The flag is still set, so zoom handlers called meanwhile return at once.
    QCoreApplication::processEvents();
    FZoomCombo->setCurrentText(QString::number(static_cast<int>(std::nearbyint(D->View()->Zoom()))));
  } else {
    bool Ok = false;
    double Z = Text.toDouble(&Ok);
    if (!Ok) Z = 100;
    D->View()->SetZoom(Z);
    // Reads the zoom back from the view, so the slider follows what the view took rather than what
    // was typed.
    FTrackBar->setValue(static_cast<int>(std::nearbyint(D->View()->Zoom())));
  }
  FZoomSyncing = false;
}

void TVindral_Main::TrackBarChange() {
  TVindral_Child* D = ActiveDocument();
  // Without a document the slider still moves, but neither the box nor a view follows.
  if (!D || FZoomSyncing) return;
  FZoomSyncing = true;
  D->View()->SetZoom(FTrackBar->value());
  FZoomCombo->setCurrentText(QString::number(static_cast<int>(std::nearbyint(D->View()->Zoom()))));
  FZoomSyncing = false;
}

}  // namespace vindral
