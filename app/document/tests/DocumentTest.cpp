// A document without a window: loading with the reader of the extension,
// editing and undoing through its processing component, saving with the
// objects burnt in and the layers merged into the file only, failed saves,
// the old file date, layers from files and the lightness operations.
// Files are made and read back by ImageMagick.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "app/document/Document.h"
#include "foundation/files/FileProperties.h"
#include "imaging/io/IOParamsVals.h"
#include "imaging/model/PxFileBuffer.h"
#include "imaging/model/PxMask.h"

namespace vindral {
namespace {

using namespace ::vindral::testing;
namespace fs = std::filesystem;

// ImageMagick's "r,g,b" of one pixel of a file.
std::string PixelOf(const fs::path& File, int X, int Y) {
  // ImageMagick holds a channel as 0 to 1, so each is scaled to 0..255 and cut to a whole number.
  // The "info:" target makes convert print the formatted text instead of writing a picture.
  const ProcessResult R = RunProcess(
      {ToolPath("convert"), File.string(), "-format",
       "%[fx:int(255*p{" + std::to_string(X) + "," + std::to_string(Y) + "}.r)],%[fx:int(255*p{" + std::to_string(X) +
           "," + std::to_string(Y) + "}.g)],%[fx:int(255*p{" + std::to_string(X) + "," + std::to_string(Y) + "}.b)]",
       "info:"});
  EXPECT_EQ(R.ExitCode, 0) << R.Errors;
  return R.Output;
}

// Gives the same "r,g,b" text for a picture in memory, so that a file and the document can be
// checked against the same literals.
std::string PixelOf(TPxBitmap& B, int X, int Y) {
  const TRGB P = B.GetPixelAsRGB(X, Y);
  return std::to_string(P.r) + "," + std::to_string(P.g) + "," + std::to_string(P.b);
}

// The pen takes the fill colour as well, so a pixel on the border of the box reads the same as one
// inside. The returned handle is what later calls such as SetObjRect need to reach the object.
int AddBox(TPxVectModel& M, int X1, int Y1, int X2, int Y2, TColor Fill) {
  const int H = M.AddNewObject();
  M.SetObjKind(H, ievkBOX);
  M.SetObjRect(H, X1, Y1, X2, Y2);
  M.GetObj(H)->BrushStyle = bsSolid;
  M.GetObj(H)->BrushColor = Fill;
  M.GetObj(H)->PenColor = Fill;
  return H;
}

TEST(Document, LoadsEditsUndoesAndSavesWithoutAWindow) {
  VINDRAL_REQUIRE_TOOL("convert");
  const fs::path Photo = ImageMagickFile("photo.png", {"-size", "8x6", "xc:rgb(10,20,30)"});
  TDocument D;
  int Changes = 0, States = 0;
  std::vector<std::string> Saved;
  D.OnImageChange = [&] { ++Changes; };
  D.OnStateChange = [&] { ++States; };
  D.OnSaved = [&](const std::string& Name) { Saved.push_back(Name); };

  ASSERT_TRUE(D.Load(Photo.string()));
  EXPECT_EQ(D.FileName(), fs::weakly_canonical(Photo).string());
  EXPECT_TRUE(D.HasFileName());
  EXPECT_FALSE(D.Modified());
  EXPECT_FALSE(D.CanUndo());
  // Loading is announced through OnStateChange alone; OnImageChange stays silent until the first
  // edit.
  EXPECT_EQ(Changes, 0);
  EXPECT_GT(States, 0);
  EXPECT_EQ(D.Bitmap()->Width(), 8);
  EXPECT_EQ(D.Bitmap()->Height(), 6);
  EXPECT_EQ(PixelOf(*D.Bitmap(), 3, 2), "10,20,30");

  D.Proc().Negative();
  EXPECT_TRUE(D.Modified());
  EXPECT_GT(Changes, 0);
  EXPECT_TRUE(D.CanUndo());
  // The negative is 255 minus each channel: 10,20,30 becomes 245,235,225.
  EXPECT_EQ(PixelOf(*D.Bitmap(), 3, 2), "245,235,225");

  // Undo and Redo return whether the picture changed its size. A negative keeps 8x6, so both give
  // false here, while the quarter turn further down gives true.
  EXPECT_FALSE(D.Undo());
  EXPECT_EQ(PixelOf(*D.Bitmap(), 3, 2), "10,20,30");
  EXPECT_FALSE(D.CanUndo());
  ASSERT_TRUE(D.CanRedo());
  EXPECT_FALSE(D.Redo());
  EXPECT_EQ(PixelOf(*D.Bitmap(), 3, 2), "245,235,225");
  EXPECT_TRUE(D.CanUndo());
  EXPECT_FALSE(D.CanRedo());

  // A new edit after an undo drops what could be redone.
  D.Undo();
  // The undo just before has put the negative on the redo side, so there is an entry that the flip
  // has to drop.
  D.Proc().Flip(fdHorizontal);
  EXPECT_FALSE(D.CanRedo());
  D.Undo();

  // Rotated by a quarter: the undo reports the size change (the window fits).
  D.Proc().Rotate(90);
  EXPECT_EQ(D.Bitmap()->Width(), 6);
  EXPECT_TRUE(D.Undo());
  EXPECT_EQ(D.Bitmap()->Width(), 8);
  D.Redo();
  EXPECT_EQ(D.Bitmap()->Width(), 6);

  const fs::path Copy = TestFolder() / "copy.png";
  D.SetFileName(Copy.string());
  D.Save(0);
  EXPECT_FALSE(D.Modified());
  // OnSaved fires once for the save and carries the name set by SetFileName, not the name the
  // picture was loaded from.
  EXPECT_EQ(Saved, std::vector<std::string>{Copy.string()});
  const ProcessResult Size = RunProcess({ToolPath("identify"), "-format", "%wx%h", Copy.string()});
  EXPECT_EQ(Size.Output, "6x8");
  // The negative and the flip were both undone and only the turn was redone, so the file has
  // swapped sides but the colours of the loaded photo.
  EXPECT_EQ(PixelOf(Copy, 0, 0), "10,20,30");
}

// Every byte of the picture's rows, the row padding left out.
std::vector<uint8_t> PixelBytes(TPxBitmap& B) {
  std::vector<uint8_t> Bytes;
  // Three bytes per pixel. The bytes after them in a row are no part of the picture and could
  // differ between two equal pictures, so comparing them would fail without reason.
  const size_t Used = static_cast<size_t>(B.Width()) * 3;
  for (int Y = 0; Y < B.Height(); ++Y) Bytes.insert(Bytes.end(), B.Scanline(Y), B.Scanline(Y) + Used);
  return Bytes;
}

TEST(Document, TurnsAndFlipsUndoToTheSameBytesWithTheCopyOutOfMemory) {
  VINDRAL_REQUIRE_TOOL("convert");
  // An odd width, so the rows carry padding that a turn moves about.
  const fs::path Photo = ImageMagickFile("turn.jpg", {"-size", "301x203", "gradient:red-blue", "-swirl", "90"});
  // Width is the width expected after the edit: a quarter turn swaps the sides of 301x203 and
  // gives 203, a half turn and a flip keep 301.
  struct TCase {
    const char* Name;
    std::function<void(TRasterProc&)> Edit;
    int Width;
  } Cases[] = {
      {"quarter left", [](TRasterProc& P) { P.Rotate(90); }, 203},
      {"half", [](TRasterProc& P) { P.Rotate(180); }, 301},
      {"quarter right", [](TRasterProc& P) { P.Rotate(270); }, 203},
      {"flip", [](TRasterProc& P) { P.Flip(fdVertical); }, 301},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TDocument D;
    ASSERT_TRUE(D.Load(Photo.string()));
    const std::vector<uint8_t> Loaded = PixelBytes(*D.Bitmap());
    EXPECT_EQ(D.Proc().UndoStoreSize().Memory + D.Proc().UndoStoreSize().File, 0);
    C.Edit(D.Proc());
    ASSERT_EQ(D.Bitmap()->Width(), C.Width);
    const std::vector<uint8_t> Edited = PixelBytes(*D.Bitmap());
    // Guards the checks below: if the edit did nothing, an undo that did nothing would pass as
    // well.
    ASSERT_NE(Edited, Loaded);
    // The copy lies in a temporary file: the process holds one picture.
    EXPECT_EQ(D.Proc().UndoStoreSize().Memory, 0);
    // The loaded pixels are 301 * 203 * 3 = 183309 bytes. The file may be larger, since this count
    // leaves out the row padding.
    EXPECT_GE(D.Proc().UndoStoreSize().File, static_cast<int64_t>(Loaded.size()));
    D.Undo();
    EXPECT_EQ(PixelBytes(*D.Bitmap()), Loaded);
    // After the undo the store holds what the redo needs, and that copy must not lie in memory
    // either. The second undo below shows that the round trip can be repeated.
    EXPECT_EQ(D.Proc().UndoStoreSize().Memory, 0);
    D.Redo();
    EXPECT_EQ(PixelBytes(*D.Bitmap()), Edited);
    D.Undo();
    EXPECT_EQ(PixelBytes(*D.Bitmap()), Loaded);
  }
}

TEST(Document, WithoutATemporaryFolderTheUndoCopyIsCountedInMemory) {
  VINDRAL_REQUIRE_TOOL("convert");
  const fs::path Photo = ImageMagickFile("small.png", {"-size", "40x30", "gradient:red-blue"});
  TDocument D;
  ASSERT_TRUE(D.Load(Photo.string()));
  const std::vector<uint8_t> Loaded = PixelBytes(*D.Bitmap());
  // Taken before the turn, because the copy holds the unturned rows and the turn swaps width and
  // height. RowLen counts the padding, unlike PixelBytes.
  const int64_t Bytes = static_cast<int64_t>(D.Bitmap()->RowLen()) * D.Bitmap()->Height();
  const std::string Saved = TempDirectory;
  // The parent folder does not exist either, so no temporary file can be created there and the
  // copy has to stay in memory.
  TempDirectory = (TestFolder() / "missing" / "folder").string() + "/";
  D.Proc().Rotate(90);
  // TempDirectory is shared by the whole process, so it is put back before the checks and before
  // the undo; later tests rely on it.
  TempDirectory = Saved;
  EXPECT_EQ(D.Proc().UndoStoreSize().Memory, Bytes);
  EXPECT_EQ(D.Proc().UndoStoreSize().File, 0);
  D.Undo();
  EXPECT_EQ(PixelBytes(*D.Bitmap()), Loaded);
}

TEST(Document, RefusesMissingAndUnreadableFiles) {
  const fs::path Garbage = TestFolder() / "garbage.png";
  // The extension picks the PNG reader, which then meets plain text: this tests a reader that
  // fails, as opposed to a file that is not there.
  WriteFileBytes(Garbage, "no picture at all");
  for (const fs::path& File : {TestFolder() / "missing.png", Garbage}) {
    SCOPED_TRACE(File.string());
    TDocument D;
    // A name set beforehand must survive the failed load. It does not count as a file name, since
    // nothing was loaded from or saved to it.
    D.SetFileName("Bild");
    EXPECT_FALSE(D.Load(File.string()));
    EXPECT_FALSE(D.HasFileName());
    EXPECT_FALSE(D.Modified());
    EXPECT_EQ(D.FileName(), "Bild");
    EXPECT_FALSE(D.Busy());
    // The same files must fail as layers too, and leave the model with the one layer it started
    // with.
    EXPECT_FALSE(D.AddLayerFromFile(File.string()));
    EXPECT_EQ(D.Model().LayerCount(), 1);
  }
}

TEST(Document, SaveBurnsTheObjectsIntoTheFileOnly) {
  VINDRAL_REQUIRE_TOOL("convert");
  TDocument D;
  D.New("Neu 1", 20, 10, 72, clWhite);
  EXPECT_FALSE(D.Modified());
  EXPECT_FALSE(D.HasFileName());
  AddBox(D.Objects(), 2, 2, 17, 7, clRed);
  // The negative works on the bitmap, not on the objects: the white background turns black while
  // the box stays red. That makes the two easy to tell apart in the file.
  D.Proc().Negative();
  const int UndoCount = D.Proc().GetUndoCount();
  const fs::path File = TestFolder() / "objects.png";
  D.SetFileName(File.string());
  D.Save(0);
  EXPECT_EQ(PixelOf(File, 10, 5), "255,0,0");
  EXPECT_EQ(PixelOf(File, 0, 0), "0,0,0");
  // The document shows the image as before, the object still an object.
  EXPECT_EQ(PixelOf(*D.Bitmap(), 10, 5), "0,0,0");
  EXPECT_EQ(D.Objects().ObjectsCount(), 1);
  // Burning the objects in for the file must not leave an undo entry, or the user could undo a
  // step never made.
  EXPECT_EQ(D.Proc().GetUndoCount(), UndoCount);
  EXPECT_TRUE(D.HasFileName());
}

TEST(Document, SaveMergesTheLayersIntoTheFileAndKeepsThem) {
  VINDRAL_REQUIRE_TOOL("convert");
  TDocument D;
  D.New("Neu 1", 6, 4, 96, clWhite);
  const int Index = D.View().AddLayer();
  TPxBitmap* Top = D.Model().Layer(Index)->Bitmap();
  // TRGB lists blue first, so {0, 0, 255} is red. The layer is then made transparent except for
  // this column, so the merged file shows red at x = 1 and the white background at x = 3.
  for (int Y = 0; Y < 4; ++Y) Top->SetRGB(1, Y, TRGB{0, 0, 255});
  Top->GetAlphaChannel()->Fill(0);
  for (int Y = 0; Y < 4; ++Y) Top->GetAlphaChannel()->SetByte(1, Y, 255);
  const fs::path File = TestFolder() / "layers.png";
  D.SetFileName(File.string());
  D.Save(0);
  EXPECT_EQ(PixelOf(File, 1, 2), "255,0,0");
  EXPECT_EQ(PixelOf(File, 3, 2), "255,255,255");
  EXPECT_EQ(D.Model().LayerCount(), 2);
  const ProcessResult Density =
      RunProcess({ToolPath("identify"), "-units", "PixelsPerInch", "-format", "%x", File.string()});
  // Only the start is compared, because PNG stores whole pixels per metre: 96 per inch becomes
  // 3780 per metre, which reads back as about 96.01.
  EXPECT_EQ(Density.Output.substr(0, 2), "96") << Density.Output;
}

TEST(Document, AFailedSaveKeepsTheOldFileAndTheDocumentModified) {
  const fs::path Dir = TestFolder() / "out";
  fs::create_directory(Dir);
  // Two ways to fail: the JPEG format ends at 65535 pixels a side, so its writer has to give up on
  // 70000, and the second name finds no writer at all.
  const struct {
    const char* Name;
    int Width;
  } Cases[] = {
      {"wide.jpg", 70000},  // wider than a JPEG can be
      {"picture.xyz", 20},  // no writer for the extension
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const fs::path Target = Dir / C.Name;
    // The target exists before the save, so a save that truncates or removes it before it has
    // succeeded is caught by the comparison below.
    WriteFileBytes(Target, "the old file");
    TDocument D;
    D.New("Neu 1", C.Width, 2, 72, clWhite);
    D.SetFileName(Target.string());
    D.Proc().Negative();
    bool Saved = false;
    D.OnSaved = [&](const std::string&) { Saved = true; };
    try {
      D.Save(0);
      ADD_FAILURE() << "saved";
    } catch (const ESaveFailed& E) {
      EXPECT_NE(std::string(E.what()).find(Target.string()), std::string::npos) << E.what();
    }
    EXPECT_EQ(ReadFileBytes(Target), "the old file");
    EXPECT_TRUE(D.Modified());
    // SetFileName alone does not make the name a file's name; in the tests above a successful save
    // or load does.
    EXPECT_FALSE(D.HasFileName());
    EXPECT_FALSE(D.Busy());
    EXPECT_FALSE(Saved);
  }
}

TEST(Document, ModeOneGivesTheFileTheLoadedFilesDate) {
  VINDRAL_REQUIRE_TOOL("convert");
  const fs::path Photo = ImageMagickFile("dated.png", {"-size", "4x4", "xc:gray"});
  // A TDateTime counts days, so 400 is subtracted as days and 1.0 / 86400 below is one second.
  const TDateTime Old = FileDate(Photo.string(), 3) - 400;  // more than a year back
  for (const int Mode : {0, 1}) {
    SCOPED_TRACE(Mode);
    // Set anew in each round, since the save of mode 0 has just given the file today's date.
    ASSERT_TRUE(SetFileDate(Photo.string(), Old, 3));
    TDocument D;
    ASSERT_TRUE(D.Load(Photo.string()));
    EXPECT_NEAR(D.OldFileDate(), Old, 1.0 / 86400);
    D.Proc().Negative();
    D.Save(Mode);
    const TDateTime Written = FileDate(Photo.string(), 3);
    // Old lies 400 days back, so a date later than Old + 300 can only be the time of the save.
    // Mode 1 may differ by two seconds, which leaves room for rounding in the file system.
    if (Mode == 1)
      EXPECT_NEAR(Written, Old, 2.0 / 86400);
    else
      EXPECT_GT(Written, Old + 300);
  }
  // A new image has no date to keep: mode 1 writes today's.
  TDocument New;
  New.New("Neu 1", 2, 2, 72, clWhite);
  const fs::path Fresh = TestFolder() / "fresh.png";
  New.SetFileName(Fresh.string());
  New.Save(1);
  EXPECT_GT(FileDate(Fresh.string(), 3), Old + 300);
}

TEST(Document, AddsLayersFromFilesWithTheirNames) {
  VINDRAL_REQUIRE_TOOL("convert");
  const fs::path Part = ImageMagickFile("part.png", {"-size", "3x3", "xc:rgb(0,255,0)"});
  TDocument D;
  D.New("Neu 1", 5, 5, 72, clWhite);
  ASSERT_TRUE(D.AddLayerFromFile(Part.string()));
  ASSERT_TRUE(D.AddLayerFromFile(Part.string()));
  EXPECT_EQ(D.Model().LayerCount(), 3);
  // The counter numbers the added layers and leaves out the background, so two additions give
  // "Ebene 1" and "Ebene 2" and a counter of 2 with three layers.
  EXPECT_EQ(D.LayerNameAt(0), "Hintergrund");
  EXPECT_EQ(D.LayerNameAt(1), "Ebene 1");
  EXPECT_EQ(D.LayerNameAt(2), "Ebene 2");
  // An index past the last layer gives an empty name, and a null layer further down gives the
  // index -1.
  EXPECT_EQ(D.LayerNameAt(3), "");
  EXPECT_EQ(D.LayerCounter(), 2);
  EXPECT_EQ(PixelOf(*D.Model().Layer(2)->Bitmap(), 1, 1), "0,255,0");
  // The file without transparency of its own covers what lies below.
  EXPECT_EQ(D.Model().Layer(2)->Bitmap()->GetAlphaChannel()->GetByte(1, 1), 255);
  D.SetLayerName(D.Model().Layer(1), "Blatt");
  EXPECT_EQ(D.LayerName(D.Model().Layer(1)), "Blatt");
  EXPECT_EQ(D.LayerNameIndex(nullptr), -1);
}

TEST(Document, AutomaticLevelsTakesOneUndoEntryEvenWhenNothingChanges) {
  // The span of the values is stretched to 0..255: with 64 to 192, the middle value 128 becomes
  // (128 - 64) * 255 / 128 = 127.5, rounded to 128. The second case already fills the range, so
  // its pixels stay equal, yet it still takes an undo entry.
  struct Case {
    std::vector<uint8_t> In, Out;
    int UndoEntries;
  } Cases[] = {
      {{64, 128, 192}, {0, 128, 255}, 1},
      {{0, 128, 255}, {0, 128, 255}, 1},
      {{100, 100, 100}, {100, 100, 100}, 0},  // no span: unchanged, no entry
  };
  for (const Case& C : Cases) {
    TDocument D;
    // The picture is one row with a grey pixel for each input value; as the channels are equal,
    // reading back red alone is enough.
    D.New("Neu 1", static_cast<int>(C.In.size()), 1, 72, clWhite);
    for (size_t X = 0; X < C.In.size(); ++X)
      D.Bitmap()->SetRGB(static_cast<int>(X), 0, TRGB{C.In[X], C.In[X], C.In[X]});
    D.AutoAdjust();
    std::vector<uint8_t> Out;
    for (int X = 0; X < D.Bitmap()->Width(); ++X) Out.push_back(D.Bitmap()->GetRGB(X, 0).r);
    EXPECT_EQ(Out, C.Out);
    EXPECT_EQ(D.Proc().GetUndoCount(), C.UndoEntries);
    EXPECT_EQ(D.Modified(), C.UndoEntries > 0);
  }
  // Outside the image a level point has no pixel to read.
  TDocument D;
  D.New("Neu 1", 2, 2, 72, clWhite);
  // x = 5 lies outside the 2x2 picture, so the call must end before it saves an undo step.
  D.SetLevelPoint(5, 0, true);
  EXPECT_EQ(D.Proc().GetUndoCount(), 0);
  EXPECT_FALSE(D.RemoveRedEyes());
}

TEST(Document, ObjectsAndLayersComeBackWithTheirUndo) {
  TDocument D;
  D.New("Neu 1", 12, 8, 72, clWhite);
  AddBox(D.Objects(), 1, 1, 5, 5, clRed);
  // SaveUndo records the state as it is now, so it has to come before the change it is to take
  // back.
  D.Proc().SaveUndo(ieuObject);
  D.Objects().RemoveAllObjects();
  D.Proc().Undo(false);
  EXPECT_EQ(D.Objects().ObjectsCount(), 1);

  D.View().AddLayer();
  // This kind covers objects and layers in one entry, so the single undo below brings back both
  // the box and the second layer.
  D.Proc().SaveUndo(ieuObjectsAndLayers);
  D.Objects().RemoveAllObjects();
  D.View().RemoveLayer(1);
  ASSERT_EQ(D.Model().LayerCount(), 1);
  D.Proc().Undo(false);
  EXPECT_EQ(D.Objects().ObjectsCount(), 1);
  EXPECT_EQ(D.Model().LayerCount(), 2);
}

TEST(Document, TakesABitmapAsAModifiedPictureWithoutAFile) {
  TDocument D;
  TPxBitmap Empty;
  // A bitmap without pixels is refused, and the document can still take another one afterwards.
  EXPECT_FALSE(D.TakeBitmap("Schnappschuss 1", Empty));
  TPxBitmap Shot;
  Shot.Allocate(3, 2, px24RGB);
  // The last pixel of the 3x2 picture is set, blue first, so it reads back as "3,2,1" and a swap
  // of channels or rows would show.
  Shot.SetRGB(2, 1, TRGB{1, 2, 3});
  ASSERT_TRUE(D.TakeBitmap("Schnappschuss 1", Shot));
  EXPECT_EQ(D.FileName(), "Schnappschuss 1");
  EXPECT_TRUE(D.Modified());
  EXPECT_FALSE(D.HasFileName());
  EXPECT_FALSE(D.CanUndo());
  EXPECT_EQ(PixelOf(*D.Bitmap(), 2, 1), "3,2,1");
}

// Moving an object is an edit: the document is modified and the redo
// entries go, as with an image change, so closing asks and nothing is lost.
TEST(Document, AnObjectChangeMarksTheDocumentModified) {
  TDocument D;
  D.New("Neu 1", 20, 10, 72, clWhite);
  // The warning depends on the objects: none before the box is added, the text about rastering at
  // the end.
  EXPECT_TRUE(D.SaveWarning().empty());
  const int H = AddBox(D.Objects(), 2, 2, 17, 7, clRed);
  D.SetModified(false);
  D.Proc().Negative();
  D.Undo();
  ASSERT_TRUE(D.CanRedo());
  // Cleared again after the negative and its undo, so that the flag checked below can come only
  // from the object change. The counter is attached after this point for the same reason.
  D.SetModified(false);
  int Told = 0;
  D.OnImageChange = [&] { ++Told; };
  D.Objects().SetObjRect(H, 4, 4, 19, 9);
  // SetObjRect moves the box and this call reports the change; the document's reaction is checked
  // after both.
  D.Objects().DoVectorialChanged();
  EXPECT_TRUE(D.Modified());
  EXPECT_FALSE(D.CanRedo());
  EXPECT_GE(Told, 1);
  EXPECT_EQ(D.SaveWarning(), "Vektortext wird beim Speichern in Rastertext umgewandelt!");
}

// A stored selection fits the picture it was taken on: one of another size
// goes when the picture changes its size; one of the same size stays.
TEST(Document, StoredSelectionsOfAnotherSizeGoWhenTheImageChanges) {
  TDocument D;
  D.New("Neu 1", 20, 10, 72, clWhite);
  auto Store = [](int W, int H) {
    auto M = std::make_unique<TPxMask>();
    M->AllocateBits(W, H, 8);
    return M;
  };
  D.SelectionStore(0) = Store(20, 10);
  // Slot 0 has the size of the picture and slot 3 does not, so one call shows both outcomes.
  D.SelectionStore(3) = Store(30, 15);
  int StateChanges = 0;
  D.OnStateChange = [&] { ++StateChanges; };
  D.ImageChanged(false);
  EXPECT_NE(D.SelectionStore(0), nullptr);
  EXPECT_EQ(D.SelectionStore(3), nullptr);
  EXPECT_EQ(StateChanges, 1);
  // The bitmap is resized behind the document's back; ImageChanged then compares the stores with
  // the new 30x15, and the 20x10 selection that fitted before has to go.
  D.Bitmap()->Allocate(30, 15, px24RGB);
  D.ImageChanged(false);
  EXPECT_EQ(D.SelectionStore(0), nullptr);
  EXPECT_EQ(StateChanges, 2);
  // An object change leaves the stores alone.
  D.SelectionStore(5) = Store(7, 7);
  // The 7x7 store fits no picture used here, so it would be gone if this call compared sizes as
  // ImageChanged does.
  D.VectorialChanged(false);
  EXPECT_NE(D.SelectionStore(5), nullptr);
}

}  // namespace
}  // namespace vindral
