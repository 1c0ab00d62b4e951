// The camera identification: one synthetic file per row of the camera table
// (in the container that row's cameras use), the Kodak rows, the file-size
// table and the containers' edge cases.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "imaging/formats/raw/CameraRawCodec.h"
#include "imaging/formats/raw/CameraRawIdentify.h"
#include "imaging/formats/raw/tests/RawFixtures.h"
#include "imaging/io/IOParamsVals.h"

using namespace vindral;
using namespace vindral::rawtest;

namespace {

// An example: "A|B|C" gives "A". Without a '|' find returns npos, so substr takes the whole text,
// and an empty list gives an empty name, which FixtureFor tests for.
std::string FirstName(const char* List) {
  const std::string AL(List);
  return AL.substr(0, AL.find('|'));
}

// A TIFF camera file: make, model, a sub-directory with the raw size and
// compression, and the sensor data behind it.
Bytes TiffCamera(const std::string& Make, const std::string& Model, int RawWidth, int RawHeight, int Compression = 1,
                 const std::string& Software = "", bool Big = false) {
  // ALayout.Big picks the byte order: little-endian unless the caller asks otherwise, as the Kodak
  // and other make rows do.
  TTiffLayout ALayout;
  ALayout.Big = Big;
  ALayout.Main = {Ascii(271, Make), Ascii(272, Model)};
  // The software tag is left out when empty, so callers that don't care about it get a file
  // without tag 305. ContainerEdgeCases passes a text to test the refusal by software.
  if (!Software.empty()) ALayout.Main.push_back(Ascii(305, Software));
  TTiffEntry ASub = Long(330, 0);
  ASub.SubIfd = true;
  ALayout.Main.push_back(ASub);
  ALayout.Sub = {Long(256, static_cast<uint32_t>(RawWidth)), Long(257, static_cast<uint32_t>(RawHeight)),
                 Short(259, static_cast<unsigned>(Compression)), Long(273, 0xFFFFFFFF)};
  // The zeros matter: the D100 case with compression 34713 needs zero sample bytes to come out as
  // packed. 4096 bytes are far fewer than a declared size such as 3040 x 2014 needs, which is
  // enough here because the tests look at the identified context, not at decoded rows.
  ALayout.SensorData.assign(4096, 0);
  TWriter AOut;
  WriteTiff(AOut, ALayout);
  return AOut.B;
}

// Record 0x080A holds two zero-terminated texts, the make and then the model with the make in
// front. The tests expect the model back without that make, so "Canon PowerShot G2" must become
// "PowerShot G2".
Bytes CiffCamera(const std::string& Model, int RawWidth, int RawHeight) {
  TWriter AName;
  AName.Text("Canon");
  AName.U8(0);
  AName.Text("Canon " + Model);
  AName.U8(0);
  TWriter ASize;
  // The size record starts with a word that is not part of the size; width and height follow at
  // bytes 2 and 4.
  ASize.U16(0);
  ASize.U16(static_cast<unsigned>(RawWidth));
  ASize.U16(static_cast<unsigned>(RawHeight));
  // The number in record 0x1835 comes back as CanonTable, which ContainerEdgeCases expects to be
  // 1.
  TWriter ATable;
  ATable.U32(1);
  return WriteCiff({{0x300A, {}, {{0x080A, AName.B, {}}, {0x1031, ASize.B, {}}, {0x1835, ATable.B, {}}}}},
                   Bytes(600, 0));
}

// Every number is big-endian and sits at a fixed place: the width at 8 + 4 + 136 = 148, then 12
// bytes of gap after its four, so the height lies at 164. Moving either one makes the reader take
// zeros from the padding.
Bytes PhaseOneCamera(int RawWidth, int RawHeight) {
  TWriter AOut;
  AOut.Big = true;
  AOut.Text("MMMMRawT");
  AOut.U32(0);  // skipped value
  AOut.PadTo(8 + 4 + 136);
  AOut.U32(static_cast<uint32_t>(RawWidth));
  AOut.PadTo(AOut.Size() + 12);
  AOut.U32(static_cast<uint32_t>(RawHeight));
  AOut.PadTo(1024);
  return AOut.B;
}

// The header is a run of 128-byte text records. It carries neither make nor model, so the names
// FixtureFor expects, "Rollei" and "d530flex", have to come from the identification itself.
Bytes RolleiCamera(int RawWidth, int RawHeight) {
  Bytes AOut;
  auto ARecord = [&](const std::string& Text) {
    std::string AR = Text;
    // Padding with zeros to exactly 128 bytes keeps the next record on its boundary; a longer text
    // would be cut to the same length.
    AR.resize(128, '\0');
    AOut.insert(AOut.end(), AR.begin(), AR.end());
  };
  ARecord("HDR=512");
  ARecord("X  =" + std::to_string(RawWidth));
  ARecord("Y  =" + std::to_string(RawHeight));
  ARecord("TX =2");
  ARecord("TY =3");
  ARecord("EOHD");
  AOut.resize(2048, 0);
  // "DSC-Image" must open the file: the first record is that text, then the keys.
  const std::string AHead = "DSC-Image";
  // The opening text gets a full record of its own, which moves the key records to 128 and after;
  // the whole file is 128 + 2048 = 2176 bytes.
  Bytes AFile(AHead.begin(), AHead.end());
  AFile.resize(128, 0);
  AFile.insert(AFile.end(), AOut.begin(), AOut.end());
  return AFile;
}

// Little-endian, with the width at 18 and the height at 22, the same places the "BM" file in
// FixedHeadersOfTheOtherContainers uses. This variant is expected to give the model "RAW", that
// one "BMQ".
Bytes NucoreCamera(int RawWidth, int RawHeight) {
  TWriter AOut;
  AOut.Text("BR");
  AOut.PadTo(10);
  AOut.U32(1024);
  AOut.U32(0);
  AOut.U32(static_cast<uint32_t>(RawWidth));
  AOut.U32(static_cast<uint32_t>(RawHeight));
  AOut.PadTo(2048);
  return AOut.B;
}

// What FixtureFor hands to the row test. An empty File is reported as a missing fixture, an empty
// Model is not compared, and Decoder None means the fixture itself expects no particular decoder.
struct TExpectFixture {
  Bytes File;
  std::string Make, Model;
  TRawDecoder Decoder = TRawDecoder::None;
};

// A 'D' or 'E' must be followed by a digit: "D70" and "E990" pass, while "EOS 10D", "E-10" and
// "DiMAGE 7" don't. The size test comes first so that M[1] is not read from a one-letter name.
bool IsNikonModel(const std::string& M) {
  return (M.size() > 1 && M[0] == 'D' && M[1] >= '0' && M[1] <= '9') ||
         (M.size() > 1 && M[0] == 'E' && M[1] >= '0' && M[1] <= '9');
}

bool IsCanonModel(const std::string& M) {
  // rfind with position 0 can match at the start alone, which makes it a prefix test.
  return M.rfind("PowerShot", 0) == 0 || M.rfind("EOS", 0) == 0;
}

// Builds a file that should reach the given row, choosing the container by the row's rule and, for
// makes and models, by the vendor. The result also carries what identification should report where
// the row itself doesn't say. A new kind of row usually needs a branch here before the table test
// can pass.
TExpectFixture FixtureFor(const TCameraRow& Row) {
  TExpectFixture AF;
  const std::string AModel = FirstName(Row.Model);
  // The raw size falls back in steps: the row's own, else the visible size plus 8 columns or 4
  // rows, else 64 x 48. A row with Width 3000 and no RawWidth gets 3008, so the visible area still
  // fits inside the raw one.
  const int ARw = Row.RawWidth ? Row.RawWidth : (Row.Width ? Row.Width + 8 : 64);
  const int ARh = Row.RawHeight ? Row.RawHeight : (Row.Height ? Row.Height + 4 : 48);
  switch (Row.Rule) {
    case TCameraRule::MakeRawWidth:
      // Canon rows get a CIFF file and every other make here gets a Rollei file. A row of a third
      // make would need its own branch, or the make comparison fails.
      if (std::string(Row.Make) == "Canon") {
        // The raw width is the row's Key, since that is what the rule matches. A row without a
        // model uses "PowerShot S30", so that the file still has a name to report.
        AF.File = CiffCamera(AModel.empty() ? "PowerShot S30" : AModel, Row.Key, 1600);
        AF.Make = "Canon";
        AF.Model = AModel.empty() ? "PowerShot S30" : AModel;
        AF.Decoder = TRawDecoder::CanonCompressed;
      } else {
        AF.File = RolleiCamera(Row.Key, 1200);
        AF.Make = "Rollei";
        AF.Model = "d530flex";
      }
      return AF;
    case TCameraRule::MakeRawHeight:
      // The raw height is the Key here and the width is arbitrary. Model stays empty because this
      // container holds none, and the test then skips that comparison.
      AF.File = PhaseOneCamera(4200, Row.Key);
      AF.Make = "Phase One";
      return AF;
    // The chain has no final else: a make not listed leaves File empty, and the table test reports
    // "no fixture" for it.
    case TCameraRule::Make: {
      const std::string AMake = Row.Make;
      AF.Make = AMake;
      if (AMake == "Phase One") {
        AF.File = PhaseOneCamera(1000, 700);
      } else if (AMake == "Rollei") {
        AF.File = RolleiCamera(640, 480);
        AF.Model = "d530flex";
      } else if (AMake == "SIGMA") {
        AF.File = FoveonCamera("SD9", 2304, 1531);
        AF.Model = "SD9";
      } else if (AMake == "Nucore") {
        AF.File = NucoreCamera(640, 480);
        AF.Model = "RAW";
      } else if (AMake == "Leaf") {
        TTiffLayout ALayout;
        // There is no make or model tag, so "Leaf" has to be concluded from the rest of the
        // directory: the size, 16 bits per sample and a tile offset instead of a strip offset.
        ALayout.Main = {Long(256, 300), Long(257, 200), Short(258, 16), Long(324, 0xFFFFFFFF)};
        ALayout.SensorData.assign(1024, 0);
        TWriter AOut;
        WriteTiff(AOut, ALayout);
        AF.File = AOut.B;
      } else if (AMake == "Sinar") {
        // A Photoshop-style header with height 30 at byte 14 and width 40 at byte 18, big-endian.
        // The exact length of 12582980 bytes belongs to the fixture as much as the header does,
        // because Sinar is among the makes FileSizeTable knows by size.
        TWriter AOut;
        AOut.Big = true;
        AOut.Text("8BPS");
        AOut.PadTo(14);
        AOut.U32(30);
        AOut.U32(40);
        AOut.PadTo(12582980);
        AF.File = AOut.B;
      }
      return AF;
    }
    case TCameraRule::MakeNoCase:
    case TCameraRule::MakeModelPrefix: {
      const std::string AMake = Row.Make;
      // The extra "1" makes the model longer than the row's text, so a rule that compared for
      // equality instead of prefix would fail. Rows that match by make alone take "RD175".
      const std::string AM = Row.Rule == TCameraRule::MakeModelPrefix ? AModel + "1" : "RD175";
      AF.Make = AMake;
      AF.Model = AM;
      // The make is written in front of the model as well, and AF.Model leaves it out, so the row
      // passes only if identification strips it.
      AF.File = TiffCamera(AMake, AMake + " " + AM, ARw, ARh, AMake == "KODAK" ? 1 : 1, "", true);
      if (AMake == "KODAK") AF.Decoder = TRawDecoder::KodakEasy;
      return AF;
    }
    default:
      break;
  }
  // Model rows: the vendor the model belongs to.
  AF.Model = AModel;
  // The added "N" serves the same end for model prefixes: equality would no longer match.
  if (Row.Rule == TCameraRule::ModelPrefix) AF.Model = AModel + "N";
  // A row that names its own decoder skips the vendor branches, because the Nikon and Canon ones
  // expect the decoder that goes with the vendor's container.
  if (IsNikonModel(AF.Model) && Row.Decoder == TRawDecoder::None) {
    AF.Make = "NIKON";
    AF.File = TiffCamera("NIKON CORPORATION", "NIKON " + AF.Model, ARw, ARh);
    AF.Decoder = TRawDecoder::NikonPacked;
  } else if (IsCanonModel(AF.Model) && Row.Decoder == TRawDecoder::None) {
    AF.Make = "Canon";
    AF.File = TiffCamera("Canon", "Canon " + AF.Model, ARw, ARh);
    // A Canon TIFF is expected to use lossless JPEG, unlike the CIFF files above, which use
    // CanonCompressed.
    AF.Decoder = TRawDecoder::LosslessJPEG;
  } else if (AF.Model == "Ixpress") {
    TTiffLayout ALayout;
    // A bare 680 x 680 directory without names: both "Imacon" and "Ixpress" must follow from the
    // size.
    ALayout.Main = {Long(256, 680), Long(257, 680)};
    TWriter AOut;
    WriteTiff(AOut, ALayout);
    AF.File = AOut.B;
    AF.Make = "Imacon";
  } else {
    // This make identifies nothing by itself, as ContainerEdgeCases shows by pairing it with an
    // unknown model, so a match here is the work of the model rule.
    AF.Make = "Tarnwick";
    AF.File = TiffCamera("Tarnwick", AF.Model, ARw, ARh);
  }
  return AF;
}

}  // namespace

