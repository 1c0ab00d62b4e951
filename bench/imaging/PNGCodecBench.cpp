// Speed of the PNG codec on a 24-megapixel picture: our reader and writer
// against libpng driven directly with the same settings (8-bit RGB, zlib
// level 5, no row filter), on RGB rows and on the blue-first rows of our
// bitmaps, and Pillow's decode and encode of the same file.
// The run ends with our overhead over plain libpng as a ratio; the goal is
// under 10 %. Then the sizes and times of the written files: ours with the
// defaults (no row filter, level 5) and with the adaptive filter at level 6
// ("PNG_FILTER" 3, "PNG_COMPRESSION" 6), against Pillow and ImageMagick
// writing the same picture with their adaptive filters at level 6.

#include <benchmark/benchmark.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/imaging/RatioReporter.h"
#include "imaging/formats/PNGCodec.h"
#include "imaging/io/IOParamsVals.h"
#include "imaging/model/PxStreams.h"
#include "platform/testing/TestSupport.h"

namespace vindral {
namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// Gradients with a little texture: compresses about as well as a photograph
// with large smooth areas.
TPxBitmap& Picture() {
  static TPxBitmap* picture = [] {
    auto* p = new TPxBitmap(kWidth, kHeight, px24RGB);
    uint32_t noise = 12345;
    for (int y = 0; y < kHeight; ++y) {
      uint8_t* row = p->Scanline(y);
      for (int x = 0; x < kWidth; ++x) {
        noise = noise * 1103515245u + 12345u;
        const int n = static_cast<int>(noise >> 29);
        row[3 * x] = static_cast<uint8_t>((x * 255 / kWidth + n) & 0xFF);
        row[3 * x + 1] = static_cast<uint8_t>((y * 255 / kHeight + n) & 0xFF);
        row[3 * x + 2] = static_cast<uint8_t>(((x + y) / 64 * 16 + n) & 0xFF);
      }
    }
    return p;
  }();
  return *picture;
}

// The picture as RGB rows for libpng.
const std::vector<uint8_t>& PictureRGB() {
  static std::vector<uint8_t> rgb = [] {
    std::vector<uint8_t> v(static_cast<size_t>(kWidth) * kHeight * 3);
    for (int y = 0; y < kHeight; ++y) {
      const uint8_t* row = Picture().Scanline(y);
      uint8_t* out = v.data() + static_cast<size_t>(y) * kWidth * 3;
      for (int x = 0; x < kWidth; ++x) {
        out[3 * x] = row[3 * x + 2];
        out[3 * x + 1] = row[3 * x + 1];
        out[3 * x + 2] = row[3 * x];
      }
    }
    return v;
  }();
  return rgb;
}

std::string EncodeOurs(bool Adaptive = false) {
  TMemoryStream out;
  TIOParamsVals params;
  if (Adaptive) {
    params.PNG_Filter = ioPNG_FILTER_ADAPTIVE;
    params.PNG_Compression = 6;
  }
  bool abort = false;
  TProgressRec progress;
  progress.AbortFlag = &abort;
  WritePNGStream(out, Picture(), params, nullptr, progress);
  return std::string(static_cast<const char*>(out.Memory()), static_cast<size_t>(out.Size()));
}

const std::string& PNGFile() {
  static std::string file = EncodeOurs();
  return file;
}

struct MemoryReader {
  const uint8_t* Data;
  size_t Size, Pos;
};

void ReadFromMemory(png_structp Png, png_bytep Out, png_size_t Length) {
  auto* r = static_cast<MemoryReader*>(png_get_io_ptr(Png));
  if (r->Size - r->Pos < Length) png_error(Png, "short read");
  std::memcpy(Out, r->Data + r->Pos, Length);
  r->Pos += Length;
}

void WriteToMemory(png_structp Png, png_bytep Data, png_size_t Length) {
  auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(Png));
  v->insert(v->end(), Data, Data + Length);
}
void FlushNothing(png_structp) {}

