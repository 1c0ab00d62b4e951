/*
 * Builds a PDF document in memory and sends it to the stream at the end. PDFCreateDocument makes
 * the catalog and the resources shared by the pages, PDFAddImagePage adds a picture, the text that
 * draws it and a page, and may be called repeatedly, and PDFEndDocument adds the page tree and the
 * info fields before writing. Objects refer to each other by number, so a target is passed to
 * PDFAddObject before a reference to it is made. The Objects list gives what is written; the
 * document's other members own the same objects and free them.
 */
#include "imaging/formats/PDFCodec.h"

#include <ctime>

#include "imaging/codec/ImageCodec.h"
#include "imaging/formats/CodecHelpers.h"
#include "imaging/formats/FaxCodedPicture.h"
#include "imaging/formats/jpeg/JPEGCodec.h"
#include "imaging/model/PxBitHelpers.h"
#include "imaging/model/PxEncoders.h"
#include "imaging/model/PxGeometry.h"

namespace vindral {

namespace {

// The target seen from the document's start: positions count from where the
// document begins, and a short write is remembered.
class TPDFOutStream : public TStream {
 public:
  // The base is the target's position at this moment, so the wrapper has to be made just before
  // the document's first byte is written.
  explicit TPDFOutStream(TStream& Target) : FTarget(Target), FBase(Target.Position()) {}
  int64_t Read(void* Buffer, int64_t Count) override { return FTarget.Read(Buffer, Count); }
  // The failure is kept in a flag, so that PDFEndDocument can check once after all the writing.
  int64_t Write(const void* Buffer, int64_t Count) override {
    const int64_t AN = FTarget.Write(Buffer, Count);
    if (AN < Count) Failed = true;
    return AN;
  }
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override {
    // With a base of 100, a seek to 20 from the beginning goes to 120 in the target and returns
    // 20. Offsets from other origins pass unchanged, but the result is still counted from the
    // base.
    return FTarget.Seek(Origin == soBeginning ? Offset + FBase : Offset, Origin) - FBase;
  }
  bool Failed = false;

 private:
  TStream& FTarget;
  int64_t FBase;
};

TPxPDFNameObject* Name(const char* AName) {
  return new TPxPDFNameObject(AName);
}
TPxPDFNumericObject* Num(double AValue) {
  return new TPxPDFNumericObject(AValue);
}
// The number is read at once, so the object must already have its final one.
TPxPDFRefObject* Ref(const TPxPDFObject& Obj) {
  return new TPxPDFRefObject(Obj.ObjectNumber, 0);
}

// Local time without a zone offset. With a four-digit year the text has 16 characters, well within
// the buffer.
std::string DateText() {
  const time_t AT = std::time(nullptr);
  struct tm ATm {};
  localtime_r(&AT, &ATm);
  char AText[32];
  std::strftime(AText, sizeof AText, "D:%Y%m%d%H%M%S", &ATm);
  return AText;
}

void FreeAll(std::vector<TPxPDFObject*>& List) {
  for (TPxPDFObject* AObj : List) delete AObj;
  List.clear();
}

TPxPDFStreamObject* FromMemory(TMemoryStream& Data) {
  return TPxPDFStreamObject::CreateFromData(Data.Memory(), Data.Size());
}

// Rows through the LZW encoder the parameters carry; the TIFF coder when they carry none.
class TLZWRows {
 public:
  explicit TLZWRows(TIOParamsVals& Params)
      : FEncode(Params.TIFF_LZWEncoder ? Params.TIFF_LZWEncoder : DefaultTIFFLZWEncoder) {}
  bool Available() const { return FEncode != nullptr; }
  void Row(const uint8_t* Data, int Count) { FEncode(Data, Count, Out, FState, &FFailed); }
  // A call with null data ends the coding. FState is still null when no row was coded, and then
  // there is nothing to end. Out is complete only after this call.
  void Finish() {
    if (FState) FEncode(nullptr, 0, Out, FState, &FFailed);
  }
  bool Failed() const { return FFailed; }
  TMemoryStream Out;

