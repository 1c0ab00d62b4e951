/*
 * Turns a project into one binary show file that holds settings, texts, button set, index and
 * compressed images. Encoders turn the header and index entries into fixed-size byte strings, and
 * a counting writer puts these and the variable-length parts into a file. The build writes in a
 * single forward pass, with an index of placeholders, because the image offsets are known only
 * once the images are written. It then seeks back and overwrites the index. One image object is
 * loaded, scaled and saved for picture after picture, so its parameters and bitmap are shared
 * state between the steps.
 */
#include "player/designer/ShowData.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "foundation/files/FileProperties.h"
#include "foundation/files/Paths.h"
#include "foundation/text/CodePages.h"
#include "imaging/io/IOParamsTypes.h"
#include "imaging/io/RasterIO.h"
#include "imaging/processing/RasterProc.h"
#include "platform/rtl/Streams.h"

namespace vindral {

namespace {

// Shifting the unsigned value gives the same bytes on any host: 300 becomes 2C 01 00 00, and -1
// becomes four FF bytes. B must already reach to Offset + 3, as nothing here grows it.
void Put32(std::string& B, int Offset, int32_t V) {
  const auto U = static_cast<uint32_t>(V);
  for (int I = 0; I < 4; ++I) B[Offset + I] = static_cast<char>((U >> (8 * I)) & 0xFF);
}

void PutBool(std::string& B, int Offset, bool V) {
  B[Offset] = V ? 1 : 0;
}

std::string Le32(int32_t V) {
  std::string B(4, '\0');
  Put32(B, 0, V);
  return B;
}

// An empty file counts as read and gives empty Bytes; only a file that cannot be opened or fails
// while reading returns false.
bool ReadWholeFile(const std::string& Name, std::string& Bytes) {
  std::ifstream In(Name, std::ios::binary);
  if (!In) return false;
  Bytes.assign(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
  return !In.bad();
}

void SetJPEGParams(TRasterIO& IO, int Quality) {
  auto& P = IO.Params();
  P.JPEG_Quality = Quality;
  P.JPEG_DCTMethod = ioJPEG_FLOAT;
  P.JPEG_OptimalHuffman = true;
  P.JPEG_Smooth = 50;
  P.JPEG_Progressive = true;
}

}  // namespace

TShowHeader ShowHeaderOf(const TSlideProject& P) {
  TShowHeader H;
  H.ImageCount = static_cast<int32_t>(P.Images.size());
  H.ImageSizeX = P.ImageSizeX;
  H.ImageSizeY = P.ImageSizeY;
  H.StartView = P.StartView;
  H.TitleUse = P.TitleUse;
  H.TitleSize = P.TitleSize;
  H.TitleColor = P.TitleColor;
  H.TitleShadow = P.TitleShadow;
  H.TitleShadowColor = P.TitleShadowColor;
  H.PreviewUse = P.PreviewUse;
  H.PreviewSize = P.PreviewSize;
  H.PreviewBorder = P.PreviewBorder;
  H.PreviewBorderColor = P.PreviewBorderColor;
  H.PreviewShadow = P.PreviewShadow;
  H.PreviewName = P.PreviewName;
  H.PreviewDate = P.PreviewDate;
  H.SlideshowUse = P.SlideshowUse;
  H.SlideshowType = P.SlideshowType;
  H.SlideshowDelay = P.SlideshowDelay;
  H.SlideshowTime = P.SlideshowTime;
  H.SlideshowBorder = P.SlideshowBorder;
  H.SlideshowBorderColor = P.SlideshowBorderColor;
  H.SlideshowShadow = P.SlideshowShadow;
  H.SlideshowName = P.SlideshowName;
  H.SlideshowDate = P.SlideshowDate;
  H.BackgroundColor = P.BackgroundColor;
  H.BackgroundImage = P.BackgroundImage;
  H.BackgroundTiled = P.BackgroundTiled;
  return H;
}

// Each 32-bit value starts at a multiple of four and flags take one byte, so a lone flag leaves a
// gap: TitleUse is at 16 and TitleSize at 20, with 17 to 19 staying zero. Neighbouring flags pack
// together, as at 52 to 55. The last flag is at 85, and two zero bytes fill up to 88. An offset
// changed here changes the file format.
std::string EncodeShowHeader(const TShowHeader& H) {
  std::string B(ShowHeaderSize, '\0');
  Put32(B, 0, H.ImageCount);
  Put32(B, 4, H.ImageSizeX);
  Put32(B, 8, H.ImageSizeY);
  Put32(B, 12, H.StartView);
  PutBool(B, 16, H.TitleUse);
  Put32(B, 20, H.TitleSize);
  Put32(B, 24, H.TitleColor);
  PutBool(B, 28, H.TitleShadow);
  Put32(B, 32, H.TitleShadowColor);
  PutBool(B, 36, H.PreviewUse);
  Put32(B, 40, H.PreviewSize);
  PutBool(B, 44, H.PreviewBorder);
  Put32(B, 48, H.PreviewBorderColor);
  PutBool(B, 52, H.PreviewShadow);
  PutBool(B, 53, H.PreviewName);
  PutBool(B, 54, H.PreviewDate);
  PutBool(B, 55, H.SlideshowUse);
  Put32(B, 56, H.SlideshowType);
  Put32(B, 60, H.SlideshowDelay);
  Put32(B, 64, H.SlideshowTime);
  PutBool(B, 68, H.SlideshowBorder);
  Put32(B, 72, H.SlideshowBorderColor);
  PutBool(B, 76, H.SlideshowShadow);
  PutBool(B, 77, H.SlideshowName);
  PutBool(B, 78, H.SlideshowDate);
  Put32(B, 80, H.BackgroundColor);
  PutBool(B, 84, H.BackgroundImage);
  PutBool(B, 85, H.BackgroundTiled);
  return B;
}

std::string EncodeShowIndexEntry(const TShowIndexEntry& E) {
  std::string B(ShowIndexEntrySize, '\0');
  uint64_t Bits;
  // The double is copied bit for bit into an integer so that the shifts below can put its bytes
  // out lowest first, whatever the host's order.
  std::memcpy(&Bits, &E.PictureDate, 8);
  for (int I = 0; I < 8; ++I) B[I] = static_cast<char>((Bits >> (8 * I)) & 0xFF);
  Put32(B, 8, E.ThumbOffset);
  Put32(B, 12, E.PictureOffset);
  return B;
}

void ThumbnailSize(int Width, int Height, int PreviewSize, int& NewWidth, int& NewHeight) {
  // The products are taken in 64 bits, since a side times the target size may exceed 32. With
  // PreviewSize 100, a 4000 × 3000 picture gives 100 × 75 and a 3000 × 4000 one 75 × 100; a square
  // takes the second branch and gets 100 on both sides.
  const int64_t W = Width, H = Height, S = PreviewSize;
  if (W > H) {
    NewWidth = PreviewSize;
    NewHeight = static_cast<int>(H * S / W);
  } else {
    NewWidth = static_cast<int>(W * S / H);
    NewHeight = PreviewSize;
  }
  // A sliver of a picture still gets a row or a column.
  if (NewWidth < 1) NewWidth = 1;
  if (NewHeight < 1) NewHeight = 1;
}

bool FitPictureSize(int Width, int Height, int MaxWidth, int MaxHeight, int& NewWidth, int& NewHeight) {
  NewWidth = Width;
  NewHeight = Height;
  // The outputs already hold the original size here, so they are usable even when false tells the
  // caller that no scaling is needed.
  if (Width <= MaxWidth && Height <= MaxHeight) return false;
  const int64_t W = Width, H = Height;
  // The side that exceeds its limit by the larger factor decides. For 3000 × 1000 into 800 × 600
  // the factors are 3.75 and 1.67, so the width becomes 800 and the height 1000 * 800 / 3000 =
  // 266, rounded down.
  if (static_cast<double>(Width) / MaxWidth > static_cast<double>(Height) / MaxHeight) {
    NewWidth = MaxWidth;
    NewHeight = static_cast<int>(H * MaxWidth / W);
  } else {
    NewWidth = static_cast<int>(W * MaxHeight / H);
    NewHeight = MaxHeight;
  }
  if (NewWidth < 1) NewWidth = 1;
  if (NewHeight < 1) NewHeight = 1;
  return true;
}

double ShowPictureDate(const std::string& FileName) {
  const TDateTime D = FileDate(FileName, 3);
  if (D == 0) return 0;
  // The file times of the old system came in steps of two seconds.
  double Days = std::floor(D);
  // A time stored as a fraction of a day can lie just below its whole second, so it is rounded
  // before the odd second is dropped. 13:00:07 is second 46807 and becomes 46806.
  double Seconds = std::round((D - Days) * 86400.0);
  Seconds -= std::fmod(Seconds, 2.0);
  return Days + Seconds / 86400.0;
}

// The limit is checked before anything is written, so a refused block leaves position and file as
// they were. FEnd only grows: overwriting earlier bytes after a Seek does not shorten the range
// that Seek accepts.
bool TShowWriter::Write(const void* Data, std::size_t Size) {
  if (FPosition + static_cast<int64_t>(Size) > FLimit) return false;
  if (Size && std::fwrite(Data, 1, Size, FFile) != Size) return false;
  FPosition += static_cast<int64_t>(Size);
  if (FPosition > FEnd) FEnd = FPosition;
  return true;
}

// Only positions up to the end of what was written are accepted, so the file cannot get a hole.
// FPosition follows only after the real seek succeeded, which keeps the two in step.
bool TShowWriter::Seek(int64_t Position) {
  if (Position < 0 || Position > FEnd || fseeko(FFile, Position, SEEK_SET) != 0) return false;
  FPosition = Position;
  return true;
}

bool WriteText(TShowWriter& Stream, const std::string& Text) {
  // The length counts the converted bytes, not the UTF-8 ones: an "ä" takes two bytes in Text but
  // one in the file. The check comes before the first write, so a text that is too long leaves no
  // stray length behind.
  const std::string Bytes = Utf8ToWindows1252(Text);
  if (Bytes.size() > 32767) return false;
  std::string Length(2, '\0');
  Length[0] = static_cast<char>(Bytes.size() & 0xFF);
  Length[1] = static_cast<char>((Bytes.size() >> 8) & 0xFF);
  return Stream.Write(Length) && Stream.Write(Bytes);
}

bool WriteImageBlob(TShowWriter& Stream, TRasterIO& IO) {
  TMemoryStream Jpeg;
  IO.SaveToStreamJPEG(Jpeg);
  if (IO.Aborting()) return false;
  const auto Size = static_cast<uLong>(Jpeg.Size());
  // compressBound gives the largest size the packed data can reach. compress2 takes Packed as the
  // buffer's capacity and sets it to the bytes really used, which is the length written in front
  // of the data.
  uLongf Packed = compressBound(Size);
  std::unique_ptr<Bytef[]> Buffer(new Bytef[Packed]);
  if (compress2(Buffer.get(), &Packed, static_cast<const Bytef*>(Jpeg.Memory()), Size, 9) != Z_OK) return false;
  if (Packed > 0x7FFFFFFF) return false;
  return Stream.Write(Le32(static_cast<int32_t>(Packed))) && Stream.Write(Buffer.get(), Packed);
}

std::string ButtonSetFile(const std::string& Folder, int Set) {
  // An index outside the list gives an empty name, which the build treats as a failure.
  if (Set < 0 || Set >= static_cast<int>(ButtonSetNames.size())) return {};
  return ConcatPath(Folder, ButtonSetNames[Set] + ".set");
}

bool BuildShowData(const TSlideProject& P, const std::string& ProjectPath, const TShowBuildOptions& Options,
                   std::string* Error) {
  const std::string DataName = ChangeFileExt(ProjectPath, ".vpf");
  auto Status = [&](const std::string& Text) {
    if (Options.OnStatus) Options.OnStatus(Text);
  };
  // The data goes to a file of our own beside the target, so a failed build
  // never leaves a half-written show under the show's name.
  std::string TmpName = DataName + ".tmpXXXXXX";
  // mkstemp replaces the six X in TmpName itself, so from here on TmpName is the real name for the
  // later chmod, rename and remove.
  const int Fd = mkstemp(TmpName.data());
  std::FILE* File = Fd >= 0 ? fdopen(Fd, "wb") : nullptr;
  bool Ok = File != nullptr;
  if (Ok) {
    TShowWriter W(File);
    W.SetLimit(Options.SizeLimit);
    auto WriteShow = [&] {
      if (!ImageSizeXChosen(P) || !ImageSizeYChosen(P)) return false;
      Status("Schreibe Konfigurationsdaten...");
      if (!W.Write(EncodeShowHeader(ShowHeaderOf(P)))) return false;
      if (!WriteText(W, P.TitleText) || !WriteText(W, InfoText(P))) return false;
      std::string Set;
      const std::string SetName = ButtonSetFile(Options.ProgramFolder, P.ButtonSet);
      if (SetName.empty() || !ReadWholeFile(SetName, Set) || !W.Write(Set)) return false;
      const int64_t IndexOffset = W.Position();
      Status("Schreibe vorläufige Bilddaten...");
      // Entries have a fixed size, so these zero placeholders reserve exactly the room the final
      // ones need: three pictures take 48 bytes. Index must keep its length until the second pass,
      // or that pass would run into the names behind it.
      std::vector<TShowIndexEntry> Index(P.Images.size());
      for (const auto& E : Index)
        if (!W.Write(EncodeShowIndexEntry(E))) return false;
      for (const auto& Name : P.Images)
        if (!WriteText(W, ExtractFileName(Name))) return false;
      TRasterIO IO;
      if (P.BackgroundImage) {
        Status("Schreibe Hintergrundbild...");
        IO.LoadFromFile(P.BackgroundName);
        if (IO.Aborting()) return false;
        SetJPEGParams(IO, 50);
        if (!WriteImageBlob(W, IO)) return false;
      }
      for (std::size_t I = 0; I < P.Images.size(); ++I) {
        const std::string N = std::to_string(I + 1);
        Status("Lade Bild " + N + "...");
        IO.LoadFromFile(P.Images[I]);
        if (IO.Aborting()) return false;
        TPxBitmap* Work = IO.WorkingBitmap();
        if (!Work || Work->Width() < 1 || Work->Height() < 1) return false;
        Index[I].PictureDate = ShowPictureDate(P.Images[I]);

        Status("Erstelle Thumbnail für Bild " + N + "...");
        {
          TPxBitmap Thumb;
          // The thumbnail is scaled on a copy, because Work is still needed at full size for the
          // picture itself.
          Thumb.Assign(*Work);
          int TW, TH;
          ThumbnailSize(Thumb.Width(), Thumb.Height(), P.PreviewSize, TW, TH);
          TRasterProc::CreateFromBitmap(&Thumb)->Resample(TW, TH, rfNone);
          const auto ThumbIO = TRasterIO::CreateFromBitmap(&Thumb);
          SetJPEGParams(*ThumbIO, 50);
          // The offset is taken right before the blob is written and so points at its length
          // field, not at the compressed data.
          Index[I].ThumbOffset = static_cast<int32_t>(W.Position());
          Status("Schreibe Thumbnail für Bild " + N + "...");
          if (!WriteImageBlob(W, *ThumbIO)) return false;
        }

        Status("Skaliere Bild " + N + "...");
        int NW, NH;
        if (FitPictureSize(Work->Width(), Work->Height(), P.ImageSizeX, P.ImageSizeY, NW, NH))
          TRasterProc::CreateFromBitmap(Work)->Resample(NW, NH, P.Quality ? rfMitchell : rfNone);
        Index[I].PictureOffset = static_cast<int32_t>(W.Position());
        Status("Schreibe Bild " + N + "...");
        // Work is IO's own bitmap, so saving IO writes the scaled picture. The quality is set anew
        // here because the background image, if there was one, left IO at 50.
        SetJPEGParams(IO, P.Compression);
        if (!WriteImageBlob(W, IO)) return false;
      }
      Status("Schreibe endgültige Bilddaten...");
      // All offsets are known now. The position returns to the first placeholder, and the same
      // number of entries is written over them in the same order.
      if (!W.Seek(IndexOffset)) return false;
      for (const auto& E : Index)
        if (!W.Write(EncodeShowIndexEntry(E))) return false;
      return true;
    };
    // The I/O raises for a file it cannot open; that ends the build like any other failure.
    try {
      Ok = WriteShow();
    } catch (...) {
      Ok = false;
    }
    // fflush hands the buffered bytes to the system and fsync puts them on disk, both before the
    // rename below makes the file visible under the show's name.
    const bool Closed = std::fflush(File) == 0 && fsync(fileno(File)) == 0;
    // fclose stands first in the condition so that it runs even when the build has failed; its own
    // failure also fails the build.
    Ok = (std::fclose(File) == 0) && Closed && Ok;
  } else if (Fd >= 0) {
    // The descriptor exists but got no stream, so no fclose will release it.
    close(Fd);
  }
  if (Ok) {
    // mkstemp makes the file private; the show is handed out like any file.
    const mode_t Mask = umask(0);
    // The mask can only be read by setting another, so it is put back at once. With a mask of 022
    // the file gets mode 0644.
    umask(Mask);
    chmod(TmpName.c_str(), 0666 & ~Mask);
    Ok = std::rename(TmpName.c_str(), DataName.c_str()) == 0;
  }
  Status("");
  if (!Ok) {
    // Without a descriptor no temporary file was made, so there is nothing to remove.
    if (Fd >= 0) std::remove(TmpName.c_str());
    // The build replaces the show: an older one must not pass for this project's.
    std::remove(DataName.c_str());
    if (Error) *Error = "Kann Diashow nicht erstellen!";
  }
  return Ok;
}

}  // namespace vindral
