// The video and scanner libraries are loaded when first called, not when
// the program starts: linked directly they pull in some hundred and fifty
// shared libraries (every codec of libavcodec), and the dynamic loader's
// symbol lookups over all of them were most of the time before main().
// Each function here loads its library once and calls the real one;
// `--as-needed` then leaves the libraries out of the program's needs. Only
// the program links this file; the tests link the libraries as they are.

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
#include <sane/sane.h>
}

namespace {

// Opens a shared library by its bare file name, so the dynamic loader's usual search decides which
// copy is taken. The result is never null: either the library is there with everything it depends
// on, or the program ends here. The callers rely on this and pass the handle on without a test.
void* Library(const std::string& Name) {
  // RTLD_NOW resolves the library's function references during this call, so an incomplete
  // installation shows up here and not in the middle of decoding a film. RTLD_GLOBAL offers its
  // symbols to libraries that are loaded later.
  void* Handle = dlopen(Name.c_str(), RTLD_NOW | RTLD_GLOBAL);
  if (!Handle) {
    // As when the program is started without the library.
    std::fprintf(stderr, "vindral: %s\n", dlerror());
    // Going on with a null handle would be worse than stopping: on Linux with glibc a null handle
    // means RTLD_DEFAULT to dlsym, which searches the global scope beginning with the program
    // itself. It could then find the forwarding function of this program, which would call itself
    // without end.
    std::abort();
  }
  // No dlclose matches this handle. The forwarding functions keep the addresses found through it
  // in static variables, so the library has to stay loaded until the process ends.
  return Handle;
}

void* AvFormat() {
  // The local static makes the first caller load the library, and C++ lets other threads arriving
  // meanwhile wait for that one load. The number comes from the headers this program is compiled
  // with: a major version of 60 asks for libavformat.so.60. That keeps the library in step with
  // the structs whose fields the program accesses directly, as their layout may change between
  // major versions.
  static void* H = Library("libavformat.so." + std::to_string(LIBAVFORMAT_VERSION_MAJOR));
  return H;
}
void* AvCodec() {
  // libavformat depends on libavcodec itself, so this library is often in memory already. dlopen
  // then returns a handle to the loaded copy and only raises its reference count, provided the
  // name matches. Packets and codec parameters therefore pass between both libraries without a
  // second copy coming into play.
  static void* H = Library("libavcodec.so." + std::to_string(LIBAVCODEC_VERSION_MAJOR));
  return H;
}
void* AvUtil() {
  // The other FFmpeg libraries use libavutil too, and it holds process-wide state such as the log
  // level. Setting that level through the forwarder affects them because the same major version
  // leads to the same loaded copy. The order in which the program first calls the libraries does
  // not matter for this.
  static void* H = Library("libavutil.so." + std::to_string(LIBAVUTIL_VERSION_MAJOR));
  return H;
}
void* SwScale() {
  // Scaling has its own handle, so a run that only calls functions of the other libraries does not
  // ask for this one here.
  static void* H = Library("libswscale.so." + std::to_string(LIBSWSCALE_VERSION_MAJOR));
  return H;
}
void* Sane() {
  // SANE numbers its interface separately from FFmpeg: a SANE_CURRENT_MAJOR of 1 gives
  // libsane.so.1. Because the load happens at the first sane_ call, a machine without SANE can run
  // the program until something asks for a scanner; that first call then ends it in Library.
  static void* H = Library("libsane.so." + std::to_string(SANE_CURRENT_MAJOR));
  return H;
}

// The real function of the library; searched from the library's handle,
// so it never finds the forwarding function of the same name here.
template <typename F>
F* Real(void* Handle, const char* Name) {
  // The plain function name is enough for the lookup because these libraries export C functions,
  // whose names are not mangled. dlsym knows nothing of types: F is taken from the header's
  // declaration, and nothing compares it with the function that is found. The matching major
  // version in the file name is what makes that assumption hold.
  void* P = dlsym(Handle, Name);
  // For a function, null can only mean that the library has no such symbol. This is noticed at the
  // first call of that one function, not when the library is loaded, so a rarely used forwarder
  // can fail long after the others have worked.
  if (!P) {
    // dlerror describes the latest failure and clears it, so it is read before any other dl call.
    std::fprintf(stderr, "vindral: %s\n", dlerror());
    std::abort();
  }
  // POSIX guarantees that the object pointer from dlsym can be turned into a function pointer.
  // Each forwarder stores the result in its own static: the first av_read_frame goes through
  // AvFormat, Library and this lookup, the second one calls straight through the stored pointer.
  return reinterpret_cast<F*>(P);
}

}  // namespace

