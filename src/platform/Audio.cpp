/*
 * Produces sound by pulling: SDL's audio thread enters the output node's callback, which asks its
 * source for a block of frames, and so on up the chain until a buffer player copies samples out.
 * Each link is a shared pointer held by the downstream node, so the end of a chain keeps its
 * sources alive. Rendering and graph changes share the context's render lock, which is not
 * recursive, so nodes call each other's render directly and not pull. The process-wide context
 * falls back to SDL's silent driver when no other output opens.
 */
#include "platform/Audio.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "platform/Log.h"

namespace platform {

namespace {

constexpr size_t defaultSampleRate = 48000;
constexpr Uint16 framesPerCallback = 1024;

// SDL's own setting for the rate of devices that do not say.
size_t rateOfUnknownDevice() {
    if (const char* text = SDL_getenv("SDL_AUDIO_FREQUENCY")) {
        const long rate = std::strtol(text, nullptr, 10);
        // strtol gives 0 for text that is not a number, so such text, like a zero or negative
        // rate, leads to the default.
        if (rate > 0)
            return size_t(rate);
    }
    return defaultSampleRate;
}

size_t rateOf(const SDL_AudioSpec& spec) { return spec.freq > 0 ? size_t(spec.freq) : rateOfUnknownDevice(); }

} // namespace

namespace {

constexpr const char* silentDriver = "dummy";
std::atomic<bool> silentFallback{false};

bool onSilentDriver() {
    const char* driver = SDL_GetCurrentAudioDriver();
    return driver && std::strcmp(driver, silentDriver) == 0;
}

// SDL never picks its silent driver by itself; it is named through the environment, which
// SDL reads when its audio starts.
void startSilentDriver(const std::string& reason) {
    LW_LOG_W("No audio output (" << reason << "); the sound goes to SDL's silent driver");
    if (SDL_WasInit(SDL_INIT_AUDIO))
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    SDL_setenv("SDL_AUDIODRIVER", silentDriver, 1);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        throw std::runtime_error(std::string("Cannot start the audio system: ") + SDL_GetError());
    // Set only once the silent driver has started on this path, so a dummy driver chosen
    // beforehand through the environment does not count as a fallback.
    silentFallback = true;
}

} // namespace

void ensureSdlAudio() {
    if (SDL_WasInit(SDL_INIT_AUDIO))
        return;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0)
        return;
    const std::string reason = SDL_GetError();
    const char* named = SDL_getenv("SDL_AUDIODRIVER");
    // The silent driver was already the one that failed, so starting it again would gain nothing.
    if (named && std::strcmp(named, silentDriver) == 0)
        throw std::runtime_error("Cannot start the audio system: " + reason);
    startSilentDriver(reason);
}

bool isSilentAudioFallback() { return silentFallback; }

std::vector<AudioOutputDevice> listAudioOutputDevices() {
    ensureSdlAudio();
    std::vector<AudioOutputDevice> devices;
    // The 0 selects outputs rather than capture devices. SDL may return -1 when it cannot count
    // them, which leaves the list empty.
    const int count = SDL_GetNumAudioDevices(0);
    for (int i = 0; i < count; ++i) {
        const char* name = SDL_GetAudioDeviceName(i, 0);
        if (!name)
            continue;
        SDL_AudioSpec spec{};
        if (SDL_GetAudioDeviceSpec(i, 0, &spec) != 0)
            spec.freq = 0;
        devices.push_back({name, name, rateOf(spec)});
    }
    return devices;
}

std::optional<AudioOutputDevice> defaultAudioOutputDevice() {
    const std::vector<AudioOutputDevice> devices = listAudioOutputDevices();
    char* name = nullptr;
    SDL_AudioSpec spec{};
    if (SDL_GetDefaultAudioInfo(&name, &spec, 0) == 0 && name) {
        AudioOutputDevice device{name, name, rateOf(spec)};
        SDL_free(name);
        // The listed entry carries the key that opens it.
        for (const AudioOutputDevice& listed : devices)
            if (listed.name == device.name)
                return listed;
        return device;
    }
    if (devices.empty())
        return std::nullopt;
    return devices.front();
}

