/*
 * Moves EXIF and GPS metadata between the directories of a TIFF page and the parameter record, in
 * both directions. Reading fetches values by tag number from the main, EXIF and GPS directories
 * and stores a marker such as -1, 0 or an empty text where a tag is absent. Writing uses such
 * markers, or the tag list EXIF_Tags, to decide which optional tags to leave out. The
 * sub-directories go to the stream first, because the page's list can only link to them once their
 * offsets are known. Copying into an existing file combines both sides: it writes a small TIFF in
 * memory and transfers its tags. Tag lists and frame streams work on one underlying stream and so
 * share its position.
 */
#include "imaging/formats/tiff/TIFFEXIF.h"

#include <cstring>

#include "foundation/text/Utf8Text.h"
#include "imaging/formats/tiff/TIFFFormat.h"
#include "imaging/io/IOParamsVals.h"
#include "imaging/io/PxTIFFHandler.h"
#include "imaging/model/PxNumbers.h"

namespace vindral {

namespace {

// ---- text helpers ------------------------------------------------------------------

// The code points of a UTF-8 text (bytes that are not UTF-8 count as Latin-1).
std::vector<uint32_t> CodePoints(const std::string& S) {
  // Decodes by the lead byte, where AN is the number of continuation bytes it announces, or -1
  // when it cannot start a sequence. C3 A9 gives AN = 1, then 0xC3 & 0x1F = 3, then (3 << 6) |
  // 0x29 = 0xE9.
  std::vector<uint32_t> AOut;
  for (size_t AI = 0; AI < S.size();) {
    uint8_t AC = static_cast<uint8_t>(S[AI]);
    int AN = AC < 0x80 ? 0 : (AC >> 5) == 6 ? 1 : (AC >> 4) == 14 ? 2 : (AC >> 3) == 30 ? 3 : -1;
    // A sequence that would run past the end falls back to Latin-1 here. For plain ASCII (AN = 0)
    // the added 1 keeps the bound from being reached, so the last character of the text still
    // passes.
    if (AN < 0 || AI + size_t(AN) >= S.size() + (AN == 0 ? 1 : 0)) {
      AOut.push_back(AC);
      ++AI;
      continue;
    }
    // The mask shrinks with the length of the sequence and leaves just the payload bits of the
    // lead byte: 0x1F, 0x0F and 0x07 for one, two and three continuation bytes.
    uint32_t Cp = AN == 0 ? AC : AC & (0x3F >> AN);
    bool Ok = true;
    for (int AK = 1; AK <= AN; ++AK) {
      if (AI + size_t(AK) >= S.size() || (static_cast<uint8_t>(S[AI + AK]) & 0xC0) != 0x80)
        Ok = false;
      else
        Cp = (Cp << 6) | (static_cast<uint8_t>(S[AI + AK]) & 0x3F);
    }
    // Only the lead byte is consumed after a broken sequence, so the bytes behind it are decoded
    // afresh. E9 41 42 yields 0xE9, 'A', 'B' instead of losing the two letters.
    if (!Ok) {
      AOut.push_back(AC);
      ++AI;
      continue;
    }
    AOut.push_back(Cp);
    AI += size_t(AN) + 1;
  }
  return AOut;
}

// UTF-16 little-endian units of a UTF-8 text.
std::string Utf16LE(const std::string& S, size_t& Units) {
  // Units counts 16-bit units, not characters: a code point above 0xFFFF adds two. The bytes are
  // put out low byte first whatever the host order, and no terminator is added; callers append
  // their own.
  std::string AOut;
  Units = 0;
  auto APut = [&](uint32_t U) {
    AOut += static_cast<char>(U & 0xFF);
    AOut += static_cast<char>(U >> 8);
    ++Units;
  };
  for (uint32_t AC : CodePoints(S)) {
    if (AC >= 0x10000) {
      // Splits into a surrogate pair. U+1F600 becomes 0xF600 after the subtraction, its upper bits
      // 0x3D give D83D and its lower ten bits 0x200 give DE00.
      AC -= 0x10000;
      APut(0xD800 + (AC >> 10));
      APut(0xDC00 + (AC & 0x3FF));
    } else {
      APut(AC);
    }
  }
  return AOut;
}

// Decodes UTF-16 in the given byte order to UTF-8, up to the first zero unit or the end. An odd
// last byte is ignored, so a caller that wants it kept has to pad the text first.
std::string FromUtf16(const std::string& Bytes, bool Little) {
  std::string AOut;
  for (size_t AI = 0; AI + 1 < Bytes.size(); AI += 2) {
    uint32_t AC = Little ? uint8_t(Bytes[AI]) | (uint8_t(Bytes[AI + 1]) << 8)
                         : (uint8_t(Bytes[AI]) << 8) | uint8_t(Bytes[AI + 1]);
    if (AC == 0) break;
    if (AC >= 0xD800 && AC < 0xDC00 && AI + 3 < Bytes.size()) {
      uint32_t Lo = Little ? uint8_t(Bytes[AI + 2]) | (uint8_t(Bytes[AI + 3]) << 8)
                           : (uint8_t(Bytes[AI + 2]) << 8) | uint8_t(Bytes[AI + 3]);
      // The second unit is consumed only when it completes the pair: D83D DE00 gives 0x10000 +
      // (0x3D << 10) + 0x200 = U+1F600. Otherwise the first unit is passed on alone and the next
      // one is decoded on its own.
      if (Lo >= 0xDC00 && Lo < 0xE000) {
        AC = 0x10000 + ((AC - 0xD800) << 10) + (Lo - 0xDC00);
        AI += 2;
      }
    }
    AppendUtf8(AOut, AC);
  }
  return AOut;
}

// Single-byte text (Latin-1) as UTF-8, up to the first NUL.
std::string FromLatin1(const std::string& Bytes) {
  std::string AOut;
  for (char Ch : Bytes) {
    if (Ch == '\0') break;
    AppendUtf8(AOut, static_cast<uint8_t>(Ch));
  }
  return AOut;
}

// The counterpart of FromLatin1. Code points above 255 have no single-byte form and become '?', so
// such text does not survive a round trip.
std::string ToLatin1(const std::string& S) {
  std::string AOut;
  for (uint32_t AC : CodePoints(S)) AOut += AC < 256 ? static_cast<char>(AC) : '?';
  return AOut;
}

// Needed for the short texts taken from a value field, which can carry their closing zero along:
// "N" followed by a zero byte must compare equal to plain "N".
std::string CutAtNul(std::string S) {
  size_t Nul = S.find('\0');
  if (Nul != std::string::npos) S.resize(Nul);
  return S;
}

// All eight bytes count, the closing zero included, since the code is compared with memcmp over 8
// bytes and copied with an explicit length.
const char kUnicodeCode[8] = {'U', 'N', 'I', 'C', 'O', 'D', 'E', '\0'};

// A view of a stream whose position 0 is Base: the frame of a TIFF header
// inside a larger stream, which the maker-note handler counts offsets in.
class TFrameStream : public TStream {
 public:
  // Keeps a reference only: the source must outlive the view, and reading or seeking here moves
  // the source's own position too.
  TFrameStream(TStream& Source, int64_t Base) : FSource(Source), FBase(Base) {}
  int64_t Read(void* Buffer, int64_t Count) override { return FSource.Read(Buffer, Count); }
  int64_t Write(const void* Buffer, int64_t Count) override { return FSource.Write(Buffer, Count); }
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override {
    // Only an absolute offset needs FBase added; for the other origins the source applies the
    // offset itself. The result is brought back into the frame in each case: with FBase = 100,
    // seeking to 20 goes to 120 in the source and returns 20.
    int64_t APos = Origin == soBeginning ? FSource.Seek(FBase + Offset, soBeginning) : FSource.Seek(Offset, Origin);
    return APos - FBase;
  }
  int64_t GetSize() override { return FSource.Size() - FBase; }

