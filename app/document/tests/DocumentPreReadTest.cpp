// A picture read ahead on a worker becomes the same document a plain load
// makes, only when the file is unchanged, and a read ahead that fails
// leaves the load's own outcome and message as they would be without it.
// Files are made by ImageMagick.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "app/document/Document.h"
#include "app/document/DocumentPreRead.h"
#include "imaging/io/IOParamsTypes.h"
#include "imaging/io/IOParamsVals.h"
#include "imaging/io/PxPreRead.h"

namespace vindral {
namespace {

using namespace ::vindral::testing;
namespace fs = std::filesystem;

// Collects the pixel bytes row by row, without any padding that follows them, since its content is
// no part of the picture. The length is rounded up to whole bytes: 20 pixels of 1 bit take (20 +
// 7) / 8 = 3 bytes, 64 pixels of 24 bits take 192.
std::vector<uint8_t> RowsOf(TPxBitmap& B) {
  std::vector<uint8_t> Bytes;
  const size_t Len = (static_cast<size_t>(B.Width()) * B.GetBitCount() + 7) / 8;
  for (int Y = 0; Y < B.Height(); ++Y) {
    const uint8_t* Row = B.Scanline(Y);
    Bytes.insert(Bytes.end(), Row, Row + Len);
  }
  return Bytes;
}

// Everything the document shows of its picture and its file.
void ExpectSameDocument(TDocument& A, TDocument& B) {
  EXPECT_EQ(A.FileName(), B.FileName());
  EXPECT_EQ(A.HasFileName(), B.HasFileName());
  EXPECT_EQ(A.Modified(), B.Modified());
  // Only B is asked, the document that took the read ahead: a load must leave it no step to undo
  // or redo.
  EXPECT_FALSE(B.CanUndo());
  EXPECT_FALSE(B.CanRedo());
  EXPECT_EQ(A.OldFileDate(), B.OldFileDate());
  EXPECT_EQ(A.LoadWarning(), B.LoadWarning());
  // A failed ASSERT ends only this helper; the calling test runs on.
  ASSERT_EQ(A.Model().LayerCount(), B.Model().LayerCount());
  EXPECT_EQ(A.LayerNameAt(0), B.LayerNameAt(0));
  TPxBitmap &PA = *A.Bitmap(), &PB = *B.Bitmap();
  ASSERT_EQ(PA.Width(), PB.Width());
  ASSERT_EQ(PA.Height(), PB.Height());
  EXPECT_EQ(PA.PixelFormat(), PB.PixelFormat());
  EXPECT_TRUE(RowsOf(PA) == RowsOf(PB)) << "pixels differ";
  ASSERT_EQ(PA.HasAlphaChannel(), PB.HasAlphaChannel());
  if (PA.HasAlphaChannel()) EXPECT_TRUE(RowsOf(*PA.GetAlphaChannel()) == RowsOf(*PB.GetAlphaChannel())) << "alpha";
  EXPECT_EQ(A.Model().DpiX(), B.Model().DpiX());
  // The load's parameters are compared key by key, and the trace names the key that differs.
  for (const std::string& Key : TIOParamsVals::PropertyKeys()) {
    SCOPED_TRACE(Key);
    EXPECT_EQ(A.IO().Params().GetProperty(Key), B.IO().Params().GetProperty(Key));
  }
}

struct TPictureCase {
  const char* Name;
  std::vector<std::string> Make;
};

TEST(DocumentPreRead, APictureReadAheadMakesTheSameDocumentAsALoad) {
  VINDRAL_REQUIRE_TOOL("convert");
  const std::vector<TPictureCase> Cases{
      {"photo.jpg",
       {"-size", "64x48", "plasma:fractal", "-units", "PixelsPerInch", "-density", "150", "-quality", "85"}},
      {"alpha.png", {"-size", "40x30", "gradient:rgba(255,0,0,0.1)-rgba(0,0,255,0.9)"}},
      {"pages.tif", {"-size", "20x10", "xc:red", "-size", "30x15", "xc:blue", "-size", "5x5", "xc:lime"}},
  };
  for (const TPictureCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const fs::path File = ImageMagickFile(C.Name, C.Make);
    // The plain load has to come before the read ahead is started; after it, this document would
    // take the waiting picture and both sides would have the same source.
    TDocument Plain;
    ASSERT_TRUE(Plain.Load(File.string()));
    ASSERT_TRUE(PreReadDocumentFile(File.string()));
    TDocument Ahead;
    ASSERT_TRUE(Ahead.Load(File.string()));
    // Taken, not read again beside it.
    EXPECT_FALSE(PreReadPending());
    ExpectSameDocument(Plain, Ahead);
  }
}

TEST(DocumentPreRead, AFileChangedAfterTheReadBeganIsReadAgain) {
  VINDRAL_REQUIRE_TOOL("convert");
  struct TChange {
    const char* Name;
    // Replaces File's content by Other's.
    void (*Apply)(const fs::path& File, const fs::path& Other);
  };
  const std::vector<TChange> Changes{
      {"replaced by a rename", [](const fs::path& File, const fs::path& Other) { fs::rename(Other, File); }},
      {"rewritten in place with its old date",
       [](const fs::path& File, const fs::path& Other) {
         struct stat Old {};
         ASSERT_EQ(::stat(File.c_str(), &Old), 0);
         std::ifstream In(Other, std::ios::binary);
         const std::string Bytes((std::istreambuf_iterator<char>(In)), {});
         // The temporary stream is closed at the end of this statement. Were it still open below,
         // its last write could come after the old date was put back and renew it.
         std::ofstream(File, std::ios::binary | std::ios::trunc) << Bytes;
         const timespec Times[2] = {Old.st_atim, Old.st_mtim};
         // With the size equal and the modification time restored, neither of the two shows that
         // the content was replaced.
         ASSERT_EQ(::utimensat(AT_FDCWD, File.c_str(), Times, 0), 0);
       }},
  };
  for (const TChange& C : Changes) {
    SCOPED_TRACE(C.Name);
    // The same size in both: only the content tells them apart.
    const fs::path File = ImageMagickFile("changing.bmp", {"-size", "16x8", "xc:rgb(200,10,10)"});
    // Both files are made inside the loop, because the rename moves Other away and either change
    // leaves File with Other's content.
    const fs::path Other = ImageMagickFile("other.bmp", {"-size", "16x8", "xc:rgb(10,10,200)"});
    ASSERT_EQ(fs::file_size(File), fs::file_size(Other));
    ASSERT_TRUE(PreReadDocumentFile(File.string()));
    C.Apply(File, Other);
    TDocument D;
    ASSERT_TRUE(D.Load(File.string()));
    EXPECT_FALSE(PreReadPending());
    // Tells which content was loaded: the new file has red 10 and blue 200 here, while a stale
    // read ahead would give red 200 and blue 10.
    const TRGB P = D.Bitmap()->GetPixelAsRGB(3, 3);
    EXPECT_EQ(P.b, 200);
    EXPECT_EQ(P.r, 10);
  }
}

TEST(DocumentPreRead, AFailedReadAheadLeavesTheLoadsOwnOutcome) {
  VINDRAL_REQUIRE_TOOL("convert");
  const fs::path Good = ImageMagickFile("whole.jpg", {"-size", "64x64", "plasma:fractal", "-quality", "90"});
  std::ifstream In(Good, std::ios::binary);
  const std::string Bytes((std::istreambuf_iterator<char>(In)), {});
  struct TDamage {
    const char* Name;
    std::string Content;
  };
  const std::vector<TDamage> Damages{
      {"garbage.jpg", "\xFF\xD8\xFF\xE0 this is no picture at all, only words"},
      {"truncated.jpg", Bytes.substr(0, Bytes.size() / 2)},
  };
  for (const TDamage& Damage : Damages) {
    SCOPED_TRACE(Damage.Name);
    const fs::path File = TestFolder() / Damage.Name;
    std::ofstream(File, std::ios::binary) << Damage.Content;
    TDocument Plain;
    // Kept and not asserted, because the test does not fix whether a damaged file loads, only that
    // both ways agree.
    const bool PlainLoaded = Plain.Load(File.string());
    // The result is left unchecked: whether or not a read starts, the load that follows must end
    // like the plain one.
    PreReadDocumentFile(File.string());
    TDocument Ahead;
    EXPECT_EQ(Ahead.Load(File.string()), PlainLoaded);
    EXPECT_FALSE(PreReadPending());
    // The one message the window shows for it, neither lost nor doubled.
    EXPECT_EQ(Ahead.LoadWarning(), Plain.LoadWarning());
    // Only a successful load gives both documents a picture, which the comparison dereferences.
    if (PlainLoaded) ExpectSameDocument(Plain, Ahead);
  }
}

TEST(DocumentPreRead, ReadsAheadOnlyPlainPicturesOnce) {
  VINDRAL_REQUIRE_TOOL("convert");
  const fs::path Picture = ImageMagickFile("one.png", {"-size", "4x4", "xc:white"});
  const fs::path Layers = TestFolder() / "picture.lyr";
  std::ofstream(Layers, std::ios::binary) << "not read ahead";
  EXPECT_FALSE(PreReadDocumentFile(Layers.string()));
  EXPECT_FALSE(PreReadDocumentFile((TestFolder() / "missing.png").string()));
  // Calls StartPreRead directly to set a limit of 10 bytes, which PreReadDocumentFile has no
  // argument for; even this 4 by 4 picture is larger.
  EXPECT_FALSE(StartPreRead(Picture.string(), PrepareDocumentIO, {.MaxFileBytes = 10}));
  EXPECT_FALSE(PreReadPending());
  ASSERT_TRUE(PreReadDocumentFile(Picture.string()));
  // The first read still waits to be taken, so a second request is refused even for the same file.
  EXPECT_FALSE(PreReadDocumentFile(Picture.string()));
  // A load of another file leaves it waiting; another set-up of the load
  // does not take it.
  TDocument Other;
  // The load fails because the text in the file is no layer file; what counts is that the waiting
  // picture survives it.
  EXPECT_FALSE(Other.Load(Layers.string()));
  EXPECT_TRUE(PreReadPending());
  TDocument D;
  // Changed after the read ahead began, so its pixels were decoded with another setting than this
  // load asks for. The load must still succeed by reading the file itself, and the unsuitable
  // picture must not stay behind.
  D.IO().Params().JPEG_DCTMethod = ioJPEG_FLOAT;
  ASSERT_TRUE(D.Load(Picture.string()));
  EXPECT_FALSE(PreReadPending());
  // The waiting picture is shared by all documents of the process. If the check above failed, this
  // keeps it from reaching the next test.
  DiscardPreRead();
}

}  // namespace
}  // namespace vindral
