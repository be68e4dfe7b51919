#include "media/AudioReader.h"

#include <algorithm>
#include <cstdarg>
#include <string>
#include <system_error>

#include "platform/Exception.h"
#include "platform/Ffmpeg.h"
#include "platform/Log.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace {

// What FFmpeg may read before the audio stream is known. Its own probe limits do not hold for
// every demuxer (a long run of zeros named .mp3 is read to its end, the parser keeping all of
// it), so reading itself is bounded as well: the header (tags with pictures included), then the
// probe size and some slack. A file whose audio stream is not known within them is refused.
constexpr int64_t probeBytes = 5'000'000;
constexpr int64_t analyseMicroseconds = 5 * AV_TIME_BASE;
constexpr int64_t headerReadLimit = 64 << 20;
constexpr int64_t probeReadSlack = 1 << 20;

// Called by FFmpeg within its reads: ends them when the loader is asked to stop, and while
// probing, once the reading goes past its bound.
struct ReadGuard {
    const std::atomic<bool>* stop = nullptr;
    const AVFormatContext* container = nullptr;
    int64_t readLimit = 0; // 0: none
    bool limitReached = false;

    static int interrupt(void* opaque) {
        auto& guard = *static_cast<ReadGuard*>(opaque);
        if (guard.stop && guard.stop->load())
            return 1;
        if (guard.readLimit > 0 && guard.container && guard.container->pb &&
            guard.container->pb->pos > guard.readLimit) {
            guard.limitReached = true;
            return 1;
        }
        return 0;
    }
};

} // namespace

struct AudioReader::Impl {
    ReadGuard guard; // before the container, which calls it until it is closed
    AVFormatContext* container = nullptr;
    AVCodecParameters* codecParameters = nullptr; // owned by the container's stream
    const AVCodec* decoder = nullptr;
    AVCodecID codecId = AV_CODEC_ID_NONE;
    AVCodecContext* decoderContext = nullptr;
    int streamIndex = -1;
    int sourceSampleRate = -1;
    SwrContext* converter = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;

    // What the converter was last set up to read; a stream may change it midway (joined files).
    int converterRate = 0;
    int converterFormat = AV_SAMPLE_FMT_NONE;
    AVChannelLayout converterLayout{};

    ~Impl() {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avformat_close_input(&container); // frees the format context as well
        avcodec_free_context(&decoderContext);
        if (converter)
            swr_free(&converter);
        av_channel_layout_uninit(&converterLayout);
    }
};

namespace {

void silentLog(void*, int, const char*, va_list) {}

// A layout FFmpeg left unspecified (only a channel count) reads as the usual layout of that
// count; the converter cannot mix down otherwise.
AVChannelLayout usableLayout(const AVChannelLayout& layout) {
    AVChannelLayout result{};
    if (layout.order == AV_CHANNEL_ORDER_UNSPEC || layout.nb_channels <= 0)
        av_channel_layout_default(&result, std::max(layout.nb_channels, 1));
    else
        av_channel_layout_copy(&result, &layout);
    return result;
}

struct PacketRelease {
    AVPacket* packet;
    ~PacketRelease() { av_packet_unref(packet); }
};

// The decoded buffer and how much of it is written.
class Output {
public:
    Output(size_t capacity, size_t sampleRate)
        : mBuffer(std::make_shared<platform::AudioBuffer>(capacity, 2)), mCapacity(capacity),
          mSampleRate(sampleRate) {}

    // Room for `frames` more; the buffer grows by half (at least a second) when the stream is
    // longer than it declared.
    void reserve(size_t frames) {
        const size_t needed = mWritten + frames;
        if (needed <= mBuffer->getNumFrames())
            return;
        const size_t current = mBuffer->getNumFrames();
        mBuffer->setNumFrames(std::max({needed, current + current / 2, current + mSampleRate}));
    }
    uint8_t* position(size_t channel) {
        return reinterpret_cast<uint8_t*>(mBuffer->getChannel(channel) + mWritten);
    }
    size_t room() const { return mBuffer->getNumFrames() - mWritten; }
    void advance(size_t frames) { mWritten += frames; }

