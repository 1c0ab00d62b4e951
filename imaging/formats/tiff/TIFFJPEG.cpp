#include "imaging/formats/tiff/TIFFJPEG.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include <jpeglib.h>

namespace vindral {

namespace {

struct TErrorManager {
  jpeg_error_mgr Base;
  std::jmp_buf Jump;
};

void ErrorExit(j_common_ptr Info) {
  auto* AErr = reinterpret_cast<TErrorManager*>(Info->err);
  std::longjmp(AErr->Jump, 1);
}
void SilentMessage(j_common_ptr, int) {}
void SilentOutput(j_common_ptr) {}

void SetUpErrors(TErrorManager& Err) {
  jpeg_std_error(&Err.Base);
  Err.Base.error_exit = ErrorExit;
  Err.Base.emit_message = SilentMessage;
  Err.Base.output_message = SilentOutput;
}

// Reading from a memory block with the tables in front: libjpeg reads the
// tables-only stream first, then the image stream from the same source.
struct TMemorySource {
  jpeg_source_mgr Base;
  const uint8_t* Data;
  size_t Size;
};

void InitSource(j_decompress_ptr) {}
boolean FillInput(j_decompress_ptr Info) {
  // Past the end: a fake EOI so the library ends cleanly.
  static const JOCTET Eoi[2] = {0xFF, JPEG_EOI};
  Info->src->next_input_byte = Eoi;
  Info->src->bytes_in_buffer = 2;
  return TRUE;
}
void SkipInput(j_decompress_ptr Info, long Count) {
  if (Count <= 0) return;
  jpeg_source_mgr* ASrc = Info->src;
  if (static_cast<size_t>(Count) > ASrc->bytes_in_buffer) {
    FillInput(Info);
  } else {
    ASrc->next_input_byte += Count;
    ASrc->bytes_in_buffer -= static_cast<size_t>(Count);
  }
}
void TermSource(j_decompress_ptr) {}

void UseMemory(j_decompress_ptr Info, TMemorySource& Src, const uint8_t* Data, size_t Size) {
  Src.Data = Data;
  Src.Size = Size;
  Src.Base.init_source = InitSource;
  Src.Base.fill_input_buffer = FillInput;
  Src.Base.skip_input_data = SkipInput;
  Src.Base.resync_to_restart = jpeg_resync_to_restart;
  Src.Base.term_source = TermSource;
  Src.Base.next_input_byte = Data;
  Src.Base.bytes_in_buffer = Size;
  Info->src = &Src.Base;
}

// Decoding state kept outside the setjmp frame.
struct TDecodeJob {
  jpeg_decompress_struct Info;
  TErrorManager Err;
  TMemorySource TablesSrc, ImageSrc;
  bool Created = false;
};

bool RunDecode(TDecodeJob& Job, const uint8_t* Data, size_t Size, const std::string& Tables, int Photometric,
               int MaxRows, TTIFFJPEGImage& Out) {
  jpeg_decompress_struct& AInfo = Job.Info;
  if (setjmp(Job.Err.Jump)) return false;
  jpeg_create_decompress(&AInfo);
  Job.Created = true;
  if (!Tables.empty()) {
    UseMemory(&AInfo, Job.TablesSrc, reinterpret_cast<const uint8_t*>(Tables.data()), Tables.size());
    jpeg_read_header(&AInfo, FALSE);
  }
  UseMemory(&AInfo, Job.ImageSrc, Data, Size);
  if (jpeg_read_header(&AInfo, TRUE) != JPEG_HEADER_OK) return false;
  if (AInfo.num_components == 3 && Photometric == 2) {
    AInfo.jpeg_color_space = JCS_RGB;
    AInfo.out_color_space = JCS_RGB;
  } else if (AInfo.num_components == 3) {
    AInfo.out_color_space = JCS_RGB;
  } else if (AInfo.num_components == 4) {
    AInfo.out_color_space = JCS_CMYK;
  } else if (AInfo.num_components == 1) {
    AInfo.out_color_space = JCS_GRAYSCALE;
  } else if (AInfo.num_components == 2) {
    // Gray and alpha: the samples as stored.
    AInfo.jpeg_color_space = JCS_UNKNOWN;
    AInfo.out_color_space = JCS_UNKNOWN;
  } else {
    return false;
  }
  // Refuse what no strip could hold before the library allocates for it.
  if (uint64_t(AInfo.image_width) * AInfo.image_height > (uint64_t(1) << 31)) return false;
  jpeg_start_decompress(&AInfo);
  Out.Width = static_cast<int>(AInfo.output_width);
  Out.Height = static_cast<int>(AInfo.output_height);
  Out.Components = AInfo.output_components;
  int ARows = MaxRows >= 0 && MaxRows < Out.Height ? MaxRows : Out.Height;
  size_t ARowBytes = size_t(Out.Width) * size_t(Out.Components);
  Out.Pixels.assign(ARowBytes * size_t(ARows), 0);
  while (Out.RowsDecoded < ARows) {
    JSAMPROW ARow = Out.Pixels.data() + ARowBytes * size_t(Out.RowsDecoded);
    if (jpeg_read_scanlines(&AInfo, &ARow, 1) != 1) break;
    ++Out.RowsDecoded;
  }
  if (Out.RowsDecoded == Out.Height) jpeg_finish_decompress(&AInfo);
  return true;
}

}  // namespace

bool TIFFDecodeJPEG(const uint8_t* Data, size_t Size, const std::string& Tables, int Photometric, int MaxRows,
                    TTIFFJPEGImage& Out) {
  Out = TTIFFJPEGImage();
  if (!Data || Size == 0) {
    Out.Failed = true;
    return false;
  }
  auto AJob = std::make_unique<TDecodeJob>();
  std::memset(&AJob->Info, 0, sizeof AJob->Info);
  SetUpErrors(AJob->Err);
  AJob->Info.err = &AJob->Err.Base;
  bool Ok = RunDecode(*AJob, Data, Size, Tables, Photometric, MaxRows, Out);
  if (AJob->Created) jpeg_destroy_decompress(&AJob->Info);
  if (!Ok) Out.Failed = true;
  return Ok;
}

// ---- encoding -------------------------------------------------------------------

namespace {

struct TStreamDest {
  jpeg_destination_mgr Base;
  TStream* Stream;
  bool* Aborting;
  JOCTET Buffer[16384];
};

void InitDest(j_compress_ptr Info) {
  auto* AD = reinterpret_cast<TStreamDest*>(Info->dest);
  AD->Base.next_output_byte = AD->Buffer;
  AD->Base.free_in_buffer = sizeof AD->Buffer;
}
boolean EmptyDest(j_compress_ptr Info) {
  auto* AD = reinterpret_cast<TStreamDest*>(Info->dest);
  if (AD->Stream->Write(AD->Buffer, sizeof AD->Buffer) != static_cast<int64_t>(sizeof AD->Buffer)) *AD->Aborting = true;
  AD->Base.next_output_byte = AD->Buffer;
  AD->Base.free_in_buffer = sizeof AD->Buffer;
  return TRUE;
}
void TermDest(j_compress_ptr Info) {
  auto* AD = reinterpret_cast<TStreamDest*>(Info->dest);
  int64_t AN = static_cast<int64_t>(sizeof AD->Buffer - AD->Base.free_in_buffer);
  if (AN > 0 && AD->Stream->Write(AD->Buffer, AN) != AN) *AD->Aborting = true;
}

struct TEncodeJob {
  jpeg_compress_struct Info;
  TErrorManager Err;
  TStreamDest Dest;
  std::vector<uint8_t> Row;
  bool Created = false;
};

bool RunEncode(TEncodeJob& Job, TPxBitmap& Bitmap, int Quality, TTIFFJPEGSpace Space) {
  jpeg_compress_struct& AInfo = Job.Info;
  if (setjmp(Job.Err.Jump)) return false;
  jpeg_create_compress(&AInfo);
  Job.Created = true;
  AInfo.dest = &Job.Dest.Base;
  Job.Dest.Base.init_destination = InitDest;
  Job.Dest.Base.empty_output_buffer = EmptyDest;
  Job.Dest.Base.term_destination = TermDest;
  const int AWidth = Bitmap.Width(), AHeight = Bitmap.Height();
  const TPxPixelFormat Pf = Bitmap.PixelFormat();
  AInfo.image_width = static_cast<JDIMENSION>(AWidth);
  AInfo.image_height = static_cast<JDIMENSION>(AHeight);
  bool AGray = Space == tjsGray || Pf == px8g || Pf == px1g;
  bool ACmyk = Space == tjsCMYK;
  if (ACmyk) {
    AInfo.input_components = 4;
    AInfo.in_color_space = JCS_CMYK;
  } else if (AGray) {
    AInfo.input_components = 1;
    AInfo.in_color_space = JCS_GRAYSCALE;
  } else {
    AInfo.input_components = 3;
    AInfo.in_color_space = JCS_RGB;
  }
  jpeg_set_defaults(&AInfo);
  if (ACmyk) {
    // TIFF holds plain CMYK; the Adobe marker would tell readers it is inverted.
    jpeg_set_colorspace(&AInfo, JCS_CMYK);
    AInfo.write_Adobe_marker = FALSE;
  } else if (!AGray && Space == tjsRGB)
    jpeg_set_colorspace(&AInfo, JCS_RGB);
  jpeg_set_quality(&AInfo, Quality < 1 ? 1 : Quality > 100 ? 100 : Quality, TRUE);
  AInfo.write_JFIF_header = FALSE;
  jpeg_start_compress(&AInfo, TRUE);
  Job.Row.assign(size_t(AWidth) * size_t(AInfo.input_components), 0);
  for (int AY = 0; AY < AHeight; ++AY) {
    uint8_t* ADst = Job.Row.data();
    const uint8_t* ASrc = Bitmap.GetScanline(AY);
    for (int AX = 0; AX < AWidth; ++AX) {
      TRGB AC{};
      if (Pf == pxCMYK && ACmyk) {
        // pxCMYK holds inverted ink; plain CMYK goes into the stream.
        for (int AK = 0; AK < 4; ++AK) ADst[AX * 4 + AK] = static_cast<uint8_t>(255 - ASrc[AX * 4 + AK]);
        continue;
      }
      if (Pf == px8g && AGray) {
        ADst[AX] = ASrc[AX];
        continue;
      }
      AC = Bitmap.GetPixelAsRGB(AX, AY);
      if (ACmyk) {
        ADst[AX * 4 + 0] = static_cast<uint8_t>(255 - AC.r);
        ADst[AX * 4 + 1] = static_cast<uint8_t>(255 - AC.g);
        ADst[AX * 4 + 2] = static_cast<uint8_t>(255 - AC.b);
        ADst[AX * 4 + 3] = 0;
      } else if (AGray) {
        ADst[AX] = static_cast<uint8_t>(WeightedGray(AC.r, AC.g, AC.b));
      } else {
        ADst[AX * 3 + 0] = AC.r;
        ADst[AX * 3 + 1] = AC.g;
        ADst[AX * 3 + 2] = AC.b;
      }
    }
    JSAMPROW ARow = Job.Row.data();
    jpeg_write_scanlines(&AInfo, &ARow, 1);
  }
  jpeg_finish_compress(&AInfo);
  return true;
}

}  // namespace

bool TIFFEncodeJPEG(TStream& Stream, TPxBitmap& Bitmap, int Quality, TTIFFJPEGSpace Space, bool& Aborting) {
  if (Bitmap.IsEmpty()) {
    Aborting = true;
    return false;
  }
  auto AJob = std::make_unique<TEncodeJob>();
  std::memset(&AJob->Info, 0, sizeof AJob->Info);
  SetUpErrors(AJob->Err);
  AJob->Info.err = &AJob->Err.Base;
  AJob->Dest.Stream = &Stream;
  AJob->Dest.Aborting = &Aborting;
  bool Ok = RunEncode(*AJob, Bitmap, Quality, Space);
  if (AJob->Created) jpeg_destroy_compress(&AJob->Info);
  if (!Ok) Aborting = true;
  return Ok && !Aborting;
}

}  // namespace vindral
