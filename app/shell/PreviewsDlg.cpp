/*
 * Shows a picture beside a preview of one effect, with a tab of fields for each effect, and
 * applies the chosen effect to the full picture on OK. Setup must run before the dialog is shown,
 * as it builds the tabs; the first showEvent then prepares the preview copy and opens the start
 * page. From there FValues holds the settings of all pages: ShowFields writes them into the
 * fields, ReadFields takes them back, and RefreshPreview runs ApplyPreviewsPage on a fresh copy.
 * FFilling mutes the change handlers while code rather than the user fills the fields.
 */
#include "app/shell/PreviewsDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "app/shell/ShellDialogs.h"
#include "app/view/VUvidaZaDaze.h"
#include "foundation/controls/GammaPanel.h"
#include "foundation/controls/QHNumEdit.h"
#include "imaging/model/PxHelpers.h"
#include "imaging/processing/PxBlackWhite.h"
#include "imaging/processing/PxColorFilters.h"
#include "imaging/processing/PxDistortions.h"
#include "imaging/processing/PxPixelOps.h"
#include "imaging/processing/RasterProc.h"

namespace vindral {

namespace {

// The page kept between runs when the component asks for it.
int GLastPage = 0;
// Larger pictures are previewed on a scaled copy, so typing stays quick.
constexpr int kPreviewLimit = 1200;

// The order here is the order of the tabs; Setup picks from it the pages whose bit is set in the
// requested mask.
const TPreviewsPage kAllPages[] = {ppContrast, ppHSV,  ppHSL,  ppRGB,   ppUserFilter,
                                   ppBumpMap,  ppLens, ppWave, ppMorph, ppGamma};

// The title is also the key for the German text, so changing it here means changing it in
// GermanTexts too.
const char* PageTitle(TPreviewsPage Page) {
  switch (Page) {
    case ppContrast:
      return "Contrast";
    case ppHSV:
      return "HSV";
    case ppHSL:
      return "HSL";
    case ppRGB:
      return "RGB";
    case ppUserFilter:
      return "User filter";
    case ppBumpMap:
      return "Bump map";
    case ppLens:
      return "Lens";
    case ppWave:
      return "Wave";
    case ppMorph:
      return "Morph filters";
    case ppGamma:
      return "Gamma Correction";
  }
  return "";
}

// The dialog's texts in German, for MsgLanguage msGerman (and msSystem on a
// German system); the English texts stay the keys of the fields.
const std::map<std::string, const char*>& GermanTexts() {
  // Built once, on the first call. Keys must match the English text exactly, including "&", colons
  // and the spaces around " Light ".
  static const std::map<std::string, const char*> kTexts = {
      {"Contrast", "Kontrast"},
      {"User filter", "Benutzerfilter"},
      {"Bump map", "Relief"},
      {"Lens", "Linse"},
      {"Wave", "Welle"},
      {"Morph filters", "Morphologische Filter"},
      {"Gamma Correction", "Gammakorrektur"},
      {"&Contrast:", "&Kontrast:"},
      {"&Brightness:", "&Helligkeit:"},
      {"Hue:", "Farbton:"},
      {"Saturation:", "Sättigung:"},
      {"Value:", "Hellwert:"},
      {"Luminosity:", "Helligkeit:"},
      {"Red:", "Rot:"},
      {"Green:", "Grün:"},
      {"Blue:", "Blau:"},
      {"Presets", "Vorgaben"},
      {"Load filter", "Filter laden"},
      {"Save filter", "Filter speichern"},
      {"Source image quantity (%):", "Anteil des Ausgangsbilds (%):"},
      {" Light ", " Licht "},
      {"Width:", "Breite:"},
      {"Height:", "Höhe:"},
      {"Color:", "Farbe:"},
      {"Left:", "Links:"},
      {"Top:", "Oben:"},
      {"Auto place", "Automatisch platzieren"},
      {"Refraction:", "Brechung:"},
      {"Wave length:", "Wellenlänge:"},
      {"Reflective", "Spiegelnd"},
      {"Opening", "Öffnen"},
      {"Closing", "Schließen"},
      {"Window size:", "Fenstergröße:"},
      {"Lock preview", "Vorschau sperren"},
      {"Preview", "Vorschau"},
      {"Reset", "Zurücksetzen"},
      {"Cancel", "Abbrechen"},
  };
  return kTexts;
}

}  // namespace

// German is used when asked for outright, or when the system setting is to decide and the system's
// language is German.
bool PreviewsTextsGerman(int MsgLanguage) {
  if (MsgLanguage == msGerman) return true;
  return MsgLanguage == msSystem && QLocale::system().language() == QLocale::German;
}

// A text without an entry, such as "Amplitude:" or "Phase:", comes back unchanged, so a missing
// translation shows as English and not as an empty label.
QString PreviewsText(const char* English, int MsgLanguage) {
  if (PreviewsTextsGerman(MsgLanguage)) {
    const auto It = GermanTexts().find(English);
    if (It != GermanTexts().end()) return QString::fromUtf8(It->second);
  }
  return QString::fromUtf8(English);
}

namespace {

// Two decimals, so 1.5 becomes "1.50"; snprintf cuts a longer number to the buffer instead of
// writing past it.
std::string Fixed(double V) {
  char Buf[32];
  std::snprintf(Buf, sizeof Buf, "%.2f", V);
  return Buf;
}

// A space follows the name and a comma stands between the values: "Contrast" with 10 and -5 gives
// "Contrast 10, -5".
std::string Joined(const char* Name, std::initializer_list<int> Values) {
  std::string S = Name;
  const char* Sep = " ";
  for (int V : Values) {
    S += Sep + std::to_string(V);
    Sep = ", ";
  }
  return S;
}

// Copies the settings of one page and leaves the rest of T alone. Loading the kept values,
// resetting, scaling for the preview and storing after OK all go through here, so a setting left
// out of its case would be lost in each of them.
void CopyPage(TPreviewsPage Page, const TIPDialogParams& F, TIPDialogParams& T) {
  switch (Page) {
    case ppContrast:
      T.Contrast = F.Contrast, T.Brightness = F.Brightness;
      break;
    case ppHSV:
      T.HsvHue = F.HsvHue, T.HsvSat = F.HsvSat, T.HsvVal = F.HsvVal;
      break;
    case ppHSL:
      T.HslHue = F.HslHue, T.HslSat = F.HslSat, T.HslLum = F.HslLum;
      break;
    case ppRGB:
      T.RgbRed = F.RgbRed, T.RgbGreen = F.RgbGreen, T.RgbBlue = F.RgbBlue;
      break;
    case ppUserFilter:
      T.UserFilter = F.UserFilter;
      break;
    case ppBumpMap:
      T.BumpLeft = F.BumpLeft, T.BumpTop = F.BumpTop, T.BumpWidth = F.BumpWidth, T.BumpHeight = F.BumpHeight;
      T.BumpColor = F.BumpColor, T.BumpQuantity = F.BumpQuantity, T.BumpAutoPlace = F.BumpAutoPlace;
      break;
    case ppLens:
      T.LensLeft = F.LensLeft, T.LensTop = F.LensTop, T.LensWidth = F.LensWidth, T.LensHeight = F.LensHeight;
      T.LensRefraction = F.LensRefraction, T.LensAutoPlace = F.LensAutoPlace;
      break;
    case ppWave:
      T.WaveAmplitude = F.WaveAmplitude, T.WaveLength = F.WaveLength, T.WavePhase = F.WavePhase;
      T.WaveReflective = F.WaveReflective;
      break;
    case ppMorph:
      T.MorphFilter = F.MorphFilter, T.MorphWindowSize = F.MorphWindowSize;
      break;
    case ppGamma:
      T.Gamma = F.Gamma;
      break;
  }
}

// The page's values in pixels of a picture scaled by Factor.
void ScaleSizes(TPreviewsPage Page, TIPDialogParams& P, double Factor) {
  // Positions may become zero or negative: at factor 0.5, -100 becomes -50.
  auto Pos = [Factor](int V) { return static_cast<int>(std::lround(V * Factor)); };
  // A size that is not zero stays at least 1, so a window of 1 at factor 0.3 does not vanish from
  // the preview, while an amplitude of 0 remains no wave at all.
  auto Size = [Factor](int V) { return V == 0 ? 0 : std::max(1, static_cast<int>(std::lround(V * Factor))); };
  switch (Page) {
    case ppBumpMap:
      P.BumpLeft = Pos(P.BumpLeft), P.BumpTop = Pos(P.BumpTop);
      P.BumpWidth = Size(P.BumpWidth), P.BumpHeight = Size(P.BumpHeight);
      break;
    case ppLens:
      P.LensLeft = Pos(P.LensLeft), P.LensTop = Pos(P.LensTop);
      P.LensWidth = Size(P.LensWidth), P.LensHeight = Size(P.LensHeight);
      break;
    case ppWave:
      P.WaveAmplitude = Size(P.WaveAmplitude), P.WaveLength = Size(P.WaveLength);
      break;
    case ppMorph:
      P.MorphWindowSize = Size(P.MorphWindowSize);
      break;
    // The other pages hold amounts rather than lengths in the picture, so they apply to the small
    // copy unchanged. The wave's phase is left alone above for the same reason.
    default:
      break;
  }
}

}  // namespace

// Places a centred square with half the shorter side, at least 1 pixel. For 400 x 300 the size is
// 150, Left is (400 - 150) / 2 = 125 and Top is 75.
void AutoPlace(int Width, int Height, int& Left, int& Top, int& SizeX, int& SizeY) {
  SizeX = SizeY = std::max(std::min(Width, Height) / 2, 1);
  Left = (Width - SizeX) / 2;
  Top = (Height - SizeY) / 2;
}

// Changes B in place, and does nothing to an empty bitmap or one that is not 24-bit RGB. Preview
// and final result share this method, which keeps them alike; only the bitmap and the scale of the
// values differ.
void ApplyPreviewsPage(TPreviewsPage Page, const TIPDialogParams& P, TPxBitmap& B) {
  if (B.IsEmpty() || B.PixelFormat() != px24RGB) return;
  const int W = B.Width(), H = B.Height();
  TProgressRec Progress;
  switch (Page) {
    case ppContrast: {
      int R = 0, G = 0, Bl = 0;
      // The mean colour is taken from the untouched picture and handed to the contrast step,
      // before brightness shifts the pixels.
      ComputeMeanRGB(B, R, G, Bl);
      if (P.Contrast != 0) ContrastRect(B, 0, 0, W, H, P.Contrast, R, G, Bl, nullptr, nullptr);
      if (P.Brightness != 0) IntensityRect(B, 0, 0, W, H, P.Brightness, P.Brightness, P.Brightness, nullptr, nullptr);
      break;
    }
    case ppHSV:
      HSVvarRect(B, 0, 0, W, H, P.HsvHue, P.HsvSat, P.HsvVal, nullptr, nullptr);
      break;
    case ppHSL:
      HSLvarRect(B, 0, 0, W, H, P.HslHue, P.HslSat, P.HslLum, nullptr, nullptr);
      break;
    case ppRGB:
      IntensityRect(B, 0, 0, W, H, P.RgbRed, P.RgbGreen, P.RgbBlue, nullptr, nullptr);
      break;
    case ppUserFilter:
      ApplyFilterKernel24(B, 0, 0, W, H, P.UserFilter, nullptr, nullptr);
      break;
    case ppBumpMap: {
      int L = P.BumpLeft, T = P.BumpTop, SW = P.BumpWidth, SH = P.BumpHeight;
      // The place is worked out from the bitmap at hand, so the light sits in the same relative
      // spot on the scaled copy and on the full picture. Local copies are needed because P is
      // constant.
      if (P.BumpAutoPlace) AutoPlace(W, H, L, T, SW, SH);
      // The effect takes the centre, the settings hold the upper left corner: Left 125 with width
      // 150 gives 200.
      BumpMap(B, L + SW / 2, T + SH / 2, SW, SH, P.BumpQuantity, P.BumpColor, 0, 0, W, H, Progress);
      break;
    }
    case ppLens: {
      int L = P.LensLeft, T = P.LensTop, SW = P.LensWidth, SH = P.LensHeight;
      if (P.LensAutoPlace) AutoPlace(W, H, L, T, SW, SH);
      // As with the light, corner and size are turned into the centre point.
      LensEffect(B, L + SW / 2, T + SH / 2, SW, SH, P.LensRefraction, Progress);
      break;
    }
    case ppWave:
      WaveEffect(B, P.WaveAmplitude, P.WaveLength, P.WavePhase, P.WaveReflective, Progress);
      break;
    case ppMorph:
      MorphRect(B, 0, 0, W, H, P.MorphWindowSize, P.MorphFilter, nullptr, nullptr);
      break;
    case ppGamma:
      GammaCorrect24(B, 7, nullptr, nullptr, P.Gamma);
      break;
  }
}

// Describes the applied effect with its main values, for example "Gamma 1.50"; done stores the
// text as the step's caption. For the bump map only the quantity is named, not place, size or
// colour.
std::string PreviewsStepCaption(TPreviewsPage Page, const TIPDialogParams& P) {
  switch (Page) {
    case ppContrast:
      return Joined("Contrast", {P.Contrast, P.Brightness});
    case ppHSV:
      return Joined("HSV", {P.HsvHue, P.HsvSat, P.HsvVal});
    case ppHSL:
      return Joined("HSL", {P.HslHue, P.HslSat, P.HslLum});
    case ppRGB:
      return Joined("RGB", {P.RgbRed, P.RgbGreen, P.RgbBlue});
    case ppUserFilter:
      return "User filter " + FilterToText(P.UserFilter);
    case ppBumpMap:
      return Joined("Bump map", {P.BumpQuantity});
    case ppLens:
      return "Lens " + Fixed(P.LensRefraction);
    case ppWave:
      return Joined("Wave", {P.WaveAmplitude, P.WaveLength, P.WavePhase});
    case ppMorph:
      return Joined("Morph", {P.MorphFilter, P.MorphWindowSize});
    case ppGamma:
      return "Gamma " + Fixed(P.Gamma);
  }
  return "";
}

// Registers a factory, so code that needs the dialog can create it without knowing this class.
// Each call makes a new dialog, owned by the returned pointer, with the currently active window as
// its parent.
void InstallPreviewsDialog() {
  SetPreviewsDialogFactory([](TRasterProc&) -> std::unique_ptr<TPxPreviewsDialog> {
    return std::make_unique<TPreviewsDlg>(QApplication::activeWindow());
  });
}

// Creates only the frame common to all pages: the two views, the empty tab widget and the buttons.
// The pages depend on the setup and come later from BuildPage.
TPreviewsDlg::TPreviewsDlg(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle(QStringLiteral("Vorschau"));
  auto* Box = new QVBoxLayout(this);
  auto* Views = new QHBoxLayout;
  SourceView = new VUvidaZaDaze(this);
  ResultView = new VUvidaZaDaze(this);
  for (VUvidaZaDaze* V : {SourceView, ResultView}) {
    V->setMinimumSize(160, 120);
    V->SetAutoFit(true);
    V->SetMouseInteract(miZoom | miScroll);
    Views->addWidget(V, 1);
  }
  Box->addLayout(Views, 1);
  Pages = new QTabWidget(this);
  Box->addWidget(Pages);
  auto* Row = new QHBoxLayout;
  chkLockPreview = new QCheckBox(QStringLiteral("Lock preview"), this);
  cmdPreview = new QPushButton(QStringLiteral("Preview"), this);
  cmdReset = new QPushButton(QStringLiteral("Reset"), this);
  cmdOK = new QPushButton(QStringLiteral("OK"), this);
  cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
  cmdOK->setDefault(true);
  Row->addWidget(chkLockPreview);
  Row->addWidget(cmdPreview);
  Row->addStretch(1);
  Row->addWidget(cmdReset);
  Row->addWidget(cmdOK);
  Row->addWidget(cmdCancel);
  Box->addLayout(Row);
  connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(cmdPreview, &QPushButton::clicked, this, [this] { RefreshPreview(); });
  connect(cmdReset, &QPushButton::clicked, this, [this] { ResetClicked(); });
  // While the preview is locked, typing does not redraw it and the Preview button does so on
  // demand. Unlocking redraws at once, to catch up with the changes made meanwhile.
  connect(chkLockPreview, &QCheckBox::toggled, this, [this](bool On) {
    cmdPreview->setEnabled(On);
    if (!On) RefreshPreview();
  });
  // Matches the unchecked box: toggled is not sent until the box changes, so the first state has
  // to be set by hand.
  cmdPreview->setEnabled(false);
  connect(Pages, &QTabWidget::currentChanged, this, [this](int I) {
    // Adding and removing tabs also changes the current index; during that time FPageOrder and the
    // tabs may not match, so the signal is ignored.
    if (FFilling || I < 0 || I >= int(FPageOrder.size())) return;
    ShowPage(FPageOrder[I]);
  });
}

TPreviewsDlg::~TPreviewsDlg() = default;

// The page is part of the key because labels repeat: "Hue:" exists for HSV and HSL, "Width:" for
// bump map and lens. The result is nullptr for a field that was not built.
TQHNumEdit* TPreviewsDlg::Field(TPreviewsPage Page, const std::string& Name) const {
  auto It = FFields.find({int(Page), Name});
  return It == FFields.end() ? nullptr : It->second;
}

// Takes over the caller's options and builds the requested pages. FSetup is a copy, but its Params
// and AppliedSteps point to the caller's data, which must live until the dialog is closed.
void TPreviewsDlg::Setup(const TPxPreviewsDialogSetup& S) {
  FSetup = S;
  chkLockPreview->setText(PreviewsText("Lock preview", S.MsgLanguage));
  cmdPreview->setText(PreviewsText("Preview", S.MsgLanguage));
  cmdReset->setText(PreviewsText("Reset", S.MsgLanguage));
  cmdCancel->setText(PreviewsText("Cancel", S.MsgLanguage));
  // If this changes the box, the toggled handler sets the Preview button to match.
  chkLockPreview->setChecked(S.LockPreview);
  cmdReset->setVisible(S.ShowResetButton);
  // Qt hides a visible window when its flags change, which is one more reason to call Setup before
  // Execute.
  if (S.Resizable)
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
  else
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  SourceView->SetBackground(S.Background);
  ResultView->SetBackground(S.Background);
  const double Ppi = logicalDpiX() > 0 ? logicalDpiX() : 96;
  // The default size is meant for 96 DPI and grows with the screen: at 144 DPI it is 804 x 631.
  const int W = S.Width > 0 ? S.Width : static_cast<int>(Ppi / 96 * 536);
  const int H = S.Height > 0 ? S.Height : static_cast<int>(Ppi / 96 * 421);
  resize(W, H);
  // One given coordinate is enough to place the window; the other then counts as 0, so Left 50 and
  // Top -1 give (50, 0). With both negative it is centred on the primary screen.
  if (S.Left >= 0 || S.Top >= 0) {
    move(std::max(S.Left, 0), std::max(S.Top, 0));
  } else if (QScreen* Screen = QGuiApplication::primaryScreen()) {
    const QRect A = Screen->availableGeometry();
    move(A.center() - QPoint(W / 2, H / 2));
  }
  // The first tab added becomes the current one and sends a signal; FFilling keeps that from
  // showing a page that is still incomplete.
  FFilling = true;
  FPageOrder.clear();
  Pages->clear();
  for (TPreviewsPage P : kAllPages)
    if (S.Pages & P) {
      FPageOrder.push_back(P);
      BuildPage(P);
    }
  FFilling = false;
}

// Creates the fields of one page, with their ranges, and connects them to FieldsChanged. The
// fields stay empty here; ShowFields fills them when the page is opened.
void TPreviewsDlg::BuildPage(TPreviewsPage Page) {
  auto Text = [this](const char* English) { return PreviewsText(English, FSetup.MsgLanguage); };
  auto* W = new QWidget(Pages);
  auto* Form = new QFormLayout(W);
  // Adds a labelled number field to the form and registers it under its English name.
  // ShowFieldsNow and ReadFields look it up by exactly that text, whatever language the label is
  // shown in.
  auto Num = [&](const std::string& Name, double Min, double Max, int Precision = 0) {
    auto* E = new TQHNumEdit(W);
    E->SetMinValue(Min);
    E->SetMaxValue(Max);
    E->SetCheckMinValue(true);
    E->SetCheckMaxValue(true);
    E->SetPrecision(Precision);
    // Only these four fields of the bump map and lens pages switch automatic placing off.
    const bool Place = (Page == ppBumpMap || Page == ppLens) &&
                       (Name == "Width:" || Name == "Height:" || Name == "Left:" || Name == "Top:");
    E->OnChange = [this, Place, Page](QObject*) {
      // A typed place or size puts the light or the lens by hand.
      if (Place && !FFilling) {
        QCheckBox* Auto = Page == ppBumpMap ? chkAutoPlaceBump : chkAutoPlaceLens;
        // The boxes are connected through clicked, which setChecked does not send, so the change
        // is reported just once, by the call below.
        if (Auto) Auto->setChecked(false);
      }
      FieldsChanged();
    };
    Form->addRow(Text(Name.c_str()), E);
    FFields[{int(Page), Name}] = E;
    return E;
  };
  switch (Page) {
    case ppContrast:
      Num("&Contrast:", -100, 100);
      Num("&Brightness:", -255, 255);
      break;
    case ppHSV:
      Num("Hue:", -180, 180);
      Num("Saturation:", -99, 99);
      Num("Value:", -99, 99);
      break;
    case ppHSL:
      Num("Hue:", -180, 180);
      Num("Saturation:", -100, 100);
      Num("Luminosity:", -100, 100);
      break;
    case ppRGB:
      Num("Red:", -255, 255);
      Num("Green:", -255, 255);
      Num("Blue:", -255, 255);
      break;
    case ppUserFilter: {
      auto* Grid = new QGridLayout;
      // Fields 0 to 8 are the 3 x 3 kernel row by row, so K = 5 lies in row 1, column 2; field 9
      // is the divisor. They are reached through KernelEdits, not through Field.
      for (int K = 0; K < 10; ++K) {
        auto* E = new TQHNumEdit(W);
        E->SetMinValue(-99999);
        E->SetMaxValue(99999);
        E->SetCheckMinValue(true);
        E->SetCheckMaxValue(true);
        E->SetPrecision(0);
        E->OnChange = [this](QObject*) { FieldsChanged(); };
        KernelEdits[K] = E;
        if (K < 9) Grid->addWidget(E, K / 3, K % 3);
      }
      Form->addRow(Grid);
      Form->addRow(QStringLiteral("Divisor:"), KernelEdits[9]);
      cmbPresets = new QComboBox(W);
      for (int I = 0; I < PredefinedFilterCount(); ++I)
        cmbPresets->addItem(QString::fromStdString(GetPredefinedFilterName(I)));
      // No preset is selected at first, since the kernel shown may be none of them.
      cmbPresets->setCurrentIndex(-1);
      Form->addRow(Text("Presets"), cmbPresets);
      // The activated signal comes only from a choice by the user. The preset goes into FValues
      // first and then into the fields, because FieldsChanged reads the fields back and would
      // otherwise restore the old kernel.
      connect(cmbPresets, &QComboBox::activated, this, [this](int I) {
        if (I < 0 || I >= PredefinedFilterCount()) return;
        FValues.UserFilter = *GetPredefinedFilter(I);
        ShowFields(ppUserFilter);
        FieldsChanged();
      });
      auto* Files = new QHBoxLayout;
      cmdLoadFilter = new QPushButton(Text("Load filter"), W);
      cmdSaveFilter = new QPushButton(Text("Save filter"), W);
      Files->addWidget(cmdLoadFilter);
      Files->addWidget(cmdSaveFilter);
      Form->addRow(Files);
      const QString Filter = QStringLiteral("Filter (*.flt)");
      connect(cmdLoadFilter, &QPushButton::clicked, this, [this, Filter] {
        const QString F = QFileDialog::getOpenFileName(this, PreviewsText("Load filter", FSetup.MsgLanguage),
                                                       QString::fromStdString(FSetup.FilterFolder), Filter);
        if (!F.isEmpty()) LoadFilterFile(F.toStdString());
      });
      connect(cmdSaveFilter, &QPushButton::clicked, this, [this, Filter] {
        QString F = QFileDialog::getSaveFileName(this, PreviewsText("Save filter", FSetup.MsgLanguage),
                                                 QString::fromStdString(FSetup.FilterFolder), Filter);
        if (F.isEmpty()) return;
        // Adds the extension if the name lacks it, in upper or lower case: "blur" becomes
        // "blur.flt", "blur.FLT" stays.
        if (!F.endsWith(QStringLiteral(".flt"), Qt::CaseInsensitive)) F += QStringLiteral(".flt");
        SaveFilterFile(F.toStdString());
      });
      break;
    }
    case ppBumpMap: {
      Num("Source image quantity (%):", 0, 100);
      auto* Light = new QGroupBox(Text(" Light "), W);
      auto* LF = new QFormLayout(Light);
      Form->addRow(Light);
      auto* Saved = Form;
      // Num holds Form by reference, so switching it puts the next rows inside the light's group
      // box. It must be set back before the rows that belong to the page itself.
      Form = LF;
      Num("Width:", 1, 10000);
      Num("Height:", 1, 10000);
      BumpColor = new TGammaPanel(Light);
      BumpColor->SetUseSecondColor(false);
      LF->addRow(Text("Color:"), BumpColor);
      connect(BumpColor, &TGammaPanel::Changed, this, [this] { FieldsChanged(); });
      Num("Left:", -10000, 10000);
      Num("Top:", -10000, 10000);
      Form = Saved;
      chkAutoPlaceBump = new QCheckBox(Text("Auto place"), W);
      connect(chkAutoPlaceBump, &QCheckBox::clicked, this, [this] { FieldsChanged(); });
      Form->addRow(chkAutoPlaceBump);
      break;
    }
    case ppLens:
      Num("Width:", 1, 10000);
      Num("Height:", 1, 10000);
      Num("Left:", -10000, 10000);
      Num("Top:", -10000, 10000);
      // Counted in tenths above 1.0, so 0 to 100 stands for a refraction of 1.0 to 11.0.
      Num("Refraction:", 0, 100);
      chkAutoPlaceLens = new QCheckBox(Text("Auto place"), W);
      connect(chkAutoPlaceLens, &QCheckBox::clicked, this, [this] { FieldsChanged(); });
      Form->addRow(chkAutoPlaceLens);
      break;
    case ppWave:
      Num("Amplitude:", 0, 100);
      Num("Wave length:", 0, 100);
      Num("Phase:", 0, 359);
      chkReflective = new QCheckBox(Text("Reflective"), W);
      connect(chkReflective, &QCheckBox::clicked, this, [this] { FieldsChanged(); });
      Form->addRow(chkReflective);
      break;
    case ppMorph:
      cmbMorph = new QComboBox(W);
      // The position in this list is the MorphFilter number stored and applied, so the order must
      // not change: 0 is Maximum, 3 is Closing.
      cmbMorph->addItems({QStringLiteral("Maximum"), QStringLiteral("Minimum"), Text("Opening"), Text("Closing")});
      Form->addRow(QStringLiteral("Filter:"), cmbMorph);
      connect(cmbMorph, &QComboBox::activated, this, [this] { FieldsChanged(); });
      Num("Window size:", 1, 20);
      break;
    case ppGamma:
      // Counted in tenths: 1 to 100 stands for a gamma of 0.1 to 10.0.
      Num("Gamma:", 1, 100);
      break;
  }
  // Added last, when the page has all its fields.
  Pages->addTab(W, Text(PageTitle(Page)));
}

// Runs the dialog modally. True means that done has already stored the result and its caption;
// after Cancel neither is set.
bool TPreviewsDlg::Execute() {
  return exec() == QDialog::Accepted;
}

bool TPreviewsDlg::LockPreview() const {
  return chkLockPreview->isChecked();
}

// Falls back to the contrast page when there is no tab. RefreshPreview and done therefore test
// FPageOrder first, so they do not apply an effect nobody asked for.
TPreviewsPage TPreviewsDlg::CurrentPage() const {
  const int I = Pages->currentIndex();
  return I >= 0 && I < int(FPageOrder.size()) ? FPageOrder[I] : ppContrast;
}

TPxBitmap& TPreviewsDlg::PreviewBitmap() {
  return *ResultView->IEBitmap();
}

// Prepares the preview on the first showing, when source and setup are in place. Later show
// events, for instance after minimising, change nothing, so page and values survive.
void TPreviewsDlg::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  if (FPlaced) return;
  FPlaced = true;
  const int Longest = std::max(FSource.Width(), FSource.Height());
  if (Longest > kPreviewLimit) {
    // A picture of 2400 x 1800 gets the scale 0.5 and a copy of 1200 x 900. The floor of 1 below
    // keeps a very narrow picture from losing a whole dimension.
    FPreviewScale = double(kPreviewLimit) / Longest;
    FPreviewSource.Allocate(std::max(1, static_cast<int>(FSource.Width() * FPreviewScale)),
                            std::max(1, static_cast<int>(FSource.Height() * FPreviewScale)), px24RGB);
    ResampleBitmap(FSource, FPreviewSource, rfTriangle, nullptr, nullptr);
  } else {
    FPreviewScale = 1;
    FPreviewSource.Assign(FSource);
  }
  SourceView->IEBitmap()->Assign(FPreviewSource);
  SourceView->Update();
  int Start = 0;
  // The last page used is taken only if this setup offers it; otherwise the first tab opens.
  if (FSetup.KeepSelectedPage)
    for (size_t I = 0; I < FPageOrder.size(); ++I)
      if (FPageOrder[I] == GLastPage) Start = int(I);
  // Selecting a tab that is already current sends no signal, while another one would. With the
  // signal muted, the direct call to ShowPage below opens the start page exactly once in both
  // cases.
  FFilling = true;
  Pages->setCurrentIndex(Start);
  FFilling = false;
  if (!FPageOrder.empty()) ShowPage(FPageOrder[Start]);
}