// Every row: the file its cameras write is recognised, and the context holds
// what the row says on top of the defaults.
TEST(CameraIdentification, EveryTableRowIdentifiesItsCamera) {
  int AChecked = 0;
  for (const TCameraRow& ARow : CameraTable()) {
    TExpectFixture AF = FixtureFor(ARow);
    SCOPED_TRACE(std::string(ARow.Make) + "/" + ARow.Model + "/" + std::to_string(ARow.Key));
    // Skipping the row also leaves AChecked one short, so the count at the end fails too.
    if (AF.File.empty()) {
      ADD_FAILURE() << "no fixture";
      continue;
    }
    auto AId = Identify(AF.File);
    TRawDecoderContext& C = *AId->C;
    ASSERT_TRUE(AId->Known);
    EXPECT_EQ(C.Make, AF.Make);
    // The order matters: a row that renames the model wins over the name in the file. The three
    // excluded tests may pick another name from the file's content, as with E990 turning into
    // E995.
    if (ARow.SetModel) {
      EXPECT_EQ(C.Model, ARow.SetModel);
    } else if (!AF.Model.empty() && ARow.Extra != TCameraExtra::E990Test && ARow.Extra != TCameraExtra::E2100Test &&
               ARow.Extra != TCameraExtra::MinoltaZ2Test) {
      EXPECT_EQ(C.Model, AF.Model);
    }
    // These rows may end with a decoder other than the one in the row, so neither the row's value
    // nor the fixture's is compared for them.
    const bool ADecoderByExtra = ARow.Extra == TCameraExtra::E2100Test || ARow.MinoltaHeader != -1 ||
                                 ARow.Extra == TCameraExtra::MinoltaZ2Test || ARow.Extra == TCameraExtra::KodakRows;
    // The row's decoder comes before the fixture's, which stands for the vendor default and counts
    // when the row sets none.
    if (ARow.Decoder != TRawDecoder::None && !ADecoderByExtra) {
      EXPECT_EQ(C.Decoder, ARow.Decoder);
    } else if (AF.Decoder != TRawDecoder::None && !ADecoderByExtra) {
      EXPECT_EQ(C.Decoder, AF.Decoder);
    }
    // For rows with a Minolta header the decoder, shift and maximum are fixed and don't come from
    // the row, which is why the Maximum check further down leaves these rows out.
    if (ARow.MinoltaHeader != -1) {
      EXPECT_EQ(C.Decoder, TRawDecoder::Unpacked);
      EXPECT_EQ(C.UnpackedShift, -4);
      EXPECT_EQ(C.Maximum, 15856);
    }
    // For these rows the final height and width are computed or read from the file, so the row's
    // own numbers aren't the expected result.
    const bool AGeometryByExtra = ARow.Extra == TCameraExtra::VisibleRawMinusMargins ||
                                  ARow.Extra == TCameraExtra::E2100Test || ARow.Extra == TCameraExtra::SinarHeader ||
                                  ARow.Extra == TCameraExtra::Sigma;
    if (ARow.Height && !AGeometryByExtra) {
      EXPECT_EQ(C.Height, ARow.Height);
    }
    if (ARow.Width && !AGeometryByExtra) {
      EXPECT_EQ(C.Width, ARow.Width);
    }
    if (ARow.RawWidth) {
      EXPECT_EQ(C.RawWidth, ARow.RawWidth);
    }
    if (ARow.Top >= 0 && ARow.Extra != TCameraExtra::Sigma) {
      EXPECT_EQ(C.TopMargin, ARow.Top);
    }
    if (ARow.Left >= 0 && ARow.Extra != TCameraExtra::Sigma) {
      EXPECT_EQ(C.LeftMargin, ARow.Left);
    }
    // The visible area is what remains after the top and left margins, with nothing taken off the
    // bottom or right. Such a row needs RawHeight, RawWidth and both margins set; an unset margin
    // of -1 would make the expected size one too large.
    if (ARow.Extra == TCameraExtra::VisibleRawMinusMargins) {
      EXPECT_EQ(C.Height, ARow.RawHeight - ARow.Top);
      EXPECT_EQ(C.Width, ARow.RawWidth - ARow.Left);
    }
    // Zero is a real setting, meaning no colour mosaic, so the test is >= 0 and not != 0; -1 is
    // the value for not set.
    if (ARow.Filters >= 0 && ARow.Extra != TCameraExtra::E990Test) {
      EXPECT_EQ(C.Filters, static_cast<uint32_t>(ARow.Filters));
    }
    if (ARow.Colors && ARow.Extra != TCameraExtra::E2100Test) {
      EXPECT_EQ(C.Colors, ARow.Colors);
    }
    if (ARow.Maximum && ARow.MinoltaHeader == -1) {
      EXPECT_EQ(C.Maximum, ARow.Maximum);
    }
    if (ARow.Black >= 0) {
      EXPECT_EQ(C.Black, ARow.Black);
    }
    if (ARow.DataOffset >= 0) {
      EXPECT_EQ(C.DataOffset, ARow.DataOffset);
    }
    if (ARow.YMag) {
      EXPECT_EQ(C.YMag, ARow.YMag);
    }
    const bool AMulByExtra = ARow.Extra == TCameraExtra::E990Test || ARow.Extra == TCameraExtra::E2100Test ||
                             ARow.Extra == TCameraExtra::Sigma;
    // Each multiplier is checked by itself, because a row may set some and leave the others at 0,
    // which means not set.
    for (int AI = 0; AI < 4; ++AI)
      if (ARow.Mul[AI] != 0 && !AMulByExtra) {
        EXPECT_FLOAT_EQ(C.PreMul[AI], ARow.Mul[AI]) << "multiplier " << AI;
      }
    if (ARow.Matrix != TCameraMatrix::None) {
      EXPECT_TRUE(C.UseCoeff);
    }
    if (C.Colors == 4) {
      EXPECT_TRUE(C.UseCoeff);  // the GMCY matrix at least
    }
    ++AChecked;
  }
  // Guards against rows that were skipped inside the loop, so a table that grows without fixtures
  // can't pass unnoticed.
  EXPECT_EQ(AChecked, static_cast<int>(CameraTable().size()));
}

