// The object stream "IEV" (versions '1' to 'R' read, 'R' written) and the
// layers-and-objects stream. Every length and count of a stream is paid for
// by bytes really read before anything is allocated for it, so a damaged or
// hostile file fails with EVectStreamError instead of a huge allocation.

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "app/vector/PxVectModel.h"
#include "imaging/io/FormatProbes.h"
#include "imaging/io/RasterIO.h"
#include "imaging/model/PxStreams.h"

namespace vindral {

namespace {

// Written into the head by SaveObjectsToStream. The range check in LoadObjectsFromStream and the
// version tests in ReadObject use character literals of their own, so a new version has to be
// entered in all three places.
constexpr char kVersion = 'R';
// The inflated object part may not grow beyond this.
constexpr int64_t kMaxInflated = int64_t(256) << 20;
// Groups inside groups: deeper nesting is a damaged file.
constexpr int kMaxGroupDepth = 16;
// The step in which TVectReader::Bytes grows its buffer, and the most that TInflateReader delivers
// in one call.
constexpr int64_t kChunk = 64 * 1024;
constexpr int kMaxPictureSide = 1000000;

// Being [[noreturn]], it lets the checks stand as plain statements: code after a failed check can
// rely on the value being in range.
[[noreturn]] void Fail(const char* What) {
  throw EVectStreamError(std::string("Objektdatei beschädigt: ") + What);
}

}  // namespace

// Reads the fields of a stream; every read either delivers all its bytes or fails.
class TVectReader {
 public:
  virtual ~TVectReader() = default;
  // May deliver fewer bytes than asked for; zero or less means nothing more is coming. Need does
  // the looping, so callers that want a whole field go through Need.
  virtual int64_t ReadSome(void* Buffer, int64_t Count) = 0;

  void Need(void* Buffer, int64_t Count) {
    auto* P = static_cast<uint8_t*>(Buffer);
    while (Count > 0) {
      const int64_t N = ReadSome(P, Count);
      if (N <= 0) Fail("unerwartetes Ende");
      P += N;
      Count -= N;
    }
  }
  // The bytes are taken as they lie in memory, like TVectWriter::Int32 puts them, so numbers have
  // the byte order of the machine. Only the chunk lengths of a PNG are big-endian, see BE32.
  int32_t Int32() {
    int32_t V;
    Need(&V, 4);
    return V;
  }
  uint8_t Byte() {
    uint8_t V;
    Need(&V, 1);
    return V;
  }
  bool Bool() { return Byte() != 0; }
  double Double() {
    double V;
    Need(&V, 8);
    return V;
  }
  // Count bytes, the buffer growing only with what was really read.
  std::vector<uint8_t> Bytes(int64_t Count) {
    if (Count < 0 || Count > kMaxInflated) Fail("Länge");
    std::vector<uint8_t> Out;
    // A count of 200000 is read in steps of 65536, 65536, 65536 and 3392. If the stream ends after
    // ten bytes, Need fails in the first step with no more than 64 KB requested.
    while (static_cast<int64_t>(Out.size()) < Count) {
      const int64_t Step = std::min<int64_t>(kChunk, Count - static_cast<int64_t>(Out.size()));
      const size_t At = Out.size();
      Out.resize(At + static_cast<size_t>(Step));
      Need(Out.data() + At, Step);
    }
    return Out;
  }
  std::string Text() {
    const std::vector<uint8_t> B = Bytes(Int32());
    return std::string(B.begin(), B.end());
  }
  // Count records of Size bytes each.
  std::vector<uint8_t> Records(int32_t Count, int64_t Size) {
    // Dividing the limit instead of multiplying the count keeps the test free of overflow. For
    // records of 280 bytes the largest count accepted is 958698. A negative count fails here,
    // before callers use it for a resize.
    if (Count < 0 || Count > kMaxInflated / Size) Fail("Anzahl");
    return Bytes(Count * Size);
  }
};

namespace {

class TDirectReader : public TVectReader {
 public:
  explicit TDirectReader(TStream& Stream) : FStream(Stream) {}
  int64_t ReadSome(void* Buffer, int64_t Count) override { return FStream.Read(Buffer, Count); }

 private:
  TStream& FStream;
};

// The zlib part, inflated as it is read; the source is left right after it.
class TInflateReader : public TVectReader {
 public:
  // The z_stream is zeroed by its initializer, which makes zlib use its default allocation
  // functions; inflateInit requires those fields to be set beforehand.
  explicit TInflateReader(TStream& Stream) : FStream(Stream) {
    if (inflateInit(&FZ) != Z_OK) Fail("zlib");
  }
  ~TInflateReader() override {
    // Hands back what was read beyond the end of the zlib data.
    if (FZ.avail_in > 0) FStream.Seek(-static_cast<int64_t>(FZ.avail_in), soCurrent);
    // Seeking back comes first because avail_in belongs to the inflate state. The source is read
    // in blocks of up to 16384 bytes, so bytes of whatever follows the zlib data can already be in
    // FIn.
    inflateEnd(&FZ);
  }
  // A copy would share the zlib state and hand back and free the same things a second time.
  TInflateReader(const TInflateReader&) = delete;
  TInflateReader& operator=(const TInflateReader&) = delete;

