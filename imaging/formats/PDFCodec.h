#pragma once
// The PDF writer: one image as a one-page PDF 1.4 file, the image an image
// XObject (uncompressed, run-length, CCITT Group 3 or 4, LZW or JPEG) drawn
// at the page's top-left corner scaled to fit the paper, with an
// information dictionary from the PDF_ parameters.

#include <memory>
#include <vector>

#include "imaging/formats/PDFObjects.h"
#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxTypes.h"
#include "platform/rtl/Streams.h"

namespace vindral {

class TIOParamsVals;

struct TPxPDFDocument {
  TPxPDFDocument() = default;
  ~TPxPDFDocument();
  TPxPDFDocument(const TPxPDFDocument&) = delete;
  TPxPDFDocument& operator=(const TPxPDFDocument&) = delete;

  std::vector<TPxPDFObject*> Objects;  // every numbered object, not owned
  // These own their objects.
  std::vector<TPxPDFObject*> Pages, Images, Contents;
  TPxPDFDictionaryObject* Resources = nullptr;
  TPxPDFDictionaryObject* Catalog = nullptr;
  // Owned pieces numbered at the end: the page tree and the information.
  std::vector<TPxPDFObject*> Others;
};

// The catalog (object 1) and the shared resources (object 2).
std::unique_ptr<TPxPDFDocument> PDFCreateDocument();
// Bitmap is px1g or px24RGB (the I/O converts the others).
void PDFAddImagePage(TPxPDFDocument& Document, TPxBitmap& Bitmap, TIOParamsVals& Params, const TProgressRec& Progress);
// Writes the document; a short write sets the progress record's abort flag.
// Offsets count from the stream's position at the call.
void PDFEndDocument(TPxPDFDocument& Document, TStream& Stream, TIOParamsVals& Params, const TProgressRec& Progress);

void PDFCreateCatalog(std::vector<TPxPDFObject*>& Objects, TPxPDFDocument& Document);
void PDFCreatePages(std::vector<TPxPDFObject*>& Objects, TPxPDFDocument& Document);
TPxPDFDictionaryObject* PDFCreatePage(std::vector<TPxPDFObject*>& Objects, std::vector<TPxPDFObject*>& Pages,
                                      TPxPDFDictionaryObject& Resources, int ContentsNumber,
                                      TPxPDFArrayObject* MediaBox);

void WritePDFStream(TStream& Stream, TPxBitmap& Bitmap, TIOParamsVals& Params, const TProgressRec& Progress);

}  // namespace vindral
