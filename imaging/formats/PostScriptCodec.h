#pragma once
// The PostScript writer: one image as a one-page Level 2 document following
// the document structuring conventions, the pixels inline as ASCII85 text
// compressed with run-length, CCITT Group 3 or 4, or JPEG. Begin, add page
// and end keep the page count of the header up to date, so that pages could
// be appended one after another.

#include <cstdint>
#include <memory>
#include <string>

#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxTypes.h"
#include "platform/rtl/Streams.h"

namespace vindral {

class TIOParamsVals;

struct TPSDocContext {
  int64_t PagesPos = 0;  // where the "%%Pages: " line starts
  int64_t EndPos = 0;    // where the next page or the trailer goes
  int PageCount = 0;
  // Set by a short write; the document is then incomplete.
  bool Aborting = false;
};

// Every write of these routines is checked: a short write sets Aborting of
// the context (and the progress record's flag in PSAddPage).
std::unique_ptr<TPSDocContext> PSBeginDocument(TStream& Stream, TIOParamsVals& Params);
void PSAddPage(TPSDocContext& Context, TStream& Stream, TPxBitmap& Bitmap, const TProgressRec& Progress,
               TIOParamsVals& Params);
// Writes the trailer; nullptr does nothing. False when a write of the
// document fell short.
bool PSEndDocument(std::unique_ptr<TPSDocContext> Context, TStream& Stream);
void PSWritePage(TStream& Stream, TPxBitmap& Bitmap, TIOParamsVals& Params, int PaperHeight, int PaperWidth,
                 int PageNumber, const TProgressRec& Progress, bool& Aborting);
// The page's pixel data as ASCII85 text into Buffer; the result counts the
// characters written.
int64_t PSEncodeImageData(TMemoryStream& Buffer, TPxBitmap& Bitmap, TIOParamsVals& Params,
                          const TProgressRec& Progress);

// Bitmap is px1g or px24RGB (the I/O converts the others).
void WritePostScriptStream(TStream& Stream, TPxBitmap& Bitmap, TIOParamsVals& Params, const TProgressRec& Progress);

// The "%%CreationDate: " text: "ddd mmm dd hh:nn:ss yyyy" with English
// names, and a title fit for a Clean7Bit header (a PostScript string with
// octal escapes of its Windows-1252 bytes when it holds other characters).
std::string PSDateText(int64_t UnixTime);
std::string PSHeaderText(const std::string& Utf8Text);

}  // namespace vindral
