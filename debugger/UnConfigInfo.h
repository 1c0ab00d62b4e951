#pragma once
// The debugger's globals and the rules its windows apply, as free functions
// a test can call without a window.

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace vindral {

class TRemoteProgram;

// The folder of the debugger's program file, with a trailing "/".
std::string ProgramFolder();
// Which runs are debugged: 0 all (the start value), 1 none, 2 only scripts
// open in a script window.
extern std::atomic<int> DebugWhat;

// The port to listen on: BRANNIX_PORT when set (tests), else 9101.
int ListenPort();
// The address to listen on: the setting "ListenAddress" of the area
// "Brannix", else 127.0.0.1.
std::string ListenAddress();

// "Zeile: 3 Spalte: 5 Source: *MainModule*".
std::string PositionText(int Line, int Col, const std::string& SourceName);
// The watched name of a watch line: the text before its first ":", trimmed.
std::string WatchName(const std::string& WatchLine);
// The MD5 checksum of a script text as the debugger compares them: the
// Windows-1252 form of each line followed by CR LF.
std::string ScriptChecksum(std::string_view Text);

enum class TLineColour { None, Breakpoint, Stop };

// How an editor line is painted (0xRRGGBB): the stop line blue and the
// breakpoint lines red as bars, with white text on them (the caret shows on
// them by its width); the caret's line elsewhere a pale bar.
struct TLineLook {
  uint32_t Background;
  uint32_t Text;
};
TLineLook LineLookOf(TLineColour Colour, bool CaretLine);
// A line of the editor showing EditorSource: blue at the stop, else red at
// a breakpoint of that source.
TLineColour LineColourOf(const TRemoteProgram* AProgram, const std::string& EditorSource, int Line,
                         const std::string& StopSource, int StopLine);

// This machine's first IPv4 address that is not a loopback one, or
// "127.0.0.1" when there is none.
std::string LocalIPAddress();

}  // namespace vindral
