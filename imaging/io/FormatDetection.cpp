#include "imaging/io/FormatDetection.h"

#include <cstring>

#include "imaging/io/FileFormats.h"
#include "imaging/io/FormatProbes.h"
#include "imaging/io/IOParamsTypes.h"
#include "imaging/io/ImageCodec.h"
#include "imaging/model/PxStreams.h"
#include "imaging/model/PxSystemHelpers.h"

namespace vindral {

namespace {

// The text of the first K bytes: up to, not including, the first zero byte.
std::string LeadingText(const uint8_t* Bytes, size_t K) {
  size_t n = 0;
  while (n < K && Bytes[n]) ++n;
  return std::string(reinterpret_cast<const char*>(Bytes), n);
}

// The header checks of the chain: N bytes at P, only when the stream is
// larger than N.
int HeaderCheck(TStream& Stream, int64_t P, int64_t S) {
  uint8_t b[128];
  auto read = [&](int64_t N) {
    if (S <= N) return false;
    Stream.Seek(P, soBeginning);
    std::memset(b, 0, sizeof b);
    bool ok = Stream.Read(b, N) == N;
    Stream.Seek(P, soBeginning);
    return ok;
  };
  if (read(12) && LeadingText(b, 5) == "JFIF") return ioJPEG;  // behind a 12-byte stream header
  if (read(13) && b[0] == 'G' && b[1] == 'I' && b[2] == 'F') return ioGIF;
  if (read(12) && LeadingText(b, 5) == "PCX2") return ioPCX;
  if (read(4) && LeadingText(b, 4) == "PCX") return ioPCX;  // the older 4-byte tag
  if (read(14) && (b[0] | b[1] << 8) == 19778) return ioBMP;
  if (read(128) && b[0] == 10 && b[1] <= 5) return ioPCX;
  if (read(12) && LeadingText(b, 5) == "TIFF") return ioTIFF;
  return ioUnknown;
}

int RecogniserChain(TStream& Stream, int64_t P, int64_t S) {
  auto at = [&](bool (*Test)(TStream&)) {
    Stream.Seek(P, soBeginning);
    return Test(Stream);
  };
  auto tiff = [&](int ContentType) {
    Stream.Seek(P, soBeginning);
    return BuiltInCodecDetects(ioTIFF, ContentType, Stream);
  };
  if (tiff(ioHDP)) return ioHDP;
  if (tiff(ioTIFF)) return ioTIFF;
  if (S > 8 && at(IsPNGStream)) return ioPNG;
  if (at(DetectDICOM)) return ioDICOM;
  if (at(TryICO)) return ioICO;
  if (at(TryCUR)) return ioCUR;
  if (at(DetectTGA)) return ioTGA;
  if (at(TryPXM)) return ioPXM;
  if (at(DetectJP2)) return ioJP2;
  if (at(DetectJ2K)) return ioJ2K;
  if (at(IsAVIStream)) return ioAVI;
  if (at(DetectDCX)) return ioDCX;
  if (at(TryWMF)) return ioWMF;
  if (at(TryEMF)) return ioEMF;
  if (at(DetectPSD)) return ioPSD;
  if (at(IsVectorObjectsStream)) return ioIEV;
  if (at(IsLayersStream)) return ioLYR;
  if (at(IsLayersAndObjectsStream)) return ioALL;
  Stream.Seek(P, soBeginning);
  if (BuiltInCodecDetects(ioJPEG, ioJPEG, Stream)) return ioJPEG;
  return ioUnknown;
}

template <class F>
int CountInFile(const std::string& FileName, F&& Count) {
  TPxWideFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
  return Count(file);
}

}  // namespace

int DetectStreamFormat(TStream& Stream) {
  int64_t p = 0;
  try {
    p = Stream.Position();
  } catch (...) {
    return ioUnknown;
  }
  int id = ioUnknown;
  try {
    const int64_t s = Stream.Size();
    id = HeaderCheck(Stream, p, s);
    if (id == ioUnknown) id = RecogniserChain(Stream, p, s);
    if (id == ioUnknown) {
      for (auto& [fileType, recognise] : FileFormatRecognisers()) {
        Stream.Seek(p, soBeginning);
        if (recognise(Stream, fileType)) {
          id = fileType;
          break;
        }
      }
    }
    if (id == ioUnknown) {
      Stream.Seek(p, soBeginning);
      if (DetectCameraRaw(Stream)) id = ioRAW;
    }
  } catch (...) {
    // A failing test leaves the id found so far.
  }
  try {
    Stream.Seek(p, soBeginning);
  } catch (...) {
  }
  return id;
}

int FindFileFormat(const std::string& FileName, bool VerifyExtension) {
  if (FileName.empty() || !PxFileExistsW(FileName)) return ioUnknown;
  int content = ioUnknown;
  try {
    TPxWideFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
    content = DetectStreamFormat(file);
  } catch (...) {
    return ioUnknown;
  }
  const TPxFileFormatInfo* entry = GetFileFormatInfoByExt(ExtractFileExtLower(FileName, false));
  if (entry && entry->FileType == ioRAW && content == ioTIFF) content = ioRAW;  // many raw formats are TIFF-structured
  if (entry && !entry->BuiltIn) return entry->FileType;
  if (VerifyExtension && content != ioUnknown) {
    if (!entry) return ioUnknown;
    // Icons and cursors look alike: either extension takes either content.
    auto iconLike = [](int Id) { return Id == ioICO || Id == ioCUR; };
    if (iconLike(content) && iconLike(entry->FileType)) return entry->FileType;
    return content == entry->FileType ? content : ioUnknown;
  }
  return content;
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
