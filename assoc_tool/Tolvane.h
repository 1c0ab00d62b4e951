#pragma once
// Tolvane: registers a file extension with a program. The extension, its
// file type, the type's icon and its open command go into HKEY_CLASSES_ROOT
// of the registry store; the desktop learns the same through a desktop
// entry, a MIME glob and the default in mimeapps.list.

#include <string>
#include <vector>

namespace vindral {

// Exit codes: 0 registered, 1 bad arguments (the usage included), 2 a write failed.
inline constexpr int kTolvaneDone = 0;
inline constexpr int kTolvaneBadArguments = 1;
inline constexpr int kTolvaneWriteFailed = 2;

// Runs the tool on its arguments (without the program name); Output gets its
// lines in UTF-8, each ending in "\n", the banner last.
int Tolvane(const std::vector<std::string>& Args, std::string& Output);

// The last line of every run: name, version and maker.
std::string TolvaneBanner();

// Text for a console that is not UTF-8: ANSI characters through the tool's
// fixed ANSI-to-OEM table (code page 850 with its best-fit replacements).
std::string ConsoleOemText(const std::string& Utf8);

}  // namespace vindral
