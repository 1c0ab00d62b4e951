// Codec plug-ins through the test plug-ins built beside the test program.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "FormatTestSupport.h"
#include "TestSupport.h"
#include "imaging/formats/PxIOPlugins.h"
#include "imaging/io/FileFormats.h"
#include "imaging/io/IOParamsVals.h"
#include "imaging/io/PxIPTCInfoList.h"
#include "imaging/io/RasterIO.h"

namespace vindral {
namespace {

using testing::TestFolder;

std::string Header(int32_t W, int32_t H, int32_t PF, const std::string& Key = {}) {
  std::string S = "TST1";
  for (int32_t V : {W, H, PF}) S.append(reinterpret_cast<const char*>(&V), 4);
  std::string K = Key;
  K.resize(32, '\0');
  return S + K;
}

template <typename T>
T PluginSymbol(const char* Name, const std::string& Library = "testcodec.so") {
  void* Lib = dlopen((IOPluginFolder() + Library).c_str(), RTLD_NOW | RTLD_NOLOAD);
  EXPECT_NE(Lib, nullptr);
  T F = reinterpret_cast<T>(dlsym(Lib, Name));
  dlclose(Lib);
  return F;
}

// Accepts Limit bytes, then writes nothing.
class TShortStream : public TMemoryStream {
 public:
  explicit TShortStream(int64_t Limit) : FLimit(Limit) {}
  int64_t Write(const void* Buffer, int64_t Count) override {
    const int64_t N = std::max<int64_t>(0, std::min(Count, FLimit - Size()));
    return N > 0 ? TMemoryStream::Write(Buffer, N) : 0;
  }

