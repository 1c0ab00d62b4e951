// Fuzz target of what the script editor makes of a file's bytes: decoding
// (UTF-8 or Windows-1252, any line ends), the line-by-line colouring, and
// writing the text back. Every stretch must lie inside its line, each scan
// must end, and what is written must read back as the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/script_ui/ScriptEditRules.h"
#include "app/script_ui/ScriptHighlighter.h"

using namespace vindral;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string Bytes(reinterpret_cast<const char*>(Data), Size);
  const TScriptFileText F = DecodeScriptFile(Bytes);
  int State = slsNormal;
  for (const QString& Line : F.Text.split('\n')) {
    int Previous = -1;
    for (const TScriptSpan& S : ScanScriptLine(Line, State)) {
      if (S.Start < 0 || S.Length <= 0 || S.Start + S.Length > Line.size() || S.Start < Previous) abort();
      Previous = S.Start + S.Length;
    }
    if (State != slsNormal && State != slsComment && State != slsDirective) abort();
  }
  // Written in its own encoding, the text reads back unchanged (a text
  // without a final line break gains one): what came from Windows-1252
  // holds only characters it can write again.
  const std::string Written = EncodeScriptFile(F.Text, F.Windows1252, F.CrLf);
  QString Again = DecodeScriptFile(Written).Text;
  QString Expected = F.Text;
  if (!Expected.isEmpty() && !Expected.endsWith('\n')) Expected += '\n';
  if (Again != Expected) abort();
  return 0;
}
