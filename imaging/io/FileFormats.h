#pragma once
// The process-wide format registry: one entry per image format the program
// can read or write, with its id, name, extensions and three procedures
// (read, write, recognise). The dispatcher looks entries up by extension and
// by id; content detection asks the recognisers after its own probes; the
// file dialogs build their filters from it.
//
// Built-in entries exist for the formats of the built-in format table
// (BuiltInFormats.h) whose codecs are registered; their procedures only
// mark what the format supports (the dispatcher calls the codec). Plug-ins and the application add entries with
// real procedures. Order is insertion order; the first entry wins when two
// share an extension or an id.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxTypes.h"
#include "platform/rtl/Streams.h"

namespace vindral {

class TIOParamsVals;

// Reads one image at the stream's position; Preview True: parameters only.
using TPxReadProc = std::function<void(TStream& Stream, TPxBitmap& Bitmap, TIOParamsVals& Params,
                                       TProgressRec& Progress, bool Preview)>;
// Writes the bitmap at the stream's position.
using TPxWriteProc =
    std::function<void(TStream& Stream, TPxBitmap& Bitmap, TIOParamsVals& Params, TProgressRec& Progress)>;
// True when the stream at its position holds the format; gets the entry's id.
using TPxTryProc = std::function<bool(TStream& Stream, int FileType)>;

// Pages of the parameters dialog that apply to a format.
constexpr uint16_t ppJPEG = 1 << 2, ppTIFF = 1 << 3, ppGIF = 1 << 4, ppBMP = 1 << 5, ppPCX = 1 << 6, ppPNG = 1 << 7,
                   ppTGA = 1 << 8, ppJ2000 = 1 << 9;

class TPxFileFormatInfo {
 public:
  int FileType = 0;
  std::string Description;
  std::string Extensions;  // upper case, no dots, separated by ";"
  bool BuiltIn = false;
  uint16_t PreviewPages = 0;
  // Empty: the format lacks that ability.
  TPxReadProc ReadProc;
  TPxWriteProc WriteProc;
  TPxTryProc TryProc;
};

// Builds the built-in entries (in the order of the built-in format table) for the
// registered codecs; runs on first use of the registry when not called.
void RegisterBuiltInFormats();
// Frees every entry (unit shutdown).
void FreeFileFormats();
// Appends Info (the registry owns it) and returns its index.
int AddFileFormat(std::unique_ptr<TPxFileFormatInfo> Info);
// Removes the first entry with that id.
void RemoveFileFormat(int FileType);
// The first entry with that id, or nullptr.
TPxFileFormatInfo* GetFileFormatInfo(int FileType);
// The first entry listing the extension (any case, with or without the
// leading dot), or nullptr.
TPxFileFormatInfo* GetFileFormatInfoByExt(const std::string& Ext);
int GetFileFormatExtCount(int FileType);
// Extension Index (from 0) as the entry writes it; empty past the last.
std::string GetFileFormatExt(int FileType, int Index);
// The GIF entry can read while a GIF LZW decoder is set and write while an
// encoder is set.
void UpdateGIFEntry();
int FileFormatCount();
TPxFileFormatInfo* FileFormatAt(int Index);
// The recognisers of all entries in registry order (for content detection).
std::vector<std::pair<int, TPxTryProc>> FileFormatRecognisers();

// Keeps the built-in entry of an id in step with its codec (the codec table calls it).
void SyncBuiltInEntry(int FileType);

}  // namespace vindral