TEST(CameraIdentification, KodakRowsAndDecodersByCompression) {
  for (const TCameraRow& ARow : KodakModelTable()) {
    const std::string AModel = ARow.Model;
    SCOPED_TRACE(AModel);
    // Rows that match the second model text need it in tag 33405, while tag 272 holds a different
    // name. The added " back" checks that a prefix is enough.
    const bool AModel2 = ARow.Rule == TCameraRule::Model2Prefix;
    TTiffLayout ALayout;
    ALayout.Big = true;
    ALayout.Main = {Ascii(271, "KODAK"), Ascii(272, AModel2 ? "ProBack 645" : AModel)};
    if (AModel2) ALayout.Main.push_back(Ascii(33405, AModel + " back"));
    TTiffEntry ASub = Long(330, 0);
    ASub.SubIfd = true;
    ALayout.Main.push_back(ASub);
    ALayout.Sub = {Long(256, 120), Long(257, 80), Short(259, 1), Long(273, 0xFFFFFFFF)};
    ALayout.SensorData.assign(120 * 80, 0);
    TWriter AOut;
    WriteTiff(AOut, ALayout);
    auto AId = Identify(AOut.B);
    ASSERT_TRUE(AId->Known);
    TRawDecoderContext& C = *AId->C;
    EXPECT_EQ(C.Make, "KODAK");
    EXPECT_EQ(C.Decoder, TRawDecoder::KodakEasy);
    // The visible width starts from the raw 120 and the row shifts it: a WidthDelta of -4 would
    // give 116.
    EXPECT_EQ(C.Width, 120 + ARow.WidthDelta);
    if (ARow.Left >= 0) {
      EXPECT_EQ(C.LeftMargin, ARow.Left);
    }
    if (ARow.Black >= 0) {
      EXPECT_EQ(C.Black, ARow.Black);
    }
    // A row without a pattern leaves the Kodak default 0x61616161, while one with 0 must really
    // clear it.
    EXPECT_EQ(C.Filters, ARow.Filters >= 0 ? static_cast<uint32_t>(ARow.Filters) : 0x61616161u);
    if (ARow.Colors) {
      EXPECT_EQ(C.Colors, ARow.Colors);
    }
    EXPECT_EQ(C.UseCMY, ARow.CMY);
    for (int AI = 0; AI < 4; ++AI)
      if (ARow.Mul[AI] != 0) {
        EXPECT_FLOAT_EQ(C.PreMul[AI], ARow.Mul[AI]);
      }
  }
  // The decoder by compression; an unknown compression refuses the file.
  struct {
    int Compression, Photometric;
    TRawDecoder Decoder;
    bool Known;
  } const kCases[] = {{0, 0, TRawDecoder::KodakEasy, true},
                      {7, 0, TRawDecoder::LosslessJPEG, true},
                      {65000, 32803, TRawDecoder::KodakCompressed, true},
                      {65000, 2, TRawDecoder::KodakYUV, true},
                      {32867, 0, TRawDecoder::None, false},
                      {5, 0, TRawDecoder::None, false}};
  for (const auto& AK : kCases) {
    SCOPED_TRACE(AK.Compression);
    TTiffLayout ALayout;
    // The long company name must be shortened to "Kodak", whereas "KODAK" in the loop above stays
    // in capitals.
    ALayout.Main = {Ascii(271, "Eastman Kodak Company"), Ascii(272, "DCS760C")};
    TTiffEntry ASub = Long(330, 0);
    ASub.SubIfd = true;
    ALayout.Main.push_back(ASub);
    // The odd size 121 x 81 is chosen for the YUV case, which must round both up to even numbers,
    // 122 x 82. Compression 65000 appears twice, so the photometric value alone separates
    // KodakCompressed from KodakYUV.
    ALayout.Sub = {Long(256, 121), Long(257, 81), Short(259, static_cast<unsigned>(AK.Compression)),
                   Short(262, static_cast<unsigned>(AK.Photometric)), Long(273, 0xFFFFFFFF)};
    TWriter AOut;
    WriteTiff(AOut, ALayout);
    auto AId = Identify(AOut.B);
    EXPECT_EQ(AId->Known, AK.Known);
    if (!AK.Known) continue;
    EXPECT_EQ(AId->C->Make, "Kodak");
    EXPECT_EQ(AId->C->Decoder, AK.Decoder);
    // YUV data has no colour mosaic, hence the pattern 0.
    if (AK.Decoder == TRawDecoder::KodakYUV) {
      EXPECT_EQ(AId->C->Width, 122);
      EXPECT_EQ(AId->C->Height, 82);
      EXPECT_EQ(AId->C->Filters, 0u);
    }
  }
}

