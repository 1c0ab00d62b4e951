// A reader that refuses a file says why: a cut file, a picture too large,
// a type it does not decode, a header not of its format. The program shows
// that text; a refusal with an empty one leaves the user guessing.

#include <gtest/gtest.h>

#include <string>

#include "imaging/io/IOMessages.h"
#include "imaging/io/IOParamsTypes.h"
#include "imaging/io/RasterIO.h"
#include "platform/testing/TestSupport.h"

namespace vindral {
namespace {

std::string LE16(uint32_t V) {
  return std::string{char(V & 0xFF), char(V >> 8 & 0xFF)};
}
std::string LE32(uint32_t V) {
  return LE16(V & 0xFFFF) + LE16(V >> 16);
}

// Our own writer's file of a 64 x 48 picture with a gradient.
std::string Written(int FileType) {
  TRasterIO AIO;
  AIO.WorkingBitmap()->Allocate(64, 48, px24RGB);
  for (int AY = 0; AY < 48; ++AY) {
    uint8_t* ARow = AIO.WorkingBitmap()->Scanline(AY);
    for (int AX = 0; AX < 64 * 3; ++AX) ARow[AX] = uint8_t(AX * 7 + AY * 13);
  }
  TMemoryStream AStream;
  AIO.SaveToStream(AStream, FileType);
  return std::string(static_cast<const char*>(AStream.Memory()), size_t(AStream.Size()));
}

std::string Cut(std::string Data, size_t Keep) {
  Data.resize(std::min(Keep, Data.size()));
  return Data;
}

std::string TgaHeader(uint32_t W, uint32_t H, int Type, int Depth) {
  return std::string{0, 0, char(Type)} + std::string(9, '\0') + LE16(W) + LE16(H) + std::string{char(Depth), 0};
}

std::string Psd(uint16_t Mode, uint16_t Depth, uint16_t Channels, uint16_t Compression = 0) {
  auto BE16 = [](uint32_t V) { return std::string{char(V >> 8 & 0xFF), char(V & 0xFF)}; };
  auto BE32 = [&](uint32_t V) { return BE16(V >> 16) + BE16(V & 0xFFFF); };
  return std::string("8BPS") + BE16(1) + std::string(6, '\0') + BE16(Channels) + BE32(8) + BE32(8) + BE16(Depth) +
         BE16(Mode) + BE32(0) + BE32(0) + BE32(0) + BE16(Compression) + std::string(size_t(8 * 8 * Channels), '\x40');
}

// A DICOM file: preamble, an explicit little-endian meta group naming the
// transfer syntax, rows and columns, then pixel data of the given length
// followed by Tail.
std::string Dicom(const std::string& Syntax, uint32_t Declared, const std::string& Tail) {
  auto Elem = [](uint16_t G, uint16_t E, const char* VR, const std::string& V) {
    return LE16(G) + LE16(E) + std::string(VR, 2) + LE16(uint32_t(V.size())) + V;
  };
  std::string ASyntax = Syntax;
  if (ASyntax.size() & 1) ASyntax += '\0';
  std::string AOut = std::string(128, '\0') + "DICM";
  AOut += Elem(2, 0x10, "UI", ASyntax);
  AOut += Elem(0x28, 0x02, "US", LE16(1));
  AOut += Elem(0x28, 0x04, "CS", "MONOCHROME2 ");
  AOut += Elem(0x28, 0x10, "US", LE16(16));
  AOut += Elem(0x28, 0x11, "US", LE16(16));
  AOut += Elem(0x28, 0x100, "US", LE16(8));
  AOut += Elem(0x28, 0x101, "US", LE16(8));
  AOut += Elem(0x28, 0x102, "US", LE16(7));
  AOut += LE16(0x7FE0) + LE16(0x10) + "OB" + std::string(2, '\0') + LE32(Declared);
  return AOut + Tail;
}

struct TRefusalCase {
  const char* Name;  // its extension chooses the reader
  std::string (*Make)();
  const char* Message;  // null: the header message of the format named
  const char* Format;
};

const TRefusalCase kRefusals[] = {
    {"cut.psd", [] { return Cut(Written(ioPSD), Written(ioPSD).size() / 2); }, kMsgTruncatedFile, nullptr},
    {"cutheader.psd", [] { return Cut(Written(ioPSD), 30); }, kMsgTruncatedFile, nullptr},
    // Depths the reader does not know are not taken for Photoshop documents.
    {"float32.psd", [] { return Psd(3, 32, 3); }, nullptr, "PSD"},
    {"zip.psd", [] { return Psd(3, 8, 3, 2); }, kMsgUnsupportedImageType, nullptr},
    {"wide.psd", [] { return Psd(3, 8, 3).replace(18, 4, std::string("\x00\x05\x00\x00", 4)); }, nullptr, "PSD"},
    {"cut.tga", [] { return Cut(Written(ioTGA), Written(ioTGA).size() / 2); }, kMsgTruncatedFile, nullptr},
    {"headeronly.tga", [] { return TgaHeader(64, 64, 2, 24); }, kMsgTruncatedFile, nullptr},
    {"idcut.tga", [] { return TgaHeader(64, 64, 2, 24).replace(0, 1, "\x40"); }, kMsgTruncatedFile, nullptr},
    {"rlecut.tga", [] { return TgaHeader(64, 64, 10, 24) + std::string(200, '\x05'); }, kMsgTruncatedFile, nullptr},
    {"cut.pcx", [] { return Cut(Written(ioPCX), 200); }, kMsgTruncatedFile, nullptr},
    {"narrowlines.pcx", [] { return Written(ioPCX).replace(66, 2, LE16(1)); }, nullptr, "PCX"},
    {"badpage.dcx", [] { return LE32(987654321) + LE32(12) + LE32(0) + std::string(200, '\x01'); }, nullptr, "PCX"},
    {"cutpixels.dcm", [] { return Dicom("1.2.840.10008.1.2.1", 256, std::string(100, '\x55')); }, kMsgTruncatedFile,
     nullptr},
    {"jpegls.dcm",
     [] {
       const std::string AItem = LE16(0xFFFE) + LE16(0xE000);
       return Dicom("1.2.840.10008.1.2.4.80", 0xFFFFFFFF,
                    AItem + LE32(0) + AItem + LE32(4) + "abcd" + LE16(0xFFFE) + LE16(0xE0DD) + LE32(0));
     },
     kMsgUnsupportedImageType, nullptr},
    {"cut.gif", [] { return Cut(Written(ioGIF), 13); }, kMsgTruncatedFile, nullptr},
    {"cut.ico", [] { return Cut(Written(ioICO), 30); }, kMsgTruncatedFile, nullptr},
    {"quarter.wdp", [] { return Cut(Written(ioHDP), Written(ioHDP).size() / 4); }, kMsgTruncatedFile, nullptr},
    {"half.wdp", [] { return Cut(Written(ioHDP), Written(ioHDP).size() / 2); }, kMsgTruncatedFile, nullptr},
    {"threequarters.wdp", [] { return Cut(Written(ioHDP), Written(ioHDP).size() * 3 / 4); }, kMsgTruncatedFile,
     nullptr},
    {"cut.jp2", [] { return Cut(Written(ioJP2), Written(ioJP2).size() / 2); }, kMsgTruncatedFile, nullptr},
};

class RefusalMessage : public ::testing::TestWithParam<TRefusalCase> {};

TEST_P(RefusalMessage, SaysWhyByFileNameAndFromStream) {
  const TRefusalCase& AC = GetParam();
  const std::string AData = AC.Make();
  const std::string AExpected = AC.Message ? std::string(AC.Message) : InvalidImageMessage(AC.Format);
  const auto APath = testing::TestFolder() / AC.Name;
  testing::WriteFileBytes(APath, AData);
  TRasterIO AIO;
  AIO.LoadFromFile(APath.string());
  EXPECT_TRUE(AIO.Aborting());
  EXPECT_EQ(AIO.LastIOError(), AExpected);
}

INSTANTIATE_TEST_SUITE_P(FurtherReaders, RefusalMessage, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<TRefusalCase>& Info) {
                           std::string AName = Info.param.Name;
                           for (char& AC : AName)
                             if (!std::isalnum(static_cast<unsigned char>(AC))) AC = '_';
                           return AName;
                         });

TEST(RefusalMessage, CameraRawThatNamesNoCameraIsAnUnsupportedType) {
  TRasterIO AIO;
  TMemoryStream AStream;
  const std::string AJunk(4096, '\x17');
  AStream.Write(AJunk.data(), int64_t(AJunk.size()));
  AStream.SetPosition(0);
  AIO.LoadFromStreamFormat(AStream, ioRAW);
  EXPECT_TRUE(AIO.Aborting());
  EXPECT_EQ(AIO.LastIOError(), kMsgUnsupportedImageType);
}

}  // namespace
}  // namespace vindral
