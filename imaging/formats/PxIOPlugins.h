#pragma once
// Codec plug-ins: shared libraries (.so) that add image formats through the
// C interface of PxlCodecPlugin.h. Each sub-format a library offers becomes
// one format registry entry with the id 4096 + the number of sub-formats
// loaded before it, and then loads, saves and is recognised like a built-in
// format.
//
// Libraries are loaded only from the program's own folder, never through the
// system's library search path, so a file planted elsewhere is not picked up.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "imaging/formats/PxlCodecPlugin.h"
#include "imaging/io/FileFormats.h"

namespace vindral {

struct TPxIOPluginEntries {
  PXL_ExecuteReadProc PXL_ExecuteRead = nullptr;
  PXL_ExecuteWriteProc PXL_ExecuteWrite = nullptr;
  PXL_ExecuteTryProc PXL_ExecuteTry = nullptr;
  PXL_AddParameterProc PXL_AddParameter = nullptr;
  PXL_SetCallBacksProc PXL_SetCallBacks = nullptr;
  PXL_InitializeProc PXL_Initialize = nullptr;
  PXL_FinalizeProc PXL_Finalize = nullptr;
  PXL_GetInfoProc PXL_GetInfo = nullptr;
  PXL_SetInfoProc PXL_SetInfo = nullptr;
};

// One loaded sub-format.
struct TPxIOPlugin {
  void* LibHandle = nullptr;  // one load reference per record
  TPxIOPluginEntries Entries;
  int FileType = 0;
  // Serialises the requests of this sub-format unless it is thread-safe.
  std::unique_ptr<std::mutex> CriticalSection;
  int Capabilities = 0;
  int SubFormatIndex = 0;
  std::string FileName;  // as given to AddIOPlugin
  // The library exports PXL_UseCDECL; Linux has one calling convention, so
  // it changes nothing but is kept for those who ask.
  bool UseCDECL = false;
};

// The loaded sub-formats in load order.
std::vector<std::unique_ptr<TPxIOPlugin>>& IOPlugins();

// Loads the sub-formats of the library FileName (a bare name, or a path in
// the program's folder) and returns the registry id of the last one
// registered; 0 when none was, when the name points outside the program's
// folder, or when a library of that file name is already loaded.
int AddIOPlugin(const std::string& FileName);
// A record's library has the same file-name part (case-sensitive).
bool IsIOPluginLoaded(const std::string& FileName);
TPxIOPlugin* FindIOPlugin(int FileType);
// Removes every sub-format's registry entry and releases its library
// (PXL_Finalize is not called: no context is open between requests).
void UnloadIOPlugins();
// The folder plug-ins are loaded from: the program's own, with its "/".
std::string IOPluginFolder();

// The registry procedures of a plug-in entry.
void PluginReadProc(TStream& Stream, TPxBitmap& Bitmap, TIOParamsVals& Params, TProgressRec& Progress, bool Preview);
void PluginWriteProc(TStream& Stream, TPxBitmap& Bitmap, TIOParamsVals& Params, TProgressRec& Progress);
bool PluginTryProc(TStream& Stream, int FileType);

}  // namespace vindral