TEST(CameraIdentification, FileSizeTableNamesTheCamera) {
  for (const TFileSizeCamera& ARow : FileSizeTable()) {
    SCOPED_TRACE(ARow.Model);
    // The file has the full size of the row, since size is what the table goes by; the content is
    // zero except where a case below needs more.
    Bytes AFile(static_cast<size_t>(ARow.Size), 0);
    AFile[0] = 0x12;  // no signature of any container
    // Sinar files also need their header: the two 0x10 bytes end at offsets 17 and 21 and give a
    // height and width of 16. The length 22 is explicit because the text holds zero bytes.
    if (std::string(ARow.Make) == "Sinar")
      std::memcpy(AFile.data(), "8BPS\0\0\0\0\0\0\0\0\0\0\0\0\0\x10\0\0\0\x10", 22);
    auto AId = Identify(AFile);
    ASSERT_TRUE(AId->Known);
    TRawDecoderContext& C = *AId->C;
    std::string AMake = ARow.Make;
    if (AMake == "Pentax") AMake = "Pentax";
    EXPECT_EQ(C.Make, AMake);
    if (std::string(ARow.Model) == "E990") {
      EXPECT_EQ(C.Model, "E990");  // 2,000 zero bytes pass the E990 test
      // Fills the 2,000 tested bytes with values from 1 to 251, none of them zero: index 0 gives
      // 1, index 1 gives 8, index 36 gives 2. The same file size must then be taken for an E995
      // with another pattern.
      for (size_t AI = 0; AI < 2000; ++AI) AFile[2383920 + AI] = static_cast<uint8_t>(AI * 7 % 251 + 1);
      auto AE995 = Identify(AFile);
      ASSERT_TRUE(AE995->Known);
      EXPECT_EQ(AE995->C->Model, "E995");
      EXPECT_EQ(AE995->C->Filters, 0xE1E1E1E1u);
    } else if (std::string(ARow.Model) == "E2100") {
      // A file of the E2100's size filled with zeros is told apart by its content and comes out as
      // the E2500.
      EXPECT_EQ(C.Model, "E2500");
    } else if (*ARow.Model) {
      EXPECT_EQ(C.Model, ARow.Model);
    }
  }
}

