/*
 * Builds a show program by joining two files, and unpacks button sets into bitmaps.
 * BuildSelfRunning writes player and show data to a temporary file beside the target and renames
 * it once the data has been synced and the file closed. LoadButtonSet walks one byte string by
 * calling LoadSetImage repeatedly; the two share the reading position in TSetStream, and a
 * position that has not moved tells the caller that a block was incomplete.
 */
#include "player/designer/SelfRunning.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "foundation/files/Paths.h"
#include "imaging/io/RasterIO.h"
#include "player/designer/SlideProject.h"

namespace vindral {

namespace {

bool IsFile(const std::string& Name) {
  struct stat St;
  return stat(Name.c_str(), &St) == 0 && S_ISREG(St.st_mode);
}

// Writes at Out's current position and leaves Out open, so successive calls join files. fread
// returns 0 at the end and on an error alike; ferror tells the two apart.
bool AppendFile(std::FILE* Out, const std::string& Name) {
  std::FILE* In = std::fopen(Name.c_str(), "rb");
  if (!In) return false;
  char Buffer[1 << 16];
  bool Ok = true;
  std::size_t N;
  while (Ok && (N = std::fread(Buffer, 1, sizeof Buffer, In)) > 0) Ok = std::fwrite(Buffer, 1, N, Out) == N;
  Ok = Ok && !std::ferror(In);
  std::fclose(In);
  return Ok;
}

// Inflates one zlib stream; false when it is damaged, ends early or grows
// beyond the limit.
bool InflateLimited(const unsigned char* Data, std::size_t Size, std::string& Out) {
  z_stream Z{};
  if (inflateInit(&Z) != Z_OK) return false;
  Z.next_in = const_cast<unsigned char*>(Data);
  Z.avail_in = static_cast<uInt>(Size);
  Out.clear();
  int Rc = Z_OK;
  unsigned char Chunk[1 << 16];
  while (Rc == Z_OK) {
    Z.next_out = Chunk;
    Z.avail_out = sizeof Chunk;
    Rc = inflate(&Z, Z_NO_FLUSH);
    if (Rc != Z_OK && Rc != Z_STREAM_END) break;
    const std::size_t Got = sizeof Chunk - Z.avail_out;
    // Checked before appending, so Out never exceeds the limit. The error code serves to make the
    // final comparison with Z_STREAM_END fail.
    if (Out.size() + Got > MaxSetBlockSize) {
      Rc = Z_MEM_ERROR;
      break;
    }
    Out.append(reinterpret_cast<char*>(Chunk), Got);
    if (Rc == Z_OK && Got == 0 && Z.avail_in == 0) {
      Rc = Z_DATA_ERROR;  // the stream stops before its end
      break;
    }
  }
  inflateEnd(&Z);
  return Rc == Z_STREAM_END;
}

}  // namespace

bool BuildSelfRunning(const std::string& ProjectPath, const std::string& ProgramFolder, std::string* Error) {
  const std::string DataName = ChangeFileExt(ProjectPath, ".vpf");
  const std::string ProgramName = ChangeFileExt(ProjectPath, ".exe");
  const std::string Player = ConcatPath(ProgramFolder, "Player.bin");
  auto Fail = [&](const char* Message) {
    if (Error) *Error = Message;
    return false;
  };
  if (!IsFile(DataName)) return Fail("Kann Diashow nicht erstellen!");
  if (!IsFile(Player)) return Fail("Playerdatei ist nicht vorhanden!");
  // mkstemp replaces the six X in the string itself, so TmpName holds the real name afterwards.
  std::string TmpName = ProgramName + ".tmpXXXXXX";
  const int Fd = mkstemp(TmpName.data());
  if (Fd < 0) return Fail("Kann Diashow nicht erstellen!");
  std::FILE* Out = fdopen(Fd, "wb");
  if (!Out) {
    close(Fd);
    std::remove(TmpName.c_str());
    return Fail("Kann Diashow nicht erstellen!");
  }
  bool Ok = AppendFile(Out, Player) && AppendFile(Out, DataName);
  // Ok stands last here and below, so the flush is tried and the file is closed even after a
  // failed copy.
  Ok = std::fflush(Out) == 0 && fsync(fileno(Out)) == 0 && Ok;
  Ok = std::fclose(Out) == 0 && Ok;
  if (Ok) {
    // The show is a program to start.
    const mode_t Mask = umask(0);
    // The mask can only be read by setting it, so it is put back at once. mkstemp creates the file
    // for its owner alone; a mask of 022 turns 0777 into 0755.
    umask(Mask);
    chmod(TmpName.c_str(), 0777 & ~Mask);
    Ok = std::rename(TmpName.c_str(), ProgramName.c_str()) == 0;
  }
  if (!Ok) {
    std::remove(TmpName.c_str());
    std::remove(ProgramName.c_str());
    return Fail("Kann Diashow nicht erstellen!");
  }
  return true;
}

bool LoadSetImage(TSetStream& Stream, TPxBitmap& Image) {
  const std::string& B = Stream.Bytes;
  // The first test protects the unsigned subtraction in the second from wrapping round.
  if (Stream.Position > B.size() || B.size() - Stream.Position < 4) return false;
  uint32_t U = 0;
  // The length is stored lowest byte first: 10 27 00 00 in hex gives 0x2710 = 10000.
  for (int I = 0; I < 4; ++I) U |= static_cast<uint32_t>(static_cast<unsigned char>(B[Stream.Position + I])) << (8 * I);
  const auto C = static_cast<int32_t>(U);
  if (C < 0 || static_cast<std::size_t>(C) > B.size() - Stream.Position - 4) return false;
  const auto* Data = reinterpret_cast<const unsigned char*>(B.data() + Stream.Position + 4);
  // Moved on before decoding, because LoadButtonSet takes an unmoved Position as the end and would
  // otherwise stop at a merely damaged picture.
  Stream.Position += 4 + static_cast<std::size_t>(C);
  std::string Inflated;
  if (!InflateLimited(Data, static_cast<std::size_t>(C), Inflated)) return false;
  try {
    TPxBitmap Decoded;
    const auto IO = TRasterIO::CreateFromBitmap(&Decoded);
    IO->LoadFromBuffer(Inflated.data(), static_cast<int64_t>(Inflated.size()), 0);
    if (IO->Aborting() || Decoded.Width() < 1 || Decoded.Height() < 1) return false;
    Image.Assign(Decoded);
  } catch (...) {
    return false;
  }
  return true;
}

TButtonSetImages LoadButtonSet(const std::string& Bytes, TPxBitmap* Buttons, TPxBitmap* Masks) {
  TButtonSetImages R;
  if (Bytes.empty()) return R;
  TSetStream S{Bytes};
  for (int I = 0; I < TButtonSetImages::Count; ++I) {
    // Even a block of length 0 moves Position by its 4 length bytes, so an equal value afterwards
    // means an incomplete block.
    const std::size_t Before = S.Position;
    R.Loaded[I] = LoadSetImage(S, Buttons[I]);
    if (S.Position == Before) break;  // incomplete: nothing further can be found
    const std::size_t BeforeMask = S.Position;
    R.MaskLoaded[I] = LoadSetImage(S, Masks[I]);
    if (S.Position == BeforeMask) break;
  }
  return R;
}

}  // namespace vindral