  int64_t ReadSome(void* Buffer, int64_t Count) override {
    if (FEnded) return 0;
    FZ.next_out = static_cast<Bytef*>(Buffer);
    // Capping the output at one chunk keeps the value within uInt and has the total checked at
    // least every 64 KB, so a small input that inflates enormously is stopped soon after the
    // limit.
    FZ.avail_out = static_cast<uInt>(std::min<int64_t>(Count, kChunk));
    while (FZ.avail_out > 0) {
      if (FZ.avail_in == 0) {
        const int64_t N = FStream.Read(FIn, sizeof(FIn));
        // A source that runs dry is not an error here: what was inflated so far is returned, and
        // the next call returns 0, which Need reports as an unexpected end.
        if (N <= 0) break;
        FZ.next_in = FIn;
        FZ.avail_in = static_cast<uInt>(N);
      }
      const int R = inflate(&FZ, Z_NO_FLUSH);
      if (R == Z_STREAM_END) {
        FEnded = true;
        break;
      }
      if (R != Z_OK) Fail("zlib-Daten");
    }
    const int64_t Got = static_cast<int64_t>(FZ.next_out - static_cast<Bytef*>(Buffer));
    // The total counts all inflated bytes of this reader, not those of one call, so many small
    // fields together are held to the same limit as one large one.
    FTotal += Got;
    if (FTotal > kMaxInflated) Fail("zu groß");
    return Got;
  }