void TPreviewsDlg::ShowPage(TPreviewsPage Page) {
  // The first showing of a page in a run takes the kept values.
  if (std::find(FShown.begin(), FShown.end(), Page) == FShown.end()) {
    // The list has two uses: coming back to a page keeps what was typed there, and done stores
    // only the pages that were seen. Without Params the page starts with the defaults in FValues.
    FShown.push_back(Page);
    if (FSetup.Params) CopyPage(Page, *FSetup.Params, FValues);
  }
  // Remembered even if the dialog is cancelled later; whether it is used is decided by
  // KeepSelectedPage in the next run.
  GLastPage = Page;
  ShowFields(Page);
  RefreshPreview();
}

void TPreviewsDlg::ShowFields(TPreviewsPage Page) {
  // Filling the fields (the colour panel signals its change) must not read
  // them back half filled.
  const bool WasFilling = FFilling;
  FFilling = true;
  ShowFieldsNow(Page);
  FFilling = WasFilling;
}

// Writes the settings of one page into its fields. Only ShowFields should call it, since each
// field set here would otherwise report a change. The page must have been built, as its boxes and
// kernel fields are used without a test.
void TPreviewsDlg::ShowFieldsNow(TPreviewsPage Page) {
  const TIPDialogParams& P = FValues;
  auto Set = [&](const char* Name, double V) {
    if (TQHNumEdit* E = Field(Page, Name)) E->SetValue(V);
  };
  switch (Page) {
    case ppContrast:
      Set("&Contrast:", P.Contrast), Set("&Brightness:", P.Brightness);
      break;
    case ppHSV:
      Set("Hue:", P.HsvHue), Set("Saturation:", P.HsvSat), Set("Value:", P.HsvVal);
      break;
    case ppHSL:
      Set("Hue:", P.HslHue), Set("Saturation:", P.HslSat), Set("Luminosity:", P.HslLum);
      break;
    case ppRGB:
      Set("Red:", P.RgbRed), Set("Green:", P.RgbGreen), Set("Blue:", P.RgbBlue);
      break;
    case ppUserFilter:
      for (int K = 0; K < 9; ++K) KernelEdits[K]->SetValue(P.UserFilter.Values[K / 3][K % 3]);
      KernelEdits[9]->SetValue(P.UserFilter.Divisor);
      break;
    case ppBumpMap: {
      int L = P.BumpLeft, T = P.BumpTop, W = P.BumpWidth, H = P.BumpHeight;
      // Uses the size of the full picture, not of the preview copy: the fields always show pixels
      // of the original.
      if (P.BumpAutoPlace) AutoPlace(FSource.Width(), FSource.Height(), L, T, W, H);
      Set("Source image quantity (%):", P.BumpQuantity), Set("Width:", W), Set("Height:", H), Set("Left:", L);
      Set("Top:", T);
      BumpColor->SetFirstColor(TRGBToColor(P.BumpColor));
      chkAutoPlaceBump->setChecked(P.BumpAutoPlace);
      break;
    }
    case ppLens: {
      int L = P.LensLeft, T = P.LensTop, W = P.LensWidth, H = P.LensHeight;
      if (P.LensAutoPlace) AutoPlace(FSource.Width(), FSource.Height(), L, T, W, H);
      Set("Width:", W), Set("Height:", H), Set("Left:", L), Set("Top:", T);
      // The inverse of the reading below: 1.5 * 10 - 10 shows 5. Further decimals are cut, as the
      // field takes whole tenths only.
      Set("Refraction:", std::trunc(P.LensRefraction * 10 - 10));
      chkAutoPlaceLens->setChecked(P.LensAutoPlace);
      break;
    }
    case ppWave:
      Set("Amplitude:", P.WaveAmplitude), Set("Wave length:", P.WaveLength), Set("Phase:", P.WavePhase);
      chkReflective->setChecked(P.WaveReflective);
      break;
    case ppMorph:
      // Keeps a stored number outside the list from leaving the box without a selection.
      cmbMorph->setCurrentIndex(std::clamp(P.MorphFilter, 0, 3));
      Set("Window size:", P.MorphWindowSize);
      break;
    case ppGamma:
      // In tenths again: a gamma of 1.5 shows 15.
      Set("Gamma:", std::trunc(P.Gamma * 10));
      break;
  }
}