 private:
  int64_t FLimit;
};

class PlugIns : public ::testing::Test {
 protected:
  void TearDown() override { UnloadIOPlugins(); }
};

TEST_F(PlugIns, RegistersEverySubFormatWithItsOwnLoad) {
  const int Before = FileFormatCount();
  EXPECT_EQ(AddIOPlugin("testcodec.so"), ioPlugInFirst + 2);
  ASSERT_EQ(IOPlugins().size(), 3u);
  for (int I = 0; I < 3; ++I) {
    TPxIOPlugin* P = FindIOPlugin(ioPlugInFirst + I);
    ASSERT_NE(P, nullptr);
    EXPECT_EQ(P->SubFormatIndex, I);
    EXPECT_TRUE(P->UseCDECL);
    EXPECT_EQ(P->CriticalSection != nullptr, true);
  }
  EXPECT_EQ(FileFormatCount(), Before + 3);
  ASSERT_NE(GetFileFormatInfoByExt(".tsp"), nullptr);
  EXPECT_EQ(GetFileFormatInfoByExt(".tsp")->FileType, ioPlugInFirst + 1);
  EXPECT_EQ(GetFileFormatInfo(ioPlugInFirst)->Description, "Test raw pixels");
  // Capability 0: registered, but neither read, written nor recognised.
  TPxFileFormatInfo* None = GetFileFormatInfo(ioPlugInFirst + 2);
  ASSERT_NE(None, nullptr);
  EXPECT_FALSE(None->ReadProc);
  EXPECT_FALSE(None->WriteProc);
  EXPECT_FALSE(None->TryProc);
  EXPECT_TRUE(GetFileFormatInfo(ioPlugInFirst)->WriteProc);
  EXPECT_FALSE(GetFileFormatInfo(ioPlugInFirst + 1)->WriteProc);

  // The same file name again, in any folder, loads nothing.
  EXPECT_EQ(AddIOPlugin("testcodec.so"), 0);
  EXPECT_EQ(AddIOPlugin("/elsewhere/testcodec.so"), 0);
  EXPECT_EQ(PluginSymbol<int (*)()>("TestCodecOpenContexts")(), 0);

  UnloadIOPlugins();
  EXPECT_TRUE(IOPlugins().empty());
  EXPECT_EQ(FileFormatCount(), Before);
  // Three loads, three releases: the library is gone.
  EXPECT_EQ(dlopen((IOPluginFolder() + "testcodec.so").c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
}

TEST_F(PlugIns, RefusesLibrariesOutsideTheProgramFolderAndIncompleteOnes) {
  // A copy in another folder is never loaded, not even by its full path.
  const std::string Copy = (TestFolder() / "testcodec.so").string();
  testing::WriteFileBytes(Copy, testing::ReadFileBytes(IOPluginFolder() + "testcodec.so"));
  EXPECT_EQ(AddIOPlugin(Copy), 0);
  EXPECT_EQ(AddIOPlugin("missing.so"), 0);
  // Without PXL_AddParameter the library is not taken.
  EXPECT_EQ(AddIOPlugin("testcodec_broken.so"), 0);
  EXPECT_TRUE(IOPlugins().empty());
}

TEST_F(PlugIns, EndsOnSubFormatCountsBelowOneAndSkipsMissingAnswers) {
  // Reports 0 sub-formats: the first one is taken and the loop ends.
  EXPECT_EQ(AddIOPlugin(IOPluginFolder() + "testcodec_plain.so"), ioPlugInFirst);
  ASSERT_EQ(IOPlugins().size(), 1u);
  EXPECT_FALSE(IOPlugins()[0]->UseCDECL);
  // No capabilities for sub-format 1: it is skipped, the ids stay dense.
  EXPECT_EQ(AddIOPlugin("testcodec_nocaps.so"), ioPlugInFirst + 2);
  ASSERT_EQ(IOPlugins().size(), 3u);
  EXPECT_EQ(IOPlugins()[1]->SubFormatIndex, 0);
  EXPECT_EQ(IOPlugins()[2]->SubFormatIndex, 2);
}

TEST_F(PlugIns, ReadsPixelFormatsAndEncodedFiles) {
  ASSERT_EQ(AddIOPlugin("testcodec.so"), ioPlugInFirst + 2);
  struct Case {
    const char* Name;
    int PF;
    std::string Rows;
    bool Native;
    TPxPixelFormat Expect;
  };
  const Case Cases[] = {
      {"rgb", 5, std::string("\x10\x20\x30\x40\x50\x60", 6), false, px24RGB},
      {"gray converts", 3, std::string("\x00\xFF", 2), false, px24RGB},
      {"gray native", 3, std::string("\x00\xFF", 2), true, px8g},
      {"rgb48 native", 8, std::string("\x12\x34\x00\x00\xFF\xFF\x00\x01\x00\x02\x00\x03", 12), true, pxRGB48},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TBytesStream S(Header(2, 1, C.PF) + C.Rows);
    TRasterIO IO;
    IO.SetNativePixelFormat(C.Native);
    IO.LoadFromStreamFormat(S, ioPlugInFirst);
    ASSERT_FALSE(IO.Aborting());
    TPxBitmap& B = *IO.WorkingBitmap();
    EXPECT_EQ(B.PixelFormat(), C.Expect);
    EXPECT_EQ(B.Width(), 2);
    EXPECT_EQ(IO.Params().Width, 2);
    EXPECT_EQ(IO.Params().OriginalWidth, 2);
    const uint8_t* R = B.Scanline(0);
    if (C.PF == 5) {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(R), 6), std::string("\x30\x20\x10\x60\x50\x40", 6));
      EXPECT_EQ(IO.Params().SamplesPerPixel, 3);
    } else if (C.Expect == px24RGB) {
      EXPECT_EQ(R[0], 0);
      EXPECT_EQ(R[3], 255);
      EXPECT_EQ(R[5], 255);
      EXPECT_EQ(IO.Params().SamplesPerPixel, 1);
    } else if (C.Expect == px8g) {
      EXPECT_EQ(R[1], 255);
    } else {
      const uint16_t* W = reinterpret_cast<const uint16_t*>(R);
      EXPECT_EQ(W[0], 0x1234);
      EXPECT_EQ(W[5], 3);
      EXPECT_EQ(IO.Params().BitsPerSample, 16);
    }
  }

  // Pixel format 0: the plug-in hands back a PNG, which loads with its parameters.
  TRasterIO Src;
  Src.WorkingBitmap()->Allocate(3, 2, px24RGB);
  Src.WorkingBitmap()->Scanline(1)[2] = 200;
  TMemoryStream Png;
  Src.SaveToStream(Png, ioPNG);
  std::string Bytes = "TSTP" + std::string(static_cast<const char*>(Png.Memory()), Png.Size());
  TBytesStream S(Bytes);
  TRasterIO IO;
  IO.LoadFromStreamFormat(S, ioPlugInFirst + 1);
  ASSERT_FALSE(IO.Aborting());
  EXPECT_EQ(IO.WorkingBitmap()->Width(), 3);
  EXPECT_EQ(IO.WorkingBitmap()->Height(), 2);
  EXPECT_EQ(IO.WorkingBitmap()->Scanline(1)[2], 200);
  EXPECT_EQ(IO.Params().FileType, ioPNG);

  // Recognised by content through the plug-in.
  TBytesStream Again(Bytes);
  TRasterIO ByContent;
  ByContent.LoadFromStream(Again);
  EXPECT_FALSE(ByContent.Aborting());
  EXPECT_EQ(ByContent.WorkingBitmap()->Width(), 3);
  EXPECT_EQ(PluginSymbol<int (*)()>("TestCodecOpenContexts")(), 0);
}

TEST_F(PlugIns, ParameterReadsAndMissingData) {
  ASSERT_EQ(AddIOPlugin("testcodec.so"), ioPlugInFirst + 2);
  auto LastValue = PluginSymbol<const char* (*)()>("TestCodecLastValue");
  {
    // A parameters-only read: -1 to the plug-in, no pixels, no failure.
    TBytesStream S(Header(4, 3, 5, "JPEG_QUALITY"));
    TRasterIO IO;
    IO.ParamsFromStreamFormat(S, ioPlugInFirst);
    EXPECT_FALSE(IO.Aborting());
    EXPECT_EQ(IO.Params().Width, 4);
    EXPECT_EQ(IO.Params().Height, 3);
    EXPECT_TRUE(IO.WorkingBitmap()->IsEmpty());
    EXPECT_STREQ(LastValue(), "80");
  }
  {
    TBytesStream S(Header(1, 1, 5, "NO_SUCH_KEY") + "abc");
    TRasterIO IO;
    IO.LoadFromStreamFormat(S, ioPlugInFirst);
    EXPECT_STREQ(LastValue(), "INVALID PROPERTY");
  }
  {
    // A value longer than the interface's buffer is cut to fit it.
    TBytesStream S(Header(1, 1, 5, "RAW_EXTRAPARAMS") + "abc");
    TRasterIO IO;
    IO.Params().SetProperty("RAW_EXTRAPARAMS", std::string(6000, 'x'));
    IO.LoadFromStreamFormat(S, ioPlugInFirst);
    const char* V = LastValue();
    EXPECT_EQ(std::strlen(V), static_cast<size_t>(PXL_PARAMETER_BUFFER_SIZE - 1));
    EXPECT_EQ(static_cast<uint8_t>(V[PXL_PARAMETER_BUFFER_SIZE]), 0x5A);
  }
  {
    // Rows missing: no pixel data, the read fails.
    TBytesStream S(Header(2, 2, 5) + "ab");
    TRasterIO IO;
    IO.LoadFromStreamFormat(S, ioPlugInFirst);
    EXPECT_TRUE(IO.Aborting());
  }
}

TEST_F(PlugIns, CameraFilesBringTheirTIFFPartsIPTCAlong) {
  VINDRAL_REQUIRE_TOOL("exiftool");
  // A camera file: a TIFF part whose IPTC exiftool writes, then the plug-in's
  // own record, found through the offset in the last four bytes.
  const std::string Tiff = (TestFolder() / "camera.tif").string();
  TRasterIO Maker;
  Maker.WorkingBitmap()->Allocate(4, 3, px24RGB);
  Maker.SaveToFile(Tiff);
  ASSERT_FALSE(Maker.Aborting());
  testing::RunTool({"exiftool", "-q", "-overwrite_original", "-IPTC:ObjectName=Nordlicht", "-IPTC:City=Tromsø", Tiff});
  std::string Bytes = testing::ReadFileBytes(Tiff);
  const int32_t At = static_cast<int32_t>(Bytes.size());
  Bytes += Header(2, 1, 5) + std::string(6, '\x40');
  Bytes.append(reinterpret_cast<const char*>(&At), 4);
  const std::string Camera = (TestFolder() / "camera.tst").string();
  testing::WriteFileBytes(Camera, Bytes);

  ASSERT_EQ(AddIOPlugin("testcodec_exif.so"), ioPlugInFirst + 2);
  for (const bool ParamsOnly : {false, true}) {
    SCOPED_TRACE(ParamsOnly ? "parameters" : "image");
    TRasterIO IO;
    if (ParamsOnly)
      IO.ParamsFromFileFormat(Camera, ioPlugInFirst);
    else
      IO.LoadFromFileFormat(Camera, ioPlugInFirst);
    ASSERT_FALSE(IO.Aborting());
    EXPECT_EQ(IO.Params().Width, 2);
    const TPxIPTCInfoList& AIPTC = IO.Params().IPTC_Info;
    ASSERT_GE(AIPTC.IndexOf(2, 5), 0);
    EXPECT_EQ(AIPTC.StringOf(AIPTC.IndexOf(2, 5)), "Nordlicht");
    ASSERT_GE(AIPTC.IndexOf(2, 90), 0);
    // exiftool writes IPTC text in Latin-1; the record keeps the bytes.
    EXPECT_EQ(AIPTC.StringOf(AIPTC.IndexOf(2, 90)), "Troms\xF8");
  }
  // Without a TIFF part there is no IPTC, and the record still loads.
  TBytesStream Plain(Header(2, 1, 5) + std::string(6, '\x40') + std::string("\0\0\0\0", 4));
  TRasterIO IO;
  IO.LoadFromStreamFormat(Plain, ioPlugInFirst);
  EXPECT_FALSE(IO.Aborting());
  EXPECT_EQ(IO.Params().IPTC_Info.Count(), 0);
}

TEST_F(PlugIns, ThumbnailsOfTheRawLibraryAskItForItsEmbeddedPreview) {
  // The raw library under its own name, given with its folder as the program
  // gives it; removed again at once (the loaded library stays mapped).
  const std::string Raw = IOPluginFolder() + "rawlib.so";
  testing::WriteFileBytes(Raw, testing::ReadFileBytes(IOPluginFolder() + "testcodec.so"));
  const int Last = AddIOPlugin(Raw);
  std::filesystem::remove(Raw);
  ASSERT_EQ(Last, ioPlugInFirst + 2);
  auto LastValue = PluginSymbol<const char* (*)()>("TestCodecLastValue", "rawlib.so");
  ASSERT_NE(LastValue, nullptr);
  TBytesStream S(Header(2, 1, 5, "RAW_EXTRAPARAMS") + "abcdef");
  TRasterIO IO;
  IO.Params().RAW_ExtraParams = "-q 3";
  IO.Params().SetGetThumbnail(true);
  IO.LoadFromStreamFormat(S, ioPlugInFirst);
  EXPECT_FALSE(IO.Aborting());
  EXPECT_STREQ(LastValue(), "-e");
  EXPECT_EQ(IO.Params().RAW_ExtraParams, "-q 3");
  EXPECT_EQ(IO.WorkingBitmap()->Width(), 2);
}

TEST_F(PlugIns, WritesRowsAndFailsOnShortWrites) {
  ASSERT_EQ(AddIOPlugin("testcodec.so"), ioPlugInFirst + 2);
  TRasterIO IO;
  TPxBitmap& B = *IO.WorkingBitmap();
  B.Allocate(2, 2, px24RGB);
  B.Scanline(0)[0] = 1;  // blue of the first pixel
  B.Scanline(0)[2] = 3;  // red
  TMemoryStream Out;
  IO.SaveToStream(Out, ioPlugInFirst);
  ASSERT_FALSE(IO.Aborting());
  const std::string Bytes(static_cast<const char*>(Out.Memory()), Out.Size());
  ASSERT_EQ(Bytes.size(), Header(2, 2, 5).size() + 12);
  EXPECT_EQ(Bytes.substr(0, 4), "TST1");
  // Rows go out red first.
  EXPECT_EQ(Bytes[48], 3);
  EXPECT_EQ(Bytes[50], 1);
  // The plug-in's set-parameter call reached the record.
  EXPECT_EQ(IO.Params().GetProperty("JPEG_QUALITY"), "55");

  // The round trip through the plug-in's reader.
  TBytesStream In(Bytes);
  TRasterIO Back;
  Back.LoadFromStreamFormat(In, ioPlugInFirst);
  ASSERT_FALSE(Back.Aborting());
  EXPECT_EQ(Back.WorkingBitmap()->Scanline(0)[0], 1);
  EXPECT_EQ(Back.WorkingBitmap()->Scanline(0)[2], 3);

  TShortStream Short(20);
  IO.SaveToStream(Short, ioPlugInFirst);
  EXPECT_TRUE(IO.Aborting());
}

}  // namespace
}  // namespace vindral
