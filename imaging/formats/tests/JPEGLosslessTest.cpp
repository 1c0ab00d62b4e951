// The lossless transformation on files: the result replaces the target only
// when the transformation succeeded, also when source and target are one file.
#include <gtest/gtest.h>

#include <string>

#include "imaging/formats/jpeg/JPEGLossless.h"
#include "imaging/formats/tests/JPEGTestSupport.h"

using namespace vindral;
using namespace vindral::jpegtest;

namespace {

std::string MakeJPEG() {
  fs::path ppm = WriteFile("l.ppm", PnmBytes(TestPicture(48, 32)));
  fs::path out = TestFile("l.jpg");
  RunTool({"cjpeg", "-outfile", out.string(), ppm.string()});
  return vindral::testing::ReadFileBytes(out);
}

TEST(JPEGLosslessFile, TransformsInPlaceOnlyOnSuccess) {
  VINDRAL_REQUIRE_TOOL("jpegtran");
  std::string jpeg = MakeJPEG();
  fs::path file = WriteFile("photo.jpg", jpeg);
  ASSERT_TRUE(JPEGLosslessTransformFile(file.string(), file.string(), jtRotate90, false, jcmAll, {}));
  TPnm rotated = Djpeg(file);
  EXPECT_EQ(rotated.Width, 32);
  EXPECT_EQ(rotated.Height, 48);
  fs::path expected = TestFile("expected.jpg");
  RunTool({"jpegtran", "-rotate", "90", "-trim", "-copy", "all", "-outfile", expected.string(),
           WriteFile("orig.jpg", jpeg).string()});
  EXPECT_EQ(rotated.Pixels, Djpeg(expected).Pixels);

  // A broken file stays exactly as it was.
  std::string broken = jpeg.substr(0, 200) + std::string(50, '\xFF');
  fs::path bad = WriteFile("broken.jpg", broken);
  EXPECT_FALSE(JPEGLosslessTransformFile(bad.string(), bad.string(), jtRotate90, false, jcmAll, {}));
  EXPECT_EQ(vindral::testing::ReadFileBytes(bad), broken);
}

TEST(JPEGLosslessFile, FailureLeavesAnotherTargetAlone) {
  VINDRAL_REQUIRE_TOOL("cjpeg");
  fs::path target = WriteFile("target.jpg", "keep me");
  fs::path notJPEG = WriteFile("text.jpg", std::string(300, 'x'));
  EXPECT_FALSE(JPEGLosslessTransformFile(notJPEG.string(), target.string(), jtHorizFlip, false, jcmNone, {}));
  EXPECT_EQ(vindral::testing::ReadFileBytes(target), "keep me");
  EXPECT_FALSE(
      JPEGLosslessTransformFile(TestFile("missing.jpg").string(), target.string(), jtHorizFlip, false, jcmNone, {}));
  EXPECT_EQ(vindral::testing::ReadFileBytes(target), "keep me");
  // No temporary file is left behind.
  int files = 0;
  for (const auto& entry : fs::directory_iterator(vindral::testing::TestFolder())) files += entry.is_regular_file();
  EXPECT_EQ(files, 2);

  fs::path source = WriteFile("source.jpg", MakeJPEG());
  EXPECT_TRUE(JPEGLosslessTransformFile(source.string(), target.string(), jtCut, false, jcmNone, {0, 0, 15, 15}));
  EXPECT_EQ(Djpeg(target).Width, 16);
}

}  // namespace
