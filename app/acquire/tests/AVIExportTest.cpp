// The AVI export checked with ffprobe and ffmpeg's frame digests.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "app/acquire/AVIWriter.h"
#include "app/acquire/ExportAVIDlg.h"
#include "app/acquire/ExportAVIRules.h"
#include "imaging/model/PxBitmap.h"
#include "platform/testing/TestSupport.h"

namespace vindral {
namespace {

namespace fs = std::filesystem;
using testing::RunProcess;
using testing::TestFolder;
using testing::ToolPath;

// Both picture builders below take this R, G, B order and store the bytes as B, G, R, so TRGB{200,
// 30, 90} ends up as 90, 30, 200.
struct TRGB {
  uint8_t R, G, B;
};

// A 24-bit bottom-up BMP written by hand; Pixel(x, y) gives the colours.
void WriteBmp(const fs::path& Name, int W, int H, const std::function<TRGB(int, int)>& Pixel) {
  // BMP rows are padded to a multiple of four bytes: a width of 3 needs 9 bytes and takes 12, a
  // width of 10 needs 30 and takes 32.
  const int Row = (W * 3 + 3) / 4 * 4;
  // The zero fill matters: the padding and the header fields that are not set below stay 0.
  std::string B(54 + static_cast<size_t>(Row) * H, '\0');
  // Writes the low byte first, as BMP wants it, whatever the byte order of the host.
  auto Put32 = [&B](size_t At, uint32_t V) {
    for (int I = 0; I < 4; ++I) B[At + I] = static_cast<char>(V >> (8 * I));
  };
  B[0] = 'B';
  B[1] = 'M';
  Put32(2, static_cast<uint32_t>(B.size()));
  // The pixels start after the 14-byte file header and the 40-byte info header.
  Put32(10, 54);
  Put32(14, 40);
  Put32(18, static_cast<uint32_t>(W));
  Put32(22, static_cast<uint32_t>(H));
  // One plane and 24 bits per pixel. Both are 16-bit fields whose high byte is already 0.
  B[26] = 1;
  B[28] = 24;
  Put32(34, static_cast<uint32_t>(Row * H));
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      const TRGB C = Pixel(X, Y);
      // Turns the picture upside down for the file: with H = 3, the top row Y = 0 goes to stored
      // row 2, the last one.
      const size_t At = 54 + static_cast<size_t>(H - 1 - Y) * Row + 3 * X;
      B[At] = static_cast<char>(C.B);
      B[At + 1] = static_cast<char>(C.G);
      B[At + 2] = static_cast<char>(C.R);
    }
  testing::WriteFileBytes(Name, B);
}

// ffprobe's values of every stream, keyed "codec_type.key"; "streams" lists the types.
std::map<std::string, std::string> Probe(const fs::path& File) {
  // The compact format gives one line per stream with its fields parted by '|'. Without
  // -count_frames, ffprobe would not decode the stream and nb_read_frames would hold no count.
  const auto R = RunProcess({ToolPath("ffprobe"), "-v", "error", "-count_frames", "-show_entries",
                             "stream=codec_type,codec_name,width,height,r_frame_rate,nb_read_frames,duration", "-of",
                             "compact", File.string()});
  std::map<std::string, std::string> M;
  std::istringstream In(R.Output);
  std::string Line;
  while (std::getline(In, Line)) {
    std::map<std::string, std::string> Stream;
    std::istringstream Fields(Line);
    std::string F;
    while (std::getline(Fields, F, '|')) {
      const auto Eq = F.find('=');
      // The leading section name of a line has no '=' and is passed over.
      if (Eq != std::string::npos) Stream[F.substr(0, Eq)] = F.substr(Eq + 1);
    }
    const std::string Type = Stream["codec_type"];
    if (Type.empty()) continue;
    // Types are appended in stream order, so a film with sound gives "video;audio;" and a test
    // also notices an extra or missing stream. The values of a second stream of the same type
    // would replace those of the first.
    M["streams"] += Type + ";";
    for (const auto& [K, V] : Stream) M[Type + "." + K] = V;
  }
  return M;
}

// The MD5 of each frame as ffmpeg's framemd5 gives it for BGR24.
std::vector<std::string> FrameDigests(const fs::path& File) {
  // Converting to bgr24 gives the byte layout that Frame builds, so these digests can be compared
  // with those of Md5. Mapping 0:v keeps sound packets out of the list.
  const auto R = RunProcess({ToolPath("ffmpeg"), "-v", "error", "-i", File.string(), "-map", "0:v", "-pix_fmt", "bgr24",
                             "-f", "framemd5", "-"});
  std::vector<std::string> D;
  std::istringstream In(R.Output);
  std::string Line;
  while (std::getline(In, Line)) {
    // Lines with '#' are the header of framemd5, not frames.
    if (Line.empty() || Line[0] == '#') continue;
    // The digest is the last comma-separated field, and the blanks that align it are removed in
    // the next step. The position in D is therefore the frame number.
    D.push_back(Line.substr(Line.rfind(',') + 1));
    D.back().erase(0, D.back().find_first_not_of(' '));
  }
  return D;
}

// md5sum of the bytes we mean a frame to hold.
std::string Md5(const std::vector<uint8_t>& Bytes) {
  // Each call overwrites the same file, which is fine because the digest is read before the next
  // call.
  const fs::path F = TestFolder() / "frame.bin";
  testing::WriteFileBytes(F, std::string(Bytes.begin(), Bytes.end()));
  const auto R = RunProcess({ToolPath("md5sum"), F.string()});
  // md5sum prints 32 hex digits and then the file name, which must not enter the comparison.
  return R.Output.substr(0, 32);
}

// Builds the expected frame as decoded video has it: top row first and no row padding, unlike the
// rows in WriteBmp.
std::vector<uint8_t> Frame(int W, int H, const std::function<TRGB(int, int)>& Pixel) {
  std::vector<uint8_t> F(static_cast<size_t>(W) * H * 3);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      const TRGB C = Pixel(X, Y);
      uint8_t* P = &F[(static_cast<size_t>(Y) * W + X) * 3];
      P[0] = C.B;
      P[1] = C.G;
      P[2] = C.R;
    }
  return F;
}

