/*
 * Gives access to single video frames by index, using FFmpeg on top of a TStream. Open sets up the
 * demuxer and decoder, then runs through all packets once to build a sorted table of frame times;
 * that table defines the frame count and what an index means. ReadFrame turns an index into a
 * time, seeks if needed, decodes forward until a frame's time maps back to that index, and
 * converts it to a 24-bit bitmap. Calls share one decoder position, so reading in ascending order
 * is the cheap case.
 */
#include "imaging/io/PxMediaReader.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging/model/PxStreams.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace vindral {

namespace {

constexpr int kIOBufferSize = 64 * 1024;
// A packet list longer than this is no video we open (about 2 days at 60 fps).
constexpr size_t kMaxFrames = 10'000'000;
// Frames decoded forward before a seek is cheaper.
constexpr int kForwardDecodeLimit = 48;

int ReadPacket(void* Opaque, uint8_t* Buffer, int Size) {
  // Opaque is the stream given to avio_alloc_context. A read of nothing must be reported as
  // AVERROR_EOF, since FFmpeg expects an error code at the end and not 0.
  auto* AStream = static_cast<TStream*>(Opaque);
  const int64_t AN = AStream->Read(Buffer, Size);
  return AN > 0 ? static_cast<int>(AN) : AVERROR_EOF;
}

int64_t SeekStream(void* Opaque, int64_t Offset, int Whence) {
  auto* AStream = static_cast<TStream*>(Opaque);
  // AVSEEK_FORCE is a flag that may be added to Whence, so it is masked off first. AVSEEK_SIZE
  // asks for the stream's size and must not move the position.
  switch (Whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
      return AStream->Size();
    case SEEK_SET:
      return AStream->Seek(Offset, soBeginning);
    case SEEK_CUR:
      return AStream->Seek(Offset, soCurrent);
    case SEEK_END:
      return AStream->Seek(Offset, soEnd);
    default:
      return -1;
  }
}

}  // namespace

// Holds the FFmpeg objects and the decoding position of one reader. Stream is only borrowed unless
// OwnedStream holds the same object.
struct TPxMediaReader::TData {
  std::unique_ptr<TStream> OwnedStream;
  TStream* Stream = nullptr;
  int64_t Base = 0;
  AVIOContext* IO = nullptr;
  AVFormatContext* Format = nullptr;
  AVCodecContext* Codec = nullptr;
  SwsContext* Scaler = nullptr;
  AVFrame* Frame = nullptr;
  AVPacket* Packet = nullptr;
  int StreamIndex = -1;
  // The presentation times of the frames, in order.
  std::vector<int64_t> Times;
  int Width = 0, Height = 0;
  double Rate = 0;
  int64_t Duration = 0;
  // The frame the decoder delivered last (-1: none since the last seek).
  int Decoded = -1;
  // Set once the file has run out of packets and the decoder is handing over the frames it still
  // holds.
  bool Draining = false;

  ~TData() {
    sws_freeContext(Scaler);
    av_frame_free(&Frame);
    av_packet_free(&Packet);
    avcodec_free_context(&Codec);
    avformat_close_input(&Format);
    // Closing the format leaves a caller-supplied IO context alone, so it is freed here, after the
    // format that used it. The buffer is taken from the context because FFmpeg may have replaced
    // the one allocated in Open. The owned stream goes last, as a member.
    if (IO) av_freep(&IO->buffer);
    avio_context_free(&IO);
  }

  int64_t FrameTime(const AVFrame& AFrame) const {
    return AFrame.best_effort_timestamp != AV_NOPTS_VALUE ? AFrame.best_effort_timestamp : AFrame.pts;
  }

  // The next decoded frame; False at the end or on an error.
  bool DecodeNext() {
    for (;;) {
      // Asks for a finished frame first and feeds packets only when the decoder wants more,
      // because one packet need not give one frame.
      const int AR = avcodec_receive_frame(Codec, Frame);
      if (AR == 0) return true;
      if (AR != AVERROR(EAGAIN) || Draining) return false;
      for (;;) {
        const int ARead = av_read_frame(Format, Packet);
        if (ARead < 0) {
          Draining = true;
          // A null packet tells the decoder that no more input comes; the outer loop then collects
          // its delayed frames until it reports the end.
          avcodec_send_packet(Codec, nullptr);
          break;
        }
        if (Packet->stream_index != StreamIndex) {
          av_packet_unref(Packet);
          continue;
        }
        const int ASent = avcodec_send_packet(Codec, Packet);
        av_packet_unref(Packet);
        // A packet the decoder rejects is passed over and the next one tried, so one damaged
        // packet does not end the reading.
        if (ASent < 0 && ASent != AVERROR(EAGAIN)) continue;
        break;
      }
    }
  }

