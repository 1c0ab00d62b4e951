// The object stream: exact bytes, round trips of every kind, shared
// pictures, the older versions (fixtures from make_old_streams.py), the
// probes and the damaged streams a reader must refuse.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "app/vector/PxVectModel.h"
#include "platform/rtl/Streams.h"

using namespace vindral;

namespace {

// A 3 by 2 picture whose first channel is Shade while the other two encode the column and row: the
// pixel at (2, 1) is {Shade, 2 * 40, 1 * 90}, that is {Shade, 80, 90}. Both products fit a byte,
// so a test can tell a misplaced pixel from a wrong picture.
std::unique_ptr<TPxBitmap> Picture(uint8_t Shade) {
  auto B = std::make_unique<TPxBitmap>(3, 2, px24RGB);
  for (int Y = 0; Y < 2; ++Y)
    for (int X = 0; X < 3; ++X) B->SetRGB(X, Y, TRGB{Shade, uint8_t(X * 40), uint8_t(Y * 90)});
  return B;
}

// Gives the whole object stream as a string, so that tests can compare it, cut it short or look
// into it by byte offset.
std::string Saved(TPxVectModel& Model) {
  TBytesStream S;
  Model.SaveObjectsToStream(S);
  return S.Bytes();
}

// Unpacks one complete zlib block of at most 1 MiB. Damaged data or a larger result gives "<bad>"
// instead of an exception, which then fails the caller's comparison.
std::string Inflate(const std::string& Packed) {
  std::string Out(1 << 20, '\0');
  // Len goes in as the room available and comes back as the real length, which the resize below
  // relies on.
  uLongf Len = static_cast<uLongf>(Out.size());
  if (uncompress(reinterpret_cast<Bytef*>(Out.data()), &Len, reinterpret_cast<const Bytef*>(Packed.data()),
                 static_cast<uLong>(Packed.size())) != Z_OK)
    return "<bad>";
  Out.resize(Len);
  return Out;
}

// A file that cannot be opened gives an empty string and no error, so a missing fixture shows only
// when the caller's load fails.
std::string FileBytes(const std::string& Path) {
  std::ifstream F(Path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(F)), std::istreambuf_iterator<char>());
}

// VINDRAL_TEST_SOURCE_DIR has to be defined by the build as a string literal; the fixtures are
// looked up in the data folder beneath it.
std::string DataPath(const std::string& Name) {
  return std::string(VINDRAL_TEST_SOURCE_DIR) + "/data/" + Name;
}

// Sets the kind before the rectangle and returns the handle. In a new model the handles count up
// from 0, which the tests use when they address objects by number.
int Add(TPxVectModel& M, TPxVKind Kind, int X1, int Y1, int X2, int Y2) {
  const int H = M.AddNewObject();
  M.SetObjKind(H, Kind);
  M.SetObjRect(H, X1, Y1, X2, Y2);
  return H;
}

}  // namespace

// Pins the fixed start of the stream byte by byte: 4 bytes of signature, 4 of total size, 8 of
// scale, 4 of slot count and 4 of use count, 24 in all, followed by the zlib part. The numbers are
// compared in the machine's own byte order.
TEST(VectStream, EmptyLayerHasExactBytes) {
  TPxVectModel M;
  auto Icon = Picture(7);
  // A picture on the template takes a slot although no object shows it. This gives the case of one
  // slot with a use count of 0.
  M.SetObjBitmap(kTemplateObject, Icon.get());
  const std::string B = Saved(M);
  std::string Head("IEVR", 4);
  // The size field covers the complete stream, header and packed records together, so it can only
  // be taken from the finished bytes.
  const int32_t Size = static_cast<int32_t>(B.size());
  Head.append(reinterpret_cast<const char*>(&Size), 4);
  const double Scale = 1.0;
  Head.append(reinterpret_cast<const char*>(&Scale), 8);
  // The explicit length is needed because the literal contains zeros, at which a plain C string
  // would end.
  Head.append("\x01\0\0\0\0\0\0\0", 8);  // one slot, count 0 (the template's): no PNG
  ASSERT_GT(B.size(), Head.size());
  EXPECT_EQ(B.substr(0, Head.size()), Head);
  // With no objects the unpacked records are nothing but the 32-bit object count, 0.
  EXPECT_EQ(Inflate(B.substr(Head.size())), std::string(4, '\0'));
  EXPECT_EQ(static_cast<unsigned char>(B[Head.size()]), 0x78);  // zlib header, default level
}

