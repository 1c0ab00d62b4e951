// Shows a document view holding every kind of vector object at 100 % and
// at 300 % on the display and writes what the screen shows into the folder
// given (objects-100.png, objects-300.png), to be looked at.
#include <QApplication>
#include <QScreen>
#include <QTest>
#include <string>

#include "app/shell/RasterVect.h"
#include "foundation/text/CodePages.h"

using namespace vindral;

namespace {

// Sets kind, corners and a pen 2 wide, then returns the handle, through which Fill changes
// whatever else an object needs; the rulers and the angle go back to width 1 that way.
int Add(TPxVectModel& M, TPxVKind K, int X1, int Y1, int X2, int Y2) {
  const int H = M.AddNewObject();
  M.SetObjKind(H, K);
  M.SetObjRect(H, X1, Y1, X2, Y2);
  M.GetObj(H)->PenWidth = 2;
  return H;
}

// The objects reach no further than x 390 and y 260, so they fit the 400 x 280 image main
// allocates; a new one has to stay inside that too.
void Fill(TRasterVect& V) {
  TPxVectModel& M = V.Objects();
  const int Line = Add(M, ievkLINE, 10, 10, 110, 40);
  M.GetObj(Line)->EndShape = 2;
  M.GetObj(Line)->BeginShape = 1;
  const int Box = Add(M, ievkBOX, 130, 10, 190, 50);
  M.GetObj(Box)->BrushStyle = bsSolid;
  M.GetObj(Box)->BrushColor = 0x80C0FF;
  M.GetObj(Box)->Shadow.Enabled = true;
  M.GetObj(Box)->Shadow.OffsetX = M.GetObj(Box)->Shadow.OffsetY = 4;
  Add(M, ievkELLIPSE, 210, 10, 270, 50);
  const int Arc = Add(M, ievkARC, 290, 10, 350, 50);
  M.GetObj(Arc)->ArcEnd = 4.0;
  const int Pic = Add(M, ievkBITMAP, 10, 60, 73, 123);
  // Icon remains the owner and frees the bitmap when Fill returns, before main shows the view, so
  // this pointer is good for the call only.
  std::unique_ptr<TPxBitmap> Icon = TemplateIcon();
  M.SetObjBitmap(Pic, Icon.get());
  const int Text = Add(M, ievkTEXT, 90, 70, 230, 95);
  // The umlaut and the sharp s take two bytes each in UTF-8 and one in Windows-1252: 15 bytes
  // become 13. The other texts are plain ASCII and need no conversion.
  M.SetObjText(Text, Utf8ToWindows1252("Vindral Größe"));
  M.GetObj(Text)->Font->lfHeight = -16;
  M.GetObj(Text)->PenStyle = psClear;
  const int Ruler = Add(M, ievkRULER, 250, 80, 380, 80);
  M.GetObj(Ruler)->PenWidth = 1;
  const int Ticks = Add(M, ievkRULER, 250, 110, 390, 110);
  M.GetObj(Ticks)->RulerKind = 0;
  M.GetObj(Ticks)->RulerUnit = ieuCENTIMETERS;
  M.GetObj(Ticks)->PenWidth = 1;
  // Added with an empty rectangle, since its shape comes from the points appended next, in drawing
  // order.
  const int Poly = Add(M, ievkPOLYLINE, 0, 0, 0, 0);
  for (TPoint P : {TPoint{10, 140}, {40, 180}, {70, 150}, {100, 190}}) M.AddPolylinePoint(Poly, P.X, P.Y);
  const int Angle = Add(M, ievkANGLE, 0, 0, 0, 0);
  M.GetObj(Angle)->AnglePoints = {TPoint{130, 190}, {160, 140}, {200, 190}};
  M.GetObj(Angle)->PenWidth = 1;
  const int Memo = Add(M, ievkMEMO, 220, 130, 380, 200);
  M.SetObjText(Memo, "Ein Memo mit mehreren Zeilen, umbrochen am Leerzeichen.");
  M.GetObj(Memo)->TextAlign = 3;
  M.GetObj(Memo)->BrushStyle = bsSolid;
  M.GetObj(Memo)->BrushColor = 0xE0FFE0;
  M.GetObj(Memo)->MemoMargins = {5, 5, 5, 5};
  const int Label = Add(M, ievkLINELABEL, 40, 260, 140, 220);
  M.SetObjText(Label, "Beschriftung");
  M.GetObj(Label)->EndShape = 2;
  const int Mark = Add(M, ievkBOX, 160, 220, 260, 250);
  M.GetObj(Mark)->ImageBackground = true;
  M.GetObj(Mark)->BrushColor = clYellow;
  const int Half = Add(M, ievkTEXT, 280, 220, 390, 250);
  M.SetObjText(Half, "halb durchsichtig");
  M.GetObj(Half)->Transparency = 110;
  M.GetObj(Half)->PenColor = clRed;
}

}  // namespace

int main(int Argc, char** Argv) {
  QApplication App(Argc, Argv);
  const std::string Dir = Argc > 1 ? Argv[1] : ".";
  TRasterVect View;
  View.IEBitmap()->Allocate(400, 280, px24RGB);
  // TRGB lists blue first: blue runs from 200 to 239 every 40 columns, red from 180 to 239 every
  // 60 rows. Pixel (45, 70) gets blue 205, green 230, red 190.
  for (int Y = 0; Y < 280; ++Y)
    for (int X = 0; X < 400; ++X)
      View.IEBitmap()->SetRGB(X, Y, TRGB{uint8_t(200 + X % 40), 230, uint8_t(180 + Y % 60)});
  Fill(View);
  // Leaves room for the whole image at 300 %, which takes 1200 x 840.
  View.resize(1240, 880);
  View.show();
  if (!QTest::qWaitForWindowExposed(&View)) return 1;
  for (int Zoom : {100, 300}) {
    View.SetZoom(Zoom);
    View.Update();
    // Runs the event loop, so that the new zoom is painted before the grab.
    QTest::qWait(200);
    View.grab().save(QString::fromStdString(Dir + "/objects-" + std::to_string(Zoom) + ".png"));
  }
  return 0;
}
