#pragma once
// The MVs' media files: real MP4s (H.264 video, AAC sound, the index first so a player can
// start before the end arrives), one per MV and quality, made with ffmpeg on first request and
// kept in a data folder, so later runs serve them at once.
//
// A clip shows the MV's title and its running time on a moving picture, with a short melody
// of its own. Its length is the MV's duration. Only a few seconds are encoded; the rest is
// those seconds copied, so the first request of a clip is answered within about a second.
// Every file of a quality and duration has the same size, known before the file is made (the
// encoder stays under a bit-rate ceiling and the file is padded up to it), so the address
// lookup answers sizes without waiting for ffmpeg.
//
//   devserver::MediaLibrary library("/var/tmp/media");
//   auto size = devserver::MediaLibrary::clipSize("wvga", 215000);
//   std::string why;
//   auto path = library.clip({"4711", "wvga", "晴天的约定", 215000}, &why);

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace devserver {

struct ClipSpec {
    std::string flvid;
    std::string quality; // "wvga", "vga", "qvga" or "qqvga"
    std::string title;
    std::int64_t durationMs = 0;
};

class MediaLibrary {
public:
    // `folder` is made when missing; "" picks the temporary folder's "qelulyrio-devserver-media".
    explicit MediaLibrary(std::string folder = {});

    [[nodiscard]] const std::string& folder() const { return folder_; }

    // Whether the quality is one a clip can be made in.
    [[nodiscard]] static bool knowsQuality(std::string_view quality);
    // The size in bytes of every clip of that quality and duration; nullopt for an unknown
    // quality or a duration that is not positive.
    [[nodiscard]] static std::optional<std::uint64_t> clipSize(std::string_view quality, std::int64_t durationMs);

    // The path of the clip's file, made now when it is missing (about a second of real time).
    // Safe from any thread: one clip is made once even when many ask at the same time; other
    // processes sharing the folder at worst make it again. nullopt (and *why) when it can't be
    // made.
    [[nodiscard]] std::optional<std::string> clip(const ClipSpec& spec, std::string* why = nullptr);
    // Where the clip's file lives (made or not).
    [[nodiscard]] std::string pathFor(const ClipSpec& spec) const;

private:
    bool make(const ClipSpec& spec, const std::string& path, std::string* why);

    std::string folder_;
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<std::mutex>> making_; // one lock per clip path
};

} // namespace devserver
