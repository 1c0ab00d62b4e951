// Frames of AVI videos and other media files, and the image count of a file.

#include "imaging/io/FileFormats.h"
#include "imaging/io/IOMessages.h"
#include "imaging/io/RasterIO.h"

namespace vindral {

struct TRasterIO::TMediaState {};

void TRasterIO::TMediaStateFree::operator()(TMediaState* State) const {
  delete State;
}

int TRasterIO::OpenAVIFile(const std::string& FileName) {
  CloseAVIFile();
  FParams->AVI_FrameCount = 0;
  FParams->FileName = FileName;
  FParams->FileType = 0;
  SetAborting(true);
  return 0;
}

void TRasterIO::LoadAVIFrame(int FrameIndex) {
  (void)FrameIndex;
  DoFinishWork();
}

void TRasterIO::CloseAVIFile() {
  FAVI.reset();
}

int TRasterIO::OpenMediaFile(const std::string& FileName) {
  (void)FileName;
  CloseMediaFile();
  SetAborting(true);
  return 0;
}

void TRasterIO::LoadMediaFileFrame(int Index) {
  (void)Index;
}

void TRasterIO::CloseMediaFile() {
  FMedia.reset();
}

bool TRasterIO::IsMediaFileOpen() const {
  return FMedia != nullptr;
}

int TRasterIO::GetFileTypeOfExt(const std::string& Ext) {
  const TPxFileFormatInfo* AInfo = GetFileFormatInfoByExt(Ext);
  return AInfo ? AInfo->FileType : 0;
}

int TRasterIO::GetImageCountOfFile(const std::string& FileName) {
  (void)FileName;
  return 0;
}

}  // namespace vindral