// Gives one object of each kind values that depend on K or are set explicitly, then saves, loads
// and saves again. Equal bytes show that what the writer stores survives the reader; the single
// checks afterwards also cover fields that both saves could have dropped alike.
TEST(VectStream, EveryKindRoundTrips) {
  TPxVectModel M;
  auto Pic = Picture(50);
  // The kinds start at 1 and the handles at 0, so the object of kind K has handle K - 1. The
  // lookups after loading depend on this.
  for (int K = ievkLINE; K <= ievkUSER; ++K) {
    const int H = Add(M, static_cast<TPxVKind>(K), 10 * K, 5, 10 * K + 30, 45);
    TPxVObject& O = *M.GetObj(H);
    O.Name = "Objekt \xe4" + std::to_string(K);
    O.Tag = K * 3;
    O.PenColor = 0x102030 + K;
    O.PenWidth = K;
    O.Transparency = 100 + K;
    O.Shadow = {true, 2.5, -3, 4, 60, TRGB{1, 2, 3}};
    O.UserData = {uint8_t(K), 9, 8};
    O.BlendOperation = uint8_t(K);
    O.AspectRatio = K % 2;
    O.Text = "Text\n" + std::to_string(K);
    O.BeginShape = 1, O.EndShape = 2, O.ShapeWidth = 7, O.ShapeHeight = 13;
    O.LabelBorder = 3, O.LabelPosition = 0;
    O.ArcStart = 0.5, O.ArcEnd = 2.0;
    O.CurvePoints = {{0, 0}, {0.5, 1}};
    O.CurveCharAngle = 300;
    O.MemoMargins = {1, 2, 3, 4};
    O.MemoHasBitmap = K == ievkMEMO;
    O.RulerUnit = ieuCENTIMETERS, O.RulerKind = 0;
    O.AnglePoints = {TPoint{1, 2}, TPoint{3, 4}, TPoint{5, 6}};
    O.TextEditable = false;
    if (K == ievkMEMO) {
      O.CharFormats.resize(2);
      O.CharFormats[1].SetFontName("Liberation Serif");
      // One format index for each byte of the text, so it must be sized after Text is set. Index 1
      // picks the second of the two formats, the one with the changed font name.
      O.CharFormatIndex.assign(O.Text.size(), 1);
    }
    // Both kinds get the same bitmap pointer, so the model should keep one shared picture for the
    // two objects.
    if (K == ievkBITMAP || K == ievkMEMO) M.SetObjBitmap(H, Pic.get());
    if (K == ievkPOLYLINE) {
      // Starts from an empty list so that exactly the two points added here are stored.
      O.Points.clear();
      M.AddPolylinePoint(H, 0, 0);
      M.AddPolylinePoint(H, 9, 4);
      O.Closed = true;
    }
  }
  const std::string First = Saved(M);
  TBytesStream In(First);
  TPxVectModel Back;
  ASSERT_TRUE(Back.LoadObjectsFromStream(In));
  ASSERT_EQ(Back.ObjectsCount(), ievkUSER);
  EXPECT_EQ(Saved(Back), First);
  const TPxVObject& Memo = *Back.GetObj(ievkMEMO - 1);
  EXPECT_EQ(Memo.CharFormats[1].FontName(), "Liberation Serif");
  EXPECT_EQ(Memo.MemoMargins[3], 4.0);
  // The literal is split because a hex escape takes every hex digit that follows: written
  // together, the 1 would become part of the character code.
  EXPECT_EQ(Back.GetObj(0)->Name,
            "Objekt \xe4"
            "1");
  EXPECT_EQ(Back.GetObj(0)->UserData, (std::vector<uint8_t>{1, 9, 8}));
  EXPECT_EQ(Back.GetObj(ievkBITMAP - 1)->BitmapIndex, Memo.BitmapIndex);  // one picture for both
}

