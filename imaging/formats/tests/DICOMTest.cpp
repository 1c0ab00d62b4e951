/*
 * Checks the DICOM reader against independent implementations. Python writes the basic fixtures,
 * dcmtk tools recode them into other transfer syntaxes, and ReadDICOM decodes each file into a
 * Decoded record whose pixels, tags, counts or error message are then compared. Reference pixels
 * come from dcmj2pnm and reference tag lists from dcmdump. Fixtures must exist before they are
 * recoded, and recoded files before they are read, so the order of the tool calls matters. The
 * last test needs no files and checks the tag dictionary directly.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "imaging/formats/DICOMCodec.h"
#include "imaging/formats/DICOMDictionary.h"
#include "imaging/formats/tests/FormatTestSupport.h"
#include "imaging/io/IOMessages.h"
#include "imaging/io/IOParamsVals.h"
#include "imaging/io/RasterIO.h"

namespace vindral {
namespace {

using testing::RGBAImage;

// Result of one read. The reader reports failure through Aborted and Message, so the other members
// mean something only while Aborted is false. Use a new record for each read, because ReadDICOM
// does not reset the flag.
struct Decoded {
  TPxBitmap Bitmap;
  TIOParamsVals Params;
  bool Aborted = false;
  std::string Message;
};

void ReadDICOM(const std::filesystem::path& File, Decoded& Out, int Index = 0) {
  TBytesStream AIn(testing::ReadFileBytes(File));
  TProgressRec AProgress;
  // The progress record points into Out, which is how an abort and its reason reach the caller
  // after AProgress itself is gone.
  AProgress.AbortFlag = &Out.Aborted;
  AProgress.Message = &Out.Message;
  // The frame index counts from 0 and has to be in the parameters before the read starts.
  Out.Params.SetImageIndex(Index);
  ReadDICOMStream(AIn, Out.Params, &Out.Bitmap, AProgress, false);
}

// Fixtures by pydicom: grey 16-bit frames, palette colour, an icon image in a
// sequence, JPEG 2000 from opj_compress, a bare data set.
const char kMakeFixtures[] = R"PY(
import subprocess, sys
import numpy as np
import pydicom
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.sequence import Sequence
from pydicom.uid import ExplicitVRLittleEndian, ImplicitVRLittleEndian, generate_uid
from pydicom.encaps import encapsulate

folder = sys.argv[1]
def base(ts, rows, cols, spp=1, photometric='MONOCHROME2', bits=16, stored=12, signed=0):
    ds = Dataset()
    ds.file_meta = FileMetaDataset()
    ds.file_meta.TransferSyntaxUID = ts
    ds.file_meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.7'
    ds.file_meta.MediaStorageSOPInstanceUID = generate_uid()
    ds.SOPClassUID = ds.file_meta.MediaStorageSOPClassUID
    ds.SOPInstanceUID = ds.file_meta.MediaStorageSOPInstanceUID
    ds.PatientName = 'Muster^Max'
    ds.Rows, ds.Columns, ds.SamplesPerPixel = rows, cols, spp
    ds.PhotometricInterpretation = photometric
    ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = bits, stored, stored - 1, signed
    ds.is_little_endian = True
    ds.is_implicit_VR = ts == ImplicitVRLittleEndian
    return ds
def save(ds, name):
    ds.save_as(folder + '/' + name, write_like_original=False)

y, x = np.mgrid[0:40, 0:56]
frames = np.stack([((x * 70 + y * 30 + k * 500) % 4096) for k in range(4)]).astype(np.uint16)
ds = base(ExplicitVRLittleEndian, 40, 56)
ds.NumberOfFrames = 4
ds.PixelData = frames.tobytes()
save(ds, 'frames.dcm')

ds = base(ImplicitVRLittleEndian, 40, 56, stored=16)
ds.PixelData = (frames[0].astype(np.uint32) * 16 + 7).astype(np.uint16).tobytes()
ds.WindowCenter, ds.WindowWidth = 30000, 40000
ds.RescaleIntercept, ds.RescaleSlope = 0, 1
save(ds, 'window.dcm')

sgn = (frames[1].astype(np.int32) - 2048).astype(np.int16)
ds = base(ExplicitVRLittleEndian, 40, 56, stored=16, signed=1)
ds.PixelData = sgn.tobytes()
ds.PhotometricInterpretation = 'MONOCHROME1'
save(ds, 'signed.dcm')

ds = base(ExplicitVRLittleEndian, 40, 56, photometric='PALETTE COLOR', bits=8, stored=8)
ds.PixelData = ((x * 4 + y) % 256).astype(np.uint8).tobytes()
lut = np.arange(256, dtype=np.uint16)
ds.RedPaletteColorLookupTableDescriptor = [256, 0, 16]
ds.GreenPaletteColorLookupTableDescriptor = [256, 0, 16]
ds.BluePaletteColorLookupTableDescriptor = [256, 0, 16]
ds.RedPaletteColorLookupTableData = (lut * 257).tobytes()
ds.GreenPaletteColorLookupTableData = ((255 - lut) * 257).tobytes()
ds.BluePaletteColorLookupTableData = ((lut * 3 % 256) * 257).tobytes()
save(ds, 'palette.dcm')

ds = base(ExplicitVRLittleEndian, 40, 56)
icon = Dataset()
icon.Rows, icon.Columns, icon.SamplesPerPixel = 4, 4, 1
icon.PhotometricInterpretation = 'MONOCHROME2'
icon.BitsAllocated, icon.BitsStored, icon.HighBit, icon.PixelRepresentation = 8, 8, 7, 0
icon.PixelData = bytes(range(16))
ds.IconImageSequence = Sequence([icon])
ds.PixelData = frames[2].tobytes()
save(ds, 'icon.dcm')

open(folder + '/j2k.pgm', 'wb').write(b'P5\n56 40\n4095\n' + frames[3].byteswap().tobytes())
subprocess.run(['opj_compress', '-n', '3', '-i', folder + '/j2k.pgm', '-o', folder + '/f.j2k'], check=True,
               stdout=subprocess.DEVNULL)
ds = base('1.2.840.10008.1.2.4.90', 40, 56)
ds.PixelData = encapsulate([open(folder + '/f.j2k', 'rb').read()])
ds['PixelData'].is_undefined_length = True
ds.is_implicit_VR = False
save(ds, 'j2k.dcm')
)PY";

class DICOMTest : public ::testing::Test {
 protected:
  // Runs before each test of the fixture, so the Python files are written anew each time and a
  // test may convert them without affecting the next. The recoded variants are not made here; a
  // test that needs them creates them itself.
  void SetUp() override {
    Folder = testing::TestFolder();
    testing::RunPython(kMakeFixtures, {Folder.string()});
  }
  std::filesystem::path P(const std::string& Name) const { return Folder / Name; }
  // dcmtk's decode (dcm2pnm with the JPEG decoders) at 8 bits with the given
  // window options.
  RGBAImage Reference(const std::string& Name, const std::vector<std::string>& Options, int Frame = 0) {
    // dcmj2pnm counts frames from 1 and our reader from 0, hence the + 1: index 3 here is its
    // frame 4.
    std::vector<std::string> AArgv = {"dcmj2pnm", "+F", std::to_string(Frame + 1)};
    AArgv.insert(AArgv.end(), Options.begin(), Options.end());
    AArgv.insert(AArgv.end(), {P(Name).string(), P(Name + ".pnm").string()});
    testing::RunTool(AArgv);
    // The output name does not contain the frame number, so a second call for the same file
    // overwrites the first picture. That does no harm because the picture is decoded before the
    // call returns.
    return testing::DecodeWithImageMagick(P(Name + ".pnm"));
  }
  std::filesystem::path Folder;
};

TEST_F(DICOMTest, PixelsEqualDcm2pnm) {
  VINDRAL_REQUIRE_TOOL("dcm2pnm");
  // The fixed seed makes the plasma picture the same on each run, so a mismatch can be reproduced.
  const std::string AGrey = P("g.pgm").string();
  testing::RunTool(
      {"convert", "-seed", "3", "-size", "48x32", "plasma:fractal", "-colorspace", "gray", "-depth", "8", AGrey});
  // The loss of JPEG at quality 90 does not disturb the test, since both decoders start from the
  // same compressed data and the original picture is not the reference.
  testing::RunTool({"convert", AGrey, "-quality", "90", P("g.jpg").string()});
  testing::RunTool({"img2dcm", P("g.jpg").string(), P("jpeg.dcm").string()});
  testing::RunTool(
      {"convert", "-seed", "3", "-size", "48x32", "plasma:fractal", "-depth", "8", "BMP3:" + P("c.bmp").string()});
  testing::RunTool({"img2dcm", "-i", "BMP", P("c.bmp").string(), P("rgb.dcm").string()});
  // The same four frames in implicit little endian, explicit little endian, explicit big endian
  // and deflated form. The option becomes part of the name, for example frames+tb.dcm, which the
  // table below relies on.
  for (const char* ASyntax : {"+ti", "+te", "+tb", "+td"})
    testing::RunTool(
        {"dcmconv", ASyntax, P("frames.dcm").string(), P(std::string("frames") + ASyntax + ".dcm").string()});
  testing::RunTool({"dcmcrle", P("frames.dcm").string(), P("rle.dcm").string()});
  testing::RunTool({"dcmcrle", P("rgb.dcm").string(), P("rgbrle.dcm").string()});
  testing::RunTool({"dcmcjpeg", "+eb", P("rgb.dcm").string(), P("rgbjpeg.dcm").string()});
  // Lossless JPEG variants: the default predictor of each mode, predictor 4, a point transform of
  // 1, and fragments limited to 8 or 1 kilobytes. A raw frame takes 56 * 40 * 2 = 4480 bytes, so
  // the smallest limit can spread one frame over several fragments that must be joined before
  // decoding.
  const std::vector<std::pair<std::string, std::vector<std::string>>> ALossless = {{"sv1", {"+e1"}},
                                                                                   {"sv6", {"+el"}},
                                                                                   {"sv4", {"+el", "+sv", "4"}},
                                                                                   {"pt1", {"+e1", "+pt", "1"}},
                                                                                   {"frag8", {"+e1", "+fs", "8"}},
                                                                                   {"frag1", {"+e1", "+fs", "1"}}};
  for (const auto& [AName, AOptions] : ALossless) {
    std::vector<std::string> AArgv = {"dcmcjpeg"};
    AArgv.insert(AArgv.end(), AOptions.begin(), AOptions.end());
    AArgv.insert(AArgv.end(), {P("frames.dcm").string(), P("ll-" + AName + ".dcm").string()});
    testing::RunTool(AArgv);
  }
  testing::RunTool({"dcmcjpeg", "+e1", P("rgb.dcm").string(), P("ll-rgb.dcm").string()});
  // Options go to dcmj2pnm only; our reader gets nothing but the file and the frame, so it has to
  // arrive at the same window by itself. Frame counts from 0.
  struct Case {
    const char* Name;
    std::vector<std::string> Options;
    int Frame, Tolerance;
  };
  // +Wm stretches the frame's own smallest and largest value over the output range. window.dcm
  // stores centre 30000 and width 40000, so its reference is given the same numbers, roughly the
  // span 10000 to 50000. Colour files stored without loss must match exactly; the others may
  // differ by 1 through rounding.
  const Case Cases[] = {
      {"frames.dcm", {"+Wm"}, 0, 1},    {"frames.dcm", {"+Wm"}, 3, 1},
      {"frames+ti.dcm", {"+Wm"}, 2, 1}, {"frames+te.dcm", {"+Wm"}, 1, 1},
      {"frames+tb.dcm", {"+Wm"}, 1, 1}, {"frames+td.dcm", {"+Wm"}, 3, 1},
      {"rle.dcm", {"+Wm"}, 2, 1},       {"window.dcm", {"+Ww", "30000", "40000"}, 0, 1},
      {"signed.dcm", {"+Wm"}, 0, 1},    {"icon.dcm", {"+Wm"}, 0, 1},
      {"palette.dcm", {}, 0, 1},        {"rgb.dcm", {}, 0, 0},
      {"rgbrle.dcm", {}, 0, 0},         {"rgbjpeg.dcm", {}, 0, 1},
      {"jpeg.dcm", {"+Wm"}, 0, 1},      {"ll-sv1.dcm", {"+Wm"}, 1, 1},
      {"ll-sv6.dcm", {"+Wm"}, 2, 1},    {"ll-sv4.dcm", {"+Wm"}, 0, 1},
      {"ll-pt1.dcm", {"+Wm"}, 3, 1},    {"ll-frag8.dcm", {"+Wm"}, 1, 1},
      {"ll-frag1.dcm", {"+Wm"}, 2, 1},  {"ll-rgb.dcm", {}, 0, 0},
  };
  for (const Case& AC : Cases) {
    SCOPED_TRACE(std::string(AC.Name) + " frame " + std::to_string(AC.Frame));
    Decoded AD;
    ReadDICOM(P(AC.Name), AD, AC.Frame);
    ASSERT_FALSE(AD.Aborted);
    TPxBitmap A8;
    A8.Assign(AD.Bitmap);
    // Our 16-bit grey, reduced to 8 bits the way ImageMagick reduces dcm2pnm's.
    if (A8.PixelFormat() != px24RGB) A8.SetPixelFormat(px24RGB);
    // CompareRGBA returns an empty text when the pictures match and otherwise a text that shows up
    // in the failure output.
    EXPECT_EQ(testing::CompareRGBA(testing::FromBitmap(A8), Reference(AC.Name, AC.Options, AC.Frame), true, 0xFF,
                                   AC.Tolerance),
              "");
  }
  // A JFIF stream stored as the plain pixel value decodes as the same JPEG
  // stored encapsulated.
  testing::RunPython(R"PY(
import sys
import pydicom
ds = pydicom.dcmread(sys.argv[1])
data = open(sys.argv[2], 'rb').read()
ds.file_meta.TransferSyntaxUID = pydicom.uid.ExplicitVRLittleEndian
ds.PixelData = data + b'\0' * (len(data) % 2)
ds['PixelData'].is_undefined_length = False
ds['PixelData'].VR = 'OB'
ds.save_as(sys.argv[3], write_like_original=False)
)PY",
                     {P("jpeg.dcm").string(), P("g.jpg").string(), P("direct.dcm").string()});
  // The script declares plain explicit little endian, so the transfer syntax gives no hint of JPEG
  // and the reader has to recognise it from the pixel data. It also adds a zero byte to an odd
  // length, because DICOM values have an even length.
  Decoded AEncapsulated, ADirect;
  ReadDICOM(P("jpeg.dcm"), AEncapsulated);
  ReadDICOM(P("direct.dcm"), ADirect);
  ASSERT_FALSE(ADirect.Aborted);
  // Both files carry the same JPEG bytes, so no tolerance is needed.
  EXPECT_EQ(testing::CompareRGBA(testing::FromBitmap(ADirect.Bitmap), testing::FromBitmap(AEncapsulated.Bitmap)), "");

  // dcmtk decodes no JPEG 2000: the same samples stored natively are the reference.
  Decoded AD;
  // j2k.dcm was made from the fourth generated frame, which is why the reference is index 3 of
  // frames.dcm.
  ReadDICOM(P("j2k.dcm"), AD);
  ASSERT_FALSE(AD.Aborted);
  // The reference has 8 bits per channel, so the decoded grey is reduced before comparing.
  AD.Bitmap.SetPixelFormat(px24RGB);
  EXPECT_EQ(testing::CompareRGBA(testing::FromBitmap(AD.Bitmap), Reference("frames.dcm", {"+Wm"}, 3), true, 0xFF, 2),
            "");
}

TEST_F(DICOMTest, TopLevelElementsAndVRsEqualDcmdump) {
  VINDRAL_REQUIRE_TOOL("dcmdump");
  // window.dcm is written with implicit VRs, so the VRs listed for its data set cannot come from
  // the file and have to be looked up.
  for (const char* AName : {"icon.dcm", "palette.dcm", "window.dcm"}) {
    SCOPED_TRACE(AName);
    Decoded AD;
    ReadDICOM(P(AName), AD);
    ASSERT_FALSE(AD.Aborted);
    // Our list walked with the nesting of undefined-length sequences and items.
    std::vector<std::string> AOurs;
    // Number of open sequences and items. For an undefined-length sequence with one item it goes
    // 0, 1 at the SQ, 2 at the item, 1 at the item delimiter and 0 at the sequence delimiter;
    // elements met in between are nested and not listed.
    int ADepth = 0;
    for (int AI = 0; AI < AD.Params.DICOM_Tags.Count(); ++AI) {
      const TPxDICOMTag& AT = *AD.Params.DICOM_Tags.Tag(AI);
      if (AT.Group == 0xFFFE) {
        // In the tag list a DataLength of 0 on an item or sequence is taken as undefined length,
        // closed later by a delimiter. An item with a known length has none, so it must not raise
        // the depth.
        if (AT.Element == 0xE000 && AT.DataLength == 0) ++ADepth;
        // The test for ADepth > 0 keeps a delimiter without a counted opening from driving the
        // depth below zero, which would hide all later top-level elements.
        if (AT.Element != 0xE000 && ADepth > 0) --ADepth;
        continue;
      }
      char ABuf[32];
      std::snprintf(ABuf, sizeof ABuf, "(%04x,%04x) %s", AT.Group, AT.Element, AT.VRText().c_str());
      // The element is added before the depth rises, so a sequence itself still counts at the
      // level of its parent.
      if (ADepth == 0) AOurs.push_back(ABuf);
      if (AT.VRText() == "SQ" && AT.DataLength == 0) ++ADepth;
    }
    std::vector<std::string> ATheirs;
    std::istringstream ADump(testing::RunTool({"dcmdump", "-q", P(AName).string()}).Output);
    // dcmdump indents nested elements, so a bracket in the first column marks the top level. The
    // first 14 characters are the tag, a space and the VR, as in "(0028,0010) US", the same shape
    // as ABuf. Pixel data is left out here, so the lists agree only if ours does not contain it
    // either.
    for (std::string ALine; std::getline(ADump, ALine);)
      if (ALine.size() > 14 && ALine[0] == '(' && ALine.compare(1, 4, "7fe0") != 0 && ALine.compare(1, 4, "fffe") != 0)
        ATheirs.push_back(ALine.substr(0, 14));
    EXPECT_EQ(AOurs, ATheirs);
  }
}

TEST_F(DICOMTest, ContextFramesAndCounts) {
  Decoded AD;
  ReadDICOM(P("icon.dcm"), AD);
  ASSERT_FALSE(AD.Aborted);
  // The icon image inside its sequence does not replace the image.
  EXPECT_EQ(AD.Bitmap.Width(), 56);
  // The icon has its own Rows and Columns of 4, which must not overwrite the size in the
  // parameters.
  EXPECT_EQ(AD.Params.Width, 56);
  Decoded AFrames;
  // Index 9 lies past the four frames; the reader is expected to fall back to the last one, index
  // 3, and not to abort.
  ReadDICOM(P("frames.dcm"), AFrames, 9);
  EXPECT_FALSE(AFrames.Aborted);
  EXPECT_EQ(AFrames.Params.ImageIndex, 3);
  EXPECT_EQ(AFrames.Params.ImageCount, 4);
  EXPECT_EQ(AFrames.Bitmap.PixelFormat(), px16g);
  EXPECT_EQ(CountDICOMImages(P("frames.dcm").string()), 4);
  EXPECT_EQ(CountDICOMImages(P("palette.dcm").string()), 1);
  // A preamble, the DICM mark and one header element that announces 0x40 = 64 bytes of value where
  // the file already ends. The explicit length of 8 is needed because the text contains zero
  // bytes. Counting must give 0 for such a file.
  testing::WriteFileBytes(P("bad.dcm"), std::string(128, '\0') + "DICM" + std::string("\x02\x00\x10\x00UI\x40\x00", 8));
  EXPECT_EQ(CountDICOMImages(P("bad.dcm").string()), 0);
  // A bare data set (no preamble) reads from its first byte.
  testing::RunTool({"dcmconv", "+ti", P("frames.dcm").string(), P("frames+ti.dcm").string()});
  // Implicit little endian is used because a bare data set has no header to name its transfer
  // syntax, and this one is the DICOM default.
  const std::string AFile = testing::ReadFileBytes(P("frames+ti.dcm"));
  testing::WriteFileBytes(P("bare.dcm"), AFile.substr(AFile.find("\x08\x00", 132)));
  Decoded ABare;
  ReadDICOM(P("bare.dcm"), ABare);
  EXPECT_FALSE(ABare.Aborted);
  EXPECT_EQ(ABare.Bitmap.Width(), 56);
}

TEST_F(DICOMTest, UndecodableSyntaxesAndDamagedFilesAbort) {
  VINDRAL_REQUIRE_TOOL("dcmcjpls");
  testing::RunTool({"dcmcjpls", P("frames.dcm").string(), P("jpls.dcm").string()});
  std::string ACut = testing::ReadFileBytes(P("frames.dcm"));
  // Pixel data is the last element, so the cut takes 100 of the 4480 bytes of the fourth frame and
  // leaves the earlier ones whole. This is why the loop below reads index 3: an earlier frame
  // might still decode.
  testing::WriteFileBytes(P("cut.dcm"), ACut.substr(0, ACut.size() - 100));
  // The user learns why: a coding not decoded here, or data that ends early.
  const struct {
    const char* Name;
    const char* Message;
  } ACases[] = {{"jpls.dcm", kMsgUnsupportedPicture}, {"cut.dcm", kMsgTruncatedFile}};
  for (const auto& ACase : ACases) {
    SCOPED_TRACE(ACase.Name);
    Decoded AD;
    ReadDICOM(P(ACase.Name), AD, 3);
    EXPECT_TRUE(AD.Aborted);
    EXPECT_EQ(AD.Message, ACase.Message);
  }
}

// A group and element that stand for no public entry, such as (FFFF,FFFF) or the private
// (0009,0001), give "xs", the same text as pixel data. A caller therefore cannot tell an unknown
// tag by the result alone.
TEST(DICOMDictionary, HoldsTheTellingRows) {
  EXPECT_STREQ(DICOMLookupVR(0x0002, 0x0010), "UI");
  EXPECT_STREQ(DICOMLookupVR(0x0028, 0x0010), "US");
  EXPECT_STREQ(DICOMLookupVR(0x0028, 0x1050), "DS");
  EXPECT_STREQ(DICOMLookupVR(0x0028, 0x1201), "OW");
  EXPECT_STREQ(DICOMLookupVR(0x7FE0, 0x0010), "xs");
  EXPECT_STREQ(DICOMLookupVR(0xFFFE, 0xE000), "!!");
  EXPECT_STREQ(DICOMLookupVR(0xFFFF, 0xFFFF), "xs");
  EXPECT_STREQ(DICOMLookupVR(0x0009, 0x0001), "xs");
  // Neighbours are compared as one 32-bit key with the group in the upper half, so (0028,0010)
  // becomes 0x00280010. The strict comparison rejects duplicates as well as rows out of order; a
  // new row has to go in at its sorted place.
  for (int AI = 1; AI < DICOMDictionarySize; ++AI)
    ASSERT_LT(uint32_t(DICOMDictionary[AI - 1].Group) << 16 | DICOMDictionary[AI - 1].Element,
              uint32_t(DICOMDictionary[AI].Group) << 16 | DICOMDictionary[AI].Element);
}

}  // namespace
}  // namespace vindral
