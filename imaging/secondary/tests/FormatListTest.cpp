// The registration table and the format list's bookkeeping.

#include <gtest/gtest.h>

#include "imaging/secondary/GraphicKit.h"

namespace vindral {
namespace {

// Checks the format list through its public calls: what is registered, how adding, replacing and
// removing extensions change each class's count, and when the list exists at all. The fixture
// starts and stops the kit around every test, because some tests remove or move entries and the
// next one must again find the full table. The lifetime and reader tests stand outside the fixture
// and do their own set-up.
class FormatListTest : public ::testing::Test {
 protected:
  void SetUp() override { InitializeGraphicKit(); }
  void TearDown() override { FinalizeGraphicKit(); }
};

TEST_F(FormatListTest, RegistersFortyExtensionsWithGermanDescriptions) {
  TFileFormatList* AL = FormatList();
  ASSERT_NE(AL, nullptr);
  ASSERT_EQ(AL->Extensions().size(), 40u);
  struct {
    const char* Extension;
    const char* Description;
    const char* ClassName;
  } ACases[] = {
      {"bmp", "Windows bitmaps", "TBitmap"},
      {"emf", "Windows erweiterte metafiles", "TMetafile"},
      {"wmf", "Windows metafiles", "TMetafile"},
      {"jpg", "JPG Bilder", "TJPEGImage"},
      {"dib", "Geräteunabhängige Windows bitmaps", "TBitmap"},
      {"vst", "Truevision Bilder", "TTargaGraphic"},
      {"tif", "PC TIF Bilder", "TTIFFGraphic"},
      {"scr", "Word 5.x Snapschuss Bilder", "TPCXGraphic"},
      {"rla", "Alias/Wavefront Bilder", "TRLAGraphic"},
      {"bw", "SGI schwarz/weiss Bilder", "TSGIGraphic"},
      {"pdd", "Photoshop Bilder", "TPSDGraphic"},
      {"pbm", "Portable bitmap Bilder", "TPPMGraphic"},
      {"pic", "Autodesk Bilder", "TAutodeskGraphic"},
      {"pcd", "Kodak Photo-CD Bilder", "TPCDGraphic"},
      {"gif", "CompuServe Bilder", "TGIFGraphic"},
      {"cut", "Dr. Halo Bilder", "TCUTGraphic"},
      {"PSP", "Paintshop Pro Bilder", "TPSPGraphic"},
      {"png", "Portable network graphic Bilder", "TPNGGraphic"},
      {"eps", "Encapsulated Postscript Bilder", "TEPSGraphic"},
  };
  for (const auto& AC : ACases) {
    SCOPED_TRACE(AC.Extension);
    EXPECT_EQ(TPicture::FileFormatDescription(AC.Extension), AC.Description);
    ASSERT_NE(TPicture::GraphicClassFor(AC.Extension), nullptr);
    EXPECT_EQ(TPicture::GraphicClassFor(AC.Extension)->ClassName, AC.ClassName);
  }
  // The class entries count their extensions.
  const int ATarga = AL->IndexOfClass(&TTargaGraphicClass);
  // IndexOfClass gives -1 for a class that is not registered, so the index is checked before it is
  // used on Classes().
  ASSERT_GE(ATarga, 0);
  EXPECT_EQ(AL->Classes()[ATarga].Count, 5);
  EXPECT_EQ(AL->Classes()[AL->IndexOfClass(&TBitmapGraphicClass)].Count, 3);
}

TEST_F(FormatListTest, ExtensionsAreUniqueIgnoringCase) {
  try {
    // The fifth argument decides what happens on a clash: false makes a taken extension an error,
    // true hands it to the new class.
    FormatList()->AddExtension("JPG", "", "", fkRaster, false, &TJPEGImageClass);
    FAIL() << "no error";
  } catch (const EInvalidGraphic& AE) {
    EXPECT_STREQ(AE.what(), "Das Format JPG ist schon registriert.");
  }
  // Replacing moves the extension to the new class; the old class keeps its count right.
  FormatList()->AddExtension("jpe", "", "", fkRaster, true, &TBitmapGraphicClass);
  EXPECT_EQ(FormatList()->Classes()[FormatList()->IndexOfClass(&TJPEGImageClass)].Count, 3);
  EXPECT_EQ(TPicture::GraphicClassFor("jpe"), &TBitmapGraphicClass);
}

TEST_F(FormatListTest, RemovingCountsDownAndUnregistersTheLastExtension) {
  TFileFormatList* AL = FormatList();
  // One extension less takes the count from 3 to 2, and the class stays registered for the others,
  // so "bmp" is still found.
  AL->RemoveExtension("rle", &TBitmapGraphicClass);
  EXPECT_EQ(AL->Classes()[AL->IndexOfClass(&TBitmapGraphicClass)].Count, 2);
  EXPECT_EQ(TPicture::GraphicClassFor("bmp"), &TBitmapGraphicClass);
  // An empty extension removes all extensions of the class at once. Of the 40 entries, 39 are left
  // after "rle", and the 35 expected below mean that four went with this class.
  AL->RemoveExtension("", &TSGIGraphicClass);
  EXPECT_EQ(AL->IndexOfClass(&TSGIGraphicClass), -1);
  EXPECT_EQ(TPicture::GraphicClassFor("rgb"), nullptr);
  EXPECT_EQ(AL->Extensions().size(), 35u);
  AL->RemoveExtension("cel", &TAutodeskGraphicClass);
  // "pic" is the last extension of its class here, so removing it also drops the class entry,
  // without the empty-extension call.
  AL->RemoveExtension("pic", &TAutodeskGraphicClass);
  EXPECT_EQ(AL->IndexOfClass(&TAutodeskGraphicClass), -1);
  EXPECT_EQ(TPicture::GraphicClassFor("cel"), nullptr);
  // Neither the extension nor the class is in the list any more; the call must pass without an
  // exception.
  AL->RemoveExtension("nothing", &TAutodeskGraphicClass);
}

TEST(FormatListLifetime, ShutDownUnregistersEveryClass) {
  InitializeGraphicKit();
  // Starts are counted: after two of them the first stop leaves the list alive and only the second
  // one frees it.
  InitializeGraphicKit();
  FinalizeGraphicKit();
  EXPECT_NE(FormatList(), nullptr) << "the second start counts";
  FinalizeGraphicKit();
  EXPECT_EQ(FormatList(), nullptr);
  // Lookups must also cope with there being no list, and then answer nullptr.
  EXPECT_EQ(TPicture::GraphicClassFor("bmp"), nullptr);
  EXPECT_EQ(TPicture::GraphicClassFor("png"), nullptr);
}

TEST(ReaderBase, ReadPropertiesOfAnotherFormatResets) {
  TGraphicKitGraphic* AG = nullptr;
  auto AGraphic = TPCDGraphicClass.Create();
  AG = dynamic_cast<TGraphicKitGraphic*>(AGraphic.get());
  ASSERT_NE(AG, nullptr);
  // A stale value, so that the 0 expected below can only come from the reset inside the failed
  // ReadProperties.
  AG->Properties.Width = 5;
  TBytesStream AStream(std::string(7000, 'x'));
  EXPECT_FALSE(AG->ReadProperties(AStream, 0));
  EXPECT_FLOAT_EQ(AG->Properties.Gamma, 1);
  EXPECT_EQ(AG->Properties.Width, 0);
  // Assign from a plain bitmap copies pixels, not properties.
  AG->Properties.Width = 9;
  TBitmap APlain;
  APlain.SetPixelFormat(pf24bit);
  APlain.SetSize(3, 2);
  AG->Assign(APlain);
  EXPECT_EQ(AG->Width(), 3);
  EXPECT_EQ(AG->Properties.Width, 9);
}

}  // namespace
}  // namespace vindral
