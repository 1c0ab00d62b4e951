// Image scripts against their peers, in one run:
//
//  (a) PixelLoop: a script sets and reads 1,000,000 pixels of a TVinImage,
//      against the same loop in Python 3 with Pillow's putpixel/getpixel
//      (Python times its loop itself, so its start-up does not count).
//      Goal: at most 0.5 × Pillow's time. Processor time.
//  (b) BatchResample: a script loads N 24-megapixel JPEGs (default 50),
//      resamples each to 25 % with Lanczos3 and saves it at quality 90,
//      against `mogrify -filter Lanczos -resize 25% -quality 90` on copies
//      of the same files at the same thread count. Goal: at most 1.0 ×
//      ImageMagick's time. Wall time (both use several threads).
//
// The rounds interleave the contenders (--rounds=R, default 5; --files=N)
// and the summary prints medians and the ratios.

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/imaging/MagickBench.h"
#include "imaging/io/IOParamsVals.h"
#include "imaging/model/PxThreadPool.h"
#include "platform/testing/TestSupport.h"
#include "script/engine/vsClassesLib.h"
#include "script/engine/vsComp.h"
#include "script/engine/vsHostProgram.h"
#include "script/image_api/ImagingEnums.h"
#include "script/image_api/VCLWrapper.h"
#include "script/image_api/VinImage.h"
#include "script/image_api/VindralUnit.h"

using namespace vindral;
namespace fs = std::filesystem;