// Nodes ---------------------------------------------------------------------------------------

AudioNode::AudioNode(AudioContext& context, size_t sampleRate, bool enabled)
    : mContext(context), mEnabled(enabled), mSampleRate(sampleRate) {}

AudioNode::~AudioNode() = default;

// The next node takes a shared reference to this one, so this node must itself be owned by a
// shared_ptr. A null next, such as getOutput() without an output, changes nothing and is handed
// back.
const std::shared_ptr<AudioNode>& AudioNode::connect(const std::shared_ptr<AudioNode>& next) {
    if (next) {
        std::lock_guard<std::mutex> lock(mContext.renderMutex());
        next->mSource = shared_from_this();
    }
    return next;
}

// Links are stored only on the downstream side, so finding the nodes this one feeds takes a walk
// over the context's tracked nodes, passing over expired ones.
void AudioNode::disconnectAll() {
    std::lock_guard<std::mutex> lock(mContext.renderMutex());
    mSource.reset();
    for (const auto& weak : mContext.mNodes)
        if (auto node = weak.lock(); node && node->mSource.get() == this)
            node->mSource.reset();
}

void AudioNode::pull(float* left, float* right, size_t frames) {
    std::lock_guard<std::mutex> lock(mContext.renderMutex());
    render(left, right, frames);
}

void AudioNode::renderSource(float* left, float* right, size_t frames) {
    if (mSource) {
        mSource->render(left, right, frames);
    } else {
        std::fill(left, left + frames, 0.0f);
        std::fill(right, right + frames, 0.0f);
    }
}

BufferPlayerNode::BufferPlayerNode(AudioContext& context, size_t sampleRate, AudioBufferRef buffer)
    : AudioNode(context, sampleRate, false), mBuffer(std::move(buffer)) {}

// Leaves the read position alone, so disable and enable act as pause and resume, while stop and
// start rewind.
void BufferPlayerNode::enable() {
    std::lock_guard<std::mutex> lock(mContext.renderMutex());
    mEnabled = true;
}

void BufferPlayerNode::disable() {
    std::lock_guard<std::mutex> lock(mContext.renderMutex());
    mEnabled = false;
}

void BufferPlayerNode::start() {
    std::lock_guard<std::mutex> lock(mContext.renderMutex());
    mReadPosition = 0;
    mEnabled = true;
}

void BufferPlayerNode::stop() {
    std::lock_guard<std::mutex> lock(mContext.renderMutex());
    mEnabled = false;
    mReadPosition = 0;
}

void BufferPlayerNode::seek(size_t frame) {
    std::lock_guard<std::mutex> lock(mContext.renderMutex());
    mReadPosition = std::min(frame, getNumFrames());
}

// Converts with the node's rate: 1.5 s at 48,000 Hz becomes frame 72,000. Negative times and NaN
// go to frame 0. The lock is left to seek, since one thread cannot take it twice.
void BufferPlayerNode::seekToTime(double seconds) {
    const double frame = seconds * double(getSampleRate());
    seek(frame > 0.0 ? size_t(frame) : 0);
}

double BufferPlayerNode::getNumSeconds() const {
    return getSampleRate() ? double(getNumFrames()) / double(getSampleRate()) : 0.0;
}

