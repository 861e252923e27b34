/*
 * Builds an isolated world for one test: a temporary home, a manually driven clock and run loop,
 * settings, and optionally an in-process devserver. The constructor installs these process-wide
 * and the destructor takes them down again, so two environments can't usefully overlap. Time moves
 * through advance(), while settleNetwork() and runUntil() wait in real time for answers from other
 * threads. The reachability hook and transfers probe are process-wide and outlive a single
 * environment, so they need installing only once.
 */
#include "kit/testing/Environment.h"

#include "kit/base/Config.h"
#include "kit/base/Shared.h"
#include "kit/device/Device.h"
#include "kit/storage/Files.h"
#include "kit/storage/Home.h"
#include "kit/storage/Keychain.h"
#include "kit/storage/UserDefaults.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace kit::testing {

namespace {

// One mutex guards both slots below. As function-local statics they are built on first use, so
// installing a hook from another file's static initializer works too.
std::mutex& hookMutex() {
    static std::mutex m;
    return m;
}
Environment::ReachabilityHook& hookSlot() {
    static Environment::ReachabilityHook hook;
    return hook;
}

Environment::TransfersProbe& probeSlot() {
    static Environment::TransfersProbe probe;
    return probe;
}

// The probe is copied under the lock and called outside it, so it may take its time or install
// another probe without deadlock. With none installed the count is 0, which settleNetwork() takes
// as quiet.
std::size_t transfersInFlight() {
    Environment::TransfersProbe probe;
    {
        std::lock_guard lock(hookMutex());
        probe = probeSlot();
    }
    return probe ? probe() : 0;
}

void callHook(int status) {
    Environment::ReachabilityHook hook;
    {
        std::lock_guard lock(hookMutex());
        hook = hookSlot();
    }
    if (hook) hook(status);
}

std::string makeTemporaryHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qelulyrio-test-XXXXXX").string();
    // mkdtemp writes the final name over the six X characters, so it needs the string's own
    // mutable buffer. On failure the empty result makes the destructor skip its removal.
    if (!mkdtemp(pattern.data())) {
        ADD_FAILURE() << "cannot make a temporary home folder";
        return {};
    }
    return pattern;
}

} // namespace

Environment::Environment(EnvironmentOptions options) : reachability_(options.reachability) {
    kit::resetSharedInstances();
    Files::clearFreeSpaceOverride();

    home_ = makeTemporaryHome();
    Home::setRoot(home_);

    clock_ = std::make_shared<ManualClock>();
    loop_ = std::make_shared<RunLoop>(clock_);
    RunLoop::setMain(loop_);

    Config config;
    // Inline settings win over configPath, which wins over the build's default. A file that fails
    // to load marks the test as failed, and setup goes on with an empty-constructed Config.
    if (!options.settings.isNull()) {
        config = Config(std::move(options.settings));
    } else if (!options.configPath.empty()) {
        std::string error;
        if (auto loaded = Config::load(options.configPath, &error))
            config = std::move(*loaded);
        else
            ADD_FAILURE() << error;
    } else {
        config = Config::current(); // the build's settings, freshly read after the reset
    }
    // Set before the server starts, so the settings handed to it already carry the reachability.
    config.root()["reachability"] = reachabilityMode(reachability_);

    if (options.startServer) {
        server_ = std::make_unique<devserver::Server>(
            devserver::ServerConfig{.seed = options.seed, .settings = config});
        if (server_->start(0))
            config.setAllHosts(server_->baseUrl());
        else
            ADD_FAILURE() << "the devserver did not start on a loopback port";
    }
    Config::setCurrent(std::move(config));
    // The gate captures this, so the loop must not advance once the environment is gone.
    loop_->setAdvanceGate([this] { settleNetwork(); });
    loop_->setForeignPostsOnlyWhenWaiting(true);
}

Environment::~Environment() {
    // The app's instances go first, so their connections close before the server stops.
    kit::resetSharedInstances();
    if (server_) server_->stop();
    server_.reset();
    // The main-loop registration is cleared before this environment lets go of its loop.
    RunLoop::setMain(nullptr);
    loop_.reset();
    Files::clearFreeSpaceOverride();
    if (!home_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(home_, ec);
    }
}

devserver::Server& Environment::server() {
    if (!server_) {
        ADD_FAILURE() << "this environment was made without a devserver";
        // ADD_FAILURE only records the failure and carries on; with no server to return a
        // reference to, the process has to end here.
        std::abort();
    }
    return *server_;
}

Device& Environment::device() {
    return Device::current();
}
UserDefaults& Environment::defaults() {
    return UserDefaults::standard();
}
Keychain& Environment::keychain() {
    return Keychain::shared();
}

// The first settle runs what is already due before time moves; the last one runs tasks posted by
// the timers that fired.
void Environment::advance(double seconds) {
    loop_->settle();
    loop_->advance(seconds);
    loop_->settle();
}

void Environment::settle() {
    loop_->settle();
}

bool Environment::runUntil(const std::function<bool()>& pred, double realSecondsLimit) {
    return loop_->runUntil(pred, realSecondsLimit);
}

bool Environment::settleNetwork(double realSecondsLimit) {
    // Held requests stay in flight on purpose, so they are discounted: with 3 transfers and 2
    // held, 3 <= 2 is false, and once one lands 2 <= 2 is quiet.
    auto quiet = [&] { return transfersInFlight() <= (server_ ? server_->heldRequestCount() : 0); };
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + duration<double>(realSecondsLimit);
    for (;;) {
        // A transfer reports its answer before it counts as done: what was quiet before the loop
        // settles has landed after it, unless the settling started something new. A transfer
        // that started and finished within this settle may have posted its answer after the
        // take: it is quiet again, but its answer still waits.
        const bool before = quiet();
        loop_->takeForeignPosts();
        loop_->settle();
        if (before && quiet() && !loop_->hasForeignPosts()) return true;
        // Checked after a full pass, so even a limit of 0 takes waiting posts and settles once.
        if (steady_clock::now() >= deadline) return false;
        loop_->waitForPosts(0.005);
    }
}

// Each phase gets the full limit, so a limit of 10 can take about 20 seconds in all.
bool Environment::drainNetwork(double realSecondsLimit) {
    if (server_ && !runUntil([&] { return server_->heldRequestCount() == 0; }, realSecondsLimit)) return false;
    return settleNetwork(realSecondsLimit);
}

void Environment::setTransfersProbe(TransfersProbe probe) {
    std::lock_guard lock(hookMutex());
    probeSlot() = std::move(probe);
}

void Environment::setReachability(int status) {
    reachability_ = status;
    // The setting is written before the hook runs, so a monitor created from then on reads the new
    // status.
    Config::current().root()["reachability"] = reachabilityMode(status);
    callHook(status);
}

void Environment::setReachabilityHook(ReachabilityHook hook) {
    std::lock_guard lock(hookMutex());
    hookSlot() = std::move(hook);
}

// Any status other than 1 or 2 maps to "none", including out-of-range values such as 7.
const char* Environment::reachabilityMode(int status) {
    return status == 2 ? "wifi" : status == 1 ? "wwan" : "none";
}

} // namespace kit::testing
