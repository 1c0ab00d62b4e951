/*
 * Turns a script source into an enciphered copy that differs from it only in extension.
 * EncryptFile reads the source and splits it into lines, EncryptLines trims and joins them,
 * Encipher transforms the bytes and WriteReplacing puts them on disk. The extensions and the three
 * keys are state of the loader, so they have to be set before either call, as
 * ConfigureMainProgramLoader does for the main program. File errors and exceptions come back as a
 * plain false.
 */
#include "script/engine/vsQHLoader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/settings/SettingsStore.h"
#include "foundation/text/StringLists.h"

namespace vindral {

namespace {

std::string WithExtension(const std::string& AFileName, const std::string& AExt) {
  std::filesystem::path P(AFileName);
  P.replace_extension(AExt);
  return P.string();
}

// Writes the bytes to a temporary file beside the target and renames it
// over the target, so a failed write never leaves half a copy.
bool WriteReplacing(const std::string& ATarget, const std::string& ABytes) {
  const std::filesystem::path T(ATarget);
  std::string AName = ".";
  AName += T.filename().string();
  AName += ".XXXXXX";
  // The temporary must share the target's directory, because rename cannot cross file systems.
  // mkstemp overwrites the X characters in place, so ATemplate afterwards holds the real name.
  std::string ATemplate = (T.parent_path() / AName).string();
  const int Fd = ::mkstemp(ATemplate.data());
  if (Fd < 0) return false;
  bool AOk = true;
  // write may accept only part of the data, so the loop goes on from Done. An interrupted call is
  // repeated; a result of 0 counts as failure, which keeps the loop from spinning.
  for (size_t Done = 0; AOk && Done < ABytes.size();) {
    const ssize_t N = ::write(Fd, ABytes.data() + Done, ABytes.size() - Done);
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) AOk = false;
    if (N > 0) Done += size_t(N);
  }
  // A copy is a file like the source: readable by the user's group as the
  // umask allows, not only by its owner as the temporary was.
  const mode_t AMask = ::umask(0);
  ::umask(AMask);
  ::fchmod(Fd, 0666 & ~AMask);
  // close can still report a failed write, so it is checked before the rename replaces the old
  // copy.
  if (::close(Fd) != 0) AOk = false;
  if (AOk && std::rename(ATemplate.c_str(), ATarget.c_str()) != 0) AOk = false;
  if (!AOk) ::unlink(ATemplate.c_str());
  return AOk;
}

// Strips bytes 0 to 32 at both ends. The unsigned comparison matters: as signed chars, bytes from
// 128 up would be negative and be cut off too.
std::string Trimmed(const std::string& S) {
  size_t A = 0, B = S.size();
  while (A < B && uint8_t(S[A]) <= 32) ++A;
  while (B > A && uint8_t(S[B - 1]) <= 32) --B;
  return S.substr(A, B - A);
}

}  // namespace

std::string TvsQHLoader::Encipher(const std::string& APlain, uint16_t APrimary, uint16_t ASecondary, uint16_t AStart) {
  std::string AOut(APlain.size(), '\0');
  uint16_t K = AStart;
  for (size_t I = 0; I < APlain.size(); ++I) {
    const uint8_t C = uint8_t(APlain[I]) ^ uint8_t(K >> 8);
    AOut[I] = char(C);
    // With primary 3, secondary 5 and start 256, the byte 0x41 is xored with 1 to 0x40, and the
    // key becomes (256 + 64) * 3 + 5 = 965, so the next byte is xored with 3. The 32-bit product
    // cannot overflow.
    K = uint16_t((uint32_t(uint16_t(K + C)) * APrimary + ASecondary) & 0xFFFF);
  }
  return AOut;
}

bool TvsQHLoader::EncryptLines(std::vector<std::string>& Lines, const std::string& FileName) {
  if (FileName.empty() || Lines.empty() || FEncryptedExtension.empty()) return false;
  std::string APlain;
  for (std::string& L : Lines) {
    // The caller's lines stay trimmed even if the write fails later.
    L = Trimmed(L);
    APlain += L;
    APlain += "\r\n";
  }
  try {
    return WriteReplacing(WithExtension(FileName, FEncryptedExtension),
                          Encipher(APlain, FPrimaryKey, FSecondaryKey, FStartKey));
  } catch (...) {
    return false;
  }
}

bool TvsQHLoader::EncryptFile(const std::string& FileName) {
  try {
    const std::string ASource = WithExtension(FileName, FSourceExtension);
    std::error_code Ec;
    if (!std::filesystem::is_regular_file(ASource, Ec) || FEncryptedExtension.empty()) return false;
    std::ifstream In(ASource, std::ios::binary);
    if (!In) return false;
    std::ostringstream S;
    S << In.rdbuf();
    if (!In && !In.eof()) return false;
    const std::string AText = S.str();
    std::vector<std::string> ALines;
    // The pieces are views into AText, so they are copied into strings that EncryptLines can
    // modify.
    for (std::string_view ALine : SplitLines(AText)) ALines.emplace_back(ALine);
    return EncryptLines(ALines, ASource);
  } catch (...) {
    return false;
  }
}

void ConfigureMainProgramLoader(TvsQHLoader& ALoader, const std::string& ASettingsArea) {
  ALoader.SetSourceExtension(".vis");
  ALoader.SetEncryptedExtension(".vsc");
  ALoader.SetCheckSourceDate(true);
  // Only the low 16 bits of a setting count: 65537 gives 1 and -1 gives 65535.
  const auto Key = [&](const char* AName) { return uint16_t(SettingsReadInteger(ASettingsArea, AName, 0) & 0xFFFF); };
  ALoader.SetPrimaryKey(Key("PrimaryKey"));
  ALoader.SetSecondaryKey(Key("SecondaryKey"));
  ALoader.SetStartKey(Key("StartKey"));
}

}  // namespace vindral
