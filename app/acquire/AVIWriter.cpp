/*
 * Encodes a list of picture files into one AVI, with an optional sound track copied beside the
 * frames. WriteAVI opens the container, the encoder and the audio input, then loops: TPrefetch
 * workers load and convert pictures in MakeFrame, Take hands the frames over in order,
 * EncodeAndWrite encodes them, and audio packets follow up to the same time. The workers share
 * their state under one mutex, while the encoder and the container are driven from the calling
 * thread. TOutput owns the libav objects and the temporary file, so an early return cleans up by
 * itself.
 */
#include "app/acquire/AVIWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "imaging/io/RasterIO.h"
#include "imaging/model/PxBitmap.h"

namespace vindral {

namespace {

struct TFrameFree {
  void operator()(AVFrame* F) const { av_frame_free(&F); }
};
using TFramePtr = std::unique_ptr<AVFrame, TFrameFree>;
struct TSwsFree {
  void operator()(SwsContext* C) const { sws_freeContext(C); }
};
using TSwsPtr = std::unique_ptr<SwsContext, TSwsFree>;

// Encoders that need a device or a driver this machine may not have.
bool IsHardwareWrapper(const AVCodec* C) {
  if (C->capabilities & (AV_CODEC_CAP_HARDWARE | AV_CODEC_CAP_EXPERIMENTAL)) return true;
  const std::string N = C->name;
  for (const char* S : {"_nvenc", "_qsv", "_vaapi", "_omx", "_v4l2m2m", "_amf", "_mf", "_videotoolbox", "_vulkan"})
    if (N.find(S) != std::string::npos) return true;
  return false;
}

bool Offers(const AVCodec* C, AVPixelFormat F) {
  if (!C->pix_fmts) return false;
  for (const AVPixelFormat* P = C->pix_fmts; *P != AV_PIX_FMT_NONE; ++P)
    if (*P == F) return true;
  return false;
}

// 4:2:0 halves the chroma in both directions, which some encoders (H.264)
// refuse for odd sizes: those frames go 4:4:4 where the encoder can.
AVPixelFormat EncoderPixelFormat(const AVCodec* C, int Width, int Height) {
  const bool Odd = (Width | Height) & 1;
  if (C->id == AV_CODEC_ID_RAWVIDEO) return AV_PIX_FMT_BGR24;
  if (C->id == AV_CODEC_ID_MJPEG) return AV_PIX_FMT_YUVJ420P;
  if (Odd && Offers(C, AV_PIX_FMT_YUV444P)) return AV_PIX_FMT_YUV444P;
  if (!C->pix_fmts) return AV_PIX_FMT_YUV420P;
  // The codec's first 8-bit 4:2:0 or RGB format, else its first.
  for (const AVPixelFormat* P = C->pix_fmts; *P != AV_PIX_FMT_NONE; ++P)
    if (*P == AV_PIX_FMT_YUV420P || *P == AV_PIX_FMT_BGR24) return *P;
  return C->pix_fmts[0];
}

std::string Hex8(int Error) {
  char B[16];
  // The cast shows a negative libav code as its 32-bit pattern: -5 becomes FFFFFFFB. Eight digits
  // and the terminator fit in B.
  std::snprintf(B, sizeof(B), "%08X", static_cast<unsigned>(Error));
  return B;
}

TAVIResult Fail(const std::string& Message) {
  return {false, Message};
}

// A loaded picture as a 24-bit bitmap; empty on failure.
bool LoadPicture(const std::string& FileName, TPxBitmap& B) {
  // An exception must not leave this function, since it runs in a worker thread, where an uncaught
  // one would end the program.
  try {
    std::unique_ptr<TRasterIO> IO = TRasterIO::CreateFromBitmap(&B);
    IO->LoadFromFile(FileName);
    if (IO->Aborting() || B.IsEmpty()) return false;
  } catch (...) {
    return false;
  }
  if (B.PixelFormat() != px24RGB) B.SetPixelFormat(px24RGB);
  return !B.IsEmpty() && B.PixelFormat() == px24RGB;
}

// Scales or converts Src (Width x Height, format SrcFormat, one plane at
// Stride; a negative Stride for bottom-up rows) into Dst. Cache keeps the
// converter between frames of one size.
bool Convert(const uint8_t* Src, int Stride, int Width, int Height, AVPixelFormat SrcFormat, AVFrame* Dst,
             SwsContext*& Cache) {
  // sws_getCachedContext returns the same converter while sizes and formats match, and otherwise
  // frees the old one and makes a new one. The caller must therefore keep the returned pointer,
  // not an earlier copy, and free it at the end.
  Cache = sws_getCachedContext(Cache, Width, Height, SrcFormat, Dst->width, Dst->height,
                               static_cast<AVPixelFormat>(Dst->format), SWS_BICUBIC, nullptr, nullptr, nullptr);
  if (!Cache) return false;
  const uint8_t* Planes[4] = {Src, nullptr, nullptr, nullptr};
  const int Strides[4] = {Stride, 0, 0, 0};
  return sws_scale(Cache, Planes, Strides, 0, Height, Dst->data, Dst->linesize) == Dst->height;
}

bool Convert(const uint8_t* Src, int Stride, int Width, int Height, AVPixelFormat SrcFormat, AVFrame* Dst) {
  SwsContext* C = nullptr;
  const bool Ok = Convert(Src, Stride, Width, Height, SrcFormat, Dst, C);
  sws_freeContext(C);
  return Ok;
}

// The frame of one picture in the encoder's format; null when the picture
// cannot be read.
TFramePtr MakeFrame(const std::string& FileName, const TAVIExportOptions& O, AVPixelFormat Format, SwsContext*& Cache) {
  TPxBitmap B;
  if (!LoadPicture(FileName, B)) return nullptr;
  TFramePtr F(av_frame_alloc());
  if (!F) return nullptr;
  F->width = O.Width;
  F->height = O.Height;
  F->format = Format;
  if (av_frame_get_buffer(F.get(), 0) < 0) return nullptr;
  // Rows at one distance from each other (top-down or bottom-up) go to the
  // converter as they lie; it scales too when the picture is stretched.
  const int PW = B.Width(), PH = B.Height();
  const uint8_t* First = B.Scanline(0);
  // The distance is signed: bottom-up rows of 1920 bytes give -1920, and First then points at the
  // last row in memory. A single row has no neighbour, so RowLen is used.
  const ptrdiff_t Stride = PH > 1 ? B.Scanline(1) - First : B.RowLen();
  const bool Uniform = PH < 2 || B.Scanline(PH - 1) == First + Stride * (PH - 1);
  // The direct route needs a picture that fills the frame, by stretching or by equal size; others
  // need the padding or cropping of ComposeFrame. libswscale takes int strides, so a distance that
  // does not fit in an int also goes the long way.
  if (Uniform && (O.Stretch || (PW == O.Width && PH == O.Height)) && Stride == static_cast<int>(Stride))
    return Convert(First, static_cast<int>(Stride), PW, PH, AV_PIX_FMT_BGR24, F.get(), Cache) ? std::move(F) : nullptr;
  std::vector<uint8_t> Frame;
  if (!ComposeFrame(B, O.Width, O.Height, O.Stretch, Frame)) return nullptr;
  if (Format == AV_PIX_FMT_BGR24) {
    for (int Y = 0; Y < O.Height; ++Y)
      std::memcpy(F->data[0] + static_cast<ptrdiff_t>(Y) * F->linesize[0],
                  Frame.data() + static_cast<size_t>(Y) * O.Width * 3, static_cast<size_t>(O.Width) * 3);
    return F;
  }
  return Convert(Frame.data(), O.Width * 3, O.Width, O.Height, AV_PIX_FMT_BGR24, F.get(), Cache) ? std::move(F)
                                                                                                 : nullptr;
}

// Pictures read and converted ahead by a few workers; the encoder takes
// them in list order. At most Window frames wait at a time.
class TPrefetch {
 public:
  // Pictures and O are kept by reference and read by the threads, so both must outlive this
  // object.
  TPrefetch(const std::vector<std::string>& Pictures, const TAVIExportOptions& O, AVPixelFormat Format, int Workers,
            int Window)
      : FPictures(Pictures), FWindow(Window) {
    for (int I = 0; I < Workers; ++I)
      FThreads.emplace_back([this, &O, Format] {
        // Each worker has its own converter, because an SwsContext must not be used by two threads
        // at once.
        SwsContext* Cache = nullptr;
        for (;;) {
          int Index = 0;
          {
            std::unique_lock<std::mutex> L(FLock);
            // A worker waits here while the window is full. With a window of 8 and nothing taken,
            // indexes 0 to 7 may be made; index 8 has to wait for the first Take. Once all
            // pictures are claimed, the workers sleep here until FStop.
            FChanged.wait(L, [this] { return FStop || (FNextMake < Total() && FNextMake < FNextTake + FWindow); });
            if (FStop) break;
            // Claiming the index under the lock gives each picture to exactly one worker; the slow
            // load and conversion then run unlocked.
            Index = FNextMake++;
          }
          TFramePtr F = MakeFrame(FPictures[static_cast<size_t>(Index)], O, Format, Cache);
          std::lock_guard<std::mutex> L(FLock);
          // A null frame is stored as well, otherwise Take would wait forever for an unreadable
          // picture.
          FReady.emplace(Index, std::move(F));
          FChanged.notify_all();
        }
        sws_freeContext(Cache);
      });
  }
  ~TPrefetch() {
    {
      std::lock_guard<std::mutex> L(FLock);
      // Set under the lock, so that a worker between testing its condition and going to sleep
      // cannot miss it.
      FStop = true;
    }
    FChanged.notify_all();
    for (std::thread& T : FThreads) T.join();
  }
  TPrefetch(const TPrefetch&) = delete;
  TPrefetch& operator=(const TPrefetch&) = delete;

