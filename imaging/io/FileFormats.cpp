#include "imaging/io/FileFormats.h"

#include <mutex>
#include <vector>

#include "imaging/io/IOParamsTypes.h"
#include "imaging/io/ImageCodec.h"
#include "imaging/model/PxSystemHelpers.h"

namespace vindral {

namespace {

// In the order the entries are created.
const TPxBuiltInFormat kBuiltInFormats[] = {
    {ioTIFF, "TIFF Bitmap", "TIF;TIFF;FAX;G3N;G3F;XIF", ppTIFF, true, true},
    {ioGIF, "CompuServe Bitmap", "GIF", ppGIF, true, true},
    {ioJPEG, "JPEG Bitmap", "JPG;JPEG;JPE;JIF", ppJPEG, true, true},
    {ioPCX, "PaintBrush", "PCX", ppPCX, true, true},
    {ioBMP, "Windows Bitmap", "BMP;DIB;RLE", ppBMP, true, true},
    {ioBMPRAW, "Raw Bitmap", "", 0, true, true},
    {ioICO, "Windows Icon", "ICO", 0, true, true},
    {ioCUR, "Windows Cursor", "CUR", 0, true, false},
    {ioPNG, "Portable Network Graphics", "PNG", ppPNG, true, true},
    {ioDICOM, "DICOM Bitmap", "DCM;DIC;DICOM;V2", 0, true, false},
    {ioWMF, "Windows Metafile", "WMF", 0, true, false},
    {ioEMF, "Enhanced Windows Metafile", "EMF", 0, true, false},
    {ioTGA, "Targa Bitmap", "TGA;TARGA;VDA;ICB;VST;PIX", ppTGA, true, true},
    {ioPXM, "Portable Pixmap, GrayMap, BitMap", "PXM;PPM;PGM;PBM", 0, true, true},
    {ioWBMP, "Wireless Bitmap", "WBMP", 0, true, true},
    {ioJP2, "JPEG2000", "JP2", ppJ2000, true, true},
    {ioJ2K, "JPEG2000 Code Stream", "J2K;JPC;J2C", ppJ2000, true, true},
    {ioPS, "PostScript Level 2", "PS;EPS", 0, false, true},
    {ioPDF, "Adobe PDF", "PDF", 0, false, true},
    {ioDCX, "Multipage PCX", "DCX", 0, true, true},
    {ioRAW, "Camera RAW", "CRW;CR2;NEF;RAW;PEF;RAF;X3F;BAY;ORF;SRF;MRW;DCR;SR2", 0, true, false},
    {ioPSD, "Photoshop PSD", "PSD", 0, true, true},
    {ioIEV, "Vectorial objects", "IEV", 0, true, true},
    {ioLYR, "Layers", "LYR", 0, true, true},
    {ioALL, "Layers and objects", "ALL", 0, true, true},
    {ioHDP, "Microsoft HD Photo", "WDP;HDP", 0, true, true},
};

// The procedures of built-in entries only say what the format supports.
void PlaceholderRead(TStream&, TPxBitmap&, TIOParamsVals&, TProgressRec&, bool) {}
void PlaceholderWrite(TStream&, TPxBitmap&, TIOParamsVals&, TProgressRec&) {}
bool PlaceholderTry(TStream&, int) {
  return false;
}

struct TRegistry {
  std::recursive_mutex Lock;
  std::vector<std::unique_ptr<TPxFileFormatInfo>> Entries;
  bool Built = false;
};

TRegistry& Registry() {
  static TRegistry registry;
  return registry;
}

// Fills a built-in entry's procedures from its codec.
void FillBuiltInEntry(TPxFileFormatInfo& Info, const TPxImageCodec& Codec) {
  const TPxBuiltInFormat* known = FindBuiltInFormat(Info.FileType);
  const bool canRead = Codec.CanRead() && (!known || known->CanRead);
  const bool canWrite = Codec.CanWrite() && (!known || known->CanWrite);
  Info.ReadProc = canRead ? TPxReadProc(PlaceholderRead) : TPxReadProc();
  Info.WriteProc = canWrite ? TPxWriteProc(PlaceholderWrite) : TPxWriteProc();
  if (known) {
    Info.TryProc = PlaceholderTry;
  } else {
    // A format outside the built-in list is recognised by its codec.
    std::shared_ptr<TPxImageCodec> codec = FindImageCodec(Info.FileType);
    Info.TryProc = [codec](TStream& Stream, int) { return codec && codec->Detect(Stream); };
  }
}

std::unique_ptr<TPxFileFormatInfo> MakeBuiltInEntry(const TPxImageCodec& Codec) {
  auto info = std::make_unique<TPxFileFormatInfo>();
  info->FileType = Codec.FileType();
  info->BuiltIn = true;
  if (const TPxBuiltInFormat* known = FindBuiltInFormat(Codec.FileType())) {
    info->Description = known->Description;
    info->Extensions = known->Extensions;
    info->PreviewPages = known->PreviewPages;
  } else {
    info->Description = Codec.Description();
    info->Extensions = PxUpperCase(Codec.Extensions());
  }
  FillBuiltInEntry(*info, Codec);
  return info;
}

void UpdateGIFEntryLocked(TRegistry& R) {
  for (auto& entry : R.Entries)
    if (entry->FileType == ioGIF) {
      std::shared_ptr<TPxImageCodec> codec = FindImageCodec(ioGIF);
      const bool read = DefaultGIFLZWDecoder && (!codec || codec->CanRead());
      const bool write = DefaultGIFLZWEncoder && (!codec || codec->CanWrite());
      entry->ReadProc = read ? TPxReadProc(PlaceholderRead) : TPxReadProc();
      entry->WriteProc = write ? TPxWriteProc(PlaceholderWrite) : TPxWriteProc();
      return;
    }
}

void BuildLocked(TRegistry& R) {
  if (R.Built) return;
  R.Built = true;
  for (const TPxBuiltInFormat& format : kBuiltInFormats)
    if (std::shared_ptr<TPxImageCodec> codec = FindImageCodec(format.FileType))
      R.Entries.push_back(MakeBuiltInEntry(*codec));
  // Codecs of formats outside the list (the application's own) follow.
  for (int id : RegisteredCodecIds())
    if (!FindBuiltInFormat(id))
      if (std::shared_ptr<TPxImageCodec> codec = FindImageCodec(id)) R.Entries.push_back(MakeBuiltInEntry(*codec));
  UpdateGIFEntryLocked(R);
}

// The registry, built on first use.
TRegistry& Built() {
  TRegistry& r = Registry();
  std::lock_guard<std::recursive_mutex> guard(r.Lock);
  BuildLocked(r);
  return r;
}

// The Index-th item of a ";" list, or "" past its end.
std::string ExtensionItem(const std::string& Extensions, int Index) {
  std::string rest = Extensions, item;
  for (int i = 0; i <= Index; ++i) {
    if (rest.empty()) return {};
    size_t semicolon = rest.find(';');
    if (semicolon == std::string::npos) {
      item = rest;
      rest.clear();
    } else {
      item = rest.substr(0, semicolon);
      rest = rest.substr(semicolon + 1);
    }
  }
  return item;
}

}  // namespace

const TPxBuiltInFormat* FindBuiltInFormat(int FileType) {
  for (const TPxBuiltInFormat& format : kBuiltInFormats)
    if (format.FileType == FileType) return &format;
  return nullptr;
}

void RegisterBuiltInFormats() {
  TRegistry& r = Registry();
  std::lock_guard<std::recursive_mutex> guard(r.Lock);
  BuildLocked(r);
}

void FreeFileFormats() {
  TRegistry& r = Registry();
  std::lock_guard<std::recursive_mutex> guard(r.Lock);
  r.Entries.clear();
  r.Built = false;
}

int AddFileFormat(std::unique_ptr<TPxFileFormatInfo> Info) {
  if (!Info) return -1;
  TRegistry& r = Built();
  std::lock_guard<std::recursive_mutex> guard(r.Lock);
  r.Entries.push_back(std::move(Info));
  return static_cast<int>(r.Entries.size()) - 1;
}

void RemoveFileFormat(int FileType) {
  TRegistry& r = Built();
  std::lock_guard<std::recursive_mutex> guard(r.Lock);
  for (auto it = r.Entries.begin(); it != r.Entries.end(); ++it)
    if ((*it)->FileType == FileType) {
      r.Entries.erase(it);
      return;
    }
}

TPxFileFormatInfo* GetFileFormatInfo(int FileType) {
  TRegistry& r = Built();
  std::lock_guard<std::recursive_mutex> guard(r.Lock);
  for (auto& entry : r.Entries)
    if (entry->FileType == FileType) return entry.get();
  return nullptr;
}

TPxFileFormatInfo* GetFileFormatInfoByExt(const std::string& Ext) {
  std::string ext = PxLowerCase(Ext);
  if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
  TRegistry& r = Built();
  std::lock_guard<std::recursive_mutex> guard(r.Lock);
  for (auto& entry : r.Entries)
    for (int i = 0;; ++i) {
      std::string item = ExtensionItem(entry->Extensions, i);
      if (item.empty()) break;
      if (PxLowerCase(item) == ext) return entry.get();
    }
  return nullptr;
}

std::string GetFileFormatExt(int FileType, int Index) {
  TRegistry& r = Built();
  std::lock_guard<std::recursive_mutex> guard(r.Lock);
  for (auto& entry : r.Entries)
    if (entry->FileType == FileType) return ExtensionItem(entry->Extensions, Index);
  return {};
}

int GetFileFormatExtCount(int FileType) {
  int n = 0;
  while (!GetFileFormatExt(FileType, n).empty()) ++n;
  return n;
}

void UpdateGIFEntry() {
  TRegistry& r = Built();
  std::lock_guard<std::recursive_mutex> guard(r.Lock);
  UpdateGIFEntryLocked(r);
}

int FileFormatCount() {
  TRegistry& r = Built();
  std::lock_guard<std::recursive_mutex> guard(r.Lock);
  return static_cast<int>(r.Entries.size());
}

TPxFileFormatInfo* FileFormatAt(int Index) {
  TRegistry& r = Built();
  std::lock_guard<std::recursive_mutex> guard(r.Lock);
  return Index >= 0 && Index < static_cast<int>(r.Entries.size()) ? r.Entries[Index].get() : nullptr;
}

std::vector<std::pair<int, TPxTryProc>> FileFormatRecognisers() {
  TRegistry& r = Built();
  std::lock_guard<std::recursive_mutex> guard(r.Lock);
  std::vector<std::pair<int, TPxTryProc>> out;
  for (auto& entry : r.Entries)
    if (entry->TryProc) out.emplace_back(entry->FileType, entry->TryProc);
  return out;
}

void SyncBuiltInEntry(int FileType) {
  TRegistry& r = Registry();
  std::lock_guard<std::recursive_mutex> guard(r.Lock);
  if (!r.Built) return;  // the first use builds the entries from the codec table
  std::shared_ptr<TPxImageCodec> codec = FindImageCodec(FileType);
  for (auto it = r.Entries.begin(); it != r.Entries.end(); ++it) {
    TPxFileFormatInfo& entry = **it;
    if (entry.FileType != FileType || !entry.BuiltIn) continue;
    if (codec)
      FillBuiltInEntry(entry, *codec);
    else
      r.Entries.erase(it);
    if (FileType == ioGIF) UpdateGIFEntryLocked(r);
    return;
  }
  if (codec) {
    r.Entries.push_back(MakeBuiltInEntry(*codec));
    if (FileType == ioGIF) UpdateGIFEntryLocked(r);
  }
}

}  // namespace vindral
