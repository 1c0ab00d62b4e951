// The console program: arguments in, German lines out, in UTF-8 under a
// UTF-8 locale and in the OEM code page otherwise.
#include <langinfo.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "assoc_tool/Tolvane.h"

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  const bool Utf8Console = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  std::vector<std::string> Args(argv + 1, argv + argc);
  std::string Output;
  const int Code = vindral::Tolvane(Args, Output);
  const std::string Text = Utf8Console ? Output : vindral::ConsoleOemText(Output);
  std::fwrite(Text.data(), 1, Text.size(), stdout);
  return Code;
}