// Takes the fields of one page into FValues and leaves the other pages' values alone. It mirrors
// ShowFieldsNow, so a new setting needs a line in both, with the same name and the same
// conversion.
void TPreviewsDlg::ReadFields(TPreviewsPage Page) {
  TIPDialogParams& P = FValues;
  auto Get = [&](const char* Name) -> int {
    TQHNumEdit* E = Field(Page, Name);
    // A name that is not registered reads as 0, so a misspelt label would silently set the value
    // to 0.
    return E ? E->AsInteger() : 0;
  };
  switch (Page) {
    case ppContrast:
      P.Contrast = Get("&Contrast:"), P.Brightness = Get("&Brightness:");
      break;
    case ppHSV:
      P.HsvHue = Get("Hue:"), P.HsvSat = Get("Saturation:"), P.HsvVal = Get("Value:");
      break;
    case ppHSL:
      P.HslHue = Get("Hue:"), P.HslSat = Get("Saturation:"), P.HslLum = Get("Luminosity:");
      break;
    case ppRGB:
      P.RgbRed = Get("Red:"), P.RgbGreen = Get("Green:"), P.RgbBlue = Get("Blue:");
      break;
    case ppUserFilter:
      for (int K = 0; K < 9; ++K) P.UserFilter.Values[K / 3][K % 3] = KernelEdits[K]->AsInteger();
      P.UserFilter.Divisor = KernelEdits[9]->AsInteger();
      break;
    case ppBumpMap:
      P.BumpQuantity = Get("Source image quantity (%):");
      P.BumpWidth = Get("Width:"), P.BumpHeight = Get("Height:"), P.BumpLeft = Get("Left:"), P.BumpTop = Get("Top:");
      PxColorToTRGB(BumpColor->FirstColor(), P.BumpColor);
      P.BumpAutoPlace = chkAutoPlaceBump->isChecked();
      break;
    case ppLens:
      P.LensWidth = Get("Width:"), P.LensHeight = Get("Height:"), P.LensLeft = Get("Left:"), P.LensTop = Get("Top:");
      // The inverse of the display: 5 becomes (5 + 10) / 10.0 = 1.5.
      P.LensRefraction = (Get("Refraction:") + 10) / 10.0;
      P.LensAutoPlace = chkAutoPlaceLens->isChecked();
      break;
    case ppWave:
      P.WaveAmplitude = Get("Amplitude:"), P.WaveLength = Get("Wave length:"), P.WavePhase = Get("Phase:");
      P.WaveReflective = chkReflective->isChecked();
      break;
    case ppMorph:
      // An empty selection (-1) counts as the first entry, Maximum.
      P.MorphFilter = std::max(cmbMorph->currentIndex(), 0);
      P.MorphWindowSize = Get("Window size:");
      break;
    case ppGamma:
      P.Gamma = Get("Gamma:") / 10.0;
      break;
  }
}

