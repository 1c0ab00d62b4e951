// Paints on a real X display with the real mouse and keys (XTest): picks
// "Pinsel" in the tool bar, types "Breite:" 20 and "Deckkraft:" 128, and
// for each "Methode:" chosen in its list drags one stroke over a fixture;
// then lifts "R" and drags a stroke that runs back over itself. Writes into
// the folder given: fixture.png (the image before), layer.png (after),
// events.txt (every press, move and release the document window received,
// with the settings at each press) and screen.png (what the display shows).
// paint-model.py recomputes the strokes from fixture and events.
#include <QApplication>
#include <QComboBox>
#include <QScreen>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <cstdio>
#include <fstream>
#include <string>

#include "app/shell/Child.h"
#include "app/shell/Main.h"
#include "app/shell/ToolCursors.h"
#include "app/shell/ToolPanel.h"
#include "app/shell/ToolRules.h"
#include "app/view/LayersCodec.h"
#include "foundation/controls/QHNumEdit.h"

// Xlib last: its macros (Bool, Status, None) would break Qt's headers.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#undef Bool
#undef Status
#undef None
#undef KeyPress
#undef KeyRelease

using namespace vindral;

namespace {

constexpr int kWidth = 560, kHeight = 520;

Display* Dpy = nullptr;

void Pump(int Ms = 15) {
  QTest::qWait(Ms);
}

void MoveTo(QPoint G) {
  XTestFakeMotionEvent(Dpy, -1, G.x(), G.y(), 0);
  XFlush(Dpy);
  Pump(8);
}

void Button(bool Down) {
  XTestFakeButtonEvent(Dpy, 1, Down, 0);
  XFlush(Dpy);
  Pump(30);
}

void Click(QWidget* W) {
  MoveTo(W->mapToGlobal(W->rect().center()));
  Button(true);
  Button(false);
  Pump(60);
}

void Key(KeySym Sym, bool Ctrl = false) {
  const KeyCode Ctl = XKeysymToKeycode(Dpy, XK_Control_L), Code = XKeysymToKeycode(Dpy, Sym);
  if (Ctrl) XTestFakeKeyEvent(Dpy, Ctl, True, 0);
  XTestFakeKeyEvent(Dpy, Code, True, 0);
  XTestFakeKeyEvent(Dpy, Code, False, 0);
  if (Ctrl) XTestFakeKeyEvent(Dpy, Ctl, False, 0);
  XFlush(Dpy);
  Pump(25);
}

void Type(const char* Digits) {
  for (const char* P = Digits; *P; ++P) Key(XK_0 + (*P - '0'));
}

void SaveBitmap(TPxBitmap& B, const std::string& File) {
  QImage I(B.Width(), B.Height(), QImage::Format_RGB888);
  for (int Y = 0; Y < B.Height(); ++Y)
    for (int X = 0; X < B.Width(); ++X) {
      const TRGB P = B.GetRGB(X, Y);
      I.setPixel(X, Y, qRgb(P.r, P.g, P.b));
    }
  I.save(QString::fromStdString(File));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUTPUT-FOLDER\n", argv[0]);
    return 2;
  }
  const std::string Out = argv[1];
  QApplication App(argc, argv);
  Dpy = XOpenDisplay(nullptr);
  if (!Dpy) {
    std::fprintf(stderr, "no X display\n");
    return 77;
  }
  RegisterViewCodecs();
  RegisterToolCursors();
  TMainOptions Options;
  Options.ProgramPath = argv[0];
  TVindral_Main Main(Options);
  Main.move(0, 0);
  Main.resize(1270, 1000);
  Main.show();
  QTest::qWaitForWindowExposed(&Main);
  Main.SetToolColors(0x3080E0, 0x000000);
  Main.ToolSettings().Peak = 3;

