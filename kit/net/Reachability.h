#pragma once
// The reachability of the general internet connection: 0 none, 1 mobile, 2 Wi-Fi.
// Once its notifier is started, the monitor posts kReachabilityChangedNotification
// (object = the monitor, userInfo "status") on the main loop on every change; starting
// posts nothing by itself.
//
// Modes: automatic (a non-loopback interface with a default route counts as Wi-Fi,
// none as 0), or forced by the settings, the automation script and tests. The build's
// setting "reachability" ("wifi", "wwan", "none" or "auto") picks the starting mode.

#include <memory>
#include <optional>
#include <string_view>

namespace kit {

class Timer;

enum NetworkStatus : int { NotReachable = 0, ReachableViaWWAN = 1, ReachableViaWiFi = 2 };

class Reachability : public std::enable_shared_from_this<Reachability> {
public:
    static constexpr const char* kReachabilityChangedNotification = "kNetworkReachabilityChangedNotification";
    // Seconds of kit clock time between looks at the interfaces in automatic mode.
    static constexpr double kPollInterval = 2.0;

    Reachability();
    ~Reachability();

    // The monitor of the general internet connection (a kit::shared instance).
    static std::shared_ptr<Reachability> shared();
    // The status of the shared monitor, 0 when it cannot be made.
    static int status();

    [[nodiscard]] NetworkStatus currentReachabilityStatus() const;
    [[nodiscard]] bool isForced() const { return forced_.has_value(); }

    bool startNotifier();
    void stopNotifier();
    [[nodiscard]] bool isNotifying() const { return notifying_; }

    // Forces a status; a change posts one notification when the notifier runs.
    void setForcedStatus(int status);
    // Back to reading the interfaces.
    void setAutomatic();
    // "wifi", "wwan"/"mobile"/"cellular", "none" force; "auto" reads the interfaces.
    void setMode(std::string_view mode);

    // What the interfaces say right now (automatic mode's reading).
    [[nodiscard]] static NetworkStatus systemStatus();

private:
    void changed();
    void poll();

    std::optional<NetworkStatus> forced_;
    NetworkStatus last_ = NotReachable;
    bool notifying_ = false;
    std::shared_ptr<Timer> pollTimer_;
};

} // namespace kit