 private:
  TStream& FStream;
  z_stream FZ{};
  Bytef FIn[16384];
  bool FEnded = false;
  int64_t FTotal = 0;
};

// The casts come before the shifts so that a top byte of 0x80 or more does not shift into the sign
// of an int.
uint32_t BE32(const uint8_t* P) {
  return (uint32_t(P[0]) << 24) | (uint32_t(P[1]) << 16) | (uint32_t(P[2]) << 8) | P[3];
}

// The bytes of one embedded picture, found by its own structure so that the
// stream is left exactly at its end: a PNG up to its IEND chunk, a BMP by
// the file size of its header.
std::unique_ptr<TMemoryStream> CarvePicture(TStream& Stream, bool Png) {
  // The decoder gets a memory copy of exactly the picture's bytes, so how far it reads does not
  // matter to the position of the source. CopyFrom moves the source from Start to the end of the
  // picture.
  const int64_t Start = Stream.Position();
  const int64_t Left = Stream.Size() - Start;
  int64_t Length = 0;
  if (Png) {
    uint8_t Sig[8];
    if (Left < 8 || Stream.Read(Sig, 8) != 8 || std::memcmp(Sig, "\x89PNG\r\n\x1a\n", 8) != 0) Fail("PNG");
    Length = 8;
    for (;;) {
      uint8_t Head[8];
      // A chunk takes 12 bytes besides its data: length, type and checksum at 4 each. Only the
      // length and type are read here; the checksum is stepped over with the data.
      if (Left - Length < 12 || Stream.Read(Head, 8) != 8) Fail("PNG");
      const int64_t Data = BE32(Head);
      if (Data > 0x7FFFFFFF || Data + 12 > Left - Length) Fail("PNG");
      // After the signature Length is 8; an IHDR chunk with 13 data bytes adds 25, so the next
      // chunk is looked for at Start + 33. Since every round adds at least 12 and Length may not
      // pass Left, the loop ends.
      Length += 12 + Data;
      Stream.Seek(Start + Length, soBeginning);
      if (std::memcmp(Head + 4, "IEND", 4) == 0) break;
    }
  } else {
    uint8_t Head[6];
    if (Left < 54 || Stream.Read(Head, 6) != 6 || Head[0] != 'B' || Head[1] != 'M') Fail("BMP");
    // The file size is little-endian in bytes 2 to 5. The bytes 36 00 0C 00 give 786486, which is
    // 54 header bytes and 512 x 512 pixels of 3 bytes. The last byte is widened to 64 bits so that
    // a large size does not turn negative.
    Length = Head[2] | (Head[3] << 8) | (Head[4] << 16) | (int64_t(Head[5]) << 24);
    if (Length < 54 || Length > Left) Fail("BMP");
  }
  Stream.Seek(Start, soBeginning);
  auto Bytes = std::make_unique<TMemoryStream>();
  if (Bytes->CopyFrom(Stream, Length) != Length) Fail("Bild");
  Bytes->SetPosition(0);
  return Bytes;
}

std::unique_ptr<TPxBitmap> ReadPicture(TStream& Stream, char Version) {
  std::unique_ptr<TMemoryStream> Bytes = CarvePicture(Stream, Version > '2');
  auto Picture = std::make_unique<TPxBitmap>();
  std::unique_ptr<TRasterIO> Io = TRasterIO::CreateFromBitmap(Picture.get());
  if (Version > '2')
    Io->LoadFromStreamPNG(*Bytes);
  else
    Io->LoadFromStreamBMP(*Bytes);
  if (Io->Aborting() || Picture->IsEmpty()) Fail("Bild");
  // The stream could not hold it again: a PNG has at most a million rows and columns here.
  if (Picture->Width() > kMaxPictureSide || Picture->Height() > kMaxPictureSide) Fail("Bild zu groß");
  // Versions are compared as ASCII characters: after '9' come ':', ';', '<', '=', '>', '?', '@'
  // and then 'A'. This range is therefore the six versions '7', '8', '9', ':', ';' and '<'.
  if (Version >= '7' && Version <= '<') {
    // The alpha rows of these versions follow the picture, bottom row first.
    TDirectReader Direct(Stream);
    const int32_t Length = Direct.Int32();
    const int64_t Start = Stream.Position();
    if (Length < 0 || Length > Stream.Size() - Start) Fail("Alpha");
    TPxBitmap* Alpha = Picture->GetAlphaChannel();
    const int RowLen = Alpha->RowLen();
    {
      // The inner block ends the inflater before the seek below. Its destructor moves the stream
      // relative to the current position, so running it after that seek would leave the stream in
      // the wrong place.
      TInflateReader Z(Stream);
      std::vector<uint8_t> Row(static_cast<size_t>(RowLen));
      for (int Y = Alpha->Height() - 1; Y >= 0; --Y) {
        Z.Need(Row.data(), RowLen);
        std::memcpy(Alpha->Scanline(Y), Row.data(), static_cast<size_t>(RowLen));
      }
    }
    // The stored length of the packed alpha decides where reading goes on, not how much of it the
    // inflater used.
    Stream.Seek(Start + Length, soBeginning);
  }
  return Picture;
}

}  // namespace

// Collects the fields of one stream part.
class TVectWriter {
 public:
  // Grows as fields are appended; nothing reaches a stream until the caller writes it out, so
  // SaveObjectsToStream can compress the whole part at once.
  std::vector<uint8_t> Data;
  void Put(const void* P, size_t N) {
    const auto* B = static_cast<const uint8_t*>(P);
    Data.insert(Data.end(), B, B + N);
  }
  void Int32(int32_t V) { Put(&V, 4); }
  void Byte(uint8_t V) { Put(&V, 1); }
  void Double(double V) { Put(&V, 8); }
  void Text(const std::string& S) {
    Int32(static_cast<int32_t>(S.size()));
    Put(S.data(), S.size());
  }
  // A presence byte, then the raw structure if there is a font. The Font lambda in ReadObject
  // reads the same form, so the layout of TLogFontA is part of the file format.
  void Font(const std::optional<TLogFontA>& F) {
    Byte(F ? 1 : 0);
    if (F) Put(&*F, sizeof(TLogFontA));
  }
};

// The order and width of the fields must match what ReadObject takes for version 'R'. Records
// carry no length, so one field too many or too few shifts everything after it. A field added here
// needs a new version and a test for it in ReadObject.
void TPxVectModel::WriteRecord(TVectWriter& W, int hobj) {
  const TPxVObject& O = *GetObj(hobj);
  const int K = O.Kind;
  W.Int32(hobj);
  W.Int32(O.X1), W.Int32(O.Y1), W.Int32(O.X2), W.Int32(O.Y2);
  W.Byte(O.Kind);
  W.Byte(O.AspectRatio);
  W.Byte(O.BlendOperation);
  W.Byte(O.Shadow.Enabled);
  W.Double(O.Shadow.Radius);
  W.Int32(O.Shadow.OffsetX), W.Int32(O.Shadow.OffsetY);
  W.Int32(O.Shadow.Intensity);
  W.Byte(O.Shadow.ShadowColor.b), W.Byte(O.Shadow.ShadowColor.g), W.Byte(O.Shadow.ShadowColor.r);
  W.Text(O.Name);
  W.Int32(O.Tag);
  W.Int32(O.PenColor);
  W.Byte(O.PenStyle);
  W.Int32(O.PenWidth);
  W.Int32(O.BrushColor);
  W.Byte(O.BrushStyle);
  W.Byte(O.Style);
  W.Int32(O.Transparency);
  W.Byte(O.ImageBackground);
  W.Byte(O.TextQuality);
  W.Int32(static_cast<int32_t>(O.UserData.size()));
  W.Put(O.UserData.data(), O.UserData.size());
  // An object of kind 0 reads as a group: it has no members.
  if (K == ievkNONE) W.Int32(0);
  if (K == ievkLINELABEL) {
    W.Int32(O.LabelBrushColor);
    W.Byte(O.LabelBrushStyle), W.Byte(O.LabelPosition), W.Byte(O.LabelBorder);
  }
  if (K == ievkLINE || K == ievkLINELABEL) {
    W.Byte(O.BeginShape), W.Byte(O.EndShape);
    W.Int32(O.ShapeWidth), W.Int32(O.ShapeHeight);
  }
  if (K == ievkARC) W.Double(O.ArcStart), W.Double(O.ArcEnd);
  if (K == ievkBITMAP) {
    W.Int32(O.BitmapIndex);
    W.Byte(O.BitmapFlag);
    W.Text(O.Text);
  }
  if (IsTextKind(K)) {
    W.Byte(O.TextAlign), W.Byte(O.TextAutoSize);
    W.Text(O.Text);
    W.Font(O.Font);
    W.Int32(static_cast<int32_t>(O.CurvePoints.size()));
    // The angle is stored only together with points. Without points ReadObject keeps its preset of
    // -10.
    if (!O.CurvePoints.empty()) {
      for (const TPxVCurvePoint& P : O.CurvePoints) W.Double(P.X), W.Double(P.Y);
      W.Int32(O.CurveCharAngle);
    }
  }
  if (K == ievkMEMO) {
    W.Text(O.Text);
    W.Font(O.Font);
    // ReadObject takes the number of indices from the length of the text, so the list may be
    // stored only if it has one entry per text byte. With 5 bytes of text it reads 20 bytes; a
    // list of 4 entries is left out and the flag is 0.
    const bool Index = !O.CharFormatIndex.empty() && O.CharFormatIndex.size() == O.Text.size();
    W.Byte(Index);
    if (Index)
      for (int32_t I : O.CharFormatIndex) W.Int32(I);
    W.Int32(static_cast<int32_t>(O.CharFormats.size()));
    // Each format goes out as its raw bytes; ReadObject counts on 280 bytes per format.
    for (const TPxVCharFormat& F : O.CharFormats) W.Put(F.Bytes.data(), F.Bytes.size());
    W.Byte(O.MemoSingleFont), W.Byte(O.TextAutoSize);
    W.Int32(O.MemoLineSpacing), W.Int32(O.MemoBorderColor);
    W.Byte(O.MemoBorderStyle), W.Byte(O.TextAlign);
    W.Int32(O.MemoFixedHeight);
    W.Byte(O.MemoHasBitmap);
    if (O.MemoHasBitmap) W.Int32(O.BitmapIndex), W.Byte(O.BitmapFlag);
    for (double M : O.MemoMargins) W.Double(M);
    W.Byte(O.MemoCharBrushStyle);
  }
  W.Byte(O.TextEditable);
  if (K == ievkRULER) {
    W.Byte(O.RulerUnit), W.Byte(O.RulerKind);
    W.Font(O.Font);
  }
  if (K == ievkPOLYLINE) {
    W.Int32(static_cast<int32_t>(O.Points.size()));
    for (const TPoint& P : O.Points) W.Int32(P.X), W.Int32(P.Y);
    W.Int32(O.PointBox.MinX), W.Int32(O.PointBox.MinY), W.Int32(O.PointBox.MaxX), W.Int32(O.PointBox.MaxY);
    W.Byte(O.Closed);
  }
  if (K == ievkANGLE) {
    for (const TPoint& P : O.AnglePoints) W.Int32(P.X), W.Int32(P.Y);
    W.Font(O.Font);
  }
  // An object without a user object, or with an empty class name, gets the flag 0 and nothing
  // more. Otherwise the class name precedes the data, because ReadObject has to create the object
  // before it can load it.
  if (K == ievkUSER) {
    const std::string Class = O.UserObject ? O.UserObject->ClassName() : std::string();
    W.Byte(Class.empty() ? 0 : 1);
    if (!Class.empty()) {
      W.Text(Class);
      // Lets a user object write straight into the record. It only appends: Seek moves nothing and
      // reports the current size, so SaveToStream has to write its data in sequence and cannot go
      // back to fill in a length.
      struct TWriterStream : TStream {
        TVectWriter& Writer;
        explicit TWriterStream(TVectWriter& AWriter) : Writer(AWriter) {}
        int64_t Read(void*, int64_t) override { return 0; }
        int64_t Write(const void* Buffer, int64_t Count) override {
          Writer.Put(Buffer, static_cast<size_t>(Count));
          return Count;
        }
        int64_t Seek(int64_t, TSeekOrigin) override { return static_cast<int64_t>(Writer.Data.size()); }
      } Adapter(W);
      O.UserObject->SaveToStream(Adapter);
    }
  }
}

// Writes bare records, without the head, the picture table or compression. kNoObject stands for
// all objects in drawing order; for a handle without an object the buffer stays empty.
void TPxVectModel::WriteObject(TStream& Stream, int hobj) {
  TVectWriter W;
  if (hobj == kNoObject) {
    for (int H : FOrder) WriteRecord(W, H);
  } else if (hobj >= 0 && GetObj(hobj)) {
    WriteRecord(W, hobj);
  }
  Stream.WriteBuffer(W.Data.data(), static_cast<int64_t>(W.Data.size()));
}

void TPxVectModel::SaveObjectsToStream(TStream& Stream) {
  // Comes before the slot count and the records are written, so that the table and the BitmapIndex
  // values in the records refer to the same numbering.
  PackSharedBitmaps();
  const int64_t Start = Stream.Position();
  TVectWriter Head;
  Head.Put("IEV", 3);
  Head.Byte(kVersion);
  // Place for the total length at offset 4, filled in at the end. The head is 20 bytes: 4 for mark
  // and version, 4 for the length, 8 for the measure scale and 4 for the number of picture slots.
  Head.Int32(0);
  Head.Double(FMeasureScale);
  Head.Int32(SharedBitmapCount());
  Stream.WriteBuffer(Head.Data.data(), static_cast<int64_t>(Head.Data.size()));
  for (int I = 0; I < SharedBitmapCount(); ++I) {
    int32_t Count = FPictures[static_cast<size_t>(I)].Count;
    // The template is not saved, so its use of a picture does not count. A picture used by the
    // template alone goes from 1 to 0 and is written without its PNG; the slot itself stays, so
    // the numbers of later slots do not shift.
    if (I == FTemplate->BitmapIndex) --Count;
    Stream.WriteBuffer(&Count, 4);
    if (Count > 0) {
      std::unique_ptr<TRasterIO> Io = TRasterIO::CreateFromBitmap(FPictures[static_cast<size_t>(I)].Picture.get());
      Io->SaveToStreamPNG(Stream);
    }
  }
  TVectWriter Body;
  Body.Int32(ObjectsCount());
  for (int H : FOrder) WriteRecord(Body, H);
  // Packed is the worst-case size going in and the real size coming out of compress2, which is why
  // only Packed bytes of Out are written.
  uLongf Packed = compressBound(static_cast<uLong>(Body.Data.size()));
  std::vector<uint8_t> Out(Packed);
  if (compress2(Out.data(), &Packed, Body.Data.data(), static_cast<uLong>(Body.Data.size()), Z_DEFAULT_COMPRESSION) !=
      Z_OK)
    throw EVectStreamError("zlib");
  Stream.WriteBuffer(Out.data(), static_cast<int64_t>(Packed));
  // The end is remembered because filling in the length moves the stream back; afterwards it
  // stands behind the data again, ready for whatever the caller appends.
  const int64_t End = Stream.Position();
  const int32_t Total = static_cast<int32_t>(End - Start);
  Stream.SetPosition(Start + 4);
  Stream.WriteBuffer(&Total, 4);
  Stream.SetPosition(End);
}

int TPxVectModel::ReadObject(TVectReader& R, char V, int Depth, std::vector<TSlot>& Pictures) {
  // Starting from the template gives values to fields an older version does not have. Texts,
  // lists, font, picture and user object are cleared, so that nothing of the template's own
  // content shows up in a loaded object.
  TPxVObject O = *FTemplate;
  O.Name.clear(), O.Text.clear(), O.Font.reset(), O.CurvePoints.clear(), O.CharFormats.clear();
  O.CharFormatIndex.clear(), O.Points.clear(), O.UserData.clear(), O.UserObject.reset();
  O.PointBox = {};
  O.BitmapIndex = -1;
  O.TextEditable = true, O.MemoSingleFont = true;
  O.AspectRatio = false, O.BlendOperation = 0, O.ImageBackground = false, O.TextQuality = 0;
  O.MemoHasBitmap = false, O.BitmapFlag = 0;

  // Turns a stored picture number into a usable one. With 3 slots, 3 or -2 fails, while -1 or the
  // number of a slot without a picture gives -1, no picture.
  auto Picture = [&](int32_t Index) -> int32_t {
    if (Index < -1 || Index >= static_cast<int32_t>(Pictures.size())) Fail("Bildnummer");
    return Index >= 0 && Pictures[static_cast<size_t>(Index)].Picture ? Index : -1;
  };
  // Present says whether this version stores the font field at all. If not, no byte may be
  // consumed, not even the presence byte.
  auto Font = [&](bool Present) -> bool {
    if (!Present) return false;
    if (R.Byte() != 1) return false;
    TLogFontA F;
    R.Need(&F, sizeof(F));
    O.Font = F;
    return true;
  };

  // The handle of the saved object is read past and dropped; AddObjectRecord gives out a new one.
  if (V >= '<') R.Int32();
  O.X1 = R.Int32(), O.Y1 = R.Int32(), O.X2 = R.Int32(), O.Y2 = R.Int32();
  O.Kind = static_cast<TPxVKind>(R.Byte());
  const int K = O.Kind;
  if (V >= 'M') O.AspectRatio = R.Bool();
  // 'R' is the highest version accepted, so this covers all versions with the field. With a higher
  // version it would have to become a >= test like the others.
  if (V == 'R') O.BlendOperation = R.Byte();
  if (V >= '=') {
    O.Shadow.Enabled = R.Bool();
    O.Shadow.Radius = R.Double();
    O.Shadow.OffsetX = R.Int32(), O.Shadow.OffsetY = R.Int32();
    O.Shadow.Intensity = 100, O.Shadow.ShadowColor = {};
    if (V >= 'O') {
      O.Shadow.Intensity = R.Int32();
      O.Shadow.ShadowColor.b = R.Byte(), O.Shadow.ShadowColor.g = R.Byte(), O.Shadow.ShadowColor.r = R.Byte();
    }
  } else {
    O.Shadow = {false, 3.0, 2, 2, 100, {}};
  }
  O.Name = R.Text();
  O.Tag = R.Int32();
  O.PenColor = R.Int32();
  O.PenStyle = R.Byte();
  O.PenWidth = R.Int32();
  O.BrushColor = R.Int32();
  O.BrushStyle = R.Byte();
  O.Style = R.Byte();
  O.Transparency = V >= '=' ? R.Int32() : 255;
  if (V >= '@') O.ImageBackground = R.Bool();
  if (V >= 'Q') O.TextQuality = R.Byte();
  if (V >= 'I') O.UserData = R.Bytes(R.Int32());
  int32_t Members = 0;
  if (K == ievkNONE) {
    // The member count stands in the middle of the group's record; the members themselves follow
    // after its last field and are read at the end of this method.
    Members = R.Int32();
    if (Members < 0) Fail("Gruppe");
  }
  if (K == ievkLINELABEL) {
    O.LabelBrushColor = R.Int32();
    O.LabelBrushStyle = R.Byte(), O.LabelPosition = R.Byte();
    if (V >= 'P') O.LabelBorder = R.Byte();
  }
  if (K == ievkLINE || K == ievkLINELABEL) {
    O.BeginShape = R.Byte(), O.EndShape = R.Byte();
    O.ShapeWidth = R.Int32(), O.ShapeHeight = R.Int32();
  }
  if (K == ievkARC) O.ArcStart = R.Double(), O.ArcEnd = R.Double();
  if (K == ievkBITMAP) {
    O.BitmapIndex = Picture(R.Int32());
    if (V >= 'B') O.BitmapFlag = R.Byte();
    if (V >= 'F') O.Text = R.Text();
  }
  if (IsTextKind(K)) {
    if (V >= '4') O.TextAlign = R.Byte();
    if (V >= '9') O.TextAutoSize = R.Bool();
    O.Text = R.Text();
    Font(true);
    O.CurveCharAngle = -10;
    if (V >= '?') {
      const int32_t C = R.Int32();
      // Records checks the count and reads its 16 bytes per point, two doubles, before CurvePoints
      // is resized, so the resize is backed by data that exists. The memcpy relies on
      // TPxVCurvePoint being just these two doubles.
      const std::vector<uint8_t> B = R.Records(C, 16);
      O.CurvePoints.resize(static_cast<size_t>(C));
      if (C > 0) std::memcpy(O.CurvePoints.data(), B.data(), B.size());
      if (C > 0) O.CurveCharAngle = R.Int32();
    }
  }
  if (K == ievkMEMO) {
    O.Text = R.Text();
    Font(true);
    // Before 'C' the index list is stored without a flag. The order of the test matters: for those
    // versions no byte may be read here, as it would already belong to the list.
    if (V < 'C' || R.Byte() == 1) {
      const std::vector<uint8_t> B = R.Records(static_cast<int32_t>(O.Text.size()), 4);
      O.CharFormatIndex.resize(O.Text.size());
      if (!B.empty()) std::memcpy(O.CharFormatIndex.data(), B.data(), B.size());
    }
    const int32_t F = R.Int32();
    const std::vector<uint8_t> B = R.Records(F, 280);
    O.CharFormats.resize(static_cast<size_t>(F));
    for (int32_t I = 0; I < F; ++I)
      std::memcpy(O.CharFormats[static_cast<size_t>(I)].Bytes.data(), B.data() + I * 280, 280);
    O.MemoSingleFont = R.Bool(), O.TextAutoSize = R.Bool();
    O.MemoLineSpacing = R.Int32(), O.MemoBorderColor = R.Int32();
    O.MemoBorderStyle = R.Byte(), O.TextAlign = R.Byte();
    O.MemoFixedHeight = R.Int32();
    if (V >= 'I') O.MemoHasBitmap = R.Bool();
    // Before 'I' the flag is not in the stream and still has the false set at the top, so no
    // picture number is read.
    if (O.MemoHasBitmap) {
      O.BitmapIndex = Picture(R.Int32());
      if (V >= 'B') O.BitmapFlag = R.Byte();
    }
    O.MemoMargins = {};
    if (V >= 'H')
      for (double& M : O.MemoMargins) M = R.Double();
    O.MemoCharBrushStyle = V >= 'L' ? R.Byte() : static_cast<uint8_t>(bsSolid);
  }
  O.TextEditable = V >= 'J' ? R.Bool() : true;
  // Rulers and angles without a font of their own get the template's in Arial.
  auto DefaultFont = [&](int Height) {
    TLogFontA F = FTemplate->Font ? *FTemplate->Font : TLogFontA{};
    F.lfHeight = Height;
    SetFaceName(F, "Arial");
    O.Font = F;
  };
  if (K == ievkRULER) {
    O.RulerUnit = FMUnit, O.RulerKind = 2;
    bool HasFont = false;
    if (V >= '5') {
      O.RulerUnit = R.Byte(), O.RulerKind = R.Byte();
      // Versions '5' to '@' store unit and kind but no font, so HasFont stays false and the
      // default font is set below.
      HasFont = Font(V >= 'A');
    }
    if (!HasFont) DefaultFont(12);
  }
  if (K == ievkPOLYLINE) {
    if (V >= '8') {
      const int32_t P = R.Int32();
      const std::vector<uint8_t> B = R.Records(P, 8);
      O.Points.resize(static_cast<size_t>(P));
      if (P > 0) std::memcpy(O.Points.data(), B.data(), B.size());
      O.PointBox.MinX = R.Int32(), O.PointBox.MinY = R.Int32();
      O.PointBox.MaxX = R.Int32(), O.PointBox.MaxY = R.Int32();
      O.Closed = V >= ';' ? R.Bool() : false;
    }
  }
  if (K == ievkANGLE) {
    if (V >= ':') {
      for (TPoint& P : O.AnglePoints) P.X = R.Int32(), P.Y = R.Int32();
    } else {
      // Before ':' an angle has no points in the stream; the marker in X stands in for them.
      for (TPoint& P : O.AnglePoints) P = {kUnplaced, 0};
    }
    if (!Font(V >= 'K')) DefaultFont(10);
  }
  // The version is tested first so that Byte is not called for a stream without the flag.
  if (K == ievkUSER && V >= 'N' && R.Byte() == 1) {
    const std::string Class = R.Text();
    std::unique_ptr<TPxVUserObject> User = CreateUserObject(Class);
    // Its data has no length: an unknown class cannot be skipped.
    if (!User) Fail("unbekannte Objektklasse");
    // Owner and Init come before LoadFromStream, so the object is set up when its data arrives.
    // The owner at this point is the staging model; LoadObjectsFromStream then carries the record
    // over into the real one.
    User->SetOwner(this);
    User->Init();
    // Reads go directly to ReadSome and may return less than asked for, at most 64 KB from the
    // inflater. Seek does not move, so LoadFromStream has to take exactly the bytes SaveToStream
    // wrote, in sequence.
    struct TReaderStream : TStream {
      TVectReader& Reader;
      explicit TReaderStream(TVectReader& AReader) : Reader(AReader) {}
      int64_t Read(void* Buffer, int64_t Count) override { return Reader.ReadSome(Buffer, Count); }
      int64_t Write(const void*, int64_t) override { return 0; }
      int64_t Seek(int64_t, TSeekOrigin) override { return 0; }
    } Adapter(R);
    User->LoadFromStream(Adapter);
    O.UserObject = std::move(User);
  }
  // A group is dissolved: its own record is read but not added, and its members become objects of
  // this model. Top-level records have depth 0, so 16 nested groups pass and a seventeenth fails.
  // The member count needs no upper limit, as each member consumes bytes and a false count ends in
  // Need.
  if (K == ievkNONE) {
    if (Depth >= kMaxGroupDepth) Fail("Gruppen zu tief");
    for (int32_t I = 0; I < Members; ++I) ReadObject(R, V, Depth + 1, Pictures);
    return kNoObject2;
  }
  // The staging table's slots are this model's own while reading.
  std::vector<uint8_t> Data = std::move(O.UserData);
  const int H = AddObjectRecord(O);
  FObjects[static_cast<size_t>(H)]->UserData = std::move(Data);
  return H;
}

bool TPxVectModel::LoadObjectsFromStream(TStream& Stream) {
  uint8_t Head[4];
  if (Stream.Read(Head, 4) != 4) return false;
  // A stream that does not begin with a known head gives false; damage found after that throws
  // EVectStreamError. Both happen before the current objects are touched.
  if (std::memcmp(Head, "IEV", 3) != 0 || Head[3] < '1' || Head[3] > 'R') return false;
  const char V = static_cast<char>(Head[3]);

  // Everything is read into a staging layer first; only a whole load
  // replaces this layer's objects.
  TPxVectModel Staging;
  *Staging.FTemplate = *FTemplate;
  // The template's picture number refers to this model's table, not to the one being read, so it
  // must not come along.
  Staging.FTemplate->BitmapIndex = -1;
  Staging.FTemplate->UserObject.reset();
  // Rulers from versions before '5' have no unit of their own and take it from the model that
  // reads them.
  Staging.FMUnit = FMUnit;
  TDirectReader Direct(Stream);
  // The total length is read past and not used; the end follows from the content.
  Direct.Int32();
  const double Scale = V == '1' ? static_cast<double>(Direct.Int32()) : Direct.Double();
  const int32_t Slots = Direct.Int32();
  // Each slot takes at least the 4 bytes of its count, so 40 remaining bytes allow at most 10
  // slots. This is checked before the table is allocated.
  if (Slots < 0 || Slots > (Stream.Size() - Stream.Position()) / 4) Fail("Bildtabelle");
  Staging.FPictures.resize(static_cast<size_t>(Slots));
  // The stored count only tells whether a picture follows. A slot with 0 stays empty but keeps its
  // number.
  for (int32_t I = 0; I < Slots; ++I)
    if (Direct.Int32() > 0) Staging.FPictures[static_cast<size_t>(I)].Picture = ReadPicture(Stream, V);
  {
    TInflateReader Z(Stream);
    const int32_t Count = Z.Int32();
    if (Count < 0) Fail("Objektzahl");
    for (int32_t I = 0; I < Count; ++I) Staging.ReadObject(Z, V, 0, Staging.FPictures);
  }

  FSuspendUndo = true;
  RemoveAllObjects();
  FSuspendUndo = false;
  const bool Share = FShareBitmaps;
  // Switched on for the copying alone and put back to the previous value after the loop, so
  // loading does not change the setting.
  FShareBitmaps = true;
  // Going through FOrder rather than FObjects adds the objects in their drawing order.
  for (int H : Staging.FOrder) {
    TPxVObject& Source = *Staging.FObjects[static_cast<size_t>(H)];
    const int New = AddObjectRecord(Source, &Staging);
    FObjects[static_cast<size_t>(New)]->UserData = std::move(Source.UserData);
  }
  FShareBitmaps = Share;
  SetMeasureScale(Scale);
  if (OnUpdate) OnUpdate();
  return true;
}

bool TPxVectModel::LoadObjectsFromFile(const std::string& FileName) {
  if (FileName.empty()) return false;
  TPxWideFileStream File(FileName, fmOpenRead | fmShareDenyWrite);
  return LoadObjectsFromStream(File);
}

void TPxVectModel::SaveLayersAndObjectsToStream(TStream& Stream, int LayerIndex) {
  const int64_t Start = Stream.Position();
  const int32_t Zero = 0;
  Stream.WriteBuffer(&Zero, 4);
  if (FLayerHost) FLayerHost->SaveLayersToStream(Stream, LayerIndex);
  const int64_t At = Stream.Position();
  // The offset counts from Start, not from the beginning of the stream, so the data can be
  // embedded anywhere. With 1000 bytes of layers it is 1004; without a layer host it is 4.
  const int32_t Offset = static_cast<int32_t>(At - Start);
  Stream.SetPosition(Start);
  Stream.WriteBuffer(&Offset, 4);
  Stream.SetPosition(At);
  SaveObjectsToStream(Stream);
}

bool TPxVectModel::LoadLayersAndObjectsFromStream(TStream& Stream) {
  const int64_t Start = Stream.Position();
  int32_t Offset = 0;
  if (Stream.Read(&Offset, 4) != 4) return false;
  // Less than 4 would point into the offset field itself. An offset equal to the remaining size
  // passes and then fails at the head of the object part.
  if (Offset < 4 || Offset > Stream.Size() - Start) return false;
  if (FLayerHost && !FLayerHost->LoadLayersFromStream(Stream)) return false;
  // The position comes from the offset, not from where the layer host stopped. That also skips the
  // layers when there is no host.
  Stream.SetPosition(Start + Offset);
  return LoadObjectsFromStream(Stream);
}

bool TPxVectModel::LoadLayersAndObjectsFromFile(const std::string& FileName) {
  if (FileName.empty()) return false;
  TPxWideFileStream File(FileName, fmOpenRead | fmShareDenyWrite);
  return LoadLayersAndObjectsFromStream(File);
}

bool TPxVectModel::IsVectorObjectsStream(TStream& Stream) {
  // The qualification is needed: without it the name would find this member function, which would
  // call itself.
  return vindral::IsVectorObjectsStream(Stream);
}

bool TPxVectModel::IsLayersAndObjectsStream(TStream& Stream) {
  return vindral::IsLayersAndObjectsStream(Stream);
}

}  // namespace vindral
