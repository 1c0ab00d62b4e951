#include "imaging/formats/tiff/TIFFEXIF.h"

#include <cstring>

#include "foundation/Utf8Text.h"
#include "imaging/formats/tiff/TIFFFormat.h"
#include "imaging/io/IOParamsVals.h"
#include "imaging/io/PxTIFFHandler.h"
#include "imaging/model/PxNumbers.h"

namespace vindral {

namespace {

// ---- text helpers ------------------------------------------------------------------

// The code points of a UTF-8 text (bytes that are not UTF-8 count as Latin-1).
std::vector<uint32_t> CodePoints(const std::string& S) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < S.size();) {
    uint8_t c = static_cast<uint8_t>(S[i]);
    int n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (n < 0 || i + size_t(n) >= S.size() + (n == 0 ? 1 : 0)) {
      out.push_back(c);
      ++i;
      continue;
    }
    uint32_t cp = n == 0 ? c : c & (0x3F >> n);
    bool ok = true;
    for (int k = 1; k <= n; ++k) {
      if (i + size_t(k) >= S.size() || (static_cast<uint8_t>(S[i + k]) & 0xC0) != 0x80)
        ok = false;
      else
        cp = (cp << 6) | (static_cast<uint8_t>(S[i + k]) & 0x3F);
    }
    if (!ok) {
      out.push_back(c);
      ++i;
      continue;
    }
    out.push_back(cp);
    i += size_t(n) + 1;
  }
  return out;
}

// UTF-16 little-endian units of a UTF-8 text.
std::string Utf16LE(const std::string& S, size_t& Units) {
  std::string out;
  Units = 0;
  auto put = [&](uint32_t U) {
    out += static_cast<char>(U & 0xFF);
    out += static_cast<char>(U >> 8);
    ++Units;
  };
  for (uint32_t c : CodePoints(S)) {
    if (c >= 0x10000) {
      c -= 0x10000;
      put(0xD800 + (c >> 10));
      put(0xDC00 + (c & 0x3FF));
    } else {
      put(c);
    }
  }
  return out;
}

std::string FromUtf16(const std::string& Bytes, bool Little) {
  std::string out;
  for (size_t i = 0; i + 1 < Bytes.size(); i += 2) {
    uint32_t c =
        Little ? uint8_t(Bytes[i]) | (uint8_t(Bytes[i + 1]) << 8) : (uint8_t(Bytes[i]) << 8) | uint8_t(Bytes[i + 1]);
    if (c == 0) break;
    if (c >= 0xD800 && c < 0xDC00 && i + 3 < Bytes.size()) {
      uint32_t lo = Little ? uint8_t(Bytes[i + 2]) | (uint8_t(Bytes[i + 3]) << 8)
                           : (uint8_t(Bytes[i + 2]) << 8) | uint8_t(Bytes[i + 3]);
      if (lo >= 0xDC00 && lo < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
        i += 2;
      }
    }
    AppendUtf8(out, c);
  }
  return out;
}

// Single-byte text (Latin-1) as UTF-8, up to the first NUL.
std::string FromLatin1(const std::string& Bytes) {
  std::string out;
  for (char ch : Bytes) {
    if (ch == '\0') break;
    AppendUtf8(out, static_cast<uint8_t>(ch));
  }
  return out;
}

std::string ToLatin1(const std::string& S) {
  std::string out;
  for (uint32_t c : CodePoints(S)) out += c < 256 ? static_cast<char>(c) : '?';
  return out;
}

std::string CutAtNul(std::string S) {
  size_t nul = S.find('\0');
  if (nul != std::string::npos) S.resize(nul);
  return S;
}

const char kUnicodeCode[8] = {'U', 'N', 'I', 'C', 'O', 'D', 'E', '\0'};
const char kAsciiCode[8] = {'A', 'S', 'C', 'I', 'I', '\0', '\0', '\0'};

