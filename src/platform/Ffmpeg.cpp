/*
 * Defines functions under FFmpeg's own names, so that code written against its headers links to
 * these forwarders instead of the real libraries. One shared LazyLibrary stands behind the
 * availability checks and the forwarders alike. A caller asks ffmpegAvailable() first and can
 * report ffmpegProblem() when the answer is false; only when it is true may it go on to the
 * forwarders. Each forwarder looks up its target at its first call and afterwards goes straight to
 * it.
 */
#include "platform/Ffmpeg.h"

#include "platform/LazyLibrary.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/version_major.h>
#include <libavformat/avformat.h>
#include <libavformat/version_major.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/macros.h>
#include <libavutil/mathematics.h>
#include <libavutil/version.h>
#include <libswresample/swresample.h>
#include <libswresample/version_major.h>
}

namespace platform {

namespace {

// The major versions the program was built against: another one has another ABI.
LazyLibrary& library() {
    // AV_STRINGIFY expands the macro before quoting it, and neighbouring literals join: with a
    // LIBAVUTIL_VERSION_MAJOR of 59 the first entry is "libavutil.so.59". libavutil comes first
    // and libavformat last, so each library stands after those of the list it depends on. The
    // static is built at the first call, and the language makes that step thread-safe: threads
    // that arrive together get the same fully built object.
    static LazyLibrary ffmpeg("FFmpeg", {"libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR),
                                         "libswresample.so." AV_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR),
                                         "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
                                         "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR)});
    return ffmpeg;
}

} // namespace

// Each call goes through load() on the object from which the forwarders take their symbols; no
// answer is kept at this level.
bool ffmpegAvailable() { return library().load(); }

// Reads the reason from the same object that ffmpegAvailable() loads, so both speak of the same
// four libraries.
std::string ffmpegProblem() { return library().problem(); }

} // namespace platform

// Each function is looked up once, at its first call; the headers' declarations make a
// signature that differs from FFmpeg's a compile error.
#define LW_FFMPEG_FORWARD(result, name, params, args)                                                      \
    extern "C" result name params {                                                                       \
        static const auto target = reinterpret_cast<decltype(&name)>(platform::library().requireSymbol(#name)); \
        return target args;                                                                               \
    }

// The parameter and argument lists are in brackets so that their commas do not split them into
// separate macro arguments. A function the program newly calls needs a line here, with the
// arguments in parameter order: the compiler checks the types, but in av_rescale, where a, b and c
// are all int64_t, it would accept a swapped pair. The static target is filled once even when
// threads race for the first call: the first av_rescale looks up "av_rescale" by name and keeps
// the pointer, the next one only calls through it. A function with variable arguments cannot be
// forwarded this way.
LW_FFMPEG_FORWARD(void, av_channel_layout_default, (AVChannelLayout* layout, int channels), (layout, channels))
LW_FFMPEG_FORWARD(int, av_channel_layout_copy, (AVChannelLayout* dst, const AVChannelLayout* src), (dst, src))
LW_FFMPEG_FORWARD(int, av_channel_layout_compare, (const AVChannelLayout* a, const AVChannelLayout* b), (a, b))
LW_FFMPEG_FORWARD(void, av_channel_layout_uninit, (AVChannelLayout* layout), (layout))
LW_FFMPEG_FORWARD(int, av_strerror, (int code, char* buffer, size_t size), (code, buffer, size))
LW_FFMPEG_FORWARD(void, av_log_set_callback, (void (*callback)(void*, int, const char*, va_list)), (callback))
LW_FFMPEG_FORWARD(const char*, av_get_media_type_string, (enum AVMediaType type), (type))
LW_FFMPEG_FORWARD(int64_t, av_rescale, (int64_t a, int64_t b, int64_t c), (a, b, c))
LW_FFMPEG_FORWARD(int64_t, av_rescale_rnd, (int64_t a, int64_t b, int64_t c, enum AVRounding rounding),
                  (a, b, c, rounding))
LW_FFMPEG_FORWARD(int64_t, av_rescale_q, (int64_t a, AVRational bq, AVRational cq), (a, bq, cq))
LW_FFMPEG_FORWARD(AVFrame*, av_frame_alloc, (void), ())
LW_FFMPEG_FORWARD(void, av_frame_unref, (AVFrame* frame), (frame))
LW_FFMPEG_FORWARD(void, av_frame_free, (AVFrame** frame), (frame))

LW_FFMPEG_FORWARD(int, swr_alloc_set_opts2,
                  (struct SwrContext** context, AVChannelLayout* outLayout, enum AVSampleFormat outFormat, int outRate,
                   AVChannelLayout* inLayout, enum AVSampleFormat inFormat, int inRate, int logOffset, void* logContext),
                  (context, outLayout, outFormat, outRate, inLayout, inFormat, inRate, logOffset, logContext))
LW_FFMPEG_FORWARD(int, swr_init, (struct SwrContext* context), (context))
LW_FFMPEG_FORWARD(int, swr_convert,
                  (struct SwrContext* context, uint8_t** out, int outCount, const uint8_t** in, int inCount),
                  (context, out, outCount, in, inCount))
LW_FFMPEG_FORWARD(int, swr_get_out_samples, (struct SwrContext* context, int inSamples), (context, inSamples))
LW_FFMPEG_FORWARD(int64_t, swr_get_delay, (struct SwrContext* context, int64_t base), (context, base))
LW_FFMPEG_FORWARD(void, swr_free, (struct SwrContext** context), (context))

LW_FFMPEG_FORWARD(AVPacket*, av_packet_alloc, (void), ())
LW_FFMPEG_FORWARD(void, av_packet_unref, (AVPacket* packet), (packet))
LW_FFMPEG_FORWARD(void, av_packet_free, (AVPacket** packet), (packet))
LW_FFMPEG_FORWARD(const AVCodec*, avcodec_find_decoder, (enum AVCodecID id), (id))
LW_FFMPEG_FORWARD(AVCodecContext*, avcodec_alloc_context3, (const AVCodec* codec), (codec))
LW_FFMPEG_FORWARD(void, avcodec_free_context, (AVCodecContext** context), (context))
LW_FFMPEG_FORWARD(int, avcodec_parameters_to_context, (AVCodecContext* context, const AVCodecParameters* parameters),
                  (context, parameters))
LW_FFMPEG_FORWARD(int, avcodec_open2, (AVCodecContext* context, const AVCodec* codec, AVDictionary** options),
                  (context, codec, options))
LW_FFMPEG_FORWARD(int, avcodec_send_packet, (AVCodecContext* context, const AVPacket* packet), (context, packet))
LW_FFMPEG_FORWARD(int, avcodec_receive_frame, (AVCodecContext* context, AVFrame* frame), (context, frame))
LW_FFMPEG_FORWARD(void, avcodec_flush_buffers, (AVCodecContext* context), (context))

LW_FFMPEG_FORWARD(const AVInputFormat*, av_demuxer_iterate, (void** opaque), (opaque))
LW_FFMPEG_FORWARD(AVFormatContext*, avformat_alloc_context, (void), ())
LW_FFMPEG_FORWARD(int, avformat_open_input,
                  (AVFormatContext** context, const char* url, const AVInputFormat* format, AVDictionary** options),
                  (context, url, format, options))
LW_FFMPEG_FORWARD(int, avformat_find_stream_info, (AVFormatContext* context, AVDictionary** options),
                  (context, options))
LW_FFMPEG_FORWARD(void, avformat_close_input, (AVFormatContext** context), (context))
LW_FFMPEG_FORWARD(int, av_find_best_stream,
                  (AVFormatContext* context, enum AVMediaType type, int wanted, int related, const AVCodec** decoder,
                   int flags),
                  (context, type, wanted, related, decoder, flags))
LW_FFMPEG_FORWARD(int, av_read_frame, (AVFormatContext* context, AVPacket* packet), (context, packet))
LW_FFMPEG_FORWARD(int, avformat_seek_file,
                  (AVFormatContext* context, int stream, int64_t minTs, int64_t ts, int64_t maxTs, int flags),
                  (context, stream, minTs, ts, maxTs, flags))
