#pragma once
// An enciphered copy of a script source beside it (same base name, another
// extension): the cipher obscures a script from a casual look, no more.

#include <cstdint>
#include <string>
#include <vector>

namespace vindral {

class TvsScriptComponent;

class TvsQHLoader {
 public:
  bool AutomaticEncrypt() const { return FAutomaticEncrypt; }
  void SetAutomaticEncrypt(bool Value) { FAutomaticEncrypt = Value; }
  bool CheckSourceDate() const { return FCheckSourceDate; }
  void SetCheckSourceDate(bool Value) { FCheckSourceDate = Value; }
  const std::string& EncryptedExtension() const { return FEncryptedExtension; }
  void SetEncryptedExtension(const std::string& Value) { FEncryptedExtension = Value; }
  uint16_t PrimaryKey() const { return FPrimaryKey; }
  void SetPrimaryKey(uint16_t Value) { FPrimaryKey = Value; }
  uint16_t SecondaryKey() const { return FSecondaryKey; }
  void SetSecondaryKey(uint16_t Value) { FSecondaryKey = Value; }
  uint16_t StartKey() const { return FStartKey; }
  void SetStartKey(uint16_t Value) { FStartKey = Value; }
  TvsScriptComponent* Script() const { return FScript; }
  void SetScript(TvsScriptComponent* Value) { FScript = Value; }
  const std::string& SourceExtension() const { return FSourceExtension; }
  void SetSourceExtension(const std::string& Value) { FSourceExtension = Value; }

  // True when the enciphered copy of FileName's source was written.
  bool EncryptFile(const std::string& FileName);
  // Trims Lines in place, enciphers them and writes the copy for FileName.
  bool EncryptLines(std::vector<std::string>& Lines, const std::string& FileName);

  // The cipher itself: each byte xor the running key's high byte; the key
  // advances with the enciphered byte.
  static std::string Encipher(const std::string& APlain, uint16_t APrimary, uint16_t ASecondary, uint16_t AStart);

 private:
  bool FAutomaticEncrypt = false;
  bool FCheckSourceDate = false;
  std::string FEncryptedExtension = ".dwe";
  uint16_t FPrimaryKey = 0, FSecondaryKey = 0, FStartKey = 0;
  TvsScriptComponent* FScript = nullptr;
  std::string FSourceExtension = ".vss";
};

// The main program's instance: ".vis" sources, ".vsc" copies and the three
// keys from the settings area (values "PrimaryKey", "SecondaryKey",
// "StartKey"; 0 when missing).
void ConfigureMainProgramLoader(TvsQHLoader& ALoader, const std::string& ASettingsArea);

}  // namespace vindral