  TVindral_Child* Doc = Main.CreateChild();
  Doc->show();
  Doc->NewDocument(kWidth, kHeight, 72, 0xFFFFFF);
  // The fixture: red rises across, blue down, green in bands of 40.
  TPxBitmap* B = Doc->View()->IEBitmap();
  for (int Y = 0; Y < kHeight; ++Y)
    for (int X = 0; X < kWidth; ++X)
      B->SetRGB(
          X, Y,
          TRGB{uint8_t(Y * 255 / (kHeight - 1)), uint8_t(((X / 40) % 3) * 100 + 20), uint8_t(X * 255 / (kWidth - 1))});
  Doc->SetModified(false);
  Doc->showMaximized();
  Pump(200);
  Doc->View()->SetZoom(100);
  Doc->View()->SetViewXY(0, 0);
  Main.ActiveFormChanged();
  Pump(200);
  SaveBitmap(*B, Out + "/fixture.png");

  std::ofstream Events(Out + "/events.txt");
  TNewRasterVect* View = Doc->View();
  auto Down = View->OnMouseDown;
  auto Move = View->OnMouseMove;
  auto Up = View->OnMouseUp;
  View->OnMouseDown = [&](VUvidaZaDaze* V, Qt::MouseButton Btn, Qt::KeyboardModifiers M, int X, int Y) {
    const TToolSettings& S = Main.ToolSettings();
    Events << "D " << V->XScr2Bmp(X) << ' ' << V->YScr2Bmp(Y) << ' ' << Doc->Tool() << ' ' << S.BrushWidth << ' '
           << S.Peak << ' ' << S.Density << ' ' << S.Method << ' ' << S.FirstColor << ' ' << S.ChangeR << S.ChangeG
           << S.ChangeB << '\n';
    Down(V, Btn, M, X, Y);
  };
  View->OnMouseMove = [&](VUvidaZaDaze* V, Qt::KeyboardModifiers M, int X, int Y) {
    Events << "M " << V->XScr2Bmp(X) << ' ' << V->YScr2Bmp(Y) << '\n';
    Move(V, M, X, Y);
  };
  View->OnMouseUp = [&](VUvidaZaDaze* V, Qt::MouseButton Btn, Qt::KeyboardModifiers M, int X, int Y) {
    Events << "U " << V->XScr2Bmp(X) << ' ' << V->YScr2Bmp(Y) << '\n';
    Up(V, Btn, M, X, Y);
  };
  auto Global = [&](int X, int Y) {
    return View->viewport()->mapToGlobal(QPoint(View->XBmp2Scr(X), View->YBmp2Scr(Y)));
  };
  auto Drag = [&](std::initializer_list<QPoint> Path) {
    auto It = Path.begin();
    MoveTo(Global(It->x(), It->y()));
    Button(true);
    QPoint Last = *It;
    for (++It; It != Path.end(); ++It) {
      // Steps of 6 pixels, each a real motion the server delivers.
      const int N = std::max(std::abs(It->x() - Last.x()), std::abs(It->y() - Last.y())) / 6 + 1;
      for (int I = 1; I <= N; ++I)
        MoveTo(Global(Last.x() + (It->x() - Last.x()) * I / N, Last.y() + (It->y() - Last.y()) * I / N));
      Last = *It;
    }
    Button(false);
    Pump(40);
  };

