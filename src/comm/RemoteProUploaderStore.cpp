// The remote Pro's file store: listings, erase, format, bank links and the audio upload.
#include "comm/RemoteProUploader.h"

#include "comm/RemoteCmdLine.h"
#include "core/Globals.h"
#include "core/TextUtils.h"
#include "core/UpdateTexts.h"
#include "platform/Dialogs.h"
#include "platform/Log.h"

namespace gm {

namespace {

// Wait handed to the queue with each store command except the link of a file to a bank, which gets
// four times as much.
constexpr int listWaitPolls = 100;
constexpr int linkWaitPolls = 400;

} // namespace

// The reply handler runs on the serial thread and asks for the bank links whether or not the
// listing was read, so each answered or failed "pflist" is followed by a "pslist".
void RemoteProUploader::fileList()
{
    mQueue->addWithCallbackAlways(
        "pflist",
        [this](RemoteCmdList reply) {
            // No answer is not an empty store: the last listing stays.
            if (!reply.mValid || !reply.mOk) {
                LW_LOG_W("The remote Pro's file list was not read, the last one stays: "
                         << (reply.mNoReply ? std::string("no answer") : utils::escapeControlChars(reply.mError)));
                // After a failed upload the upload's failure is the news; the listing's would
                // hide it (an unplugged remote fails both at once).
                std::lock_guard<std::mutex> lock(mStateMutex);
                if (mUploadStatus != uploadErrorText)
                    mUploadStatus = listFailedText;
            } else {
                fileSystem.setFileList(reply);
            }
            bankList();
        },
        listWaitPolls);
}

// The flag says that a listing was asked for, not that one arrived: it is set as soon as the
// command has been handed to the queue, and a failed listing leaves it set.
void RemoteProUploader::loadFileList()
{
    fileList();
    fileListLoaded = true;
}

void RemoteProUploader::bankList()
{
    mQueue->addWithCallbackAlways(
        "pslist",
        [this](RemoteCmdList reply) {
            // Handed over whatever the outcome, unlike the file listing, whose failed replies are
            // held back.
            fileSystem.setBankList(reply);
            fileSystem.print();
        },
        listWaitPolls);
}

std::string RemoteProUploader::commandName()
{
    const std::string name = fileSystem.getSelectedName();
    // No selection is no error, so the status text stays as it is; the callers take the empty name
    // as the sign to send nothing.
    if (name.empty())
        return {};
    if (!RemoteProFileSystem::isCommandSafeName(name)) {
        LW_LOG_W("Stored file name not sent: " << utils::escapeControlChars(name));
        setUploadStatus(unsafeNameText);
        return {};
    }
    return name;
}

void RemoteProUploader::eraseFile()
{
    const std::string name = commandName();
    if (name.empty())
        return;
    // The reply itself is not examined: the fresh listing shows what the store holds afterwards.
    mQueue->addWithCallbackAlways(
        "pfrem " + name, [this](RemoteCmdList) { fileList(); }, listWaitPolls);
}

void RemoteProUploader::formatMemory()
{
    mQueue->addWithCallbackAlways(
        "pfmt", [this](RemoteCmdList) { fileList(); }, listWaitPolls);
}

// Bank 2 and a selected "a.mp3" give "psset 2,a.mp3". The name has passed commandName, so nothing
// is sent for a name that could not stand in a command.
void RemoteProUploader::mapFile(int bank)
{
    const std::string name = commandName();
    if (name.empty())
        return;
    mQueue->addWithCallbackAlways(
        "psset " + std::to_string(bank) + "," + name,
        [this](RemoteCmdList reply) {
            // A successful link empties the status, so that the text of an earlier refusal or
            // failure does not stay on the page.
            setUploadStatus(reply.mOk ? std::string() : std::string("The audio file is corrupted"));
            bankList();
        },
        linkWaitPolls);
}

// The same command with the bank alone, such as "psset 2", takes the link away; no file needs to
// be selected for it.
void RemoteProUploader::unlinkFile(int bank)
{
    mQueue->addWithCallbackAlways(
        "psset " + std::to_string(bank), [this](RemoteCmdList) { bankList(); }, listWaitPolls);
}

bool RemoteProUploader::isAudioUploading()
{
    std::lock_guard<std::mutex> lock(mStateMutex);
    return mAudioUpload;
}

// True means that the caller must stop, and that its callback has already been given the failure.
bool RemoteProUploader::firmwareRefusedDuringAudio(const FinishCallback& callback)
{
    if (!isAudioUploading())
        return false;
    LW_LOG_W("Remote Pro firmware update refused: an audio file is being uploaded");
    if (callback)
        callback(utils::updateFailedText("Error, device is busy", ""), true);
    return true;
}

void RemoteProUploader::uploadFile()
{
    // Refused before the user picks a file that could not be sent anyway.
    if (mQueue->mLocked || isAudioUploading() || getPhase() != 0) {
        setUploadStatus(busyText);
        return;
    }
    const std::vector<std::string> extensions =
        fileSystem.audioOnly ? std::vector<std::string>{"mp3"} : std::vector<std::string>{};
    const std::filesystem::path path = platform::Dialogs::getOpenFilePath(musicDir, extensions);
    std::error_code error;
    // The overload with an error code is used, so a path that cannot be examined counts as missing
    // instead of throwing.
    if (path.empty() || !std::filesystem::exists(path, error))
        return;
    musicDir = path.parent_path();
    uploadPath(path);
}

// Claims the remote and sends only the first command; from there each reply brings on the next one
// in uploadControl.
void RemoteProUploader::uploadPath(const std::filesystem::path& path)
{
    auto file = std::make_shared<RemoteProUploadFile>(path);
    if (file->tooLarge) {
        setUploadStatus(tooLargeText);
        return;
    }
    if (file->data.empty())
        return;
    {
        std::lock_guard<std::mutex> lock(mStateMutex);
        // The lock is taken only when free: a firmware update, a show upload or another
        // audio upload keeps its own commands.
        bool expected = false;
        // The exchange stands last in the condition: when one of the earlier tests refuses, the
        // queue's lock is not touched, and so need not be given back.
        if (mAudioUpload || mPhase != 0 || mFile || !mQueue->mLocked.compare_exchange_strong(expected, true)) {
            LW_LOG_W("Audio upload refused, the remote is busy: " << file->getName());
            mUploadStatus = busyText;
            return;
        }
        mAudioUpload = true;
        mFile = file;
        mIndex = 0;
    }
    LW_LOG_I("Uploading audio file " << file->getName() << ", " << file->data.size() << " bytes");
    // Only after the lock is ours, so that the commands dropped here are not those of another
    // transfer.
    mQueue->clear();
    sendCommand("mecho 0", false);
}

// Every command of the upload comes back to uploadControl. It uses append because the queue is
// locked by the upload itself while these are sent.
void RemoteProUploader::sendCommand(const std::string& command, bool noEcho)
{
    RemoteCmd cmd(command);
    cmd.mNoEcho = noEcho;
    cmd.setCallbackAlways([this](RemoteCmdList reply) { uploadControl(reply); });
    mQueue->append(cmd);
}

// Takes one step per reply: "mecho 0", then "plck m", then a "pfwr" for each block. Replies that
// come after the upload has ended find mAudioUpload false and are dropped, among them those to the
// closing commands.
void RemoteProUploader::uploadControl(const RemoteCmdList& reply)
{
    std::shared_ptr<RemoteProUploadFile> file;
    {
        std::lock_guard<std::mutex> lock(mStateMutex);
        if (!mAudioUpload)
            return;
        file = mFile;
    }
    if (!file)
        return;
    if (reply.commandContains("mecho 0")) {
        sendCommand("plck m", true);
        std::lock_guard<std::mutex> lock(mStateMutex);
        mTimerStart = Clock::now();
        return;
    }
    if (reply.commandContains("plck m")) {
        sendCommand(file->getWriteCommand(0), true);
        return;
    }
    if (!reply.commandContains("pfwr "))
        return;
    if (!reply.mOk) {
        LW_LOG_W("Audio block not written: " << (reply.mNoReply ? std::string("no answer")
                                                                 : utils::escapeControlChars(reply.mError)));
        endOfUploadFailed();
        return;
    }
    uint64_t index;
    {
        std::lock_guard<std::mutex> lock(mStateMutex);
        // Counts the confirmed blocks and so is also the index of the next one. With 3 blocks the
        // replies give 1, 2 and 3: the first two send blocks 1 and 2, the third ends the upload.
        index = ++mIndex;
    }
    if (index == file->blockCount) {
        endOfUpload("Uploading DONE");
        endDebugTimer("UPLOADING FILE DONE");
        return;
    }
    // The second confirmed block of 8 gives 100 / 8 * 2, shown as 25%.
    setUploadStatus("Uploading " + std::to_string(int(100.0f / float(file->blockCount) * float(index))) + "%");
    sendCommand(file->getWriteCommand(index), true);
}

void RemoteProUploader::endOfUploadFailed()
{
    endOfUpload(uploadErrorText);
}

// Used for success and failure alike, so that the remote is given its closing commands and the
// queue its freedom in both cases. It takes mStateMutex itself and must be called without it.
void RemoteProUploader::endOfUpload(const std::string& status)
{
    sendCommand("pulck", true);
    sendCommand("mecho 1", true);
    {
        std::lock_guard<std::mutex> lock(mStateMutex);
        mUploadStatus = status;
        mAudioUpload = false;
        mFile.reset();
        mIndex = 0;
    }
    // Released before the listing, which the lock would refuse.
    mQueue->mLocked = false;
    fileList();
}

int RemoteProUploader::getUploadPercent()
{
    std::lock_guard<std::mutex> lock(mStateMutex);
    // Without a file there is nothing to measure; the test of the count also keeps the division
    // below from a zero.
    if (!mFile || mFile->blockCount == 0)
        return 0;
    return int(100.0f / float(mFile->blockCount) * float(mIndex));
}

std::string RemoteProUploader::getUploadStatus()
{
    std::lock_guard<std::mutex> lock(mStateMutex);
    return mUploadStatus;
}

void RemoteProUploader::setUploadStatus(const std::string& text)
{
    std::lock_guard<std::mutex> lock(mStateMutex);
    mUploadStatus = text;
}

} // namespace gm