  // The next frame in list order; null when its picture cannot be read.
  TFramePtr Take() {
    std::unique_lock<std::mutex> L(FLock);
    // Frames may be finished out of order; this waits for exactly the next index. Take may be
    // called at most once per picture, since nothing would end the wait of a further call.
    FChanged.wait(L, [this] { return FReady.count(FNextTake) > 0; });
    auto It = FReady.find(FNextTake);
    TFramePtr F = std::move(It->second);
    FReady.erase(It);
    ++FNextTake;
    FChanged.notify_all();
    return F;
  }

 private:
  int Total() const { return static_cast<int>(FPictures.size()); }
  const std::vector<std::string>& FPictures;
  const int FWindow;
  std::mutex FLock;
  // Workers and Take wait on this one variable for different conditions, hence notify_all: a
  // single wake-up could reach a thread that cannot proceed.
  std::condition_variable FChanged;
  std::map<int, TFramePtr> FReady;
  int FNextMake = 0, FNextTake = 0;
  bool FStop = false;
  std::vector<std::thread> FThreads;
};

// Owns what an export opens and undoes it on each way out. The file is closed before its format
// context is freed, since avformat_free_context does not close pb, and the work file is removed
// unless Kept is set.
struct TOutput {
  AVFormatContext* Format = nullptr;
  AVCodecContext* Video = nullptr;
  AVFormatContext* Audio = nullptr;
  std::string TempName;
  bool Kept = false;
  ~TOutput() {
    avcodec_free_context(&Video);
    if (Format) {
      if (Format->pb) avio_closep(&Format->pb);
      avformat_free_context(Format);
    }
    if (Audio) avformat_close_input(&Audio);
    if (!Kept && !TempName.empty()) ::unlink(TempName.c_str());
  }
};

// Sends one frame (null flushes) and writes every packet that comes out.
int EncodeAndWrite(TOutput& Out, AVStream* Stream, AVFrame* Frame) {
  int R = avcodec_send_frame(Out.Video, Frame);
  if (R < 0) return R;
  AVPacket* P = av_packet_alloc();
  if (!P) return AVERROR(ENOMEM);
  for (;;) {
    R = avcodec_receive_packet(Out.Video, P);
    // EAGAIN means the encoder wants more input and EOF that it is fully flushed; both are a
    // normal end, so they become 0. An encoder may return no packet for one frame and several for
    // a later one.
    if (R == AVERROR(EAGAIN) || R == AVERROR_EOF) {
      R = 0;
      break;
    }
    if (R < 0) break;
    // Encoder times count frames, while the muxer may have picked another time base for the stream
    // in avformat_write_header.
    av_packet_rescale_ts(P, Out.Video->time_base, Stream->time_base);
    P->stream_index = Stream->index;
    // This takes over the packet's data and leaves P blank, ready for the next round.
    R = av_interleaved_write_frame(Out.Format, P);
    if (R < 0) break;
  }
  av_packet_free(&P);
  return R;
}

}  // namespace

std::vector<TAVICodec> AVIVideoCodecs() {
  const AVOutputFormat* Avi = av_guess_format("avi", nullptr, nullptr);
  std::vector<TAVICodec> Preferred, Rest;
  const std::vector<std::pair<std::string, std::string>> Order = {
      {"rawvideo", "Unkomprimiert"}, {"mjpeg", "Motion JPEG"}, {"mpeg4", "MPEG-4"}, {"libx264", "H.264"}};
  // One slot per preferred encoder keeps this order whatever order libav lists them in; a slot
  // whose encoder is absent keeps an empty name and is dropped below.
  Preferred.resize(Order.size());
  void* It = nullptr;
  while (const AVCodec* C = av_codec_iterate(&It)) {
    if (!av_codec_is_encoder(C) || C->type != AVMEDIA_TYPE_VIDEO || IsHardwareWrapper(C)) continue;
    if (!Avi || avformat_query_codec(Avi, C->id, FF_COMPLIANCE_NORMAL) != 1) continue;
    const bool Quality = C->id != AV_CODEC_ID_RAWVIDEO;
    bool Placed = false;
    for (size_t I = 0; I < Order.size(); ++I)
      if (Order[I].first == C->name) {
        Preferred[I] = {C->name, Order[I].second, Quality};
        Placed = true;
      }
    if (!Placed) Rest.push_back({C->name, std::string(C->long_name ? C->long_name : C->name), Quality});
  }
  std::sort(Rest.begin(), Rest.end(), [](const TAVICodec& A, const TAVICodec& B) { return A.Caption < B.Caption; });
  std::vector<TAVICodec> All;
  for (TAVICodec& C : Preferred)
    if (!C.Name.empty()) All.push_back(std::move(C));
  for (TAVICodec& C : Rest) All.push_back(std::move(C));
  return All;
}

bool ComposeFrame(TPxBitmap& Picture, int Width, int Height, bool Stretch, std::vector<uint8_t>& Frame) {
  if (Width <= 0 || Height <= 0 || Picture.IsEmpty()) return false;
  // This converts the caller's bitmap in place, not a copy.
  if (Picture.PixelFormat() != px24RGB) Picture.SetPixelFormat(px24RGB);
  const int PW = Picture.Width(), PH = Picture.Height();
  Frame.assign(static_cast<size_t>(Width) * Height * 3, 0);
  if (Stretch && (PW != Width || PH != Height)) {
    // Scanlines need not be adjacent or ordered in memory, so they are packed top-down first,
    // giving Convert one plane with a fixed stride.
    std::vector<uint8_t> Src(static_cast<size_t>(PW) * PH * 3);
    for (int Y = 0; Y < PH; ++Y)
      std::memcpy(&Src[static_cast<size_t>(Y) * PW * 3], Picture.Scanline(Y), static_cast<size_t>(PW) * 3);
    TFramePtr F(av_frame_alloc());
    if (!F) return false;
    F->width = Width;
    F->height = Height;
    F->format = AV_PIX_FMT_BGR24;
    if (av_frame_get_buffer(F.get(), 0) < 0 || !Convert(Src.data(), PW * 3, PW, PH, AV_PIX_FMT_BGR24, F.get()))
      return false;
    for (int Y = 0; Y < Height; ++Y)
      std::memcpy(&Frame[static_cast<size_t>(Y) * Width * 3], F->data[0] + static_cast<ptrdiff_t>(Y) * F->linesize[0],
                  static_cast<size_t>(Width) * 3);
    return true;
  }
  const uint8_t* TopLeft = Picture.Scanline(0);
  for (size_t I = 0; I < Frame.size(); I += 3) std::memcpy(&Frame[I], TopLeft, 3);
  // The smaller size of both is copied: an 800 x 600 picture in a 640 x 480 frame loses its right
  // and bottom edges, while a 320 x 240 one leaves the rest in the fill colour.
  const int W = std::min(PW, Width), H = std::min(PH, Height);
  for (int Y = 0; Y < H; ++Y)
    std::memcpy(&Frame[static_cast<size_t>(Y) * Width * 3], Picture.Scanline(Y), static_cast<size_t>(W) * 3);
  return true;
}

std::string AudioOpenMessage(int Error) {
  if (Error == AVERROR_DECODER_NOT_FOUND || Error == AVERROR_DEMUXER_NOT_FOUND || Error == AVERROR_PROTOCOL_NOT_FOUND)
    return "Die Audiodatei kann nicht gelesen werden! Es ist kein passender Audiocodec für dieses Format installiert.";
  if (Error == AVERROR_INVALIDDATA)
    return "Die Audiodatei kann nicht gelesen werden! Entweder ist die Datei korrupt oder sie besitzt ein unbekanntes "
           "Format.";
  if (Error == AVERROR(ENOMEM)) return "Die Audiodatei kann nicht gelesen werden! Zuwenig Speicher.";
  if (Error == AVERROR(EIO) || Error == AVERROR(EACCES) || Error == AVERROR(ENOENT) || Error == AVERROR(EISDIR))
    return "Die Audiodatei kann nicht gelesen werden! Es ist ein Laufwerksfehler aufgetreten.";
  return "Unbekannter Fehler beim Öffnen der Audiodatei aufgetreten!";
}

TAVIResult WriteAVI(const std::vector<std::string>& Pictures, const TAVIExportOptions& O, const std::string& AVIName,
                    const std::function<bool(int, int)>& Progress) {
  if (Pictures.empty() || O.Width <= 0 || O.Height <= 0 || O.FramesPerSecond <= 0)
    return Fail("Kann AVI Videostream nicht erstellen!");
  // libav's notes go to the terminal otherwise; failures come back as results.
  static std::once_flag Quiet;
  std::call_once(Quiet, [] { av_log_set_level(AV_LOG_ERROR); });
  // Declared before Ahead and so destroyed after it: the workers are joined before the libav
  // objects go.
  TOutput Out;
  // The exclusive work file beside the target, so that the finished video
  // is renamed into place and a failure never leaves half a file there.
  {
    // mkstemp replaces the six X in place, so it needs a writable, terminated buffer. Being in the
    // target's directory keeps the later rename on one file system.
    std::string Pattern = AVIName + ".XXXXXX";
    std::vector<char> Name(Pattern.begin(), Pattern.end());
    Name.push_back('\0');
    const int Fd = ::mkstemp(Name.data());
    if (Fd < 0) return Fail("Kann die AVI Arbeitsdatei nicht erstellen!");
    ::close(Fd);
    Out.TempName = Name.data();
  }
  if (avformat_alloc_output_context2(&Out.Format, nullptr, "avi", Out.TempName.c_str()) < 0 || !Out.Format)
    return Fail("Kann die AVI Arbeitsdatei nicht erstellen!");
  if (avio_open(&Out.Format->pb, Out.TempName.c_str(), AVIO_FLAG_WRITE) < 0)
    return Fail("Kann die AVI Arbeitsdatei nicht erstellen!");

  const AVCodec* Codec = avcodec_find_encoder_by_name(O.Compression.Codec.c_str());
  AVStream* VS = Codec ? avformat_new_stream(Out.Format, nullptr) : nullptr;
  Out.Video = VS ? avcodec_alloc_context3(Codec) : nullptr;
  if (!Out.Video) return Fail("Kann AVI Videostream nicht erstellen!");
  const AVPixelFormat PixFmt = EncoderPixelFormat(Codec, O.Width, O.Height);
  AVCodecContext* V = Out.Video;
  V->width = O.Width;
  V->height = O.Height;
  V->pix_fmt = PixFmt;
  // The rate is exactly the chosen one: one tick per frame.
  V->time_base = AVRational{1, O.FramesPerSecond};
  V->framerate = AVRational{O.FramesPerSecond, 1};
  // hardware_concurrency may return 0 when the number is unknown, hence the 1. Threads sets the
  // encoder's threads and also bounds the number of workers and the window.
  const int Threads = O.Compression.Threads > 0 ? O.Compression.Threads
                                                : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  V->thread_count = Threads;
  if (O.Compression.KeyFrameRate > 0) V->gop_size = O.Compression.KeyFrameRate;
  // Quality runs against both scales and divides as integers. 75 gives CRF 25 * 51 / 100 = 12, or
  // quantiser 2 + 25 * 29 / 100 = 9; 100 gives 0 or 2, and 0 gives 51 or 31.
  const int Quality = std::clamp(O.Compression.Quality, 0, 100);
  AVDictionary* Opts = nullptr;
  if (Codec->id == AV_CODEC_ID_H264) {
    // CRF 0 (lossless) to 51.
    av_dict_set_int(&Opts, "crf", (100 - Quality) * 51 / 100, 0);
  } else if (Codec->id != AV_CODEC_ID_RAWVIDEO) {
    // A fixed quantiser from 2 (best) to 31.
    V->flags |= AV_CODEC_FLAG_QSCALE;
    V->global_quality = FF_QP2LAMBDA * (2 + (100 - Quality) * 29 / 100);
  }
  if (Out.Format->oformat->flags & AVFMT_GLOBALHEADER) V->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  const int OpenResult = avcodec_open2(V, Codec, &Opts);
  av_dict_free(&Opts);
  // Copied after opening, since the encoder fills in its header data while it opens.
  if (OpenResult < 0 || avcodec_parameters_from_context(VS->codecpar, V) < 0)
    return Fail("Kann AVI Videostream nicht erstellen!");
  VS->time_base = V->time_base;
  VS->avg_frame_rate = VS->r_frame_rate = V->framerate;

  // The sound track: copied as it is, packet by packet.
  AVStream* AS = nullptr;
  int AudioIndex = -1;
  const std::string Audio = O.AudioFile;
  std::error_code Ec;
  // With Ec the test reports false rather than throwing, so an empty or missing name gives a video
  // without sound; a file that exists but cannot be read fails the export.
  if (!Audio.empty() && std::filesystem::is_regular_file(Audio, Ec)) {
    const int R = avformat_open_input(&Out.Audio, Audio.c_str(), nullptr, nullptr);
    if (R < 0) return Fail(AudioOpenMessage(R));
    if (avformat_find_stream_info(Out.Audio, nullptr) < 0) return Fail("Kann Audiostream nicht lesen!");
    AudioIndex = av_find_best_stream(Out.Audio, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (AudioIndex < 0) return Fail("Kann Audiostream nicht lesen!");
    const AVCodecParameters* In = Out.Audio->streams[AudioIndex]->codecpar;
    if (avformat_query_codec(Out.Format->oformat, In->codec_id, FF_COMPLIANCE_NORMAL) != 1)
      return Fail(AudioOpenMessage(AVERROR_DECODER_NOT_FOUND));
    AS = avformat_new_stream(Out.Format, nullptr);
    if (!AS || avcodec_parameters_copy(AS->codecpar, In) < 0) return Fail("Kann AVI Audiostream nicht erstellen!");
    AS->codecpar->codec_tag = 0;
    AS->time_base = Out.Audio->streams[AudioIndex]->time_base;
  }
  if (avformat_write_header(Out.Format, nullptr) < 0) return Fail("Kann das AVI Streamformat nicht setzen!");

  const int Total = static_cast<int>(Pictures.size());
  TPrefetch Ahead(Pictures, O, PixFmt, std::min(Threads, Total), 2 * Threads);
  AVPacket* AP = AS ? av_packet_alloc() : nullptr;
  struct TPacketFree {
    AVPacket*& P;
    ~TPacketFree() { av_packet_free(&P); }
  } FreeAP{AP};
  bool AudioDone = AS == nullptr;
  // Audio up to the given time (in seconds) goes in beside the frames.
  auto WriteAudioUntil = [&](double Seconds) -> int {
    while (!AudioDone) {
      const int R = av_read_frame(Out.Audio, AP);
      if (R == AVERROR_EOF) {
        AudioDone = true;
        break;
      }
      if (R < 0) return R;
      if (AP->stream_index != AudioIndex) {
        av_packet_unref(AP);
        continue;
      }
      const AVRational InBase = Out.Audio->streams[AudioIndex]->time_base;
      // Worked out before the rescaling changes pts. A packet without a time counts as 0 and so
      // does not end the loop.
      const double At = AP->pts == AV_NOPTS_VALUE ? 0 : AP->pts * av_q2d(InBase);
      av_packet_rescale_ts(AP, InBase, AS->time_base);
      AP->stream_index = AS->index;
      AP->pos = -1;
      const int W = av_interleaved_write_frame(Out.Format, AP);
      if (W < 0) return W;
      // Tested after writing, because the packet has already been read from the input; the sound
      // thus runs slightly ahead of the frames.
      if (At > Seconds) break;
    }
    return 0;
  };
  for (int I = 0; I < Total; ++I) {
    TFramePtr F = Ahead.Take();
    if (!F) {
      return Fail("Das Bild kann nicht geladen werden: " + Pictures[static_cast<size_t>(I)]);
    }
    F->pts = I;
    F->pict_type = AV_PICTURE_TYPE_NONE;
    // A fixed quantiser is read from each frame, not from the codec context.
    F->quality = V->global_quality;
    int R = EncodeAndWrite(Out, VS, F.get());
    // The sound goes up to the end of this frame: at 25 frames per second the first one allows
    // 0.04 seconds.
    if (R >= 0) R = WriteAudioUntil(static_cast<double>(I + 1) / O.FramesPerSecond);
    if (R < 0) {
      return Fail("Fehler beim addieren eines Frames zum AVI! Fehler = " + Hex8(R));
    }
    if (Progress && !Progress(I + 1, Total)) {
      // An empty message tells a stop by the user from an error; TOutput removes the work file.
      return Fail(std::string());
    }
  }
  int R = EncodeAndWrite(Out, VS, nullptr);
  // No packet time reaches this limit, so the rest of the sound is written even when it outlasts
  // the pictures.
  if (R >= 0) R = WriteAudioUntil(1e300);
  if (R < 0) return Fail("Fehler beim addieren eines Frames zum AVI! Fehler = " + Hex8(R));
  // Closing flushes the buffered output, so a write error shows here, before the old video is
  // replaced.
  if (av_write_trailer(Out.Format) < 0 || avio_closep(&Out.Format->pb) < 0)
    return Fail("Kann Ausgabedatei nicht erstellen!");
  // mkstemp made the file for the user alone; the video gets the usual rights.
  const mode_t Mask = ::umask(0);
  ::umask(Mask);
  ::chmod(Out.TempName.c_str(), 0666 & ~Mask);
  if (std::rename(Out.TempName.c_str(), AVIName.c_str()) != 0) return Fail("Kann Ausgabedatei nicht erstellen!");
  Out.Kept = true;
  return {true, {}};
}

}  // namespace vindral