    // The declared length with its headroom, or all that was decoded when that is more.
    platform::AudioBufferRef finish() {
        mBuffer->setNumFrames(std::max(mCapacity, mWritten));
        return mBuffer;
    }

private:
    platform::AudioBufferRef mBuffer;
    size_t mCapacity;
    size_t mSampleRate;
    size_t mWritten = 0;
};

// Empties the converter's delay line into the output.
void drainConverter(SwrContext* converter, Output& output) {
    for (;;) {
        const int pending = swr_get_out_samples(converter, 0);
        if (pending <= 0)
            return;
        output.reserve(size_t(pending));
        uint8_t* planes[2] = {output.position(0), output.position(1)};
        const int converted = swr_convert(converter, planes, int(std::min<size_t>(output.room(), INT32_MAX)), nullptr, 0);
        if (converted < 0)
            throw AudioLoadingException("Resampling audio failed", converted);
        if (converted == 0)
            return;
        output.advance(size_t(converted));
    }
}

} // namespace

AudioReader::AudioReader() = default;

AudioReader::AudioReader(const std::filesystem::path& path, const std::atomic<bool>* stop) {
    std::error_code error;
    if (!std::filesystem::exists(path, error))
        throw platform::Exception("File does not exist.");
    // FFmpeg is opened here, at the first file read, rather than at program start.
    if (!platform::ffmpegAvailable())
        throw AudioLoadingException(platform::ffmpegProblem());
    mImpl = std::make_unique<Impl>();
    open(path, stop);
}

AudioReader::~AudioReader() = default;