 private:
  TStream& FSource;
  int64_t FBase;
};

// ---- writing helpers -------------------------------------------------------------------

// Signed rationals (exposure bias, brightness, shutter speed may be negative).
void AddSRational(TTIFFTagList& Tags, uint16_t Tag, double Value) {
  int Num = 0, Den = 1;
  FloatToFraction(Num, Den, Value, 5e-9);
  // The sign is moved to the numerator, so 1/-2 is stored as -1/2. A zero denominator becomes 1,
  // which keeps the stored fraction divisible.
  if (Den < 0) Num = -Num, Den = -Den;
  if (Den == 0) Den = 1;
  int32_t Pair[2] = {Num, Den};
  // The eight bytes of the pair do not fit the entry's value field, so they are written to the
  // stream first and the entry receives what WriteData returns as its value.
  Tags.AddEntry(Tag, ttSRATIONAL, 1, Tags.WriteData(Pair, 8));
}

// Decides whether the writer emits a tag whose field has no check of its own for an unset value.
// The search is linear, and a number listed twice makes no difference.
bool Listed(const TIOParamsVals& P, int Tag) {
  for (int AT : P.EXIF_Tags)
    if (AT == Tag) return true;
  return false;
}

// XP texts: BYTE, UTF-16 with two zero bytes; a single character inline.
void AddXP(TTIFFTagList& Tags, uint16_t Tag, const std::string& Text) {
  if (Text.empty()) return;
  size_t AUnits = 0;
  std::string AData = Utf16LE(Text, AUnits);
  // Count 4 matches TIFFDirectory::ReadWideString, which takes a count of 4 or less as one
  // character in the first two bytes. Longer texts carry their terminator in the count: "AB" gives
  // 4 + 2 = 6 bytes, and the reader gets (6 - 2) / 2 = 2 characters back.
  if (AUnits == 1) return Tags.AddData(Tag, ttBYTE, 4, AData);
  AData += std::string(2, '\0');
  Tags.AddData(Tag, ttBYTE, static_cast<uint32_t>(AData.size()), AData);
}

// A GPS reference ("N", "K", "2"…): always written, empty too, and like
// every ASCII value with its closing zero.
void AddInlineAscii(TTIFFTagList& Tags, uint16_t Tag, const std::string& Text) {
  // Up to three characters fit the value field together with the closing zero, which comes from AV
  // starting at 0. "N" gets count 2, and an empty text gets count 1 with a value of 0.
  if (Text.size() + 1 <= 4) {
    uint32_t AV = 0;
    std::memcpy(&AV, Text.data(), Text.size());
    Tags.AddEntry(Tag, ttASCII, static_cast<uint32_t>(Text.size() + 1), AV);
  } else {
    Tags.AddAscii(Tag, Text);
  }
}

}  // namespace

// ---- reading ------------------------------------------------------------------------------

void ReadEXIFFromTIFFPage(const TTIFFPage& Page, TIOParamsVals& P) {
  // References to the directories held by the page, so nothing is copied. The lookups below need
  // no test for a missing tag, because TIFFDirectory returns the given default or an empty text.
  const TIFFDirectory& D = Page.Main;
  const TIFFDirectory& E = Page.EXIF;
  const TIFFDirectory& G = Page.GPS;

  // The page's own directory.
  P.EXIF_ImageDescription = D.ReadString(270, true);
  P.EXIF_Make = D.ReadString(271, true);
  P.EXIF_Model = D.ReadString(272, true);
  P.EXIF_Software = D.ReadString(305, true);
  P.EXIF_DateTime = D.ReadString(306, true);
  P.EXIF_Artist = D.ReadString(315, true);
  // -1 marks a component as absent. WriteEXIFDirectory tests for the same value, so the default
  // here and the test there have to change together.
  for (int AI = 0; AI < 2; ++AI) P.EXIF_WhitePoint[AI] = D.GetRationalItem(318, uint32_t(AI), -1);
  for (int AI = 0; AI < 6; ++AI) P.EXIF_PrimaryChromaticities[AI] = D.GetRationalItem(319, uint32_t(AI), -1);
  for (int AI = 0; AI < 3; ++AI) P.EXIF_YCbCrCoefficients[AI] = D.GetRationalItem(529, uint32_t(AI), -1);
  P.EXIF_YCbCrPositioning = static_cast<int32_t>(D.GetInteger(531, -1));
  for (int AI = 0; AI < 6; ++AI) P.EXIF_ReferenceBlackWhite[AI] = D.GetRationalItem(532, uint32_t(AI), -1);
  P.EXIF_XPRating = static_cast<int32_t>(D.GetInteger(18246, -1));
  P.EXIF_Copyright = D.ReadString(33432, true);
  P.EXIF_XPTitle = D.ReadWideString(40091);
  P.EXIF_XPComment = D.ReadWideString(40092);
  P.EXIF_XPAuthor = D.ReadWideString(40093);
  P.EXIF_XPKeywords = D.ReadWideString(40094);
  P.EXIF_XPSubject = D.ReadWideString(40095);

  // The EXIF directory (an empty one gives every default).
  P.EXIF_HasEXIF = Page.HasEXIF;
  // The fields assigned through SetEXIF_ methods in this function are the ones WriteEXIFDirectory
  // filters by EXIF_Tags; the fields assigned directly are judged by their values when written.
  P.SetEXIF_ExposureTime(E.GetRational(33434, -1));
  P.SetEXIF_FNumber(E.GetRational(33437, -1));
  P.SetEXIF_ExposureProgram(static_cast<int32_t>(E.GetInteger(34850, -1)));
  // An absent first or second speed reads as 0, not -1, and the writer relies on that to choose
  // between one value, two values or no tag.
  P.EXIF_ISOSpeedRatings[0] = static_cast<int32_t>(E.GetIntegerItem(34855, 0, 0));
  P.EXIF_ISOSpeedRatings[1] = static_cast<int32_t>(E.GetIntegerItem(34855, 1, 0));
  P.EXIF_ExifVersion = E.ReadInlineString(36864);
  P.EXIF_DateTimeOriginal = E.ReadString(36867, true);
  P.EXIF_DateTimeDigitized = E.ReadString(36868, true);
  P.SetEXIF_CompressedBitsPerPixel(E.GetRational(37122, 0));
  P.SetEXIF_ShutterSpeedValue(E.GetRational(37377, -1));
  P.SetEXIF_ApertureValue(E.GetRational(37378, -1));
  // Brightness and exposure bias can be negative, so -1 would be a possible reading; -1000 serves
  // as the default instead.
  P.SetEXIF_BrightnessValue(E.GetRational(37379, -1000));
  P.SetEXIF_ExposureBiasValue(E.GetRational(37380, -1000));
  P.SetEXIF_MaxApertureValue(E.GetRational(37381, -1000));
  P.SetEXIF_SubjectDistance(E.GetRational(37382, -1));
  P.SetEXIF_MeteringMode(static_cast<int32_t>(E.GetInteger(37383, -1)));
  P.SetEXIF_LightSource(static_cast<int32_t>(E.GetInteger(37384, -1)));
  P.SetEXIF_Flash(static_cast<int32_t>(E.GetInteger(37385, -1)));
  P.SetEXIF_FocalLength(E.GetRational(37386, -1));
  // The maker note, in the frame of the TIFF header it belongs to.
  P.EXIF_MakerNote.Clear();
  // E.Stream is null while no EXIF directory has been loaded. Offset and count are added as 64-bit
  // numbers, so two large 32-bit values cannot wrap around and pass the size check; a note that
  // reaches past the end stays cleared.
  if (const TIFFEntry* ANote = E.Entry(37500); ANote && ANote->Count > 0 && E.Stream) {
    TFrameStream AFrame(*E.Stream, E.Base);
    if (int64_t(ANote->Value) + int64_t(ANote->Count) <= AFrame.Size()) {
      AFrame.Seek(ANote->Value, soBeginning);
      P.EXIF_MakerNote.ReadFromStream(AFrame, ANote->Count, E.LittleEndian);
    }
  }
  // User comment: an 8-character code, then the text.
  {
    std::string ARaw = E.ReadRaw(37510);
    // Fewer than 9 bytes hold no text behind the code. The record then gets the Unicode code with
    // an empty comment, and the writer skips an empty comment whatever its code.
    if (ARaw.size() < 9) {
      P.EXIF_UserCommentCode = std::string(kUnicodeCode, 8);
      P.EXIF_UserComment.clear();
    } else {
      P.EXIF_UserCommentCode = ARaw.substr(0, 8);
      std::string AText = ARaw.substr(8);
      if (std::memcmp(ARaw.data(), kUnicodeCode, 8) == 0) {
        // FromUtf16 would drop an odd last byte. With the padding, the little-endian bytes 41 00
        // 42 become 41 00 42 00 and read as "AB".
        if (AText.size() & 1) AText += '\0';
        P.EXIF_UserComment = FromUtf16(AText, E.LittleEndian);
      } else {
        P.EXIF_UserComment = FromLatin1(AText);
      }
    }
  }
  P.EXIF_SubsecTime = E.ReadString(37520, true);
  P.EXIF_SubsecTimeOriginal = E.ReadString(37521, true);
  P.EXIF_SubsecTimeDigitized = E.ReadString(37522, true);
  P.EXIF_FlashPixVersion = E.ReadInlineString(40960);
  P.SetEXIF_ColorSpace(static_cast<int32_t>(E.GetInteger(40961, -1)));
  P.SetEXIF_ExifImageWidth(static_cast<int32_t>(E.GetInteger(40962, 0)));
  P.SetEXIF_ExifImageHeight(static_cast<int32_t>(E.GetInteger(40963, 0)));
  P.EXIF_RelatedSoundFile = E.ReadString(40964, true);
  P.SetEXIF_FocalPlaneXResolution(E.GetRational(41486, -1));
  P.SetEXIF_FocalPlaneYResolution(E.GetRational(41487, -1));
  P.SetEXIF_FocalPlaneResolutionUnit(static_cast<int32_t>(E.GetInteger(41488, -1)));
  P.SetEXIF_ExposureIndex(E.GetRational(41493, -1));
  P.SetEXIF_SensingMethod(static_cast<int32_t>(E.GetInteger(41495, -1)));
  // File source and scene type are one UNDEFINED byte (some writers use an integer type).
  auto SourceByte = [&](uint16_t Tag) {
    // An UNDEFINED entry is not an integer type for GetInteger, so its byte is taken from the raw
    // data. Without raw bytes the integer path decides, with -1 for an absent tag.
    std::string ARaw = E.Entry(Tag) && E.Entry(Tag)->Type == ttUNDEFINED ? E.ReadRaw(Tag) : std::string();
    return ARaw.empty() ? static_cast<int32_t>(E.GetInteger(Tag, -1))
                        : static_cast<int32_t>(static_cast<uint8_t>(ARaw[0]));
  };
  P.SetEXIF_FileSource(SourceByte(41728));
  P.SetEXIF_SceneType(SourceByte(41729));
  P.EXIF_ExposureMode = static_cast<int32_t>(E.GetInteger(41986, -1));
  P.EXIF_WhiteBalance = static_cast<int32_t>(E.GetInteger(41987, -1));
  P.EXIF_DigitalZoomRatio = E.GetRational(41988, -1);
  P.EXIF_FocalLengthIn35mmFilm = static_cast<int32_t>(E.GetInteger(41989, -1));
  P.EXIF_SceneCaptureType = static_cast<int32_t>(E.GetInteger(41990, -1));
  P.EXIF_GainControl = static_cast<int32_t>(E.GetInteger(41991, -1));
  P.EXIF_Contrast = static_cast<int32_t>(E.GetInteger(41992, -1));
  P.EXIF_Saturation = static_cast<int32_t>(E.GetInteger(41993, -1));
  P.EXIF_Sharpness = static_cast<int32_t>(E.GetInteger(41994, -1));
  P.EXIF_SubjectDistanceRange = static_cast<int32_t>(E.GetInteger(41996, -1));
  P.EXIF_ImageUniqueID = E.ReadString(42016, true);

  // The GPS directory.
  {
    std::string AVersion;
    if (const TIFFEntry* AV = G.Entry(0)) {
      std::string ARaw = G.ReadRaw(0);
      for (size_t AI = 0; AI < ARaw.size() && AI < AV->Count; ++AI) {
        if (AI) AVersion += '.';
        AVersion += std::to_string(static_cast<uint8_t>(ARaw[AI]));
      }
    }
    P.EXIF_GPSVersionID = AVersion;
  }
  auto ARef = [&](uint16_t Tag) { return CutAtNul(G.ReadInlineString(Tag)); };
  // Absent GPS numbers read as 0, so the record does not tell a missing coordinate from a real 0;
  // the reference texts, empty when absent, are the hint.
  auto Rat = [&](uint16_t Tag, uint32_t Index) { return G.GetRationalItem(Tag, Index, 0); };
  P.EXIF_GPSLatitudeRef = ARef(1);
  P.EXIF_GPSLatitudeDegrees = Rat(2, 0), P.EXIF_GPSLatitudeMinutes = Rat(2, 1), P.EXIF_GPSLatitudeSeconds = Rat(2, 2);
  P.EXIF_GPSLongitudeRef = ARef(3);
  P.EXIF_GPSLongitudeDegrees = Rat(4, 0), P.EXIF_GPSLongitudeMinutes = Rat(4, 1),
  P.EXIF_GPSLongitudeSeconds = Rat(4, 2);
  // Unlike the other references this one is a number, kept as text so that an absent tag (empty)
  // differs from a stored 0 ("0").
  P.EXIF_GPSAltitudeRef = G.HasTag(5) ? std::to_string(G.GetInteger(5, 0)) : std::string();
  P.EXIF_GPSAltitude = Rat(6, 0);
  P.EXIF_GPSTimeStampHour = Rat(7, 0), P.EXIF_GPSTimeStampMinute = Rat(7, 1), P.EXIF_GPSTimeStampSecond = Rat(7, 2);
  P.EXIF_GPSSatellites = G.ReadString(8, true);
  P.EXIF_GPSStatus = ARef(9);
  P.EXIF_GPSMeasureMode = ARef(10);
  P.EXIF_GPSDOP = Rat(11, 0);
  P.EXIF_GPSSpeedRef = ARef(12);
  P.EXIF_GPSSpeed = Rat(13, 0);
  P.EXIF_GPSTrackRef = ARef(14);
  P.EXIF_GPSTrack = Rat(15, 0);
  P.EXIF_GPSImgDirectionRef = ARef(16);
  P.EXIF_GPSImgDirection = Rat(17, 0);
  P.EXIF_GPSMapDatum = G.ReadString(18, true);
  P.EXIF_GPSDestLatitudeRef = ARef(19);
  P.EXIF_GPSDestLatitudeDegrees = Rat(20, 0), P.EXIF_GPSDestLatitudeMinutes = Rat(20, 1);
  P.EXIF_GPSDestLatitudeSeconds = Rat(20, 2);
  P.EXIF_GPSDestLongitudeRef = ARef(21);
  P.EXIF_GPSDestLongitudeDegrees = Rat(22, 0), P.EXIF_GPSDestLongitudeMinutes = Rat(22, 1);
  P.EXIF_GPSDestLongitudeSeconds = Rat(22, 2);
  P.EXIF_GPSDestBearingRef = ARef(23);
  P.EXIF_GPSDestBearing = Rat(24, 0);
  P.EXIF_GPSDestDistanceRef = ARef(25);
  P.EXIF_GPSDestDistance = Rat(26, 0);
  P.EXIF_GPSDateStamp = G.ReadString(29, true);
}

// ---- writing ------------------------------------------------------------------------------

void WriteEXIFDirectory(TTIFFTagList& Tags, TIOParamsVals& P) {
  // The page's own directory.
  Tags.AddAscii(270, P.EXIF_ImageDescription);
  // Here 0 means that no resolution is set, and the two axes are judged separately. The unit tag
  // 296 below is written in either case.
  if (P.EXIF_XResolution != 0) Tags.AddRational(282, P.EXIF_XResolution);
  if (P.EXIF_YResolution != 0) Tags.AddRational(283, P.EXIF_YResolution);
  // Orientation 0 (never read) is no valid value: the image is upright.
  Tags.AddShort(274,
                static_cast<uint16_t>(P.EXIF_Orientation >= 1 && P.EXIF_Orientation <= 8 ? P.EXIF_Orientation : 1));
  Tags.AddShort(296, 2);
  Tags.AddAscii(305, P.EXIF_Software);
  if (P.EXIF_XPRating >= 0) Tags.AddShort(18246, static_cast<uint16_t>(P.EXIF_XPRating));
  AddXP(Tags, 40091, P.EXIF_XPTitle);
  AddXP(Tags, 40092, P.EXIF_XPComment);
  AddXP(Tags, 40093, P.EXIF_XPAuthor);
  AddXP(Tags, 40094, P.EXIF_XPKeywords);
  AddXP(Tags, 40095, P.EXIF_XPSubject);
  Tags.AddAscii(315, P.EXIF_Artist);
  Tags.AddAscii(271, P.EXIF_Make);
  Tags.AddAscii(272, P.EXIF_Model);
  Tags.AddAscii(306, P.EXIF_DateTime);
  if (P.EXIF_WhitePoint[0] != -1 || P.EXIF_WhitePoint[1] != -1)
    Tags.AddRationals(318, {P.EXIF_WhitePoint[0], P.EXIF_WhitePoint[1]});
  // Both 0 and -1 count as unset here; -1 is what reading leaves for an absent tag.
  if (P.EXIF_YCbCrPositioning != 0 && P.EXIF_YCbCrPositioning != -1)
    Tags.AddShort(531, static_cast<uint16_t>(P.EXIF_YCbCrPositioning));
  // One component other than -1 is enough to write the whole array, since the tag has a fixed
  // number of values; only when all of them are -1 is it left out.
  auto AnySet = [](const double* V, int N) {
    for (int AI = 0; AI < N; ++AI)
      if (V[AI] != -1) return true;
    return false;
  };
  if (AnySet(P.EXIF_PrimaryChromaticities, 6))
    Tags.AddRationals(319, std::vector<double>(P.EXIF_PrimaryChromaticities, P.EXIF_PrimaryChromaticities + 6));
  if (AnySet(P.EXIF_YCbCrCoefficients, 3))
    Tags.AddRationals(529, std::vector<double>(P.EXIF_YCbCrCoefficients, P.EXIF_YCbCrCoefficients + 3));
  if (AnySet(P.EXIF_ReferenceBlackWhite, 6))
    Tags.AddRationals(532, std::vector<double>(P.EXIF_ReferenceBlackWhite, P.EXIF_ReferenceBlackWhite + 6));
  Tags.AddAscii(33432, P.EXIF_Copyright);

  // The EXIF directory, its values written now, on the same stream and with
  // offsets from the same file header.
  TTIFFTagList E(Tags.Stream(), Tags.Aborting(), Tags.Base());
  // Signed picks the field type: true goes through AddSRational, so that a negative value keeps
  // its sign. A new rational tag needs a row here, and its number in EXIF_Tags before it is
  // written.
  struct TRat {
    int Tag;
    double Value;
    bool Signed;
  } Rationals[] = {{33434, P.EXIF_ExposureTime, false},           {33437, P.EXIF_FNumber, false},
                   {37122, P.EXIF_CompressedBitsPerPixel, false}, {37377, P.EXIF_ShutterSpeedValue, true},
                   {37378, P.EXIF_ApertureValue, false},          {37379, P.EXIF_BrightnessValue, true},
                   {37380, P.EXIF_ExposureBiasValue, true},       {37381, P.EXIF_MaxApertureValue, false},
                   {37382, P.EXIF_SubjectDistance, false},        {37386, P.EXIF_FocalLength, false},
                   {41486, P.EXIF_FocalPlaneXResolution, false},  {41487, P.EXIF_FocalPlaneYResolution, false},
                   {41493, P.EXIF_ExposureIndex, false}};
  for (const TRat& AR : Rationals) {
    if (!Listed(P, AR.Tag)) continue;
    if (AR.Signed)
      AddSRational(E, static_cast<uint16_t>(AR.Tag), AR.Value);
    else
      E.AddRational(static_cast<uint16_t>(AR.Tag), AR.Value);
  }
  struct TInt {
    int Tag;
    int Value;
  } Shorts[] = {{34850, P.EXIF_ExposureProgram}, {37383, P.EXIF_MeteringMode},
                {37384, P.EXIF_LightSource},     {37385, P.EXIF_Flash},
                {40961, P.EXIF_ColorSpace},      {40962, P.EXIF_ExifImageWidth},
                {40963, P.EXIF_ExifImageHeight}, {41488, P.EXIF_FocalPlaneResolutionUnit},
                {41495, P.EXIF_SensingMethod}};
  for (const TInt& AS : Shorts)
    if (Listed(P, AS.Tag)) E.AddShort(static_cast<uint16_t>(AS.Tag), static_cast<uint16_t>(AS.Value));
  // Stored as a single UNDEFINED byte held in the entry itself, the form SourceByte looks for
  // first when reading.
  if (Listed(P, 41728)) E.AddEntry(41728, ttUNDEFINED, 1, static_cast<uint8_t>(P.EXIF_FileSource));
  if (Listed(P, 41729)) E.AddEntry(41729, ttUNDEFINED, 1, static_cast<uint8_t>(P.EXIF_SceneType));
  // A second speed forces both to be written, even when the first is 0, to keep its position.
  // {100, 0} gives a single SHORT of 100, and {0, 0} gives no tag.
  if (P.EXIF_ISOSpeedRatings[1] != 0)
    E.AddShorts(34855,
                {static_cast<uint16_t>(P.EXIF_ISOSpeedRatings[0]), static_cast<uint16_t>(P.EXIF_ISOSpeedRatings[1])});
  else if (P.EXIF_ISOSpeedRatings[0] != 0)
    E.AddShort(34855, static_cast<uint16_t>(P.EXIF_ISOSpeedRatings[0]));
  {
    // The version is mandatory; a record without one gets "0220".
    std::string AVersion = P.EXIF_ExifVersion.empty() ? std::string("0220") : P.EXIF_ExifVersion.substr(0, 4);
    // The characters are packed into the value field in text order, without a closing zero; the
    // cut to four characters above keeps the copy inside AV. A shorter version gets a smaller
    // count.
    uint32_t AV = 0;
    std::memcpy(&AV, AVersion.data(), AVersion.size());
    E.AddEntry(36864, ttUNDEFINED, static_cast<uint32_t>(AVersion.size()), AV);
  }
  E.AddAscii(36867, P.EXIF_DateTimeOriginal);
  E.AddAscii(36868, P.EXIF_DateTimeDigitized);
  E.AddAscii(37520, P.EXIF_SubsecTime);
  E.AddAscii(37521, P.EXIF_SubsecTimeOriginal);
  E.AddAscii(37522, P.EXIF_SubsecTimeDigitized);
  E.AddAscii(40964, P.EXIF_RelatedSoundFile);
  E.AddAscii(42016, P.EXIF_ImageUniqueID);
  // Packed like the EXIF version, but it has no fallback: an empty version leaves the tag out.
  if (!P.EXIF_FlashPixVersion.empty()) {
    std::string AVersion = P.EXIF_FlashPixVersion.substr(0, 4);
    uint32_t AV = 0;
    std::memcpy(&AV, AVersion.data(), AVersion.size());
    E.AddEntry(40960, ttUNDEFINED, static_cast<uint32_t>(AVersion.size()), AV);
  }
  // These fields do not depend on EXIF_Tags: -1 alone means unset, so a value of 0 is written as a
  // real setting.
  struct TOpt {
    int Tag;
    int Value;
  } Optional[] = {{41986, P.EXIF_ExposureMode},     {41987, P.EXIF_WhiteBalance}, {41989, P.EXIF_FocalLengthIn35mmFilm},
                  {41990, P.EXIF_SceneCaptureType}, {41991, P.EXIF_GainControl},  {41992, P.EXIF_Contrast},
                  {41993, P.EXIF_Saturation},       {41994, P.EXIF_Sharpness},    {41996, P.EXIF_SubjectDistanceRange}};
  for (const TOpt& AO : Optional)
    if (AO.Value != -1) E.AddShort(static_cast<uint16_t>(AO.Tag), static_cast<uint16_t>(AO.Value));
  if (P.EXIF_DigitalZoomRatio != -1) E.AddRational(41988, P.EXIF_DigitalZoomRatio);
  // User comment.
  if (!P.EXIF_UserComment.empty()) {
    // The code decides how the text is encoded below, so a missing one has to be filled in first.
    // Unicode is the choice that can hold any character of the comment.
    std::string ACode = P.EXIF_UserCommentCode.empty() ? std::string(kUnicodeCode, 8) : P.EXIF_UserCommentCode;
    // A code given without its padding ("ASCII", "UNICODE") is padded with zeros.
    if (ACode.size() < 8) ACode.resize(8, '\0');
    // Shorter codes have been padded by now, so this turns away codes longer than 8 characters,
    // and the comment is then not written.
    if (ACode.size() == 8) {
      std::string AData = ACode;
      // The count covers code, text and terminator. "Hi" takes 8 + 4 + 2 = 14 bytes as Unicode and
      // 8 + 2 + 1 = 11 as single-byte text. "UNICODE" given without its zero matches here thanks
      // to the padding.
      if (std::memcmp(ACode.data(), kUnicodeCode, 8) == 0) {
        size_t AUnits = 0;
        AData += Utf16LE(P.EXIF_UserComment, AUnits) + std::string(2, '\0');
      } else {
        // ASCII, and the codes without a defined form, as single-byte text.
        AData += ToLatin1(P.EXIF_UserComment) + std::string(1, '\0');
      }
      E.AddData(37510, ttUNDEFINED, static_cast<uint32_t>(AData.size()), AData);
    }
  }
  // Maker note: only a block that can hold a directory.
  if (P.EXIF_MakerNote.Directory().size() >= 13) {
    // Aligning has to come before Pos, because that position becomes the entry's offset and the
    // start of the note. The frame makes the note's own offsets count from the file header, as the
    // reader expects.
    E.Align();
    uint32_t AAt = E.Pos();
    TFrameStream AFrame(E.Stream(), E.Base());
    AFrame.Seek(AAt, soBeginning);
    int AWritten = P.EXIF_MakerNote.WriteToStream(AFrame);
    // The size is known only after writing, so the entry is added last; a result of 0 or less
    // leaves the tag out.
    if (AWritten > 0) E.AddEntry(37500, ttUNDEFINED, static_cast<uint32_t>(AWritten), AAt);
  }
  // WriteDirectory must come after the last value added to E, since its result is the link stored
  // in the page. Entries added to E later would not be part of the directory.
  Tags.AddLong(34665, E.WriteDirectory(0));
  if (!P.EXIF_GPSVersionID.empty()) WriteGPSDirectory(Tags, P);
}

// Writes the GPS values into a tag list of their own on the same stream and links the finished
// directory from the page. Numbers are written even when 0, which reads back the same as an absent
// tag. The caller decides whether a GPS directory is wanted; there is no such test in here.
void WriteGPSDirectory(TTIFFTagList& Tags, TIOParamsVals& P) {
  TTIFFTagList G(Tags.Stream(), Tags.Aborting(), Tags.Base());
  {
    std::string ABytes;
    size_t AStart = 0;
    const std::string& AV = P.EXIF_GPSVersionID;
    while (AStart <= AV.size() && ABytes.size() < 4) {
      size_t Dot = AV.find('.', AStart);
      std::string Part = AV.substr(AStart, Dot == std::string::npos ? std::string::npos : Dot - AStart);
      ABytes += static_cast<char>(std::atoi(Part.c_str()));
      if (Dot == std::string::npos) break;
      AStart = Dot + 1;
    }
    G.AddData(0, ttBYTE, static_cast<uint32_t>(ABytes.size()), ABytes);
  }
  AddInlineAscii(G, 1, P.EXIF_GPSLatitudeRef);
  AddInlineAscii(G, 3, P.EXIF_GPSLongitudeRef);
  AddInlineAscii(G, 9, P.EXIF_GPSStatus);
  AddInlineAscii(G, 10, P.EXIF_GPSMeasureMode);
  AddInlineAscii(G, 12, P.EXIF_GPSSpeedRef);
  AddInlineAscii(G, 14, P.EXIF_GPSTrackRef);
  AddInlineAscii(G, 16, P.EXIF_GPSImgDirectionRef);
  AddInlineAscii(G, 19, P.EXIF_GPSDestLatitudeRef);
  AddInlineAscii(G, 21, P.EXIF_GPSDestLongitudeRef);
  AddInlineAscii(G, 23, P.EXIF_GPSDestBearingRef);
  AddInlineAscii(G, 25, P.EXIF_GPSDestDistanceRef);
  G.AddRationals(2, {P.EXIF_GPSLatitudeDegrees, P.EXIF_GPSLatitudeMinutes, P.EXIF_GPSLatitudeSeconds});
  G.AddRationals(4, {P.EXIF_GPSLongitudeDegrees, P.EXIF_GPSLongitudeMinutes, P.EXIF_GPSLongitudeSeconds});
  G.AddRationals(7, {P.EXIF_GPSTimeStampHour, P.EXIF_GPSTimeStampMinute, P.EXIF_GPSTimeStampSecond});
  G.AddRationals(20, {P.EXIF_GPSDestLatitudeDegrees, P.EXIF_GPSDestLatitudeMinutes, P.EXIF_GPSDestLatitudeSeconds});
  G.AddRationals(22, {P.EXIF_GPSDestLongitudeDegrees, P.EXIF_GPSDestLongitudeMinutes, P.EXIF_GPSDestLongitudeSeconds});
  // atoi turns an empty reference into 0, so a record without one is written with the byte 0 and
  // reads back as "0".
  G.AddEntry(5, ttBYTE, 1, static_cast<uint8_t>(std::atoi(P.EXIF_GPSAltitudeRef.c_str())));
  G.AddRational(6, P.EXIF_GPSAltitude);
  G.AddRational(11, P.EXIF_GPSDOP);
  G.AddRational(13, P.EXIF_GPSSpeed);
  G.AddRational(15, P.EXIF_GPSTrack);
  G.AddRational(17, P.EXIF_GPSImgDirection);
  G.AddRational(24, P.EXIF_GPSDestBearing);
  G.AddRational(26, P.EXIF_GPSDestDistance);
  G.AddAscii(8, P.EXIF_GPSSatellites);
  G.AddAscii(18, P.EXIF_GPSMapDatum);
  G.AddAscii(29, P.EXIF_GPSDateStamp);
  // Links the directory once all its values are in G; the page's own list must still be unwritten
  // at this point to take the entry.
  Tags.AddLong(34853, G.WriteDirectory(0));
}

// Lets WriteTIFFStream lay out the metadata in a TIFF in memory and then moves single tags from
// it, so the tag encoding exists in one place only. The target is opened from Source or by name,
// changed in its handler and written out as a whole.
bool CopyEXIFTagsIntoTIFF(TStream* Source, TStream* Output, const std::string& SourceFileName,
                          const std::string& OutputFileName, int PageIndex, TIOParamsVals& Params) {
  // The EXIF block: a page of metadata tags only.
  TMemoryStream ABlock;
  {
    bool AAborting = false;
    TProgressRec AProgress;
    AProgress.AbortFlag = &AAborting;
    // The flag belongs to the caller's record. It is raised only while the block is written, so
    // that the EXIF data goes in even for a record that had none, and then put back.
    bool HadEXIF = Params.EXIF_HasEXIF;
    Params.EXIF_HasEXIF = true;
    WriteTIFFStream(ABlock, false, nullptr, Params, AProgress);
    Params.EXIF_HasEXIF = HadEXIF;
  }
  ABlock.SetPosition(0);
  TPxTIFFHandler AExif = TPxTIFFHandler::CreateFromStream(ABlock);
  // Taken before the handler reads from Source, because reading moves the position and writing
  // back into the same stream needs the old start.
  int64_t SourceStart = Source ? Source->Position() : 0;
  TPxTIFFHandler ATarget =
      Source ? TPxTIFFHandler::CreateFromStream(*Source) : TPxTIFFHandler::CreateFromFile(SourceFileName);
  // Only tags named here are transferred, so the block's remaining tags do not touch the target
  // page. 34665 and 34853 stand for the whole EXIF and GPS directories.
  static const uint16_t KTags[] = {271, 272, 306,   274,   282,   283,   296,   305,   315,   318,   531,  319,
                                   529, 532, 33432, 18246, 40091, 40092, 40093, 40094, 40095, 34665, 34853};
  // With a page index outside the target no tag is copied, yet the target is still written below
  // and the result is still true.
  if (AExif.PageCount() > 0 && PageIndex >= 0 && PageIndex < ATarget.PageCount()) {
    for (uint16_t ATag : KTags) {
      // A tag that the block lacks, because its field was unset, is skipped, and the target page
      // keeps its own tag of that number.
      int AIndex = AExif.FindTag(0, ATag);
      if (AIndex >= 0) ATarget.CopyTag(0, AIndex, AExif, PageIndex);
    }
  }
  if (Output) {
    // Writing in place has to start where the source structure began, not where reading left the
    // stream. A separate output is written from its current position.
    if (Output == Source) Output->SetPosition(SourceStart);
    ATarget.WriteStream(*Output, -1);
  } else {
    ATarget.WriteFile(OutputFileName, -1);
  }
  return true;
}

}  // namespace vindral
