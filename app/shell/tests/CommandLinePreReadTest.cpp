// Which picture of the command line is read ahead while the program starts.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "app/shell/CommandLinePreRead.h"

namespace vindral {
namespace {

using ::vindral::testing::TestFolder;
using ::vindral::testing::WriteFileBytes;

// The three files exist with one byte of content, so the result can rest on names and argument
// order, not on a decodable picture. An empty result means that nothing is read ahead.
TEST(CommandLinePreRead, OnlyThePictureTheWalkOpensFirstAndNothingThatActsBefore) {
  const auto Dir = TestFolder() / "args";
  std::filesystem::create_directory(Dir);
  const std::string D = Dir.string();
  for (const char* F : {"a.jpg", "b.png", "run.vis"}) WriteFileBytes(Dir / F, "x");
  const std::string A = D + "/a.jpg", B = D + "/b.png", Script = D + "/run.vis";
  // A missing file is passed over: the second row yields A, not B. The switch /scan stops the read
  // even after the picture, in either case of letters, and so does a script on either side.
  const struct {
    std::vector<std::string> Args;
    std::string Expected;
  } Cases[] = {
      {{A}, A},
      {{"/KRXNOLOGFILE", D + "/none.jpg", A, B}, A},
      {{}, ""},
      {{D + "/none.jpg"}, ""},
      {{"/SCAN", A}, ""},
      {{A, "/scan"}, ""},
      {{Script, A}, ""},
      {{A, Script}, ""},
      {{D, A}, ""},
      {{"/LISTFUNCS", A}, ""},
      {{"-platform", "offscreen", A}, ""},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(::testing::PrintToString(C.Args));
    EXPECT_EQ(PictureToReadAhead(C.Args), C.Expected);
  }
}

}  // namespace
}  // namespace vindral
