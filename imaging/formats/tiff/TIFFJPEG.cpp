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
  auto* err = reinterpret_cast<TErrorManager*>(Info->err);
  std::longjmp(err->Jump, 1);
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
  static const JOCTET eoi[2] = {0xFF, JPEG_EOI};
  Info->src->next_input_byte = eoi;
  Info->src->bytes_in_buffer = 2;
  return TRUE;
}
void SkipInput(j_decompress_ptr Info, long Count) {
  if (Count <= 0) return;
  jpeg_source_mgr* src = Info->src;
  if (static_cast<size_t>(Count) > src->bytes_in_buffer) {
    FillInput(Info);
  } else {
    src->next_input_byte += Count;
    src->bytes_in_buffer -= static_cast<size_t>(Count);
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
  jpeg_decompress_struct& info = Job.Info;
  if (setjmp(Job.Err.Jump)) return false;
  jpeg_create_decompress(&info);
  Job.Created = true;
  if (!Tables.empty()) {
    UseMemory(&info, Job.TablesSrc, reinterpret_cast<const uint8_t*>(Tables.data()), Tables.size());
    jpeg_read_header(&info, FALSE);
  }
  UseMemory(&info, Job.ImageSrc, Data, Size);
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) return false;
  if (info.num_components == 3 && Photometric == 2) {
    info.jpeg_color_space = JCS_RGB;
    info.out_color_space = JCS_RGB;
  } else if (info.num_components == 3) {
    info.out_color_space = JCS_RGB;
  } else if (info.num_components == 4) {
    info.out_color_space = JCS_CMYK;
  } else if (info.num_components == 1) {
    info.out_color_space = JCS_GRAYSCALE;
  } else if (info.num_components == 2) {
    // Gray and alpha: the samples as stored.
    info.jpeg_color_space = JCS_UNKNOWN;
    info.out_color_space = JCS_UNKNOWN;
  } else {
    return false;
  }
  // Refuse what no strip could hold before the library allocates for it.
  if (uint64_t(info.image_width) * info.image_height > (uint64_t(1) << 31)) return false;
  jpeg_start_decompress(&info);
  Out.Width = static_cast<int>(info.output_width);
  Out.Height = static_cast<int>(info.output_height);
  Out.Components = info.output_components;
  int rows = MaxRows >= 0 && MaxRows < Out.Height ? MaxRows : Out.Height;
  size_t rowBytes = size_t(Out.Width) * size_t(Out.Components);
  Out.Pixels.assign(rowBytes * size_t(rows), 0);
  while (Out.RowsDecoded < rows) {
    JSAMPROW row = Out.Pixels.data() + rowBytes * size_t(Out.RowsDecoded);
    if (jpeg_read_scanlines(&info, &row, 1) != 1) break;
    ++Out.RowsDecoded;
  }
  if (Out.RowsDecoded == Out.Height) jpeg_finish_decompress(&info);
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
  auto job = std::make_unique<TDecodeJob>();
  std::memset(&job->Info, 0, sizeof job->Info);
  SetUpErrors(job->Err);
  job->Info.err = &job->Err.Base;
  bool ok = RunDecode(*job, Data, Size, Tables, Photometric, MaxRows, Out);
  if (job->Created) jpeg_destroy_decompress(&job->Info);
  if (!ok) Out.Failed = true;
  return ok;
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
  auto* d = reinterpret_cast<TStreamDest*>(Info->dest);
  d->Base.next_output_byte = d->Buffer;
  d->Base.free_in_buffer = sizeof d->Buffer;
}
boolean EmptyDest(j_compress_ptr Info) {
  auto* d = reinterpret_cast<TStreamDest*>(Info->dest);
  if (d->Stream->Write(d->Buffer, sizeof d->Buffer) != static_cast<int64_t>(sizeof d->Buffer)) *d->Aborting = true;
  d->Base.next_output_byte = d->Buffer;
  d->Base.free_in_buffer = sizeof d->Buffer;
  return TRUE;
}
void TermDest(j_compress_ptr Info) {
  auto* d = reinterpret_cast<TStreamDest*>(Info->dest);
  int64_t n = static_cast<int64_t>(sizeof d->Buffer - d->Base.free_in_buffer);
  if (n > 0 && d->Stream->Write(d->Buffer, n) != n) *d->Aborting = true;
}