// Two objects with the same picture must produce a single PNG with a use count of 2, and share one
// slot again after loading.
TEST(VectStream, SharedPictureIsWrittenOnce) {
  TPxVectModel M;
  auto Pic = Picture(90);
  for (int I = 0; I < 2; ++I) M.SetObjBitmap(Add(M, ievkBITMAP, I * 10, 0, I * 10 + 9, 9), Pic.get());
  ASSERT_EQ(M.SharedBitmapCount(), 1);
  const std::string B = Saved(M);
  int32_t Slots, Count;
  // The slot count lies behind signature, size and scale (4 + 4 + 8 = 16) and the use count of the
  // first slot at 20, so the PNG must begin at 24.
  std::memcpy(&Slots, B.data() + 16, 4);
  std::memcpy(&Count, B.data() + 20, 4);
  EXPECT_EQ(Slots, 1);
  EXPECT_EQ(Count, 2);
  EXPECT_EQ(B.find("\x89PNG"), 24u);
  // Searching from 25 steps over the signature found at 24, so a hit here would mean a second copy
  // of the picture.
  EXPECT_EQ(B.find("\x89PNG", 25), std::string::npos);
  // A PNG ends with its IEND chunk: the 4 letters of the type and a 4-byte checksum, hence 8 bytes
  // from the start of the name.
  const size_t End = B.find("IEND") + 8;

  // The carved PNG is a valid file of its own, the rest plain zlib.
  const std::string Dir = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
  const std::string Png = Dir + "/carved.png", Zpart = Dir + "/part.z";
  // The temporary stream object is destroyed at the end of the statement, which flushes and closes
  // the file before the external tools open it.
  std::ofstream(Png, std::ios::binary) << B.substr(24, End - 24);
  std::ofstream(Zpart, std::ios::binary) << B.substr(End);
  // pngcheck is optional and its check is skipped when it is not installed, whereas the Python
  // check below always runs.
  if (std::system("command -v pngcheck >/dev/null") == 0) {
    EXPECT_EQ(std::system(("pngcheck -q " + Png).c_str()), 0);
  }
  // Unpacks the rest with an independent zlib reader and tests that it begins with the object
  // count 2 as a little-endian 32-bit number.
  const std::string Py =
      "/usr/bin/python3 -c \"import sys,zlib; d=zlib.decompress(open(sys.argv[1],'rb').read()); "
      "sys.exit(0 if d[:4]==bytes([2,0,0,0]) else 1)\" " +
      Zpart;
  EXPECT_EQ(std::system(Py.c_str()), 0);

  TBytesStream In(B);
  TPxVectModel Back;
  ASSERT_TRUE(Back.LoadObjectsFromStream(In));
  EXPECT_EQ(Back.GetObj(0)->BitmapIndex, Back.GetObj(1)->BitmapIndex);
  EXPECT_EQ(Back.SharedBitmapRefs(Back.GetObj(0)->BitmapIndex), 2);
  // Column 2 and row 1 of Picture(90) give 2 * 40 = 80 and 1 * 90 = 90.
  EXPECT_EQ(Back.GetSharedBitmap(Back.GetObj(0)->BitmapIndex)->GetRGB(2, 1), (TRGB{90, 80, 90}));
}