// Lets a test skip a codec that AVIVideoCodecs does not list here, instead of failing on it.
bool CodecOffered(const std::string& Name) {
  for (const TAVICodec& C : AVIVideoCodecs())
    if (C.Name == Name) return true;
  return false;
}

// Gives neighbouring pixels different colours, so a shifted, flipped or channel-swapped frame
// changes its digest. The casts wrap at 256: X = 7 gives 287, stored as 31.
TRGB Pattern(int X, int Y) {
  return {static_cast<uint8_t>(40 * X + 7), static_cast<uint8_t>(60 * Y + 3), static_cast<uint8_t>(X * Y * 20 + 100)};
}

TEST(AVIRules, ListIsSortedWithoutDuplicates) {
  std::vector<std::string> L;
  AddPictures(L, {"/p/c.png", "/p/a.png"});
  // "a.png" is already in the list and must not enter twice. "B2.png" has to land between "b.png"
  // and "c.png", which a plain byte order would not do, since capitals sort first there.
  AddPictures(L, {"/p/b.png", "/p/a.png", "/p/B2.png"});
  EXPECT_EQ(L, (std::vector<std::string>{"/p/a.png", "/p/b.png", "/p/B2.png", "/p/c.png"}));
  // The indices mean positions before the removal, in any order. 3 and 0 take out "c.png" and
  // "a.png"; the repeated 0 must not hit "b.png" as well, and 9 lies past the end and is ignored.
  RemovePictures(L, {3, 0, 0, 9});
  EXPECT_EQ(L, (std::vector<std::string>{"/p/b.png", "/p/B2.png"}));
  // The case of the extension does not count, but a name without a dot is no picture even if it
  // spells an extension.
  const struct {
    const char* Name;
    bool Picture;
  } Masks[] = {{"a.PNG", true}, {"a.targa", true}, {"a.jpe", true}, {"a.txt", false}, {"png", false}, {"a.pix", true}};
  for (const auto& M : Masks) EXPECT_EQ(IsAVIPicture(M.Name), M.Picture) << M.Name;
}

