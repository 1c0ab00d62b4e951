// The undo and redo stacks: limits, restoring, layers by identifier, and
// the snapshot files.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "FakeView.h"
#include "imaging/model/PxFileBuffer.h"
#include "imaging/processing/RasterProc.h"

using namespace vindral;
using vindral::testing::TFakeView;

namespace {

// Fills the bitmap with one gray, so a test can tell which snapshot is in place from the red value
// of a single pixel.
void Paint(TPxBitmap& B, uint8_t V) {
  for (int Y = 0; Y < B.Height(); ++Y)
    for (int X = 0; X < B.Width(); ++X) B.SetRGB(X, Y, TRGB{V, V, V});
}

// The open descriptors of this process whose file lies in Folder:
// (link target, mode bits).
std::vector<std::pair<std::string, unsigned>> OpenFilesIn(const std::string& Folder) {
  // Walks the links under /proc/self/fd, which still lead to a file after its name is removed.
  // That lets a test see snapshots that no longer appear in their folder.
  std::vector<std::pair<std::string, unsigned>> Files;
  DIR* D = opendir("/proc/self/fd");
  while (dirent* E = readdir(D)) {
    if (E->d_name[0] == '.') continue;
    const std::string Fd = std::string("/proc/self/fd/") + E->d_name;
    char Target[4096];
    // readlink adds no terminator, so one byte of the buffer is kept back for the zero written
    // below.
    const ssize_t N = readlink(Fd.c_str(), Target, sizeof Target - 1);
    if (N <= 0) continue;
    Target[N] = 0;
    struct stat St {};
    // A prefix match, because the link of an unlinked file carries extra text after the path. stat
    // follows the descriptor's link and so reaches the open file even without a name.
    if (std::string(Target).rfind(Folder, 0) == 0 && stat(Fd.c_str(), &St) == 0)
      Files.emplace_back(Target, St.st_mode & 07777);
  }
  closedir(D);
  return Files;
}

// Points the global TempDirectory at Path for one scope and puts the old value back at its end.
// With Create false the folder is neither made nor removed, so a test can name one that does not
// exist.
struct TempFolder {
  explicit TempFolder(const std::string& Path, bool Create = true)
      : Saved(TempDirectory), Made(Create ? Path : std::string()) {
    if (Create) std::filesystem::create_directories(Path);
    TempDirectory = Path;
  }
  ~TempFolder() {
    TempDirectory = Saved;
    // With an error code remove_all reports failure without throwing; an exception leaving a
    // destructor would end the program.
    std::error_code Ec;
    if (!Made.empty()) std::filesystem::remove_all(Made, Ec);
  }
  std::string Saved, Made;
};

}  // namespace

TEST(RasterProcUndo, KeepsAtMostUndoLimitEntries) {
  struct Case {
    int Limit, Saves, Kept, Events;
  };
  // Limit 3 with four saves drops "Step 0" and keeps steps 3, 2 and 1 at positions 0, 1 and 2.
  // Limit 1 still raises three events for its one kept entry, while limit 0 raises none.
  for (Case C : {Case{0, 2, 0, 0}, Case{1, 3, 1, 3}, Case{3, 4, 3, 4}}) {
    SCOPED_TRACE("limit " + std::to_string(C.Limit));
    TPxBitmap Image(2, 2, px24RGB);
    auto Proc = TRasterProc::CreateFromBitmap(&Image);
    Proc->SetUndoLimit(C.Limit);
    int Events = 0;
    Proc->OnSaveUndo = [&](TObject*, TPxUndoSource) { ++Events; };
    for (int I = 0; I < C.Saves; ++I) Proc->SaveUndoCaptioned("Step " + std::to_string(I), ieuImage);
    EXPECT_EQ(Proc->GetUndoCount(), C.Kept);
    EXPECT_EQ(Events, C.Events);
    // The newest entries stay, the oldest went first.
    for (int P = 0; P < C.Kept; ++P) {
      std::string S;
      Proc->GetUndoCaption(P, S);
      EXPECT_EQ(S, "Step " + std::to_string(C.Saves - 1 - P));
    }
    // Position 5 lies past the end of the stack in all three cases, and the caller's string must
    // then stay as it was.
    std::string Untouched = "as it was";
    Proc->GetUndoCaption(5, Untouched);
    EXPECT_EQ(Untouched, "as it was");
  }
}