TEST(CameraIdentification, ContainerEdgeCases) {
  // Software "Adobe": the file is refused.
  EXPECT_FALSE(Identify(TiffCamera("NIKON CORPORATION", "NIKON D70", 3040, 2014, 1, "Adobe Photoshop"))->Known);
  // The same file with another software text is accepted, which pins the refusal above on the text
  // and not on the rest of the file.
  EXPECT_TRUE(Identify(TiffCamera("NIKON CORPORATION", "NIKON D70", 3040, 2014, 1, "Ver.1.00"))->Known);
  // A Nikon file without a raw size is not a raw file.
  {
    TTiffLayout ALayout;
    ALayout.Main = {Ascii(271, "NIKON CORPORATION"), Ascii(272, "NIKON D70")};
    TWriter AOut;
    WriteTiff(AOut, ALayout);
    EXPECT_FALSE(Identify(AOut.B)->Known);
  }
  // D100 with compression 34713 and zero sample bytes: packed, width + 3.
  {
    // The name is written with a trailing space and must come back without it. The raw width grows
    // from 3034 to 3040 while the visible one becomes 3037.
    auto AId = Identify(TiffCamera("NIKON CORPORATION", "NIKON D100 ", 3034, 2024, 34713));
    ASSERT_TRUE(AId->Known);
    EXPECT_EQ(AId->C->Decoder, TRawDecoder::NikonPacked);
    EXPECT_EQ(AId->C->Width, 3037);
    EXPECT_EQ(AId->C->RawWidth, 3040);
    EXPECT_EQ(AId->C->Model, "D100");
  }
  // A camera the table does not know: refused, and the probe says so with
  // the position unchanged.
  {
    Bytes AFile = TiffCamera("Tarnwick", "Unknown 1", 64, 48);
    EXPECT_FALSE(Identify(AFile)->Known);
    TPxMemStream AStream(AFile.data(), static_cast<int64_t>(AFile.size()));
    // Starting at 3 and not at 0 tells a restored position from a plain rewind.
    AStream.SetPosition(3);
    EXPECT_FALSE(IdentifiesCameraRaw(AStream));
    EXPECT_EQ(AStream.Position(), 3);
  }
  // Phase One: an odd top margin takes the other pattern.
  {
    auto AId = Identify(PhaseOneCamera(3100, 2060));
    ASSERT_TRUE(AId->Known);
    EXPECT_EQ(AId->C->TopMargin, 5);
    EXPECT_EQ(AId->C->Filters, 0x94949494u);
    // The two calls differ in raw size: height 2060 leads to top margin 5 and the pattern
    // 0x94949494, height 4128 to 0x49494949.
    auto AEven = Identify(PhaseOneCamera(4200, 4128));
    ASSERT_TRUE(AEven->Known);
    EXPECT_EQ(AEven->C->Filters, 0x49494949u);
  }
  // A CRW heap: make, model without its make, the table number of 0x1835.
  {
    auto AId = Identify(CiffCamera("PowerShot G2", 2376, 1728));
    ASSERT_TRUE(AId->Known);
    EXPECT_EQ(AId->C->Make, "Canon");
    EXPECT_EQ(AId->C->Model, "PowerShot G2");
    EXPECT_EQ(AId->C->CanonTable, 1);
    EXPECT_EQ(AId->C->Decoder, TRawDecoder::CanonCompressed);
  }
  // MRW: the TIFF at 48 gives make and model, the header size and balance;
  // a zero denominator leaves the camera balance unusable (red -1).
  struct TMrwCase {
    // Red comes from 512 / 256 = 2 and blue from 384 / 256 = 1.5. With the third value 0 both must
    // become -1, not just the one that would divide by it.
    unsigned Wb[4];
    float Red, Blue;
  } const kMrw[] = {{{512, 256, 256, 384}, 2.0f, 1.5f}, {{512, 256, 0, 384}, -1.0f, -1.0f}};
  for (const TMrwCase& AMrw : kMrw) {
    TWriter AOut;
    AOut.Big = true;
    AOut.U8(0);
    AOut.Text("MRM");
    // Stores 48, and the expected data offset is 48 + 8 = 56.
    AOut.U32(40 + 8);  // data offset - 8
    AOut.PadTo(12);
    AOut.U32(0);  // skip 0 + 4
    AOut.PadTo(20);
    AOut.U16(0);
    AOut.U16(0);
    AOut.U16(480);  // raw height at 24
    AOut.U16(640);  // raw width at 26
    AOut.PadTo(36);
    for (unsigned AV : AMrw.Wb) AOut.U16(AV);  // the four balance values after the second skip
    // The embedded TIFF has to begin at exactly 48. The balance values occupy 36 to 43, so four
    // bytes of padding are left.
    AOut.PadTo(48);
    TTiffLayout ALayout;
    ALayout.Big = true;
    ALayout.Main = {Ascii(271, "Minolta Co., Ltd."), Ascii(272, "DiMAGE 7")};
    TWriter ATiff;
    WriteTiff(ATiff, ALayout);
    AOut.B.insert(AOut.B.end(), ATiff.B.begin(), ATiff.B.end());
    AOut.PadTo(4096);
    auto AId = Identify(AOut.B);
    ASSERT_TRUE(AId->Known);
    EXPECT_EQ(AId->C->Make, "Minolta");
    EXPECT_EQ(AId->C->Model, "DiMAGE 7");
    EXPECT_EQ(AId->C->RawWidth, 640);
    EXPECT_EQ(AId->C->DataOffset, 56);
    EXPECT_FLOAT_EQ(AId->C->CamRed, AMrw.Red);
    EXPECT_FLOAT_EQ(AId->C->CamBlue, AMrw.Blue);
  }
}

