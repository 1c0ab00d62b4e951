// The document view with vector objects: object files open as objects on
// a transparent canvas, saving burns the objects in without changing the
// document, and the processing component's object undo goes through it.

#include <gtest/gtest.h>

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
  TPxBitmap* B = V->IEBitmap();
  EXPECT_EQ(B->Width(), 41);
  EXPECT_EQ(B->Height(), 51);
  ASSERT_TRUE(B->HasAlphaChannel());
  EXPECT_EQ(B->GetAlphaChannel()->GetByte(10, 10), 0);
  EXPECT_EQ(B->GetAlphaChannel()->GetByte(40, 50), 0);

  // Read as an image without such a view, the objects are burnt in.
  TPxBitmap Plain;
  std::unique_ptr<TRasterIO> Io = TRasterIO::CreateFromBitmap(&Plain);
  Io->LoadFromFile(File.string());
  ASSERT_FALSE(Io->Aborting());
  EXPECT_EQ(Plain.Width(), 41);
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
  const int Undo = D->RasterProc().GetUndoCount();
  const TRGB Before = V->IEBitmap()->GetRGB(20, 15);

  // What the burn-in gives, drawn apart from the document.
  TPxBitmap Expected;
  Expected.Assign(*V->IEBitmap());
  TPxVectRenderer Burn(V->Objects());
  Burn.DrawObjectsToBitmap(Expected, true, kNoObject);
  const fs::path Reference = TestFolder() / "reference.png";
  TRasterIO::CreateFromBitmap(&Expected)->SaveToFile(Reference.string());

  D->SaveDocument(0);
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
  V->Objects().RemoveAllObjects();
  P.UndoAt(1, false);  // the objects alone
  EXPECT_EQ(V->ObjectsCount(), 1);
  V->Objects().RemoveAllObjects();
  P.Undo(false);  // layers and objects
  EXPECT_EQ(V->ObjectsCount(), 1);
  EXPECT_EQ(V->LayerCount(), 1);

  // Shared mode: a snapshot that changed nothing is dropped from the component's list.
  V->Objects().SetObjUndoMode(ieumShared);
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
  for (int Y = 0; Y < 64 && !Drawn; ++Y)
    for (int X = 0; X < 64 && !Drawn; ++X) Drawn = Template->GetRGB(X, Y) != TRGB{0, 0, 0};
  EXPECT_TRUE(Drawn);

  const int H = O.AddNewObject();
  O.SetObjKind(H, ievkBITMAP);
  SetObjBitmapICO(O, H, 32515, 32, 24);
  ASSERT_NE(O.GetSharedBitmap(O.GetObj(H)->BitmapIndex), nullptr);
  EXPECT_EQ(O.GetSharedBitmap(O.GetObj(H)->BitmapIndex)->Width(), 32);
  EXPECT_EQ(O.GetSharedBitmap(O.GetObj(H)->BitmapIndex)->Height(), 24);
  const int Slot = O.GetObj(H)->BitmapIndex;
  for (TSize Bad : {TSize{0, 10}, TSize{10, -1}, TSize{100000, 100000}}) {
    SetObjBitmapICO(O, H, 32513, Bad.cx, Bad.cy);
    EXPECT_EQ(O.GetObj(H)->BitmapIndex, Slot);
  }
  SetObjBitmapICO(O, 4711, 32513, 16, 16);  // no such object
}

}  // namespace
}  // namespace vindral
