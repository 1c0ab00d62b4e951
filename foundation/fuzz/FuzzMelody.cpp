// Fuzz target of the melody-file parser: melody texts are files a script
// names. Input: the song's name, the byte 0x00, then the file's text. Besides
// crashes it checks that every note played is one of the table's and that a
// melody has no more notes than the text has room for ("X,1," each).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "foundation/system/Speaker.h"
#include "platform/rtl/SysUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  using namespace vindral;
  if (Size > 65536) return 0;
  const std::string_view Input(reinterpret_cast<const char*>(Data), Size);
  const size_t Split = Input.find('\0');
  const std::string_view Song = Split == std::string_view::npos ? std::string_view() : Input.substr(0, Split);
  const std::string_view Text = Split == std::string_view::npos ? Input : Input.substr(Split + 1);
  size_t Notes = 0;
  try {
    ParseMelody(Text, Song, [&](const TMelodyStep& Step) {
      if (Step.Tone == 0 || Step.MSecs > 9999) std::abort();
      ++Notes;
    });
  } catch (const EConvertError&) {
  }
  if (Notes > Text.size() / 4 + 1) std::abort();
  return 0;
}