TEST(CameraIdentification, FourColourRGBSplitsTheGreens) {
  auto AId = Identify(TiffCamera("NIKON CORPORATION", "NIKON D70", 3040, 2014), true);
  ASSERT_TRUE(AId->Known);
  // A colour index takes two bits of the pattern. Nibble 6 is 01 10, green and blue; setting its
  // upper pair to 11 makes that green colour 3. Nibble 1 is 00 01, red and green, and keeps green
  // as colour 1. The greens of the two kinds of row thus become separate colours.
  EXPECT_EQ(AId->C->Colors, 4);
  // 0x16161616: the nibble 6 becomes 14, 1 stays.
  EXPECT_EQ(AId->C->Filters, 0x1E1E1E1Eu);
  // The new fourth colour is still green, so it must start with the multiplier of colour 1.
  EXPECT_FLOAT_EQ(AId->C->PreMul[3], AId->C->PreMul[1]);
}

// The fixed headers of the other containers.
TEST(CameraIdentification, FixedHeadersOfTheOtherContainers) {
  struct TCase {
    const char* Name;
    Bytes File;
    const char* Make;
    const char* Model;
  };
  std::vector<TCase> ACases;
  {
    // JPEG with EXIF: the TIFF at 12 when the byte after the first segment is not 0xFF.
    TWriter ATiff;
    TTiffLayout ALayout;
    TTiffEntry AStrip{273, 4, 2, 0, Bytes(8, 0xFF)};
    ALayout.Main = {Ascii(271, "OLYMPUS OPTICAL CO.,LTD"), Ascii(272, "E-10"), Long(256, 32), Long(257, 24), AStrip};
    ALayout.SensorData.assign(32 * 24 * 2, 1);
    TWriter AOut;
    AOut.Big = true;
    AOut.U16(0xFFD8);
    AOut.U16(0xFFE1);
    AOut.U16(0);
    // The explicit length keeps the two zero bytes, which a plain literal would lose; they bring
    // the TIFF to offset 12.
    AOut.Text(std::string("Exif\0\0", 6));
    WriteTiff(AOut, ALayout);
    // The segment length is big-endian while the TIFF inside is little-endian, so the byte order
    // is set again before the length is patched in.
    AOut.Big = true;
    // Counted from offset 4, this length ends at Size + 2, beyond the end of the file, so no 0xFF
    // can follow the segment. It must fit in 16 bits, which the small sensor data of 1,536 bytes
    // allows.
    AOut.Put16At(4, static_cast<unsigned>(AOut.Size() - 4 + 2));
    ACases.push_back({"JPEG with EXIF", AOut.B, "OLYMPUS", "E-10"});
  }
  {
    TWriter AOut;
    AOut.Text("BM");
    AOut.PadTo(10);
    AOut.U32(0);
    AOut.U32(0);
    AOut.U32(640);
    AOut.U32(480);
    AOut.PadTo(38);
    AOut.U32(2834);
    AOut.U32(2834);
    AOut.PadTo(8192);
    ACases.push_back({"Nucore BM", AOut.B, "Nucore", "BMQ"});
  }
  {
    Bytes AFile(8192, 0);
    std::memcpy(AFile.data() + 25, "ARECOYK", 7);
    ACases.push_back({"ARECOYK", AFile, "CONTAX", "N DIGITAL"});
  }
  {
    TWriter AOut;
    AOut.Big = true;
    AOut.Text("FUJIFILM");
    AOut.PadTo(84);
    // The TIFF begins at 200, which is 188 + 12; changing this value or the padding to 200 alone
    // breaks the link between them.
    AOut.U32(188);
    AOut.PadTo(100);
    AOut.U32(4096);
    AOut.PadTo(200);
    TTiffLayout ALayout;
    ALayout.Big = true;
    ALayout.Main = {Ascii(271, "FUJIFILM"), Ascii(272, "FinePix S7000")};
    WriteTiff(AOut, ALayout);
    ACases.push_back({"FUJIFILM", AOut.B, "FUJIFILM", "FinePix S7000"});
  }
  ACases.push_back({"FOVb", FoveonCamera("SD10", 1152, 763), "SIGMA", "SD10"});
  for (const TCase& AK : ACases) {
    SCOPED_TRACE(AK.Name);
    auto AId = Identify(AK.File);
    ASSERT_TRUE(AId->Known);
    EXPECT_EQ(AId->C->Make, AK.Make);
    EXPECT_EQ(AId->C->Model, AK.Model);
  }
  // The Foveon rows: margins by raw size, the SD10's stronger red and blue.
  auto AId = Identify(FoveonCamera("SD10", 1152, 763));
  // Of the 763 raw rows 756 stay visible: 2 are cut at the top and 5 at the bottom. Of the 1152
  // columns 1136 stay, with 8 cut on each side.
  EXPECT_EQ(AId->C->Height, 756);
  EXPECT_EQ(AId->C->TopMargin, 2);
  EXPECT_EQ(AId->C->Width, 1136);
  EXPECT_EQ(AId->C->LeftMargin, 8);
  // The SD10 multiplies the red of the Foveon row by a further 2.07, giving about 2.44.
  EXPECT_FLOAT_EQ(AId->C->PreMul[0], 1.179f * 2.07f);
  EXPECT_EQ(AId->C->Filters, 0u);
  EXPECT_TRUE(AId->C->IsFoveon);
  EXPECT_EQ(AId->C->FujiLayout, false);
}