// Loads one fixture for each selected version and checks the stored values as well as the defaults
// for fields which that version lacks. Changing a loader default can therefore break a block here
// even though current streams still round trip.
TEST(VectStream, OldVersionsLoadWithTheirDefaults) {
  // The version character is turned into its hex code for the file name: '1' gives
  // oldstream_31.iev, '>' gives oldstream_3e.iev and 'J' gives oldstream_4a.iev. This keeps
  // characters such as '>' out of file names.
  auto Load = [](char Version, TPxVectModel& M) {
    char Name[32];
    std::snprintf(Name, sizeof(Name), "oldstream_%02x.iev", Version);
    TBytesStream In(FileBytes(DataPath(Name)));
    return M.LoadObjectsFromStream(In);
  };
  {
    SCOPED_TRACE("version 1: Int32 scale, BMP picture, no shadow, no ruler block");
    TPxVectModel M;
    ASSERT_TRUE(Load('1', M));
    ASSERT_EQ(M.ObjectsCount(), 7);
    EXPECT_EQ(M.MeasureScale(), 3.0);
    const TPxVObject& Box = *M.GetObj(0);
    EXPECT_EQ((TRect{Box.X1, Box.Y1, Box.X2, Box.Y2}), (TRect{10, 20, 30, 40}));  // ordered
    EXPECT_EQ(Box.Name, "Kasten");
    EXPECT_EQ(Box.Transparency, 255);
    EXPECT_FALSE(Box.Shadow.Enabled);
    EXPECT_EQ(Box.Shadow.OffsetX, 2);
    EXPECT_EQ(Box.Shadow.Intensity, 100);
    EXPECT_TRUE(Box.TextEditable);
    const TPxVObject& Line = *M.GetObj(1);
    EXPECT_EQ((TPoint{Line.X1, Line.Y1}), (TPoint{5, 6}));  // a line keeps its ends
    EXPECT_EQ(Line.ShapeHeight, 22);
    TPxBitmap* Pic = M.GetSharedBitmap(M.GetObj(2)->BitmapIndex);
    ASSERT_TRUE(Pic);
    EXPECT_EQ(Pic->GetRGB(1, 1), (TRGB{10, 20, 30}));
    EXPECT_EQ(M.GetObj(2)->BitmapFlag, 0);
    EXPECT_EQ(M.GetObj(3)->Text,
              "Gr\xf6\xdf"
              "e");
    EXPECT_EQ(M.GetObj(3)->TextAlign, 0);
    EXPECT_TRUE(M.GetObj(3)->CurvePoints.empty());
    const TPxVObject& Ruler = *M.GetObj(4);
    EXPECT_EQ(Ruler.RulerKind, 2);
    EXPECT_EQ(Ruler.Font->lfHeight, 12);
    EXPECT_EQ(FaceName(*Ruler.Font), "Arial");
    EXPECT_TRUE(M.GetObj(5)->Points.empty());
    // An angle without stored points must come out as unplaced, not as points at 0, 0.
    EXPECT_EQ(M.GetObj(6)->AnglePoints[0].X, kUnplaced);
    EXPECT_EQ(M.GetObj(6)->Font->lfHeight, 10);
  }
  {
    SCOPED_TRACE("version 6: PNG without alpha, ruler block without font");
    TPxVectModel M;
    ASSERT_TRUE(Load('6', M));
    ASSERT_EQ(M.ObjectsCount(), 4);
    EXPECT_EQ(M.MeasureScale(), 2.5);
    TPxBitmap* Pic = M.GetSharedBitmap(M.GetObj(0)->BitmapIndex);
    ASSERT_TRUE(Pic);
    EXPECT_FALSE(Pic->HasAlphaChannel());
    EXPECT_EQ(M.GetObj(1)->TextAlign, 2);
    EXPECT_FALSE(M.GetObj(1)->TextAutoSize);
    EXPECT_EQ(M.GetObj(2)->RulerUnit, ieuCENTIMETERS);
    EXPECT_EQ(M.GetObj(2)->RulerKind, 1);
    EXPECT_EQ(FaceName(*M.GetObj(2)->Font), "Arial");
    EXPECT_TRUE(M.GetObj(3)->Points.empty());
  }
  {
    SCOPED_TRACE("version 8: an alpha block after the PNG, polyline points without Closed");
    TPxVectModel M;
    ASSERT_TRUE(Load('8', M));
    TPxBitmap* Pic = M.GetSharedBitmap(M.GetObj(0)->BitmapIndex);
    // Both conditions stand in one assertion because the lines below dereference the picture and
    // its alpha channel.
    ASSERT_TRUE(Pic && Pic->HasAlphaChannel());
    EXPECT_EQ(Pic->GetAlphaChannel()->GetByte(0, 1), 255);  // the first row stored is the bottom one
    EXPECT_EQ(Pic->GetAlphaChannel()->GetByte(1, 1), 128);
    EXPECT_EQ(Pic->GetAlphaChannel()->GetByte(1, 0), 64);
    EXPECT_EQ(M.GetObj(1)->Points.size(), 3u);
    EXPECT_EQ(M.GetObj(1)->PointBox.MaxX, 20);
    EXPECT_FALSE(M.GetObj(1)->Closed);
  }
  {
    SCOPED_TRACE("version >: shadow without colour, no text curve, angle without font");
    TPxVectModel M;
    ASSERT_TRUE(Load('>', M));
    ASSERT_EQ(M.ObjectsCount(), 4);
    const TPxVObject& T = *M.GetObj(0);
    EXPECT_TRUE(T.Shadow.Enabled);
    EXPECT_EQ(T.Shadow.Radius, 4.5);
    EXPECT_EQ(T.Shadow.Intensity, 100);
    EXPECT_EQ(T.Transparency, 200);
    EXPECT_TRUE(T.CurvePoints.empty());
    EXPECT_EQ(T.CurveCharAngle, -10);
    EXPECT_TRUE(T.TextAutoSize);
    EXPECT_EQ(M.GetObj(1)->AnglePoints[2], (TPoint{10, 10}));
    EXPECT_EQ(M.GetObj(1)->Font->lfHeight, 10);
    EXPECT_TRUE(M.GetObj(2)->Closed);
  }
  {
    SCOPED_TRACE("version A: ruler font flag 0, curved text, image background");
    TPxVectModel M;
    ASSERT_TRUE(Load('A', M));
    ASSERT_EQ(M.ObjectsCount(), 3);
    EXPECT_EQ(M.GetObj(0)->Font->lfHeight, 12);
    EXPECT_EQ(FaceName(*M.GetObj(0)->Font), "Arial");
    EXPECT_EQ(M.GetObj(1)->CurvePoints.size(), 3u);
    EXPECT_EQ(M.GetObj(1)->CurveCharAngle, 450);
    EXPECT_TRUE(M.GetObj(2)->ImageBackground);
  }
  {
    SCOPED_TRACE("version J: angle without font, memo with picture and user data, ruler font");
    TPxVectModel M;
    ASSERT_TRUE(Load('J', M));
    ASSERT_EQ(M.ObjectsCount(), 3);
    EXPECT_EQ(M.GetObj(0)->Font->lfHeight, 10);
    EXPECT_EQ(FaceName(*M.GetObj(0)->Font), "Arial");
    const TPxVObject& Memo = *M.GetObj(1);
    EXPECT_TRUE(Memo.MemoHasBitmap);
    EXPECT_TRUE(M.GetSharedBitmap(Memo.BitmapIndex));
    EXPECT_EQ(Memo.MemoMargins[0], 10.0);
    EXPECT_EQ(Memo.MemoCharBrushStyle, bsSolid);
    EXPECT_EQ(Memo.MemoBorderColor, 0x123456);
    EXPECT_EQ(Memo.TextAlign, 3);
    EXPECT_EQ(Memo.CharFormatIndex.size(), 2u);
    EXPECT_EQ(Memo.UserData, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_FALSE(Memo.TextEditable);
    EXPECT_EQ(FaceName(*M.GetObj(2)->Font), "Ruler Face");
  }
}

// The probes only look: they must tell a known header from a foreign one and leave the position at
// 0, so that the caller can pass the same stream on to a loader.
TEST(VectStream, ProbesRecogniseTheHeaders) {
  struct {
    std::string Bytes;
    // The cases sit on the edges of the accepted versions: '1' and 'R' pass, while their
    // neighbours '0' and 'S' do not. "IE" is shorter than a signature and must be refused as well.
    bool Objects;
  } Cases[] = {{"IEV1", true}, {"IEVR....", true}, {"IEVS", false}, {"IEV0", false}, {"IEX1", false}, {"IE", false}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Bytes);
    TBytesStream S(C.Bytes);
    S.SetPosition(0);
    EXPECT_EQ(TPxVectModel::IsVectorObjectsStream(S), C.Objects);
    EXPECT_EQ(S.Position(), 0);
  }
  // Layers and objects: the offset, a layers header after it, objects there.
  auto Combined = [](int32_t Offset, const std::string& Layers, const std::string& Objects) {
    // The offset counts from the start of the combined stream, so its own 4 bytes are included.
    std::string B(reinterpret_cast<const char*>(&Offset), 4);
    return B + Layers + Objects;
  };
  std::string Layers = "RASTERLAYERS";
  Layers += '\x01';
  // With the 12 letters and the single byte before it, this makes a layers part of 12 + 1 + 12 =
  // 25 bytes. The objects therefore start at 4 + 25 = 29, the offset used in the matching case.
  Layers += std::string("\x01\0\0\0\0\0\0\0\0\0\0\0", 12);
  struct {
    std::string Bytes;
    // Each failing pair differs from the good one in one respect: the objects signature, an offset
    // of 400 past the end of the 33 bytes, or the last letter of the layers name with the length
    // unchanged.
    bool Both;
  } Pairs[] = {{Combined(4 + 25, Layers, "IEVR"), true},
               {Combined(4 + 25, Layers, "IEVS"), false},
               {Combined(400, Layers, "IEVR"), false},
               {Combined(4 + 25, "RASTERLAYERX" + Layers.substr(12), "IEVR"), false}};
  TPxVectModel M;
  for (const auto& C : Pairs) {
    TBytesStream S(C.Bytes);
    S.SetPosition(0);
    EXPECT_EQ(M.IsLayersAndObjectsStream(S), C.Both);
    EXPECT_EQ(S.Position(), 0);
  }
}