void BM_PNGDecode_Ours(benchmark::State& State) {
  const std::string& file = PNGFile();
  // Allocated and touched before the clock runs, as libpng's buffer is.
  TPxBitmap bitmap(kWidth, kHeight, px24RGB);
  for (int y = 0; y < kHeight; ++y) std::memset(bitmap.Scanline(y), 1, static_cast<size_t>(bitmap.RowLen()));
  for (auto _ : State) {
    TPxMemStream in(file.data(), static_cast<int64_t>(file.size()));
    TIOParamsVals params;
    bool abort = false;
    TProgressRec progress;
    progress.AbortFlag = &abort;
    ReadPNGStream(in, bitmap, params, false, progress);
    benchmark::DoNotOptimize(bitmap.Scanline(0));
  }
}

void DecodeLibpng(benchmark::State& State, bool BGR) {
  const std::string& file = PNGFile();
  std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 3);
  for (auto _ : State) {
    MemoryReader reader{reinterpret_cast<const uint8_t*>(file.data()), file.size(), 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
      State.SkipWithError("libpng failed");
      png_destroy_read_struct(&png, &info, nullptr);
      break;
    }
    png_set_read_fn(png, &reader, ReadFromMemory);
    png_read_info(png, info);
    if (BGR) png_set_bgr(png);
    png_read_update_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    for (png_uint_32 y = 0; y < png_get_image_height(png, info); ++y)
      png_read_row(png, pixels.data() + y * rowBytes, nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    benchmark::DoNotOptimize(pixels.data());
  }
}

// libpng as it comes, and with the blue-first rows our bitmaps hold.
void BM_PNGDecode_Libpng(benchmark::State& State) {
  DecodeLibpng(State, false);
}
void BM_PNGDecode_LibpngBGR(benchmark::State& State) {
  DecodeLibpng(State, true);
}

// Both encoders write into a memory block that is grown and touched before
// the clock runs: the figures compare the codecs, not the growth of an
// output buffer (which costs a growing TMemoryStream about as much again as
// the glue around libpng).
constexpr int64_t kOutputReserve = 64ll << 20;

void BM_PNGEncode_Ours(benchmark::State& State) {
  TMemoryStream out;
  out.SetSize(kOutputReserve);
  for (auto _ : State) {
    out.SetSize(0);
    out.SetPosition(0);
    TIOParamsVals params;
    bool abort = false;
    TProgressRec progress;
    progress.AbortFlag = &abort;
    WritePNGStream(out, Picture(), params, nullptr, progress);
    benchmark::DoNotOptimize(out.Memory());
  }
}

void BM_PNGEncode_OursAdaptive6(benchmark::State& State) {
  TMemoryStream out;
  out.SetSize(kOutputReserve);
  int64_t size = 0;
  for (auto _ : State) {
    out.SetSize(0);
    out.SetPosition(0);
    TIOParamsVals params;
    params.PNG_Filter = ioPNG_FILTER_ADAPTIVE;
    params.PNG_Compression = 6;
    bool abort = false;
    TProgressRec progress;
    progress.AbortFlag = &abort;
    WritePNGStream(out, Picture(), params, nullptr, progress);
    size = out.Size();
    benchmark::DoNotOptimize(out.Memory());
  }
  State.counters["bytes"] = static_cast<double>(size);
}

// BGR: the rows of our bitmap, which libpng turns round as it does for us.
void EncodeLibpng(benchmark::State& State, bool BGR) {
  const std::vector<uint8_t>& rgb = PictureRGB();
  std::vector<uint8_t> out(static_cast<size_t>(kOutputReserve), 1);
  for (auto _ : State) {
    out.clear();
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
      State.SkipWithError("libpng failed");
      png_destroy_write_struct(&png, &info);
      break;
    }
    png_set_write_fn(png, &out, WriteToMemory, FlushNothing);
    png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_pHYs(png, info, 11811, 11811, PNG_RESOLUTION_METER);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, 5);
    png_write_info(png, info);
    if (BGR) png_set_bgr(png);
    for (int y = 0; y < kHeight; ++y)
      png_write_row(png, BGR ? Picture().Scanline(y) : rgb.data() + static_cast<size_t>(y) * kWidth * 3);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    benchmark::DoNotOptimize(out.data());
  }
}

