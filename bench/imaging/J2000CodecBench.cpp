// JPEG 2000 decode and encode of a 24-megapixel RGB picture (lossless, one
// quality layer, 6 resolutions, the colour transform): our codec against
// libopenjp2 driven directly with the same parameters and the same number
// of threads, in one run. The run ends with our overhead as a ratio of wall
// clock times (both sides work on several threads); the goal is under 10 %.
#include <benchmark/benchmark.h>
#include <openjpeg.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench/imaging/MagickBench.h"
#include "bench/imaging/RatioReporter.h"
#include "imaging/formats/J2000Codec.h"
#include "imaging/io/IOParamsVals.h"
#include "imaging/model/PxStreams.h"

namespace vindral {
namespace {

// hardware_concurrency may return 0 when the count is unknown; the floor of 1 keeps the thread
// count valid.
int Threads() {
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// The stream is copied into the returned string, so that copy is part of the time in
// BM_J2000Encode_Ours.
std::string EncodeOurs() {
  TMemoryStream AOut;
  TIOParamsVals AParams;
  bool AAbort = false;
  TProgressRec AProgress;
  AProgress.AbortFlag = &AAbort;
  WriteJ2000Stream(AOut, BenchPhoto(), AParams, AProgress, 1);
  return std::string(static_cast<const char*>(AOut.Memory()), static_cast<size_t>(AOut.Size()));
}

// Encoded on the first call and kept. main calls this before the benchmarks run, so the encoding
// does not fall into a decode timing.
const std::string& CodeStream() {
  static const std::string AFile = EncodeOurs();
  return AFile;
}

// State behind the libopenjp2 stream callbacks: In is set for decoding, Out for encoding, and all
// four callbacks share Pos.
struct TMemory {
  std::string* Out = nullptr;
  const std::string* In = nullptr;
  size_t Pos = 0;
};
// Hands out at most what is left: with 10 bytes remaining and N = 65536 it returns 10, and the
// next call returns -1, the library's mark for the end of the stream.
OPJ_SIZE_T MemRead(void* B, OPJ_SIZE_T N, void* U) {
  auto* M = static_cast<TMemory*>(U);
  const size_t ALeft = M->In->size() - M->Pos;
  if (ALeft == 0) return OPJ_SIZE_T(-1);
  const size_t AN = std::min(ALeft, size_t(N));
  std::memcpy(B, M->In->data() + M->Pos, AN);
  M->Pos += AN;
  return AN;
}
// Grows the output only when the write passes its end, so writing after a seek back overwrites in
// place. With Pos 100, N 50 and size 120, the string grows to 150.
OPJ_SIZE_T MemWrite(void* B, OPJ_SIZE_T N, void* U) {
  auto* M = static_cast<TMemory*>(U);
  if (M->Pos + N > M->Out->size()) M->Out->resize(M->Pos + N);
  std::memcpy(M->Out->data() + M->Pos, B, N);
  M->Pos += N;
  return N;
}
OPJ_OFF_T MemSkip(OPJ_OFF_T N, void* U) {
  auto* M = static_cast<TMemory*>(U);
  M->Pos += size_t(N);
  return N;
}
OPJ_BOOL MemSeek(OPJ_OFF_T P, void* U) {
  static_cast<TMemory*>(U)->Pos = size_t(P);
  return OPJ_TRUE;
}
// The stream borrows M, and the null free function leaves it with the caller, so M must outlive
// the stream. The length is set for input only, since the library cannot learn it from the
// callbacks.
opj_stream_t* MemStream(TMemory& M, bool Input) {
  opj_stream_t* S = opj_stream_create(1 << 16, Input);
  opj_stream_set_user_data(S, &M, nullptr);
  if (Input) opj_stream_set_user_data_length(S, M.In->size());
  opj_stream_set_read_function(S, MemRead);
  opj_stream_set_write_function(S, MemWrite);
  opj_stream_set_skip_function(S, MemSkip);
  opj_stream_set_seek_function(S, MemSeek);
  return S;
}

void BM_J2000Decode_Ours(benchmark::State& State) {
  // Declared outside the loop, so later iterations decode into a bitmap that has already been
  // used.
  TPxBitmap ABitmap;
  for (auto _ : State) {
    TPxMemStream AIn(CodeStream().data(), int64_t(CodeStream().size()));
    TIOParamsVals AParams;
    bool AAbort = false;
    TProgressRec AProgress;
    AProgress.AbortFlag = &AAbort;
    ReadJ2000Stream(AIn, ABitmap, AParams, false, AProgress);
    benchmark::DoNotOptimize(ABitmap.Scanline(0));
  }
}

// Stops at the library's own component planes and fills no bitmap, whereas our side is timed up to
// a TPxBitmap.
void BM_J2000Decode_Libopenjp2(benchmark::State& State) {
  for (auto _ : State) {
    TMemory M{nullptr, &CodeStream(), 0};
    opj_codec_t* C = opj_create_decompress(OPJ_CODEC_J2K);
    opj_dparameters_t P;
    opj_set_default_decoder_parameters(&P);
    opj_setup_decoder(C, &P);
    opj_codec_set_threads(C, Threads());  // between the setup and the header
    opj_stream_t* S = MemStream(M, true);
    opj_image_t* I = nullptr;
    opj_read_header(S, C, &I);
    opj_decode(C, S, I);
    opj_end_decompress(C, S);
    benchmark::DoNotOptimize(I->comps[0].data);
    opj_image_destroy(I);
    opj_stream_destroy(S);
    opj_destroy_codec(C);
  }
}

void BM_J2000Encode_Ours(benchmark::State& State) {
  for (auto _ : State) benchmark::DoNotOptimize(EncodeOurs());
}

void BM_J2000Encode_Libopenjp2(benchmark::State& State) {
  TPxBitmap& B = BenchPhoto();
  const int W = B.Width(), H = B.Height();
  for (auto _ : State) {
    opj_image_cmptparm_t CP[3];
    // Zeroes the fields not set below, among them the component offsets and the signed flag.
    std::memset(CP, 0, sizeof CP);
    for (auto& A : CP) {
      A.dx = A.dy = 1;
      A.w = OPJ_UINT32(W);
      A.h = OPJ_UINT32(H);
      A.prec = 8;
    }
    opj_image_t* I = opj_image_create(3, CP, OPJ_CLRSPC_SRGB);
    // The image extent has to be set separately from the component sizes; with dx = dy = 1 both
    // are the same numbers.
    I->x1 = OPJ_UINT32(W);
    I->y1 = OPJ_UINT32(H);
    // Splits the BGR rows into planes ordered R, G, B: K = 0 reads byte 2 of the pixel, K = 2
    // reads byte 0. This copy is inside the timed loop.
    for (int Y = 0; Y < H; ++Y) {
      const uint8_t* R = B.Scanline(Y);
      for (int X = 0; X < W; ++X)
        for (int K = 0; K < 3; ++K) I->comps[K].data[size_t(Y) * W + X] = R[3 * X + 2 - K];
    }
    opj_cparameters_t P;
    opj_set_default_encoder_parameters(&P);
    P.tcp_numlayers = 1;
    P.cp_disto_alloc = 1;
    // Rate 0 for the single layer means no size limit, which together with the default reversible
    // wavelet keeps the result lossless.
    P.tcp_rates[0] = 0;
    P.prog_order = OPJ_LRCP;
    P.numresolution = 6;
    P.tcp_mct = 1;
    std::string Out;
    TMemory M{&Out, nullptr, 0};
    opj_codec_t* C = opj_create_compress(OPJ_CODEC_J2K);
    opj_setup_encoder(C, &P, I);
    // Must come after opj_setup_encoder and before opj_start_compress.
    opj_codec_set_threads(C, Threads());
    opj_stream_t* S = MemStream(M, false);
    opj_start_compress(C, I, S);
    opj_encode(C, S);
    opj_end_compress(C, S);
    benchmark::DoNotOptimize(Out.data());
    opj_stream_destroy(S);
    opj_destroy_codec(C);
    opj_image_destroy(I);
  }
}

BENCHMARK(BM_J2000Decode_Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2)->Repetitions(3);
BENCHMARK(BM_J2000Decode_Libopenjp2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2)->Repetitions(3);
BENCHMARK(BM_J2000Encode_Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_J2000Encode_Libopenjp2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

}  // namespace
}  // namespace vindral

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::printf("24-megapixel J2K (%d x %d, lossless): %zu bytes, %d threads\n", vindral::kBenchWidth,
              vindral::kBenchHeight, vindral::CodeStream().size(), vindral::Threads());
  vindral::TRatioReporter AReporter;
  benchmark::RunSpecifiedBenchmarks(&AReporter);
  // Prints nothing unless both times are positive. 110 ms against 100 ms gives ratio 1.100 and
  // overhead +10.0 %.
  auto ARatio = [&](const char* Ours, const char* Theirs, const char* What) {
    const double A = vindral::TRatioReporter::Find(AReporter.RealMilliseconds, Ours),
                 B = vindral::TRatioReporter::Find(AReporter.RealMilliseconds, Theirs);
    if (A > 0 && B > 0)
      std::printf("%s: ours %.1f ms, libopenjp2 %.1f ms (wall clock), ratio %.3f (overhead %+.1f %%)\n", What, A, B,
                  A / B, (A / B - 1) * 100);
  };
  // These strings must match the registered function names, or the lookup does not find the times.
  ARatio("BM_J2000Decode_Ours", "BM_J2000Decode_Libopenjp2", "Decode");
  ARatio("BM_J2000Encode_Ours", "BM_J2000Encode_Libopenjp2", "Encode");
  benchmark::Shutdown();
  return 0;
}