// Copies frames one for one, without rate conversion, and fills the rest with silence. With 1000
// frames in the buffer, the position at 900 and 512 asked for, 100 are copied, 412 are zeroed, the
// position becomes 1000 and the player disables itself in that same call. Enabled again without a
// rewind or seek, it gives silence and switches off once more.
void BufferPlayerNode::render(float* left, float* right, size_t frames) {
    size_t done = 0;
    if (mEnabled && mBuffer && mBuffer->getNumChannels() > 0) {
        const size_t position = mReadPosition;
        const size_t total = mBuffer->getNumFrames();
        done = position < total ? std::min(frames, total - position) : 0;
        const float* first = mBuffer->getChannel(0) + position;
        const float* second = mBuffer->getNumChannels() > 1 ? mBuffer->getChannel(1) + position : first;
        std::copy(first, first + done, left);
        std::copy(second, second + done, right);
        mReadPosition = position + done;
        if (position + done >= total)
            mEnabled = false;
    }
    std::fill(left + done, left + frames, 0.0f);
    std::fill(right + done, right + frames, 0.0f);
}

GainNode::GainNode(AudioContext& context, size_t sampleRate, float value)
    : AudioNode(context, sampleRate, true), mValue(value) {}

void GainNode::render(float* left, float* right, size_t frames) {
    // The source is pulled even while the gain is disabled, so a player upstream keeps advancing
    // without being heard.
    renderSource(left, right, frames);
    const float gain = mEnabled ? mValue.load() : 0.0f;
    for (size_t i = 0; i < frames; ++i) {
        left[i] *= gain;
        right[i] *= gain;
    }
}

OutputDeviceNode::OutputDeviceNode(AudioContext& context, const AudioOutputDevice& device)
    : AudioNode(context, device.sampleRate, false), mDevice(device) {
    ensureSdlAudio();
    SDL_AudioSpec wanted{};
    wanted.freq = int(device.sampleRate ? device.sampleRate : rateOfUnknownDevice());
    wanted.format = AUDIO_F32SYS;
    wanted.channels = 2;
    wanted.samples = framesPerCallback;
    wanted.callback = &OutputDeviceNode::callback;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    // The last 0 allows SDL no changes to the wanted format, so it converts where the hardware
    // differs and the callback can count on stereo floats. An empty key passes null, which asks
    // for the default device.
    mDeviceId = SDL_OpenAudioDevice(device.key.empty() ? nullptr : device.key.c_str(), 0, &wanted, &obtained, 0);
    if (mDeviceId == 0)
        throw std::runtime_error("Cannot open the audio output \"" + device.name + "\": " + SDL_GetError());
    // The device opens paused, so the callback does not run before these scratch buffers have
    // their size.
    mLeft.resize(framesPerCallback);
    mRight.resize(framesPerCallback);
}

OutputDeviceNode::~OutputDeviceNode() { close(); }

void OutputDeviceNode::close() {
    // The exchange hands the id to one caller only, so an explicit close followed by the
    // destructor closes the device once.
    if (const unsigned id = mDeviceId.exchange(0))
        SDL_CloseAudioDevice(id);
}

void OutputDeviceNode::enable() {
    mEnabled = true;
    if (const unsigned id = mDeviceId)
        SDL_PauseAudioDevice(id, 0);
}

void OutputDeviceNode::disable() {
    mEnabled = false;
    if (const unsigned id = mDeviceId)
        SDL_PauseAudioDevice(id, 1);
}

void OutputDeviceNode::render(float* left, float* right, size_t frames) { renderSource(left, right, frames); }

void OutputDeviceNode::callback(void* self, unsigned char* stream, int length) {
    auto& node = *static_cast<OutputDeviceNode*>(self);
    float* out = reinterpret_cast<float*>(stream);
    // length is in bytes and a stereo float frame takes 8, so 8192 bytes are 1024 frames.
    size_t frames = size_t(length) / (2 * sizeof(float));
    std::lock_guard<std::mutex> lock(node.mContext.renderMutex());
    while (frames > 0) {
        const size_t chunk = std::min(frames, node.mLeft.size());
        node.render(node.mLeft.data(), node.mRight.data(), chunk);
        for (size_t i = 0; i < chunk; ++i) {
            *out++ = node.mLeft[i];
            *out++ = node.mRight[i];
        }
        frames -= chunk;
    }
}

// Context -------------------------------------------------------------------------------------

