// Shows every control of the foundation in a test window, in the states the
// dialogs use, so their look can be checked by eye.
//
//   controls_gallery                       the window, on screen
//   controls_gallery --screenshot out.png  saves the window and quits
//   controls_gallery --popups --screenshot out.png
//                                          also opens the track-bar popup and
//                                          the font list with its preview and
//                                          saves the screen around the window

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include "foundation/controls/GammaPanel.h"
#include "foundation/controls/QHButtonEdit.h"
#include "foundation/controls/QHColorEdit.h"
#include "foundation/controls/QHComboEdit.h"
#include "foundation/controls/QHDateTimeEdit.h"
#include "foundation/controls/QHEdit.h"
#include "foundation/controls/QHFontEdit.h"
#include "foundation/controls/QHNumEdit.h"
#include "foundation/controls/QHNumEditParts.h"

using namespace vindral;

namespace {

// Holds the window and the two controls that OpenPopups needs after Build has returned. Both
// pointers stay null until Build sets them, and they own nothing: the controls are children of
// Window and are deleted with it.
struct Gallery {
  QWidget Window;
  TQHNumEdit* Percent = nullptr;
  TQHFontEdit* Font = nullptr;
};

// Fills the grid row by row. Meant for one call per Gallery, since it installs the window's only
// layout and sets Percent and Font, which OpenPopups uses without a null check.
void Build(Gallery& g) {
  QWidget& w = g.Window;
  w.setWindowTitle(QStringLiteral("Vindral – Steuerelemente"));
  auto* grid = new QGridLayout(&w);
  int row = 0;
  // Puts a caption and its control side by side in the current row: column 0 uses grid columns 0
  // and 1, column 1 uses 2 and 3. The row counter is captured by reference and not advanced here,
  // so a missing ++row after a pair would stack the next pair on the same cells.
  auto add = [&](const QString& caption, QWidget* control, int column = 0) {
    auto* label = new QLabel(caption, &w);
    grid->addWidget(label, row, column * 2);
    grid->addWidget(control, row, column * 2 + 1);
  };

  auto* plain = new TQHEdit(&w);
  plain->SetText(QStringLiteral("Eingabe"));
  add(QStringLiteral("Eingabe (3D)"), plain);
  auto* flat = new TQHEdit(&w);
  flat->SetEditStyle(esCtl2D);
  flat->SetText(QStringLiteral("flach"));
  flat->SetAlignment(taCenter);
  add(QStringLiteral("Eingabe (2D, zentriert)"), flat, 1);
  ++row;
  auto* underline = new TQHEdit(&w);
  underline->SetEditStyle(esUnderline);
  underline->SetText(QStringLiteral("unterstrichen"));
  add(QStringLiteral("Eingabe (unterstrichen)"), underline);
  auto* lowered = new TQHEdit(&w);
  lowered->SetEditStyle(esUnderline);
  lowered->SetLineStyle(bsLowered);
  lowered->SetText(QStringLiteral("vertieft"));
  lowered->SetAlignment(taRightJustify);
  add(QStringLiteral("Unterstrichen, vertieft"), lowered, 1);
  ++row;
  // No text is set, because the empty state is the one to be seen here.
  auto* required = new TQHEdit(&w);
  required->SetRequired(true);
  add(QStringLiteral("Pflichtfeld (leer)"), required);
  auto* focused = new TQHEdit(&w);
  focused->SetColor(clInfoBk);
  focused->SetText(QStringLiteral("eigene Farbe"));
  add(QStringLiteral("Eigene Farbe"), focused, 1);
  ++row;

  auto* oneButton = new TQHButtonEdit(&w);
  oneButton->SetGlyphStyle1(gsEllipsis);
  oneButton->SetText(QStringLiteral("/home/bilder"));
  oneButton->OnButton1Click = [](QObject*) {};
  add(QStringLiteral("Mit Schaltfläche"), oneButton);
  auto* twoButtons = new TQHButtonEdit(&w);
  twoButtons->SetGlyphStyle1(gsFile);
  twoButtons->SetGlyphStyle2(gsErase);
  twoButtons->SetSecondButton(true);
  twoButtons->SetEditStyle(esCtl2D);
  twoButtons->SetText(QStringLiteral("bild.jpg"));
  add(QStringLiteral("Zwei Schaltflächen (2D)"), twoButtons, 1);
  ++row;
  // Every glyph once, in a row of small button edits.
  {
    // This row goes into the grid directly and not through add, because the strip of glyphs has to
    // span several columns.
    auto* glyphs = new QWidget(&w);
    auto* line = new QHBoxLayout(glyphs);
    // Without the layout's own margins the edits line up with the fields in the rows above and
    // below.
    line->setContentsMargins(0, 0, 0, 0);
    // Fourteen edits at a fixed 34 pixels take 476 pixels plus the layout's spacing. A new glyph
    // style has to be added to this list by hand to appear.
    for (TGlyphStyle s : {gsCheck, gsDate, gsDirectory, gsDropDown, gsEllipsis, gsErase, gsFile, gsHelp, gsHome, gsMail,
                          gsOpen, gsSave, gsSearch, gsTime}) {
      auto* e = new TQHButtonEdit(glyphs);
      e->SetGlyphStyle1(s);
      e->setFixedWidth(34);
      line->addWidget(e);
    }
    auto* label = new QLabel(QStringLiteral("Alle Symbole"), &w);
    grid->addWidget(label, row, 0);
    // One row high and three columns wide: the strip covers grid columns 1 to 3, next to the
    // caption in column 0.
    grid->addWidget(glyphs, row, 1, 1, 3);
  }
  ++row;

  auto* combo = new TQHComboEdit(&w);
  combo->SetItems({QStringLiteral("Bikubisch"), QStringLiteral("Bilinear"), QStringLiteral("Nächster Nachbar")});
  combo->SetText(QStringLiteral("Bikubisch"));
  add(QStringLiteral("Auswahl"), combo);
  auto* list = new TQHComboEdit(&w);
  list->SetStyle(csDropDownList);
  list->SetItems({QStringLiteral("Hochformat"), QStringLiteral("Querformat")});
  // The index picks from the list set above, so the items go in first.
  list->SetItemIndex(1);
  list->SetEditStyle(esUnderline);
  add(QStringLiteral("Liste (unterstrichen)"), list, 1);
  ++row;
  auto* date = new TQHDateTimeEdit(&w);
  // A fixed date, like the fixed time below, keeps the clock from making two screenshots differ.
  date->SetDate(QDate(2024, 2, 10));
  add(QStringLiteral("Datum"), date);
  auto* time = new TQHDateTimeEdit(&w);
  time->SetKind(dtkTime);
  time->SetTime(QTime(13, 45, 30));
  time->SetAlignment(taRightJustify);
  add(QStringLiteral("Uhrzeit"), time, 1);
  ++row;

  auto* number = new TQHNumEdit(&w);
  number->SetMinValue(0);
  number->SetMaxValue(100);
  // Setting the limits and checking them are separate switches. This field turns both checks on,
  // while the millimetre field below sets limits only.
  number->SetCheckMinValue(true);
  number->SetCheckMaxValue(true);
  number->SetValueUnit(QStringLiteral("%"));
  number->SetPrecision(0);
  number->SetValue(65);
  number->SetGaugeHeight(4);
  // Kept for OpenPopups, which presses this field's drop-down button.
  g.Percent = number;
  add(QStringLiteral("Zahl (Prozent)"), number);
  auto* size = new TQHNumEdit(&w);
  size->SetMinValue(1);
  size->SetMaxValue(500);
  size->SetValueUnit(QStringLiteral("mm"));
  size->SetValue(127.5);
  size->SetGaugeHeight(4);
  size->SetGaugeBeginColor(clBlue);
  size->SetGaugeEndColor(clRed);
  add(QStringLiteral("Zahl (mm, Farbverlauf)"), size, 1);
  ++row;
  auto* angle = new TQHNumEdit(&w);
  angle->SetMinValue(-180);
  angle->SetMaxValue(180);
  // The gauge is centred on 0, the middle of -180 to 180. The value -45 set below lies a quarter
  // of the way from there to the lower limit.
  angle->SetGaugeAroundCenter(0);
  angle->SetPrecision(1);
  angle->SetValueUnit(QStringLiteral("°"));
  angle->SetValue(-45);
  angle->SetGaugeHeight(4);
  angle->SetTrackBarOrientation(trVertical);
  add(QStringLiteral("Winkel (um die Mitte)"), angle);
  auto* formula = new TQHNumEdit(&w);
  formula->SetAllowCalculate(true);
  formula->SetTrackBarEnabled(false);
  // Entered as text, since the field is to hold an expression and not a number. With the comma as
  // decimal separator it stands for 7.
  formula->SetText(QStringLiteral("2*3,5"));
  add(QStringLiteral("Formel (ohne Regler)"), formula, 1);
  ++row;

  auto* color = new TQHColorEdit(&w);
  color->SetColorDialog(true);
  color->SetSelection(clRed);
  add(QStringLiteral("Farbe"), color);
  auto* rgb = new TQHColorEdit(&w);
  rgb->SetColorText(ctRGBNumeric);
  // The three bytes differ (51, 102 and 153 in decimal), so exchanged colour channels would be
  // visible in the numeric text.
  rgb->SetSelection(0x336699);
  add(QStringLiteral("Farbe (RGB)"), rgb, 1);
  ++row;
  auto* font = new TQHFontEdit(&w);
  font->SetFontName(QStringLiteral("DejaVu Serif"));
  g.Font = font;
  add(QStringLiteral("Schrift"), font);
  auto* address = new TQHEdit(&w);
  address->SetEditMask(QStringLiteral("999.999.999.999;1; "));
  // Each group is padded with blanks to the three places the mask gives it, which makes 15
  // characters with the dots, as many as the mask's first part has.
  address->SetText(QStringLiteral("127.0  .0  .1  "));
  add(QStringLiteral("IP-Adresse (Maske)"), address, 1);
  ++row;

  auto* panels = new QWidget(&w);
  auto* line = new QHBoxLayout(panels);
  auto* vertical = new TGammaPanel(panels);
  vertical->SetFirstColor(0x0080FF);
  vertical->SetSecondColor(0x804000);
  auto* horizontal = new TGammaPanel(panels);
  horizontal->SetOrientation(gpoHorizontal);
  horizontal->SetUseSecondColor(false);
  horizontal->SetFirstColor(0x00A000);
  line->addWidget(vertical);
  // Aligned to the top so that the horizontal panel is not centred or stretched to the height of
  // the vertical one; the stretch after it takes the spare width and keeps both at the left.
  line->addWidget(horizontal, 0, Qt::AlignTop);
  line->addStretch();
  grid->addWidget(new QLabel(QStringLiteral("Farbpalette"), &w), row, 0, Qt::AlignTop);
  grid->addWidget(panels, row, 1, 1, 3);
  // The preview of the vertical panel shows a colour of the ramp.
  QMouseEvent hover(QEvent::MouseMove, QPointF(22, 40), QPointF(22, 40), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  // sendEvent delivers at once and takes no ownership, so the event can live on the stack.
  QApplication::sendEvent(vertical->RampImage(), &hover);
}

// Needs a window that is already shown, because the popups are placed by screen position; main
// therefore calls it from a timer.
void OpenPopups(Gallery& g) {
  // Press the drop-down button of the percentage field and hold it.
  TQHNumEditDropButton* button = g.Percent->DropButton();
  const QPointF at(5, 5);
  // Carries the point both in the button's coordinates and on the screen. No release event
  // follows, which is what keeps the button held.
  QMouseEvent press(QEvent::MouseButtonPress, at, button->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(button, &press);
  g.Font->showPopup();
}

}  // namespace

// Without a screenshot file the window stays open until it is closed. With one, the exit code is 0
// if the picture was saved and 1 if not.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QString screenshot;
  bool popups = false;
  const QStringList args = app.arguments();
  for (int i = 1; i < args.size(); ++i) {
    // The file name is consumed together with the switch. As the last argument, with no name after
    // it, the switch is ignored and the window opens normally.
    if (args[i] == QLatin1String("--screenshot") && i + 1 < args.size())
      screenshot = args[++i];
    else if (args[i] == QLatin1String("--popups"))
      popups = true;
  }
  // Declared after the application object and so destroyed before it, as Qt requires of widgets.
  Gallery g;
  Build(g);
  g.Window.move(20, 20);
  g.Window.show();
  if (screenshot.isEmpty()) return app.exec();
  // The timers run inside app.exec below, giving the window 300 ms to appear and paint. Capturing
  // by reference works because main does not leave that call, and so keeps its locals, until the
  // inner timer asks it to exit.
  QTimer::singleShot(300, [&] {
    if (popups) OpenPopups(g);
    // A second wait, so that popups just opened are painted before the picture is taken.
    QTimer::singleShot(300, [&] {
      QPixmap shot;
      QScreen* screen = g.Window.screen();
      if (popups && screen) {
        // Popups are windows of their own and missing from a grab of the gallery, so the screen is
        // copied instead, with 320 pixels more at the right and 100 below. A frame of 800 x 600
        // gives a picture of 1120 x 700.
        const QRect frame = g.Window.frameGeometry().adjusted(0, 0, 320, 100);
        shot = screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
      }
      // Used without popups, and also as the fallback where the platform refuses to copy the
      // screen and returns a null pixmap.
      if (shot.isNull()) shot = g.Window.grab();
      const bool ok = shot.save(screenshot);
      app.exit(ok ? 0 : 1);
    });
  });
  return app.exec();
}