TEST(AVIRules, OKNeedsPicturesAndAnExistingFolder) {
  const std::string Dir = TestFolder().string();
  const std::vector<std::string> One{"/p/a.png"};
  // Blanks around the name are ignored, and a name of blanks alone counts as empty. A bare file
  // name is refused because it names no folder.
  const struct {
    std::vector<std::string> List;
    std::string Name;
    bool Enabled;
  } Cases[] = {
      {One, Dir + "/out.avi", true},
      {One, "  " + Dir + "/out.avi ", true},
      {{}, Dir + "/out.avi", false},
      {One, "", false},
      {One, "   ", false},
      {One, "out.avi", false},
      {One, Dir + "/none/out.avi", false},
  };
  for (const auto& C : Cases) EXPECT_EQ(ExportAVIOKEnabled(C.List, C.Name), C.Enabled) << "'" << C.Name << "'";
}

// The arguments are picture size, then frame size, then the stretch flag. Fill is expected when an
// unstretched 4 x 3 picture leaves part of the 8 x 6 frame uncovered, and not when the sizes
// match.
TEST(AVIRules, PlacementStretchesOrKeepsTheSize) {
  EXPECT_EQ(PlacePicture(4, 3, 8, 6, true).Width, 8);
  const TFramePlacement P = PlacePicture(4, 3, 8, 6, false);
  EXPECT_EQ(P.Width, 4);
  EXPECT_TRUE(P.Fill);
  EXPECT_FALSE(PlacePicture(8, 6, 8, 6, false).Fill);
}

TEST(AVICodecs, UncompressedComesFirstThenTheCommonOnes) {
  const std::vector<TAVICodec> C = AVIVideoCodecs();
  ASSERT_FALSE(C.empty());
  EXPECT_EQ(C[0].Name, "rawvideo");
  EXPECT_FALSE(C[0].HasQuality);
  std::vector<std::string> Names;
  for (const TAVICodec& K : C) Names.push_back(K.Name);
  // Gives the position in the list, or Names.size() for a missing name. That is why the results
  // are compared with the size before they are taken as positions.
  const auto At = [&](const char* N) { return std::find(Names.begin(), Names.end(), N) - Names.begin(); };
  ASSERT_LT(At("mjpeg"), static_cast<long>(Names.size()));
  EXPECT_EQ(At("mjpeg"), 1);
  if (At("mpeg4") < static_cast<long>(Names.size())) EXPECT_EQ(At("mpeg4"), 2);
  for (const std::string& N : Names) EXPECT_EQ(N.find("_vaapi"), std::string::npos) << N;
}

// Skips nothing silently: the tools are asked for before each test. Pictures get their own folder,
// so listing it does not pick up the sound and AVI files that the tests put beside it.
class AVIExport : public ::testing::Test {
 protected:
  void SetUp() override {
    VINDRAL_REQUIRE_TOOL("ffprobe");
    VINDRAL_REQUIRE_TOOL("ffmpeg");
    VINDRAL_REQUIRE_TOOL("md5sum");
    Dir = TestFolder() / "pictures";
    fs::create_directories(Dir);
  }
  fs::path Dir;
};