AudioContext& AudioContext::master() {
    // Initialised once even when several threads call; if starting SDL throws, the next call tries
    // again. The context is never deleted, so static destruction at exit does not touch its
    // device.
    static AudioContext* context = [] {
        ensureSdlAudio();
        auto* made = new AudioContext();
        std::string reason = "no output device";
        try {
            if (const auto device = defaultAudioOutputDevice()) {
                made->setOutput(made->createOutputDeviceNode(*device));
                return made;
            }
        } catch (const std::exception& e) {
            reason = e.what();
        }
        // The silent driver is already running, so falling back to it would only repeat the
        // failure.
        if (onSilentDriver()) {
            LW_LOG_W("No audio output: " << reason);
            return made;
        }
        // Without an output nothing would run the player: no length, no clock to follow.
        try {
            startSilentDriver(reason);
            if (const auto device = defaultAudioOutputDevice())
                made->setOutput(made->createOutputDeviceNode(*device));
        } catch (const std::exception& e) {
            LW_LOG_W(failureText("No audio output", e));
        }
        return made;
    }();
    return *context;
}

AudioContext::~AudioContext() {
    // Takes over the output so that its reference is dropped after the lock is released: closing
    // waits for a callback that may itself be waiting for this lock.
    OutputDeviceNodeRef output;
    {
        std::lock_guard<std::mutex> lock(mRenderMutex);
        output.swap(mOutput);
    }
}

void AudioContext::track(const AudioNodeRef& node) {
    std::lock_guard<std::mutex> lock(mRenderMutex);
    mNodes.erase(std::remove_if(mNodes.begin(), mNodes.end(), [](const auto& weak) { return weak.expired(); }),
                 mNodes.end());
    mNodes.push_back(node);
}

OutputDeviceNodeRef AudioContext::createOutputDeviceNode(const AudioOutputDevice& device) {
    auto node = std::make_shared<OutputDeviceNode>(*this, device);
    track(node);
    return node;
}

void AudioContext::setOutput(const OutputDeviceNodeRef& output) {
    // Keeps the old output alive past the locked block. Its device closes only if this is the last
    // reference; an output held elsewhere is just paused.
    OutputDeviceNodeRef old;
    {
        std::lock_guard<std::mutex> lock(mRenderMutex);
        old = mOutput;
        mOutput = output;
    }
    if (old && old != output)
        old->disable();
    if (output && mEnabled)
        output->enable();
    // `old` closes its device here, outside the render lock.
}

OutputDeviceNodeRef AudioContext::getOutput() const {
    std::lock_guard<std::mutex> lock(mRenderMutex);
    return mOutput;
}

size_t AudioContext::getSampleRate() const {
    const OutputDeviceNodeRef output = getOutput();
    return output ? output->getSampleRate() : 0;
}

BufferPlayerNodeRef AudioContext::makeBufferPlayerNode(const AudioBufferRef& buffer) {
    // The rate is fixed here: a later output with another rate does not change it, and without an
    // output it is 0.
    auto node = std::make_shared<BufferPlayerNode>(*this, getSampleRate(), buffer);
    track(node);
    return node;
}

GainNodeRef AudioContext::makeGainNode(float value) {
    auto node = std::make_shared<GainNode>(*this, getSampleRate(), value);
    track(node);
    return node;
}

void AudioContext::enable() {
    // Set before the output is read, while setOutput stores the output before it reads this flag;
    // when both run at once, at least one sees the other's change and enables the output.
    mEnabled = true;
    if (const OutputDeviceNodeRef output = getOutput())
        output->enable();
}

void AudioContext::disable() {
    mEnabled = false;
    if (const OutputDeviceNodeRef output = getOutput())
        output->disable();
}

void AudioContext::disconnectAllNodes() {
    std::lock_guard<std::mutex> lock(mRenderMutex);
    for (const auto& weak : mNodes)
        if (auto node = weak.lock())
            node->mSource.reset();
}

} // namespace platform
