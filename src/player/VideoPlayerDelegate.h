#pragma once
// The one receiver of the engine's state and time reports. Every callback is optional: a
// delegate overrides the ones it wants and says which through answers(), because the engine
// acts differently when nobody takes a failure.

namespace qelu {

class VideoPlayerDelegate {
public:
    enum class Callback {
        onPlayerEnterIdleState,
        onPlayerEnterGettingUrlState,
        onPlayerEnterLoadingState,
        onPlayerEnterPlayState,
        onPlayerEnterPauseState,
        onPlaybackTimeChange,
        onPlayCacheDurationChange,
        onFailGetPlayUrl,
        onNetworkDisable,
        onVideoUnavailable,
        exit, // not part of the protocol: the user refused the mobile-network prompt
        onPlaybackDidFinish,
    };

    virtual ~VideoPlayerDelegate() = default;

    // Whether the delegate takes this callback; the engine sends only those it takes.
    [[nodiscard]] virtual bool answers(Callback) const { return true; }

    virtual void onPlayerEnterIdleState() {}
    virtual void onPlayerEnterGettingUrlState() {}
    virtual void onPlayerEnterLoadingState() {}
    virtual void onPlayerEnterPlayState() {}
    virtual void onPlayerEnterPauseState() {}
    virtual void onPlaybackTimeChange(double /*seconds*/) {}
    virtual void onPlayCacheDurationChange(double /*seconds*/) {}
    // A NetworkResultType: 0 no network, 2 transport failure or time-out, 3 server error,
    // 4 no data.
    virtual void onFailGetPlayUrl(int /*type*/) {}
    virtual void onNetworkDisable() {}
    virtual void onVideoUnavailable() {}
    virtual void exit() {}
    // The stream ended by itself (the movie player's finish notice), sent once the engine has
    // gone idle, so a stream shorter than its MV's stated length still ends the MV.
    virtual void onPlaybackDidFinish() {}
};

} // namespace qelu