struct TEncodeJob {
  jpeg_compress_struct Info;
  TErrorManager Err;
  TStreamDest Dest;
  std::vector<uint8_t> Row;
  bool Created = false;
};

bool RunEncode(TEncodeJob& Job, TPxBitmap& Bitmap, int Quality, TTIFFJPEGSpace Space) {
  jpeg_compress_struct& info = Job.Info;
  if (setjmp(Job.Err.Jump)) return false;
  jpeg_create_compress(&info);
  Job.Created = true;
  info.dest = &Job.Dest.Base;
  Job.Dest.Base.init_destination = InitDest;
  Job.Dest.Base.empty_output_buffer = EmptyDest;
  Job.Dest.Base.term_destination = TermDest;
  const int width = Bitmap.Width(), height = Bitmap.Height();
  const TPxPixelFormat pf = Bitmap.PixelFormat();
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  bool gray = Space == tjsGray || pf == px8g || pf == px1g;
  bool cmyk = Space == tjsCMYK;
  if (cmyk) {
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
  } else if (gray) {
    info.input_components = 1;
    info.in_color_space = JCS_GRAYSCALE;
  } else {
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
  }
  jpeg_set_defaults(&info);
  if (cmyk) {
    // TIFF holds plain CMYK; the Adobe marker would tell readers it is inverted.
    jpeg_set_colorspace(&info, JCS_CMYK);
    info.write_Adobe_marker = FALSE;
  } else if (!gray && Space == tjsRGB)
    jpeg_set_colorspace(&info, JCS_RGB);
  jpeg_set_quality(&info, Quality < 1 ? 1 : Quality > 100 ? 100 : Quality, TRUE);
  info.write_JFIF_header = FALSE;
  jpeg_start_compress(&info, TRUE);
  Job.Row.assign(size_t(width) * size_t(info.input_components), 0);
  for (int y = 0; y < height; ++y) {
    uint8_t* dst = Job.Row.data();
    const uint8_t* src = Bitmap.GetScanline(y);
    for (int x = 0; x < width; ++x) {
      TRGB c{};
      if (pf == pxCMYK && cmyk) {
        // pxCMYK holds inverted ink; plain CMYK goes into the stream.
        for (int k = 0; k < 4; ++k) dst[x * 4 + k] = static_cast<uint8_t>(255 - src[x * 4 + k]);
        continue;
      }
      if (pf == px8g && gray) {
        dst[x] = src[x];
        continue;
      }
      c = Bitmap.GetPixelAsRGB(x, y);
      if (cmyk) {
        dst[x * 4 + 0] = static_cast<uint8_t>(255 - c.r);
        dst[x * 4 + 1] = static_cast<uint8_t>(255 - c.g);
        dst[x * 4 + 2] = static_cast<uint8_t>(255 - c.b);
        dst[x * 4 + 3] = 0;
      } else if (gray) {
        dst[x] = static_cast<uint8_t>(WeightedGray(c.r, c.g, c.b));
      } else {
        dst[x * 3 + 0] = c.r;
        dst[x * 3 + 1] = c.g;
        dst[x * 3 + 2] = c.b;
      }
    }
    JSAMPROW row = Job.Row.data();
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  return true;
}

}  // namespace

bool TIFFEncodeJPEG(TStream& Stream, TPxBitmap& Bitmap, int Quality, TTIFFJPEGSpace Space, bool& Aborting) {
  if (Bitmap.IsEmpty()) {
    Aborting = true;
    return false;
  }
  auto job = std::make_unique<TEncodeJob>();
  std::memset(&job->Info, 0, sizeof job->Info);
  SetUpErrors(job->Err);
  job->Info.err = &job->Err.Base;
  job->Dest.Stream = &Stream;
  job->Dest.Aborting = &Aborting;
  bool ok = RunEncode(*job, Bitmap, Quality, Space);
  if (job->Created) jpeg_destroy_compress(&job->Info);
  if (!ok) Aborting = true;
  return ok && !Aborting;
}

}  // namespace vindral
