// The readers' common base, the shared helpers and the format list with its
// registration table.

#include "imaging/secondary/GraphicKit.h"

#include <algorithm>
#include <mutex>

#include "imaging/formats/BMPCodec.h"
#include "imaging/io/IOParamsVals.h"
#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxMask.h"
#include "imaging/secondary/GraphicStrings.h"

namespace vindral {

using namespace GraphicStrings;

// Replaces each "%s" in turn with the next entry of Args, in a single pass, so a "%s" inside an
// argument is not expanded again. A "%s" with no argument left becomes nothing, surplus arguments
// are ignored, and any other '%' is copied as it stands: "%s of %s" with {"a"} gives "a of ".
std::string FormatMessageText(const std::string& Message, const std::vector<std::string>& Args) {
  std::string AResult;
  size_t AArg = 0;
  for (size_t AI = 0; AI < Message.size(); ++AI) {
    if (Message[AI] == '%' && AI + 1 < Message.size() && Message[AI + 1] == 's') {
      if (AArg < Args.size()) AResult += Args[AArg];
      ++AArg;
      // Steps over the 's'; the loop's own increment steps over the '%'.
      ++AI;
    } else {
      AResult += Message[AI];
    }
  }
  return AResult;
}

void RaiseInvalidGraphic(const std::string& Message) {
  throw EInvalidGraphic(Message);
}

void RaiseInvalidGraphicFmt(const std::string& Message, const std::vector<std::string>& Args) {
  throw EInvalidGraphic(FormatMessageText(Message, Args));
}

// Count is the number of 16-bit values, not bytes. Working bytewise means Data needs no alignment.
void SwapWords(void* Data, size_t Count) {
  auto* AP = static_cast<uint8_t*>(Data);
  for (size_t AI = 0; AI < Count; ++AI, AP += 2) std::swap(AP[0], AP[1]);
}

void SwapLongs(void* Data, size_t Count) {
  auto* AP = static_cast<uint8_t*>(Data);
  // The comma joins both swaps into the one statement the loop repeats; a semicolon there would
  // leave the inner pair to be swapped once, after the loop.
  for (size_t AI = 0; AI < Count; ++AI, AP += 4) std::swap(AP[0], AP[3]), std::swap(AP[1], AP[2]);
}

// Moves each byte to its mirrored place: 0x11223344 gives 0x11, 0x2200, 0x330000 and 0x44000000,
// together 0x44332211.
uint32_t SwapLong(uint32_t Value) {
  return (Value >> 24) | ((Value >> 8) & 0xFF00) | ((Value << 8) & 0xFF0000) | (Value << 24);
}

namespace {

// Turns stored differences back into values, Step bytes being one pixel. Count is the number of
// additions per channel, so Row must hold (Count + 1) * Step bytes and a row of N pixels takes N -
// 1. The loop must run forward, because each sum needs its left neighbour already restored. Sums
// wrap at 256: 10, 5, 255 with Count 2 and Step 1 becomes 10, 15, 14.
void UndoDifferences(uint8_t* Row, int Count, int Step) {
  const int64_t AN = int64_t(Count) * Step;
  for (int64_t AI = 0; AI < AN; ++AI) Row[AI + Step] = static_cast<uint8_t>(Row[AI + Step] + Row[AI]);
}

}  // namespace

void UndoDifferences1(uint8_t* Row, int Count) {
  UndoDifferences(Row, Count, 1);
}
void UndoDifferences3(uint8_t* Row, int Count) {
  UndoDifferences(Row, Count, 3);
}
void UndoDifferences4(uint8_t* Row, int Count) {
  UndoDifferences(Row, Count, 4);
}

// Doubles a plane in place, so Plane must have room for 2 * Height rows of Stride bytes. The first
// pass widens source row AY into row 2 * AY, the second fills the odd rows between them, and the
// last row is a copy. Sizes that are not positive, or a doubled row wider than Stride, leave the
// plane untouched.
void Upsample2x(int Width, int Height, int Stride, uint8_t* Plane) {
  if (Width <= 0 || Height <= 0 || 2 * Width > Stride) return;
  // Widen from the last row up and from the right end left, so that no
  // source pixel is overwritten before it is used.
  for (int AY = Height - 1; AY >= 0; --AY) {
    const uint8_t* ASrc = Plane + size_t(AY) * Stride;
    uint8_t* ADst = Plane + size_t(2 * AY) * Stride;
    // The last pixel has no right neighbour to average with, so it is doubled: a row of 10, 20
    // becomes 10, 15, 20, 20.
    ADst[2 * Width - 1] = ASrc[Width - 1];
    ADst[2 * Width - 2] = ASrc[Width - 1];
    for (int AX = Width - 2; AX >= 0; --AX) {
      const uint8_t A = ASrc[AX], B = ASrc[AX + 1];
      ADst[2 * AX + 1] = static_cast<uint8_t>((A + B + 1) >> 1);
      ADst[2 * AX] = A;
    }
  }
  // Needs the widened even rows above and below, so it can start only after the first pass has
  // finished.
  for (int AY = 0; AY + 1 < Height; ++AY) {
    const uint8_t* AA = Plane + size_t(2 * AY) * Stride;
    const uint8_t* AB = Plane + size_t(2 * AY + 2) * Stride;
    uint8_t* AR = Plane + size_t(2 * AY + 1) * Stride;
    for (int AX = 0; AX + 1 < Width; ++AX) {
      AR[2 * AX] = static_cast<uint8_t>((AA[2 * AX] + AB[2 * AX] + 1) >> 1);
      // Lies between four source pixels, found at the even columns of both rows; adding 2 before
      // the shift rounds to nearest.
      AR[2 * AX + 1] = static_cast<uint8_t>((AA[2 * AX] + AA[2 * AX + 2] + AB[2 * AX] + AB[2 * AX + 2] + 2) >> 2);
    }
    // The last two columns have no even column to their right, so they are averaged vertically
    // only.
    for (int AX = 2 * Width - 2; AX < 2 * Width; ++AX) AR[AX] = static_cast<uint8_t>((AA[AX] + AB[AX] + 1) >> 1);
  }
  // The bottom row has no row below it to average with and repeats the one above.
  std::copy_n(Plane + size_t(2 * Height - 2) * Stride, 2 * Width, Plane + size_t(2 * Height - 1) * Stride);
}

// ---- the base ---------------------------------------------------------------

void TGraphicKitGraphic::Assign(const TBitmap& Other) {
  if (auto* AKit = dynamic_cast<const TGraphicKitGraphic*>(&Other)) Properties = AKit->Properties;
  TBitmap::operator=(Other);
}

bool TGraphicKitGraphic::IsFormatFile(const std::string& FileName, bool (*IsFormatStream)(TStream&)) {
  TFileStream AStream(FileName, fmOpenRead | fmShareDenyWrite);
  return IsFormatStream(AStream);
}

// The base version reads nothing from the stream. It resets Properties so that no values of an
// earlier picture survive, and returns false.
bool TGraphicKitGraphic::ReadProperties(TStream&, int) {
  Properties = TImageProperties();
  Properties.Gamma = 1;
  return false;
}

// Writes BMP data, whatever format the picture was loaded from. The abort flag is a local that the
// caller cannot reach.
void TGraphicKitGraphic::SaveToStream(TStream& Stream) {
  TPxBitmap APx;
  APx.AssignTBitmap(*this);
  TIOParamsVals AParams;
  bool AAbort = false;
  TProgressRec AProgress;
  AProgress.AbortFlag = &AAbort;
  WriteBMPStream(Stream, APx, AParams, false, AProgress);
}

// Clears what a previous load left behind. The pending palette must go too, or SetCheckedSize
// would apply it to the new picture. Only the stream's address is kept, so the stream must outlive
// the load.
void TGraphicKitGraphic::BeginLoad(TStream& Stream) {
  TBitmap::operator=(TBitmap());
  FPendingPalette.clear();
  StartPosition = Stream.Position();
  Source = &Stream;
}

void TGraphicKitGraphic::StartStage(const std::string& Text) {
  Progress(this, TProgressStage::psStarting, 0, false, ProgressArea, Text);
}

// Call once per row, from the top down: the reported area moves down one row on each call,
// whatever Row says. Row 50 of 200 reports 25 percent; a height of 0 reports 0.
void TGraphicKitGraphic::RowProgress(int Row, int H) {
  const int APercent = H > 0 ? static_cast<int>(int64_t(Row) * 100 / H) : 0;
  Progress(this, TProgressStage::psRunning, static_cast<uint8_t>(std::clamp(APercent, 0, 100)), true, ProgressArea, "");
  ++ProgressArea.Top, ++ProgressArea.Bottom;
}

void TGraphicKitGraphic::EndStage() {
  Progress(this, TProgressStage::psEnding, 0, false, ProgressArea, "");
}

// 4-bit and custom formats are held as 8-bit; the others pass through unchanged.
void TGraphicKitGraphic::SetTargetFormat(TPixelFormat Format) {
  SetPixelFormat(Format == pf4bit || Format == pfCustom ? pf8bit : Format);
}

// An empty palette leaves the earlier one in place. Choose the pixel format first, since it
// decides the padding: to 2 entries for pf1bit, otherwise to 256, so 16 colours at pf8bit gain 240
// black ones. A longer palette is not shortened.
void TGraphicKitGraphic::SetPalette(const TPalette& Palette) {
  if (Palette.isEmpty()) return;
  FPendingPalette = Palette;
  // Indices the palette does not reach show black rather than whatever
  // the colour table would give.
  const int ACount = PixelFormat() == pf1bit ? 2 : 256;
  while (FPendingPalette.size() < ACount) FPendingPalette.append(qRgb(0, 0, 0));
  // Without an image yet, the palette waits in FPendingPalette until SetCheckedSize applies it.
  if (!Image().isNull()) SetColorTable(FPendingPalette);
}

// Converts one row of samples into scan line Row through ColourManager. A row without a scan line
// is skipped silently.
void TGraphicKitGraphic::ConvertRow(const std::vector<const void*>& Sources, int Row, uint32_t Count, uint8_t Mask) {
  uint8_t* ALine = ScanLine(Row);
  if (!ALine) return;
  // Rounds up to whole bytes: 10 one-bit samples need (10 + 7) / 8 = 2. The 64-bit product keeps a
  // large Count from wrapping to a small size.
  const uint64_t ANeeded =
      (uint64_t(Count) * ColourManager.TargetSampleCount() * ColourManager.TargetSampleBits() + 7) / 8;
  // Must come before the transform, which would otherwise write past the end of the scan line.
  if (ANeeded > uint64_t(BytesPerLine())) throw EColorConversionError(gesInvalidPixelDepth);
  ColourManager.TransformRow(Sources, ALine, Count, Mask);
}

// MinBytes is the least data the picture needs, measured against what remains after the current
// stream position. At most 2^30 pixels are accepted, so 32768 x 32768 just passes. A refusal
// raises before SetSize, leaving the bitmap as it was.
void TGraphicKitGraphic::SetCheckedSize(TStream& Stream, int W, int H, const std::string& FormatName,
                                        int64_t MinBytes) {
  const int64_t ALeft = std::max<int64_t>(0, Stream.Size() - Stream.Position());
  // A header can claim any size: the picture must be one the data can fill
  // and one that fits in memory.
  if (W <= 0 || H <= 0 || int64_t(W) * H > (int64_t(1) << 30) || MinBytes > ALeft)
    RaiseInvalidGraphicFmt(gesInvalidImage, {FormatName});
  SetSize(W, H);
  if (!FPendingPalette.isEmpty()) SetColorTable(FPendingPalette);
  // A band one row high at the top, which RowProgress then moves down.
  ProgressArea = Rect(0, 0, W, 1);
}

// ---- the format list ----------------------------------------------------------

namespace {

// Folds the case of ASCII letters only, independent of locale; other bytes must match exactly.
bool SameText(const std::string& A, const std::string& B) {
  if (A.size() != B.size()) return false;
  for (size_t AI = 0; AI < A.size(); ++AI) {
    char CA = A[AI], CB = B[AI];
    if (CA >= 'A' && CA <= 'Z') CA = static_cast<char>(CA - 'A' + 'a');
    if (CB >= 'A' && CB <= 'Z') CB = static_cast<char>(CB - 'A' + 'a');
    if (CA != CB) return false;
  }
  return true;
}

}  // namespace

TFileFormatList::~TFileFormatList() {
  ClearFormats();
}

int TFileFormatList::IndexOfExtension(const std::string& Extension) const {
  if (Extension.empty()) return -1;
  for (size_t AI = 0; AI < FExtensionList.size(); ++AI)
    if (SameText(FExtensionList[AI].Extension, Extension)) return static_cast<int>(AI);
  return -1;
}

int TFileFormatList::IndexOfClass(TGraphicClass GraphicClass) const {
  for (size_t AI = 0; AI < FClassList.size(); ++AI)
    if (FClassList[AI].GraphicClass == GraphicClass) return static_cast<int>(AI);
  return -1;
}

// Counts one more extension for the class, adding its entry on first use. The caller must store
// the returned index in an extension entry, or Count no longer matches the list. An empty
// description keeps the one already there.
size_t TFileFormatList::AttachClass(TGraphicClass GraphicClass, const std::string& CommonDescription) {
  int AIndex = IndexOfClass(GraphicClass);
  if (AIndex < 0) {
    FClassList.push_back({GraphicClass, "", 0});
    AIndex = static_cast<int>(FClassList.size()) - 1;
  }
  if (!CommonDescription.empty()) FClassList[AIndex].Description = CommonDescription;
  ++FClassList[AIndex].Count;
  return static_cast<size_t>(AIndex);
}

// Call only when no extension refers to Index any more. Later classes move down one place, so the
// stored indices follow; an index held in a local variable must be corrected by the caller.
void TFileFormatList::DropClass(size_t Index) {
  FClassList.erase(FClassList.begin() + static_cast<ptrdiff_t>(Index));
  for (TExtensionEntry& AE : FExtensionList)
    if (AE.ClassIndex > Index) --AE.ClassIndex;
}

// A new extension is attached to its class; a known one raises unless Replace is set, before
// anything has changed. Replacing may move it to another class, and the old class is dropped once
// it has no extension left.
void TFileFormatList::AddExtension(const std::string& Extension, const std::string& CommonDescription,
                                   const std::string& IndividualDescription, TFormatKinds FormatTypes, bool Replace,
                                   TGraphicClass GraphicClass) {
  if (Extension.empty()) return;
  const int AExt = IndexOfExtension(Extension);
  size_t AClass;
  if (AExt < 0) {
    AClass = AttachClass(GraphicClass, CommonDescription);
    FExtensionList.push_back({Extension, IndividualDescription, FormatTypes, AClass});
  } else {
    if (!Replace) RaiseInvalidGraphicFmt(gesRegistration, {Extension});
    TExtensionEntry& AEntry = FExtensionList[AExt];
    AClass = AEntry.ClassIndex;
    if (FClassList[AClass].GraphicClass != GraphicClass) {
      const size_t AOld = AEntry.ClassIndex;
      AClass = AttachClass(GraphicClass, CommonDescription);
      // Must be set before DropClass, which then shifts this entry along with the others.
      FExtensionList[AExt].ClassIndex = AClass;
      if (--FClassList[AOld].Count == 0) {
        DropClass(AOld);
        // Brings the local copy in line after the drop: with the old class at 0 and the new one at
        // 2, the new one is now at 1.
        if (AClass > AOld) --AClass;
      }
    }
  }
  // Extensions without their own text show the class description, which may come from an earlier
  // call.
  const std::string& ADescription =
      !IndividualDescription.empty() ? IndividualDescription : FClassList[AClass].Description;
  TPicture::RegisterFileFormat(Extension, ADescription, GraphicClass);
}

// With an extension given, removes that one and ignores GraphicClass; with an empty one, removes
// the class and all its extensions. Unknown names and classes are ignored.
void TFileFormatList::RemoveExtension(const std::string& Extension, TGraphicClass GraphicClass) {
  if (!Extension.empty()) {
    const int AExt = IndexOfExtension(Extension);
    if (AExt < 0) return;
    const size_t AClass = FExtensionList[AExt].ClassIndex;
    FExtensionList.erase(FExtensionList.begin() + AExt);
    // The class goes with its last extension. TPicture is told first, while the entry still
    // exists.
    if (--FClassList[AClass].Count <= 0) {
      TPicture::UnregisterGraphicClass(FClassList[AClass].GraphicClass);
      DropClass(AClass);
    }
    return;
  }
  const int AClass = IndexOfClass(GraphicClass);
  if (AClass < 0) return;
  // Runs backwards so that erasing does not shift entries still to be visited, and stops early
  // once the count reaches 0.
  for (size_t AI = FExtensionList.size(); AI-- > 0 && FClassList[AClass].Count > 0;) {
    if (FExtensionList[AI].ClassIndex != static_cast<size_t>(AClass)) continue;
    --FClassList[AClass].Count;
    FExtensionList.erase(FExtensionList.begin() + static_cast<ptrdiff_t>(AI));
  }
  TPicture::UnregisterGraphicClass(GraphicClass);
  DropClass(static_cast<size_t>(AClass));
}

void TFileFormatList::ClearFormats() {
  for (const TClassEntry& AC : FClassList) TPicture::UnregisterGraphicClass(AC.GraphicClass);
  FClassList.clear();
  FExtensionList.clear();
}

// ---- registration -----------------------------------------------------------

namespace {

// Held through the whole of InitializeGraphicKit and FinalizeGraphicKit, so the counter and the
// list change together.
std::mutex KitLock;
// Initialize calls not yet matched by a Finalize: the list is built when it leaves 0 and released
// when it returns there.
int KitCounter = 0;
std::unique_ptr<TFileFormatList> KitFormatList;

// An empty Common keeps the class description set by an earlier row; an empty Individual falls
// back to that description.
struct TRegistrationRow {
  const char* Extension;
  const char* Common;
  const char* Individual;
  const TGraphicClassInfo* Class;
  TFormatKinds Kinds;
};

}  // namespace

// Null before the first InitializeGraphicKit and after the last FinalizeGraphicKit. The kit keeps
// ownership.
TFileFormatList* FormatList() {
  return KitFormatList.get();
}

void InitializeGraphicKit() {
  std::lock_guard<std::mutex> AGuard(KitLock);
  if (KitCounter++ != 0) return;
  KitFormatList = std::make_unique<TFileFormatList>();
  const TFormatKinds R = fkRaster;
  // Order matters: the row that names a class's common text must precede those relying on it.
  // "vst" has no text of its own and shows what "win" set.
  const TRegistrationRow ARows[] = {
      {"bmp", gesWindowsBitmaps, "", &TBitmapGraphicClass, R},
      {"ico", gesIcons, "", &TIconGraphicClass, R},
      {"wmf", gesMetaFiles, "", &TMetafileGraphicClass, fkVector},
      {"emf", gesMetaFiles, gesEnhancedMetaFiles, &TMetafileGraphicClass, fkVector},
      {"jfif", gesJPGImages, gesJFIFImages, &TJPEGImageClass, R},
      {"jpg", "", gesJPGImages, &TJPEGImageClass, R},
      {"jpe", "", gesJPEImages, &TJPEGImageClass, R},
      {"jpeg", "", gesJPEGImages, &TJPEGImageClass, R},
      {"rle", gesWindowsBitmaps, gesRLEBitmaps, &TBitmapGraphicClass, R},
      {"dib", "", gesDIBs, &TBitmapGraphicClass, R},
      {"win", gesTruevisionImages, "", &TTargaGraphicClass, R},
      {"vst", "", "", &TTargaGraphicClass, R},
      {"vda", "", "", &TTargaGraphicClass, R},
      {"tga", "", "", &TTargaGraphicClass, R},
      {"icb", "", "", &TTargaGraphicClass, R},
      {"tiff", gesTIFFImages, gesMacTIFF, &TTIFFGraphicClass, fkMultiImage | R},
      {"tif", "", gesPCTIF, &TTIFFGraphicClass, fkMultiImage | R},
      {"fax", "", gesGFIFax, &TTIFFGraphicClass, fkMultiImage | R},
      {"eps", gesEPSImages, "", &TEPSGraphicClass, R},
      {"pcx", gesZSoftImages, "", &TPCXGraphicClass, R},
      {"pcc", "", "", &TPCXGraphicClass, R},
      {"scr", "", gesPaintbrush, &TPCXGraphicClass, R},
      {"rpf", gesAliasWaveFrontImages, "", &TRLAGraphicClass, R},
      {"rla", "", "", &TRLAGraphicClass, R},
      {"sgi", gesSGIImages, gesSGITrueColor, &TSGIGraphicClass, R},
      {"rgba", "", gesSGITrueColorAlpha, &TSGIGraphicClass, R},
      {"rgb", "", gesSGITrueColor, &TSGIGraphicClass, R},
      {"bw", "", gesSGIMono, &TSGIGraphicClass, R},
      {"psd", gesPhotoshopImages, "", &TPSDGraphicClass, fkLayered | R},
      {"pdd", "", "", &TPSDGraphicClass, fkLayered | R},
      {"ppm", gesPortableMapImages, gesPortablePixel, &TPPMGraphicClass, R},
      {"pgm", "", gesPortableGray, &TPPMGraphicClass, R},
      {"pbm", "", gesPortableMono, &TPPMGraphicClass, R},
      {"cel", gesAutodeskImages, "", &TAutodeskGraphicClass, R},
      {"pic", gesAutodeskImages, "", &TAutodeskGraphicClass, R},
      {"pcd", gesKodakPhotoCDImages, "", &TPCDGraphicClass, R},
      {"gif", gesCompuserveImages, "", &TGIFGraphicClass, fkAnimation | fkMultiImage | R},
      {"cut", gesHaloImages, "", &TCUTGraphicClass, R},
      {"psp", gesPaintShopProImages, "", &TPSPGraphicClass, R | fkVector},
      {"png", gesPortableNetworkGraphic, "", &TPNGGraphicClass, R},
  };
  // Replace is false, so an extension listed twice would raise.
  for (const TRegistrationRow& ARow : ARows)
    KitFormatList->AddExtension(ARow.Extension, ARow.Common, ARow.Individual, ARow.Kinds, false, ARow.Class);
}

// Does nothing until the call that matches the first initialization; a surplus call is ignored.
void FinalizeGraphicKit() {
  std::lock_guard<std::mutex> AGuard(KitLock);
  if (KitCounter == 0 || --KitCounter != 0) return;
  for (const TGraphicClassInfo* AClass :
       {&TPSPGraphicClass, &TPSDGraphicClass, &TTargaGraphicClass, &TTIFFGraphicClass, &TSGIGraphicClass,
        &TPCXGraphicClass, &TAutodeskGraphicClass, &TPCDGraphicClass, &TPPMGraphicClass, &TCUTGraphicClass,
        &TGIFGraphicClass, &TRLAGraphicClass})
    KitFormatList->RemoveExtension("", AClass);
  // Removed singly because the class also serves "bmp": with just the table's entries its count
  // falls from 3 to 1 and the class stays listed.
  KitFormatList->RemoveExtension("rle", &TBitmapGraphicClass);
  KitFormatList->RemoveExtension("dib", &TBitmapGraphicClass);
  KitFormatList->RemoveExtension("", &TPNGGraphicClass);
  // Destroying the list runs ClearFormats, which unregisters the classes still in it.
  KitFormatList.reset();
}

}  // namespace vindral
