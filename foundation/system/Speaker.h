#pragma once
// Tones and melodies for scripts. The tone is a square wave on the sound
// system's default output (ALSA), as the system beep reaches the sound
// device; without a device the routines still take the tone's time. Waits
// sleep until their deadline instead of holding a processor.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vindral {

struct TMelodyStep {
  uint16_t Tone;  // hertz; 1 is a pause
  uint32_t MSecs;
  bool operator==(const TMelodyStep&) const = default;
};

void SpeakerBeep(uint16_t Tone, uint32_t MSecs);
void SpeakerPause(uint32_t MSecs);
// Built-in melody Sound and $7F; numbers without a melody play nothing.
void SpeakerPlayPresetSound(int Sound);
// Plays the melody that follows the first occurrence of Song in the file.
// Raises EFOpenError for a file that cannot be read and EConvertError for a
// duration of a known note that is no decimal integer (after the notes before it).
void SpeakerPlayTextFile(const std::string& FileName, const std::string& Song);
// The speaker's timer hardware is not reachable from a program here: nothing.
void SpeakerOn(uint16_t Tone);
void SpeakerOff();

// The frequency of a note name of the melody files ("C_0" .. "B_3", "REST"),
// 0 for a name not in the table.
uint16_t NoteFrequency(std::string_view Name);
// The steps of built-in melody Sound (after "and $7F"); empty when none.
std::vector<TMelodyStep> PresetSound(int Sound);
// Walks the melody after Song in Text and hands each known note to Play, as
// SpeakerPlayTextFile does (EConvertError for a bad duration).
void ParseMelody(std::string_view Text, std::string_view Song, const std::function<void(const TMelodyStep&)>& Play);

// Where tones go instead of the sound device and the clock, for tests; an
// empty sink restores the real output.
using TSpeakerSink = std::function<void(uint16_t Tone, uint32_t MSecs)>;
void SetSpeakerSink(TSpeakerSink Sink);

}  // namespace vindral