TEST_F(AVIExport, UncompressedFramesAreTheOnesMeant) {
  // Frame order follows the sorted list: a (pattern), b (solid), c (pattern, larger than the frame).
  WriteBmp(Dir / "b.bmp", 3, 2, [](int, int) { return TRGB{200, 30, 90}; });
  WriteBmp(Dir / "a.bmp", 4, 3, Pattern);
  WriteBmp(Dir / "c.bmp", 10, 7, Pattern);
  // The frame's own size: the same frame either way.
  WriteBmp(Dir / "d.bmp", 8, 6, Pattern);
  std::vector<std::string> L;
  // The paths are handed over unsorted on purpose. After sorting, D[0] to D[3] below belong to a,
  // b, c and d.
  AddPictures(L,
              {(Dir / "c.bmp").string(), (Dir / "d.bmp").string(), (Dir / "b.bmp").string(), (Dir / "a.bmp").string()});
  const fs::path Out = TestFolder() / "out.avi";
  // The second round writes to the same path, so it also needs WriteAVI to replace an existing
  // file.
  for (bool Stretch : {false, true}) {
    SCOPED_TRACE(Stretch ? "stretched" : "top-left");
    TAVIExportOptions O;
    O.Width = 8;
    O.Height = 6;
    O.FramesPerSecond = 30;
    O.Stretch = Stretch;
    const TAVIResult R = WriteAVI(L, O, Out.string());
    ASSERT_TRUE(R.Ok) << R.Message;
    auto P = Probe(Out);
    EXPECT_EQ(P["streams"], "video;");
    EXPECT_EQ(P["video.codec_name"], "rawvideo");
    EXPECT_EQ(P["video.width"], "8");
    EXPECT_EQ(P["video.height"], "6");
    EXPECT_EQ(P["video.r_frame_rate"], "30/1");
    EXPECT_EQ(P["video.nb_read_frames"], "4");
    const std::vector<std::string> D = FrameDigests(Out);
    ASSERT_EQ(D.size(), 4u);
    EXPECT_EQ(D[3], Md5(Frame(8, 6, Pattern)));
    // Solid pictures stretch to their one colour whatever the filter.
    EXPECT_EQ(D[1], Md5(Frame(8, 6, [](int, int) { return TRGB{200, 30, 90}; })));
    // Stretched pixels of a patterned picture depend on the scaling filter, so a and c have exact
    // expectations only when unstretched.
    if (!Stretch) {
      // The area around the 4 x 3 picture takes the colour of its top-left pixel, Pattern(0, 0) =
      // {7, 3, 100}. The 10 x 7 picture c is cut to its top-left 8 x 6 pixels instead.
      EXPECT_EQ(D[0], Md5(Frame(8, 6, [](int X, int Y) { return X < 4 && Y < 3 ? Pattern(X, Y) : Pattern(0, 0); })));
      EXPECT_EQ(D[2], Md5(Frame(8, 6, Pattern)));
    }
  }
}

TEST_F(AVIExport, CompressedVideoKeepsTheRateAndTheSoundTrack) {
  for (int I = 0; I < 10; ++I)
    WriteBmp(Dir / ("f" + std::to_string(I) + ".bmp"), 64, 48, [I](int X, int Y) {
      return TRGB{static_cast<uint8_t>(X * 4), static_cast<uint8_t>(Y * 5), static_cast<uint8_t>(I * 25)};
    });
  const fs::path Wav = TestFolder() / "tone.wav";
  // The tone of 0.7 s outlasts the video: ten frames take 0.4 s at 25 and a third of a second at
  // 30 frames per second. The duration check below thus shows that the sound is not cut to the
  // video's length.
  ASSERT_EQ(RunProcess({ToolPath("ffmpeg"), "-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=0.7",
                        "-c:a", "pcm_s16le", Wav.string()})
                .ExitCode,
            0);
  const std::string WavDuration = Probe(Wav)["audio.duration"];
  std::vector<std::string> L;
  // The order of a directory listing is unspecified; AddPictures sorts it.
  for (const auto& E : fs::directory_iterator(Dir)) AddPictures(L, {E.path().string()});
  const fs::path Out = TestFolder() / "out.avi";
  const struct {
    const char* Codec;
    int Rate;
  } Cases[] = {{"mjpeg", 25}, {"mpeg4", 30}, {"libx264", 30}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Codec);
    if (!CodecOffered(C.Codec)) continue;
    TAVIExportOptions O;
    O.Width = 64;
    O.Height = 48;
    O.FramesPerSecond = C.Rate;
    O.AudioFile = Wav.string();
    O.Compression.Codec = C.Codec;
    O.Compression.Quality = 80;
    const TAVIResult R = WriteAVI(L, O, Out.string());
    ASSERT_TRUE(R.Ok) << R.Message;
    auto P = Probe(Out);
    EXPECT_EQ(P["streams"], "video;audio;");
    // ffprobe names the format, not the encoder, so libx264 shows up as h264.
    EXPECT_EQ(P["video.codec_name"], std::string(C.Codec) == "libx264" ? "h264" : C.Codec);
    EXPECT_EQ(P["video.r_frame_rate"], std::to_string(C.Rate) + "/1");
    EXPECT_EQ(P["video.nb_read_frames"], "10");
    EXPECT_EQ(P["audio.codec_name"], "pcm_s16le");
    // AVI keeps no stream duration: the track copied out again tells.
    const fs::path Back = TestFolder() / "back.wav";
    // -y is needed from the second codec on, when back.wav already exists. Copying the stream
    // keeps the samples as they were stored.
    ASSERT_EQ(RunProcess({ToolPath("ffmpeg"), "-v", "error", "-y", "-i", Out.string(), "-map", "0:a", "-c", "copy",
                          Back.string()})
                  .ExitCode,
              0);
    EXPECT_EQ(Probe(Back)["audio.duration"], WavDuration);
  }
}

