/*
 * Keeps one process-wide list of file extensions and the graphic classes registered for them, and
 * uses it to turn a file name into a loaded graphic. Registration, removal and lookups take the
 * list's mutex for the whole pass over it. A picture's load cuts the extension from the name, gets
 * the class from the list, has it create a graphic and lets that graphic read the file through a
 * stream.
 */
#include "platform/graphics/Picture.h"

#include <algorithm>
#include <mutex>

namespace vindral {

namespace {

std::string LowerAscii(std::string S) {
  for (char& C : S)
    if (C >= 'A' && C <= 'Z') C = static_cast<char>(C - 'A' + 'a');
  return S;
}

std::string BareExtension(const std::string& Extension) {
  std::string AE = Extension;
  if (!AE.empty() && AE[0] == '.') AE.erase(0, 1);
  return LowerAscii(AE);
}

struct TFormats {
  std::mutex Lock;
  std::vector<TPictureFileFormat> List;
};

// Never destroyed: lists that unregister their classes while the program
// ends may still call in after every static has gone.
TFormats& Formats() {
  static TFormats* AFormats = new TFormats;
  return *AFormats;
}

}  // namespace

void TGraphic::LoadFromFile(const std::string& FileName) {
  TFileStream AStream(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(AStream);
}

void TGraphic::SaveToFile(const std::string& FileName) {
  TFileStream AStream(FileName, fmCreate);
  SaveToStream(AStream);
}

void TPicture::RegisterFileFormat(const std::string& Extension, const std::string& Description,
                                  TGraphicClass GraphicClass) {
  const std::string AKey = BareExtension(Extension);
  // An empty extension is never registered, so a file name without one finds no class.
  if (AKey.empty() || !GraphicClass) return;
  TFormats& AF = Formats();
  std::lock_guard<std::mutex> AGuard(AF.Lock);
  for (TPictureFileFormat& AEntry : AF.List)
    if (LowerAscii(AEntry.Extension) == AKey) {
      AEntry = {Extension, Description, GraphicClass};
      return;
    }
  AF.List.push_back({Extension, Description, GraphicClass});
}

void TPicture::UnregisterGraphicClass(TGraphicClass GraphicClass) {
  TFormats& AF = Formats();
  std::lock_guard<std::mutex> AGuard(AF.Lock);
  // Classes are told apart by the address of their info object, so the pointer given here must be
  // the registered one.
  std::erase_if(AF.List, [&](const TPictureFileFormat& E) { return E.GraphicClass == GraphicClass; });
}

TGraphicClass TPicture::GraphicClassFor(const std::string& Extension) {
  const std::string AKey = BareExtension(Extension);
  TFormats& AF = Formats();
  std::lock_guard<std::mutex> AGuard(AF.Lock);
  for (const TPictureFileFormat& AEntry : AF.List)
    if (LowerAscii(AEntry.Extension) == AKey) return AEntry.GraphicClass;
  return nullptr;
}

std::string TPicture::FileFormatDescription(const std::string& Extension) {
  const std::string AKey = BareExtension(Extension);
  TFormats& AF = Formats();
  std::lock_guard<std::mutex> AGuard(AF.Lock);
  for (const TPictureFileFormat& AEntry : AF.List)
    if (LowerAscii(AEntry.Extension) == AKey) return AEntry.Description;
  return {};
}

std::vector<TPictureFileFormat> TPicture::FileFormats() {
  TFormats& AF = Formats();
  std::lock_guard<std::mutex> AGuard(AF.Lock);
  // Returns a copy, so callers can walk it without the lock.
  return AF.List;
}

void TPicture::LoadFromFile(const std::string& FileName) {
  // Stops at the last dot or slash, whichever comes later: "a.b.bmp" gives "bmp", while
  // "dir.x/file" stops at the slash and gives no extension.
  const size_t ADot = FileName.find_last_of("./");
  const std::string AExt = ADot != std::string::npos && FileName[ADot] == '.' ? FileName.substr(ADot + 1) : "";
  TGraphicClass AClass = GraphicClassFor(AExt);
  if (!AClass) throw EInvalidGraphic("Unbekannte Bilddateierweiterung (." + AExt + ")");
  std::unique_ptr<TGraphic> AGraphic = AClass->Create ? AClass->Create() : nullptr;
  if (!AGraphic) throw EInvalidGraphic("Unbekannte Bilddateierweiterung (." + AExt + ")");
  // Must be set before the read, or the progress of this load would reach nobody.
  AGraphic->OnProgress = OnProgress;
  // The old graphic goes before the read; if that throws, FGraphic stays null and AGraphic frees
  // the partly read one.
  FGraphic.reset();
  AGraphic->LoadFromFile(FileName);
  FGraphic = std::move(AGraphic);
}

}  // namespace vindral
