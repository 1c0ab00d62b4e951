// Decoding and encoding a 24-megapixel JPEG through our codec (the reader and
// writer on the parameter record), through libjpeg-turbo called directly
// (the same settings: BGR rows, slow integer DCT, 4:2:0 at quality 80, the
// same bitmap rows and output sink) and through ImageMagick's convert
// program. ImageMagick counts as a whole process with its start-up taken
// away: each iteration runs convert on a one-pixel picture and then on the
// real work, and the difference is the figure. The ratio of ours to
// libjpeg-turbo is the codec's overhead; the run ends with the ratios (goal:
// under 5 %). The files ImageMagick reads and writes live in a folder of the
// run's own, removed at exit.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "bench/imaging/RatioReporter.h"
#include "imaging/formats/jpeg/JPEGCodec.h"
#include "imaging/formats/jpeg/JPEGDecoder.h"
#include "imaging/formats/jpeg/JPEGEncoder.h"
#include "imaging/io/IOParamsVals.h"
#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxMemoryBlocks.h"
#include "imaging/model/PxStreams.h"

extern char** environ;

using namespace vindral;

namespace {

constexpr int kWidth = 6000, kHeight = 4000;  // 24 megapixels

TPxBitmap& Picture() {
  static std::unique_ptr<TPxBitmap> image;
  if (!image) {
    image = std::make_unique<TPxBitmap>(kWidth, kHeight, px24RGB);
    for (int y = 0; y < kHeight; ++y) {
      uint8_t* row = image->GetScanline(y);
      for (int x = 0; x < kWidth; ++x) {
        // Smooth gradients with some texture, like a photograph.
        row[x * 3] = static_cast<uint8_t>((x / 24 + y / 40) + ((x * y) >> 9) % 7);
        row[x * 3 + 1] = static_cast<uint8_t>(y / 16 + ((x ^ y) & 15));
        row[x * 3 + 2] = static_cast<uint8_t>(x / 24 + ((x + y) % 13));
      }
    }
  }
  return *image;
}

const std::string& JPEG() {
  static std::string bytes;
  if (bytes.empty()) {
    TMemoryStream out;
    TProgressRec progress;
    JPEGEncodeStream(out, Picture(), TPxJPEGEncodeRequest(), progress);
    bytes.assign(static_cast<const char*>(out.Memory()), static_cast<size_t>(out.Size()));
  }
  return bytes;
}

// The run's own folder in the temp folder, removed at exit.
const std::string& TempFolder() {
  static const std::string Folder = [] {
    auto Dir = std::filesystem::temp_directory_path() / ("vindral-jpeg-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(Dir);
    static const std::filesystem::path Remove = Dir;
    std::atexit([] {
      std::error_code Ec;
      std::filesystem::remove_all(Remove, Ec);
    });
    return Dir.string();
  }();
  return Folder;
}

std::string TempFile(const std::string& Name, const std::string& Bytes) {
  std::string path = TempFolder() + "/" + Name;
  std::ofstream(path, std::ios::binary).write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
  return path;
}

// Wall seconds of one convert run; -1 when it failed.
double RunConvert(const std::vector<std::string>& Args) {
  std::vector<char*> argv;
  std::string program = "/usr/bin/convert";
  argv.push_back(program.data());
  std::vector<std::string> copy = Args;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

// One iteration of an ImageMagick benchmark: its start-up (a one-pixel
// picture to nowhere) and then the work; the difference is the time.
void TimeMagick(benchmark::State& State, const std::vector<std::string>& Args) {
  const double start_up = RunConvert({"-size", "1x1", "xc:black", "null:"});
  const double full = RunConvert(Args);
  if (start_up < 0 || full < 0) {
    State.SkipWithError("convert failed");
    return;
  }
  State.SetIterationTime(std::max(full - start_up, 1e-6));
}

// Takes every byte and keeps none, so encoding is timed without the cost of
// growing a memory block.
class TNullStream : public TStream {
 public:
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void* Buffer, int64_t Count) override {
    benchmark::DoNotOptimize(Buffer);
    Position_ += Count;
    return Count;
  }
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override {
    Position_ = Origin == soBeginning ? Offset : Position_ + Offset;
    return Position_;
  }

 private:
  int64_t Position_ = 0;
};

// The same sink as a libjpeg destination with a 64 KB buffer.
struct TNullDest {
  jpeg_destination_mgr Pub;
  JOCTET Buffer[65536];
};
void NullInit(j_compress_ptr Info) {
  auto* d = reinterpret_cast<TNullDest*>(Info->dest);
  d->Pub.next_output_byte = d->Buffer;
  d->Pub.free_in_buffer = sizeof d->Buffer;
}
boolean NullEmpty(j_compress_ptr Info) {
  NullInit(Info);
  return TRUE;
}
void NullTerm(j_compress_ptr) {}

void Counters(benchmark::State& State) {
  State.counters["MP/s"] =
      benchmark::Counter(static_cast<double>(kWidth) * kHeight / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_DecodeOurs(benchmark::State& State) {
  const std::string& jpeg = JPEG();
  TPxBitmap bitmap;
  for (auto _ : State) {
    TPxMemStream in(jpeg.data(), static_cast<int64_t>(jpeg.size()));
    TIOParamsVals params;
    TProgressRec progress;
    ReadJPEGStream(in, nullptr, &bitmap, params, progress, {});
    benchmark::DoNotOptimize(bitmap.GetScanline(0));
  }
  Counters(State);
}

// As opening a file: a new bitmap for every picture.
void DecodeIntoNewBitmaps(benchmark::State& State, bool FreshPages) {
  const std::string& jpeg = JPEG();
  for (auto _ : State) {
    {
      TPxBitmap bitmap;
      TPxMemStream in(jpeg.data(), static_cast<int64_t>(jpeg.size()));
      TIOParamsVals params;
      TProgressRec progress;
      ReadJPEGStream(in, nullptr, &bitmap, params, progress, {});
      benchmark::DoNotOptimize(bitmap.GetScanline(0));
    }
    if (FreshPages) {
      State.PauseTiming();
      FreeLargeBlock(AllocLargeBlock(size_t{2} << 20));
      State.ResumeTiming();
    }
  }
  Counters(State);
}
void BM_DecodeOursNewBitmap(benchmark::State& State) {
  DecodeIntoNewBitmaps(State, false);
}
void BM_DecodeOursFreshPages(benchmark::State& State) {
  DecodeIntoNewBitmaps(State, true);
}

// Wall seconds of one djpeg run writing PPM to nowhere; -1 when it failed.
double RunDjpeg(const std::string& File) {
  std::string program = "/usr/bin/djpeg", option = "-outfile", sink = "/dev/null", file = File;
  char* argv[] = {program.data(), option.data(), sink.data(), file.data(), nullptr};
  const auto start = std::chrono::steady_clock::now();
  pid_t pid;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

void BM_DecodeDjpeg(benchmark::State& State) {
  const std::string file = TempFile("bench_decode.jpg", JPEG());
  static const std::string tiny = [] {
    TPxBitmap one(1, 1, px24RGB);
    TMemoryStream out;
    TProgressRec progress;
    JPEGEncodeStream(out, one, TPxJPEGEncodeRequest(), progress);
    return TempFile("bench_tiny.jpg",
                    std::string(static_cast<const char*>(out.Memory()), static_cast<size_t>(out.Size())));
  }();
  for (auto _ : State) {
    const double start_up = RunDjpeg(tiny), full = RunDjpeg(file);
    if (start_up < 0 || full < 0) {
      State.SkipWithError("djpeg failed");
      return;
    }
    State.SetIterationTime(std::max(full - start_up, 1e-6));
  }
  Counters(State);
}

void BM_DecodeTurbo(benchmark::State& State) {
  const std::string& jpeg = JPEG();
  // The same destination as ours, so only the codec around the library differs.
  TPxBitmap bitmap(kWidth, kHeight, px24RGB);
  for (auto _ : State) {
    jpeg_decompress_struct info;
    jpeg_error_mgr err;
    info.err = jpeg_std_error(&err);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size());
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&info);
    while (info.output_scanline < info.output_height) {
      JSAMPROW row = bitmap.GetScanline(static_cast<int>(info.output_scanline));
      jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    benchmark::DoNotOptimize(bitmap.GetScanline(0));
  }
  Counters(State);
}

void BM_DecodeMagick(benchmark::State& State) {
  std::string file = TempFile("bench_decode.jpg", JPEG());
  for (auto _ : State) TimeMagick(State, {file, "-depth", "8", "bgr:/dev/null"});
  Counters(State);
}

void BM_EncodeOurs(benchmark::State& State) {
  TPxBitmap& picture = Picture();
  for (auto _ : State) {
    TNullStream out;
    TIOParamsVals params;
    TProgressRec progress;
    WriteJPEGStream(out, picture, params, progress);
  }
  Counters(State);
}

void BM_EncodeTurbo(benchmark::State& State) {
  TPxBitmap& picture = Picture();
  for (auto _ : State) {
    jpeg_compress_struct info;
    jpeg_error_mgr err;
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    TNullDest dest;
    dest.Pub.init_destination = NullInit;
    dest.Pub.empty_output_buffer = NullEmpty;
    dest.Pub.term_destination = NullTerm;
    info.dest = &dest.Pub;
    info.image_width = kWidth;
    info.image_height = kHeight;
    info.input_components = 3;
    info.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&info);
    info.density_unit = 1;
    info.X_density = info.Y_density = 300;
    jpeg_set_quality(&info, 80, TRUE);
    jpeg_start_compress(&info, TRUE);
    for (int y = 0; y < kHeight; ++y) {
      JSAMPROW row = picture.GetScanline(y);
      jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
  }
  Counters(State);
}

void BM_EncodeMagick(benchmark::State& State) {
  TPxBitmap& picture = Picture();
  std::string raw;
  raw.reserve(static_cast<size_t>(kWidth) * kHeight * 3);
  for (int y = 0; y < kHeight; ++y)
    raw.append(reinterpret_cast<const char*>(picture.GetScanline(y)), static_cast<size_t>(kWidth) * 3);
  std::string file = TempFile("bench_encode.bgr", raw);
  std::string out = file + ".jpg";
  for (auto _ : State)
    TimeMagick(State, {"-size", std::to_string(kWidth) + "x" + std::to_string(kHeight), "-depth", "8", "bgr:" + file,
                       "-quality", "80", "-sampling-factor", "2x2", out});
  Counters(State);
}

}  // namespace

BENCHMARK(BM_DecodeOurs)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_DecodeOursNewBitmap)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_DecodeOursFreshPages)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_DecodeTurbo)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_DecodeDjpeg)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(9);
BENCHMARK(BM_DecodeMagick)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_EncodeOurs)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_EncodeTurbo)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_EncodeMagick)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::printf("24-megapixel JPEG (%d x %d, quality 80, 4:2:0): %zu bytes\n", kWidth, kHeight, JPEG().size());
  vindral::TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Both in-process codecs compare by wall time and by CPU time (the fairer
  // figure on a busy machine); ImageMagick runs as a child process, so only
  // its wall time, start-up taken away, counts.
  auto ratio = [&](const char* What, const char* Ours, const char* Other, const char* OtherName, bool Cpu) {
    const auto& times = Cpu ? reporter.CpuMilliseconds : reporter.RealMilliseconds;
    const double a = vindral::TRatioReporter::Find(times, Ours), b = vindral::TRatioReporter::Find(times, Other);
    if (a <= 0 || b <= 0) return;
    std::printf("%s (%s): ours %.1f ms, %s %.1f ms, ratio %.3f (%+.1f %%)\n", What, Cpu ? "CPU" : "wall", a, OtherName,
                b, a / b, (a / b - 1) * 100);
  };
  for (bool cpu : {false, true}) {
    ratio("Decode", "BM_DecodeOurs", "BM_DecodeTurbo", "libjpeg-turbo", cpu);
    ratio("Encode", "BM_EncodeOurs", "BM_EncodeTurbo", "libjpeg-turbo", cpu);
  }
  ratio("Decode", "BM_DecodeOurs", "BM_DecodeDjpeg", "djpeg", false);
  ratio("Decode into a new bitmap", "BM_DecodeOursNewBitmap", "BM_DecodeDjpeg", "djpeg", false);
  ratio("Decode into fresh pages", "BM_DecodeOursFreshPages", "BM_DecodeDjpeg", "djpeg", false);
  ratio("Decode into a new bitmap", "BM_DecodeOursNewBitmap", "BM_DecodeOursFreshPages", "fresh pages", false);
  ratio("Decode", "BM_DecodeOurs", "BM_DecodeMagick", "ImageMagick", false);
  ratio("Encode", "BM_EncodeOurs", "BM_EncodeMagick", "ImageMagick", false);
  benchmark::Shutdown();
  return 0;
}
