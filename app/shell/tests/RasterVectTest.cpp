// The document view with vector objects: object files open as objects on
// a transparent canvas, saving burns the objects in without changing the
// document, and the processing component's object undo goes through it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QMouseEvent>
#include <cstdlib>
#include <filesystem>

#include "ShellTestSupport.h"
#include "TestSupport.h"
#include "app/shell/Child.h"
#include "app/shell/Main.h"
#include "app/shell/RasterVect.h"
#include "imaging/io/RasterIO.h"
#include "platform/rtl/Streams.h"

namespace vindral {
namespace {

using namespace ::vindral::testing;
namespace fs = std::filesystem;

// Checks vector objects lying over a document's picture: how they are loaded, burnt in on saving,
// undone, drawn at two zooms and dragged. Objects are reached by handle: AddNewObject gives one,
// kind and rectangle are set with it, and further fields are written through GetObj. The tests
// change the model returned by Objects() and read the result from the view, from files or from the
// undo list. The view's bitmap holds the raster alone, so a pixel under an object keeps its own
// colour there.
int AddBox(TPxVectModel& M, int X1, int Y1, int X2, int Y2, TColor Fill) {
  const int H = M.AddNewObject();
  M.SetObjKind(H, ievkBOX);
  M.SetObjRect(H, X1, Y1, X2, Y2);
  M.GetObj(H)->BrushStyle = bsSolid;
  M.GetObj(H)->BrushColor = Fill;
  M.GetObj(H)->PenWidth = 3;
  return H;
}

TEST(RasterVect, AnObjectFileOpensAsObjectsOnATransparentCanvas) {
  TPxVectModel Source;
  AddBox(Source, 5, 6, 30, 20, clBlue);
  // The line runs from bottom right to top left, and its start at (40, 50) is the farthest corner
  // of both objects.
  const int L = Source.AddNewObject();
  Source.SetObjKind(L, ievkLINE);
  Source.SetObjRect(L, 40, 50, 2, 3);
  const fs::path File = TestFolder() / "drawing.iev";
  {
    TFileStream Out(File.string(), fmCreate);
    Source.SaveObjectsToStream(Out);
  }
  auto M = MakeMain();
  TVindral_Child* D = M->OpenImageFile(File.string());
  ASSERT_NE(D, nullptr);
  TRasterVect* V = D->View();
  EXPECT_EQ(V->ObjectsCount(), 2);
  // Objects that come with the file are no edit.
  EXPECT_FALSE(D->Modified());
  TPxBitmap* B = V->IEBitmap();
  // The canvas reaches from 0 to the largest coordinate inclusive: 40 + 1 wide and 50 + 1 high.
  EXPECT_EQ(B->Width(), 41);
  EXPECT_EQ(B->Height(), 51);
  ASSERT_TRUE(B->HasAlphaChannel());
  // (10, 10) lies inside the filled box, yet its alpha is 0, since the box stays an object and is
  // not painted into the canvas.
  EXPECT_EQ(B->GetAlphaChannel()->GetByte(10, 10), 0);
  EXPECT_EQ(B->GetAlphaChannel()->GetByte(40, 50), 0);

  // Read as an image without such a view, the objects are burnt in.
  TPxBitmap Plain;
  std::unique_ptr<TRasterIO> Io = TRasterIO::CreateFromBitmap(&Plain);
  Io->LoadFromFile(File.string());
  ASSERT_FALSE(Io->Aborting());
  EXPECT_EQ(Plain.Width(), 41);
  // TRGB lists blue first, so {255, 0, 0} is the box's clBlue fill.
  EXPECT_EQ(Plain.GetRGB(15, 12), (TRGB{255, 0, 0}));
}

TEST(RasterVect, SavingBurnsTheObjectsInAndLeavesTheDocument) {
  VINDRAL_REQUIRE_TOOL("convert");
  VINDRAL_REQUIRE_TOOL("compare");
  const fs::path Photo = MakeImage("picture.png", 60, 40, 96, "red");
  auto M = MakeMain();
  TVindral_Child* D = M->OpenImageFile(Photo.string());
  ASSERT_NE(D, nullptr);
  TRasterVect* V = D->View();
  AddBox(V->Objects(), 10, 8, 30, 25, clYellow);
  const int Line = V->Objects().AddNewObject();
  V->Objects().SetObjKind(Line, ievkLINE);
  V->Objects().SetObjRect(Line, 0, 39, 59, 0);
  V->Objects().GetObj(Line)->EndShape = 2;
  // The undo count and the pixel are noted after the objects are added, so a later difference
  // comes from what follows. (20, 15) lies inside the yellow box.
  const int Undo = D->RasterProc().GetUndoCount();
  const TRGB Before = V->IEBitmap()->GetRGB(20, 15);

  // What the burn-in gives, drawn apart from the document.
  TPxBitmap Expected;
  Expected.Assign(*V->IEBitmap());
  TPxVectRenderer Burn(V->Objects());
  Burn.DrawObjectsToBitmap(Expected, true, kNoObject);
  const fs::path Reference = TestFolder() / "reference.png";
  TRasterIO::CreateFromBitmap(&Expected)->SaveToFile(Reference.string());

  {
    TBoxAnswers Answers({QMessageBox::Ok});
    D->SaveDocument(0);
    EXPECT_EQ(Answers.Texts(),
              QStringList{QStringLiteral("Vektortext wird beim Speichern in Rastertext umgewandelt!")});
  }
  // compare writes the count of differing pixels to its error output; 0 means that the saved file
  // equals the reference. Just the first character is looked at, so text after the count does not
  // matter.
  const ProcessResult AE =
      RunProcess({ToolPath("compare"), "-metric", "AE", Photo.string(), Reference.string(), "null:"});
  EXPECT_EQ(AE.Errors.substr(0, 1), "0") << AE.Errors;
  EXPECT_EQ(V->IEBitmap()->GetRGB(20, 15), Before);
  EXPECT_EQ(V->ObjectsCount(), 2);
  EXPECT_EQ(D->RasterProc().GetUndoCount(), Undo);
  EXPECT_NE(Expected.GetRGB(20, 15), Before);  // the file does hold the box
}

TEST(RasterVect, ObjectUndoGoesThroughTheView) {
  auto M = MakeMain();
  TVindral_Child* D = M->OpenImageFile(MakeImage("undo.png", 20, 20).string());
  ASSERT_NE(D, nullptr);
  TRasterVect* V = D->View();
  AddBox(V->Objects(), 1, 1, 5, 5, clRed);
  TRasterProc& P = D->RasterProc();
  P.SaveUndo(ieuObject);
  P.SaveUndo(ieuObjectsAndLayers);
  // The objects are removed before each of the two restores, so a count of 1 afterwards has to
  // come from a snapshot.
  V->Objects().RemoveAllObjects();
  P.UndoAt(1, false);  // the objects alone
  EXPECT_EQ(V->ObjectsCount(), 1);
  V->Objects().RemoveAllObjects();
  P.Undo(false);  // layers and objects
  EXPECT_EQ(V->ObjectsCount(), 1);
  EXPECT_EQ(V->LayerCount(), 1);

  // Shared mode: a snapshot that changed nothing is dropped from the component's list.
  V->Objects().SetObjUndoMode(ieumShared);
  // In shared mode the object undo goes into the component's list, so the model must be given the
  // component before SaveObjUndo can add an entry there.
  V->Objects().SetUndoProc(&P);
  V->Objects().SetObjAutoUndo(true);
  P.SaveUndo(ieuImage);
  const int Count = P.GetUndoCount();
  V->Objects().SaveObjUndo();
  EXPECT_EQ(P.GetUndoCount(), Count + 1);
  V->Objects().DropObjUndo();
  EXPECT_EQ(P.GetUndoCount(), Count);
  EXPECT_EQ(P.UndoSourceAt(Count - 1), ieuImage);
}

// Every kind in one document. With VINDRAL_SHOT_DIR set the view is saved
// at 100 % and 300 % ("kinds-100.png", "kinds-300.png") for a look.
TEST(RasterVect, EveryKindShowsAtOneAndThreeTimes) {
  auto M = MakeMain();
  TVindral_Child* D = M->CreateChild();
  D->show();
  D->NewDocument(260, 200, 96, 0xFFFFFF);
  TRasterVect* V = D->View();
  D->resize(1000, 800);
  QCoreApplication::processEvents();
  TPxVectModel& O = V->Objects();
  auto Add = [&](TPxVKind Kind, int X1, int Y1, int X2, int Y2) {
    const int H = O.AddNewObject();
    O.SetObjKind(H, Kind);
    O.SetObjRect(H, X1, Y1, X2, Y2);
    return H;
  };
  const int Line = Add(ievkLINE, 5, 5, 60, 30);
  O.GetObj(Line)->EndShape = 2;
  const int Box = Add(ievkBOX, 70, 5, 110, 30);
  O.SetObjPenColor(Box, clRed);
  O.GetObj(Box)->PenWidth = 2;
  const int Ellipse = Add(ievkELLIPSE, 120, 5, 160, 30);
  O.SetObjBrushStyle(Ellipse, bsSolid);
  O.SetObjBrushColor(Ellipse, clYellow);
  const int Arc = Add(ievkARC, 170, 5, 210, 30);
  O.GetObj(Arc)->ArcEnd = 3.0;
  const int Icon = Add(ievkBITMAP, 220, 5, 250, 35);  // the template's icon
  EXPECT_EQ(O.GetObj(Icon)->BitmapIndex, O.Template().BitmapIndex);
  const int Text = Add(ievkTEXT, 5, 45, 100, 65);
  O.SetObjText(Text, "Gr\xf6\xdfe");  // Windows-1252
  const int Ruler = Add(ievkRULER, 110, 55, 250, 55);
  O.GetObj(Ruler)->RulerKind = 0;
  const int Poly = Add(ievkPOLYLINE, 0, 0, 0, 0);
  // The rectangle was given as zeros; the shape comes from the four points added here.
  for (TPoint P : {TPoint{5, 80}, {30, 120}, {60, 85}, {80, 115}}) O.AddPolylinePoint(Poly, P.X, P.Y);
  const int Angle = Add(ievkANGLE, 100, 80, 160, 130);
  O.GetObj(Angle)->AnglePoints = {TPoint{100, 130}, {130, 85}, {165, 130}};
  const int Memo = Add(ievkMEMO, 175, 75, 255, 130);
  O.SetObjText(Memo, "Ein Memo mit\nzwei Abs\xe4tzen, rechts");
  O.GetObj(Memo)->TextAlign = 1;
  O.GetObj(Memo)->PenStyle = psSolid;
  const int Label = Add(ievkLINELABEL, 20, 190, 120, 150);
  O.SetObjText(Label, "Beschriftung");
  const int Ruler2 = Add(ievkRULER, 250, 190, 140, 150);
  O.GetObj(Ruler2)->RulerKind = 2;

  const char* Dir = std::getenv("VINDRAL_SHOT_DIR");
  for (int Zoom : {100, 300}) {
    SCOPED_TRACE(Zoom);
    V->SetZoom(Zoom);
    V->SetViewXY(0, 0);
    // At 300 % this asks for 260 * 300 / 100 * 3 / 4 = 585 pixels, at 100 % for 195: the view must
    // have room for three quarters of the image's width.
    ASSERT_GE(V->width(), 260 * Zoom / 100 * 3 / 4);
    V->Update();
    const QImage Shot = V->grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (Dir) Shot.save(QString("%1/kinds-%2.png").arg(Dir).arg(Zoom));
    const double K = Zoom / 100.0;
    // Turns a bitmap position into a screen pixel and masks the alpha byte off. A position outside
    // the shot gives 0x123456, which equals none of the exact colours compared below.
    auto At = [&](int X, int Y) {
      const QPoint P(V->XBmp2Scr(X), V->YBmp2Scr(Y));
      return Shot.rect().contains(P) ? Shot.pixel(P) & 0xFFFFFF : 0x123456u;
    };
    EXPECT_EQ(At(90, 5), 0xFF0000u);       // the box's red top edge
    EXPECT_EQ(At(140, 18), 0xFFFF00u);     // inside the filled ellipse
    EXPECT_EQ(At(1, 40), 0xFFFFFFu);       // the white image between objects
    EXPECT_LT(qGray(At(221, 13)), 60);     // the icon over black, not a cross on white
    EXPECT_EQ(At(110, 55) & 0xFF, 0x00u);  // the ruler's start
    // A hundred image pixels should span about 100 * K on the screen; 99 * K leaves room for
    // rounding, so at 300 % the distance has to exceed 297.
    EXPECT_GT(V->XBmp2Scr(100) - V->XBmp2Scr(0), static_cast<int>(99 * K));
  }
}

TEST(RasterVect, TemplateAndIconPicturesComeFromTheStyle) {
  auto M = MakeMain();
  TRasterVect View;
  TPxVectModel& O = View.Objects();
  TPxBitmap* Template = O.GetSharedBitmap(O.Template().BitmapIndex);
  ASSERT_NE(Template, nullptr);
  EXPECT_EQ(Template->Width(), 64);
  EXPECT_EQ(Template->Height(), 64);
  EXPECT_EQ(Template->PixelFormat(), px24RGB);
  bool Drawn = false;  // the icon lies over black
  // Both loops stop at the first pixel that is not black; one is enough to show that the icon was
  // drawn.
  for (int Y = 0; Y < 64 && !Drawn; ++Y)
    for (int X = 0; X < 64 && !Drawn; ++X) Drawn = Template->GetRGB(X, Y) != TRGB{0, 0, 0};
  EXPECT_TRUE(Drawn);

  const int H = O.AddNewObject();
  O.SetObjKind(H, ievkBITMAP);
  // Width and height differ, so a swap of the two or a forced square would be noticed.
  SetObjBitmapICO(O, H, 32515, 32, 24);
  ASSERT_NE(O.GetSharedBitmap(O.GetObj(H)->BitmapIndex), nullptr);
  EXPECT_EQ(O.GetSharedBitmap(O.GetObj(H)->BitmapIndex)->Width(), 32);
  EXPECT_EQ(O.GetSharedBitmap(O.GetObj(H)->BitmapIndex)->Height(), 24);
  const int Slot = O.GetObj(H)->BitmapIndex;
  // A zero side, a negative side and a size far too large must each leave the object with the
  // bitmap it had, so its index stays the same.
  for (TSize Bad : {TSize{0, 10}, TSize{10, -1}, TSize{100000, 100000}}) {
    SetObjBitmapICO(O, H, 32513, Bad.cx, Bad.cy);
    EXPECT_EQ(O.GetObj(H)->BitmapIndex, Slot);
  }
  SetObjBitmapICO(O, 4711, 32513, 16, 16);  // no such object
}

// Dragging an object with the mouse is an edit of the document: it is
// marked modified, so closing it asks and the move is not lost.
TEST(RasterVect, MovingAnObjectWithTheMouseModifiesTheDocument) {
  auto M = MakeMain();
  TVindral_Child* D = M->CreateChild();
  D->show();
  D->NewDocument(200, 150, 72, clWhite);
  TRasterVect* V = D->View();
  const int H = AddBox(V->Objects(), 20, 20, 80, 60, clBlue);
  // Creating the document and adding the box may have marked it already; clearing the mark leaves
  // the drag as the cause to be tested.
  D->SetModified(false);
  V->SetZoom(100);
  V->SetVectorInteract(mviEditObjects);
  // Screen positions are worked out after the zoom is set, because they depend on it. The drag
  // starts at the box's centre, (50, 40), and goes 20 to the right and 15 down.
  const QPoint From(V->XBmp2Scr(50), V->YBmp2Scr(40)), To(V->XBmp2Scr(70), V->YBmp2Scr(55));
  // Button names the one that changed and Buttons those held after the event, as Qt does: a move
  // has no changed button but the left one held, and the release has none held.
  auto Send = [&](QEvent::Type Type, QPoint P, Qt::MouseButton Button, Qt::MouseButtons Buttons) {
    QMouseEvent E(Type, QPointF(P), V->viewport()->mapToGlobal(QPointF(P)), Button, Buttons, {});
    QApplication::sendEvent(V->viewport(), &E);
  };
  Send(QEvent::MouseButtonPress, From, Qt::LeftButton, Qt::LeftButton);
  Send(QEvent::MouseMove, (From + To) / 2, Qt::NoButton, Qt::LeftButton);
  Send(QEvent::MouseMove, To, Qt::NoButton, Qt::LeftButton);
  Send(QEvent::MouseButtonRelease, To, Qt::LeftButton, Qt::NoButton);
  const TPxVObject* O = V->Objects().GetObj(H);
  ASSERT_NE(O, nullptr);
  EXPECT_NE(O->X1, 20);
  EXPECT_TRUE(D->Modified());
  // The queued No answers the question about unsaved changes; the single text recorded shows that
  // closing did ask.
  TBoxAnswers Answers({QMessageBox::No});
  EXPECT_TRUE(D->close());
  Settle();
  EXPECT_EQ(Answers.Texts().size(), 1);
}

}  // namespace
}  // namespace vindral
