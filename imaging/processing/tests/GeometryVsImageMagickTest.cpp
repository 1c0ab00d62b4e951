// Negative, mirror, crop and quarter turns against ImageMagick on fixtures
// ImageMagick made (data/make-fixtures.sh): every pixel must agree.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include "PnmFiles.h"
#include "imaging/processing/RasterProc.h"

using namespace vindral;
using namespace vindral::testing;

namespace {

// Pairs one call of ours with the arguments that must give the same picture. Name also goes into
// the names of the result files, so it has to be unique.
struct Operation {
  const char* Name;
  const char* ImageMagick;  // the same operation as convert's arguments
  std::function<void(TRasterProc&)> Ours;
};

}  // namespace

TEST(GeometryVsImageMagick, AgreesPixelForPixel) {
  if (!HaveImageMagick()) GTEST_SKIP() << "ImageMagick is not installed";
  // Crop takes inclusive corners where ImageMagick takes a size and an offset: columns 2 to 8 are
  // 7 wide and rows 1 to 4 are 4 high, hence 7x4+2+1. +repage drops the offset that the crop would
  // otherwise keep.
  const Operation Operations[] = {
      {"negate", "-negate", [](TRasterProc& P) { P.Negative(); }},
      {"flop", "-flop", [](TRasterProc& P) { P.Flip(fdHorizontal); }},
      {"flip", "-flip", [](TRasterProc& P) { P.Flip(fdVertical); }},
      {"crop", "-crop 7x4+2+1 +repage", [](TRasterProc& P) { P.Crop(2, 1, 8, 4); }},
      // ImageMagick turns clockwise, we turn counter-clockwise.
      {"turn90", "-rotate -90", [](TRasterProc& P) { P.Rotate(90, false); }},
      {"turn180", "-rotate 180", [](TRasterProc& P) { P.Rotate(180, false); }},
      {"turn270", "-rotate 90", [](TRasterProc& P) { P.Rotate(270, false); }},
      {"turn90shear", "-rotate -90", [](TRasterProc& P) { P.Rotate(90, true); }},
  };
  const std::string Out = ScratchFolder();
  for (const char* Fixture : {"rgb24.ppm", "gray8.pgm", "gray16.pgm", "rgb48.ppm", "rgba.pam", "bilevel.pbm"}) {
    // The fixture's extension is kept for the results, so both sides write the same kind of file.
    const std::string Ext = std::filesystem::path(Fixture).extension().string();
    auto Theirs = [&](const Operation& Op) { return Out + "/theirs-" + Op.Name + Ext; };
    // ImageMagick's results, all from one run.
    std::string Command = "convert " + FixturePath(Fixture);
    // Each operation works on a clone that is written and then deleted, so the next one starts
    // from the untouched fixture. The parentheses are escaped for the shell.
    for (const Operation& Op : Operations)
      Command += std::string(" \\( +clone ") + Op.ImageMagick + " -write " + Theirs(Op) + " +delete \\)";
    int Status = -1;
    const std::string Made = RunCommand(Command + " null:", &Status);
    ASSERT_EQ(Status, 0) << Made;
    for (const Operation& Op : Operations) {
      SCOPED_TRACE(std::string(Fixture) + " " + Op.Name);
      // Read anew for each operation, because the component changes this bitmap in place.
      TPxBitmap Image;
      ASSERT_TRUE(ReadPnm(FixturePath(Fixture), Image));
      auto Proc = TRasterProc::CreateFromBitmap(&Image);
      Op.Ours(*Proc);
      const std::string Ours = Out + "/ours-" + Op.Name + Ext;
      ASSERT_TRUE(WritePnm(Ours, Image));
      // The AE metric counts differing pixels, so "0" means full agreement. The verdict rests on
      // this text, not on Status.
      const std::string Differ = RunCommand("compare -metric AE " + Ours + " " + Theirs(Op) + " null:", &Status);
      std::printf("%s %s: compare -metric AE gives %s\n", Fixture, Op.Name, Differ.c_str());
      EXPECT_EQ(Differ, "0") << "pixels that differ";
    }
  }
}
