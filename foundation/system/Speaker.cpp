/*
 * Turns built-in melody numbers and melody texts into steps of a tone and a duration, and plays
 * them one after another. PresetSound and ParseMelody make the steps, and the playing routines
 * hand them to SpeakerBeep. That routine gives a step to the installed sink, or else plays it as a
 * square wave and sleeps until the step's time is over, so a caller blocks for the length of the
 * melody. The sink is shared state behind one mutex, which is also held while the sink runs.
 */
#include "foundation/system/Speaker.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdarg>
#include <mutex>
#include <thread>

#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"

namespace vindral {

namespace {

using TClock = std::chrono::steady_clock;

// One row of the note table. A rest has tone 1, which leaves 0 free for NoteFrequency to report an
// unknown name.
struct TNote {
  const char* Name;
  uint16_t Tone;
};

// 149 for D and 189 for Fp are the values the melody files were written for.
constexpr std::array<TNote, 61> kNotes = {{
    {"C_0", 65},    {"Cp_0", 69},  {"D_0", 73},    {"Dp_0", 78},  {"E_0", 82},   {"F_0", 87},    {"Fp_0", 92},
    {"G_0", 98},    {"Gp_0", 104}, {"A_0", 110},   {"Ap_0", 116}, {"B_0", 123},  {"C", 131},     {"Cp", 138},
    {"D", 149},     {"Dp", 155},   {"E", 165},     {"F", 174},    {"Fp", 189},   {"G", 196},     {"Gp", 207},
    {"A", 220},     {"Ap", 233},   {"B", 247},     {"C_1", 261},  {"Cp_1", 277}, {"D_1", 293},   {"Dp_1", 311},
    {"E_1", 329},   {"F_1", 349},  {"Fp_1", 370},  {"G_1", 392},  {"Gp_1", 415}, {"A_1", 440},   {"Ap_1", 466},
    {"B_1", 494},   {"C_2", 523},  {"Cp_2", 554},  {"D_2", 587},  {"Dp_2", 622}, {"E_2", 659},   {"F_2", 698},
    {"Fp_2", 740},  {"G_2", 784},  {"Gp_2", 830},  {"A_2", 880},  {"Ap_2", 932}, {"B_2", 988},   {"C_3", 1046},
    {"Cp_3", 1109}, {"D_3", 1174}, {"Dp_3", 1244}, {"E_3", 1318}, {"F_3", 1397}, {"Fp_3", 1480}, {"G_3", 1568},
    {"Gp_3", 1661}, {"A_3", 1760}, {"Ap_3", 1864}, {"B_3", 1975}, {"REST", 1},
}};

std::vector<TMelodyStep> Each(std::initializer_list<uint16_t> Tones, uint32_t MSecs) {
  std::vector<TMelodyStep> Steps;
  for (uint16_t Tone : Tones) Steps.push_back({Tone, MSecs});
  return Steps;
}

std::vector<TMelodyStep> Joined(std::initializer_list<std::vector<TMelodyStep>> Parts) {
  std::vector<TMelodyStep> Steps;
  for (const auto& Part : Parts) Steps.insert(Steps.end(), Part.begin(), Part.end());
  return Steps;
}

// A static inside a function is built on first use, so the lock is ready even for a caller that
// runs during static initialisation.
std::mutex& SinkLock() {
  static std::mutex Lock;
  return Lock;
}

// Callers hold SinkLock while they use the reference.
TSpeakerSink& Sink() {
  static TSpeakerSink TheSink;
  return TheSink;
}

// Sleeps again if the thread wakes early; a deadline already past returns at once.
void SleepUntil(TClock::time_point Deadline) {
  while (TClock::now() < Deadline) std::this_thread::sleep_until(Deadline);
}

void SilentAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

constexpr unsigned kRate = 44100;
constexpr int16_t kAmplitude = 8000;

// Plays the square wave on the default device; False when there is none.
bool PlaySquareWave(uint16_t Tone, uint32_t MSecs) {
  // The ALSA error handler belongs to the whole process, so it is set once and not for each tone.
  static std::once_flag Quiet;
  // A machine without sound hardware is no error worth a line on stderr.
  std::call_once(Quiet, [] { snd_lib_error_set_handler(SilentAlsaErrors); });
  snd_pcm_t* Pcm = nullptr;
  // Opening without blocking makes a busy device fail at once instead of holding up the caller.
  if (snd_pcm_open(&Pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return false;
  // Back to blocking mode, so that the writes below wait for room in the device. The format is
  // mono with a latency of 100000 microseconds.
  bool Ok = snd_pcm_nonblock(Pcm, 0) == 0 &&
            snd_pcm_set_params(Pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1, kRate, 1, 100000) == 0;
  // The product is taken in 64 bits because 32 would overflow after about 97 seconds. 100 ms give
  // 4410 frames.
  const uint64_t Frames = uint64_t(kRate) * MSecs / 1000;
  std::array<int16_t, 4096> Buffer;
  for (uint64_t Done = 0; Ok && Done < Frames;) {
    const size_t Count = size_t(std::min<uint64_t>(Buffer.size(), Frames - Done));
    // Counts half periods since the start of the tone and flips the sign at each. At 440 Hz frames
    // 0 to 50 give 0 and are positive, frame 51 gives 1 and is negative. Counting from Done keeps
    // the wave unbroken from one buffer to the next.
    for (size_t I = 0; I < Count; ++I) Buffer[I] = ((Done + I) * 2 * Tone / kRate) % 2 ? -kAmplitude : kAmplitude;
    size_t Written = 0;
    // A write may take fewer frames than offered, so the rest is offered again. After a recovered
    // underrun N is 0 and the same frames are retried; an error that cannot be recovered ends the
    // tone.
    while (Ok && Written < Count) {
      snd_pcm_sframes_t N = snd_pcm_writei(Pcm, Buffer.data() + Written, Count - Written);
      if (N < 0) N = snd_pcm_recover(Pcm, int(N), 1) < 0 ? N : 0;
      if (N < 0)
        Ok = false;
      else
        Written += size_t(N);
    }
    Done += Count;
  }
  // Waits until the queued frames have been heard before the handle is closed.
  if (Ok) snd_pcm_drain(Pcm);
  snd_pcm_close(Pcm);
  return Ok;
}

bool IsNoteChar(char C) {
  return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') || C == '_';
}

// A decimal integer as the run-time library's StrToInt reads it, with its
// German message.
int32_t StrToInt(const std::string& Text) {
  const auto Invalid = [&] { return EConvertError("'" + Text + "' ist kein gültiger Integerwert"); };
  // Only leading blanks are skipped; one after the digits raises the error.
  size_t I = 0;
  while (I < Text.size() && Text[I] == ' ') ++I;
  bool Negative = false;
  if (I < Text.size() && (Text[I] == '-' || Text[I] == '+')) Negative = Text[I++] == '-';
  // Reached by an empty text, by blanks alone and by a sign without digits.
  if (I == Text.size()) throw Invalid();
  int64_t Value = 0;
  for (; I < Text.size(); ++I) {
    if (Text[I] < '0' || Text[I] > '9') throw Invalid();
    // ParseMelody passes at most four characters, so its values stay below 10000.
    Value = Value * 10 + (Text[I] - '0');
  }
  return int32_t(Negative ? -Value : Value);
}

}  // namespace

// The comparison is exact and case-sensitive.
uint16_t NoteFrequency(std::string_view Name) {
  for (const auto& Note : kNotes)
    if (Name == Note.Name) return Note.Tone;
  return 0;
}

std::vector<TMelodyStep> PresetSound(int Sound) {
  // Bit 7 is dropped, so 131 ($83) plays melody 3.
  switch (Sound & 0x7F) {
    case 0:
      return Each({932, 988, 1046}, 100);
    case 1:
      return {{92, 150}, {1, 200}, {65, 500}};
    case 2:
      return Joined({Each({932, 988, 1046}, 100), {{1, 100}}, Each({1046, 988, 932}, 100)});
    case 3:
      return Joined({Each({698}, 200), Each({494}, 200), Each({698}, 200), Each({494}, 200), Each({698}, 200),
                     Each({494}, 200), Each({698}, 200), Each({494}, 200)});
    case 4:
      return Joined(
          {{{261, 150}}, Each({247, 233, 220, 207, 196, 189, 174, 165, 155, 149, 138}, 50), {{131, 100}, {65, 200}}});
    case 5:
      return {{196, 650}, {1, 100}, {165, 500}};
    case 6:
      return {{196, 200}, {1, 50}, {196, 200}, {1, 50}, {196, 200}, {1, 50}, {165, 700}, {1, 100},
              {261, 200}, {1, 50}, {261, 200}, {1, 50}, {261, 200}, {1, 50}, {131, 700}};
    case 7:
      return Each({329, 311, 293, 311, 329, 311, 293, 311, 329, 311, 293, 311}, 100);
    case 8:
      return Each({329, 311, 293, 311, 349, 329, 311, 329, 370, 349, 329, 349}, 100);
    case 9:
      return Each({494, 466, 440, 415, 392, 370, 349, 329, 311, 293, 277, 261}, 80);
    case 10:
      return Each({523, 698, 784, 1046}, 80);
    case 11:
      return Each({784, 1046, 830, 1109, 880, 1174, 932, 1244, 988, 1318, 1046, 1397}, 80);
    case 12:
      return Each({261, 277, 293, 311, 329, 349, 370, 392, 415, 440, 466, 494}, 80);
    default:
      return {};
  }
}

void ParseMelody(std::string_view Text, std::string_view Song, const std::function<void(const TMelodyStep&)>& Play) {
  // The first occurrence counts, even inside a longer word. A missing song plays nothing.
  const size_t Found = Text.find(Song);
  if (Found == std::string_view::npos) return;
  // The walk starts at the second character after the song's name.
  size_t I = Found + Song.size() + 1;
  while (I < Text.size()) {
    if (!IsNoteChar(Text[I])) {
      ++I;
      continue;
    }
    // Four characters are compared, so a longer word that begins with FINE ends the melody too.
    if (Text.substr(I, 4) == "FINE") return;
    // An entry is a name, a comma, a duration and a comma. With Song "S", the text "S:
    // C_1,200,REST,50,FINE" plays 261 for 200 ms and then tone 1 for 50 ms. A last duration
    // without its comma is not played.
    const size_t NameEnd = Text.find(',', I);
    if (NameEnd == std::string_view::npos) return;
    size_t Start = NameEnd + 1;
    while (Start < Text.size() && !IsNoteChar(Text[Start])) ++Start;
    const size_t DurationEnd = Start < Text.size() ? Text.find(',', Start) : std::string_view::npos;
    if (DurationEnd == std::string_view::npos) return;
    // The longest names in the table have four characters, and both fields are cut to that length:
    // a duration of "12345" is read as 1234.
    const std::string_view Name = Text.substr(I, std::min<size_t>(NameEnd - I, 4));
    const std::string Duration(Text.substr(Start, std::min<size_t>(DurationEnd - Start, 4)));
    // The duration is converted only for a known note, so a bad duration after an unknown name
    // raises nothing.
    if (uint16_t Tone = NoteFrequency(Name)) {
      Play({Tone, uint32_t(StrToInt(Duration))});
    }
    I = DurationEnd + 1;
  }
}

void SetSpeakerSink(TSpeakerSink NewSink) {
  std::lock_guard Guard(SinkLock());
  Sink() = std::move(NewSink);
}

void SpeakerBeep(uint16_t Tone, uint32_t MSecs) {
  {
    std::lock_guard Guard(SinkLock());
    if (Sink()) {
      // The sink runs under the lock, which is not recursive: it must not call SpeakerBeep or
      // SetSpeakerSink itself.
      Sink()(Tone, MSecs);
      return;
    }
  }
  // Taken before the device is opened, so that opening and playing count towards the step's time.
  // A tone that cannot be played still lasts as long.
  const auto Deadline = TClock::now() + std::chrono::milliseconds(MSecs);
  // The system beep takes 37 to 32767 Hz; other tones are silent but last as long.
  if (Tone >= 37 && Tone <= 32767 && MSecs > 0) PlaySquareWave(Tone, MSecs);
  SleepUntil(Deadline);
}

// Tone 1 lies below the audible limit in SpeakerBeep, so this only waits; a sink sees it as a step
// with tone 1.
void SpeakerPause(uint32_t MSecs) {
  SpeakerBeep(1, MSecs);
}

void SpeakerPlayPresetSound(int Sound) {
  for (const auto& Step : PresetSound(Sound)) SpeakerBeep(Step.Tone, Step.MSecs);
}

void SpeakerPlayTextFile(const std::string& FileName, const std::string& Song) {
  TMemoryStream Stream;
  Stream.LoadFromFile(FileName);
  // The view points into the stream's memory, so the stream has to live until the melody is over.
  const std::string_view Text(static_cast<const char*>(Stream.Memory()), size_t(Stream.GetSize()));
  ParseMelody(Text, Song, [](const TMelodyStep& Step) { SpeakerBeep(Step.Tone, Step.MSecs); });
}

void SpeakerOn(uint16_t) {}
void SpeakerOff() {}

}  // namespace vindral