  void SeekTo(int64_t Time) {
    // The backward flag aims for a key frame at or before Time, so the wanted frame is reached by
    // decoding forward from there.
    av_seek_frame(Format, StreamIndex, Time, AVSEEK_FLAG_BACKWARD);
    // Frames left from the old position must go, and a drained decoder takes packets again only
    // after a flush.
    avcodec_flush_buffers(Codec);
    Draining = false;
    Decoded = -1;
  }

  // The index of a decoded frame from its time (the nearest listed one).
  int IndexOf(int64_t Time) const {
    if (Times.empty()) return -1;
    // Needs Times in ascending order. With times 0, 40 and 80, a time of 50 first finds 80; 40 is
    // nearer (10 against 30), so the index is 1. A tie such as 60 stays with the later frame.
    auto AIt = std::lower_bound(Times.begin(), Times.end(), Time);
    if (AIt == Times.end()) return static_cast<int>(Times.size()) - 1;
    if (AIt != Times.begin() && Time - *(AIt - 1) < *AIt - Time) --AIt;
    return static_cast<int>(AIt - Times.begin());
  }
};

TPxMediaReader::TPxMediaReader() : FData(std::make_unique<TData>()) {}
TPxMediaReader::~TPxMediaReader() = default;

std::unique_ptr<TPxMediaReader> TPxMediaReader::OpenFile(const std::string& FileName) {
  std::unique_ptr<TStream> AFile;
  try {
    AFile = std::make_unique<TPxWideFileStream>(FileName, fmOpenRead | fmShareDenyWrite);
  } catch (...) {
    return nullptr;
  }
  // The reference is taken before the call because the order in which arguments are evaluated is
  // not fixed, and AFile may already be empty when it is read. The stream itself does not move.
  TStream& AStream = *AFile;
  return Open(AStream, std::move(AFile));
}

// Returns nullptr on failure; AReader then goes out of scope and the destructor of TData frees
// what was set up so far. If Owned is empty, the caller must keep Stream alive as long as the
// reader.
std::unique_ptr<TPxMediaReader> TPxMediaReader::Open(TStream& Stream, std::unique_ptr<TStream> Owned) {
  std::unique_ptr<TPxMediaReader> AReader(new TPxMediaReader);
  TData& AD = *AReader->FData;
  AD.OwnedStream = std::move(Owned);
  AD.Stream = &Stream;
  auto* ABuffer = static_cast<uint8_t*>(av_malloc(kIOBufferSize));
  if (!ABuffer) return nullptr;
  AD.IO = avio_alloc_context(ABuffer, kIOBufferSize, 0, &Stream, ReadPacket, nullptr, SeekStream);
  if (!AD.IO) {
    // The buffer belongs to no context yet, so the destructor would not find it.
    av_free(ABuffer);
    return nullptr;
  }
  AD.Format = avformat_alloc_context();
  if (!AD.Format) return nullptr;
  // Set before the open, which has no file name and reads through this context instead.
  AD.Format->pb = AD.IO;
  if (avformat_open_input(&AD.Format, nullptr, nullptr, nullptr) < 0) {
    AD.Format = nullptr;  // freed by the failed open
    return nullptr;
  }
  if (avformat_find_stream_info(AD.Format, nullptr) < 0) return nullptr;
  const AVCodec* ADecoder = nullptr;
  AD.StreamIndex = av_find_best_stream(AD.Format, AVMEDIA_TYPE_VIDEO, -1, -1, &ADecoder, 0);
  if (AD.StreamIndex < 0 || !ADecoder) return nullptr;
  AVStream* AVideo = AD.Format->streams[AD.StreamIndex];
  AD.Codec = avcodec_alloc_context3(ADecoder);
  if (!AD.Codec || avcodec_parameters_to_context(AD.Codec, AVideo->codecpar) < 0) return nullptr;
  AD.Codec->thread_count = 1;
  if (avcodec_open2(AD.Codec, ADecoder, nullptr) < 0) return nullptr;
  AD.Width = AD.Codec->width;
  AD.Height = AD.Codec->height;
  if (AD.Width <= 0 || AD.Height <= 0) return nullptr;
  const AVRational AFps = AVideo->avg_frame_rate.num > 0 ? AVideo->avg_frame_rate : AVideo->r_frame_rate;
  AD.Rate = AFps.num > 0 && AFps.den > 0 ? av_q2d(AFps) : 0;
  AD.Frame = av_frame_alloc();
  AD.Packet = av_packet_alloc();
  if (!AD.Frame || !AD.Packet) return nullptr;

  // The frames are listed from the packets: their count and their times.
  int64_t ALast = AV_NOPTS_VALUE;
  // Packets are only read, not decoded, but the whole file is passed through, so opening a long
  // video takes time.
  while (av_read_frame(AD.Format, AD.Packet) >= 0) {
    if (AD.Packet->stream_index == AD.StreamIndex && AD.Packet->size > 0) {
      int64_t ATime = AD.Packet->pts != AV_NOPTS_VALUE ? AD.Packet->pts : AD.Packet->dts;
      // Packets without times follow the one before.
      if (ATime == AV_NOPTS_VALUE) ATime = ALast == AV_NOPTS_VALUE ? 0 : ALast + 1;
      ALast = ATime;
      AD.Times.push_back(ATime);
    }
    av_packet_unref(AD.Packet);
    if (AD.Times.size() > kMaxFrames) return nullptr;
  }
  if (AD.Times.empty()) return nullptr;
  // Packets arrive in decoding order, which can differ from display order: times 0, 120, 40, 80
  // become 0, 40, 80, 120. After this an index is a position in display order.
  std::sort(AD.Times.begin(), AD.Times.end());
  // Durations are kept in units of 100 ns. The stream's own value is preferred, then the
  // container's, then frames divided by rate: 250 frames at 25 per second give 100,000,000, or 10
  // seconds.
  const AVRational ABase = AVideo->time_base;
  if (AVideo->duration != AV_NOPTS_VALUE && AVideo->duration > 0)
    AD.Duration = av_rescale_q(AVideo->duration, ABase, AVRational{1, 10'000'000});
  else if (AD.Format->duration > 0)
    AD.Duration = av_rescale_q(AD.Format->duration, AVRational{1, AV_TIME_BASE}, AVRational{1, 10'000'000});
  else if (AD.Rate > 0)
    AD.Duration = static_cast<int64_t>(static_cast<double>(AD.Times.size()) / AD.Rate * 1e7);
  // The listing left the demuxer at the end of the file, so it must go back before a frame can be
  // decoded.
  AD.SeekTo(AD.Times.front());
  return AReader;
}

