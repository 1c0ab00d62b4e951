/*
 * Writes a bitmap as a PostScript document with the pixels inline as ASCII85 text. A TPSDocContext
 * runs through begin, add page and end; it remembers where the page count sits and where the next
 * page goes, so the stream must be able to seek. Each page's data is first encoded into memory,
 * because its length goes into the text ahead of it. The filter lines of a page and the chunks of
 * its data are made in two different functions and have to agree, so a change to one usually needs
 * the same change in the other.
 */
#include "imaging/formats/PostScriptCodec.h"

#include <climits>
#include <cstdio>
#include <ctime>
#include <vector>

#include "foundation/text/CodePages.h"
#include "imaging/codec/ImageCodec.h"
#include "imaging/formats/CodecHelpers.h"
#include "imaging/formats/FaxCodedPicture.h"
#include "imaging/formats/jpeg/JPEGCodec.h"
#include "imaging/model/PxDibbitmap.h"
#include "imaging/model/PxEncoders.h"
#include "imaging/model/PxGeometry.h"

namespace vindral {

namespace {

// Indexed by tm_wday (0 is Sunday) and tm_mon (0 is January); fixed tables keep the names English
// whatever the locale.
const char* const kShortDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kShortMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

void PutLine(TStream& Stream, bool& Aborting, const std::string& Text) {
  const std::string ALine = Text + "\r\n";
  SafeStreamWrite(Stream, Aborting, ALine.data(), static_cast<int64_t>(ALine.size()));
}

// Pads only: a text already at or past Width comes back uncut.
std::string PadRight(const std::string& Text, size_t Width) {
  return Text.size() < Width ? Text + std::string(Width - Text.size(), ' ') : Text;
}

// Appends Count bytes as one ASCII85 chunk (ended by "~>" CR LF); returns
// the characters written.
int64_t AppendASCII85(TMemoryStream& Buffer, const uint8_t* Data, int64_t Count, const TProgressRec& Progress) {
  // An empty block writes nothing, not even the end mark. The upper limit leaves room for the
  // growth of ASCII85, which turns 4 bytes into 5 characters, within the int sizes used below; a
  // larger block aborts.
  if (Count <= 0 || Count > INT_MAX / 2) {
    if (Count > 0) Progress.SetAborting();
    return 0;
  }
  std::vector<char> AText(static_cast<size_t>(ASCII85MaxSize(static_cast<int>(Count))));
  const uint8_t* ASrc = Data;
  char* ADst = AText.data();
  int AWritten = 0;
  const int AChars = ASCII85Encode(ASrc, static_cast<int>(Count), ADst, AWritten);
  // The length comes from how far ADst has moved, while AChars is what the caller adds up for the
  // data length of the page.
  CodecWrite(Buffer, Progress, AText.data(), ADst - AText.data());
  return AChars;
}

int64_t AppendRunLength(TMemoryStream& Buffer, const uint8_t* Data, int64_t Count, const TProgressRec& Progress) {
  // With this limit the coded buffer holds at most 2 * (INT_MAX / 4) + 1 bytes, which is exactly
  // INT_MAX / 2, so the result still passes the check in AppendASCII85.
  if (Count <= 0 || Count > INT_MAX / 4) {
    if (Count > 0) Progress.SetAborting();
    return 0;
  }
  // Room for a length byte before every data byte and one closing byte: 4 bytes get a buffer of 9.
  std::vector<uint8_t> ACoded(static_cast<size_t>(2 * Count + 1));
  const int AN = RunLengthEncode(Data, static_cast<int>(Count), ACoded.data());
  return AppendASCII85(Buffer, ACoded.data(), AN, Progress);
}

bool IsBilevel(const TIOParamsVals& Params) {
  return Params.SamplesPerPixel == 1 && Params.BitsPerSample == 1;
}

// Bilevel compression 3 has no data source of its own: it is written as run-length.
int BilevelCompression(int Compression) {
  // 1 and 2 select the CCITT filter, with K as -1 and 1 in PSWritePage; every other value gives 0,
  // run-length.
  return Compression == 1 || Compression == 2 ? Compression : 0;
}

}  // namespace

std::string PSDateText(int64_t UnixTime) {
  const time_t AT = static_cast<time_t>(UnixTime);
  // Zeroed, so that the fields are defined even if the conversion fails. The result is local time:
  // 0 gives "Thu Jan 01 00:00:00 1970" where local time is UTC.
  struct tm ATm {};
  localtime_r(&AT, &ATm);
  char AText[64];
  std::snprintf(AText, sizeof AText, "%s %s %02d %02d:%02d:%02d %04d", kShortDays[ATm.tm_wday % 7],
                kShortMonths[ATm.tm_mon % 12], ATm.tm_mday, ATm.tm_hour, ATm.tm_min, ATm.tm_sec, ATm.tm_year + 1900);
  return AText;
}

// Printable ASCII goes back unchanged and without parentheses. One character outside that range
// makes the whole text an escaped string: "Café" becomes "(Caf\351)", since é is byte E9 in
// Windows-1252.
std::string PSHeaderText(const std::string& Utf8Text) {
  bool APlain = true;
  for (unsigned char AC : Utf8Text)
    if (AC < 32 || AC > 126) APlain = false;
  if (APlain) return Utf8Text;
  std::string AOut = "(";
  for (unsigned char AC : Utf8ToWindows1252(Utf8Text)) {
    if (AC == '(' || AC == ')' || AC == '\\') {
      AOut += '\\';
      AOut += static_cast<char>(AC);
    } else if (AC < 32 || AC > 126) {
      char AOct[8];
      // Three digits in every case, so that a digit following in the text is not read as part of
      // the escape.
      std::snprintf(AOct, sizeof AOct, "\\%03o", AC);
      AOut += AOct;
    } else {
      AOut += static_cast<char>(AC);
    }
  }
  return AOut + ")";
}

std::unique_ptr<TPSDocContext> PSBeginDocument(TStream& Stream, TIOParamsVals& Params) {
  auto AContext = std::make_unique<TPSDocContext>();
  bool& AAbort = AContext->Aborting;
  PutLine(Stream, AAbort, "%!PS-Adobe-3.0");
  PutLine(Stream, AAbort, "%%Creator: Vindral image library (Tarnwick)");
  PutLine(Stream, AAbort, "%%Title: " + PSHeaderText(Params.PS_Title));
  PutLine(Stream, AAbort, "%%CreationDate: " + PSDateText(static_cast<int64_t>(std::time(nullptr))));
  PutLine(Stream, AAbort, "%%DocumentData: Clean7Bit");
  PutLine(Stream, AAbort, "%%LanguageLevel: 2");
  AContext->PagesPos = Stream.Position();
  PutLine(Stream, AAbort, "%%Pages: " + PadRight("0", 6));
  PutLine(Stream, AAbort,
          "%%BoundingBox: 0 0 " + std::to_string(Params.PS_PaperWidth - 1) + " " +
              std::to_string(Params.PS_PaperHeight - 1));
  PutLine(Stream, AAbort, "%%EndComments");
  AContext->EndPos = Stream.Position();
  return AContext;
}

// Takes the current count from the header, writes it back raised by one and appends the page at
// EndPos. A header holding "0" gives page 1; a count that does not parse is taken as 1, so the
// page becomes number 2.
void PSAddPage(TPSDocContext& Context, TStream& Stream, TPxBitmap& Bitmap, const TProgressRec& Progress,
               TIOParamsVals& Params) {
  int ACount = Context.PageCount;
  Stream.SetPosition(Context.PagesPos);
  char AHead[15];
  // A stream that cannot be read back keeps the count of this context.
  if (Stream.Read(AHead, 15) == 15) {
    std::string ANum(AHead + 9, 5);
    while (!ANum.empty() && ANum.back() == ' ') ANum.pop_back();
    while (!ANum.empty() && ANum.front() == ' ') ANum.erase(0, 1);
    char* AEnd = nullptr;
    const long AValue = std::strtol(ANum.c_str(), &AEnd, 10);
    ACount = !ANum.empty() && AEnd && *AEnd == 0 ? static_cast<int>(AValue) : 1;
  }
  Stream.SetPosition(Context.PagesPos);
  // No line end here: the 15 characters replace the old ones in place and the CR LF after them
  // stays.
  const std::string APages = "%%Pages: " + PadRight(std::to_string(ACount + 1), 6);
  SafeStreamWrite(Stream, Context.Aborting, APages.data(), static_cast<int64_t>(APages.size()));
  // The stream stands inside the header after the rewrite; without this step the page would
  // overwrite the comments that follow.
  Stream.SetPosition(Context.EndPos);
  PSWritePage(Stream, Bitmap, Params, Params.PS_PaperHeight, Params.PS_PaperWidth, ACount + 1, Progress,
              Context.Aborting);
  Context.PageCount = ACount + 1;
  Context.EndPos = Stream.Position();
  if (Context.Aborting) Progress.SetAborting();
}

// Takes the context over, so it is freed on return and no page can be added after the trailer.
bool PSEndDocument(std::unique_ptr<TPSDocContext> Context, TStream& Stream) {
  if (!Context) return true;
  Stream.SetPosition(Context->EndPos);
  PutLine(Stream, Context->Aborting, "%%Trailer");
  PutLine(Stream, Context->Aborting, "%%EOF");
  return !Context->Aborting;
}

// Picks the coding from Params and the pixel format together; where the two do not match a branch,
// nothing is written and the result is 0. Params may come back changed, which PSWritePage relies
// on when it chooses the operators afterwards.
int64_t PSEncodeImageData(TMemoryStream& Buffer, TPxBitmap& Bitmap, TIOParamsVals& Params,
                          const TProgressRec& Progress) {
  const int AW = Bitmap.Width(), AH = Bitmap.Height();
  if (AW <= 0 || AH <= 0) return 0;
  // Turns a row into a percentage: with 200 rows the factor is 0.5 and row 50 reports 25.
  const double AFactor = 100.0 / AH;
  // Gray deeper than one bit has no branch of its own and is treated as 24-bit colour.
  if (Params.SamplesPerPixel == 1 && Params.BitsPerSample > 1) Params.SamplesPerPixel = 3, Params.BitsPerSample = 8;
  if (Params.SamplesPerPixel > 3) Params.SamplesPerPixel = 3;
  int64_t AChars = 0;
  if (IsBilevel(Params) && Bitmap.PixelFormat() == px1g) {
    const int ARowBytes = (AW + 7) / 8;
    const int ACompression = BilevelCompression(Params.PS_Compression);
    if (ACompression == 0) {
      // The rows are packed without padding (10 pixels take 2 bytes) because the whole picture
      // goes through one run-length chunk, and the image operator expects each row to start at the
      // byte after the last.
      std::vector<uint8_t> ARows(static_cast<size_t>(ARowBytes) * AH);
      for (int AY = 0; AY < AH && !Progress.Aborting(); ++AY) {
        std::copy(Bitmap.Scanline(AY), Bitmap.Scanline(AY) + ARowBytes, ARows.begin() + int64_t(AY) * ARowBytes);
        ReportPercent(Progress, static_cast<int>(AY * AFactor));
      }
      AChars = AppendRunLength(Buffer, ARows.data(), static_cast<int64_t>(ARows.size()), Progress);
    } else {
      TMemoryStream ACoded;
      // The flag is true for compression 1, Group 4, and has to match the /K value PSWritePage
      // writes.
      CCITTEncodePicture(Bitmap, ACompression == 1, ACoded, Progress);
      AChars = AppendASCII85(Buffer, static_cast<const uint8_t*>(ACoded.Memory()), ACoded.Size(), Progress);
    }
  } else if (Params.SamplesPerPixel == 3 && Bitmap.PixelFormat() == px24RGB) {
    if (Params.PS_Compression == 3) {
      TMemoryStream AJpeg;
      // Progress is const here, so the JPEG writer gets a copy; the copy points to the same abort
      // flag, and an abort set there still reaches the caller.
      TProgressRec AProgress = Progress;
      WriteJPEGStream(AJpeg, Bitmap, Params, AProgress);
      AChars = AppendASCII85(Buffer, static_cast<const uint8_t*>(AJpeg.Memory()), AJpeg.Size(), Progress);
    } else {
      // Every channel of every row becomes a chunk with its own end mark. The colorimage operator
      // calls the three procedures in turn, and each call opens new filters on the file and reads
      // AW bytes, so another order or grouping would put the reader out of step.
      std::vector<uint8_t> AChannel(static_cast<size_t>(AW));
      for (int AY = 0; AY < AH && !Progress.Aborting(); ++AY) {
        const uint8_t* ARow = Bitmap.Scanline(AY);
        // Rows hold blue, green, red; the procedures read red, green, blue.
        for (int AC = 2; AC >= 0; --AC) {
          for (int AX = 0; AX < AW; ++AX) AChannel[AX] = ARow[AX * 3 + AC];
          AChars += AppendRunLength(Buffer, AChannel.data(), AW, Progress);
        }
        ReportPercent(Progress, static_cast<int>(AY * AFactor));
      }
    }
  }
  return AChars;
}

// Moves the origin to the top left corner of the paper and scales by a negative height, so that
// row 0 lands at the top. With PaperHeight 842, ANW 600 and ANH 400 the picture reaches from y 842
// down to 442.
void PSWritePage(TStream& Stream, TPxBitmap& Bitmap, TIOParamsVals& Params, int PaperHeight, int PaperWidth,
                 int PageNumber, const TProgressRec& Progress, bool& Aborting) {
  const int AW = Bitmap.Width(), AH = Bitmap.Height();
  const std::string AN = std::to_string(PageNumber);
  PutLine(Stream, Aborting, "%%Page: " + AN + " " + AN);
  PutLine(Stream, Aborting, "0 " + std::to_string(PaperHeight) + " translate");
  int ANW = 1, ANH = 1;
  FitSizeKeepAspect(AW, AH, PaperWidth, PaperHeight, ANW, ANH);
  PutLine(Stream, Aborting, std::to_string(ANW) + " -" + std::to_string(ANH) + " scale");
  // The bitmap decides the sample layout, not what the caller left in Params; otherwise
  // PSEncodeImageData could find no matching branch. The new values stay in Params after the call.
  if (Bitmap.PixelFormat() == px1g) Params.BitsPerSample = 1, Params.SamplesPerPixel = 1;
  if (Bitmap.PixelFormat() == px24RGB) Params.BitsPerSample = 8, Params.SamplesPerPixel = 3;
  TMemoryStream AData;
  // Has to run before the lines below: they need its character count, and IsBilevel needs the
  // sample values it may adjust.
  const int64_t AChars = PSEncodeImageData(AData, Bitmap, Params, Progress);
  const bool ABilevel = IsBilevel(Params);
  const std::string AWs = std::to_string(AW), AHs = std::to_string(AH);
  PutLine(Stream, Aborting, AWs + " " + AHs + " " + (ABilevel ? "1" : "8"));
  PutLine(Stream, Aborting, "[ " + AWs + " 0 0 " + AHs + " 0 0 ]");
  const std::string ABeginData = "%%BeginData:      " + std::to_string(AChars) + " ASCII Bytes";
  if (!ABilevel && Params.PS_Compression == 3) {
    PutLine(Stream, Aborting, "currentfile /ASCII85Decode filter << >> /DCTDecode filter");
    // One data source delivering all three components interleaved, as the JPEG decoder does; the
    // run-length form below says "true 3" for three separate sources.
    PutLine(Stream, Aborting, "false 3");
    PutLine(Stream, Aborting, ABeginData);
    PutLine(Stream, Aborting, "colorimage");
  } else if (!ABilevel) {
    // Each channel needs a string of its own, one row long, since colorimage holds all three
    // results at once and a shared string would be overwritten.
    for (const char* AName : {"rstr", "gstr", "bstr"})
      PutLine(Stream, Aborting, std::string("/") + AName + " " + AWs + " string def");
    for (const char* AName : {"rstr", "gstr", "bstr"})
      PutLine(Stream, Aborting,
              std::string("{currentfile /ASCII85Decode filter /RunLengthDecode filter ") + AName + " readstring pop}");
    PutLine(Stream, Aborting, "true 3");
    PutLine(Stream, Aborting, ABeginData);
    PutLine(Stream, Aborting, "colorimage");
  } else {
    const int ACompression = BilevelCompression(Params.PS_Compression);
    if (ACompression == 0)
      PutLine(Stream, Aborting, "currentfile /ASCII85Decode filter /RunLengthDecode filter");
    else
      PutLine(Stream, Aborting,
              std::string("currentfile /ASCII85Decode filter << /K ") + (ACompression == 1 ? "-1" : "1") +
                  " /BlackIs1 true /Columns " + AWs + " /Rows " + AHs +
                  " /EndOfLine false /Uncompressed true /EncodedByteAlign false /EndOfBlock false >> "
                  "/CCITTFaxDecode filter");
    PutLine(Stream, Aborting, ABeginData);
    PutLine(Stream, Aborting, "image");
  }
  // Must follow the operator line directly: the filters read from currentfile, at the point where
  // the interpreter has just finished the operator's name.
  SafeStreamWrite(Stream, Aborting, AData.Memory(), AData.Size());
  PutLine(Stream, Aborting, "%%EndData");
  PutLine(Stream, Aborting, "showpage");
  if (Aborting) Progress.SetAborting();
}

void WritePostScriptStream(TStream& Stream, TPxBitmap& Bitmap, TIOParamsVals& Params, const TProgressRec& Progress) {
  std::unique_ptr<TPSDocContext> AContext = PSBeginDocument(Stream, Params);
  // PSAddPage reads the page count back from Stream, so the header has to be written first.
  PSAddPage(*AContext, Stream, Bitmap, Progress, Params);
  if (!PSEndDocument(std::move(AContext), Stream)) Progress.SetAborting();
}

// ---- the codec of the I/O component ---------------------------------------------

std::unique_ptr<TPxImageCodec> NewPostScriptCodec() {
  return std::make_unique<TPxWriteOnlyCodec>(
      ioPS, [](TPxWriteJob& Job) { WritePostScriptStream(Job.Stream, Job.Bitmap, Job.Params, Job.Progress); });
}

}  // namespace vindral
