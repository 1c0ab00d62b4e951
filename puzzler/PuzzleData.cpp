/*
 * Writes the puzzle's data file and joins it with the player into one program. BuildPuzzleData
 * puts down a header and an index with empty offsets, appends the texts and picture blobs, notes
 * where each blob begins, then goes back and overwrites header and index. BuildSelfRunning needs
 * the file from that step, so it has to run second. Both report success as a bool and delete a
 * half-written output on failure.
 */
#include "puzzler/PuzzleData.h"

#include <zlib.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstring>

#include "foundation/text/CodePages.h"
#include "imaging/formats/jpeg/JPEGCodec.h"
#include "imaging/io/IOParamsVals.h"
#include "imaging/model/PxBitmap.h"
#include "imaging/model/PxKernels.h"
#include "platform/rtl/Streams.h"

namespace vindral::puzzler {
namespace {

const char* const CannotBuild = "Kann Puzzle nicht erstellen!";

// Carries no data: it just leads from any helper to the one catch in BuildPuzzleData, which does
// the cleaning up and the message.
struct TBuildFailure {};

// Lowest byte first whatever the machine's own order: 0x01020304 is stored as 04 03 02 01. Bytes
// must already reach to At + 4.
void PutInt32(QByteArray& Bytes, int At, std::int32_t Value) {
  const auto U = static_cast<std::uint32_t>(Value);
  for (int I = 0; I < 4; ++I) Bytes[At + I] = static_cast<char>((U >> (8 * I)) & 0xFF);
}

struct THeaderOffsets {
  std::int32_t Background = 0;
  std::int32_t Logo = 0;
};

// Called twice per build with the same project, first with zero offsets and then with the real
// ones. The size is fixed, so the second header fits exactly over the first. Bytes that no field
// sets stay zero.
QByteArray MakeHeader(const TPuzzleProject& P, THeaderOffsets Offsets) {
  QByteArray H(PuzzleHeaderSize, '\0');
  PutInt32(H, 0, static_cast<std::int32_t>(P.Images.size()));
  H[4] = P.Shadow ? 1 : 0;
  PutInt32(H, 8, P.TextColor);
  PutInt32(H, 12, P.ShadowColor);
  PutInt32(H, 16, P.Color1);
  PutInt32(H, 20, P.Color2);
  PutInt32(H, 24, P.Type);
  PutInt32(H, 28, P.Size);
  PutInt32(H, 32, P.Magnetic);
  H[36] = P.Rotate == 0 ? 1 : 0;  // index 0 of the radio group is "Ja"
  PutInt32(H, 40, P.ShowPic);
  H[44] = P.SolveOne ? 1 : 0;
  H[45] = P.SolveAll ? 1 : 0;
  // The name starts at byte 46 and the next field is at 77, so the limit may not exceed 31; a
  // shorter name is followed by zeros.
  const std::string Reg = PuzzleAnsiText(P.RegName.trimmed(), PuzzleRegNameLength);
  std::memcpy(H.data() + 46, Reg.data(), Reg.size());
  H[77] = P.ShowLogo ? 1 : 0;
  PutInt32(H, 80, Offsets.Background);
  PutInt32(H, 84, Offsets.Logo);
  return H;
}

// A two-byte length, low byte first, then the text: 300 characters start with 2C 01, an empty text
// is two zero bytes. The limit of 32767 fits the length even when read as signed.
QByteArray MakeText(const QString& Text) {
  const std::string Ansi = PuzzleAnsiText(Text, 32767);
  QByteArray Bytes(2, '\0');
  Bytes[0] = static_cast<char>(Ansi.size() & 0xFF);
  Bytes[1] = static_cast<char>((Ansi.size() >> 8) & 0xFF);
  Bytes.append(Ansi.data(), static_cast<qsizetype>(Ansi.size()));
  return Bytes;
}

// Swaps red and blue, as the bitmap's rows hold blue first.
void ToPxBitmap(const QImage& Image, TPxBitmap& Bitmap) {
  const QImage Rgb = Image.convertToFormat(QImage::Format_RGB888);
  Bitmap.Allocate(Rgb.width(), Rgb.height(), px24RGB);
  for (int Y = 0; Y < Rgb.height(); ++Y) {
    const uchar* In = Rgb.constScanLine(Y);
    std::uint8_t* Out = Bitmap.GetScanline(Y);
    for (int X = 0; X < Rgb.width(); ++X) {
      Out[3 * X] = In[3 * X + 2];
      Out[3 * X + 1] = In[3 * X + 1];
      Out[3 * X + 2] = In[3 * X];
    }
  }
}

// Lays out a blob as a four-byte length followed by the zlib-packed JPEG. The length counts the
// packed bytes without itself.
QByteArray JpegBlob(TPxBitmap& Bitmap, int Quality) {
  TIOParamsVals Params;
  Params.JPEG_Quality = Quality;
  Params.JPEG_DCTMethod = ioJPEG_FLOAT;
  Params.JPEG_OptimalHuffman = true;
  Params.JPEG_Smooth = 50;
  Params.JPEG_Progressive = true;
  TMemoryStream Stream;
  bool Abort = false;
  TProgressRec Progress;
  Progress.AbortFlag = &Abort;
  WriteJPEGStream(Stream, Bitmap, Params, Progress);
  if (Abort) throw TBuildFailure{};
  // Packed goes in as the room available and comes back as the size used; compressBound gives the
  // worst case, and the resize below cuts off the rest.
  uLongf Packed = compressBound(static_cast<uLong>(Stream.GetSize()));
  QByteArray Blob(4 + static_cast<qsizetype>(Packed), '\0');
  if (compress2(reinterpret_cast<Bytef*>(Blob.data() + 4), &Packed, static_cast<const Bytef*>(Stream.Memory()),
                static_cast<uLong>(Stream.GetSize()), 9) != Z_OK)
    throw TBuildFailure{};
  Blob.resize(4 + static_cast<qsizetype>(Packed));
  PutInt32(Blob, 0, static_cast<std::int32_t>(Packed));
  return Blob;
}

// Turns short writes and failed seeks into TBuildFailure, so the build reads as a straight
// sequence. It borrows the file, which must outlive it. Positions are 32-bit, matching the offsets
// stored in the file.
class TPuzzleWriter {
 public:
  explicit TPuzzleWriter(QFile& File) : FFile(File) {}
  std::int32_t Offset() const { return static_cast<std::int32_t>(FFile.pos()); }
  void Write(const QByteArray& Bytes) {
    if (FFile.write(Bytes) != Bytes.size()) throw TBuildFailure{};
  }
  void SeekTo(std::int32_t Offset) {
    if (!FFile.seek(Offset) || FFile.pos() != Offset) throw TBuildFailure{};
  }