void BM_PNGEncode_Libpng(benchmark::State& State) {
  EncodeLibpng(State, false);
}
void BM_PNGEncode_LibpngBGR(benchmark::State& State) {
  EncodeLibpng(State, true);
}

BENCHMARK(BM_PNGDecode_Ours)->Unit(benchmark::kMillisecond)->MinTime(3)->Repetitions(3);
BENCHMARK(BM_PNGDecode_Libpng)->Unit(benchmark::kMillisecond)->MinTime(3)->Repetitions(3);
BENCHMARK(BM_PNGDecode_LibpngBGR)->Unit(benchmark::kMillisecond)->MinTime(3)->Repetitions(3);
BENCHMARK(BM_PNGEncode_Ours)->Unit(benchmark::kMillisecond)->MinTime(3)->Repetitions(3);
BENCHMARK(BM_PNGEncode_OursAdaptive6)->Unit(benchmark::kMillisecond)->MinTime(3)->Repetitions(3);
BENCHMARK(BM_PNGEncode_Libpng)->Unit(benchmark::kMillisecond)->MinTime(3)->Repetitions(3);
BENCHMARK(BM_PNGEncode_LibpngBGR)->Unit(benchmark::kMillisecond)->MinTime(3)->Repetitions(3);

// Pillow's best of three decodes and encodes of the same file, in milliseconds.
void ReportPillow() {
  const auto file = std::filesystem::temp_directory_path() / "vindral-png-bench.png";
  {
    FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) return;
    std::fwrite(PNGFile().data(), 1, PNGFile().size(), f);
    std::fclose(f);
  }
  const char* script =
      "import sys, time, io\nfrom PIL import Image\n"
      "data = open(sys.argv[1], 'rb').read()\n"
      "def best(f):\n    t = []\n    for _ in range(3):\n        s = time.process_time(); f(); "
      "t.append(time.process_time() - s)\n"
      "    return min(t) * 1000\n"
      "im = Image.open(io.BytesIO(data)); im.load()\n"
      "d = best(lambda: Image.open(io.BytesIO(data)).load())\n"
      "e = best(lambda: im.save(io.BytesIO(), 'PNG', compress_level=5))\n"
      "print('%.1f %.1f' % (d, e))\n";
  testing::ProcessResult r = testing::RunProcess({"/usr/bin/python3", "-c", script, file.string()});
  std::filesystem::remove(file);
  double decode = 0, encode = 0;
  if (r.ExitCode == 0 && std::sscanf(r.Output.c_str(), "%lf %lf", &decode, &encode) == 2)
    std::printf("Pillow (best of 3, processor time): decode %.1f ms, encode %.1f ms (zlib level 5, its own filters)\n",
                decode, encode);
  else
    std::printf("Pillow: not available (%s)\n", r.Errors.c_str());
}

// Wall seconds of one convert run (no shell); -1 when it failed.
double RunConvert(const std::vector<std::string>& Args) {
  std::vector<std::string> argv = {"/usr/bin/convert"};
  argv.insert(argv.end(), Args.begin(), Args.end());
  const auto start = std::chrono::steady_clock::now();
  const testing::ProcessResult r = testing::RunProcess(argv);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return r.ExitCode == 0 ? seconds : -1;
}

