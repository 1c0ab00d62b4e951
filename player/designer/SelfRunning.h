#pragma once
// The self-running show (the player program "Player.bin" followed by the
// show data, nothing else) and the button sets it is dressed in: eighteen
// zlib blocks, nine button pictures each followed by its mask.

#include <array>
#include <cstdint>
#include <string>

namespace vindral {

class TPxBitmap;

// Writes ProjectPath with ".exe": "Player.bin" from ProgramFolder, then the
// ".vpf" beside the project. Error is "Playerdatei ist nicht vorhanden!"
// without a player and "Kann Diashow nicht erstellen!" for any other
// failure; no program file is left behind then.
bool BuildSelfRunning(const std::string& ProjectPath, const std::string& ProgramFolder, std::string* Error = nullptr);

// A block inflates to at most this many bytes: a small set file must not
// grow into gigabytes.
constexpr std::size_t MaxSetBlockSize = 64u << 20;

// Reading position in a set file's bytes.
struct TSetStream {
  const std::string& Bytes;
  std::size_t Position = 0;
};

// Reads one block and decodes it into Image. False when fewer bytes are left
// than the block needs (Position is then unusable for further blocks) or when
// the block does not inflate, inflates beyond MaxSetBlockSize or is no
// picture; Image keeps what it held, and a damaged but complete block leaves
// Position at the next block.
bool LoadSetImage(TSetStream& Stream, TPxBitmap& Image);

// The nine buttons of a set in the order of its file, and their masks.
struct TButtonSetImages {
  static constexpr int Count = 9;
  std::array<bool, Count> Loaded{};
  std::array<bool, Count> MaskLoaded{};
};
// Reads up to eighteen blocks into Buttons and Masks (arrays of nine); an
// empty set loads nothing. Stops at the first incomplete block.
TButtonSetImages LoadButtonSet(const std::string& Bytes, TPxBitmap* Buttons, TPxBitmap* Masks);

}  // namespace vindral
