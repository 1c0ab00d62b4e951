#pragma once
// The decompressors of the secondary picture readers, one class per scheme.
// A reader creates the decoder its file names, calls BeginDecoding, then
// DecodeBlock once per strip, row or chunk, and EndDecoding. No decoder reads
// more than PackedSize bytes of Source nor writes more than UnpackedSize
// bytes of Dest (pixels for Targa); truncated or corrupt data ends a decoder
// quietly with what it produced.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"

namespace vindral {

class EGraphicCompression : public Exception {
 public:
  using Exception::Exception;
  std::string ClassName() const override { return "EGraphicCompression"; }
};

// The windowing library's silent abort: leaves a load without a message.
class EAbort : public Exception {
 public:
  using Exception::Exception;
  std::string ClassName() const override { return "EAbort"; }
};

[[noreturn]] void RaiseCompressionError(const std::string& Message);

// Warnings of the decoders (the JPEG data of a strip ending early) go to the
// program's error log through this handler; no library code opens a window.
using TGraphicWarningHandler = std::function<void(const std::string& Caption, const std::string& Text)>;
void SetGraphicWarningHandler(TGraphicWarningHandler Handler);
void ShowGraphicWarning(const std::string& Text);

class TDecoder {
 public:
  virtual ~TDecoder() = default;
  virtual void DecodeBlock(const uint8_t*& Source, uint8_t*& Dest, int PackedSize, int UnpackedSize) = 0;
  virtual void EndDecoding() {}
  virtual void BeginDecoding() {}
  virtual void EncodeBlock(const uint8_t* /*Source*/, uint8_t* /*Dest*/, uint32_t /*Count*/, uint32_t& BytesStored) {
    BytesStored = 0;
  }
  virtual void BeginEncoding() {}
  virtual void EndEncoding() {}
};

class TTargaRLEDecoder : public TDecoder {
 public:
  explicit TTargaRLEDecoder(int ColorDepth) : FColorDepth(ColorDepth) {}
  // UnpackedSize counts pixels; Source is advanced past the packets read.
  void DecodeBlock(const uint8_t*& Source, uint8_t*& Dest, int PackedSize, int UnpackedSize) override;
  // Count pixels into Dest, which must hold 2 × Count pixels.
  void EncodeBlock(const uint8_t* Source, uint8_t* Dest, uint32_t Count, uint32_t& BytesStored) override;

 private:
  int FColorDepth;
};

class TTIFFLZWDecoder : public TDecoder {
 public:
  void DecodeBlock(const uint8_t*& Source, uint8_t*& Dest, int PackedSize, int UnpackedSize) override;
};

class TPackbitsRLEDecoder : public TDecoder {
 public:
  void DecodeBlock(const uint8_t*& Source, uint8_t*& Dest, int PackedSize, int UnpackedSize) override;
};

class TPCXRLEDecoder : public TDecoder {
 public:
  void DecodeBlock(const uint8_t*& Source, uint8_t*& Dest, int PackedSize, int UnpackedSize) override;
};

class TSGIRLEDecoder : public TDecoder {
 public:
  explicit TSGIRLEDecoder(int SampleSize) : FSampleSize(SampleSize) {}
  // A row ends at a packet of count 0; UnpackedSize counts samples.
  void DecodeBlock(const uint8_t*& Source, uint8_t*& Dest, int PackedSize, int UnpackedSize) override;

 private:
  int FSampleSize;
};

class TCUTRLEDecoder : public TDecoder {
 public:
  // Source is left just past the row's terminating 0.
  void DecodeBlock(const uint8_t*& Source, uint8_t*& Dest, int PackedSize, int UnpackedSize) override;
};

class TPSPRLEDecoder : public TDecoder {
 public:
  void DecodeBlock(const uint8_t*& Source, uint8_t*& Dest, int PackedSize, int UnpackedSize) override;
};

class TGIFLZWDecoder : public TDecoder {
 public:
  explicit TGIFLZWDecoder(int InitialCodeSize) : FInitialCodeSize(InitialCodeSize) {}
  void DecodeBlock(const uint8_t*& Source, uint8_t*& Dest, int PackedSize, int UnpackedSize) override;