// A sound file that does not exist is passed over and the export succeeds, whereas one that exists
// but cannot be read makes it fail, as the next test shows.
TEST_F(AVIExport, MissingSoundFileExportsTheVideoAlone) {
  WriteBmp(Dir / "a.bmp", 4, 4, Pattern);
  TAVIExportOptions O;
  O.AudioFile = (TestFolder() / "none.wav").string();
  const fs::path Out = TestFolder() / "out.avi";
  const TAVIResult R = WriteAVI({(Dir / "a.bmp").string()}, O, Out.string());
  ASSERT_TRUE(R.Ok) << R.Message;
  EXPECT_EQ(Probe(Out)["streams"], "video;");
}

TEST_F(AVIExport, FailuresLeaveNoFileAndKeepTheOldOne) {
  WriteBmp(Dir / "a.bmp", 4, 4, Pattern);
  const fs::path Out = TestFolder() / "out.avi";
  // Stands for an earlier export; its content must survive every failure below.
  testing::WriteFileBytes(Out, "old");
  testing::WriteFileBytes(Dir / "broken.bmp", "BM not a picture");
  const fs::path BadWav = TestFolder() / "bad.wav";
  testing::WriteFileBytes(BadWav, std::string(64, 'x'));
  const struct {
    std::vector<std::string> Pictures;
    std::string Audio;
    std::string Message;
  } Cases[] = {
      {{(Dir / "a.bmp").string(), (Dir / "gone.bmp").string()}, "", "Das Bild kann nicht geladen werden: "},
      {{(Dir / "a.bmp").string(), (Dir / "broken.bmp").string()}, "", "Das Bild kann nicht geladen werden: "},
      {{(Dir / "a.bmp").string()}, BadWav.string(), "Die Audiodatei kann nicht gelesen werden!"},
  };
  for (const auto& C : Cases) {
    TAVIExportOptions O;
    O.AudioFile = C.Audio;
    const TAVIResult R = WriteAVI(C.Pictures, O, Out.string());
    EXPECT_FALSE(R.Ok);
    // Only the start of the message is compared, so text may follow the colon.
    EXPECT_EQ(R.Message.rfind(C.Message, 0), 0u) << R.Message;
    EXPECT_EQ(testing::ReadFileBytes(Out), "old");
    int Files = 0;
    // Counts every name that starts with "out.avi", which includes a work file with a suffix. The
    // old file itself is the one expected.
    for (const auto& E : fs::directory_iterator(TestFolder()))
      Files += E.path().filename().string().rfind("out.avi", 0) == 0 ? 1 : 0;
    EXPECT_EQ(Files, 1) << "a work file was left behind";
  }
  TAVIExportOptions O;
  EXPECT_EQ(WriteAVI({(Dir / "a.bmp").string()}, O, (TestFolder() / "none" / "x.avi").string()).Message,
            "Kann die AVI Arbeitsdatei nicht erstellen!");
}

