#pragma once
// Everything a test of the app stands on, made fresh and torn down again:
//
//   kit::testing::Environment env;          // temporary home, manual clock, devserver
//   env.server().handle("get_top_videos", ...);
//   ... start the screen under test ...
//   env.advance(10);                         // ten virtual seconds, timers fire in order
//   env.runUntil([&] { return env.server().requestCount() > 0; });
//
// Every process-wide instance (defaults, keychain, device, settings, ...) is dropped at the
// start and at the end, so no state leaks from one test to the next.

#include "devserver/Server.h"

#include "kit/testing/HangLimit.h"

#include "kit/runtime/Clock.h"
#include "kit/runtime/RunLoop.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kit {
class Device;
class UserDefaults;
class Keychain;
} // namespace kit

namespace kit::testing {

struct EnvironmentOptions {
    std::uint64_t seed = 1;  // of the devserver's sample catalogue
    int reachability = 2;    // 0 none, 1 mobile, 2 Wi-Fi
    bool startServer = true; // false: no devserver (the hosts keep their settings)
    std::string configPath;  // settings to start from; empty: the build's default
    kit::Value settings;     // settings to start from in place of a file, when not null
};

class Environment {
public:
    explicit Environment(EnvironmentOptions options = {});
    ~Environment();
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

    // The temporary home folder (removed at the end).
    [[nodiscard]] const std::string& home() const { return home_; }
    [[nodiscard]] ManualClock& clock() { return *clock_; }
    [[nodiscard]] RunLoop& loop() { return *loop_; }
    [[nodiscard]] double now() const { return clock_->now(); }
    // The in-process devserver; every host of kit::Config::current() points at it.
    [[nodiscard]] devserver::Server& server();

    // Device values, the standard defaults and the keychain of this environment.
    [[nodiscard]] Device& device();
    [[nodiscard]] UserDefaults& defaults();
    [[nodiscard]] Keychain& keychain();

    // Runs what is due now, then moves the clock on, firing timers in time order.
    void advance(double seconds);
    // Runs posted tasks and due timers until nothing is left; no time passes. Answers from other
    // threads are not taken here: they land when the test waits for them (runUntil,
    // settleNetwork) or moves the clock, so a check right after an action sees the same on a
    // fast machine and a busy one.
    void settle();
    // Turns the loop (waiting for answers from other threads, such as the devserver's)
    // until pred holds or realSecondsLimit of wall time has gone (by default only a hang). The
    // clock stands still.
    bool runUntil(const std::function<bool()>& pred, double realSecondsLimit = kHangSeconds);
    // Turns the loop until every transfer in flight has landed, but for those the devserver holds
    // back on purpose (holdAnswers, a delay or slow-body fault); realSecondsLimit only guards
    // against a hang.
    // The clock stands still. Before the clock moves, the environment does this by itself, so a
    // test sees the network as if it answered at once, on a fast machine or a busy one.
    bool settleNetwork(double realSecondsLimit = kHangSeconds);
    // The same, after the devserver's holds have run out: every answer on its way has landed.
    bool drainNetwork(double realSecondsLimit = kHangSeconds);

    // HOOK(kit/net): the transfers in flight, for settleNetwork. Whoever links the network
    // layer installs it once, e.g.
    //   Environment::setTransfersProbe([] { return kit::HttpEngine::shared()->activeTransferCount(); });
    using TransfersProbe = std::function<std::size_t()>;
    static void setTransfersProbe(TransfersProbe probe);

    // Network reachability as the app sees it: 0 none, 1 mobile, 2 Wi-Fi. Sets the
    // "reachability" setting (read by a monitor made afterwards) and passes the value
    // through the reachability hook to a monitor that is already running.
    void setReachability(int status);
    [[nodiscard]] int reachability() const { return reachability_; }

    // HOOK(kit/net): how a forced reachability reaches the network layer's live monitor.
    // kit_testing does not link the network layer; whoever does installs this once, e.g.
    //   Environment::setReachabilityHook([](int s) { kit::Reachability::shared()->setForcedStatus(s); });
    using ReachabilityHook = std::function<void(int status)>;
    static void setReachabilityHook(ReachabilityHook hook);

    // The setting text of a reachability status: "none", "wwan", "wifi".
    [[nodiscard]] static const char* reachabilityMode(int status);

private:
    std::string home_;
    std::shared_ptr<ManualClock> clock_;
    std::shared_ptr<RunLoop> loop_;
    std::unique_ptr<devserver::Server> server_;
    int reachability_ = 2;
};

} // namespace kit::testing