// Each damaged stream must raise EVectStreamError and leave the object already in the model
// untouched, so a loader may not clear or fill the model before everything has been read. A
// foreign signature is different: it returns false without an exception.
TEST(VectStream, DamagedStreamsFailAndKeepTheLayer) {
  TPxVectModel Source;
  for (int K : {ievkBOX, ievkTEXT, ievkMEMO, ievkPOLYLINE}) Add(Source, static_cast<TPxVKind>(K), 0, 0, 20, 20);
  Source.GetObj(3)->Points = {{0, 0}, {5, 5}};
  const std::string Good = Saved(Source);

  // Raw record bytes behind a valid header, for lengths and counts no file pays for.
  auto WithRecords = [](const std::string& Records) {
    // The unpacked records begin with the object count, so the reader expects one top-level
    // record.
    const int32_t Count = 1;
    std::string Body = std::string(reinterpret_cast<const char*>(&Count), 4) + Records;
    // compress needs the worst-case room up front and reports the real length in Len, to which the
    // string is then cut.
    uLongf Len = compressBound(static_cast<uLong>(Body.size()));
    std::string Packed(Len, '\0');
    compress(reinterpret_cast<Bytef*>(Packed.data()), &Len, reinterpret_cast<const Bytef*>(Body.data()),
             static_cast<uLong>(Body.size()));
    Packed.resize(Len);
    // Size field 0, scale 1 and no picture slots make a header of 20 bytes, after which the packed
    // records follow directly.
    std::string Head("IEVR\0\0\0\0", 8);
    const double One = 1;
    Head.append(reinterpret_cast<const char*>(&One), 8);
    Head.append(4, '\0');
    return Head + Packed;
  };
  auto I32 = [](int32_t V) { return std::string(reinterpret_cast<const char*>(&V), 4); };
  // One box record up to its name length.
  auto BoxUpToName = [&](int Kind) {
    // Stops just before the name length, so that each case can append a length of its own, valid
    // or not.
    std::string R = I32(1) + I32(0) + I32(0) + I32(9) + I32(9) + std::string(1, char(Kind));
    R += std::string(3, '\0') + std::string(8, '\0') + I32(0) + I32(0) + I32(100) + std::string(3, '\0');
    return R;
  };
  // Every record announces one member, which makes the following record its child: 40 records give
  // 40 levels. The innermost one announces a member that never comes, so the reader has to stop at
  // the depth before it runs out of data.
  std::string Nested;
  for (int I = 0; I < 40; ++I) {
    // name, tag, pen colour, pen style, width, brush colour, brush style, style,
    // transparency, image background, text quality, user data, one member, editable
    Nested += BoxUpToName(0) + I32(0) + I32(0) + I32(0) + std::string(1, '\0') + I32(1) + I32(0) +
              std::string("\0\x0f", 2) + I32(255) + std::string(2, '\0') + I32(0) + I32(1) + std::string(1, '\1');
  }
  struct {
    // Cutting 6 bytes removes the 4-byte zlib checksum and 2 bytes before it, while cutting at 14
    // ends inside the scale, which occupies bytes 8 to 15. The last case announces 0x40000000
    // slots with no byte behind them.
    const char* What;
    std::string Bytes;
  } Cases[] = {
      {"cut in the zlib part", Good.substr(0, Good.size() - 6)},
      {"cut in the header", Good.substr(0, 14)},
      {"name length beyond the data", WithRecords(BoxUpToName(ievkBOX) + I32(0x7FFFFFF0))},
      {"negative name length", WithRecords(BoxUpToName(ievkBOX) + I32(-5))},
      {"groups nested without end", WithRecords(Nested)},
      {"slot count beyond the stream", std::string("IEVR\0\0\0\0", 8) + std::string(8, '\0') + I32(0x40000000)},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TPxVectModel M;
    // A marker object: it must still be the only one after the failed load.
    Add(M, ievkLINE, 1, 2, 3, 4);
    TBytesStream In(C.Bytes);
    // Stays empty when the load returns normally, even with false, so the check below accepts
    // nothing but the exception.
    std::string Why;
    try {
      M.LoadObjectsFromStream(In);
    } catch (const EVectStreamError& E) {
      Why = E.what();
    }
    EXPECT_FALSE(Why.empty());
    if (std::string(C.What).find("nested") != std::string::npos) {
      // The German word for "deep" in the message shows that the nesting limit refused the stream,
      // and not the end of the data.
      EXPECT_NE(Why.find("tief"), std::string::npos) << Why;
    }
    ASSERT_EQ(M.ObjectsCount(), 1);
    EXPECT_EQ(M.GetObj(0)->Kind, ievkLINE);
  }
  TPxVectModel M;
  TBytesStream Wrong("IEVS1234");
  EXPECT_FALSE(M.LoadObjectsFromStream(Wrong));
  // The loader has consumed just the 4 signature bytes; unlike the probes it does not go back.
  EXPECT_EQ(Wrong.Position(), 4);
}