namespace {

// A Nikon TIFF whose maker note holds its own TIFF header ("Nikon", zero,
// version) and one directory of Entries (tag, type, value); their data
// follow the directory, so a value of 0 names the note's data.
Bytes NikonWithNote(const std::string& Model, const std::vector<std::array<uint32_t, 3>>& Entries, const Bytes& Data) {
  TWriter ANote;
  ANote.Text("Nikon");
  ANote.U8(0);
  ANote.U16(0x1002);
  ANote.U16(0);
  ANote.Text("II");
  // Offsets inside the note count from its "II", ten bytes after the start of the note, not from
  // the start of the file.
  ANote.U16(42);
  ANote.U32(8);
  ANote.U16(static_cast<unsigned>(Entries.size()));
  // The data begins behind the 8-byte header, the entry count, the 12-byte entries and the 4-byte
  // link to the next directory: 26 for a single entry.
  const uint32_t AData = static_cast<uint32_t>(8 + 2 + 12 * Entries.size() + 4);
  for (const auto& AE : Entries) {
    ANote.U16(AE[0]);
    ANote.U16(AE[1]);
    ANote.U32(1);
    // A value of type 3 is stored in the entry itself; the other types store an offset, here AData
    // plus the given value.
    ANote.U32(AE[1] == 3 ? AE[2] : AData + AE[2]);
  }
  ANote.U32(0);
  ANote.B.insert(ANote.B.end(), Data.begin(), Data.end());
  TTiffLayout ALayout;
  ALayout.Main = {Ascii(271, "NIKON CORPORATION"), Ascii(272, Model)};
  TTiffEntry ASub = Long(330, 0);
  ASub.SubIfd = true;
  ALayout.Main.push_back(ASub);
  ALayout.Sub = {Long(256, 3040), Long(257, 2014), Short(259, 1), Long(273, 0xFFFFFFFF)};
  ALayout.MakerNote = ANote.B;
  ALayout.SensorData.assign(4096, 0);
  TWriter AOut;
  WriteTiff(AOut, ALayout);
  return AOut.B;
}

// The values follow At zero bytes, so Words16({512, 384}, 72) puts 512 at byte 72 and 384 at 74.
// This lets a case place its numbers where a given model keeps them.
Bytes Words16(std::initializer_list<unsigned> Values, size_t At = 0) {
  TWriter AOut;
  AOut.PadTo(At);
  for (unsigned AV : Values) AOut.U16(AV);
  return AOut.B;
}

Bytes Words32(std::initializer_list<uint32_t> Values) {
  TWriter AOut;
  for (uint32_t AV : Values) AOut.U32(AV);
  return AOut.B;
}

// A CRW file of the model with a white-balance index (record 0x102A) and
// the 0x10A9 table, whose entry Index holds the four values.
Bytes CiffWithBalance(const std::string& Model, int Wbi, int Index, std::array<unsigned, 4> Values) {
  TWriter AName;
  AName.Text("Canon");
  AName.U8(0);
  AName.Text(Model);
  AName.U8(0);
  TWriter ASize;
  ASize.U16(0);
  ASize.U16(2376);
  ASize.U16(1728);
  TWriter ASettings;
  // The white-balance index sits at byte 14 of its record.
  ASettings.PadTo(14);
  ASettings.U16(static_cast<unsigned>(Wbi));
  TWriter ABalance;
  // The table has 2 leading bytes and then 8 bytes for each entry: entry 2 starts at 18 and entry
  // 12 at 98. The final padding makes room for 16 entries, so Index must stay below 16.
  ABalance.PadTo(2 + static_cast<size_t>(Index) * 8);
  for (unsigned AV : Values) ABalance.U16(AV);
  ABalance.PadTo(2 + 16 * 8);
  return WriteCiff(
      {{0x300A,
        {},
        {{0x080A, AName.B, {}}, {0x1031, ASize.B, {}}, {0x102A, ASettings.B, {}}, {0x10A9, ABalance.B, {}}}}},
      Bytes(600, 0));
}

}  // namespace