// A view of a stream whose position 0 is Base: the frame of a TIFF header
// inside a larger stream, which the maker-note handler counts offsets in.
class TFrameStream : public TStream {
 public:
  TFrameStream(TStream& Source, int64_t Base) : FSource(Source), FBase(Base) {}
  int64_t Read(void* Buffer, int64_t Count) override { return FSource.Read(Buffer, Count); }
  int64_t Write(const void* Buffer, int64_t Count) override { return FSource.Write(Buffer, Count); }
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override {
    int64_t pos = Origin == soBeginning ? FSource.Seek(FBase + Offset, soBeginning) : FSource.Seek(Offset, Origin);
    return pos - FBase;
  }
  int64_t GetSize() override { return FSource.Size() - FBase; }

 private:
  TStream& FSource;
  int64_t FBase;
};

// ---- writing helpers -------------------------------------------------------------------

// Signed rationals (exposure bias, brightness, shutter speed may be negative).
void AddSRational(TTIFFTagList& Tags, uint16_t Tag, double Value) {
  int num = 0, den = 1;
  FloatToFraction(num, den, Value, 5e-9);
  if (den < 0) num = -num, den = -den;
  if (den == 0) den = 1;
  int32_t pair[2] = {num, den};
  Tags.AddEntry(Tag, ttSRATIONAL, 1, Tags.WriteData(pair, 8));
}

bool Listed(const TIOParamsVals& P, int Tag) {
  for (int t : P.EXIF_Tags)
    if (t == Tag) return true;
  return false;
}

// XP texts: BYTE, UTF-16 with two zero bytes; a single character inline.
void AddXP(TTIFFTagList& Tags, uint16_t Tag, const std::string& Text) {
  if (Text.empty()) return;
  size_t units = 0;
  std::string data = Utf16LE(Text, units);
  if (units == 1) return Tags.AddData(Tag, ttBYTE, 4, data);
  data += std::string(2, '\0');
  Tags.AddData(Tag, ttBYTE, static_cast<uint32_t>(data.size()), data);
}

// Up to 4 characters held in the value field, count = their length.
void AddInlineAscii(TTIFFTagList& Tags, uint16_t Tag, const std::string& Text) {
  if (Text.size() <= 4) {
    uint32_t v = 0;
    std::memcpy(&v, Text.data(), Text.size());
    Tags.AddEntry(Tag, ttASCII, static_cast<uint32_t>(Text.size()), v);
  } else {
    Tags.AddAscii(Tag, Text);
  }
}

}  // namespace

// ---- reading ------------------------------------------------------------------------------

