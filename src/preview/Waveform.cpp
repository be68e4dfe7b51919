/*
 * Decodes a music file, plays it on an audio output and shows its waveform beside the timeline. A
 * load request is noted under a lock and opened by update(), which also drives the rest: it ends
 * output switches, polls the devices, swaps in a replacement song once decoded, makes the player
 * and starts the waveform builder. mBuffers holds the song in use and mIncoming a song meant to
 * replace it. The output rate ties the parts together, since both the player and the waveform need
 * a buffer decoded at that rate. Opening a device runs on a worker thread whose result update()
 * picks up later.
 */
#include "preview/Waveform.h"

#include <chrono>
#include <sstream>

#include "core/Actions.h"
#include "core/Draw.h"
#include "core/Globals.h"
#include "core/StatusMessages.h"
#include "core/TextUtils.h"
#include "media/MediaFiles.h"
#include "platform/Files.h"
#include "platform/GlTexture.h"
#include "platform/ImageIo.h"
#include "platform/Log.h"

namespace gm {

namespace {

const ColorA buttonColour(0.1f, 0.662f, 0.557f, 1.0f);
const ColorA buttonHoverColour(0.13f, 0.84f, 0.7f, 1.0f);
// Samples per second assumed when no output rate is known, so that a song can still be decoded and
// its waveform built.
constexpr size_t rateWithoutOutput = 48000;
// In seconds of mClock, the least time between two looks at the device list.
constexpr double outputCheckInterval = 2.0;
const char* const noAudioOutputText = "No audio output: music plays silently";

// The default clock. It is steady, so setting the system time does not disturb the device polling,
// and it counts from its own first call.
double programSeconds() {
    using namespace std::chrono;
    static const steady_clock::time_point start = steady_clock::now();
    return duration<double>(steady_clock::now() - start).count();
}

} // namespace

// Without a device the members keep their defaults. With one, useSystemSetup is off even if the
// device is the system's default, so currentOutput and the entries of outputs compare alike.
Waveform::OptionsOutput::OptionsOutput(const std::optional<platform::AudioOutputDevice>& device) {
    if (!device)
        return;
    name = device->name;
    key = device->key;
    sampleRate = device->sampleRate;
    useSystemSetup = false;
}

// The rate is part of the identity: the same device going from 44100 to 48000 counts as another
// output, which lets checkOutputs notice the change.
bool Waveform::OptionsOutput::operator==(const OptionsOutput& other) const {
    return name == other.name && key == other.key && sampleRate == other.sampleRate &&
           useSystemSetup == other.useSystemSetup;
}

// An empty clock is replaced by programSeconds. mSeekTarget holds this object's address for the
// seek callback below. Failures in here are logged, not thrown on: what could not be made stays
// null and the other methods test for it.
Waveform::Waveform(Clock clock)
    : mBuffers(std::make_unique<StoredBufferList>()), mIncoming(std::make_unique<StoredBufferList>()),
      mClock(clock ? std::move(clock) : Clock(programSeconds)), mSeekTarget(std::make_shared<Waveform*>(this)) {
    logSupportedExtensions();
    // Only where a renderer with textures is installed; headless runs have no button to draw.
    if (Draw::getBackend() && Draw::getBackend()->rendersText()) {
        try {
            mLoadButtonTexture =
                platform::Texture2d::create(platform::loadImage(platform::assetDir() / "bLoadMusic.png"));
        } catch (const std::exception& e) {
            // The texture stays null, and drawsStatus and drawStatus then leave the button out.
            LW_LOG_E(platform::failureText("Cannot load the load button picture", e));
        }
    }
    LW_LOG_I("Loading audio context");
    try {
        mContext = &platform::AudioContext::master();
        if (platform::isSilentAudioFallback()) {
            LW_LOG_W(noAudioOutputText);
            postStatusMessage(noAudioOutputText, false);
        }
        mGain = mContext->makeGainNode(1.0f);
        // A try of its own: when the devices cannot be listed, the context and the gain node
        // remain usable.
        try {
            rebuildOutputs(platform::listAudioOutputDevices());
            currentOutput = OptionsOutput(platform::defaultAudioOutputDevice());
        } catch (const std::exception& e) {
            LW_LOG_E(platform::failureText("Cannot read the audio outputs", e));
        }
    } catch (const std::exception& e) {
        LW_LOG_E(platform::failureText("Cannot start the audio output", e));
        // Both go together, so the tests for mContext and mGain elsewhere skip playback while
        // decoding and the waveform carry on at the fallback rate.
        mContext = nullptr;
        mGain.reset();
    }
    // The callback may outlive this object. Holding a weak pointer, it finds nothing to lock after
    // destruction and the seek does nothing.
    std::weak_ptr<Waveform*> target = mSeekTarget;
    seekAction.registerCallback([target](int time) {
        if (std::shared_ptr<Waveform*> self = target.lock())
            (*self)->seekPlayer(time);
    });
}

Waveform::~Waveform() {
    // The worker writes into *mSwitch, so it has to end before that memory goes; destroying a
    // joinable std::thread would also terminate the program.
    if (mSwitch && mSwitch->worker.joinable()) {
        mSwitch->worker.join();
        // The context outlives this object: it keeps the device the switch opened.
        if (mSwitch->opened)
            mContext->setOutput(mSwitch->opened);
    }
    mIncoming->clear();
    unloadMusic();
}

// The order matters. A finished switch is taken in first because a pending mSwitch blocks both the
// device check and the making of a player. takeIncoming precedes the player step, so a replacement
// song can get its player in the same call. A load request comes last and is acted on by the next
// call.
void Waveform::update() {
    const bool busy =
        mBuffers->isLoading() || mIncoming->isLoading() || mBuilder.getState() == WaveformBuilder::running;
    if (busy) {
        // While busy, a dot is added on one call in twenty; the fourth empties the text again. The
        // display runs ".", "..", "...", "" and repeats after 80 calls.
        if (mDotCounter == 0) {
            mTextChanged = true;
            mDots += ".";
        }
        if (mDots.size() > 3)
            mDots.clear();
        mDotCounter = (mDotCounter + 1) % 20;
    }
    const std::string status = getStatusText();
    if (status != mStatusText) {
        mStatusText = status;
        mTextChanged = true;
    }
    // Segments arrive between two changes of the status text, and the last ones may arrive
    // after it stopped changing: the row's cached drawing would keep the waveform it saw.
    if (const unsigned revision = mBuilder.getRevision(); revision != mDrawnRevision) {
        mDrawnRevision = revision;
        mTextChanged = true;
    }

    finishOutputSwitch();
    checkOutputs();
    takeIncoming();

    // The loader told the user why; a song that cannot be played must not stay as the show's
    // music, or a save would embed it.
    if (mBuffers->getState() == StoredBufferList::failed)
        unloadMusic();

    // While the output switches there is no rate to make a player for.
    if (!mPlayer && mContext && mGain && !mSwitch) {
        if (const platform::AudioBufferRef buffer = mBuffers->getBuffer(getOutputRate())) {
            mPlayer = makePlayer(buffer);
            mContext->enable();
            // Set when an output switch dropped the player for want of a buffer at the new rate.
            // It is the same song, so playback goes on from the cursor and the marks stay.
            // Otherwise the song is new: one of 61.5 seconds gives an endMark of 61500, unless one
            // is set already, and a musicLength of 61000, cut to whole seconds.
            if (mResumePending) {
                mResumePending = false;
                if (playing) {
                    mPlayer->enable();
                    mPlayer->seekToTime(timeCursor / 1000.0);
                }
            } else {
                if (endMark == 0)
                    endMark = int(mPlayer->getNumSeconds() * 1000.0);
                musicLength = int(mPlayer->getNumSeconds()) * 1000;
            }
        }
    }

    // Separate from the player step, so the waveform is also built when there is no audio context
    // to play on.
    if (mBuilder.getState() == WaveformBuilder::requested)
        if (const platform::AudioBufferRef buffer = mBuffers->getBuffer(getOutputRate()))
            mBuilder.start(buffer, getOutputRate());

    // The lock is held throughout openMusic, so loadMusic must not be called from inside it: the
    // mutex is not recursive.
    std::lock_guard<std::mutex> lock(mLoadRequestMutex);
    if (!mLoadRequestDone) {
        openMusic(mLoadRequestPath, mLoadRequestRememberFolder);
        mLoadRequestDone = true;
    }
}

// Sound runs from the player through the gain node to the output. Without an output the player is
// joined to the gain alone. mContext must not be null.
platform::BufferPlayerNodeRef Waveform::makePlayer(const platform::AudioBufferRef& buffer) {
    LW_LOG_I("Create buffer player node: " << getOutputRate());
    platform::BufferPlayerNodeRef player = mContext->makeBufferPlayerNode(buffer);
    if (const platform::OutputDeviceNodeRef output = mContext->getOutput())
        player->connect(mGain)->connect(output);
    else
        player->connect(mGain);
    LW_LOG_I("Buffer player node sample rate: " << player->getSampleRate());
    return player;
}

// Just notes the request, so the file is opened by the next update(). A second call before then
// replaces the first.
void Waveform::loadMusic(const std::filesystem::path& path, bool rememberFolder) {
    std::lock_guard<std::mutex> lock(mLoadRequestMutex);
    mLoadRequestPath = path;
    mLoadRequestRememberFolder = rememberFolder;
    mLoadRequestDone = false;
}

void Waveform::clearMusic() {
    LW_LOG_I("Clear music");
    mIncoming->clear();
    unloadMusic();
}

void Waveform::cancelLoad() {
    // A replacement sits in mIncoming, so dropping it leaves the music in use untouched. A first
    // load sits in mBuffers itself, and then clearMusic is what ends it.
    if (mIncoming->isActive() || mIncoming->getState() == StoredBufferList::failed) {
        LW_LOG_I("Music loading cancelled");
        mIncoming->clear();
        mTextChanged = true;
        return;
    }
    clearMusic();
}

void Waveform::takeIncoming() {
    const int state = mIncoming->getState();
    if (state == StoredBufferList::failed) {
        // The loader told the user; the music loaded before stays as it was.
        mIncoming->clear();
        mTextChanged = true;
        return;
    }
    if (!mIncoming->isActive())
        return;
    // The output may have changed its rate since the load began.
    mIncoming->requestBuffers({getOutputRate()});
    if (!mIncoming->getBuffer(getOutputRate()))
        return;
    // Unloading must come before the swap, since it clears mBuffers: the other way round it would
    // throw away the new song. After the swap mIncoming is the emptied list, ready for the next
    // file.
    unloadMusic();
    std::swap(mBuffers, mIncoming);
    // The rates of the other devices follow now that the song can play, so that a later switch may
    // find its buffer ready.
    mBuffers->requestBuffers(getOutputRates());
    mBuilder.request();
}

void Waveform::openMusic(const std::filesystem::path& path, bool rememberFolder) {
    mTextChanged = true;
    // With an error code, exists() reports a failure as false instead of throwing.
    std::error_code error;
    if (path.empty() || !std::filesystem::exists(path, error)) {
        postStatusMessage("Music loading cancelled.", false);
        return;
    }
    // Music already there stays until the new file has decoded (takeIncoming).
    const bool replacing = hasMusic();
    if (!replacing)
        unloadMusic();
    StoredBufferList& target = replacing ? *mIncoming : *mBuffers;
    try {
        target.setFile(path);
    } catch (const std::exception&) {
        // Gone since the check above.
        postStatusMessage("Music loading cancelled.", false);
        return;
    }
    if (rememberFolder)
        musicDir = path.parent_path();
    // The output's own rate first, so that it is decoded first.
    target.requestBuffers({getOutputRate()});
    // takeIncoming does the remaining steps once the buffer at the output's rate is there.
    if (replacing)
        return;
    mBuffers->requestBuffers(getOutputRates());
    mBuilder.request();
}

void Waveform::unloadMusic() {
    // The player is stopped and cut from the graph before its reference is given away, so it no
    // longer sounds while it waits to be released.
    if (mContext) {
        if (mPlayer) {
            mPlayer->stop();
            mPlayer->disconnectAll();
            mPlayer->disable();
        }
        mContext->disconnectAllNodes();
        mContext->disable();
    }
    mBuilder.clear();
    // The song's memory goes back off the main thread: the player's reference joins the
    // buffers' own ones there.
    if (mPlayer)
        platform::releaseInBackground({std::move(mPlayer)});
    mBuffers->clear();
    mPlayer.reset();
    // Left set, it would make the next song count as a resumed one, and its length would not be
    // recorded.
    mResumePending = false;
    musicLength = 0;
    mTextChanged = true;
}

void Waveform::play() {
    if (!mPlayer)
        return;
    // The length is cut to whole seconds here: for a song of 61.5 seconds, a cursor at 61200
    // already lies past 61000 and stops the player.
    if (timeCursor > int(mPlayer->getNumSeconds()) * 1000) {
        mPlayer->stop();
        return;
    }
    if (mPlayer->isEof())
        mPlayer->start();
    else
        mPlayer->enable();
    // Last, so that playback goes on from the cursor whether the player was started afresh or
    // enabled again.
    mPlayer->seekToTime(timeCursor / 1000.0);
}

void Waveform::pause() {
    if (mPlayer)
        mPlayer->disable();
}

void Waveform::stop() {
    if (mPlayer)
        mPlayer->stop();
}

// 100 percent is a gain of 1. The gain node is separate from the player, so the volume holds over
// a change of song or output.
void Waveform::setVolume(float percent) {
    if (mGain)
        mGain->setValue(percent / 100.0f);
}

// Moves the player alone; timeCursor is left as it is.
void Waveform::seekPlayer(int ms) {
    if (mPlayer)
        mPlayer->seekToTime(ms / 1000.0);
}

// Begins a switch to selectedOutput. The device is picked here, the worker closes the old one and
// opens the new one, and finishOutputSwitch connects the result.
void Waveform::changeOutput() {
    if (!mContext)
        return;
    // SDL is not asked for devices while the worker opens one; the choice is made afterwards.
    if (mSwitch) {
        // Several changes during one switch collapse into a single further one, which reads
        // selectedOutput when it starts.
        mSwitchAgain = true;
        return;
    }
    std::optional<platform::AudioOutputDevice> device;
    try {
        if (selectedOutput.useSystemSetup) {
            device = platform::defaultAudioOutputDevice();
            // Noted before the device is opened: even if opening fails, checkOutputs sees no
            // difference and does not start the same switch at each poll.
            currentOutput = OptionsOutput(device);
        } else {
            for (const platform::AudioOutputDevice& listed : platform::listAudioOutputDevices())
                if (listed.key == selectedOutput.key)
                    device = listed;
            if (!device) {
                // The chosen device is gone, so the choice goes back to the default settings.
                selectedOutput = OptionsOutput();
                device = platform::defaultAudioOutputDevice();
                currentOutput = OptionsOutput(device);
            }
        }
    } catch (const std::exception& e) {
        LW_LOG_E(platform::failureText("Cannot read the audio outputs", e));
        return;
    }
    if (!device)
        return;

    // From here until finishOutputSwitch, a set mSwitch keeps update() from making a player and
    // checkOutputs from asking for devices.
    mSwitch = std::make_unique<OutputSwitch>();
    mSwitch->device = *device;
    // Read while the old output is still in place; finishOutputSwitch compares it with the new
    // rate to decide whether the player can stay.
    mSwitch->previousRate = mContext->getSampleRate();
    mContext->disconnectAllNodes();
    mContext->disable();
    // Some drivers open one device at a time: the old output closes first. This reference
    // keeps setOutput from closing it here.
    platform::OutputDeviceNodeRef previous = mContext->getOutput();
    // Kept as a copy, because the worker lets go of the old node before it may need to open that
    // device again.
    std::optional<platform::AudioOutputDevice> previousDevice;
    if (previous)
        previousDevice = previous->getDevice();
    mContext->setOutput(nullptr);
    // A plain pointer is enough: the object is freed after the worker has been joined, in
    // finishOutputSwitch or the destructor.
    OutputSwitch* change = mSwitch.get();
    platform::AudioContext* context = mContext;
    mSwitch->worker = std::thread([change, context, previous = std::move(previous), previousDevice]() mutable {
        try {
            // Closed here rather than by the last reference, which may still be held elsewhere.
            if (previous)
                previous->close();
            previous.reset();
            try {
                change->opened = context->createOutputDeviceNode(change->device);
            } catch (const std::exception& e) {
                // With failure set, opened can still hold a node, namely the old device.
                // finishOutputSwitch tells the outcomes apart by these two: opened without failure
                // is the new device, both set is the old one, and no node means that neither
                // opened.
                change->failure = e.what();
                if (previousDevice)
                    change->opened = context->createOutputDeviceNode(*previousDevice);
            }
        } catch (const std::exception& e) {
            // The first message is kept, since it concerns the device that was asked for. The
            // outer catch also matters because an exception leaving a thread ends the program.
            if (change->failure.empty())
                change->failure = e.what();
        }
        // Set last, after opened and failure, because the main thread takes it as the sign that
        // both are final.
        change->done = true;
    });
}

void Waveform::finishOutputSwitch() {
    if (!mSwitch || !mSwitch->done)
        return;
    mSwitch->worker.join();
    // Emptying mSwitch ends the pending state, without which the changeOutput call at the end
    // would just set mSwitchAgain once more.
    std::unique_ptr<OutputSwitch> change = std::move(mSwitch);
    if (!change->failure.empty())
        LW_LOG_E("Cannot open the audio output: " << change->failure);
    if (change->opened && change->failure.empty()) {
        mContext->setOutput(change->opened);
        LW_LOG_I("Out rate: " << change->device.sampleRate);
        const platform::OutputDeviceNodeRef& output = change->opened;
        if (mPlayer) {
            // At an equal rate the player's buffer still fits, so it is enough to restore the
            // connections that changeOutput cut.
            if (output->getSampleRate() == change->previousRate) {
                mPlayer->connect(mGain)->connect(output);
            } else {
                // At another rate, say 48000 after 44100, the player must be made anew from a
                // buffer decoded for it, keeping its enabled state and the cursor. If that buffer
                // is not ready, update() makes the player once it is.
                const bool wasEnabled = mPlayer->isEnabled();
                mPlayer->disable();
                if (const platform::AudioBufferRef buffer = mBuffers->getBuffer(output->getSampleRate())) {
                    platform::releaseInBackground({std::move(mPlayer)});
                    mPlayer = makePlayer(buffer);
                    if (wasEnabled)
                        mPlayer->enable();
                    mPlayer->seekToTime(timeCursor / 1000.0);
                } else {
                    platform::releaseInBackground({std::move(mPlayer)});
                    mPlayer.reset();
                    mResumePending = true;
                    // A device that changed its rate keeps the device count, so the polling would
                    // never ask for this rate.
                    mBuffers->requestBuffers({output->getSampleRate()});
                }
            }
        } else {
            // No player yet; makePlayer will later join its player to the gain node.
            mGain->connect(output);
        }
        mContext->enable();
    } else if (change->opened) {
        // The old device again, as it was.
        mContext->setOutput(change->opened);
        if (mPlayer)
            mPlayer->connect(mGain)->connect(change->opened);
        else
            mGain->connect(change->opened);
        mContext->enable();
    }
    change.reset();
    if (mSwitchAgain) {
        mSwitchAgain = false;
        changeOutput();
    }
}

void Waveform::checkOutputs() {
    // SDL is not asked for its devices while the worker opens one.
    if (mSwitch)
        return;
    const double now = mClock();
    if (now - mLastOutputCheck <= outputCheckInterval)
        return;
    // Set before the query, so that a failing one also waits out the interval.
    mLastOutputCheck = now;
    std::vector<platform::AudioOutputDevice> devices;
    try {
        devices = platform::listAudioOutputDevices();
    } catch (const std::exception&) {
        return; // no audio system; the constructor said so
    }
    if (devices.size() != outputs.size()) {
        rebuildOutputs(devices);
        mOutputsChanged = true;
    }
    // The rate in use as well: a device that changed its rate leaves the list as it was.
    std::set<size_t> rates = getOutputRates();
    rates.insert(getOutputRate());
    mBuffers->requestBuffers(rates);
    if (selectedOutput.useSystemSetup) {
        // Follows the system's default device: another device, or the same one at another rate,
        // differs from currentOutput and starts a switch. If the query throws, current stays empty
        // and compares as the default settings.
        std::optional<platform::AudioOutputDevice> current;
        try {
            current = platform::defaultAudioOutputDevice();
        } catch (const std::exception&) {
        }
        if (OptionsOutput(current) != currentOutput)
            changeOutput();
    } else if (std::find(outputs.begin(), outputs.end(), selectedOutput) == outputs.end()) {
        selectedOutput = OptionsOutput();
        changeOutput();
    }
}

void Waveform::rebuildOutputs(const std::vector<platform::AudioOutputDevice>& devices) {
    outputs.clear();
    for (const platform::AudioOutputDevice& device : devices)
        outputs.emplace_back(device);
    printOutputs();
}

// A set, so devices at 44100, 48000 and 44100 give two rates. A rate of 0 is left out, as
// getOutputRate also treats it as unknown.
std::set<size_t> Waveform::getOutputRates() const {
    std::set<size_t> rates;
    for (const OptionsOutput& output : outputs)
        if (output.sampleRate > 0)
            rates.insert(output.sampleRate);
    return rates;
}

void Waveform::printOutputs() const {
    std::ostringstream text;
    text << "\nAUDIO OUTPUTS: \n";
    for (const OptionsOutput& output : outputs)
        text << "\t" << output.name << "\t sample rate: " << output.sampleRate << "\n";
    text << "\nSample rates needed: \n";
    for (size_t rate : getOutputRates())
        text << rate << "\n";
    text << "\n";
    LW_LOG_I(text.str());
}

// Reading clears the flag, so a change is reported once and a second caller would miss it.
bool Waveform::outputsChanged() {
    const bool changed = mOutputsChanged;
    mOutputsChanged = false;
    return changed;
}

// Tells whether the cached drawing is out of date, and clears the flag on reading.
bool Waveform::newRender() {
    const bool changed = mTextChanged;
    mTextChanged = false;
    return changed;
}

bool Waveform::hasWaveform() const { return mBuilder.hasSegments(); }

// True from the moment a file is set, before it has decoded. openMusic therefore treats a file
// opened during a first load as a replacement.
bool Waveform::hasMusic() const { return !mBuffers->getPath().empty(); }

// Once there is a player, mBuffers may still be decoding for other devices' rates; the song plays
// already, so that no longer counts.
bool Waveform::isLoadingMusic() const { return (!mPlayer && mBuffers->isLoading()) || mIncoming->isLoading(); }

std::filesystem::path Waveform::getMusicPath() const { return mBuffers->getPath(); }

std::string Waveform::getMusicName() const {
    const std::filesystem::path path = getMusicPath();
    return path.empty() ? std::string() : utils::pathToAscii(path.filename(), '_');
}

// Not 0 in any case: a missing rate becomes rateWithoutOutput, so buffers can be requested with it
// directly.
size_t Waveform::getOutputRate() const {
    const size_t rate = selectedOutput.useSystemSetup ? currentOutput.sampleRate : selectedOutput.sampleRate;
    return rate > 0 ? rate : rateWithoutOutput;
}

// Cut to whole seconds like musicLength: 61.5 seconds give 61000. It is 0 while there is no
// player.
int Waveform::getMusicLengthMs() const { return mPlayer ? int(mPlayer->getNumSeconds()) * 1000 : 0; }

// The parts are put together back to front. With 48000 pending and the builder running, the text
// grows from "48000Hz, " over "Buffering 48000Hz, " to "Creating waveform, Buffering 48000Hz".
std::string Waveform::getStatusText() const {
    const bool building = mBuilder.getState() == WaveformBuilder::running;
    if (!mBuffers->isLoading() && !mIncoming->isLoading() && !building)
        return "";
    std::string text;
    for (size_t rate : mIncoming->getPendingRates())
        text += std::to_string(rate) + "Hz, ";
    for (size_t rate : mBuffers->getPendingRates())
        text += std::to_string(rate) + "Hz, ";
    if (!text.empty())
        text = "Buffering " + text;
    if (building)
        text = "Creating waveform, " + text;
    // Each part ends in a comma and a space, which are cut here. An empty text has to be skipped,
    // as its size less 2 would wrap round.
    if (!text.empty())
        text.erase(text.size() - 2);
    return text;
}

void Waveform::draw(const glm::vec2& position) {
    if (!hasWaveform())
        return;
    mBuilder.draw(position, timelineZoom);
}

// Must match the two branches of drawStatus, or the caller is told wrongly whether something will
// be drawn.
bool Waveform::drawsStatus() const {
    return mBuffers->isLoading() || mIncoming->isLoading() || mBuilder.getState() == WaveformBuilder::running ||
        (mBuilder.getState() == WaveformBuilder::idle && mLoadButtonTexture);
}

void Waveform::drawStatus(const glm::vec2& position) {
    if (mBuffers->isLoading() || mIncoming->isLoading() || mBuilder.getState() == WaveformBuilder::running) {
        Draw::text(mStatusText + mDots, position + glm::vec2(13.0f, 40.0f), ColorA(1.0f, 1.0f, 1.0f, 1.0f), 13.0f);
    } else if (mBuilder.getState() == WaveformBuilder::idle && mLoadButtonTexture) {
        const Rectf button(loadButtonRect.x1 + position.x, loadButtonRect.y1 + position.y, loadButtonRect.x2 + position.x,
                           loadButtonRect.y2 + position.y);
        Draw::textureTinted(mLoadButtonTexture, button, loadButtonHovered ? buttonHoverColour : buttonColour);
    }
}

void Waveform::drawPlayerPosition(const glm::vec2& position) {
    if (!mContext || !mContext->isEnabled() || !mPlayer)
        return;
    // Samples read become milliseconds here, and timelineZoom turns those into a distance from
    // position.x, the place of time 0. At 1000 ms and a zoom of 0.1 the line stands 100 to the
    // right.
    const float time = float(mPlayer->getReadPosition()) * mBuilder.getMillisecondsPerSample();
    if (time < float(visibleStartTime) || time > float(visibleEndTime))
        return;
    const float x = position.x + time * timelineZoom;
    Draw::line({x, position.y}, {x, position.y + 2.0f * WaveformBuilder::heightScale}, ColorA(1.0f, 1.0f, 1.0f, 1.0f),
               1.0f);
}

} // namespace gm