 private:
  int FInitialCodeSize;
};

class TRLADecoder : public TDecoder {
 public:
  void DecodeBlock(const uint8_t*& Source, uint8_t*& Dest, int PackedSize, int UnpackedSize) override;
};

class TCCITTDecoder : public TDecoder {
 public:
  TCCITTDecoder(uint32_t Options, bool SwapBits, bool WordAligned, int Width);

 protected:
  struct TState {
    int32_t Child[2] = {0, 0};
    int32_t Run = -1;
  };
  using TStateArray = std::vector<TState>;
  // A run of the colour: -1 when the source ends before a code completes.
  int ReadRun(const TStateArray& Tree);
  void WriteRun(int Run, bool Black);
  bool NextBit(int& Bit);
  void StartBlock(const uint8_t* Source, int PackedSize, uint8_t* Dest, int UnpackedSize);

  uint32_t FOptions;
  bool FSwapBits, FWordAligned;
  int FWidth;
  TStateArray FWhiteStates, FBlackStates;
  // Reader and writer positions of the block being decoded.
  const uint8_t* FSource = nullptr;
  int FPackedSize = 0, FSourceByte = 0, FSourceBit = 8;
  std::vector<uint8_t> FSwapped;
  uint8_t* FDest = nullptr;
  int FUnpackedSize = 0, FDestBit = 0, FRemaining = 0;
};

class TCCITTFax3Decoder : public TCCITTDecoder {
 public:
  using TCCITTDecoder::TCCITTDecoder;
  void DecodeBlock(const uint8_t*& Source, uint8_t*& Dest, int PackedSize, int UnpackedSize) override;
};

class TCCITTMHDecoder : public TCCITTDecoder {
 public:
  using TCCITTDecoder::TCCITTDecoder;
  void DecodeBlock(const uint8_t*& Source, uint8_t*& Dest, int PackedSize, int UnpackedSize) override;
};

class TLZ77Decoder : public TDecoder {
 public:
  TLZ77Decoder(int FlushMode, bool AutoReset);
  ~TLZ77Decoder() override;
  void BeginDecoding() override;
  void EndDecoding() override;
  // Source and Dest come back at the stream's next input and output bytes.
  void DecodeBlock(const uint8_t*& Source, uint8_t*& Dest, int PackedSize, int UnpackedSize) override;
  uint32_t InputLeft() const;
  uint32_t OutputLeft() const;
  // The last inflate result (0 running, 1 stream end, negative: error).
  int ZLibResult() const { return FZLibResult; }

 private:
  struct TStream;
  std::unique_ptr<TStream> FStream;
  int FFlushMode;
  bool FAutoReset;
  bool FStarted = false;
  int FZLibResult = 0;
};

struct TImageProperties;

class TTIFFJPEGDecoder : public TDecoder {
 public:
  explicit TTIFFJPEGDecoder(TImageProperties* Properties);
  ~TTIFFJPEGDecoder() override;
  void BeginDecoding() override;
  void EndDecoding() override;
  void DecodeBlock(const uint8_t*& Source, uint8_t*& Dest, int PackedSize, int UnpackedSize) override;

 private:
  struct TState;
  TImageProperties* FProperties;
  std::unique_ptr<TState> FState;
};

class TThunderDecoder : public TDecoder {
 public:
  explicit TThunderDecoder(int Width) : FWidth(Width) {}
  void DecodeBlock(const uint8_t*& Source, uint8_t*& Dest, int PackedSize, int UnpackedSize) override;

 private:
  int FWidth;
};

class TPCDDecoder : public TDecoder {
 public:
  explicit TPCDDecoder(TStream& Stream) : FStream(Stream) {}
  // Source: three plane pointers (luma, first and second chroma) of
  // PlaneSize bytes each; PackedSize the row length, UnpackedSize the row at
  // which decoding stops.
  void DecodeBlock(const uint8_t*& Source, uint8_t*& Dest, int PackedSize, int UnpackedSize) override;
  // The bytes each plane holds; rows beyond it are not touched.
  size_t PlaneSize = 0;

 private:
  TStream& FStream;
};

}  // namespace vindral