// Sizes and times of the written files: ours (processor time of the
// benchmarks above), Pillow (best of three, processor time, in one Python
// process) and ImageMagick (median of three wall times of convert, less the
// same command that only reads the file).
void ReportSizes(double OursDefaultMs, double OursAdaptiveMs) {
  const auto folder = std::filesystem::temp_directory_path() / ("vindral-png-sizes-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const auto file = folder / "photo.png";
  {
    FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) return;
    std::fwrite(PNGFile().data(), 1, PNGFile().size(), f);
    std::fclose(f);
  }
  const double oursDefault = static_cast<double>(PNGFile().size());
  const double oursAdaptive = static_cast<double>(EncodeOurs(true).size());
  std::printf("\nPNG files of the picture: bytes, ms; ratios are ours with the adaptive filter at level 6 / peer\n");
  std::printf("%-40s %12.0f %9.1f\n", "ours, no filter, level 5 (default)", oursDefault, OursDefaultMs);
  std::printf("%-40s %12.0f %9.1f\n", "ours, adaptive filter, level 6", oursAdaptive, OursAdaptiveMs);
  const char* script =
      "import sys, time, io\nfrom PIL import Image\n"
      "im = Image.open(sys.argv[1]); im.load()\n"
      "t = []\nsize = 0\n"
      "for _ in range(3):\n    b = io.BytesIO(); s = time.process_time(); im.save(b, 'PNG', compress_level=6); "
      "t.append(time.process_time() - s); size = len(b.getvalue())\n"
      "print('%d %.1f' % (size, min(t) * 1000))\n";
  testing::ProcessResult r = testing::RunProcess({"/usr/bin/python3", "-c", script, file.string()});
  double pillowSize = 0, pillowMs = 0;
  if (r.ExitCode == 0 && std::sscanf(r.Output.c_str(), "%lf %lf", &pillowSize, &pillowMs) == 2)
    std::printf("%-40s %12.0f %9.1f   size %.3f, time %.2f\n", "Pillow, adaptive filter, level 6", pillowSize, pillowMs,
                oursAdaptive / pillowSize, OursAdaptiveMs / pillowMs);
  else
    std::printf("Pillow: not available (%s)\n", r.Errors.c_str());
  const std::string out = (folder / "magick.png").string();
  std::vector<double> times;
  for (int round = 0; round < 3; ++round) {
    const double base = RunConvert({file.string(), "null:"});
    const double full =
        RunConvert({file.string(), "-define", "png:compression-level=6", "-define", "png:compression-filter=5", out});
    if (base > 0 && full > 0) times.push_back(std::max(full - base, 1e-6) * 1000);
  }
  std::error_code ec;
  const double magickSize = static_cast<double>(std::filesystem::file_size(out, ec));
  if (times.size() == 3 && !ec) {
    std::sort(times.begin(), times.end());
    std::printf("%-40s %12.0f %9.1f   size %.3f, time %.2f\n", "ImageMagick, adaptive filter, level 6", magickSize,
                times[1], oursAdaptive / magickSize, OursAdaptiveMs / times[1]);
  } else {
    std::printf("ImageMagick: not available\n");
  }
  std::filesystem::remove_all(folder, ec);
}

}  // namespace
}  // namespace vindral

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::printf("24-megapixel PNG (%d x %d, 8-bit RGB): %zu bytes\n", vindral::kWidth, vindral::kHeight,
              vindral::PNGFile().size());
  vindral::TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto ratio = [&](const char* ours, const char* libpng, const char* what) {
    const double a = vindral::TRatioReporter::Find(reporter.CpuMilliseconds, ours),
                 b = vindral::TRatioReporter::Find(reporter.CpuMilliseconds, libpng);
    const double ra = vindral::TRatioReporter::Find(reporter.RealMilliseconds, ours),
                 rb = vindral::TRatioReporter::Find(reporter.RealMilliseconds, libpng);
    if (a <= 0 || b <= 0) return;
    std::printf(
        "%s: ours %.1f ms, libpng %.1f ms (processor time), ratio %.3f (overhead %+.1f %%); "
        "wall clock %.1f / %.1f ms\n",
        what, a, b, a / b, (a / b - 1) * 100, ra, rb);
  };
  ratio("BM_PNGDecode_Ours", "BM_PNGDecode_Libpng/", "Decode against libpng (RGB rows)");
  ratio("BM_PNGDecode_Ours", "BM_PNGDecode_LibpngBGR", "Decode against libpng (BGR rows)");
  ratio("BM_PNGEncode_Ours/", "BM_PNGEncode_Libpng/", "Encode against libpng (RGB rows)");
  ratio("BM_PNGEncode_Ours/", "BM_PNGEncode_LibpngBGR", "Encode against libpng (BGR rows)");
  vindral::ReportPillow();
  vindral::ReportSizes(vindral::TRatioReporter::Find(reporter.CpuMilliseconds, "BM_PNGEncode_Ours/"),
                       vindral::TRatioReporter::Find(reporter.CpuMilliseconds, "BM_PNGEncode_OursAdaptive6"));
  benchmark::Shutdown();
  return 0;
}