TEST(RasterProcUndo, KindsWithoutTheirViewPushNothingButReport) {
  TFakeView Plain(false);
  Plain.IEBitmap()->Allocate(3, 3, px24RGB);
  TRasterProc Proc;
  Proc.SetAttachedRaster(&Plain);
  Proc.SetUndoLimit(5);
  std::vector<TPxUndoSource> Events;
  Proc.OnSaveUndo = [&](TObject*, TPxUndoSource S) { Events.push_back(S); };
  for (TPxUndoSource S : {ieuSelection, ieuObject, ieuLayer, ieuFullLayer, ieuObjectsAndLayers, ieuUnknown})
    Proc.SaveUndoCaptioned("x", S);
  // Six requests raise six events yet leave the stack empty, so an event is no proof that an entry
  // exists.
  EXPECT_EQ(Proc.GetUndoCount(), 0);
  EXPECT_EQ(Events.size(), 6u);
  Proc.SaveUndo(ieuImage);
  EXPECT_EQ(Proc.UndoSourceAt(0), ieuImage);
  EXPECT_EQ(Proc.UndoSourceAt(1), ieuUnknown);
}

TEST(RasterProcUndo, UndoAtRestoresKeepsTheEntryAndSavesRedo) {
  TPxBitmap Image(3, 1, px24RGB);
  Paint(Image, 10);
  auto Proc = TRasterProc::CreateFromBitmap(&Image);
  Proc->SetUndoLimit(3);
  Proc->SaveUndoCaptioned("Paint", ieuImage);
  Paint(Image, 20);
  // The entry survives UndoAt, so the second round restores 10 again. Round one puts 20 on the
  // redo stack, round two puts 10 above it.
  for (int Round = 0; Round < 2; ++Round) {
    Proc->UndoAt(0, true);
    EXPECT_EQ(Image.GetRGB(2, 0).r, 10);
    EXPECT_EQ(Proc->GetUndoCount(), 1);
  }
  ASSERT_EQ(Proc->GetRedoCount(), 2);
  Proc->Redo();
  EXPECT_EQ(Image.GetRGB(2, 0).r, 10);  // the second redo entry was taken after the first undo
  Proc->RedoAt(1);
  EXPECT_EQ(Image.GetRGB(2, 0).r, 20);
  Proc->ClearNewestRedo();
  EXPECT_EQ(Proc->GetRedoCount(), 1);
  Proc->ClearUndoAt(0);
  EXPECT_FALSE(Proc->CanUndo());
}

TEST(RasterProcUndo, ImageSnapshotsGoBackToTheirOwnLayer) {
  TFakeView View;
  View.AddLayer();
  View.AddLayer();
  for (int I = 0; I < 3; ++I) {
    View.LayerBitmap(I)->Allocate(2, 2, px24RGB);
    Paint(*View.LayerBitmap(I), static_cast<uint8_t>(10 * (I + 1)));
  }
  TRasterProc Proc;
  Proc.SetAttachedRaster(&View);
  Proc.SetUndoLimit(5);
  View.SetCurrent(2);
  Proc.SaveUndo(ieuImage);  // layer 2 (value 30)
  Paint(*View.LayerBitmap(2), 99);
  // A layer below goes: the snapshot's layer moves to index 1.
  View.DeleteLayer(0);
  // The two remaining layers hold 20 and 99 here. The snapshot, taken at index 2, must find the 99
  // at index 1 and turn it back to 30.
  Proc.Undo();
  EXPECT_EQ(View.LayerBitmap(0)->GetRGB(0, 0).r, 20);
  EXPECT_EQ(View.LayerBitmap(1)->GetRGB(0, 0).r, 30);

  // The snapshot's own layer is deleted: nothing else is overwritten.
  View.SetCurrent(1);
  Proc.SaveUndo(ieuImage);
  View.DeleteLayer(1);
  Proc.Undo();
  ASSERT_EQ(View.LayerCount(), 1);
  EXPECT_EQ(View.LayerBitmap(0)->GetRGB(0, 0).r, 20);
  EXPECT_EQ(Proc.GetUndoCount(), 2);  // the entry stays for its caller to remove
}