 private:
  TTIFFLZWCompressProc FEncode;
  TTIFFLZWEncoder* FState = nullptr;
  bool FFailed = false;
};

TPxPDFStreamObject* BilevelImage(TPxBitmap& Bitmap, TIOParamsVals& Params, const TProgressRec& Progress) {
  const int AW = Bitmap.Width(), AH = Bitmap.Height();
  const int ARowBytes = (AW + 7) / 8;
  const double AFactor = AH > 0 ? 100.0 / AH : 0;
  // Compression 4 is JPEG in the colour path and has no use for 1-bit pictures, so it becomes fax
  // coding of kind 3.
  int ACompression = Params.PDF_Compression == 4 ? 3 : Params.PDF_Compression;
  TLZWRows ALZW(Params);
  // Without an LZW encoder the rows are stored uncompressed, and no filter is named.
  if (ACompression == 5 && !ALZW.Available()) ACompression = 0;
  TPxPDFStreamObject* AImage = nullptr;
  if (ACompression == 2 || ACompression == 3) {
    TMemoryStream ACoded;
    CCITTEncodePicture(Bitmap, ACompression == 2, ACoded, Progress);
    AImage = FromMemory(ACoded);
    AImage->Dictionary->Add("Filter", Name("CCITTFaxDecode"));
    auto* AParms = new TPxPDFDictionaryObject;
    // These entries must match what the encoder was told: a K below 0 means purely two-dimensional
    // coding, one above 0 a mix of one- and two-dimensional lines. As EndOfBlock is false, a
    // reader uses Rows to know where the picture ends.
    AParms->Add("K", Num(ACompression == 2 ? -1 : 1))
        ->Add("BlackIs1", new TPxPDFBooleanObject(true))
        ->Add("Columns", Num(AW))
        ->Add("Rows", Num(AH))
        ->Add("EndOfLine", new TPxPDFBooleanObject(false))
        ->Add("Uncompressed", new TPxPDFBooleanObject(true))
        ->Add("EncodedByteAlign", new TPxPDFBooleanObject(false))
        ->Add("EndOfBlock", new TPxPDFBooleanObject(false));
    AImage->Dictionary->Add("DecodeParms", AParms);
  } else if (ACompression == 5) {
    const int ALZWRow = AlignedRowLength(AW, 1, 8);
    for (int AY = 0; AY < AH && !Progress.Aborting(); ++AY) {
      ALZW.Row(Bitmap.Scanline(AY), ALZWRow);
      ReportPercent(Progress, static_cast<int>(AY * AFactor));
    }
    ALZW.Finish();
    // A failure sets the abort flag but the image object is still made, because the lines after
    // the branches and the caller use it without a test.
    if (ALZW.Failed()) Progress.SetAborting();
    AImage = FromMemory(ALZW.Out);
    AImage->Dictionary->Add("Filter", Name("LZWDecode"));
  } else {
    // Rows are packed one after the other without the bitmap's own row padding; a width of 10
    // takes 2 bytes a row.
    std::vector<uint8_t> ARows(static_cast<size_t>(ARowBytes) * static_cast<size_t>(AH));
    for (int AY = 0; AY < AH && !Progress.Aborting(); ++AY) {
      std::copy(Bitmap.Scanline(AY), Bitmap.Scanline(AY) + ARowBytes, ARows.begin() + int64_t(AY) * ARowBytes);
      ReportPercent(Progress, static_cast<int>(AY * AFactor));
    }
    if (ACompression == 1) {
      // The encoder is not told the buffer's size, so it has to be large enough beforehand: 1000
      // bytes of rows get 2001.
      std::vector<uint8_t> ACoded(ARows.size() * 2 + 1);
      const int AN = RunLengthEncode(ARows.data(), static_cast<int>(ARows.size()), ACoded.data());
      AImage = TPxPDFStreamObject::CreateFromData(ACoded.data(), AN);
      AImage->Dictionary->Add("Filter", (new TPxPDFArrayObject)->Add(Name("RunLengthDecode")));
    } else {
      AImage = TPxPDFStreamObject::CreateFromData(ARows.data(), static_cast<int64_t>(ARows.size()));
    }
  }
  AImage->Dictionary->Add("ColorSpace", Name("DeviceGray"));
  AImage->Dictionary->Add("BitsPerComponent", Num(1));
  return AImage;
}

TPxPDFStreamObject* ColourImage(TPxBitmap& Bitmap, TIOParamsVals& Params, const TProgressRec& Progress) {
  const int AW = Bitmap.Width(), AH = Bitmap.Height();
  const double AFactor = AH > 0 ? 100.0 / AH : 0;
  TPxPDFStreamObject* AImage = nullptr;
  TLZWRows ALZW(Params);
  // Only 4 and 5 are coded here; the fax and run-length values leave the samples uncompressed, as
  // does 5 without an encoder.
  const int ACompression = Params.PDF_Compression == 5 && !ALZW.Available() ? 0 : Params.PDF_Compression;
  const char* AColorSpace = "DeviceRGB";
  if (ACompression == 4) {
    TMemoryStream AJpeg;
    TProgressRec AProgress = Progress;
    WriteJPEGStream(AJpeg, Bitmap, Params, AProgress);
    AImage = FromMemory(AJpeg);
    AImage->Dictionary->Add("Filter", Name("DCTDecode"));
    // The colour space named in the dictionary has to agree with the number of components in the
    // JPEG data: one for grey, four for the two CMYK forms, otherwise three.
    const bool ACMYK = Params.JPEG_ColorSpace == ioJPEG_CMYK || Params.JPEG_ColorSpace == ioJPEG_YCbCrK;
    if (Params.JPEG_ColorSpace == ioJPEG_GRAYLEV) AColorSpace = "DeviceGray";
    if (ACMYK) AColorSpace = "DeviceCMYK";
    AImage->Dictionary->Add("ColorSpace", Name(AColorSpace));
    // The JPEG writer stores CMYK inverted, as Adobe's applications do.
    if (ACMYK) {
      auto* ADecode = new TPxPDFArrayObject;
      // Each pair of 1 and 0 reverses one of the four channels, so a stored 255 is read as 0.
      for (int AI = 0; AI < 4; ++AI) ADecode->Add(Num(1))->Add(Num(0));
      AImage->Dictionary->Add("Decode", ADecode);
    }
  } else {
    std::vector<uint8_t> ARgb(static_cast<size_t>(AW) * 3);
    TMemoryStream ARaw;
    for (int AY = 0; AY < AH && !Progress.Aborting(); ++AY) {
      const uint8_t* ARow = Bitmap.Scanline(AY);
      for (int AX = 0; AX < AW; ++AX) {
        // PDF expects red first, the bitmap row holds blue first.
        ARgb[AX * 3] = ARow[AX * 3 + 2];
        ARgb[AX * 3 + 1] = ARow[AX * 3 + 1];
        ARgb[AX * 3 + 2] = ARow[AX * 3];
      }
      if (ACompression == 5)
        ALZW.Row(ARgb.data(), AW * 3);
      else
        CodecWrite(ARaw, Progress, ARgb.data(), AW * 3);
      ReportPercent(Progress, static_cast<int>(AY * AFactor));
    }
    if (ACompression == 5) {
      ALZW.Finish();
      if (ALZW.Failed()) Progress.SetAborting();
      AImage = FromMemory(ALZW.Out);
      AImage->Dictionary->Add("Filter", Name("LZWDecode"));
    } else {
      AImage = FromMemory(ARaw);
    }
    AImage->Dictionary->Add("ColorSpace", Name(AColorSpace));
  }
  AImage->Dictionary->Add("BitsPerComponent", Num(8));
  return AImage;
}

}  // namespace

// Objects is not freed through its own list, since it holds the same pointers as the members here
// and they would be deleted twice. An object added to Objects therefore needs exactly one owner
// among these members.
TPxPDFDocument::~TPxPDFDocument() {
  FreeAll(Pages);
  FreeAll(Images);
  FreeAll(Contents);
  FreeAll(Others);
  // PDFCreateDocument sets this flag; it is cleared before the document deletes its resources.
  if (Resources) Resources->Shared = false;
  delete Resources;
  delete Catalog;
}

void PDFCreateCatalog(std::vector<TPxPDFObject*>& Objects, TPxPDFDocument& Document) {
  Document.Catalog = new TPxPDFDictionaryObject;
  Document.Catalog->Add("Type", Name("Catalog"));
  PDFAddObject(Objects, Document.Catalog);
}

std::unique_ptr<TPxPDFDocument> PDFCreateDocument() {
  auto ADoc = std::make_unique<TPxPDFDocument>();
  PDFCreateCatalog(ADoc->Objects, *ADoc);
  ADoc->Resources = new TPxPDFDictionaryObject;
  ADoc->Resources->Shared = true;
  ADoc->Resources->Add("ProcSet", (new TPxPDFArrayObject)->Add(Name("PDF"))->Add(Name("ImageB")));
  // Starts empty and gets an entry for each picture from PDFAddImagePage, which looks it up by
  // this name.
  ADoc->Resources->Add("XObject", new TPxPDFDictionaryObject);
  PDFAddObject(ADoc->Objects, ADoc->Resources);
  return ADoc;
}

// The page is not complete yet: its Parent entry comes from PDFCreatePages, once the page tree has
// a number.
TPxPDFDictionaryObject* PDFCreatePage(std::vector<TPxPDFObject*>& Objects, std::vector<TPxPDFObject*>& Pages,
                                      TPxPDFDictionaryObject& Resources, int ContentsNumber,
                                      TPxPDFArrayObject* MediaBox) {
  auto* APage = new TPxPDFDictionaryObject;
  APage->Add("Type", Name("Page"))
      ->Add("Resources", Ref(Resources))
      ->Add("MediaBox", MediaBox)
      ->Add("Contents", new TPxPDFRefObject(ContentsNumber, 0));
  PDFAddObject(Objects, APage);
  Pages.push_back(APage);
  return APage;
}

void PDFAddImagePage(TPxPDFDocument& Document, TPxBitmap& Bitmap, TIOParamsVals& Params, const TProgressRec& Progress) {
  // The caller's parameters are changed to the bitmap's real depth, whatever they asked for.
  if (Bitmap.PixelFormat() == px1g) Params.BitsPerSample = 1, Params.SamplesPerPixel = 1;
  if (Bitmap.PixelFormat() == px24RGB) Params.BitsPerSample = 8, Params.SamplesPerPixel = 3;
  const bool ABilevel = Params.BitsPerSample == 1 && Params.SamplesPerPixel == 1 && Bitmap.PixelFormat() == px1g;
  TPxPDFStreamObject* AImage =
      ABilevel ? BilevelImage(Bitmap, Params, Progress) : ColourImage(Bitmap, Params, Progress);
  const int AW = Bitmap.Width(), AH = Bitmap.Height();
  AImage->Dictionary->Insert(0, "Type", Name("XObject"));
  AImage->Dictionary->Insert(1, "Subtype", Name("Image"));
  AImage->Dictionary->Add("Width", Num(AW));
  AImage->Dictionary->Add("Height", Num(AH));
  PDFAddObject(Document.Objects, AImage);
  Document.Images.push_back(AImage);
  // Counted after the picture was added, so the first is 1. The same number forms the name in the
  // drawing text and in the resources, and the two must agree.
  const std::string AK = std::to_string(Document.Images.size());

  int ANW = 1, ANH = 1;
  FitSizeKeepAspect(AW, AH, Params.PDF_PaperWidth, Params.PDF_PaperHeight, ANW, ANH);
  // The picture is a unit square that the matrix scales to the fitted size. PDF counts upwards
  // from the bottom edge, so it is raised to touch the top: a height of 300 on paper of 842 gives
  // an offset of 542. The q and Q keep the matrix from affecting anything else.
  const std::string AText = "q\n" + std::to_string(ANW) + " 0 0 " + std::to_string(ANH) + " 0 " +
                            std::to_string(Params.PDF_PaperHeight - ANH) + " cm\n/lm" + AK + " Do\nQ";
  TPxPDFStreamObject* AContent = TPxPDFStreamObject::CreateFromData(AText.data(), static_cast<int64_t>(AText.size()));
  PDFAddObject(Document.Objects, AContent);
  Document.Contents.push_back(AContent);

  if (auto* AXObjects = dynamic_cast<TPxPDFDictionaryObject*>(Document.Resources->Find("XObject")))
    AXObjects->Add("lm" + AK, Ref(*AImage));
  auto* AMediaBox = new TPxPDFArrayObject;
  AMediaBox->Add(Num(0))->Add(Num(0))->Add(Num(Params.PDF_PaperWidth))->Add(Num(Params.PDF_PaperHeight));
  PDFCreatePage(Document.Objects, Document.Pages, *Document.Resources, AContent->ObjectNumber, AMediaBox);
}

void PDFCreatePages(std::vector<TPxPDFObject*>& Objects, TPxPDFDocument& Document) {
  auto* APages = new TPxPDFDictionaryObject;
  // The tree is added before the loop because each page's Parent entry needs its number.
  PDFAddObject(Objects, APages);
  Document.Others.push_back(APages);
  auto* AKids = new TPxPDFArrayObject;
  for (TPxPDFObject* APage : Document.Pages) {
    AKids->Add(Ref(*APage));
    // The cast relies on Pages holding dictionaries, as PDFCreatePage puts them there. Each call
    // adds a Parent entry, so this routine is meant to run once per document.
    static_cast<TPxPDFDictionaryObject*>(APage)->Add("Parent", Ref(*APages));
  }
  APages->Add("Type", Name("Pages"))->Add("Kids", AKids)->Add("Count", Num(static_cast<double>(Document.Pages.size())));
  Document.Catalog->Add("Pages", Ref(*APages));
}

void PDFEndDocument(TPxPDFDocument& Document, TStream& Stream, TIOParamsVals& Params, const TProgressRec& Progress) {
  PDFCreatePages(Document.Objects, Document);
  auto* AInfo = new TPxPDFDictionaryObject;
  const std::pair<const char*, const std::string*> AFields[] = {
      {"Title", &Params.PDF_Title},       {"Author", &Params.PDF_Author},   {"Subject", &Params.PDF_Subject},
      {"Keywords", &Params.PDF_Keywords}, {"Creator", &Params.PDF_Creator}, {"Producer", &Params.PDF_Producer}};
  // Empty fields are left out instead of being written as empty strings.
  for (const auto& AField : AFields)
    if (!AField.second->empty()) AInfo->Add(AField.first, new TPxPDFStringObject(PDFTextString(*AField.second)));
  AInfo->Add("CreationDate", new TPxPDFStringObject(DateText()));
  PDFAddObject(Document.Objects, AInfo);
  Document.Others.push_back(AInfo);
  // Created here, after all objects are ready, so that positions in the cross-reference table
  // count from the document's first byte even when the stream already holds other data.
  TPDFOutStream AOut(Stream);
  PDFWriteHeader(AOut);
  PDFWriteObjects(AOut, Document.Objects);
  PDFWriteXRef(AOut, Document.Objects, *AInfo);
  // A short write anywhere in the three steps above ends up as the abort flag.
  if (AOut.Failed) Progress.SetAborting();
}

// A single picture is a document of one page and takes the same three steps as one of many pages.
void WritePDFStream(TStream& Stream, TPxBitmap& Bitmap, TIOParamsVals& Params, const TProgressRec& Progress) {
  std::unique_ptr<TPxPDFDocument> ADoc = PDFCreateDocument();
  PDFAddImagePage(*ADoc, Bitmap, Params, Progress);
  PDFEndDocument(*ADoc, Stream, Params, Progress);
}

// ---- the codec of the I/O component ---------------------------------------------

std::unique_ptr<TPxImageCodec> NewPDFCodec() {
  return std::make_unique<TPxWriteOnlyCodec>(
      ioPDF, [](TPxWriteJob& Job) { WritePDFStream(Job.Stream, Job.Bitmap, Job.Params, Job.Progress); });
}

}  // namespace vindral
