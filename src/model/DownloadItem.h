#pragma once
// An offline download record in memory: the fourteen attributes of the stored record.

#include "kit/base/Value.h"

#include <cstdint>
#include <optional>
#include <string>

namespace qelu {

class Video;

enum class DownloadState : std::int32_t {
    Downloading = 1,
    Finished = 2,
    PausedByUser = 3,
    Waiting = 4,
    PausedBySystem = 5,
};

inline constexpr const char* kDownloadStatusIncomplete = "未完成";
inline constexpr const char* kDownloadStatusComplete = "已完成";

struct DownloadItem {
    std::optional<std::string> cid;
    std::optional<std::string> flvid; // the file name of the download
    std::optional<std::string> pic;
    double progress = 0; // 0 to 1
    double size = 0;     // bytes
    DownloadState state = DownloadState::Waiting;
    std::optional<std::string> textid;
    std::optional<std::string> title;
    kit::Date date;                 // when it was queued; orders the queue
    std::optional<std::string> url; // the video's web page
    std::optional<std::string> status;
    std::int32_t type = 0;
    std::optional<std::string> singer;
    std::optional<std::string> duration; // milliseconds as text

    DownloadItem() = default;
    // A new record for a video: waiting, incomplete, nothing downloaded, queued now.
    DownloadItem(const Video& video, std::int32_t videoType);
};

// No MV file comes near this: a size announced beyond it is a bogus answer.
inline constexpr double kLargestDownloadBytes = 64.0 * 1024 * 1024 * 1024;

// A file size from outside (an address lookup, a stored record) as the engine counts it: a
// size that is not finite, negative or beyond any real MV counts as unknown (0).
[[nodiscard]] inline double knownFileSize(double bytes) {
    return bytes >= 0 && bytes <= kLargestDownloadBytes ? bytes : 0;
}

} // namespace qelu