// The face name fills its fixed field completely and leaves no room for a terminating zero. Code
// that looks for the zero without a limit would run into the memory behind the field.
TEST(VectStream, AFaceNameWithoutItsZeroStopsAt32Bytes) {
  TPxVectModel Source;
  const int H = Add(Source, ievkTEXT, 0, 0, 20, 20);
  std::memset(Source.GetObj(H)->Font->lfFaceName, 'A', sizeof(Source.GetObj(H)->Font->lfFaceName));
  TBytesStream In(Saved(Source));
  TPxVectModel M;
  ASSERT_TRUE(M.LoadObjectsFromStream(In));
  EXPECT_EQ(M.ObjFontName(M.ObjectAt(0)), std::string(32, 'A'));
}

// A new object gets the handle after the highest one in use. Objects keep their handles when
// others are removed, and calls with a handle that names no object change nothing.
TEST(VectModel, HandlesStayStableAndBadOnesDoNothing) {
  TPxVectModel M;
  for (int I = 0; I < 514; ++I) M.AddNewObject();
  M.SetObjPenColor(3, 0x123456);
  M.RemoveObject(513);
  EXPECT_EQ(M.AddNewObject(), 513);  // the highest handle comes back
  M.RemoveObject(100);
  EXPECT_EQ(M.AddNewObject(), 514);  // a gap is not reused
  EXPECT_EQ(M.GetObj(3)->PenColor, 0x123456);
  // Covers a removed handle, one never given out and several negative ones.
  for (int Bad : {100, 9999, -7, -3, -4}) {
    M.SetObjPenColor(Bad, 1);
    M.SetObjText(Bad, "x");
    M.SetObjKind(Bad, ievkTEXT);
    M.RemoveObject(Bad);
    M.SelectObject(Bad);
    M.AddPolylinePoint(Bad, 1, 1);
  }
  // 514 added, two removed and two added again leave 514; the bad handles neither added nor
  // removed an object.
  EXPECT_EQ(M.ObjectsCount(), 514);
  EXPECT_EQ(M.SelObjectsCount(), 0);
  M.SetObjText(0, "a\r\nb");
  EXPECT_EQ(M.ObjText(0), "a\nb");
  M.SetObjRect(0, 10, 0, 5, 0);
  // The corners arrive swapped and both edge columns count: from 5 to 10 are 10 - 5 + 1 = 6
  // pixels.
  EXPECT_EQ(M.ObjWidth(0), 6);
}

