/*
 * Holds the debugger's settings and its helpers without widgets. Port, listen address and folder
 * come from the environment, the settings store and the running executable, each with a fallback.
 * The text helpers format positions, parse watch lines and compute the checksum that matches a
 * script window to a host's script. The colour helpers work in two steps: LineColourOf classifies
 * a line, and LineLookOf turns the class into colours.
 */
#include "debugger/UnConfigInfo.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

#include "debugger/remote/UnCheckSum.h"
#include "debugger/remote/vsRemoteDebugClient.h"
#include "foundation/settings/SettingsStore.h"
#include "foundation/text/CodePages.h"

namespace vindral {

std::atomic<int> DebugWhat{0};

std::string ProgramFolder() {
  std::error_code Ec;
  const std::filesystem::path AExe = std::filesystem::read_symlink("/proc/self/exe", Ec);
  // If the link to the executable cannot be read, the current folder stands in. Either way the
  // result ends in a slash.
  std::string AFolder = Ec ? std::filesystem::current_path(Ec).string() : AExe.parent_path().string();
  if (AFolder.empty() || AFolder.back() != '/') AFolder += '/';
  return AFolder;
}

int ListenPort() {
  if (const char* A = std::getenv("BRANNIX_PORT"); A && *A) {
    char* End = nullptr;
    const long P = std::strtol(A, &End, 10);
    // The whole text must be a number within the port range: "9200" is taken, while "92x" and
    // "70000" fall back to 9101.
    if (!*End && P >= 0 && P <= 65535) return int(P);
  }
  return 9101;
}

std::string ListenAddress() {
  return SettingsReadString("Brannix", "ListenAddress", "127.0.0.1");
}

std::string PositionText(int Line, int Col, const std::string& SourceName) {
  return "Zeile: " + std::to_string(Line) + " Spalte: " + std::to_string(Col) + " Source: " + SourceName;
}

// Takes the part before the first colon and trims blanks and tabs: " Total : 12" gives "Total". A
// line without a colon counts as a name as a whole, and a blank one gives an empty string.
std::string WatchName(const std::string& WatchLine) {
  std::string A = WatchLine.substr(0, WatchLine.find(':'));
  const size_t B = A.find_first_not_of(" \t");
  if (B == std::string::npos) return {};
  return A.substr(B, A.find_last_not_of(" \t") - B + 1);
}

// Every line is closed with CR LF before hashing, so "a\nb" and "a\r\nb\r\n" give the same
// checksum. Only line ends are evened out; blanks and empty lines still count.
std::string ScriptChecksum(std::string_view Text) {
  const std::string AAnsi = Utf8ToWindows1252(Text);
  std::string AJoined;
  size_t AStart = 0;
  for (size_t I = 0; I < AAnsi.size(); ++I) {
    if (AAnsi[I] != '\r' && AAnsi[I] != '\n') continue;
    AJoined.append(AAnsi, AStart, I - AStart).append("\r\n");
    // Skips the LF of a CR LF pair, which would otherwise count as a further, empty line.
    if (AAnsi[I] == '\r' && I + 1 < AAnsi.size() && AAnsi[I + 1] == '\n') ++I;
    AStart = I + 1;
  }
  if (AStart < AAnsi.size()) AJoined.append(AAnsi, AStart, std::string::npos).append("\r\n");
  return MD5Hex(AJoined);
}

TLineColour LineColourOf(const TRemoteProgram* AProgram, const std::string& EditorSource, int Line,
                         const std::string& StopSource, int StopLine) {
  // Tested first, so a stop on a breakpoint line shows as the stop.
  if (EditorSource == StopSource && Line == StopLine) return TLineColour::Stop;
  if (AProgram && AProgram->HasBreakpoint(EditorSource, Line)) return TLineColour::Breakpoint;
  return TLineColour::None;
}

std::string LocalIPAddress() {
  ifaddrs* AList = nullptr;
  std::string AFound = "127.0.0.1";
  if (::getifaddrs(&AList) != 0) return AFound;
  for (ifaddrs* A = AList; A; A = A->ifa_next) {
    if (!A->ifa_addr || A->ifa_addr->sa_family != AF_INET) continue;
    const in_addr AAddr = reinterpret_cast<sockaddr_in*>(A->ifa_addr)->sin_addr;
    // In host order the top byte is the first number of the address, so this passes over
    // 127.x.x.x. The first other IPv4 address wins.
    if ((ntohl(AAddr.s_addr) >> 24) == 127) continue;
    char ABuf[INET_ADDRSTRLEN] = {};
    if (::inet_ntop(AF_INET, &AAddr, ABuf, sizeof ABuf)) {
      AFound = ABuf;
      break;
    }
  }
  ::freeifaddrs(AList);
  return AFound;
}

TLineLook LineLookOf(TLineColour Colour, bool CaretLine) {
  switch (Colour) {
    case TLineColour::Stop:
      return {0x0000FFu, 0xFFFFFFu};
    case TLineColour::Breakpoint:
      return {0xFF0000u, 0xFFFFFFu};
    case TLineColour::None:
      break;
  }
  // The caret's tint appears only on lines with neither stop nor breakpoint.
  return {CaretLine ? 0xFFF5C0u : 0xFFFFFFu, 0x000000u};
}

}  // namespace vindral
