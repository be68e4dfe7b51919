#include "core/MediaExtensions.h"

#include <set>
#include <utility>

#include "core/TextUtils.h"
#include "platform/Ffmpeg.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace gm {

namespace {

void addAll(std::set<std::string>& found, const char* list)
{
    if (!list)
        return;
    for (const std::string& ext : utils::split(list, ", "))
        found.insert(utils::toLowerAscii(ext));
}

std::vector<std::string> collectExtensions()
{
    std::set<std::string> found;
    void* opaque = nullptr;
    // Without FFmpeg no file can be read, but the usual names below still let a dropped music
    // file reach the reader, which says why it cannot open it.
    while (platform::ffmpegAvailable()) {
        const AVInputFormat* format = av_demuxer_iterate(&opaque);
        if (!format)
            break;
        addAll(found, format->extensions);
        // Demuxers that recognise their files by content (wav, aiff, asf ...) list no
        // extensions; their names are the usual ones.
        addAll(found, format->name);
    }
    // Usual extensions of formats whose demuxer goes by another name.
    const std::pair<const char*, const char*> aliases[] = {
        {"aiff", "aif,aifc"}, {"asf", "wma"}, {"ogg", "oga,opus"}, {"wav", "wave"}};
    for (const auto& alias : aliases)
        if (found.count(alias.first))
            addAll(found, alias.second);
    // Accepted even when this FFmpeg build lists them under other names or not at all.
    addAll(found, "3g2,3gp2,3gp,3gpp,m4a,m4v,mp4v,mp4,m2ts,asf,wm,wmv,wma,aac,adt,adts,mp3,wav,avi,ac3,ec3,"
                  "ogg,aif,aiff,aifc");
    // Demuxers that read subtitles and pictures also claim these; they are never music.
    for (const char* ignored : {"txt", "srt", "gif"})
        found.erase(ignored);
    return std::vector<std::string>(found.begin(), found.end());
}

} // namespace

const std::vector<std::string>& getSupportedExtensions()
{
    static const std::vector<std::string> extensions = collectExtensions();
    return extensions;
}

} // namespace gm
