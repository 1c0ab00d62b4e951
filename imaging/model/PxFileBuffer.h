#pragma once
// The pixel store of a bitmap held in a temporary file: one file with all
// rows, of which only the rows in use are held in memory as mapped buffers.
//
// The temporary file is created exclusively with mode 0600 and removed from
// the folder at once, so the system deletes it when it is closed, also after
// a crash. Its space is reserved when it is made, so a full disk makes the
// allocation fail instead of a later row write. A short read or write of a row
// sets IOFailed, which the bitmap reports through StorageFailed.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/model/PxTypes.h"
#include "platform/rtl/Streams.h"

namespace vindral {

// The folder of temporary files; empty means the system's ($TMPDIR, else /tmp).
extern std::string TempDirectory;

// The system's temporary folder with a trailing "/".
std::string SystemTempDirectory();
// Directory + Prefix + "-" + 8 upper-case hex digits + ".tmp", drawn again
// while a file of that name exists.
std::string UniqueTempFileName(const std::string& Prefix, const std::string& Directory);
// UniqueTempFileName ("ietemp", TempDirectory or the system's folder).
std::string PxTempFileName();
// True when something that is not a directory has that name.
bool PxFileExists(const std::string& FileName);

// A file created exclusively (mode 0600, links not followed) and deleted when
// closed. Raises EInOutError "Unable to create " + name on failure.
class TPxTemporaryFileStream : public THandleStream {
 public:
  explicit TPxTemporaryFileStream(const std::string& FileName);
  ~TPxTemporaryFileStream() override;
  TPxTemporaryFileStream(const TPxTemporaryFileStream&) = delete;
  TPxTemporaryFileStream& operator=(const TPxTemporaryFileStream&) = delete;
  std::string ClassName() const override { return "TPxTemporaryFileStream"; }
  // Sets the size with the space reserved on disk; False when it cannot be had.
  bool Reserve(int64_t Size);
};

class TPxFileBuffer {
 public:
  TPxFileBuffer() = default;
  ~TPxFileBuffer() { Close(); }
  TPxFileBuffer(const TPxFileBuffer&) = delete;
  TPxFileBuffer& operator=(const TPxFileBuffer&) = delete;

  bool IsOpen() const { return FIle != nullptr; }
  const std::string& FileName() const { return FIleName; }
  // The temporary file's descriptor; -1 when closed or held in memory.
  int Handle() const { return FHandle; }
  // Opens a fresh temporary file (UseFile) or a memory stream of Size bytes.
  bool AllocateFile(const std::string& Prefix, bool UseFile, int64_t Size);
  void SetSize(int64_t Size);
  // A buffer of Size bytes for the bytes at Position, read first when Access
  // has pxaRead (otherwise zero). nullptr when the buffer cannot be had.
  uint8_t* Map(TPxAccess Access, int64_t Size, int64_t Position);
  // Writes the buffer back when it was mapped with pxaWrite and forgets it.
  void Unmap(uint8_t* Buffer);
  int FindMapped(const uint8_t* Buffer) const;
  void UnmapAll();
  void Close();
  // Copies Count bytes from position From of this file to the same position
  // of Dest's, in chunks of kCopyChunk bytes. Returns the bytes copied.
  static constexpr int64_t kCopyChunk = 1048576;
  int64_t CopyTo(TPxFileBuffer& Dest, int64_t Count, int64_t From);

  bool IOFailed() const { return FIoFailed; }
  void ClearIOFailed() { FIoFailed = false; }

 private:
  struct Mapping {
    int64_t Position;
    int64_t Size;
    std::unique_ptr<uint8_t[]> Buffer;
    TPxAccess Access;
  };
  bool ReadAt(int64_t Position, uint8_t* Buffer, int64_t Size);
  bool WriteAt(int64_t Position, const uint8_t* Buffer, int64_t Size);

  std::unique_ptr<TStream> FIle;
  int FHandle = -1;  // the temporary file's descriptor, -1 for a memory stream
  std::string FIleName;
  std::vector<Mapping> FMapped;
  std::unique_ptr<uint8_t[]> FSpare;  // one released buffer, reused for the next row
  int64_t FSpareSize = 0;
  bool FIoFailed = false;
};

}  // namespace vindral