void AudioReader::open(const std::filesystem::path& path, const std::atomic<bool>* stop) {
    Impl& d = *mImpl;
    d.sourceSampleRate = -1;
    d.converter = nullptr;
    // FFmpeg would write its own diagnostics to the console; our failures say what matters.
    av_log_set_callback(silentLog);

    d.container = avformat_alloc_context();
    if (!d.container)
        throw AudioLoadingException("Couldn't created AVFormatContext");
    d.container->probesize = probeBytes;
    d.container->max_analyze_duration = analyseMicroseconds;
    d.guard.stop = stop;
    d.guard.container = d.container;
    d.guard.readLimit = headerReadLimit;
    d.container->interrupt_callback = {&ReadGuard::interrupt, &d.guard};
    const std::string noAudioStream = std::string("Could not find ") + av_get_media_type_string(AVMEDIA_TYPE_AUDIO) +
                                      " stream in input file " + path.string();
    if (avformat_open_input(&d.container, path.string().c_str(), nullptr, nullptr) != 0) {
        d.container = nullptr; // freed by the failed open
        d.guard.container = nullptr;
        if (d.guard.limitReached)
            throw AudioLoadingException(noAudioStream);
        throw AudioLoadingException("Couldn't open audio file");
    }
    d.guard.readLimit = (d.container->pb ? d.container->pb->pos : 0) + probeBytes + probeReadSlack;

    bool durationKnown = d.container->duration != AV_NOPTS_VALUE;
    for (unsigned i = 0; i < d.container->nb_streams; ++i)
        durationKnown = durationKnown || d.container->streams[i]->duration != AV_NOPTS_VALUE;

    const int found = avformat_find_stream_info(d.container, nullptr);
    // FFmpeg takes an interrupted read for the end of the file and may answer with a stream it
    // knows nothing of.
    if (d.guard.limitReached)
        throw AudioLoadingException(noAudioStream);
    if (found < 0)
        throw AudioLoadingException("Couldn't read additional format info");
    d.guard.readLimit = 0;

    const int stream = av_find_best_stream(d.container, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (stream < 0)
        throw AudioLoadingException(noAudioStream);
    const AVCodecParameters* parameters = d.container->streams[stream]->codecpar;
    // A stream whose rate or channels the probe did not learn has shown no sound within it.
    if (parameters->codec_type == AVMEDIA_TYPE_AUDIO && (parameters->sample_rate <= 0 || parameters->ch_layout.nb_channels <= 0))
        throw AudioLoadingException(noAudioStream);
    d.streamIndex = stream;
    d.codecParameters = d.container->streams[stream]->codecpar;
    d.sourceSampleRate = d.codecParameters->sample_rate;
    d.codecId = d.codecParameters->codec_id;
    if (d.codecParameters->codec_type != AVMEDIA_TYPE_AUDIO)
        throw AudioLoadingException("Not an audio file");

    d.decoder = avcodec_find_decoder(d.codecId);
    if (!d.decoder)
        throw AudioLoadingException("AVCodec not found");
    d.decoderContext = avcodec_alloc_context3(d.decoder);
    if (!d.decoderContext)
        throw AudioLoadingException("Couldn't create AVCodecContext");
    if (avcodec_parameters_to_context(d.decoderContext, d.codecParameters) < 0)
        throw AudioLoadingException("Couldn't initialize AVCodecContext");
    if (avcodec_open2(d.decoderContext, d.decoder, nullptr) < 0)
        throw AudioLoadingException("Couldn't open codec");

    d.frame = av_frame_alloc();
    if (!d.frame)
        throw AudioLoadingException("Couldn't allocate AVFrame");
    d.packet = av_packet_alloc();
    if (!d.packet)
        throw AudioLoadingException("Couldn't allocate AVPacket");

    if (!durationKnown) {
        // Nothing declares the length: measure it from the packets. Decoding seeks back.
        const AVRational timeBase = d.container->streams[stream]->time_base;
        int64_t total = 0;
        while (!(stop && stop->load()) && av_read_frame(d.container, d.packet) >= 0) {
            PacketRelease release{d.packet};
            if (d.packet->stream_index == stream)
                total += av_rescale_q(d.packet->duration, timeBase, AV_TIME_BASE_Q);
        }
        d.container->duration = total;
    }
}

void AudioReader::createConverter(size_t sampleRate) const {
    Impl& d = *mImpl;
    AVChannelLayout input = usableLayout(d.decoderContext->ch_layout);
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    const int sourceRate = d.decoderContext->sample_rate > 0 ? d.decoderContext->sample_rate : d.sourceSampleRate;
    const int result = swr_alloc_set_opts2(&d.converter, &stereo, AV_SAMPLE_FMT_FLTP, int(sampleRate), &input,
                                           d.decoderContext->sample_fmt, sourceRate, 0, nullptr);
    if (result < 0 || !d.converter || swr_init(d.converter) < 0) {
        const int channels = input.nb_channels;
        av_channel_layout_uninit(&input);
        throw AudioLoadingException("Cannot create sample rate converter for conversion of " +
                                    std::to_string(sourceRate) + "Hz, " + std::to_string(channels) + " channels" +
                                    " to  " + std::to_string(sampleRate) + "Hz, " + "2" + " channels");
    }
    d.converterRate = sourceRate;
    d.converterFormat = d.decoderContext->sample_fmt;
    av_channel_layout_uninit(&d.converterLayout);
    d.converterLayout = input;
}

platform::AudioBufferRef AudioReader::loadBuffer(size_t sampleRate, const std::atomic<bool>* stop) const {
    if (!mImpl)
        throw platform::Exception("AudioReader uninitialized.");
    try {
        return decode(sampleRate, stop);
    } catch (const AudioLoadingException& e) {
        LW_LOG_E(e.what());
        throw AudioLoadingException("Error loading audio buffer");
    }
}

platform::AudioBufferRef AudioReader::decode(size_t sampleRate, const std::atomic<bool>* stop) const {
    Impl& d = *mImpl;
    // A read under way ends as well when asked to stop.
    d.guard.stop = stop;
    const int64_t duration = std::max<int64_t>(d.container->duration, 0);
    const int64_t expected = av_rescale_rnd(duration, int64_t(sampleRate), AV_TIME_BASE, AV_ROUND_UP);

    createConverter(sampleRate);

    Output output(size_t(av_rescale(expected, 101, 100)), sampleRate);

    const int seek = avformat_seek_file(d.container, -1, INT64_MIN, 0, INT64_MAX, 0);
    if (seek < 0)
        throw AudioLoadingException("Unable seek to the start of the file", seek);
    // An earlier decode left the decoder drained; it starts over with the file.
    avcodec_flush_buffers(d.decoderContext);

    const auto convertFrame = [&](AVFrame* frame) {
        const AVChannelLayout& layout = frame->ch_layout;
        const bool sameLayout = layout.nb_channels <= 0 || layout.order == AV_CHANNEL_ORDER_UNSPEC
                                    ? layout.nb_channels == d.converterLayout.nb_channels
                                    : av_channel_layout_compare(&layout, &d.converterLayout) == 0;
        if (frame->sample_rate != d.converterRate || frame->format != d.converterFormat || !sameLayout) {
            // The stream changed its format (files joined end to end): finish the old part
            // and read on with a converter for the new one.
            drainConverter(d.converter, output);
            AVChannelLayout input = usableLayout(layout);
            AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
            if (swr_alloc_set_opts2(&d.converter, &stereo, AV_SAMPLE_FMT_FLTP, int(sampleRate), &input,
                                    AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr) < 0 ||
                swr_init(d.converter) < 0) {
                const int channels = input.nb_channels;
                av_channel_layout_uninit(&input);
                throw AudioLoadingException("Cannot create sample rate converter for conversion of " +
                                            std::to_string(frame->sample_rate) + "Hz, " + std::to_string(channels) +
                                            " channels" + " to  " + std::to_string(sampleRate) + "Hz, 2 channels");
            }
            d.converterRate = frame->sample_rate;
            d.converterFormat = frame->format;
            av_channel_layout_uninit(&d.converterLayout);
            d.converterLayout = input;
        }
        const int64_t needed =
            av_rescale_rnd(swr_get_delay(d.converter, frame->sample_rate) + frame->nb_samples, int64_t(sampleRate),
                           frame->sample_rate, AV_ROUND_UP);
        output.reserve(size_t(needed));
        uint8_t* planes[2] = {output.position(0), output.position(1)};
        const int converted = swr_convert(d.converter, planes, int(needed),
                                          const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
        if (converted < 0)
            throw AudioLoadingException("Resampling audio failed", converted);
        output.advance(size_t(converted));
    };

    // A packet the decoder rejects is skipped when good frames follow it (a tag or a damaged
    // frame between two joined files); one that is not followed by any (a file cut off in the
    // middle of a frame) fails the decoding at the end.
    int rejectedPacket = 0;

    // Takes every frame the decoder has ready. A decoder error other than "needs more input"
    // or "finished" ends the decoding: asking again would get the same answer for ever.
    const auto receiveFrames = [&]() {
        for (;;) {
            const int result = avcodec_receive_frame(d.decoderContext, d.frame);
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
                return;
            if (result < 0)
                throw AudioLoadingException("Failed to decode packet", result);
            rejectedPacket = 0;
            convertFrame(d.frame);
            av_frame_unref(d.frame);
        }
    };

    for (;;) {
        if (stop && stop->load()) {
            // Whoever stopped us waits for this thread; the memory goes back elsewhere.
            platform::releaseInBackground({output.finish()});
            return nullptr;
        }
        const int read = av_read_frame(d.container, d.packet);
        if (read == AVERROR_EOF)
            break;
        // Anything else (a truncated or unreadable file) would leave part of the song silent.
        if (read < 0)
            throw AudioLoadingException("Failed to read packet", read);
        PacketRelease release{d.packet};
        if (d.packet->stream_index != d.streamIndex)
            continue;
        const int sent = avcodec_send_packet(d.decoderContext, d.packet);
        if (sent < 0 && sent != AVERROR(EAGAIN))
            rejectedPacket = sent;
        receiveFrames();
    }

    // The decoder and the converter both hold back the last samples until told the input ended.
    const int flushed = avcodec_send_packet(d.decoderContext, nullptr);
    if (flushed < 0 && flushed != AVERROR_EOF)
        throw AudioLoadingException("Failed to decode packet", flushed);
    receiveFrames();
    if (rejectedPacket < 0)
        throw AudioLoadingException("Failed to decode packet", rejectedPacket);
    drainConverter(d.converter, output);
    return output.finish();
}

int AudioReader::getSampleRate() const { return mImpl ? mImpl->sourceSampleRate : -1; }

int64_t AudioReader::getDurationMs() const {
    if (!mImpl || !mImpl->container)
        return 0;
    return av_rescale(mImpl->container->duration, 1000, 1000000);
}