int TPxMediaReader::FrameCount() const {
  return static_cast<int>(FData->Times.size());
}
int TPxMediaReader::Width() const {
  return FData->Width;
}
int TPxMediaReader::Height() const {
  return FData->Height;
}
double TPxMediaReader::FrameRate() const {
  return FData->Rate;
}
int64_t TPxMediaReader::Duration() const {
  return FData->Duration;
}
int64_t TPxMediaReader::AverageFrameTime() const {
  // In units of 100 ns, as for Duration: 25 frames per second give 400,000. An unknown rate gives
  // 0.
  return FData->Rate > 0 ? static_cast<int64_t>(1e7 / FData->Rate) : 0;
}

bool TPxMediaReader::ReadFrame(int Index, TPxBitmap& Bitmap) {
  TData& AD = *FData;
  if (Index < 0 || Index >= FrameCount()) return false;
  // Decoding only goes forward, so an earlier frame, or the same one again, needs a seek. With
  // frame 10 decoded last, frame 58 is reached by decoding on, while 59 is 49 ahead and seeks.
  if (AD.Decoded < 0 || Index <= AD.Decoded || Index - AD.Decoded > kForwardDecodeLimit) AD.SeekTo(AD.Times[Index]);
  bool AFound = false;
  // Every frame decoded on the way is counted, so a broken frame time
  // cannot send the loop past the end.
  for (int AGuard = 0; AGuard <= FrameCount() + 16; ++AGuard) {
    if (!AD.DecodeNext()) break;
    const int AAt = AD.IndexOf(AD.FrameTime(*AD.Frame));
    AD.Decoded = AAt;
    if (AAt >= Index) {
      // Landing behind the wanted index means that no decoded frame mapped to it; the read then
      // fails and does not return a neighbour.
      AFound = AAt == Index;
      break;
    }
    av_frame_unref(AD.Frame);
  }
  if (!AFound) {
    // Forgetting the position makes the next call seek, whatever state the decoder was left in.
    AD.Decoded = -1;
    return false;
  }
  AVFrame& AF = *AD.Frame;
  if (AF.width <= 0 || AF.height <= 0) return false;
  // The context is reused while size and pixel format stay the same. Both come from the frame and
  // not from Width and Height, so a change of size within the video gives a bitmap of the new
  // size.
  AD.Scaler = sws_getCachedContext(AD.Scaler, AF.width, AF.height, static_cast<AVPixelFormat>(AF.format), AF.width,
                                   AF.height, AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr, nullptr);
  if (!AD.Scaler || !Bitmap.Allocate(AF.width, AF.height, px24RGB)) return false;
  const int ARowBytes = AF.width * 3;
  // The scaler writes into tightly packed rows, which are then copied one at a time through
  // Scanline, so the bitmap's own row layout does not matter. A width of 1920 gives 5760 bytes per
  // row.
  std::vector<uint8_t> ARows(static_cast<size_t>(ARowBytes) * AF.height);
  uint8_t* ADst[4] = {ARows.data(), nullptr, nullptr, nullptr};
  int AStride[4] = {ARowBytes, 0, 0, 0};
  sws_scale(AD.Scaler, AF.data, AF.linesize, 0, AF.height, ADst, AStride);
  for (int AY = 0; AY < AF.height; ++AY)
    std::memcpy(Bitmap.Scanline(AY), ARows.data() + static_cast<size_t>(AY) * ARowBytes, ARowBytes);
  av_frame_unref(AD.Frame);
  return true;
}

}  // namespace vindral