// At 254 dots per inch one pixel is 2.54 / 254 = 0.01 cm, and a measure scale of 2 doubles that to
// 0.02.
TEST(VectModel, UnitsAndMeasureTexts) {
  TPxVectModel M;
  M.SetDpi(254, 254);
  M.SetMUnit(ieuCENTIMETERS);
  EXPECT_NEAR(M.FactorX(), 0.01, 1e-12);
  M.SetMeasureScale(2);
  EXPECT_NEAR(M.FactorY(), 0.02, 1e-12);
  // The value is formatted as given, with two decimals and a decimal comma; the measure scale of 2
  // is not applied again.
  EXPECT_EQ(M.FormatMeasure(12.5), "12,50");
  EXPECT_EQ(M.GetObjectsExtent(), (TRect{0, 0, 0, 0}));
}

// With a limit of 3 the oldest undo states are dropped first. The four removals start from 5, 4, 3
// and 2 objects, so the states left hold 4, 3 and 2.
TEST(VectModel, SeparatedUndoKeepsTheNewest) {
  TPxVectModel M;
  M.SetObjAutoUndo(true);
  M.SetObjUndoLimit(3);
  for (int I = 0; I < 5; ++I) Add(M, ievkBOX, I, I, 9, 9);
  for (int I = 0; I < 4; ++I) M.RemoveObject(I);
  ASSERT_EQ(M.ObjUndoCount(), 3);
  TMemoryStream* Oldest = M.ObjUndoAt(0);
  // An undo state is itself a complete object stream, so the ordinary loader can read it. The
  // bytes are copied to leave the model's own stream alone.
  TBytesStream Copy(std::string(static_cast<const char*>(Oldest->Memory()), static_cast<size_t>(Oldest->Size())));
  TPxVectModel Back;
  ASSERT_TRUE(Back.LoadObjectsFromStream(Copy));
  EXPECT_EQ(Back.ObjectsCount(), 4);  // the first of the three kept, before the second removal
}

