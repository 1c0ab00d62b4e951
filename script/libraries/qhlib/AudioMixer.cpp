/*
 * Reads and sets sound card volumes and switches through ALSA's simple mixer, and plays wave
 * files. TAudioMixer opens the first card once, sorts its controls into a table per direction, and
 * its line methods then look up that table by destination and connection. The wave volume
 * functions share no state with it: each opens the default mixer, picks one control and closes the
 * mixer again. Both ways convert between the card's own volume range and the scripts' range with
 * Scale and Unscale.
 */
#include "script/libraries/qhlib/AudioMixer.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <mutex>
#include <vector>

namespace vindral {

namespace {

void SilentAlsa(const char*, int, const char*, int, const char*, ...) {}

// The error handler is global to the ALSA library, so it is set just once, before the first ALSA
// call of each entry point that may print to stderr.
void QuietAlsa() {
  static std::once_flag AOnce;
  std::call_once(AOnce, [] { snd_lib_error_set_handler(SilentAlsa); });
}

// The caller owns the returned handle and must close it. When a later step fails, the
// half-prepared mixer is closed here and null returned.
snd_mixer_t* OpenMixer(const char* ADevice) {
  QuietAlsa();
  snd_mixer_t* M = nullptr;
  if (snd_mixer_open(&M, 0) < 0) return nullptr;
  if (snd_mixer_attach(M, ADevice) < 0 || snd_mixer_selem_register(M, nullptr, nullptr) < 0 || snd_mixer_load(M) < 0) {
    snd_mixer_close(M);
    return nullptr;
  }
  return M;
}

// Maps a card value onto 0 .. 65535, rounding down: 32 in a range of 0 .. 64 gives 32767. An empty
// range gives 0, which avoids a division by zero.
int32_t Scale(long V, long Min, long Max) {
  return Max > Min ? int32_t((V - Min) * 65535 / (Max - Min)) : 0;
}
// The way back, with V clamped first: 70000 gives Max and -5 gives Min. The product is formed in
// 64 bits because 65535 times a wide range can exceed 32.
long Unscale(int32_t V, long Min, long Max) {
  return Min + long(int64_t(std::clamp(V, 0, 65535)) * (Max - Min) / 65535);
}

}  // namespace

// The element pointers belong to Mixer and are valid only until it is closed.
struct TAudioMixer::TPrivate {
  snd_mixer_t* Mixer = nullptr;
  std::string Device;
  // Per destination: its own line first, then its connections.
  std::vector<std::vector<snd_mixer_elem_t*>> Lines;
  // Runs parallel to Lines and tells which entries record. Code must ask this and not the index,
  // since a card without playback controls has recording at index 0.
  std::vector<bool> Capture;
};

TAudioMixer::TAudioMixer() : F(std::make_unique<TPrivate>()) {
  QuietAlsa();
  int ACard = -1;
  // Without a card, or when its mixer can't be opened, Lines stays empty, and the range checks of
  // the other methods then reject every destination.
  if (snd_card_next(&ACard) < 0 || ACard < 0) return;
  F->Device = "hw:" + std::to_string(ACard);
  F->Mixer = OpenMixer(F->Device.c_str());
  if (!F->Mixer) return;
  for (bool ACapture : {false, true}) {
    std::vector<snd_mixer_elem_t*> ALines;
    snd_mixer_elem_t* AMain = nullptr;
    for (snd_mixer_elem_t* E = snd_mixer_first_elem(F->Mixer); E; E = snd_mixer_elem_next(E)) {
      if (!snd_mixer_selem_is_active(E)) continue;
      // A volume or a switch alone is enough; GetLine reports the missing half as disabled.
      const bool AHas = ACapture ? snd_mixer_selem_has_capture_volume(E) || snd_mixer_selem_has_capture_switch(E)
                                 : snd_mixer_selem_has_playback_volume(E) || snd_mixer_selem_has_playback_switch(E);
      if (!AHas) continue;
      const std::string AName = snd_mixer_selem_get_name(E);
      if (!AMain && AName == (ACapture ? "Capture" : "Master")) AMain = E;
      ALines.push_back(E);
    }
    if (ALines.empty()) continue;
    // Without a control of the expected name, the first one found stands for the destination
    // itself.
    if (!AMain) AMain = ALines.front();
    // Moves the main line to the front and leaves the others in card order. AMain is always in the
    // list, so the search can't miss.
    ALines.erase(std::find(ALines.begin(), ALines.end(), AMain));
    ALines.insert(ALines.begin(), AMain);
    F->Lines.push_back(std::move(ALines));
    F->Capture.push_back(ACapture);
  }
}

TAudioMixer::~TAudioMixer() {
  if (F->Mixer) snd_mixer_close(F->Mixer);
}

// Counts by walking the card numbers from -1, which asks for the first card; ALSA sets -1 again
// after the last. The count stops at 64.
int32_t TAudioMixer::MixerCount() {
  QuietAlsa();
  int32_t N = 0;
  for (int ACard = -1; snd_card_next(&ACard) == 0 && ACard >= 0 && N < 64;) ++N;
  return N;
}

int32_t TAudioMixer::Destinations() const {
  return int32_t(F->Lines.size());
}

std::string TAudioMixer::DestinationName(int32_t D) const {
  if (D < 0 || D >= Destinations()) return {};
  return F->Capture[size_t(D)] ? "Aufnahme" : "Wiedergabe";
}

int32_t TAudioMixer::Connections(int32_t D) const {
  if (D < 0 || D >= Destinations()) return 0;
  // The first entry is the destination's own line and not a connection. A listed destination has
  // at least that one, so the result is never negative.
  return int32_t(F->Lines[size_t(D)].size()) - 1;
}

std::string TAudioMixer::ConnectionName(int32_t D, int32_t C) const {
  if (D < 0 || D >= Destinations() || C < 0 || C >= Connections(D)) return {};
  return std::string(snd_mixer_selem_get_name(F->Lines[size_t(D)][size_t(C + 1)])).substr(0, 64);
}

// Connection -1 is allowed here and lands on index 0, the main line; connection 0 is index 1. L is
// reset only after the range check, so a failed call leaves it untouched.
bool TAudioMixer::GetLine(int32_t D, int32_t C, TMixerLine& L) const {
  if (D < 0 || D >= Destinations() || C < -1 || C >= Connections(D)) return false;
  snd_mixer_elem_t* E = F->Lines[size_t(D)][size_t(C + 1)];
  const bool ACap = F->Capture[size_t(D)];
  L = TMixerLine();
  long AMin = 0, AMax = 0, ALeft = 0, ARight = 0;
  L.VolDisabled = !(ACap ? snd_mixer_selem_has_capture_volume(E) : snd_mixer_selem_has_playback_volume(E));
  if (!L.VolDisabled) {
    if (ACap) {
      snd_mixer_selem_get_capture_volume_range(E, &AMin, &AMax);
      snd_mixer_selem_get_capture_volume(E, SND_MIXER_SCHN_FRONT_LEFT, &ALeft);
      L.Stereo = !snd_mixer_selem_is_capture_mono(E);
      if (L.Stereo) snd_mixer_selem_get_capture_volume(E, SND_MIXER_SCHN_FRONT_RIGHT, &ARight);
    } else {
      snd_mixer_selem_get_playback_volume_range(E, &AMin, &AMax);
      snd_mixer_selem_get_playback_volume(E, SND_MIXER_SCHN_FRONT_LEFT, &ALeft);
      L.Stereo = !snd_mixer_selem_is_playback_mono(E);
      if (L.Stereo) snd_mixer_selem_get_playback_volume(E, SND_MIXER_SCHN_FRONT_RIGHT, &ARight);
    }
    // A mono control reports its one value on both sides.
    if (!L.Stereo) ARight = ALeft;
    L.Left = Scale(ALeft, AMin, AMax);
    L.Right = Scale(ARight, AMin, AMax);
  }
  L.MuteDisabled = !(ACap ? snd_mixer_selem_has_capture_switch(E) : snd_mixer_selem_has_playback_switch(E));
  // A recording line's switch selects it as the source.
  L.MuteIsSelect = ACap && !L.MuteDisabled;
  if (!L.MuteDisabled) {
    // Starts as on, so a switch that can't be read counts as not muted.
    int AOn = 1;
    if (ACap)
      snd_mixer_selem_get_capture_switch(E, SND_MIXER_SCHN_FRONT_LEFT, &AOn);
    else
      snd_mixer_selem_get_playback_switch(E, SND_MIXER_SCHN_FRONT_LEFT, &AOn);
    L.Mute = AOn == 0;
  }
  return true;
}

// Left goes first, and a failure there skips the right channel. Mono controls take Left alone and
// ignore Right.
bool TAudioMixer::SetVolume(int32_t D, int32_t C, int32_t Left, int32_t Right) {
  if (D < 0 || D >= Destinations() || C < -1 || C >= Connections(D)) return false;
  snd_mixer_elem_t* E = F->Lines[size_t(D)][size_t(C + 1)];
  long AMin = 0, AMax = 0;
  if (F->Capture[size_t(D)]) {
    if (!snd_mixer_selem_has_capture_volume(E)) return false;
    snd_mixer_selem_get_capture_volume_range(E, &AMin, &AMax);
    return snd_mixer_selem_set_capture_volume(E, SND_MIXER_SCHN_FRONT_LEFT, Unscale(Left, AMin, AMax)) == 0 &&
           (snd_mixer_selem_is_capture_mono(E) ||
            snd_mixer_selem_set_capture_volume(E, SND_MIXER_SCHN_FRONT_RIGHT, Unscale(Right, AMin, AMax)) == 0);
  }
  if (!snd_mixer_selem_has_playback_volume(E)) return false;
  snd_mixer_selem_get_playback_volume_range(E, &AMin, &AMax);
  return snd_mixer_selem_set_playback_volume(E, SND_MIXER_SCHN_FRONT_LEFT, Unscale(Left, AMin, AMax)) == 0 &&
         (snd_mixer_selem_is_playback_mono(E) ||
          snd_mixer_selem_set_playback_volume(E, SND_MIXER_SCHN_FRONT_RIGHT, Unscale(Right, AMin, AMax)) == 0);
}

// ALSA's switch means "on", so muting writes 0, to all channels at once. On a recording line this
// deselects the source.
bool TAudioMixer::SetMute(int32_t D, int32_t C, bool Mute) {
  if (D < 0 || D >= Destinations() || C < -1 || C >= Connections(D)) return false;
  snd_mixer_elem_t* E = F->Lines[size_t(D)][size_t(C + 1)];
  if (F->Capture[size_t(D)])
    return snd_mixer_selem_has_capture_switch(E) && snd_mixer_selem_set_capture_switch_all(E, Mute ? 0 : 1) == 0;
  return snd_mixer_selem_has_playback_switch(E) && snd_mixer_selem_set_playback_switch_all(E, Mute ? 0 : 1) == 0;
}

int32_t TAudioMixer::DriverVersion() const {
  // The version of the ALSA headers used for the build, not one asked from the card.
  return F->Mixer ? int32_t(SND_LIB_VERSION) : 0;
}

namespace {

std::string CardText(const std::string& ADevice, bool ADriver) {
  if (ADevice.empty()) return {};
  snd_ctl_t* C = nullptr;
  if (snd_ctl_open(&C, ADevice.c_str(), 0) < 0) return {};
  snd_ctl_card_info_t* I = nullptr;
  // The info block lies on the stack and goes away on return, so the text is copied into Out.
  snd_ctl_card_info_alloca(&I);
  std::string Out;
  if (snd_ctl_card_info(C, I) == 0) Out = ADriver ? snd_ctl_card_info_get_driver(I) : snd_ctl_card_info_get_name(I);
  snd_ctl_close(C);
  return Out;
}

}  // namespace

std::string TAudioMixer::Manufacturer() const {
  return CardText(F->Device, true);
}

int32_t TAudioMixer::ProductID() const {
  return 0;
}

std::string TAudioMixer::ProductName() const {
  return CardText(F->Device, false);
}

namespace {

// Prefers "PCM", then "Master", then the first control with a playback volume. Only "PCM" ends the
// search early, as it may come after "Master". Null when no control fits.
snd_mixer_elem_t* WaveElement(snd_mixer_t* M) {
  snd_mixer_elem_t* AFirst = nullptr;
  for (snd_mixer_elem_t* E = snd_mixer_first_elem(M); E; E = snd_mixer_elem_next(E)) {
    if (!snd_mixer_selem_has_playback_volume(E)) continue;
    const std::string N = snd_mixer_selem_get_name(E);
    if (N == "PCM") return E;
    if (N == "Master" || !AFirst) AFirst = E;
  }
  return AFirst;
}

}  // namespace

bool GetWaveVolume(int32_t& Left, int32_t& Right) {
  snd_mixer_t* M = OpenMixer("default");
  if (!M) return false;
  snd_mixer_elem_t* E = WaveElement(M);
  long AMin = 0, AMax = 0, L = 0, R = 0;
  const bool AOk = E && snd_mixer_selem_get_playback_volume_range(E, &AMin, &AMax) == 0 &&
                   snd_mixer_selem_get_playback_volume(E, SND_MIXER_SCHN_FRONT_LEFT, &L) == 0;
  if (AOk) {
    // A mono control, or a right channel that can't be read, takes the left value.
    if (snd_mixer_selem_is_playback_mono(E) || snd_mixer_selem_get_playback_volume(E, SND_MIXER_SCHN_FRONT_RIGHT, &R))
      R = L;
    Left = Scale(L, AMin, AMax);
    Right = Scale(R, AMin, AMax);
  }
  snd_mixer_close(M);
  return AOk;
}

bool SetWaveVolume(int32_t Left, int32_t Right) {
  snd_mixer_t* M = OpenMixer("default");
  if (!M) return false;
  snd_mixer_elem_t* E = WaveElement(M);
  long AMin = 0, AMax = 0;
  const bool AOk =
      E && snd_mixer_selem_get_playback_volume_range(E, &AMin, &AMax) == 0 &&
      snd_mixer_selem_set_playback_volume(E, SND_MIXER_SCHN_FRONT_LEFT, Unscale(Left, AMin, AMax)) == 0 &&
      (snd_mixer_selem_is_playback_mono(E) ||
       snd_mixer_selem_set_playback_volume(E, SND_MIXER_SCHN_FRONT_RIGHT, Unscale(Right, AMin, AMax)) == 0);
  snd_mixer_close(M);
  return AOk;
}

bool SoundCardPresent() {
  return TAudioMixer::MixerCount() > 0;
}

// Loads the whole file and walks its RIFF chunks for format and sample data before opening the
// device. A file that can't be opened gives empty data and fails the size check.
bool PlayWaveFile(const std::string& FileName) {
  std::ifstream In(FileName, std::ios::binary);
  std::string AData((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  // Wave files store numbers with the low byte first; the casts to uint8_t keep bytes from 128 up
  // from turning negative.
  const auto U16 = [&](size_t At) { return uint32_t(uint8_t(AData[At]) | uint8_t(AData[At + 1]) << 8); };
  const auto U32 = [&](size_t At) { return U16(At) | U16(At + 2) << 16; };
  if (AData.size() < 12 || AData.compare(0, 4, "RIFF") != 0 || AData.compare(8, 4, "WAVE") != 0) return false;
  uint32_t AChannels = 0, ARate = 0, ABits = 0;
  size_t APcm = 0, APcmLen = 0;
  for (size_t At = 12; At + 8 <= AData.size();) {
    const uint32_t ALen = U32(At + 4);
    const size_t ABody = At + 8;
    // A chunk that claims more bytes than the file has left ends the walk; what was found before
    // it still counts.
    if (ALen > AData.size() - ABody) break;
    if (AData.compare(At, 4, "fmt ") == 0 && ALen >= 16) {
      if (U16(ABody) != 1) return false;  // only uncompressed PCM
      AChannels = U16(ABody + 2);
      ARate = U32(ABody + 4);
      ABits = U16(ABody + 14);
    } else if (AData.compare(At, 4, "data") == 0) {
      APcm = ABody;
      APcmLen = ALen;
    }
    // Chunks are padded to an even length: one of 5 bytes takes up 6.
    At = ABody + ALen + (ALen & 1);
  }
  // APcm is 0 only when no data chunk was found, since a chunk body can't start before byte 20.
  if (!APcm || AChannels == 0 || AChannels > 8 || ARate == 0 || (ABits != 8 && ABits != 16)) return false;
  QuietAlsa();
  snd_pcm_t* P = nullptr;
  if (snd_pcm_open(&P, "default", SND_PCM_STREAM_PLAYBACK, 0) < 0) return false;
  bool AOk = snd_pcm_set_params(P, ABits == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE,
                                SND_PCM_ACCESS_RW_INTERLEAVED, AChannels, ARate, 1, 200000) == 0;
  // Bytes per frame, one sample for each channel: 16-bit stereo gives 2 * 16 / 8 = 4. An
  // incomplete frame at the end is not played, so 10 bytes give 2 frames.
  const size_t AFrame = AChannels * ABits / 8;
  for (size_t ADone = 0; AOk && ADone + AFrame <= APcmLen;) {
    snd_pcm_sframes_t N = snd_pcm_writei(P, AData.data() + APcm + ADone, (APcmLen - ADone) / AFrame);
    // After an underrun that could be recovered, N becomes 0 and the loop writes again from the
    // same position. Other errors stay negative and end playback.
    if (N < 0) N = snd_pcm_recover(P, int(N), 1) < 0 ? N : 0;
    if (N < 0) AOk = false;
    ADone += size_t(std::max<snd_pcm_sframes_t>(N, 0)) * AFrame;
  }
  // Waits until the buffered sound has been played; closing right away could cut off the end.
  if (AOk) snd_pcm_drain(P);
  snd_pcm_close(P);
  return AOk;
}

}  // namespace vindral