namespace {

// Sums user and system time over all threads of this process, so four threads busy for one second
// add four seconds. Child processes are not in RUSAGE_SELF, which is why the Python peer has to
// report its own time.
double CpuSeconds() {
  rusage U{};
  getrusage(RUSAGE_SELF, &U);
  return double(U.ru_utime.tv_sec + U.ru_stime.tv_sec) + double(U.ru_utime.tv_usec + U.ru_stime.tv_usec) / 1e6;
}

// The steady clock has an arbitrary start, so only the difference of two calls means anything.
// Changes to the system time do not disturb it.
double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Takes the vector by value, so sorting leaves the caller's list in round order. An even count
// gives the upper of the two middle values: 1, 2, 3, 4 picks index 2, which is 3. An empty list
// gives 0.
double Median(std::vector<double> V) {
  if (V.empty()) return 0;
  std::sort(V.begin(), V.end());
  return V[V.size() / 2];
}

// Script is declared first and so destroyed last, after the units that were attached to it. One
// host serves both benchmarks.
struct TScriptHost {
  TvsScriptComponent Script;
  TvsClassesLib Classes;
  TvsUnit QHLists{"QHLists"};
  vcl::TVCLWrapper Wrapper;
  TVindralUnit Vindral;
  TScriptHost() {
    RegisterImagingEnumTypes();
    Classes.SetScript(&Script);
    Wrapper.SetScript(&Script);
    QHLists.SetScript(&Script);
    Vindral.SetScript(&Script);
  }
  ~TScriptHost() {
    // Detaches in the reverse order of attaching, while every member is still alive.
    Vindral.SetScript(nullptr);
    QHLists.SetScript(nullptr);
    Wrapper.SetScript(nullptr);
    Classes.SetScript(nullptr);
  }
};

// X + Y summed over the 1000 x 1000 pixels is 2 x 1000 x 499500 = 999000000, which still fits a
// signed 32-bit integer. ScriptPixelLoop checks for exactly this number, so a change of size or
// formula must change the check too.
const char* kPixelScript =
    "var Img: TVinImage;\n"
    "var X, Y, S: Integer;\n"
    "Img := TVinImage.Create;\n"
    "Img.Width := 1000; Img.Height := 1000;\n"
    "S := 0;\n"
    "for Y := 0 to 999 do\n"
    "  for X := 0 to 999 do begin\n"
    "    Img.SetPixel(X, Y, X + Y);\n"
    "    S := S + Img.GetPixel(X, Y);\n"
    "  end;\n"
    "PrintLn(IntToStr(S));\n"
    "Img.Free;\n";

// The clock starts after the import and the image's creation. Pillow wants a tuple, so the value
// is split into bytes and joined again: 1998 becomes (0, 7, 206) and reads back as 7 * 256 + 206 =
// 1998. The time must be printed first, because PillowPixelLoop parses the start of the output.
const char* kPixelPython =
    "import time\n"
    "from PIL import Image\n"
    "im = Image.new('RGB', (1000, 1000))\n"
    "t = time.process_time()\n"
    "s = 0\n"
    "for y in range(1000):\n"
    "    for x in range(1000):\n"
    "        v = x + y\n"
    "        im.putpixel((x, y), ((v >> 16) & 255, (v >> 8) & 255, v & 255))\n"
    "        r, g, b = im.getpixel((x, y))\n"
    "        s += (r << 16) | (g << 8) | b\n"
    "print(time.process_time() - t, s)\n";

// Seconds of the script's run (compiled before); -1 on failure.
double ScriptPixelLoop(TScriptHost& H, TvsProgram& P) {
  (void)H;
  // The measured span is the whole script, including the creation and freeing of its image.
  const double T0 = CpuSeconds();
  P.Execute();
  const double T = CpuSeconds() - T0;
  // rfind with position 0 is a prefix test, so the line end that follows the printed sum does no
  // harm.
  if (P.HasErrors() || P.ResultText().rfind("999000000", 0) != 0) {
    std::fprintf(stderr, "pixel script failed: %s%s\n", P.ResultText().c_str(), P.MsgsText().c_str());
    return -1;
  }
  return T;
}

double PillowPixelLoop() {
  const testing::ProcessResult R = testing::RunProcess({"/usr/bin/python3", "-c", kPixelPython});
  if (R.ExitCode != 0) {
    std::fprintf(stderr, "Pillow failed: %s\n", R.Errors.c_str());
    return -1;
  }
  // atof stops at the space after the time, so the sum behind it is ignored.
  return std::atof(R.Output.c_str());
}

// N copies of the 24-megapixel photo as JPEG (quality 92) in In, and the
// same again in Magick.
void MakeJpegs(const fs::path& In, const fs::path& Magick, int N) {
  fs::create_directories(In);
  // Only the folder is made here; main fills it with CopyJpegs before each mogrify run.
  fs::create_directories(Magick);
  TVinImage V;
  V.Bitmap().Assign(BenchPhoto());
  V.RebuildRows();
  V.IO().Params().JPEG_Quality = 92;
  const fs::path First = In / "photo000.jpg";
  // Without the first file there is nothing to copy or measure, so the whole run ends here.
  if (!V.SaveToFile(First.string())) {
    std::fprintf(stderr, "cannot write %s\n", First.c_str());
    std::exit(1);
  }
  // Starts at 1 because photo000.jpg is the file just encoded. The rest are byte copies, so each
  // picture costs the same to decode.
  for (int I = 1; I < N; ++I) {
    char Name[32];
    std::snprintf(Name, sizeof Name, "photo%03d.jpg", I);
    fs::copy_file(First, In / Name, fs::copy_options::overwrite_existing);
  }
}

// Both folders must exist. Overwriting matters from the second round on: mogrify replaces its
// inputs in place, and pictures already at 25 % would otherwise stand where full-size ones are
// needed.
void CopyJpegs(const fs::path& From, const fs::path& To) {
  for (const fs::directory_entry& E : fs::directory_iterator(From))
    fs::copy_file(E.path(), To / E.path().filename(), fs::copy_options::overwrite_existing);
}

// The script pads its numbers to three digits, 7 becoming 007, to match the "%03d" names from
// MakeJpegs. It prints only when a load or save fails, so empty output means that every file went
// through.
std::string BatchScript(const fs::path& In, const fs::path& Out, int N) {
  return "var Img: TVinImage; var I: Integer; var Par: TIOParams; var Name: String;\n"
         "Img := TVinImage.Create;\n"
         "for I := 0 to " +
         std::to_string(N - 1) +
         " do begin\n"
         "  Name := IntToStr(I); while Length(Name) < 3 do Name := '0' + Name;\n"
         "  if not Img.LoadFromFile('" +
         In.string() +
         "/photo' + Name + '.jpg') then PrintLn('load ' + Name);\n"
         "  Img.ResamplePercent(25, rfLanczos3);\n"
         "  Img.GetIOParams(Par); Par.JPEG_Quality := 90; Img.SetIOParams(Par);\n"
         "  if not Img.SaveToFile('" +
         Out.string() +
         "/photo' + Name + '.jpg') then PrintLn('save ' + Name);\n"
         "end;\n"
         "Img.Free;\n";
}

}  // namespace