namespace {

// A minimal user object whose data is one 32-bit number. ClassName must match the name given to
// RegisterUserObjectClass, since loading depends on a class registered under it, and both stream
// methods must handle the same 4 bytes.
class TStar : public TPxVUserObject {
 public:
  int32_t Points = 5;
  std::string ClassName() const override { return "Stern"; }
  void SaveToStream(TStream& Stream) override { Stream.WriteBuffer(&Points, 4); }
  void LoadFromStream(TStream& Stream) override { Stream.ReadBuffer(&Points, 4); }
  std::unique_ptr<TPxVUserObject> Clone() override { return std::make_unique<TStar>(*this); }
};

}  // namespace

// The same bytes are loaded before and after the class is registered, and the order matters: the
// first load must fail because the class is unknown.
TEST(VectStream, UserObjectsNeedTheirClass) {
  TPxVectModel M;
  const int H = Add(M, ievkUSER, 0, 0, 9, 9);
  auto Star = std::make_shared<TStar>();
  // Differs from the default of 5, so a 7 after loading can only come from the stream and not from
  // a freshly made object.
  Star->Points = 7;
  M.GetObj(H)->UserObject = Star;
  const std::string B = Saved(M);
  {
    TBytesStream In(B);
    TPxVectModel Back;
    EXPECT_THROW(Back.LoadObjectsFromStream(In), EVectStreamError);  // no such class registered
  }
  // The factory only makes an object with default values; its contents are read afterwards.
  RegisterUserObjectClass("Stern", [] { return std::unique_ptr<TPxVUserObject>(new TStar); });
  TBytesStream In(B);
  TPxVectModel Back;
  ASSERT_TRUE(Back.LoadObjectsFromStream(In));
  auto* Read = dynamic_cast<TStar*>(Back.GetObj(0)->UserObject.get());
  ASSERT_NE(Read, nullptr);
  EXPECT_EQ(Read->Points, 7);
  EXPECT_EQ(Read->Index(), 0);
  // The registration outlives the models, so it is removed to keep it out of other tests.
  UnregisterUserObjectClasses();
}
