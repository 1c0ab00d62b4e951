/*
 * Checks the note table, the preset sounds, the melody parser and the tone output. The parser
 * turns note names into frequencies and hands each step to a callback; the playing functions pass
 * their steps on to a sink if one is set. RecordedSpeaker installs such a sink, which lets presets
 * and song files be compared as lists of tone and duration. The last two tests set no sink, so
 * they take real time, and the final one also needs ALSA and Python.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "foundation/system/Speaker.h"
#include "platform/rtl/SysUtils.h"
#include "platform/testing/TestSupport.h"

using namespace vindral;
using vindral::testing::TestFolder;
using vindral::testing::WriteFileBytes;
using Steps = std::vector<TMelodyStep>;
namespace fs = std::filesystem;

namespace {

// Collects what would be played, without sound or waiting.
struct RecordedSpeaker {
  Steps Played;
  // The sink captures this, so the object must stay where it is while installed. The destructor
  // removes the sink; otherwise later sounds would call into a dead object.
  RecordedSpeaker() {
    SetSpeakerSink([this](uint16_t Tone, uint32_t MSecs) { Played.push_back({Tone, MSecs}); });
  }
  ~RecordedSpeaker() { SetSpeakerSink({}); }
};

// Gathers the steps straight from the parser, without the speaker or its sink.
Steps Parsed(std::string_view Text, std::string_view Song) {
  Steps Result;
  ParseMelody(Text, Song, [&](const TMelodyStep& Step) { Result.push_back(Step); });
  return Result;
}

}  // namespace

// The suffix selects the octave, and a name without one lies between _0 and _1. Each row roughly
// doubles the one before: A runs 110, 220, 440, 880, 1760.
TEST(Speaker, NoteTableHasTheMelodyFilesFrequencies) {
  const char* Letters[] = {"C", "Cp", "D", "Dp", "E", "F", "Fp", "G", "Gp", "A", "Ap", "B"};
  struct Row {
    const char* Suffix;
    uint16_t Tones[12];
  } Rows[] = {
      {"_0", {65, 69, 73, 78, 82, 87, 92, 98, 104, 110, 116, 123}},
      {"", {131, 138, 149, 155, 165, 174, 189, 196, 207, 220, 233, 247}},
      {"_1", {261, 277, 293, 311, 329, 349, 370, 392, 415, 440, 466, 494}},
      {"_2", {523, 554, 587, 622, 659, 698, 740, 784, 830, 880, 932, 988}},
      {"_3", {1046, 1109, 1174, 1244, 1318, 1397, 1480, 1568, 1661, 1760, 1864, 1975}},
  };
  for (const auto& R : Rows)
    for (int I = 0; I < 12; ++I) {
      const std::string Name = std::string(Letters[I]) + R.Suffix;
      SCOPED_TRACE(Name);
      EXPECT_EQ(NoteFrequency(Name), R.Tones[I]);
    }
  // REST is a known name with the pseudo tone 1, while 0 means unknown. Names must match exactly,
  // including case and trailing blanks.
  EXPECT_EQ(NoteFrequency("REST"), 1);
  for (const char* Unknown : {"H_1", "c_1", "C_4", "", "REST "}) EXPECT_EQ(NoteFrequency(Unknown), 0) << Unknown;
}

TEST(Speaker, PresetSoundsTakeTheLowSevenBits) {
  RecordedSpeaker Speaker;
  // 130 is 128 + 2, so preset 2 plays.
  SpeakerPlayPresetSound(130);
  EXPECT_EQ(Speaker.Played,
            (Steps{{932, 100}, {988, 100}, {1046, 100}, {1, 100}, {1046, 100}, {988, 100}, {932, 100}}));
  Speaker.Played.clear();
  // Numbers without a preset play nothing; 255 becomes 127 once the high bit is dropped.
  for (int Silent : {13, 127, 255}) SpeakerPlayPresetSound(Silent);
  EXPECT_TRUE(Speaker.Played.empty());
  // Preset 2 is missing here because it was compared step by step above. The other rows pin the
  // number of steps and the total length, e.g. 150 + 550 + 300 = 1000 ms for preset 4.
  struct Case {
    int Sound;
    size_t Count;
    uint32_t TotalMSecs;
  } Cases[] = {{0, 3, 300},  {1, 3, 850},   {3, 8, 1600},  {4, 14, 150 + 11 * 50 + 300},
               {5, 3, 1250}, {6, 15, 3000}, {7, 12, 1200}, {8, 12, 1200},
               {9, 12, 960}, {10, 4, 320},  {11, 12, 960}, {12, 12, 960}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Sound);
    const Steps S = PresetSound(C.Sound);
    uint32_t Total = 0;
    for (const auto& Step : S) Total += Step.MSecs;
    EXPECT_EQ(S.size(), C.Count);
    EXPECT_EQ(Total, C.TotalMSecs);
  }
  // Counts and totals would not reveal a wrong tone, so two steps are compared in full.
  EXPECT_EQ(PresetSound(3)[1], (TMelodyStep{494, 200}));
  EXPECT_EQ(PresetSound(4).back(), (TMelodyStep{65, 200}));
}

TEST(Speaker, MelodyParserWalksNamesAndDurations) {
  // After the song's name one character is skipped, then note and duration fields alternate. In
  // "S1 C_1,5, S C_1,7," the name S matches at S1 and the 1 is skipped; the later "S C_1" is cut
  // to "S C_", an unknown note, and goes by along with its 7. In "XA_1,1," the skipped character
  // is the A, and the remaining "_1" is no note.
  struct Case {
    std::string Text, Song;
    Steps Expected;
  } Cases[] = {
      {"MYSONG\r\nC_1,200,E_1,200,G_1,400,REST,100,C_2,400,\r\nFINE\r\n",
       "MYSONG",
       {{261, 200}, {329, 200}, {392, 400}, {1, 100}, {523, 400}}},
      // Unknown notes are passed over, FINE ends the melody wherever it stands.
      {"X C_1,10,H_1,20,A_1,30,FINE,A_1,40,", "X", {{261, 10}, {440, 30}}},
      // Without FINE the last complete pair is the last note.
      {"X C_1,10,A_1,30,B_1,5", "X", {{261, 10}, {440, 30}}},
      // Only the first occurrence counts; the character after it is passed over.
      {"X!A_1,1,", "X", {{440, 1}}},
      {"XA_1,1,", "X", {}},
      {"S1 C_1,5, S C_1,7,", "S", {{261, 5}}},
      // Fields are cut to four characters; the duration starts at its first digit.
      {"S C_1junk,  20xyz,REST,0,", "S", {{1, 0}}},
      {"S Cp_2, 300,D_3,\t70,", "S", {{554, 300}, {1174, 70}}},
      {"S C_1,", "S", {}},
      {"no song here C_1,20,", "MYSONG", {}},
      {"S", "S", {}},
      // A duration starts at its first letter, digit or "_": no sign.
      {"S C_1,-5,", "S", {{261, 5}}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Text);
    EXPECT_EQ(Parsed(C.Text, C.Song), C.Expected);
  }
}

TEST(Speaker, BadDurationOfKnownNoteRaisesAfterTheNotesBefore) {
  RecordedSpeaker Speaker;
  const fs::path File = TestFolder() / "song.txt";
  // H_1 is unknown, so its duration zz is never converted. A_1 is known, so x1 raises. C_1 has
  // already been played by then, since steps are played as they are parsed, and C_2 is never
  // reached.
  WriteFileBytes(File, "S C_1,10,H_1,zz,A_1,x1,C_2,10,");
  try {
    SpeakerPlayTextFile(File.string(), "S");
    ADD_FAILURE() << "no conversion error";
  } catch (const EConvertError& Error) {
    EXPECT_EQ(Error.Message(), "'x1' ist kein gültiger Integerwert");
  }
  EXPECT_EQ(Speaker.Played, (Steps{{261, 10}}));
  EXPECT_THROW(SpeakerPlayTextFile((TestFolder() / "missing.txt").string(), "S"), EFOpenError);
  Speaker.Played.clear();
  // A pause reaches the sink as tone 1, just as REST does in a melody.
  SpeakerPause(0);
  EXPECT_EQ(Speaker.Played, (Steps{{1, 0}}));
}

TEST(Speaker, PausesAndSilentTonesStillTakeTheirTime) {
  // Both tones are silent, but the call must still block for the whole duration. The upper bound
  // is loose to allow for a busy machine.
  for (uint16_t Tone : {uint16_t(1), uint16_t(30)}) {
    const auto Start = std::chrono::steady_clock::now();
    SpeakerBeep(Tone, 120);
    const auto Elapsed = std::chrono::steady_clock::now() - Start;
    EXPECT_GE(Elapsed, std::chrono::milliseconds(120)) << Tone;
    EXPECT_LT(Elapsed, std::chrono::milliseconds(400)) << Tone;
  }
}

// The sound system's file output takes the place of a sound card: the tone
// must be a 440 Hz square wave of 200 ms in the written WAV file.
TEST(Speaker, BeepWritesTheToneToTheSoundDevice) {
  if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "python3 is not installed";
  if (vindral::testing::RunProcess({"/usr/bin/python3", "-c", "import numpy"}).ExitCode != 0)
    GTEST_SKIP() << "numpy is not installed";
  if (!fs::exists("/usr/share/alsa/alsa.conf")) GTEST_SKIP() << "the sound system's configuration is not installed";
  const fs::path Wav = TestFolder() / "beep.wav";
  const char* Home = std::getenv("HOME");
  ASSERT_NE(Home, nullptr);
  fs::create_directories(Home);
  // ALSA reads this file from the home folder, so it has to exist before the beep opens the
  // device. It redirects the default device into the WAV file, with the null device behind it.
  WriteFileBytes(fs::path(Home) / ".asoundrc", "pcm.!default {\n  type file\n  slave.pcm \"null\"\n  file \"" +
                                                   Wav.string() + "\"\n  format \"wav\"\n}\n");
  const auto Start = std::chrono::steady_clock::now();
  SpeakerBeep(440, 200);
  EXPECT_GE(std::chrono::steady_clock::now() - Start, std::chrono::milliseconds(200));
  ASSERT_TRUE(fs::exists(Wav)) << "no sound device output was written";
  // Counts the changes from negative to non-negative samples. The periods between the first and
  // last change, divided by the time between them, give the frequency, so partial waves at the
  // ends do not matter; 200 ms at 440 Hz hold 88 periods. The length is samples divided by rate,
  // which presumes 16-bit mono.
  const char* Measure = R"(
import sys, wave, numpy
w = wave.open(sys.argv[1])
rate = w.getframerate()
a = numpy.frombuffer(w.readframes(w.getnframes()), dtype='<i2')
rises = numpy.nonzero((a[:-1] < 0) & (a[1:] >= 0))[0]
print('%.2f %.1f' % (rate * (len(rises) - 1) / (rises[-1] - rises[0]), 1000.0 * len(a) / rate))
)";
  const auto Result = vindral::testing::RunProcess({"/usr/bin/python3", "-c", Measure, Wav.string()});
  ASSERT_EQ(Result.ExitCode, 0) << Result.Errors;
  double Hertz = 0, MSecs = 0;
  ASSERT_EQ(std::sscanf(Result.Output.c_str(), "%lf %lf", &Hertz, &MSecs), 2) << Result.Output;
  EXPECT_NEAR(Hertz, 440.0, 2.0);
  EXPECT_NEAR(MSecs, 200.0, 20.0);
}
