#pragma once
// The archive component behind the script class TZip: adding, deleting,
// extracting, testing and listing ZIP archives over libzip, turning
// self-extracting programs back into archives, and writing and joining
// spanned archives in the split layout of Info-ZIP's "zip -s" (parts
// NAME.z01, NAME.z02, ... and NAME.zip last).
//
// Every operation reads its archive from ZipFilename and its file
// name patterns from FSpecArgs; what it did is counted in SuccessCnt, and
// the number of its last message (0 when none) is in ErrCode. Message texts
// are German and numbered from 10101 on (ZipMessageText).

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace vindral {

enum TAddOption {
  AddDirNames,
  AddRecurseDirs,
  AddMove,
  AddFreshen,
  AddUpdate,
  AddZipTime,
  AddForceDOS,
  AddHiddenFiles,
  AddEncrypt,
  AddSeparateDirs,
  AddDiskSpan,
  AddDiskSpanErase
};
enum TExtrOption { ExtrDirNames, ExtrOverWrite, ExtrFreshen, ExtrUpdate, ExtrTest };
enum TSFXOption { SFXAskCmdLine, SFXAskFiles, SFXAutoRun, SFXHideOverWriteBox, SFXCheckSize };
enum TSFXOverWriteMode { OvrConfirm, OvrAlways, OvrNever };
enum THowToDelete { htdFinal, htdAllowUndo };

// The component's message numbers.
enum : int32_t {
  ZM_ArchiveNotFound = 10101,
  ZM_ArchiveUnreadable = 10102,
  ZM_ArchiveUnwritable = 10103,
  ZM_NothingMatched = 10104,
  ZM_FileUnreadable = 10105,
  ZM_FileUnwritable = 10106,
  ZM_WrongPassword = 10107,
  ZM_CrcError = 10108,
  ZM_UnsafeName = 10109,
  ZM_NoSFXStub = 10110,
  ZM_NotSFX = 10111,
  ZM_SpanPartMissing = 10112,
  ZM_DiskFull = 10113,
  ZM_BadVolumeSize = 10114,
  ZM_Unsupported = 10115,
  ZM_NoPassword = 10116,
  ZM_LinkSkipped = 10117,
  ZM_TooLarge = 10118,
};
// The German text of a message number; empty when there is none.
std::string ZipMessageText(int32_t Number);

class TZipMaster {
 public:
  TZipMaster();

  std::set<TAddOption> AddOptions;
  std::set<TExtrOption> ExtrOptions;
  std::set<TSFXOption> SFXOptions;
  TSFXOverWriteMode SFXOverWriteMode = OvrConfirm;
  THowToDelete HowToDelete = htdAllowUndo;
  int32_t AddCompLevel = 9;
  std::string ExtrBaseDir;
  std::vector<std::string> FSpecArgs;
  std::string ZipFilename;
  std::string Password;
  std::string SFXPath, DLLDirectory, SFXCaption, SFXDefaultDir, SFXCommandLine, TempDir;
  int32_t KeepFreeOnDisk1 = 0;
  int32_t MaxVolumeSize = 0;
  int32_t MinFreeVolumeSize = 65536;
  bool ConfirmErase = true;
  bool Unattended = false, Verbose = false, Trace = false;

  int32_t SuccessCnt = 0;
  int32_t ErrCode = 0;

  // The settings of a new component.
  void Reset();

  void Add();
  void Delete();
  // Extracts (or with ExtrTest tests) the matching entries into ExtrBaseDir.
  // Names with "..", absolute names and links are never written, and nothing
  // is written through a link found in the target.
  void Extract();
  // The entry names of ZipFilename in directory order; empty when it cannot
  // be read.
  std::vector<std::string> DirectoryNames();
  // 0, or the number of the message that says why not.
  int32_t ConvertSFX();
  int32_t ConvertZIP();
  int32_t WriteSpan(const std::string& InFile, const std::string& OutFile);
  // OutFile: the archive to write; empty for NAME_gesamt.zip beside the
  // parts. It holds the name written afterwards.
  int32_t ReadSpan(const std::string& InFile, std::string& OutFile);

 private:
  bool Has(TAddOption O) const { return AddOptions.count(O) != 0; }
  bool Has(TExtrOption O) const { return ExtrOptions.count(O) != 0; }
  void Fail(int32_t Number) { ErrCode = Number; }
};

}  // namespace vindral