TEST(RasterProcUndo, FullLayerSnapshotsHoldTheCurrentLayersPixelsOnly) {
  TFakeView View;
  View.AddLayer();
  View.AddLayer();
  for (int I = 0; I < 3; ++I) {
    View.LayerBitmap(I)->Allocate(2, 2, px24RGB);
    Paint(*View.LayerBitmap(I), 50);
    View.Layers[static_cast<size_t>(I)].Setting = static_cast<uint8_t>(I + 1);
  }
  View.SetCurrent(1);
  TRasterProc Proc;
  Proc.SetAttachedRaster(&View);
  Proc.SaveUndo(ieuFullLayer);
  for (int I = 0; I < 3; ++I) {
    Paint(*View.LayerBitmap(I), 77);
    View.Layers[static_cast<size_t>(I)].Setting = 9;
  }
  std::swap(View.Layers[0], View.Layers[2]);  // found by identifier, not position
  View.Log.clear();
  Proc.Undo();
  // Position 0 now holds the layer saved with setting 3. Settings return for all three layers, but
  // pixels just for the one that was current: it goes from 77 back to 50.
  EXPECT_EQ(View.Layers[0].Setting, 3);
  EXPECT_EQ(View.Layers[1].Setting, 2);
  EXPECT_EQ(View.Layers[2].Setting, 1);
  EXPECT_EQ(View.LayerBitmap(1)->GetRGB(0, 0).r, 50);
  EXPECT_EQ(View.LayerBitmap(0)->GetRGB(0, 0).r, 77);
  EXPECT_EQ(View.Log, std::vector<std::string>{"Update"});
}

TEST(RasterProcUndo, SnapshotsAreDeletedPrivateFilesClosedWithTheirEntry) {
  const std::string Folder =
      std::filesystem::temp_directory_path().string() + "/undo-files-" + std::to_string(getpid());
  // Declared before Proc, so the processor and its snapshots are destroyed first and the folder is
  // removed last.
  TempFolder Temp(Folder);
  TPxBitmap Image(64, 32, px24RGB);
  Image.SetLocation(pxMemory);
  Image.GetAlphaChannel()->Fill(7);
  TObject Owner;
  TRasterProc Proc(&Owner);
  Proc.SetAttachedBitmap(&Image);
  Proc.SetUndoLimit(3);
  EXPECT_TRUE(OpenFilesIn(Folder).empty());
  Proc.Negative();
  Proc.Flip(fdVertical);
  const auto Files = OpenFilesIn(Folder);
  EXPECT_EQ(Files.size(), 4u);  // two snapshots, each with its alpha plane
  for (const auto& [Target, Mode] : Files) {
    // Linux appends this text to the link of an open file whose name has been removed.
    EXPECT_NE(Target.find(" (deleted)"), std::string::npos) << Target;
    EXPECT_EQ(Mode, 0600u) << Target;
  }
  EXPECT_TRUE(std::filesystem::is_empty(Folder));
  Proc.ClearNewestUndo();
  EXPECT_EQ(OpenFilesIn(Folder).size(), 2u);
  Proc.ClearAllUndo();
  EXPECT_TRUE(OpenFilesIn(Folder).empty());
}

TEST(RasterProcUndo, ASnapshotThatCannotBeStoredStopsTheOperation) {
  TPxBitmap Image(64, 64, px24RGB);
  Image.SetLocation(pxMemory);
  Paint(Image, 40);
  TObject Owner;
  TRasterProc Proc(&Owner);
  Proc.SetAttachedBitmap(&Image);
  Proc.SetUndoLimit(3);
  Proc.SaveUndoCaptioned("Before", ieuImage);
  bool Finished = false;
  Proc.OnFinishWork = [&](TObject*) { Finished = true; };
  {
    // No temporary file and no memory block for the copy.
    TempFolder Temp(std::filesystem::temp_directory_path().string() + "/missing/folder", false);
    const int64_t SavedLimit = PxMaxBlockSize;
    // The copy needs 64 x 64 x 3 = 12288 bytes, far above this limit, and the missing folder rules
    // out a file.
    PxMaxBlockSize = 64;
    EXPECT_THROW(Proc.Negative(), EOutOfMemory);
    EXPECT_THROW(Proc.Rotate(30), EOutOfMemory);
    // EXPECT_THROW records a failure and goes on, so this line is reached even when an expectation
    // above fails.
    PxMaxBlockSize = SavedLimit;
  }
  EXPECT_FALSE(Finished);
  EXPECT_EQ(Image.Width(), 64);
  EXPECT_EQ(Image.GetRGB(5, 5).r, 40);
  ASSERT_EQ(Proc.GetUndoCount(), 1);
  std::string Caption;
  Proc.GetUndoCaption(0, Caption);
  EXPECT_EQ(Caption, "Before");
}