TEST_F(AVIExport, DialogAddsPicturesOnceAndExportsThem) {
  WriteBmp(Dir / "b.bmp", 4, 4, Pattern);
  WriteBmp(Dir / "a.bmp", 4, 4, Pattern);
  testing::WriteFileBytes(Dir / "notes.txt", "x");
  TVindral_ExportAVIDlg D;
  D.SetFolder(Dir.string());
  EXPECT_EQ(D.lstFiles->count(), 2);
  EXPECT_FALSE(D.cmdOK->isEnabled());
  EXPECT_FALSE(D.cmdAdd->isEnabled());
  D.lstFiles->item(1)->setSelected(true);
  EXPECT_TRUE(D.cmdAdd->isEnabled());
  // One picture is added alone and then again with all the others, yet the list must end with two
  // entries.
  D.cmdAdd->click();
  D.cmdAddAll->click();
  EXPECT_EQ(D.Pictures(), (std::vector<std::string>{(Dir / "a.bmp").string(), (Dir / "b.bmp").string()}));
  EXPECT_EQ(D.ListBox->count(), 2);
  D.edtAVI->setText(QStringLiteral("bare.avi"));
  EXPECT_FALSE(D.cmdOK->isEnabled());
  const fs::path Out = TestFolder() / "dialog.avi";
  D.edtAVI->setText(QString::fromStdString(Out.string()));
  EXPECT_TRUE(D.cmdOK->isEnabled());
  int Asked = 0;
  // Returning false stands for a cancelled compression dialog: Export then gives false and writes
  // no file. The second call returns true and exports with the codec set here.
  D.OnCompression = [&](TAVICompression& C) {
    ++Asked;
    C.Codec = "mjpeg";
    return Asked > 1;  // the first time the user cancels
  };
  EXPECT_FALSE(D.Export());
  EXPECT_FALSE(fs::exists(Out));
  EXPECT_TRUE(D.Export());
  EXPECT_EQ(Probe(Out)["video.codec_name"], "mjpeg");
  // The test sets neither rate nor size, so 25 and 640 are what the dialog starts with.
  EXPECT_EQ(Probe(Out)["video.r_frame_rate"], "25/1");
  EXPECT_EQ(Probe(Out)["video.width"], "640");
  D.cmdSubAll->click();
  EXPECT_EQ(D.ListBox->count(), 0);
  // The output name is still valid here; the empty list alone disables OK.
  EXPECT_FALSE(D.cmdOK->isEnabled());
}

TEST_F(AVIExport, OddFrameSizesEncodeWithEveryCommonCodec) {
  WriteBmp(Dir / "a.bmp", 9, 5, Pattern);
  const fs::path Out = TestFolder() / "odd.avi";
  for (const char* Codec : {"rawvideo", "mjpeg", "mpeg4", "libx264"}) {
    if (!CodecOffered(Codec)) continue;
    SCOPED_TRACE(Codec);
    TAVIExportOptions O;
    // Codecs that halve the colour resolution prefer even sizes, so 63 x 47 shows whether the size
    // is kept and not rounded.
    O.Width = 63;
    O.Height = 47;
    O.Compression.Codec = Codec;
    // The same picture twice gives two frames: duplicates are dropped by AddPictures, not by
    // WriteAVI.
    const TAVIResult R = WriteAVI({(Dir / "a.bmp").string(), (Dir / "a.bmp").string()}, O, Out.string());
    ASSERT_TRUE(R.Ok) << R.Message;
    auto P = Probe(Out);
    EXPECT_EQ(P["video.width"], "63");
    EXPECT_EQ(P["video.height"], "47");
    EXPECT_EQ(P["video.nb_read_frames"], "2");
  }
}

TEST_F(AVIExport, QualityChangesTheQuantiser) {
  // A picture with detail everywhere, where the quantiser shows in the size.
  WriteBmp(Dir / "a.bmp", 160, 120, [](int X, int Y) {
    return TRGB{static_cast<uint8_t>(X * 37 ^ Y * 11), static_cast<uint8_t>(X * Y),
                static_cast<uint8_t>(X * 5 + Y * 9)};
  });
  for (const char* Codec : {"mjpeg", "mpeg4", "libx264"}) {
    if (!CodecOffered(Codec)) continue;
    SCOPED_TRACE(Codec);
    std::uintmax_t Size[2] = {};
    for (int Q = 0; Q < 2; ++Q) {
      TAVIExportOptions O;
      O.Width = 160;
      O.Height = 120;
      O.Compression.Codec = Codec;
      O.Compression.Quality = Q == 0 ? 10 : 95;
      const fs::path Out = TestFolder() / ("q" + std::to_string(Q) + ".avi");
      ASSERT_TRUE(WriteAVI({(Dir / "a.bmp").string()}, O, Out.string()).Ok);
      Size[Q] = fs::file_size(Out);
    }
    // The better quality must take more than twice the bytes, so that a small chance difference
    // does not pass: 4000 against 9000 would do, 5000 against 9000 would not.
    EXPECT_LT(Size[0] * 2, Size[1]) << Size[0] << " bytes at quality 10, " << Size[1] << " at 95";
  }
}

}  // namespace
}  // namespace vindral
