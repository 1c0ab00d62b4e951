#pragma once
// TPxIOThread: one background request of a TRasterIO in asynchronous mode.
// The thread calls the very operation that handed the request over; inside
// the thread the operation sees that it runs on one of its component's
// threads and does its work. The component keeps its running threads in a
// list (guarded by its lock) so that it knows its own threads and can wait
// for all of them; it joins each finished thread.

#include <cstdint>
#include <functional>
#include <thread>

namespace vindral {

class TRasterIO;

class TPxIOThread {
 public:
  // The request kinds: what the thread calls.
  static constexpr uint8_t rkFile = 0;          // procedure (FileName)
  static constexpr uint8_t rkStream = 1;        // procedure (Stream)
  static constexpr uint8_t rkFileCount = 2;     // function (FileName): Integer
  static constexpr uint8_t rkStreamCount = 4;   // function (Stream): Integer
  static constexpr uint8_t rkFileFormat = 5;    // procedure (FileName, FileType)
  static constexpr uint8_t rkStreamFormat = 6;  // procedure (Stream, FileType)
  static constexpr uint8_t rkFrame = 8;         // procedure (FrameIndex)
  static constexpr uint8_t rkMetafile = 9;      // procedure (FileName, Width, Height, WithAlpha)
  static constexpr uint8_t rkURL = 10;          // procedure (URL)
  static constexpr uint8_t rkAcquire = 11;      // function (Api): Boolean

  // Starts the thread; it waits until the owner has listed it (the owner
  // holds its lock while constructing), then runs Operation.
  TPxIOThread(TRasterIO& Owner, uint8_t RequestKind, std::function<void()> Operation);
  // Joins the thread.
  ~TPxIOThread();
  TPxIOThread(const TPxIOThread&) = delete;
  TPxIOThread& operator=(const TPxIOThread&) = delete;

  uint8_t RequestKind() const { return FRequestKind; }
  std::thread::id ThreadId() const { return FId; }

 private:
  void Execute();

  TRasterIO& FOwner;
  uint8_t FRequestKind;
  std::function<void()> FOperation;
  std::thread FThread;
  std::thread::id FId;
};

}  // namespace vindral
