// Archive bytes extracted, tested and listed into a fresh temporary folder:
// nothing may crash, hang or land outside that folder.

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "script/libraries/zip/ZipMaster.h"

// Lists, extracts, tests, joins and converts the same bytes in turn, so one input reaches all five
// operations.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  namespace fs = std::filesystem;
  char ATemplate[] = "/tmp/fuzzzipXXXXXX";
  if (!mkdtemp(ATemplate)) return 0;
  const fs::path AFolder = ATemplate;
  // The archive, the output and the joined file share one folder, so remove_all clears them
  // together.
  const std::string AArchive = (AFolder / "in.zip").string();
  if (FILE* F = std::fopen(AArchive.c_str(), "wb")) {
    std::fwrite(Data, 1, Size, F);
    std::fclose(F);
  }
  vindral::TZipMaster Z;
  Z.ZipFilename = AArchive;
  Z.DirectoryNames();
  Z.ExtrOptions = {vindral::ExtrDirNames, vindral::ExtrOverWrite};
  Z.ExtrBaseDir = (AFolder / "out").string();
  Z.Password = "geheim";
  Z.Extract();
  Z.ExtrOptions = {vindral::ExtrTest};
  Z.Extract();
  std::string AJoined = (AFolder / "joined.zip").string();
  Z.ReadSpan(AArchive, AJoined);
  // Whatever ReadSpan did to the property, ConvertZIP starts from the input file.
  Z.ZipFilename = AArchive;
  Z.ConvertZIP();
  // The error_code form keeps a failed clean-up from throwing and counting as a finding.
  std::error_code AIgnored;
  fs::remove_all(AFolder, AIgnored);
  return 0;
}