void ReadEXIFFromTIFFPage(const TTIFFPage& Page, TIOParamsVals& P) {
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
  for (int i = 0; i < 2; ++i) P.EXIF_WhitePoint[i] = D.GetRationalItem(318, uint32_t(i), -1);
  for (int i = 0; i < 6; ++i) P.EXIF_PrimaryChromaticities[i] = D.GetRationalItem(319, uint32_t(i), -1);
  for (int i = 0; i < 3; ++i) P.EXIF_YCbCrCoefficients[i] = D.GetRationalItem(529, uint32_t(i), -1);
  P.EXIF_YCbCrPositioning = static_cast<int32_t>(D.GetInteger(531, -1));
  for (int i = 0; i < 6; ++i) P.EXIF_ReferenceBlackWhite[i] = D.GetRationalItem(532, uint32_t(i), -1);
  P.EXIF_XPRating = static_cast<int32_t>(D.GetInteger(18246, -1));
  P.EXIF_Copyright = D.ReadString(33432, true);
  P.EXIF_XPTitle = D.ReadWideString(40091);
  P.EXIF_XPComment = D.ReadWideString(40092);
  P.EXIF_XPAuthor = D.ReadWideString(40093);
  P.EXIF_XPKeywords = D.ReadWideString(40094);
  P.EXIF_XPSubject = D.ReadWideString(40095);

  // The EXIF directory (an empty one gives every default).
  P.EXIF_HasEXIF = Page.HasEXIF;
  P.SetEXIF_ExposureTime(E.GetRational(33434, -1));
  P.SetEXIF_FNumber(E.GetRational(33437, -1));
  P.SetEXIF_ExposureProgram(static_cast<int32_t>(E.GetInteger(34850, -1)));
  P.EXIF_ISOSpeedRatings[0] = static_cast<int32_t>(E.GetIntegerItem(34855, 0, 0));
  P.EXIF_ISOSpeedRatings[1] = static_cast<int32_t>(E.GetIntegerItem(34855, 1, 0));
  P.EXIF_ExifVersion = E.ReadInlineString(36864);
  P.EXIF_DateTimeOriginal = E.ReadString(36867, true);
  P.EXIF_DateTimeDigitized = E.ReadString(36868, true);
  P.SetEXIF_CompressedBitsPerPixel(E.GetRational(37122, 0));
  P.SetEXIF_ShutterSpeedValue(E.GetRational(37377, -1));
  P.SetEXIF_ApertureValue(E.GetRational(37378, -1));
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
  if (const TIFFEntry* note = E.Entry(37500); note && note->Count > 0 && E.Stream) {
    TFrameStream frame(*E.Stream, E.Base);
    if (int64_t(note->Value) + int64_t(note->Count) <= frame.Size()) {
      frame.Seek(note->Value, soBeginning);
      P.EXIF_MakerNote.ReadFromStream(frame, note->Count, E.LittleEndian);
    }
  }
  // User comment: an 8-character code, then the text.
  {
    std::string raw = E.ReadRaw(37510);
    if (raw.size() < 9) {
      P.EXIF_UserCommentCode = std::string(kUnicodeCode, 8);
      P.EXIF_UserComment.clear();
    } else {
      P.EXIF_UserCommentCode = raw.substr(0, 8);
      std::string text = raw.substr(8);
      if (std::memcmp(raw.data(), kUnicodeCode, 8) == 0) {
        if (text.size() & 1) text += '\0';
        P.EXIF_UserComment = FromUtf16(text, E.LittleEndian);
      } else {
        P.EXIF_UserComment = FromLatin1(text);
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
  auto sourceByte = [&](uint16_t Tag) {
    std::string raw = E.Entry(Tag) && E.Entry(Tag)->Type == ttUNDEFINED ? E.ReadRaw(Tag) : std::string();
    return raw.empty() ? static_cast<int32_t>(E.GetInteger(Tag, -1))
                       : static_cast<int32_t>(static_cast<uint8_t>(raw[0]));
  };
  P.SetEXIF_FileSource(sourceByte(41728));
  P.SetEXIF_SceneType(sourceByte(41729));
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
    std::string version;
    if (const TIFFEntry* v = G.Entry(0)) {
      std::string raw = G.ReadRaw(0);
      for (size_t i = 0; i < raw.size() && i < v->Count; ++i) {
        if (i) version += '.';
        version += std::to_string(static_cast<uint8_t>(raw[i]));
      }
    }
    P.EXIF_GPSVersionID = version;
  }
  auto ref = [&](uint16_t Tag) { return CutAtNul(G.ReadInlineString(Tag)); };
  auto rat = [&](uint16_t Tag, uint32_t Index) { return G.GetRationalItem(Tag, Index, 0); };
  P.EXIF_GPSLatitudeRef = ref(1);
  P.EXIF_GPSLatitudeDegrees = rat(2, 0), P.EXIF_GPSLatitudeMinutes = rat(2, 1), P.EXIF_GPSLatitudeSeconds = rat(2, 2);
  P.EXIF_GPSLongitudeRef = ref(3);
  P.EXIF_GPSLongitudeDegrees = rat(4, 0), P.EXIF_GPSLongitudeMinutes = rat(4, 1),
  P.EXIF_GPSLongitudeSeconds = rat(4, 2);
  P.EXIF_GPSAltitudeRef = G.HasTag(5) ? std::to_string(G.GetInteger(5, 0)) : std::string();
  P.EXIF_GPSAltitude = rat(6, 0);
  P.EXIF_GPSTimeStampHour = rat(7, 0), P.EXIF_GPSTimeStampMinute = rat(7, 1), P.EXIF_GPSTimeStampSecond = rat(7, 2);
  P.EXIF_GPSSatellites = G.ReadString(8, true);
  P.EXIF_GPSStatus = ref(9);
  P.EXIF_GPSMeasureMode = ref(10);
  P.EXIF_GPSDOP = rat(11, 0);
  P.EXIF_GPSSpeedRef = ref(12);
  P.EXIF_GPSSpeed = rat(13, 0);
  P.EXIF_GPSTrackRef = ref(14);
  P.EXIF_GPSTrack = rat(15, 0);
  P.EXIF_GPSImgDirectionRef = ref(16);
  P.EXIF_GPSImgDirection = rat(17, 0);
  P.EXIF_GPSMapDatum = G.ReadString(18, true);
  P.EXIF_GPSDestLatitudeRef = ref(19);
  P.EXIF_GPSDestLatitudeDegrees = rat(20, 0), P.EXIF_GPSDestLatitudeMinutes = rat(20, 1);
  P.EXIF_GPSDestLatitudeSeconds = rat(20, 2);
  P.EXIF_GPSDestLongitudeRef = ref(21);
  P.EXIF_GPSDestLongitudeDegrees = rat(22, 0), P.EXIF_GPSDestLongitudeMinutes = rat(22, 1);
  P.EXIF_GPSDestLongitudeSeconds = rat(22, 2);
  P.EXIF_GPSDestBearingRef = ref(23);
  P.EXIF_GPSDestBearing = rat(24, 0);
  P.EXIF_GPSDestDistanceRef = ref(25);
  P.EXIF_GPSDestDistance = rat(26, 0);
  P.EXIF_GPSDateStamp = G.ReadString(29, true);
}

// ---- writing ------------------------------------------------------------------------------

void WriteEXIFDirectory(TTIFFTagList& Tags, TIOParamsVals& P) {
  // The page's own directory.
  Tags.AddAscii(270, P.EXIF_ImageDescription);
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
  if (P.EXIF_YCbCrPositioning != 0 && P.EXIF_YCbCrPositioning != -1)
    Tags.AddShort(531, static_cast<uint16_t>(P.EXIF_YCbCrPositioning));
  auto anySet = [](const double* V, int N) {
    for (int i = 0; i < N; ++i)
      if (V[i] != -1) return true;
    return false;
  };
  if (anySet(P.EXIF_PrimaryChromaticities, 6))
    Tags.AddRationals(319, std::vector<double>(P.EXIF_PrimaryChromaticities, P.EXIF_PrimaryChromaticities + 6));
  if (anySet(P.EXIF_YCbCrCoefficients, 3))
    Tags.AddRationals(529, std::vector<double>(P.EXIF_YCbCrCoefficients, P.EXIF_YCbCrCoefficients + 3));
  if (anySet(P.EXIF_ReferenceBlackWhite, 6))
    Tags.AddRationals(532, std::vector<double>(P.EXIF_ReferenceBlackWhite, P.EXIF_ReferenceBlackWhite + 6));
  Tags.AddAscii(33432, P.EXIF_Copyright);

  // The EXIF directory, its values written now, on the same stream and with
  // offsets from the same file header.
  TTIFFTagList E(Tags.Stream(), Tags.Aborting(), Tags.Base());
  struct TRat {
    int Tag;
    double Value;
    bool Signed;
  } rationals[] = {{33434, P.EXIF_ExposureTime, false},           {33437, P.EXIF_FNumber, false},
                   {37122, P.EXIF_CompressedBitsPerPixel, false}, {37377, P.EXIF_ShutterSpeedValue, true},
                   {37378, P.EXIF_ApertureValue, false},          {37379, P.EXIF_BrightnessValue, true},
                   {37380, P.EXIF_ExposureBiasValue, true},       {37381, P.EXIF_MaxApertureValue, false},
                   {37382, P.EXIF_SubjectDistance, false},        {37386, P.EXIF_FocalLength, false},
                   {41486, P.EXIF_FocalPlaneXResolution, false},  {41487, P.EXIF_FocalPlaneYResolution, false},
                   {41493, P.EXIF_ExposureIndex, false}};
  for (const TRat& r : rationals) {
    if (!Listed(P, r.Tag)) continue;
    if (r.Signed)
      AddSRational(E, static_cast<uint16_t>(r.Tag), r.Value);
    else
      E.AddRational(static_cast<uint16_t>(r.Tag), r.Value);
  }
  struct TInt {
    int Tag;
    int Value;
  } shorts[] = {{34850, P.EXIF_ExposureProgram}, {37383, P.EXIF_MeteringMode},
                {37384, P.EXIF_LightSource},     {37385, P.EXIF_Flash},
                {40961, P.EXIF_ColorSpace},      {40962, P.EXIF_ExifImageWidth},
                {40963, P.EXIF_ExifImageHeight}, {41488, P.EXIF_FocalPlaneResolutionUnit},
                {41495, P.EXIF_SensingMethod}};
  for (const TInt& s : shorts)
    if (Listed(P, s.Tag)) E.AddShort(static_cast<uint16_t>(s.Tag), static_cast<uint16_t>(s.Value));
  if (Listed(P, 41728)) E.AddEntry(41728, ttUNDEFINED, 1, static_cast<uint8_t>(P.EXIF_FileSource));
  if (Listed(P, 41729)) E.AddEntry(41729, ttUNDEFINED, 1, static_cast<uint8_t>(P.EXIF_SceneType));
  if (P.EXIF_ISOSpeedRatings[1] != 0)
    E.AddShorts(34855,
                {static_cast<uint16_t>(P.EXIF_ISOSpeedRatings[0]), static_cast<uint16_t>(P.EXIF_ISOSpeedRatings[1])});
  else if (P.EXIF_ISOSpeedRatings[0] != 0)
    E.AddShort(34855, static_cast<uint16_t>(P.EXIF_ISOSpeedRatings[0]));
  {
    // The version is mandatory; a record without one gets "0220".
    std::string version = P.EXIF_ExifVersion.empty() ? std::string("0220") : P.EXIF_ExifVersion.substr(0, 4);
    uint32_t v = 0;
    std::memcpy(&v, version.data(), version.size());
    E.AddEntry(36864, ttUNDEFINED, static_cast<uint32_t>(version.size()), v);
  }
  E.AddAscii(36867, P.EXIF_DateTimeOriginal);
  E.AddAscii(36868, P.EXIF_DateTimeDigitized);
  E.AddAscii(37520, P.EXIF_SubsecTime);
  E.AddAscii(37521, P.EXIF_SubsecTimeOriginal);
  E.AddAscii(37522, P.EXIF_SubsecTimeDigitized);
  E.AddAscii(40964, P.EXIF_RelatedSoundFile);
  E.AddAscii(42016, P.EXIF_ImageUniqueID);
  if (!P.EXIF_FlashPixVersion.empty()) {
    std::string version = P.EXIF_FlashPixVersion.substr(0, 4);
    uint32_t v = 0;
    std::memcpy(&v, version.data(), version.size());
    E.AddEntry(40960, ttUNDEFINED, static_cast<uint32_t>(version.size()), v);
  }
  struct TOpt {
    int Tag;
    int Value;
  } optional[] = {{41986, P.EXIF_ExposureMode},     {41987, P.EXIF_WhiteBalance}, {41989, P.EXIF_FocalLengthIn35mmFilm},
                  {41990, P.EXIF_SceneCaptureType}, {41991, P.EXIF_GainControl},  {41992, P.EXIF_Contrast},
                  {41993, P.EXIF_Saturation},       {41994, P.EXIF_Sharpness},    {41996, P.EXIF_SubjectDistanceRange}};
  for (const TOpt& o : optional)
    if (o.Value != -1) E.AddShort(static_cast<uint16_t>(o.Tag), static_cast<uint16_t>(o.Value));
  if (P.EXIF_DigitalZoomRatio != -1) E.AddRational(41988, P.EXIF_DigitalZoomRatio);
  // User comment.
  if (!P.EXIF_UserComment.empty()) {
    std::string code = P.EXIF_UserCommentCode.empty() ? std::string(kUnicodeCode, 8) : P.EXIF_UserCommentCode;
    // A code given without its padding ("ASCII", "UNICODE") is padded with zeros.
    if (code.size() < 8) code.resize(8, '\0');
    if (code.size() == 8) {
      std::string data = code;
      if (std::memcmp(code.data(), kUnicodeCode, 8) == 0) {
        size_t units = 0;
        data += Utf16LE(P.EXIF_UserComment, units) + std::string(2, '\0');
      } else {
        // ASCII, and the codes without a defined form, as single-byte text.
        data += ToLatin1(P.EXIF_UserComment) + std::string(1, '\0');
      }
      E.AddData(37510, ttUNDEFINED, static_cast<uint32_t>(data.size()), data);
    }
  }
  // Maker note: only a block that can hold a directory.
  if (P.EXIF_MakerNote.Directory().size() >= 13) {
    E.Align();
    uint32_t at = E.Pos();
    TFrameStream frame(E.Stream(), E.Base());
    frame.Seek(at, soBeginning);
    int written = P.EXIF_MakerNote.WriteToStream(frame);
    if (written > 0) E.AddEntry(37500, ttUNDEFINED, static_cast<uint32_t>(written), at);
  }
  Tags.AddLong(34665, E.WriteDirectory(0));
  if (!P.EXIF_GPSVersionID.empty()) WriteGPSDirectory(Tags, P);
}

void WriteGPSDirectory(TTIFFTagList& Tags, TIOParamsVals& P) {
  TTIFFTagList G(Tags.Stream(), Tags.Aborting(), Tags.Base());
  {
    std::string bytes;
    size_t start = 0;
    const std::string& v = P.EXIF_GPSVersionID;
    while (start <= v.size() && bytes.size() < 4) {
      size_t dot = v.find('.', start);
      std::string part = v.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
      bytes += static_cast<char>(std::atoi(part.c_str()));
      if (dot == std::string::npos) break;
      start = dot + 1;
    }
    G.AddData(0, ttBYTE, static_cast<uint32_t>(bytes.size()), bytes);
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
  Tags.AddLong(34853, G.WriteDirectory(0));
}

bool CopyEXIFTagsIntoTIFF(TStream* Source, TStream* Output, const std::string& SourceFileName,
                          const std::string& OutputFileName, int PageIndex, TIOParamsVals& Params) {
  // The EXIF block: a page of metadata tags only.
  TMemoryStream block;
  {
    bool aborting = false;
    TProgressRec progress;
    progress.AbortFlag = &aborting;
    bool hadEXIF = Params.EXIF_HasEXIF;
    Params.EXIF_HasEXIF = true;
    WriteTIFFStream(block, false, nullptr, Params, progress);
    Params.EXIF_HasEXIF = hadEXIF;
  }
  block.SetPosition(0);
  TPxTIFFHandler exif = TPxTIFFHandler::CreateFromStream(block);
  int64_t sourceStart = Source ? Source->Position() : 0;
  TPxTIFFHandler target =
      Source ? TPxTIFFHandler::CreateFromStream(*Source) : TPxTIFFHandler::CreateFromFile(SourceFileName);
  static const uint16_t kTags[] = {271, 272, 306,   274,   282,   283,   296,   305,   315,   318,   531,  319,
                                   529, 532, 33432, 18246, 40091, 40092, 40093, 40094, 40095, 34665, 34853};
  if (exif.PageCount() > 0 && PageIndex >= 0 && PageIndex < target.PageCount()) {
    for (uint16_t tag : kTags) {
      int index = exif.FindTag(0, tag);
      if (index >= 0) target.CopyTag(0, index, exif, PageIndex);
    }
  }
  if (Output) {
    if (Output == Source) Output->SetPosition(sourceStart);
    target.WriteStream(*Output, -1);
  } else {
    target.WriteFile(OutputFileName, -1);
  }
  return true;
}

}  // namespace vindral
