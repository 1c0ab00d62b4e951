#pragma once
// The sound card's mixer for scripts, over ALSA's simple mixer of the first
// card. Destination 0 is playback ("Wiedergabe"), 1 recording ("Aufnahme")
// where the card has such controls; connection -1 is the destination's own
// line (Master, Capture), the others are the card's further controls of that
// direction. Volumes are 0 .. 65535. ALSA has no peak meters, so GetPeak
// fails. Without a card every call gives its failure value.

#include <cstdint>
#include <memory>
#include <string>

namespace vindral {

struct TMixerLine {
  int32_t Left = 0, Right = 0;
  bool Mute = false, Stereo = false, VolDisabled = true, MuteDisabled = true, MuteIsSelect = false;
};

class TAudioMixer {
 public:
  TAudioMixer();
  ~TAudioMixer();
  TAudioMixer(const TAudioMixer&) = delete;
  TAudioMixer& operator=(const TAudioMixer&) = delete;

  static int32_t MixerCount();
  int32_t Destinations() const;
  std::string DestinationName(int32_t Destination) const;
  int32_t Connections(int32_t Destination) const;
  std::string ConnectionName(int32_t Destination, int32_t Connection) const;
  bool GetLine(int32_t Destination, int32_t Connection, TMixerLine& Line) const;
  bool SetVolume(int32_t Destination, int32_t Connection, int32_t Left, int32_t Right);
  bool SetMute(int32_t Destination, int32_t Connection, bool Mute);
  int32_t DriverVersion() const;
  std::string Manufacturer() const;
  int32_t ProductID() const;
  std::string ProductName() const;

 private:
  struct TPrivate;
  std::unique_ptr<TPrivate> F;
};

// The volume of the default card's main playback control, 0 .. 65535 per
// channel; False without one.
bool GetWaveVolume(int32_t& Left, int32_t& Right);
bool SetWaveVolume(int32_t Left, int32_t Right);
bool SoundCardPresent();
// Plays an uncompressed PCM wave file on the default output and returns
// when it has finished; False when it cannot be read or played.
bool PlayWaveFile(const std::string& FileName);

}  // namespace vindral