// All fields report here. The whole current page is read, not just the field that changed, and
// FValues is kept up to date even while the preview is locked.
void TPreviewsDlg::FieldsChanged() {
  if (FFilling) return;
  const TPreviewsPage Page = CurrentPage();
  ReadFields(Page);
  if (!chkLockPreview->isChecked()) RefreshPreview();
}

void TPreviewsDlg::RefreshPreview() {
  TPxBitmap* Out = ResultView->IEBitmap();
  if (!Out) return;
  // Starts from the unchanged copy each time; applying the effect to the previous result would add
  // it up with every keystroke.
  Out->Assign(FPreviewSource);
  if (!FPageOrder.empty()) {
    const TPreviewsPage Page = CurrentPage();
    if (FPreviewScale == 1) {
      ApplyPreviewsPage(Page, FValues, *Out);
    } else {
      // The values are scaled in a separate copy, because FValues must stay in pixels of the full
      // picture for the fields and for done. At scale 0.5 a lens 400 wide is previewed 200 wide.
      TIPDialogParams Scaled;
      CopyPage(Page, FValues, Scaled);
      ScaleSizes(Page, Scaled, FPreviewScale);
      ApplyPreviewsPage(Page, Scaled, *Out);
    }
  }
  ResultView->Update();
}

void TPreviewsDlg::ResetClicked() {
  const TPreviewsPage Page = CurrentPage();
  // This clears the caller's kept values at once, not on OK, so Cancel does not bring them back.
  // Pages already shown keep their values in FValues.
  if (FSetup.HardReset && FSetup.Params) FSetup.Params->Reset();
  TIPDialogParams Defaults;
  // Only the current page returns to the defaults, and the preview follows even when it is locked.
  CopyPage(Page, Defaults, FValues);
  ShowFields(Page);
  RefreshPreview();
}