 private:
  QFile& FFile;
};

void Say(const TPuzzleBuildJob& Job, const QString& Text) {
  if (Job.Status) Job.Status(Text);
}

}  // namespace

// The longer side becomes the limit and the other follows in proportion, rounded down: an
// oversized 2:1 picture ends at the limit by half of it.
QSize PuzzlePictureSize(QSize Size) {
  const int W = Size.width();
  const int H = Size.height();
  if (W <= PuzzleMaxPictureSide && H <= PuzzleMaxPictureSide) return Size;
  if (H < W) return {PuzzleMaxPictureSide, H * PuzzleMaxPictureSide / W};
  return {W * PuzzleMaxPictureSide / H, PuzzleMaxPictureSide};
}

std::string PuzzleAnsiText(const QString& Text, int Limit) {
  // One byte per character in Windows-1252, so the cut never splits one.
  std::string Ansi = Utf8ToWindows1252(Text.toStdString());
  if (static_cast<int>(Ansi.size()) > Limit) Ansi.resize(static_cast<std::size_t>(Limit));
  return Ansi;
}

// Opening truncates the file, so a previous .pzf is gone even if this build fails. Missing
// pictures count as failures; they aren't skipped.
bool BuildPuzzleData(const TPuzzleBuildJob& Job) {
  const TPuzzleProject& P = Job.Project;
  const QString DataName = ChangeFileExt(Job.ProjectPath, ".pzf");
  QFile File(DataName);
  bool Ok = false;
  try {
    if (!File.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw TBuildFailure{};
    TPuzzleWriter Out(File);
    Say(Job, "Schreibe Konfigurationsdaten...");
    // Offsets of blobs that are not stored stay 0, whatever an earlier build
    // wrote.
    THeaderOffsets Offsets;
    const std::int32_t HeaderOffset = Out.Offset();
    Out.Write(MakeHeader(P, Offsets));
    // The four texts carry no tags, so a reader depends on this order.
    for (const QString* Text : {&P.Dedication, &P.Name, &P.URL, &P.Mail}) Out.Write(MakeText(*Text));
    Say(Job, QString::fromUtf8("Schreibe vorläufige Bilddaten..."));
    const std::int32_t IndexOffset = Out.Offset();
    const int Count = static_cast<int>(P.Images.size());
    // Reserves the index space with zeros. Each entry is a four-byte offset followed by the
    // description, and the picture loop fills this copy in memory.
    QByteArray Index(Count * PuzzleIndexEntrySize, '\0');
    Out.Write(Index);
    // These two types need a picture, and the build stops without one instead of leaving the
    // offset at 0.
    if (P.Type == 1 || P.Type == 2) {
      Say(Job, "Schreibe Hintergrundbild...");
      if (Job.Background.isNull()) throw TBuildFailure{};
      TPxBitmap Bitmap;
      ToPxBitmap(Job.Background, Bitmap);
      // Taken right before the write, because the position moves on with it.
      Offsets.Background = Out.Offset();
      Out.Write(JpegBlob(Bitmap, 50));
    }
    if (P.ShowLogo) {
      Say(Job, "Schreibe Logo...");
      if (Job.Logo.isNull()) throw TBuildFailure{};
      TPxBitmap Bitmap;
      ToPxBitmap(Job.Logo, Bitmap);
      Offsets.Logo = Out.Offset();
      Out.Write(JpegBlob(Bitmap, 50));
    }
    for (int I = 0; I < Count; ++I) {
      const QString N = QString::number(I + 1);
      Say(Job, "Lade Bild " + N + "...");
      const QImage Picture(P.Images[I].FileName);
      if (Picture.isNull()) throw TBuildFailure{};
      const std::string Description = PuzzleAnsiText(P.Images[I].Description, PuzzleDescriptionLength);
      // The text was cut to PuzzleDescriptionLength, so it has to fit behind the entry's offset;
      // the zeros already there fill the rest.
      std::memcpy(Index.data() + I * PuzzleIndexEntrySize + 4, Description.data(), Description.size());
      Say(Job, "Skaliere Bild " + N + "...");
      TPxBitmap Work;
      ToPxBitmap(Picture, Work);
      const QSize Target = PuzzlePictureSize(Picture.size());
      Say(Job, "Schreibe Bild " + N + "...");
      PutInt32(Index, I * PuzzleIndexEntrySize, Out.Offset());
      // Pictures within the limit skip the resampling. Both ways use quality 75, against 50 for
      // background and logo.
      if (Target != Picture.size()) {
        TPxBitmap Scaled(Target.width(), Target.height(), px24RGB);
        ResampleImage(Work, Scaled, rfMitchell, nullptr, {});
        Out.Write(JpegBlob(Scaled, 75));
      } else {
        Out.Write(JpegBlob(Work, 75));
      }
    }
    Say(Job, QString::fromUtf8("Schreibe endgültige Bilddaten..."));
    // Header and index have the same sizes as their placeholders, so overwriting them leaves the
    // texts and blobs intact.
    Out.SeekTo(HeaderOffset);
    Out.Write(MakeHeader(P, Offsets));
    Out.SeekTo(IndexOffset);
    Out.Write(Index);
    Ok = File.flush();
    File.close();
    // Checked after closing, since closing can itself report an error.
    Ok = Ok && File.error() == QFileDevice::NoError;
  } catch (...) {
    Ok = false;
  }
  if (!Ok) {
    // A throw skips the close above, and Windows won't delete a file that is still open. Closing
    // twice does no harm.
    File.close();
    QFile::remove(DataName);
    if (Job.Messages.Error) Job.Messages.Error(CannotBuild);
  }
  Say(Job, "");
  return Ok;
}

// Checks both inputs before it touches the .exe, so a missing one leaves an existing program as it
// was.
bool BuildSelfRunning(const QString& ProjectPath, const QString& PlayerFolder, const TProjectMessages& Messages) {
  auto Tell = [&](const QString& Text) {
    if (Messages.Error) Messages.Error(Text);
  };
  const QString DataName = ChangeFileExt(ProjectPath, ".pzf");
  if (!QFileInfo(DataName).isFile()) {
    Tell(CannotBuild);
    return false;
  }
  const QString PlayerName = QDir(PlayerFolder).filePath("Puzzler.bin");
  if (!QFileInfo(PlayerName).isFile()) {
    Tell("Playerdatei ist nicht vorhanden!");
    return false;
  }
  const QString ProgramName = ChangeFileExt(ProjectPath, ".exe");
  QFile Program(ProgramName);
  bool Ok = Program.open(QIODevice::WriteOnly | QIODevice::Truncate);
  // The player goes first because the system expects a program's header at the start of the file;
  // the puzzle data follows directly behind it.
  for (const QString& Part : {PlayerName, DataName}) {
    if (!Ok) break;
    QFile In(Part);
    Ok = In.open(QIODevice::ReadOnly);
    while (Ok && !In.atEnd()) {
      const QByteArray Chunk = In.read(1 << 20);
      // An empty chunk before the end means a read error and ends the loop, which would otherwise
      // go on forever. Chunks of 1 MiB keep large puzzles out of memory.
      Ok = !Chunk.isEmpty() && Program.write(Chunk) == Chunk.size();
    }
  }
  if (Ok) Ok = Program.flush();
  Program.close();
  if (!Ok) {
    QFile::remove(ProgramName);
    Tell(CannotBuild);
  }
  return Ok;
}

}  // namespace vindral::puzzler