  TToolPanel* Panel = Main.ToolPanel();
  auto* Bar = Main.findChild<QToolBar*>(QStringLiteral("Werkzeuge"));
  Click(Bar->widgetForAction(Main.ToolAction(tlBrush)));
  Click(Panel->edtWidth);
  Key(XK_a, true);
  Type("20");
  Key(XK_Tab);
  Click(Panel->edtDensity);
  Key(XK_a, true);
  Type("128");
  Key(XK_Tab);
  int Failures = 0;
  if (Doc->Tool() != tlBrush || Main.ToolSettings().BrushWidth != 20 || Main.ToolSettings().Density != 128) {
    std::fprintf(stderr, "tool %d, width %d, density %d after the clicks\n", Doc->Tool(),
                 Main.ToolSettings().BrushWidth, Main.ToolSettings().Density);
    ++Failures;
  }
  auto ChooseMethod = [&](int Index) {
    Click(Panel->cmbMethod);
    Key(XK_Home);
    for (int I = 0; I < Index; ++I) Key(XK_Down);
    Key(XK_Return);
    Pump(60);
    if (Main.ToolSettings().Method != Index) {
      std::fprintf(stderr, "method %d chosen, %d set\n", Index, Main.ToolSettings().Method);
      ++Failures;
    }
  };
  for (int M = 0; M < 15; ++M) {
    ChooseMethod(M);
    const int Y = 20 + M * 30;
    Drag({QPoint(30, Y), QPoint(530, Y + 6)});
  }
  // "R" up, "Normal", and a stroke that runs back over itself.
  Click(Panel->cmdRed);
  ChooseMethod(0);
  Drag({QPoint(30, 482), QPoint(520, 482), QPoint(300, 490), QPoint(300, 470)});
  if (Main.ToolSettings().ChangeR) {
    std::fprintf(stderr, "R still down\n");
    ++Failures;
  }
  // The outline rests in the middle of the image for the screenshot.
  MoveTo(Global(280, 250));
  Pump(300);
  Events.close();
  SaveBitmap(*B, Out + "/layer.png");
  QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromStdString(Out + "/screen.png"));

  // Layers: a new layer, mask mode, white paint: the covered alpha becomes
  // the grey of white (251), the colour stays. Then the eraser lowers that
  // alpha and paints the second colour on layer 0.
  View->OnMouseDown = Down;
  View->OnMouseMove = Move;
  View->OnMouseUp = Up;

  auto ButtonOf = [&](QAction* A) {
    for (QToolButton* T : Main.findChildren<QToolButton*>())
      if (T->defaultAction() == A && T->isVisible()) return T;
    return static_cast<QToolButton*>(nullptr);
  };
  auto Expect = [&](bool Ok, const char* What) {
    if (!Ok) {
      std::fprintf(stderr, "%s\n", What);
      ++Failures;
    }
  };
  Click(Panel->cmdRed);
  Main.SetToolColors(0xFFFFFF, 0x000000);
  Click(ButtonOf(Main.actLayerNew));
  Expect(View->LayerCount() == 2 && View->CurrentLayerIndex() == 1, "no second layer");
  Click(ButtonOf(Main.actLayerMask));
  Expect(Doc->MaskMode(), "mask mode off after M");
  Drag({QPoint(60, 100), QPoint(200, 100)});
  TPxBitmap* L1 = View->IEBitmap();
  Expect(L1->GetAlpha(100, 100) == 251, "mask mode white: alpha not 251");
  Expect(L1->GetRGB(100, 100) == (TRGB{255, 255, 255}), "mask mode changed the colour");
  Click(ButtonOf(Main.actLayerMask));
  Click(Bar->widgetForAction(Main.ToolAction(tlEraser)));
  // Over the masked stroke (the new layer is transparent elsewhere).
  Drag({QPoint(60, 100), QPoint(200, 100)});
  Expect(L1->GetAlpha(100, 100) == 251 - (251 * 128 + 127) / 255, "eraser on layer 1: alpha");
  Expect(L1->GetRGB(100, 100) == (TRGB{255, 255, 255}), "eraser on layer 1 changed the colour");
  View->SetCurrentLayer(0);
  Main.FillLayerList();
  const TRGB Before = B->GetRGB(100, 300);
  Drag({QPoint(60, 300), QPoint(200, 300)});
  const TRGB After = B->GetRGB(100, 300);
  Expect(After.r == (127 * Before.r + 255) >> 8 && After.g == (127 * Before.g + 255) >> 8, "eraser on layer 0: colour");
  QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromStdString(Out + "/screen-layers.png"));
  Doc->SetModified(false);
  XCloseDisplay(Dpy);
  return Failures == 0 ? 0 : 1;
}