// The camera white balance of the Nikon maker note and of the CRW record
// 0x10A9: red and blue as ratios of file values in the documented order; a
// zero denominator leaves the balance unusable (red -1), never infinite.
TEST(CameraIdentification, CameraBalanceOfNikonNotesAndCiffRecords) {
  struct TCase {
    const char* Name;
    Bytes File;
    float Red, Blue;  // Blue is not checked when Red is -1
  };
  // The order of the values differs by source. Tag 12 holds two fractions, 512 / 256 and 300 /
  // 200. The D2H stores red, green, green, blue: 600 / 300 and 500 / 400; the D70 puts blue third,
  // with the same result. The D100 and tags 4119 and 4120 have no green beside them and divide by
  // 256: 640 / 256 = 2.5. Record 0x10A9 gives 500 / 250 and 450 / 300.
  const TCase kCases[] = {
      {"tag 12", NikonWithNote("NIKON D70", {{12, 5, 0}}, Words32({512, 256, 300, 200})), 2.0f, 1.5f},
      {"tag 12, zero", NikonWithNote("NIKON D70", {{12, 5, 0}}, Words32({512, 0, 300, 200})), -1, 0},
      {"tag 12, zero blue", NikonWithNote("NIKON D70", {{12, 5, 0}}, Words32({512, 256, 300, 0})), -1, 0},
      {"tag 151, D2H", NikonWithNote("NIKON D2H", {{151, 7, 0}}, Words16({600, 300, 400, 500}, 10)), 2.0f, 1.25f},
      {"tag 151, D2H zero", NikonWithNote("NIKON D2H", {{151, 7, 0}}, Words16({600, 300, 0, 500}, 10)), -1, 0},
      {"tag 151, D70", NikonWithNote("NIKON D70", {{151, 7, 0}}, Words16({600, 300, 500, 400}, 20)), 2.0f, 1.25f},
      {"tag 151, D70 zero", NikonWithNote("NIKON D70", {{151, 7, 0}}, Words16({600, 0, 500, 400}, 20)), -1, 0},
      {"tag 151, D100", NikonWithNote("NIKON D100 ", {{151, 7, 0}}, Words16({512, 384}, 72)), 2.0f, 1.5f},
      {"tags 4119, 4120", NikonWithNote("NIKON D70", {{4119, 3, 640}, {4120, 3, 320}}, {}), 2.5f, 1.25f},
      {"0x10A9", CiffWithBalance("Canon EOS 300D DIGITAL", 2, 2, {500, 250, 300, 450}), 2.0f, 1.5f},
      {"0x10A9, zero", CiffWithBalance("Canon EOS 300D DIGITAL", 2, 2, {500, 0, 300, 450}), -1, 0},
      {"0x10A9, zero blue", CiffWithBalance("Canon EOS 300D DIGITAL", 2, 2, {500, 250, 0, 450}), -1, 0},
      // The EOS 10D maps its index (2 -> 3, 9 -> 8); one the map does not
      // know keeps its place.
      {"0x10A9, 10D", CiffWithBalance("Canon EOS 10D", 2, 3, {500, 250, 300, 450}), 2.0f, 1.5f},
      {"0x10A9, 10D last", CiffWithBalance("Canon EOS 10D", 9, 8, {500, 250, 300, 450}), 2.0f, 1.5f},
      {"0x10A9, 10D beyond", CiffWithBalance("Canon EOS 10D", 12, 12, {500, 250, 300, 450}), 2.0f, 1.5f},
  };
  for (const TCase& ACase : kCases) {
    SCOPED_TRACE(ACase.Name);
    auto AId = Identify(ACase.File);
    TRawDecoderContext& C = *AId->C;
    // An infinite ratio from a zero denominator would spread into every developed pixel, so both
    // values are checked for it, also where blue is not compared.
    EXPECT_TRUE(std::isfinite(C.CamRed) && std::isfinite(C.CamBlue));
    EXPECT_FLOAT_EQ(C.CamRed, ACase.Red);
    if (ACase.Red != -1) {
      EXPECT_FLOAT_EQ(C.CamBlue, ACase.Blue);
    }
  }
}

// A CRW sub-heap whose record names the heap itself: the identification
// and the metadata reader each walk it once and end.
TEST(CameraIdentification, CiffSubHeapAtItselfEnds) {
  TWriter AHeap;
  AHeap.Text("Canon");
  AHeap.U8(0);
  AHeap.Text("Canon PowerShot G2");
  AHeap.U8(0);
  const uint32_t ANameSize = static_cast<uint32_t>(AHeap.Size());
  // The 25 bytes of names are rounded up to 26, so the size record begins at an even offset.
  AHeap.PadTo((AHeap.Size() + 1) & ~size_t{1});
  const uint32_t ASizeAt = static_cast<uint32_t>(AHeap.Size());
  AHeap.U16(0);
  AHeap.U16(2376);
  AHeap.U16(1728);
  const uint32_t ATable = static_cast<uint32_t>(AHeap.Size());
  // Two bytes of record count, three records of 10 bytes each and a last 4-byte offset follow the
  // data: 32 + 2 + 30 + 4 = 68.
  const uint32_t AHeapSize = ATable + 2 + 3 * 10 + 4;
  AHeap.U16(3);
  for (const std::array<uint32_t, 3>& ARecord :
       {std::array<uint32_t, 3>{0x300A, AHeapSize, 0}, {0x080A, ANameSize, 0}, {0x1031, 6, ASizeAt}}) {
    AHeap.U16(ARecord[0]);
    AHeap.U32(ARecord[1]);
    AHeap.U32(ARecord[2]);
  }
  // The heap ends with the offset of its record table, from which a reader finds the records.
  AHeap.U32(ATable);
  ASSERT_EQ(AHeap.Size(), AHeapSize);
  Bytes AFile = WriteCiff({});
  // Keeps the 26 bytes in front of the heap and drops whatever WriteCiff put behind them, so the
  // hand-made heap takes that place and runs to the end of the file.
  AFile.resize(26);
  AFile.insert(AFile.end(), AHeap.B.begin(), AHeap.B.end());
  auto AId = Identify(AFile);
  EXPECT_EQ(AId->C->Make, "Canon");
  EXPECT_EQ(AId->C->Model, "PowerShot G2");
  EXPECT_EQ(AId->C->RawWidth, 2376);
  TPxMemStream AStream(AFile.data(), static_cast<int64_t>(AFile.size()));
  TIOParamsVals AParams;
  // The metadata reader returns false for this file but still fills in the names it met. It keeps
  // the make inside the model text, unlike the identification above.
  EXPECT_FALSE(ReadCameraRawInfo(AStream, AParams));
  EXPECT_EQ(AParams.EXIF_Make, "Canon");
  EXPECT_EQ(AParams.EXIF_Model, "Canon PowerShot G2");
}
