// The lossless transformation on files: the result replaces the target only
// when the transformation succeeded, also when source and target are one file.
#include <gtest/gtest.h>

#include <string>

#include "imaging/formats/jpeg/JPEGLossless.h"
#include "imaging/formats/tests/JPEGTestSupport.h"

using namespace vindral;
using namespace vindral::jpegtest;

namespace {

// Returns the bytes of a 48 by 32 picture compressed by cjpeg. It leaves l.ppm and l.jpg in the
// test folder, which matters to a test that counts files there.
std::string MakeJPEG() {
  fs::path APpm = WriteFile("l.ppm", PnmBytes(TestPicture(48, 32)));
  fs::path AOut = TestFile("l.jpg");
  RunTool({"cjpeg", "-outfile", AOut.string(), APpm.string()});
  return vindral::testing::ReadFileBytes(AOut);
}

TEST(JPEGLosslessFile, TransformsInPlaceOnlyOnSuccess) {
  VINDRAL_REQUIRE_TOOL("jpegtran");
  std::string Jpeg = MakeJPEG();
  fs::path AFile = WriteFile("photo.jpg", Jpeg);
  // Source and target are the same path, so the source has to be read completely before it is
  // replaced.
  ASSERT_TRUE(JPEGLosslessTransformFile(AFile.string(), AFile.string(), jtRotate90, false, jcmAll, {}));
  TPnm Rotated = Djpeg(AFile);
  EXPECT_EQ(Rotated.Width, 32);
  EXPECT_EQ(Rotated.Height, 48);
  fs::path AExpected = TestFile("expected.jpg");
  // Starts from the bytes kept in memory, because photo.jpg already holds the rotated image.
  RunTool({"jpegtran", "-rotate", "90", "-trim", "-copy", "all", "-outfile", AExpected.string(),
           WriteFile("orig.jpg", Jpeg).string()});
  EXPECT_EQ(Rotated.Pixels, Djpeg(AExpected).Pixels);

  // A broken file stays exactly as it was.
  std::string Broken = Jpeg.substr(0, 200) + std::string(50, '\xFF');
  fs::path Bad = WriteFile("broken.jpg", Broken);
  EXPECT_FALSE(JPEGLosslessTransformFile(Bad.string(), Bad.string(), jtRotate90, false, jcmAll, {}));
  EXPECT_EQ(vindral::testing::ReadFileBytes(Bad), Broken);
}

TEST(JPEGLosslessFile, FailureLeavesAnotherTargetAlone) {
  VINDRAL_REQUIRE_TOOL("cjpeg");
  fs::path ATarget = WriteFile("target.jpg", "keep me");
  fs::path NotJPEG = WriteFile("text.jpg", std::string(300, 'x'));
  EXPECT_FALSE(JPEGLosslessTransformFile(NotJPEG.string(), ATarget.string(), jtHorizFlip, false, jcmNone, {}));
  EXPECT_EQ(vindral::testing::ReadFileBytes(ATarget), "keep me");
  // A source that does not exist must not cost the target its contents either.
  EXPECT_FALSE(
      JPEGLosslessTransformFile(TestFile("missing.jpg").string(), ATarget.string(), jtHorizFlip, false, jcmNone, {}));
  EXPECT_EQ(vindral::testing::ReadFileBytes(ATarget), "keep me");
  // No temporary file is left behind.
  int Files = 0;
  for (const auto& AEntry : fs::directory_iterator(vindral::testing::TestFolder())) Files += AEntry.is_regular_file();
  // Just target.jpg and text.jpg. The count has to come before MakeJPEG below, which adds files of
  // its own.
  EXPECT_EQ(Files, 2);

  fs::path ASource = WriteFile("source.jpg", MakeJPEG());
  // The target that survived the failures is replaced on success. Columns 0 to 15 are both
  // included, which makes 16.
  EXPECT_TRUE(JPEGLosslessTransformFile(ASource.string(), ATarget.string(), jtCut, false, jcmNone, {0, 0, 15, 15}));
  EXPECT_EQ(Djpeg(ATarget).Width, 16);
}

}  // namespace
