/*
 * Reads and writes the portable bitmap, graymap and pixmap formats P1 to P6. The reader parses a
 * text header token by token, settles pixel format and scaling from the magic and maximum value,
 * then fills the bitmap row by row. The writer chooses one binary layout from Params and the
 * bitmap's pixel format, converts a copy where needed, and emits P4, P5 or P6. Both work through a
 * buffered stream over the caller's stream and report trouble through the Progress abort flag or
 * warnings. A small codec class at the end hands the I/O component's jobs to these two functions.
 */
#include "imaging/formats/PXMCodec.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/text/CodePages.h"
#include "imaging/codec/ImageCodec.h"
#include "imaging/formats/BitmapContent.h"
#include "imaging/formats/CodecHelpers.h"
#include "imaging/io/ColorConvertRow.h"
#include "imaging/io/FormatProbes.h"
#include "imaging/model/PxStreams.h"

namespace vindral {

namespace {

// A token as a number; Default when it is none.
int64_t TokenValue(const std::string& Token, int64_t Default) {
  // Eighteen digits stay below the int64_t limit of about 9.2e18, so the loop below cannot
  // overflow. A sign is not a digit, so "-5" gives Default as well.
  if (Token.empty() || Token.size() > 18) return Default;
  int64_t AV = 0;
  for (char AC : Token) {
    if (AC < '0' || AC > '9') return Default;
    AV = AV * 10 + (AC - '0');
  }
  return AV;
}

// Scales a sample of 0..Max to 0..Top, truncating; values above Max count as Max.
inline uint32_t Scale(int64_t Value, int64_t Max, uint32_t Top) {
  if (Value >= Max) return Top;
  if (Value <= 0) return 0;
  // Reached only with 0 < Value < Max, so Max is never zero here. Value 500 of 1000 with Top 255
  // gives 127500 / 1000 = 127.
  return static_cast<uint32_t>(Value * Top / Max);
}

}  // namespace

void ReadPXMStream(TStream& Stream, TPxBitmap& Bitmap, TIOParamsVals& Params, bool ParamsOnly,
                   const TProgressRec& Progress) {
  // The buffer reads ahead of what has been parsed, so each way out sets Stream back to
  // AIn.Position().
  TPxBufferedReadStream AIn(Stream, 65536, false);
  Params.PXM_Comments.clear();
  std::string AMagic;
  int64_t AWidth = -1, AHeight = -1, MaxValue = -1;
  int Step = 0;  // header tokens read after the magic
  bool Complete = false;
  while (!Complete && AIn.Position() < AIn.Size()) {
    const std::string AToken = PNMReadToken(AIn);
    if (AToken.empty()) break;
    // Comments may stand before the magic or between header fields; they are collected without
    // advancing Step.
    if (AToken[0] == '#') {
      Params.PXM_Comments.push_back(Windows1252ToUtf8(AToken.substr(1)));
      continue;
    }
    if (AMagic.empty()) {
      AMagic = AToken;
      // The bitmap formats carry no maximum value in the header, so it is preset here and their
      // header ends with the height: "P4 8 2" is complete, while "P5 8 2" still waits for a fourth
      // token.
      if (AMagic == "P1" || AMagic == "P4") MaxValue = 1;
      continue;
    }
    // A token that is no number becomes -1, which the size check or the maximum value check below
    // refuses.
    const int64_t AV = TokenValue(AToken, -1);
    if (Step == 0) {
      AWidth = AV;
    } else if (Step == 1) {
      AHeight = AV;
      Complete = AMagic == "P1" || AMagic == "P4";
    } else {
      MaxValue = AV;
      Complete = true;
    }
    ++Step;
  }
  auto AFail = [&] {
    Progress.SetAborting();
    Stream.SetPosition(AIn.Position());
  };
  // The upper bounds are tested while the sizes are still 64-bit, because the casts to int below
  // would cut larger values.
  if (!Complete || AWidth <= 0 || AHeight <= 0 || AWidth > INT32_MAX || AHeight > INT32_MAX) return AFail();
  Params.FreeColorMap();
  Params.Width = Params.OriginalWidth = static_cast<int>(AWidth);
  Params.Height = Params.OriginalHeight = static_cast<int>(AHeight);
  Params.SetDpiX(DefaultDPIX);
  Params.SetDpiY(DefaultDPIY);
  const double APercentPerRow = 100.0 / AHeight;

  const bool ANative = Params.IsNativePixelFormat;
  // Above 255 a binary sample takes two bytes instead of one.
  const bool Wide = MaxValue > 255;
  TPxPixelFormat AFormat;
  int ABits, ASamples;
  if (AMagic == "P1" || AMagic == "P4") {
    AFormat = px1g, ABits = 1, ASamples = 1;
  } else if (AMagic == "P2") {
    AFormat = px24RGB, ABits = 8, ASamples = 1;
  } else if (AMagic == "P3") {
    AFormat = px24RGB, ABits = 8, ASamples = 3;
  } else if (AMagic == "P5") {
    // Sixteen bits survive only when the caller asks for native formats; otherwise wide samples
    // are scaled down to 24-bit RGB.
    AFormat = Wide && ANative ? px16g : px24RGB, ABits = Wide ? 16 : 8, ASamples = 1;
  } else if (AMagic == "P6") {
    AFormat = Wide && ANative ? pxRGB48 : px24RGB, ABits = Wide ? 16 : 8, ASamples = 3;
  } else {
    return AFail();
  }
  // A maximum value of 0 has no samples to scale.
  if (MaxValue < 1 || MaxValue > 65535) return AFail();
  // These describe the file, not the bitmap: a P2 file reports one sample per pixel although it is
  // decoded to px24RGB. The writer later picks its layout from the same two fields.
  Params.BitsPerSample = ABits;
  Params.SamplesPerPixel = ASamples;
  if (ParamsOnly) {
    Stream.SetPosition(AIn.Position());
    return;
  }
  const bool AText = AMagic == "P1" || AMagic == "P2" || AMagic == "P3";
  // The order matters: Allocate runs only after both checks on the declared size have passed.
  if (!PixelCountAllowed(Progress, AWidth, AHeight) ||
      !PixelMemoryFitsData(AWidth, AHeight, PixelFormatBits[AFormat], BytesLeft(AIn), AText ? 4 : 3) ||
      !Bitmap.Allocate(static_cast<int>(AWidth), static_cast<int>(AHeight), AFormat))
    return AFail();

  const int AW = static_cast<int>(AWidth), AH = static_cast<int>(AHeight);
  const int ASampleBytes = Wide ? 2 : 1;
  std::vector<uint8_t> ARow(static_cast<size_t>(AW) * ASamples * ASampleBytes + 8, 0);
  for (int AY = 0; AY < AH && !Progress.Aborting(); ++AY) {
    uint8_t* ALine = Bitmap.Scanline(AY);
    if (AMagic == "P1") {
      int AX = 0;
      while (AX < AW) {
        // Read byte by byte rather than by token, since the digits need no separators: "0110" is
        // four pixels.
        const int AC = AIn.ReadByte();
        if (AC < 0) break;
        // "0" is white, "1" black; everything else is passed over.
        if (AC == '0' || AC == '1') SetBit(ALine, AX++, AC == '0');
      }
    } else if (AMagic == "P4") {
      // Rows are padded to whole bytes, so a width of 10 takes 2. The file has 1 for black and
      // px1g has 1 for white, hence the inversion.
      const int64_t AN = (AW + 7) / 8;
      AIn.Read(ALine, AN);
      for (int64_t AI = 0; AI < AN; ++AI) ALine[AI] = static_cast<uint8_t>(~ALine[AI]);
    } else if (AText) {
      auto* AOut = reinterpret_cast<TRGB*>(ALine);
      for (int AX = 0; AX < AW; ++AX) {
        uint8_t Rgb[3];
        for (int AS = 0; AS < ASamples; ++AS)
          Rgb[AS] = static_cast<uint8_t>(Scale(TokenValue(PNMReadToken(AIn), 0), MaxValue, 255));
        AOut[AX] = ASamples == 1 ? TRGB{Rgb[0], Rgb[0], Rgb[0]} : TRGB{Rgb[2], Rgb[1], Rgb[0]};
      }
    } else {
      const int64_t ABytes = static_cast<int64_t>(AW) * ASamples * ASampleBytes;
      // A failed read counts as zero bytes. ARow still holds the previous row, so the missing tail
      // is cleared to keep old samples from showing up again.
      const int64_t Got = std::max<int64_t>(AIn.Read(ARow.data(), ABytes), 0);
      if (Got < ABytes) {
        std::fill(ARow.begin() + Got, ARow.end(), 0);
        Progress.Warn(kMsgTruncatedFile);
      }
      // Two-byte samples have the high byte first: 0x12 0x34 is 0x1234.
      auto Sample = [&](int64_t AI) -> int64_t { return Wide ? (ARow[2 * AI] << 8 | ARow[2 * AI + 1]) : ARow[AI]; };
      if (AFormat == px16g) {
        auto* AOut = reinterpret_cast<uint16_t*>(ALine);
        // With a maximum of 1023, sample 512 becomes 512 * 65535 / 1023 = 32799.
        for (int AX = 0; AX < AW; ++AX) AOut[AX] = static_cast<uint16_t>(Scale(Sample(AX), MaxValue, 65535));
      } else if (AFormat == pxRGB48) {
        auto* AOut = reinterpret_cast<TRGB48*>(ALine);
        for (int AX = 0; AX < AW; ++AX)
          AOut[AX] = TRGB48{static_cast<uint16_t>(Scale(Sample(3 * AX), MaxValue, 65535)),
                            static_cast<uint16_t>(Scale(Sample(3 * AX + 1), MaxValue, 65535)),
                            static_cast<uint16_t>(Scale(Sample(3 * AX + 2), MaxValue, 65535))};
      } else if (ASamples == 1) {
        auto* AOut = reinterpret_cast<TRGB*>(ALine);
        for (int AX = 0; AX < AW; ++AX) {
          const auto AV = static_cast<uint8_t>(Scale(Sample(AX), MaxValue, 255));
          AOut[AX] = TRGB{AV, AV, AV};
        }
      } else if (MaxValue == 255) {
        // Nothing to scale at 255, so red and blue only change places: the file stores red first,
        // TRGB blue first.
        for (int AX = 0; AX < AW; ++AX) {
          ALine[3 * AX] = ARow[3 * AX + 2];
          ALine[3 * AX + 1] = ARow[3 * AX + 1];
          ALine[3 * AX + 2] = ARow[3 * AX];
        }
      } else {
        auto* AOut = reinterpret_cast<TRGB*>(ALine);
        for (int AX = 0; AX < AW; ++AX)
          AOut[AX] = TRGB{static_cast<uint8_t>(Scale(Sample(3 * AX + 2), MaxValue, 255)),
                          static_cast<uint8_t>(Scale(Sample(3 * AX + 1), MaxValue, 255)),
                          static_cast<uint8_t>(Scale(Sample(3 * AX), MaxValue, 255))};
      }
    }
    ReportPercent(Progress, static_cast<int>((AY + 1) * APercentPerRow));
    // Running out of data before the last row is a warning, not an abort, and the rows read so far
    // are kept. Data that ends exactly with the last row does not warn here.
    if (AIn.Remaining() <= 0 && AY + 1 < AH) {
      Progress.Warn(kMsgTruncatedFile);
      break;
    }
  }
  Stream.SetPosition(AIn.Position());
}

void WritePXMStream(TStream& Stream, TPxBitmap& Bitmap, TIOParamsVals& Params, const TProgressRec& Progress) {
  const int AW = Bitmap.Width(), AH = Bitmap.Height();
  std::string Comments;
  // Comments go between the magic and the width, each on its own line: "P6 \n# hello\n640 480
  // 255\n".
  for (const std::string& ALine : Params.PXM_Comments) Comments += "\n# " + Utf8ToWindows1252(ALine) + "\n";
  const TPxPixelFormat AFormat = Bitmap.PixelFormat();
  std::unique_ptr<TPxBitmap> ATemp;
  TPxBitmap* ASource = &Bitmap;
  // Converts a copy, so the caller's bitmap keeps its format. ATemp owns that copy and must live
  // as long as ASource is used.
  auto ConvertedTo = [&](TPxPixelFormat F) {
    if (ASource->PixelFormat() == F) return;
    ATemp = std::make_unique<TPxBitmap>();
    ATemp->Assign(Bitmap);
    ATemp->SetPixelFormat(F);
    ASource = ATemp.get();
  };
  enum { kBilevel, kGray8, kGray16, kWords, kWords48, kBytes } AKind;
  // The order decides: a px1g bitmap becomes P4 whatever Params say, and a request for one 8-bit
  // sample wins over a 16-bit bitmap. Only a 24-bit bitmap is widened on request; a pxRGB48 one
  // that gets this far keeps its 16 bits.
  if ((Params.BitsPerSample == 1 && Params.SamplesPerPixel == 1) || AFormat == px1g) {
    AKind = kBilevel;
    ConvertedTo(px1g);
  } else if (Params.BitsPerSample == 8 && Params.SamplesPerPixel == 1) {
    AKind = kGray8;
    ConvertedTo(px24RGB);
  } else if (Params.BitsPerSample == 16 && Params.SamplesPerPixel == 3 && AFormat == px24RGB) {
    AKind = kWords;
  } else if (AFormat == pxRGB48) {
    AKind = kWords48;
  } else if (AFormat == px16g) {
    AKind = kGray16;
  } else {
    AKind = kBytes;
    ConvertedTo(px24RGB);
  }
  const char* AMagic = AKind == kBilevel ? "P4 " : AKind == kGray8 || AKind == kGray16 ? "P5 " : "P6 ";
  const char* MaxPart = AKind == kBilevel ? "" : AKind == kGray8 || AKind == kBytes ? " 255" : " 65535";
  const std::string AHeader = AMagic + Comments + std::to_string(AW) + " " + std::to_string(AH) + MaxPart + "\n";
  TPxBufferedWriteStream AOut(Stream, 65536);
  CodecWrite(AOut, Progress, AHeader.data(), static_cast<int64_t>(AHeader.size()));
  const double APercentPerRow = AH > 0 ? 100.0 / AH : 0;
  // Six bytes per pixel covers the widest layout, three samples of two bytes.
  std::vector<uint8_t> ARow(static_cast<size_t>(AW) * 6 + 8);
  for (int AY = 0; AY < AH && !Progress.Aborting(); ++AY) {
    const uint8_t* ALine = ASource->Scanline(AY);
    int64_t AN = 0;
    switch (AKind) {
      case kBilevel:
        AN = (AW + 7) / 8;
        // Back to 1 for black. For width 10 the mask below is 0xFF00 >> 2, cut to 0xC0, which
        // keeps the top two bits. A width divisible by 8 must skip it, as the mask would be 0 and
        // wipe the last byte.
        for (int64_t AI = 0; AI < AN; ++AI) ARow[AI] = static_cast<uint8_t>(~ALine[AI]);
        // Bits past the width stay 0.
        if (AW & 7) ARow[AN - 1] &= static_cast<uint8_t>(0xFF00 >> (AW & 7));
        break;
      case kGray8:
        // Through the image's colour profiles when colour management is on.
        ColorConvertProc(const_cast<uint8_t*>(ALine), 1, ARow.data(), &Params, AW, 5);
        AN = AW;
        break;
      case kGray16:
        for (int AX = 0; AX < AW; ++AX) {
          const uint16_t AV = reinterpret_cast<const uint16_t*>(ALine)[AX];
          ARow[2 * AX] = static_cast<uint8_t>(AV >> 8);
          ARow[2 * AX + 1] = static_cast<uint8_t>(AV);
        }
        AN = 2 * static_cast<int64_t>(AW);
        break;
      case kWords:
        for (int AX = 0; AX < AW; ++AX)
          for (int AC = 0; AC < 3; ++AC) {
            // 2 - AC turns blue-first pixels into the red-first order of the file.
            const uint8_t AV = ALine[3 * AX + 2 - AC];
            // The same byte twice maps the full range: 255 becomes 65535 and 128 becomes 32896.
            ARow[6 * AX + 2 * AC] = ARow[6 * AX + 2 * AC + 1] = AV;  // v * 257
          }
        AN = 6 * static_cast<int64_t>(AW);
        break;
      case kWords48:
        for (int AX = 0; AX < AW; ++AX) {
          const TRGB48 AC = reinterpret_cast<const TRGB48*>(ALine)[AX];
          const uint16_t AV[3] = {AC.r, AC.g, AC.b};
          for (int AK = 0; AK < 3; ++AK) {
            ARow[6 * AX + 2 * AK] = static_cast<uint8_t>(AV[AK] >> 8);
            ARow[6 * AX + 2 * AK + 1] = static_cast<uint8_t>(AV[AK]);
          }
        }
        AN = 6 * static_cast<int64_t>(AW);
        break;
      case kBytes:
        for (int AX = 0; AX < AW; ++AX) {
          ARow[3 * AX] = ALine[3 * AX + 2];
          ARow[3 * AX + 1] = ALine[3 * AX + 1];
          ARow[3 * AX + 2] = ALine[3 * AX];
        }
        AN = 3 * static_cast<int64_t>(AW);
        break;
    }
    CodecWrite(AOut, Progress, ARow.data(), AN);
    ReportPercent(Progress, static_cast<int>((AY + 1) * APercentPerRow));
  }
  // The last rows may still sit in the buffer, so a failure to write them shows up only here.
  if (!AOut.Flush()) Progress.SetAborting();
}

// ---- the codec of the I/O component ---------------------------------------------

namespace {

// Keeps no state of its own; everything a read or write needs comes in with the job.
class TPXMCodec : public TPxImageCodec {
 public:
  TPXMCodec() : TPxImageCodec(ioPXM) {}
  bool CanWrite() const override { return true; }
  // Files keep 48-bit colour; streams get 24 bits.
  bool TakesPixelFormat(TPxPixelFormat Format, bool ToFile) const override {
    return Format == px24RGB || Format == px1g || (Format == pxRGB48 && ToFile);
  }
  // One sample is gray here, and a one-bit file is a bitmap whatever the samples say.
  void KeepBitmapContent(TPxBitmap& Bitmap, TIOParamsVals& Params) const override {
    // Other settings do not lead the writer to a gray or one-bit layout by way of Params, so there
    // is nothing to correct.
    if (Params.SamplesPerPixel != 1 && Params.BitsPerSample != 1) return;
    // When the content is not gray, Params change to three 8-bit samples, so a px24RGB bitmap is
    // written as P6 instead of losing its colours in P5 or P4.
    if (!KeepColoursOfOneBit(Bitmap, Params).Gray) Params.SamplesPerPixel = 3, Params.BitsPerSample = 8;
  }
  void Read(TPxReadJob& Job) override {
    // Job.Bitmap must point to a bitmap even for a ParamsOnly job, although the reader then leaves
    // it untouched.
    ReadPXMStream(Job.Stream, *Job.Bitmap, Job.Params, Job.ParamsOnly, Job.Progress);
  }
  void Write(TPxWriteJob& Job) override { WritePXMStream(Job.Stream, Job.Bitmap, Job.Params, Job.Progress); }
};

}  // namespace

std::unique_ptr<TPxImageCodec> NewPXMCodec() {
  return std::make_unique<TPXMCodec>();
}

}  // namespace vindral