// Forwards Name with its declared type to the library's own function.
#define VINDRAL_FORWARD(Lib, Ret, Name, Params, Args)            \
  extern "C" Ret Name Params {                                   \
    static auto* const F = Real<decltype(::Name)>(Lib(), #Name); \
    return F Args;                                               \
  }

// libavformat
VINDRAL_FORWARD(AvFormat, int, av_find_best_stream,
                (AVFormatContext * ic, enum AVMediaType type, int wanted_stream_nb, int related_stream,
                 const AVCodec** decoder_ret, int flags),
                (ic, type, wanted_stream_nb, related_stream, decoder_ret, flags))
VINDRAL_FORWARD(AvFormat, const AVOutputFormat*, av_guess_format,
                (const char* short_name, const char* filename, const char* mime_type),
                (short_name, filename, mime_type))
VINDRAL_FORWARD(AvFormat, int, av_interleaved_write_frame, (AVFormatContext * s, AVPacket* pkt), (s, pkt))
VINDRAL_FORWARD(AvFormat, int, av_read_frame, (AVFormatContext * s, AVPacket* pkt), (s, pkt))
VINDRAL_FORWARD(AvFormat, int, av_seek_frame, (AVFormatContext * s, int stream_index, int64_t timestamp, int flags),
                (s, stream_index, timestamp, flags))
VINDRAL_FORWARD(AvFormat, int, av_write_trailer, (AVFormatContext * s), (s))
VINDRAL_FORWARD(AvFormat, AVFormatContext*, avformat_alloc_context, (void), ())
VINDRAL_FORWARD(AvFormat, int, avformat_alloc_output_context2,
                (AVFormatContext * *ctx, const AVOutputFormat* oformat, const char* format_name, const char* filename),
                (ctx, oformat, format_name, filename))
VINDRAL_FORWARD(AvFormat, void, avformat_close_input, (AVFormatContext * *s), (s))
VINDRAL_FORWARD(AvFormat, int, avformat_find_stream_info, (AVFormatContext * ic, AVDictionary** options), (ic, options))
VINDRAL_FORWARD(AvFormat, void, avformat_free_context, (AVFormatContext * s), (s))
VINDRAL_FORWARD(AvFormat, AVStream*, avformat_new_stream, (AVFormatContext * s, const AVCodec* c), (s, c))
VINDRAL_FORWARD(AvFormat, int, avformat_open_input,
                (AVFormatContext * *ps, const char* url, const AVInputFormat* fmt, AVDictionary** options),
                (ps, url, fmt, options))
VINDRAL_FORWARD(AvFormat, int, avformat_query_codec,
                (const AVOutputFormat* ofmt, enum AVCodecID codec_id, int std_compliance),
                (ofmt, codec_id, std_compliance))
VINDRAL_FORWARD(AvFormat, int, avformat_write_header, (AVFormatContext * s, AVDictionary** options), (s, options))
VINDRAL_FORWARD(AvFormat, AVIOContext*, avio_alloc_context,
                (unsigned char* buffer, int buffer_size, int write_flag, void* opaque,
                 int (*read_packet)(void* opaque, uint8_t* buf, int buf_size),
                 int (*write_packet)(void* opaque, uint8_t* buf, int buf_size),
                 int64_t (*seek)(void* opaque, int64_t offset, int whence)),
                (buffer, buffer_size, write_flag, opaque, read_packet, write_packet, seek))
VINDRAL_FORWARD(AvFormat, int, avio_closep, (AVIOContext * *s), (s))
VINDRAL_FORWARD(AvFormat, void, avio_context_free, (AVIOContext * *s), (s))
VINDRAL_FORWARD(AvFormat, int, avio_open, (AVIOContext * *s, const char* url, int flags), (s, url, flags))

// libavcodec
VINDRAL_FORWARD(AvCodec, int, av_codec_is_encoder, (const AVCodec* codec), (codec))
VINDRAL_FORWARD(AvCodec, const AVCodec*, av_codec_iterate, (void** opaque), (opaque))
VINDRAL_FORWARD(AvCodec, AVPacket*, av_packet_alloc, (void), ())
VINDRAL_FORWARD(AvCodec, void, av_packet_free, (AVPacket * *pkt), (pkt))
VINDRAL_FORWARD(AvCodec, void, av_packet_rescale_ts, (AVPacket * pkt, AVRational tb_src, AVRational tb_dst),
                (pkt, tb_src, tb_dst))
VINDRAL_FORWARD(AvCodec, void, av_packet_unref, (AVPacket * pkt), (pkt))
VINDRAL_FORWARD(AvCodec, AVCodecContext*, avcodec_alloc_context3, (const AVCodec* codec), (codec))
VINDRAL_FORWARD(AvCodec, const AVCodec*, avcodec_find_encoder_by_name, (const char* name), (name))
VINDRAL_FORWARD(AvCodec, void, avcodec_flush_buffers, (AVCodecContext * avctx), (avctx))
VINDRAL_FORWARD(AvCodec, void, avcodec_free_context, (AVCodecContext * *avctx), (avctx))
VINDRAL_FORWARD(AvCodec, int, avcodec_open2, (AVCodecContext * avctx, const AVCodec* codec, AVDictionary** options),
                (avctx, codec, options))
VINDRAL_FORWARD(AvCodec, int, avcodec_parameters_copy, (AVCodecParameters * dst, const AVCodecParameters* src),
                (dst, src))
VINDRAL_FORWARD(AvCodec, int, avcodec_parameters_from_context, (AVCodecParameters * par, const AVCodecContext* codec),
                (par, codec))
VINDRAL_FORWARD(AvCodec, int, avcodec_parameters_to_context, (AVCodecContext * codec, const AVCodecParameters* par),
                (codec, par))
VINDRAL_FORWARD(AvCodec, int, avcodec_receive_frame, (AVCodecContext * avctx, AVFrame* frame), (avctx, frame))
VINDRAL_FORWARD(AvCodec, int, avcodec_receive_packet, (AVCodecContext * avctx, AVPacket* avpkt), (avctx, avpkt))
VINDRAL_FORWARD(AvCodec, int, avcodec_send_frame, (AVCodecContext * avctx, const AVFrame* frame), (avctx, frame))
VINDRAL_FORWARD(AvCodec, int, avcodec_send_packet, (AVCodecContext * avctx, const AVPacket* avpkt), (avctx, avpkt))

// libavutil
VINDRAL_FORWARD(AvUtil, void, av_dict_free, (AVDictionary * *m), (m))
VINDRAL_FORWARD(AvUtil, int, av_dict_set_int, (AVDictionary * *pm, const char* key, int64_t value, int flags),
                (pm, key, value, flags))
VINDRAL_FORWARD(AvUtil, AVFrame*, av_frame_alloc, (void), ())
VINDRAL_FORWARD(AvUtil, void, av_frame_free, (AVFrame * *frame), (frame))
VINDRAL_FORWARD(AvUtil, int, av_frame_get_buffer, (AVFrame * frame, int align), (frame, align))
VINDRAL_FORWARD(AvUtil, void, av_frame_unref, (AVFrame * frame), (frame))
VINDRAL_FORWARD(AvUtil, void, av_free, (void* ptr), (ptr))
VINDRAL_FORWARD(AvUtil, void, av_freep, (void* ptr), (ptr))
VINDRAL_FORWARD(AvUtil, void, av_log_set_level, (int level), (level))
VINDRAL_FORWARD(AvUtil, void*, av_malloc, (size_t size), (size))
VINDRAL_FORWARD(AvUtil, int64_t, av_rescale_q, (int64_t a, AVRational bq, AVRational cq), (a, bq, cq))

// libswscale
VINDRAL_FORWARD(SwScale, void, sws_freeContext, (struct SwsContext * swsContext), (swsContext))
VINDRAL_FORWARD(SwScale, struct SwsContext*, sws_getCachedContext,
                (struct SwsContext * context, int srcW, int srcH, enum AVPixelFormat srcFormat, int dstW, int dstH,
                 enum AVPixelFormat dstFormat, int flags, SwsFilter* srcFilter, SwsFilter* dstFilter,
                 const double* param),
                (context, srcW, srcH, srcFormat, dstW, dstH, dstFormat, flags, srcFilter, dstFilter, param))
VINDRAL_FORWARD(SwScale, int, sws_scale,
                (struct SwsContext * c, const uint8_t* const srcSlice[], const int srcStride[], int srcSliceY,
                 int srcSliceH, uint8_t* const dst[], const int dstStride[]),
                (c, srcSlice, srcStride, srcSliceY, srcSliceH, dst, dstStride))

// libsane
VINDRAL_FORWARD(Sane, void, sane_cancel, (SANE_Handle handle), (handle))
VINDRAL_FORWARD(Sane, void, sane_close, (SANE_Handle handle), (handle))
VINDRAL_FORWARD(Sane, SANE_Status, sane_control_option,
                (SANE_Handle handle, SANE_Int option, SANE_Action action, void* value, SANE_Int* info),
                (handle, option, action, value, info))
VINDRAL_FORWARD(Sane, void, sane_exit, (void), ())
VINDRAL_FORWARD(Sane, SANE_Status, sane_get_devices, (const SANE_Device*** device_list, SANE_Bool local_only),
                (device_list, local_only))
VINDRAL_FORWARD(Sane, const SANE_Option_Descriptor*, sane_get_option_descriptor, (SANE_Handle handle, SANE_Int option),
                (handle, option))
VINDRAL_FORWARD(Sane, SANE_Status, sane_get_parameters, (SANE_Handle handle, SANE_Parameters* params), (handle, params))
VINDRAL_FORWARD(Sane, SANE_Status, sane_init, (SANE_Int * version_code, SANE_Auth_Callback authorize),
                (version_code, authorize))
VINDRAL_FORWARD(Sane, SANE_Status, sane_open, (SANE_String_Const devicename, SANE_Handle* handle), (devicename, handle))
VINDRAL_FORWARD(Sane, SANE_Status, sane_read,
                (SANE_Handle handle, SANE_Byte* data, SANE_Int max_length, SANE_Int* length),
                (handle, data, max_length, length))
VINDRAL_FORWARD(Sane, SANE_Status, sane_start, (SANE_Handle handle), (handle))
VINDRAL_FORWARD(Sane, SANE_String_Const, sane_strstatus, (SANE_Status status), (status))
