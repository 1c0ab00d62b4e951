// The image as program text, Base64 and a character picture; the program
// texts are checked by compiling them with fpc and the C compiler.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "TestSupport.h"
#include "imaging/io/RasterIO.h"

namespace vindral {
namespace {

namespace fs = std::filesystem;
using testing::ReadFileBytes;
using testing::TestFolder;

std::vector<std::string> Lines(const std::string& Text) {
  std::vector<std::string> L;
  std::istringstream In(Text);
  for (std::string S; std::getline(In, S);) L.push_back(S);
  return L;
}

class SaveToText : public ::testing::Test {
 protected:
  void SetUp() override {
    IO.WorkingBitmap()->Allocate(9, 5, px24RGB);
    for (int Y = 0; Y < 5; ++Y)
      for (int X = 0; X < 27; ++X) IO.WorkingBitmap()->Scanline(Y)[X] = static_cast<uint8_t>(X * 9 + Y);
    TMemoryStream S;
    IO.SaveToStream(S, ioBMP);
    Bmp.assign(static_cast<const char*>(S.Memory()), static_cast<size_t>(S.Size()));
    fs::create_directories(TestFolder() / "dir");
  }
  std::string Path(const std::string& Name) { return (TestFolder() / Name).string(); }

  TRasterIO IO;
  std::string Bmp;
};

TEST_F(SaveToText, PascalArrayCompilesWithFpcAndHoldsTheBytes) {
  IO.SaveToText(Path("dir/photo.txt"), ioBMP, 0);
  ASSERT_FALSE(IO.Aborting());
  EXPECT_EQ(IO.Params().FileName, Path("dir/photo.txt"));
  const std::vector<std::string> L = Lines(ReadFileBytes(Path("dir/photo.txt")));
  ASSERT_GE(L.size(), 4u);
  EXPECT_EQ(L[0], "const");
  EXPECT_EQ(L[1], "  photo_txt_Size = " + std::to_string(Bmp.size()) + ";");
  EXPECT_EQ(L[2], "  photo_txt : array [0..photo_txt_Size-1] of byte = (");
  for (size_t I = 3; I + 1 < L.size(); ++I) {
    EXPECT_GT(L[I].size(), 74u);
    EXPECT_EQ(L[I].substr(0, 5), "    $");
  }
  EXPECT_EQ(L.back().substr(L.back().size() - 2), ");");

  VINDRAL_REQUIRE_TOOL("fpc");
  testing::WriteFileBytes(TestFolder() / "dir" / "check.pas",
                          "program check;\n{$I photo.txt}\nvar F: File;\nbegin\n  Assign(F, ParamStr(1));\n"
                          "  Rewrite(F, 1);\n  BlockWrite(F, photo_txt, photo_txt_Size);\n  Close(F);\nend.\n");
  const auto Build = testing::RunProcess(
      {testing::ToolPath("fpc"), "-FE" + Path("dir"), "-o" + Path("dir/check"), Path("dir/check.pas")});
  ASSERT_EQ(Build.ExitCode, 0) << Build.Output << Build.Errors;
  ASSERT_EQ(testing::RunProcess({Path("dir/check"), Path("dir/out.bmp")}).ExitCode, 0);
  EXPECT_EQ(ReadFileBytes(Path("dir/out.bmp")), Bmp);
}

TEST_F(SaveToText, CListCompilesAsAnInitialiser) {
  IO.SaveToText(Path("my photo.v2.txt"), ioBMP, 1);
  const std::vector<std::string> L = Lines(ReadFileBytes(Path("my photo.v2.txt")));
  ASSERT_GE(L.size(), 2u);
  EXPECT_EQ(L[0], "// Size=" + std::to_string(Bmp.size()));
  EXPECT_EQ(L[1].substr(0, 2), "0x");
  EXPECT_EQ(ReadFileBytes(Path("my photo.v2.txt")).find("array"), std::string::npos);

  VINDRAL_REQUIRE_TOOL("cc");
  testing::WriteFileBytes(
      TestFolder() / "check.c",
      "#include <stdio.h>\nstatic const unsigned char Data[] = {\n#include \"my photo.v2.txt\"\n};\n"
      "int main(int c, char** v) { FILE* f = fopen(v[1], \"wb\"); "
      "fwrite(Data, 1, sizeof Data, f); return fclose(f); }\n");
  const auto Build =
      testing::RunProcess({testing::ToolPath("cc"), "-Wall", "-Werror", "-o", Path("check"), Path("check.c")});
  ASSERT_EQ(Build.ExitCode, 0) << Build.Errors;
  ASSERT_EQ(testing::RunProcess({Path("check"), Path("out.bmp")}).ExitCode, 0);
  EXPECT_EQ(ReadFileBytes(Path("out.bmp")), Bmp);
}

TEST_F(SaveToText, Base64AndCharacterPictures) {
  IO.SaveToText(Path("b64.txt"), ioBMP, 2);
  const std::vector<std::string> L = Lines(ReadFileBytes(Path("b64.txt")));
  ASSERT_FALSE(L.empty());
  EXPECT_EQ(L[0].size(), 76u);
  const auto Decoded = testing::RunProcess({testing::ToolPath("base64"), "-d", Path("b64.txt")});
  EXPECT_EQ(Decoded.Output, Bmp);

  struct Case {
    uint8_t Value;
    char Expect;
  };
  for (const Case C : {Case{255, ' '}, Case{0, 'W'}, Case{128, '+'}}) {
    TPxBitmap& B = *IO.WorkingBitmap();
    B.Allocate(3, 2, px24RGB);
    for (int Y = 0; Y < 2; ++Y) std::fill(B.Scanline(Y), B.Scanline(Y) + 9, C.Value);
    IO.SaveToText(Path("art.txt"), 0, 3);
    EXPECT_EQ(ReadFileBytes(Path("art.txt")), std::string(3, C.Expect) + "\n" + std::string(3, C.Expect) + "\n");
  }
  // Another language writes an empty file.
  IO.SaveToText(Path("none.txt"), ioBMP, 7);
  EXPECT_TRUE(fs::exists(Path("none.txt")));
  EXPECT_EQ(fs::file_size(Path("none.txt")), 0u);
}

TEST_F(SaveToText, AnAsynchronousComponentWritesTheWholeTextOnItsThread) {
  TPxBitmap ABitmap;
  ABitmap.Assign(*IO.WorkingBitmap());
  auto AIO = TRasterIO::CreateFromBitmap(&ABitmap);
  AIO->SetAsynchronous(true);
  AIO->SaveToText(Path("async.txt"), ioBMP, 1);
  AIO->WaitForIOThreads(false);
  const std::vector<std::string> L = Lines(ReadFileBytes(Path("async.txt")));
  ASSERT_FALSE(L.empty());
  EXPECT_EQ(L[0], "// Size=" + std::to_string(Bmp.size()));
}

TEST_F(SaveToText, AFailedSaveLeavesNoText) {
  IO.SaveToText(Path("bad.txt"), 12345, 0);
  EXPECT_TRUE(IO.Aborting());
  EXPECT_FALSE(fs::exists(Path("bad.txt")));
}

}  // namespace
}  // namespace vindral
