#include "imaging/io/FormatDetection.h"

#include <cstring>

#include "imaging/io/BuiltInFormats.h"
#include "imaging/io/CodecTable.h"
#include "imaging/io/FileFormats.h"
#include "imaging/io/FormatProbes.h"
#include "imaging/io/IOParamsTypes.h"
#include "imaging/model/PxStreams.h"
#include "imaging/model/PxSystemHelpers.h"

namespace vindral {

namespace {

// The text of the first K bytes: up to, not including, the first zero byte.
std::string LeadingText(const uint8_t* Bytes, size_t K) {
  size_t AN = 0;
  while (AN < K && Bytes[AN]) ++AN;
  return std::string(reinterpret_cast<const char*>(Bytes), AN);
}

// The header checks of the chain: N bytes at P, only when the stream is
// larger than N.
int HeaderCheck(TStream& Stream, int64_t P, int64_t S) {
  uint8_t AB[128];
  auto ARead = [&](int64_t N) {
    if (S <= N) return false;
    Stream.Seek(P, soBeginning);
    std::memset(AB, 0, sizeof AB);
    bool Ok = Stream.Read(AB, N) == N;
    Stream.Seek(P, soBeginning);
    return Ok;
  };
  if (ARead(12) && LeadingText(AB, 5) == "JFIF") return ioJPEG;  // behind a 12-byte stream header
  if (ARead(13) && AB[0] == 'G' && AB[1] == 'I' && AB[2] == 'F') return ioGIF;
  if (ARead(12) && LeadingText(AB, 5) == "PCX2") return ioPCX;
  if (ARead(4) && LeadingText(AB, 4) == "PCX") return ioPCX;  // the older 4-byte tag
  if (ARead(14) && (AB[0] | AB[1] << 8) == 19778) return ioBMP;
  if (ARead(128) && AB[0] == 10 && AB[1] <= 5) return ioPCX;
  if (ARead(12) && LeadingText(AB, 5) == "TIFF") return ioTIFF;
  return ioUnknown;
}

// The content tests of the built-in format table in their order: those
// before the registry's recognisers (Late false) or after them.
int ProbeChain(TStream& Stream, int64_t P, bool Late) {
  for (const TPxBuiltInFormat* ARow : DetectionChain()) {
    if ((ARow->DetectOrder >= kDetectAfterRecognisers) != Late) continue;
    Stream.Seek(P, soBeginning);
    if (ARow->Probe ? ARow->Probe(Stream) : BuiltInCodecDetects(ARow->FileType, ARow->FileType, Stream))
      return ARow->FileType;
  }
  return ioUnknown;
}

template <class F>
int CountInFile(const std::string& FileName, F&& Count) {
  TPxWideFileStream AFile(FileName, fmOpenRead | fmShareDenyWrite);
  return Count(AFile);
}

}  // namespace

int DetectStreamFormat(TStream& Stream) {
  int64_t AP = 0;
  try {
    AP = Stream.Position();
  } catch (...) {
    return ioUnknown;
  }
  int AId = ioUnknown;
  try {
    const int64_t AS = Stream.Size();
    AId = HeaderCheck(Stream, AP, AS);
    if (AId == ioUnknown) AId = ProbeChain(Stream, AP, false);
    if (AId == ioUnknown) {
      for (auto& [fileType, recognise] : FileFormatRecognisers()) {
        Stream.Seek(AP, soBeginning);
        if (recognise(Stream, fileType)) {
          AId = fileType;
          break;
        }
      }
    }
    if (AId == ioUnknown) AId = ProbeChain(Stream, AP, true);
  } catch (...) {
    // A failing test leaves the id found so far.
  }
  try {
    Stream.Seek(AP, soBeginning);
  } catch (...) {
  }
  return AId;
}

int FindFileFormat(const std::string& FileName, bool VerifyExtension) {
  if (FileName.empty() || !PxFileExistsW(FileName)) return ioUnknown;
  int AContent = ioUnknown;
  try {
    TPxWideFileStream AFile(FileName, fmOpenRead | fmShareDenyWrite);
    AContent = DetectStreamFormat(AFile);
  } catch (...) {
    return ioUnknown;
  }
  const TPxFileFormatInfo* AEntry = GetFileFormatInfoByExt(ExtractFileExtLower(FileName, false));
  if (AEntry && AEntry->FileType == ioRAW && AContent == ioTIFF)
    AContent = ioRAW;  // many raw formats are TIFF-structured
  if (AEntry && !AEntry->BuiltIn) return AEntry->FileType;
  if (VerifyExtension && AContent != ioUnknown) {
    if (!AEntry) return ioUnknown;
    // Icons and cursors look alike: either extension takes either content.
    auto IconLike = [](int Id) { return Id == ioICO || Id == ioCUR; };
    if (IconLike(AContent) && IconLike(AEntry->FileType)) return AEntry->FileType;
    return AContent == AEntry->FileType ? AContent : ioUnknown;
  }
  return AContent;
}

int CountGIFFileImages(const std::string& FileName) {
  try {
    return CountInFile(FileName, [](TStream& S) { return CountGIFImages(S); });
  } catch (...) {
    return 0;
  }
}

int CountTIFFFilePages(const std::string& FileName) {
  return CountInFile(FileName, [](TStream& S) { return BuiltInCodecImageCount(ioTIFF, S); });
}

int CountDCXFilePages(const std::string& FileName) {
  return CountInFile(FileName, [](TStream& S) { return CountDCXPages(S); });
}

int CountICOFileImages(const std::string& FileName) {
  return CountInFile(FileName, [](TStream& S) { return ICOImageCount(S); });
}

}  // namespace vindral