int main(int argc, char** argv) {
  int Rounds = 5, Files = 50;
  bool SkipBatch = false;
  for (int I = 1; I < argc; ++I) {
    // The offset 9 is the length of "--rounds=". Text that is not a number gives 0 from atoi and
    // is raised to 1, so at least one round runs.
    if (std::strncmp(argv[I], "--rounds=", 9) == 0) Rounds = std::max(1, std::atoi(argv[I] + 9));
    if (std::strncmp(argv[I], "--files=", 8) == 0) Files = std::max(1, std::atoi(argv[I] + 8));
    if (std::strcmp(argv[I], "--pixels-only") == 0) SkipBatch = true;
  }
  // Declared before the programs compiled against its Script, so it outlives them.
  TScriptHost Host;

  // Compiled once and executed again in each round, which keeps compilation out of the timing.
  TvsProgram Pixels = TvsProgram::Compile(Host.Script, kPixelScript);
  if (Pixels.HasErrors()) {
    std::fprintf(stderr, "%s\n", Pixels.MsgsText().c_str());
    return 1;
  }
  std::vector<double> Ours, Pillow;
  for (int R = 0; R < Rounds; ++R) {
    Ours.push_back(ScriptPixelLoop(Host, Pixels));
    Pillow.push_back(PillowPixelLoop());
    std::printf("round %d  PixelLoop  script %.3f s  Pillow %.3f s\n", R + 1, Ours.back(), Pillow.back());
    // Shows each round at once even when the output goes to a pipe or a file.
    std::fflush(stdout);
  }
  const double A = Median(Ours), B = Median(Pillow);
  // Below 1 the script is faster: 0.2 s against 0.5 s prints 0.40 and meets the goal. A ratio of 0
  // means that there was no usable peer time to divide by.
  std::printf(
      "PixelLoop (1,000,000 SetPixel + GetPixel, processor time): script %.3f s, Pillow %.3f s, ratio %.2f "
      "(goal <= 0.5)\n",
      A, B, B > 0 ? A / B : 0);
  if (SkipBatch) return 0;

  const fs::path Work = MagickWorkFolder("image_script");
  // Source stays untouched and refills the others; the script reads In and writes Out, while
  // mogrify reads and overwrites Magick.
  const fs::path Source = Work / "source", In = Work / "in", Out = Work / "out", Magick = Work / "magick";
  MakeJpegs(Source, Magick, Files);
  // MakeJpegs has made the other two folders, and CopyJpegs creates none.
  fs::create_directories(In);
  fs::create_directories(Out);
  const int Threads = GetProcessorCoreCount();
  const std::string BatchText = BatchScript(In, Out, Files);
  std::vector<double> OursBatch, MagickBatch;
  for (int R = 0; R < Rounds; ++R) {
    CopyJpegs(Source, In);
    TvsProgram P = TvsProgram::Compile(Host.Script, BatchText);
    if (P.HasErrors()) {
      std::fprintf(stderr, "%s\n", P.MsgsText().c_str());
      return 1;
    }
    // Taken after copying and compiling, so only loading, resampling and saving are timed.
    double T0 = WallSeconds();
    P.Execute();
    OursBatch.push_back(WallSeconds() - T0);
    if (!P.ResultText().empty() || P.HasErrors())
      std::fprintf(stderr, "batch script: %s%s\n", P.ResultText().c_str(), P.MsgsText().c_str());
    CopyJpegs(Source, Magick);
    // A single mogrify call gets all the files, so its start-up counts once per round.
    std::vector<std::string> Args = {"/usr/bin/mogrify", "-filter", "Lanczos", "-resize", "25%", "-quality", "90"};
    for (int I = 0; I < Files; ++I) {
      char Name[32];
      // Must give the same names as MakeJpegs.
      std::snprintf(Name, sizeof Name, "photo%03d.jpg", I);
      Args.push_back((Magick / Name).string());
    }
    MagickBatch.push_back(RunMagick(Work, Threads, Args));
    std::printf("round %d  BatchResample  script %.2f s  mogrify %.2f s\n", R + 1, OursBatch.back(),
                MagickBatch.back());
    std::fflush(stdout);
  }
  const double C = Median(OursBatch), D = Median(MagickBatch);
  std::printf(
      "BatchResample (%d JPEGs of 24 MP, Lanczos3 to 25 %%, quality 90, %d threads, wall time): script %.2f s, "
      "mogrify %.2f s, ratio %.2f (goal <= 1.0)\n",
      Files, Threads, C, D, D > 0 ? C / D : 0);
  return 0;
}