void TPreviewsDlg::LoadFilterFile(const std::string& FileName) {
  std::ifstream In(FileName, std::ios::binary);
  std::vector<uint8_t> Data;
  if (In) Data.assign(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
  // A file that cannot be opened fails without reaching its end, which tells it apart from one
  // that was read through.
  if (!In && !In.eof()) {
    MessageDlg(this, "Die Datei \"" + FileName + "\" kann nicht gelesen werden.", TMsgKind::Error);
    return;
  }
  // Content that is no filter is reported, and the fields and the preview are left as they are.
  if (!FilterKernelFromBytes(Data.data(), Data.size(), FValues.UserFilter)) {
    MessageDlg(this, "Die Datei \"" + FileName + "\" ist keine Filterdatei.", TMsgKind::Error);
    return;
  }
  ShowFields(ppUserFilter);
  RefreshPreview();
}

void TPreviewsDlg::SaveFilterFile(const std::string& FileName) {
  // Read first, so the file gets the kernel as it stands in the fields.
  ReadFields(ppUserFilter);
  try {
    SaveFilterKernel(FileName, FValues.UserFilter);
  } catch (const std::exception&) {
    // A failed write is only reported; the dialog stays open with its values, so another name can
    // be tried.
    MessageDlg(this, "Die Datei \"" + FileName + "\" kann nicht geschrieben werden.", TMsgKind::Error);
  }
}

// OK, Cancel and closing the window all end here. Only OK computes a result: the current page
// alone is applied, even if others were changed as well.
void TPreviewsDlg::done(int R) {
  if (R == QDialog::Accepted && !FPageOrder.empty()) {
    const TPreviewsPage Page = CurrentPage();
    ReadFields(Page);
    // Works on the full picture with unscaled values, so the result does not inherit the preview's
    // lower resolution.
    FResult.Assign(FSource);
    ApplyPreviewsPage(Page, FValues, FResult);
    FCaption = PreviewsStepCaption(Page, FValues);
    if (FSetup.AppliedSteps) *FSetup.AppliedSteps = {FCaption};
    // The values of each page seen are kept for the next run, including pages not applied now.
    if (FSetup.Params)
      for (TPreviewsPage P : FShown) CopyPage(P, FValues, *FSetup.Params);
  }
  // Comes last because it ends the modal run; by then result, caption and kept values are ready
  // for the caller.
  QDialog::done(R);
}

}  // namespace vindral
