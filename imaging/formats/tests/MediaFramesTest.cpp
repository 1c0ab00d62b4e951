/*
 * Checks that video frames loaded through TRasterIO match the frames ffmpeg extracts from the same
 * file. The comparisons run on short synthetic clips: ffprobe gives the expected frame count, and
 * ffmpeg writes the expected frame as a PNG that Pillow decodes. A clip is opened first, which
 * yields the frame count, and frames are then loaded by zero-based index into the bitmap of the
 * TRasterIO object. Background loading, loads past the end or after closing, and files without
 * video are covered too.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "imaging/formats/tests/FormatTestSupport.h"
#include "imaging/io/IOParamsVals.h"
#include "imaging/io/PxMediaReader.h"
#include "imaging/io/RasterIO.h"

namespace vindral {
namespace {

// With -count_frames ffprobe decodes the stream and counts what comes out, so the number does not
// rest on what the container header claims. The csv=p=0 format leaves a bare number; std::stoi
// ignores the newline after it but throws when there is no number at all.
int FFprobeFrameCount(const std::filesystem::path& Clip) {
  const std::string AOut = testing::RunTool({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                                             "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", Clip.string()})
                               .Output;
  return std::stoi(AOut);
}

testing::RGBAImage FFmpegFrame(const std::filesystem::path& Clip, int Index) {
  const auto APng = Clip.parent_path() / "frame.png";
  // The comma inside eq() is escaped with a backslash, since ffmpeg otherwise takes a comma as the
  // start of the next filter.
  testing::RunTool({"ffmpeg", "-v", "error", "-y", "-i", Clip.string(), "-vf",
                    "select=eq(n\\," + std::to_string(Index) + ")", "-vframes", "1", APng.string()});
  return testing::DecodeWithPillow(APng);
}

struct Clip {
  const char* Name;
  std::vector<std::string> Codec;
};

// FFV1 is lossless and H.264 is lossy, yet both can be compared exactly, because the expected
// frame is taken from the encoded clip and not from the source pattern. H.264 frames may depend on
// other frames, which makes jumping to an index harder than in the AVI.
const Clip kClips[] = {{"clip.avi", {"-c:v", "ffv1"}}, {"clip.mp4", {"-c:v", "libx264", "-pix_fmt", "yuv420p"}}};

// The pattern runs at 10 frames a second for 3 seconds, so about 30 frames of 96 x 64 pixels, each
// shown for 100 ms. The tests rely on these numbers.
std::filesystem::path MakeClip(const Clip& AClip) {
  const auto APath = testing::TestFolder() / AClip.Name;
  std::vector<std::string> AArgs = {"ffmpeg", "-v",    "error", "-y",
                                    "-f",     "lavfi", "-i",    "testsrc=size=96x64:rate=10:duration=3"};
  // The codec options have to stand after the input and before the output name, because ffmpeg
  // applies options to the file that follows them.
  AArgs.insert(AArgs.end(), AClip.Codec.begin(), AClip.Codec.end());
  AArgs.push_back(APath.string());
  testing::RunTool(AArgs);
  return APath;
}

TEST(MediaFrames, FramesEqualFFmpegsOwnExtract) {
  VINDRAL_REQUIRE_TOOL("ffmpeg");
  for (const Clip& AClip : kClips) {
    SCOPED_TRACE(AClip.Name);
    const auto APath = MakeClip(AClip);
    const int ACount = FFprobeFrameCount(APath);
    TRasterIO AIO;
    EXPECT_EQ(AIO.OpenMediaFile(APath.string()), ACount);
    EXPECT_FALSE(AIO.Aborting());
    EXPECT_EQ(AIO.Params().MEDIAFILE_FrameCount, ACount);
    EXPECT_EQ(AIO.Params().Width, 96);
    // Out of order, backwards and forwards, so that seeking is exercised.
    for (int AIndex : {17, 3, 4, ACount - 1, 0}) {
      SCOPED_TRACE(AIndex);
      AIO.LoadMediaFileFrame(AIndex);
      EXPECT_FALSE(AIO.Aborting());
      EXPECT_EQ(testing::CompareRGBA(FFmpegFrame(APath, AIndex), testing::FromBitmap(*AIO.WorkingBitmap()), true), "");
    }
    // 10 frames a second make 1000 / 10 = 100 ms a frame.
    EXPECT_EQ(AIO.Params().MEDIAFILE_FrameDelayTime, 100);
    EXPECT_EQ(AIO.GetImageCountOfFile(APath.string()), ACount);
  }
}

// In asynchronous mode on a bitmap of someone else's a frame is read on a
// thread of the component; the call returns at once.
TEST(MediaFrames, AnAsynchronousFrameIsReadInTheBackground) {
  VINDRAL_REQUIRE_TOOL("ffmpeg");
  const auto APath = MakeClip(kClips[0]);
  TPxBitmap ABitmap;
  // The bitmap belongs to the test and is declared first, so it outlives the component that writes
  // into it.
  std::unique_ptr<TRasterIO> AIO = TRasterIO::CreateFromBitmap(&ABitmap);
  AIO->SetAsynchronous(true);
  // The callback fills these locals from the reading thread, so they may be read only after
  // WaitForIOThreads. A default thread id differs from the current one as well, so the check of
  // AFinished is what proves that the callback ran.
  std::thread::id AFinishedOn;
  bool AInThread = false;
  int AFinished = 0;
  AIO->OnFinishWork = [&](TObject*) {
    AFinishedOn = std::this_thread::get_id();
    AInThread = AIO->InIOThread();
    ++AFinished;
  };
  ASSERT_GT(AIO->OpenAVIFile(APath.string()), 12);
  AIO->LoadAVIFrame(12);
  AIO->WaitForIOThreads(false);
  EXPECT_EQ(AFinished, 1);
  EXPECT_NE(AFinishedOn, std::this_thread::get_id());
  EXPECT_TRUE(AInThread);
  EXPECT_FALSE(AIO->Aborting());
  EXPECT_EQ(testing::CompareRGBA(FFmpegFrame(APath, 12), testing::FromBitmap(ABitmap), true), "");
}

TEST(MediaFrames, AVIFramesLoadWhileTheFileIsOpen) {
  VINDRAL_REQUIRE_TOOL("ffmpeg");
  const auto APath = MakeClip(kClips[0]);
  TRasterIO AIO;
  int AFinished = 0;
  AIO.OnFinishWork = [&](TObject*) { ++AFinished; };
  const int ACount = AIO.OpenAVIFile(APath.string());
  EXPECT_EQ(ACount, FFprobeFrameCount(APath));
  EXPECT_EQ(AIO.Params().AVI_FrameCount, ACount);
  EXPECT_EQ(AIO.Params().AVI_FrameDelayTime, 100);
  // Opening does not count as finished work; OnFinishWork comes once for each LoadAVIFrame, even
  // when no frame can be read, as after CloseAVIFile.
  EXPECT_EQ(AFinished, 0);
  AIO.LoadAVIFrame(12);
  EXPECT_EQ(AFinished, 1);
  EXPECT_EQ(testing::CompareRGBA(FFmpegFrame(APath, 12), testing::FromBitmap(*AIO.WorkingBitmap()), true), "");
  EXPECT_EQ(AIO.Params().SamplesPerPixel, 3);
  // The frame count itself is past the end: only the end of the work.
  AIO.LoadAVIFrame(ACount);
  EXPECT_EQ(AFinished, 2);
  AIO.CloseAVIFile();
  AIO.LoadAVIFrame(0);
  EXPECT_EQ(AFinished, 3);

  // LoadFromFile of an AVI reads frame ImageIndex.
  TRasterIO AByName;
  // The index has to be set before the load. It counts from 0, so 5 is the sixth frame.
  AByName.Params().ImageIndex = 5;
  AByName.LoadFromFile(APath.string());
  EXPECT_FALSE(AByName.Aborting());
  EXPECT_EQ(testing::CompareRGBA(FFmpegFrame(APath, 5), testing::FromBitmap(*AByName.WorkingBitmap()), true), "");
}

TEST(MediaFrames, FilesThatAreNoVideoGiveNoFrames) {
  const auto AFolder = testing::TestFolder();
  testing::WriteFileBytes(AFolder / "noise.xyz", std::string(5000, 'x'));
  testing::WriteFileBytes(AFolder / "empty.avi", "RIFF\x04\0\0\0AVI ");
  TRasterIO AIO;
  EXPECT_EQ(AIO.OpenMediaFile((AFolder / "noise.xyz").string()), 0);
  EXPECT_TRUE(AIO.Aborting());
  EXPECT_FALSE(AIO.IsMediaFileOpen());
  EXPECT_EQ(AIO.OpenAVIFile((AFolder / "empty.avi").string()), 0);
  EXPECT_TRUE(AIO.Aborting());
  EXPECT_EQ(AIO.GetImageCountOfFile((AFolder / "noise.xyz").string()), 0);
  // A missing file gives a count of 0 just as an unreadable one does, and a still picture counts
  // as 1.
  EXPECT_EQ(AIO.GetImageCountOfFile((AFolder / "missing.avi").string()), 0);
  AIO.WorkingBitmap()->Allocate(4, 4, px24RGB);
  AIO.SaveToFilePNG((AFolder / "one.png").string());
  EXPECT_EQ(AIO.GetImageCountOfFile((AFolder / "one.png").string()), 1);
  EXPECT_EQ(AIO.GetFileTypeOfExt("PNG"), ioPNG);
  EXPECT_EQ(AIO.GetFileTypeOfExt(".xyz"), 0);
}

}  // namespace
}  // namespace vindral
