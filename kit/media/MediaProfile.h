#pragma once
// Per-URL media profiles for the simulated movie player: tests decide how long a medium is,
// how fast it buffers and how it fails, so buffering is deterministic on the kit clock. A
// profile with a duration and a buffer of its own (a rate or a schedule) stands for the whole
// stream: nothing is fetched. A URL without a profile plays what its bytes say: the duration
// from the file's header, a stream buffered as its bytes arrive.

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kit {

struct MediaProfile {
    // Seconds; overrides the duration in the medium's header (required for URLs that are
    // neither http(s) nor files: those are simulated entirely).
    std::optional<double> duration;
    // Kit-clock seconds from play() until the medium is prepared.
    double startupDelay = 0;
    // Streams: seconds of media buffered per kit-clock second once prepared, instead of
    // following the bytes. Buffering pauses while the network is unreachable.
    std::optional<double> bufferRate;
    // Streams: the playable duration as steps (kit-clock seconds after preparation, playable
    // seconds), in time order. Wins over bufferRate.
    std::vector<std::pair<double, double>> bufferSchedule;
    // How far the buffer must run ahead of the current time for "play-through OK".
    double playThroughThreshold = 5;
    // Preparation never completes.
    bool neverPrepares = false;
    // Playback fails (finish reason 1) when the current time reaches this many seconds.
    std::optional<double> failAt;
    // The file is missing / the stream can't be reached: finish reason 1 at preparation.
    bool missing = false;
    // Files: report load state 1 (playable) before 3, as streams do.
    bool filePlayableFirst = false;
};

// The process-wide registry (a kit::shared instance, so every test starts empty).
class MediaRegistry {
public:
    static MediaRegistry& shared();

    void setProfile(const std::string& url, MediaProfile profile) { profiles_[url] = std::move(profile); }
    void removeProfile(const std::string& url) { profiles_.erase(url); }
    // Applies to every URL without a profile of its own.
    void setDefaultProfile(std::optional<MediaProfile> profile) { default_ = std::move(profile); }
    void clear() {
        profiles_.clear();
        default_.reset();
    }
    [[nodiscard]] std::optional<MediaProfile> profileFor(const std::string& url) const;

private:
    std::map<std::string, MediaProfile> profiles_;
    std::optional<MediaProfile> default_;
};

} // namespace kit
