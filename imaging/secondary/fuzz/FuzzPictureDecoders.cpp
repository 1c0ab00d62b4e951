// Fuzz target of the picture readers' decoders: the first byte picks a
// decoder, the second its setting, the next two the unpacked size; the
// rest is the packed data, decoded as one block and then in two halves.
#include <algorithm>
#include <cstddef>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include "imaging/secondary/GraphicCompression.h"
#include "imaging/secondary/GraphicKit.h"

namespace {

using namespace vindral;

std::unique_ptr<TDecoder> MakeDecoder(int Kind, int Setting, int Width, TImageProperties& Properties) {
  switch (Kind % 15) {
    case 0:
      return std::make_unique<TTargaRLEDecoder>(8 * (1 + Setting % 4));
    case 1:
      return std::make_unique<TTIFFLZWDecoder>();
    case 2:
      return std::make_unique<TPackbitsRLEDecoder>();
    case 3:
      return std::make_unique<TPCXRLEDecoder>();
    case 4:
      return std::make_unique<TSGIRLEDecoder>(Setting & 1 ? 16 : 8);
    case 5:
      return std::make_unique<TCUTRLEDecoder>();
    case 6:
      return std::make_unique<TPSPRLEDecoder>();
    case 7:
      return std::make_unique<TGIFLZWDecoder>(2 + Setting % 7);
    case 8:
      return std::make_unique<TRLADecoder>();
    case 9:
      return std::make_unique<TCCITTFax3Decoder>(Setting & 6, (Setting & 1) != 0, (Setting & 8) != 0, Width);
    case 10:
      return std::make_unique<TCCITTMHDecoder>(Setting & 6, (Setting & 1) != 0, (Setting & 8) != 0, Width);
    case 11:
      return std::make_unique<TLZ77Decoder>(Setting & 1 ? 4 : 2, (Setting & 2) != 0);
    case 12:
      Properties.Width = Width, Properties.Height = 1 + Setting % 16;
      Properties.SamplesPerPixel = Setting & 32 ? 3 : 1, Properties.BitsPerSample = 8;
      if (Setting & 64) Properties.YCbCrSubSampling = {2, 2};
      return std::make_unique<TTIFFJPEGDecoder>(&Properties);
    default:
      return std::make_unique<TThunderDecoder>(Width);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  if (ASize < 4) return 0;
  const int AKind = AData[0], ASetting = AData[1];
  const int AUnpacked = 1 + ((AData[2] << 8 | AData[3]) & 0x3FFF);
  const std::vector<uint8_t> APacked(AData + 4, AData + ASize);
  for (int APass = 0; APass < 2; ++APass) {
    TImageProperties AProperties;
    std::unique_ptr<TDecoder> ADecoder = MakeDecoder(AKind, ASetting, std::max(1, AUnpacked / 2), AProperties);
    // Room for the largest unit a decoder counts in (Targa pixels of four bytes).
    std::vector<uint8_t> AOut(static_cast<size_t>(AUnpacked) * 4);
    try {
      ADecoder->BeginDecoding();
      const size_t AN = APacked.size();
      const std::vector<std::pair<size_t, size_t>> ABlocks =
          APass == 0 ? std::vector<std::pair<size_t, size_t>>{{0, AN}}
                     : std::vector<std::pair<size_t, size_t>>{{0, AN / 2}, {AN / 2, AN}};
      for (const auto& [AStart, AEnd] : ABlocks) {
        // Each block gets its own copy so reading past it is caught.
        std::vector<uint8_t> ABlock(APacked.begin() + static_cast<std::ptrdiff_t>(AStart),
                                    APacked.begin() + static_cast<std::ptrdiff_t>(AEnd));
        const uint8_t* AS = ABlock.data();
        uint8_t* AD = AOut.data();
        ADecoder->DecodeBlock(AS, AD, static_cast<int>(ABlock.size()), AUnpacked);
      }
      ADecoder->EndDecoding();
    } catch (const std::exception&) {
      // Refusing bad data is the expected way out.
    }
  }
  return 0;
}
