#pragma once
// The audio session: its category (recorded; there is one output here) and the audio-route
// changes the host or the automation script reports (headphones pulled or plugged).
// Listeners hear a change on the main loop, after the call that reported it, with the
// route-change dictionary the platform handed its property listeners.

#include "kit/base/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kit {

inline constexpr const char* AudioSessionCategoryPlayback = "AVAudioSessionCategoryPlayback";
inline constexpr const char* AudioSessionCategoryAmbient = "AVAudioSessionCategoryAmbient";
// Key of the route-change dictionary: the reason, an integer.
inline constexpr const char* AudioRouteChangeReasonKey = "OutputDeviceDidChange_Reason";
// Also posted on the default centre (sender nullptr) with the same dictionary.
inline constexpr const char* AudioSessionRouteChangeNotification = "AVAudioSessionRouteChangeNotification";

enum AudioRouteChangeReason : int {
    AudioRouteChangeReasonUnknown = 0,
    AudioRouteChangeReasonNewDeviceAvailable = 1,
    AudioRouteChangeReasonOldDeviceUnavailable = 2,
    AudioRouteChangeReasonCategoryChange = 3,
    AudioRouteChangeReasonOverride = 4,
    AudioRouteChangeReasonWakeFromSleep = 6,
    AudioRouteChangeReasonNoSuitableRouteForCategory = 7,
};

class AudioSession {
public:
    using RouteChangeListener = std::function<void(const Dictionary& change)>;

    // The process-wide session (a kit::shared instance).
    static AudioSession& shared();

    bool setCategory(std::string category);
    [[nodiscard]] const std::string& category() const { return category_; }
    bool setActive(bool active);
    [[nodiscard]] bool isActive() const { return active_; }

    // The listener lives as long as `owner`.
    void addRouteChangeListener(std::weak_ptr<const void> owner, RouteChangeListener listener);
    void removeRouteChangeListeners(const void* owner);

    // The host, the script and tests report a change; listeners hear it on the main loop.
    void routeChanged(int reason);
    void headphonesUnplugged() { routeChanged(AudioRouteChangeReasonOldDeviceUnavailable); }
    void headphonesPlugged() { routeChanged(AudioRouteChangeReasonNewDeviceAvailable); }

private:
    struct Listener {
        std::weak_ptr<const void> owner;
        const void* ownerId;
        RouteChangeListener fn;
    };
    std::string category_ = AudioSessionCategoryAmbient;
    bool active_ = false;
    std::vector<Listener> listeners_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace kit
