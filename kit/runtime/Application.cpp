/*
 * Keeps the application's life-cycle state and passes its events on, first to the delegate, if
 * there is one, and then, for state changes, memory warnings and termination, to the notification
 * centre. The public calls check the current state and then run the private will/did steps in
 * order, so a repeated or misplaced request does nothing. Launching has to come first: until then
 * becomeActive() and enterBackground() are ignored. It also tracks background tasks and decides
 * which URLs count as openable.
 */
#include "kit/runtime/Application.h"

#include "kit/base/Log.h"
#include "kit/base/Shared.h"
#include "kit/runtime/NotificationCenter.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace kit {

namespace {
// The scheme of a URL in lower case ("" when it has none).
std::string schemeOf(std::string_view url) {
    auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) return {};
    std::string scheme;
    for (char c : url.substr(0, colon)) {
        // The character functions are undefined for negative values, which a plain char may hold
        // for non-ASCII bytes.
        auto u = static_cast<unsigned char>(c);
        if (!std::isalnum(u) && c != '+' && c != '-' && c != '.') return {};
        scheme.push_back(static_cast<char>(std::tolower(u)));
    }
    // front() is valid here because a colon at position 0 was turned away above.
    if (!std::isalpha(static_cast<unsigned char>(scheme.front()))) return {};
    return scheme;
}

// Expects the lower-case form that schemeOf() returns. These schemes need no entry in
// installedSchemes_.
bool opensWithoutApp(std::string_view scheme) {
    return scheme == "http" || scheme == "https" || scheme == "itms" || scheme == "itms-apps" ||
           scheme == "itms-services";
}
} // namespace

Application::Application() = default;
Application::~Application() = default;

Application& Application::shared() {
    return *kit::shared<Application>();
}

void Application::notify(const char* name, Dictionary userInfo) {
    NotificationCenter::defaultCenter().post(name, this, std::move(userInfo));
}

// Takes effect once; later calls return true whatever the delegate answered the first time. The
// flag is set before the delegate runs, so a nested call cannot launch again. A false answer is
// passed back to the caller but does not stop the app from becoming active.
bool Application::fireDidFinishLaunching(const Dictionary& options) {
    if (launched_) return true;
    launched_ = true;
    state_ = ApplicationState::Inactive;
    bool answer = true;
    if (auto d = delegate()) answer = d->applicationDidFinishLaunchingWithOptions(*this, options);
    notify(ApplicationDidFinishLaunchingNotification, options);
    didBecomeActive();
    return answer;
}

void Application::resignActive() {
    if (state_ == ApplicationState::Active) willResignActive();
}

void Application::becomeActive() {
    if (launched_ && state_ == ApplicationState::Inactive) didBecomeActive();
}

// An active app passes through Inactive first, so the delegate hears of resigning before entering
// the background. From Inactive that first step is skipped.
void Application::enterBackground() {
    if (!launched_ || state_ == ApplicationState::Background) return;
    if (state_ == ApplicationState::Active) willResignActive();
    didEnterBackground();
}

// The way back also has two steps, Inactive and then Active, each with its own delegate call and
// notification.
void Application::enterForeground() {
    if (state_ != ApplicationState::Background) return;
    willEnterForeground();
    didBecomeActive();
}

void Application::memoryWarning() {
    if (auto d = delegate()) d->applicationDidReceiveMemoryWarning(*this);
    notify(ApplicationDidReceiveMemoryWarningNotification);
}

void Application::terminate() {
    if (terminated_) return;
    // Set before the delegate is told, so a terminate() call from inside the handlers returns at
    // once.
    terminated_ = true;
    if (auto d = delegate()) d->applicationWillTerminate(*this);
    notify(ApplicationWillTerminateNotification);
}

// Like the three steps after it, this sets the state before telling anyone, so the delegate and
// observers already read the new value. None of them checks the old state; that is up to the
// callers.
void Application::willResignActive() {
    state_ = ApplicationState::Inactive;
    if (auto d = delegate()) d->applicationWillResignActive(*this);
    notify(ApplicationWillResignActiveNotification);
}

void Application::didEnterBackground() {
    state_ = ApplicationState::Background;
    if (auto d = delegate()) d->applicationDidEnterBackground(*this);
    notify(ApplicationDidEnterBackgroundNotification);
}

void Application::willEnterForeground() {
    state_ = ApplicationState::Inactive;
    if (auto d = delegate()) d->applicationWillEnterForeground(*this);
    notify(ApplicationWillEnterForegroundNotification);
}

void Application::didBecomeActive() {
    state_ = ApplicationState::Active;
    if (auto d = delegate()) d->applicationDidBecomeActive(*this);
    notify(ApplicationDidBecomeActiveNotification);
}

// False without a delegate, which a caller cannot tell from a delegate that declined the URL.
bool Application::handOffURL(const std::string& url, const std::string& sourceApplication,
                             const Value& annotation) {
    auto d = delegate();
    if (!d) return false;
    return d->applicationOpenURL(*this, url, sourceApplication, annotation);
}

void Application::registerForRemoteNotificationTypes(int mask) {
    // Keeps the lowest three bits and drops the rest: 9 is stored as 1.
    remoteTypes_ = mask & 7;
}

void Application::deliverDeviceToken(const Data& token) {
    if (auto d = delegate()) d->applicationDidRegisterForRemoteNotificationsWithDeviceToken(*this, token);
}

void Application::deliverRemoteNotificationError(const std::string& error) {
    if (auto d = delegate()) d->applicationDidFailToRegisterForRemoteNotificationsWithError(*this, error);
}

// Without a delegate the payload is dropped, not kept for later. The token and error deliveries
// above behave the same way.
void Application::deliverRemoteNotification(const Dictionary& payload) {
    if (auto d = delegate()) d->applicationDidReceiveRemoteNotification(*this, payload);
}

// Writes two hex digits per byte with a space after every fourth: the bytes de ad be ef 01 give
// "<deadbeef 01>", and an empty token gives "<>".
std::string Application::deviceTokenDescription(const Data& token) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out = "<";
    for (std::size_t i = 0; i < token.size(); ++i) {
        if (i > 0 && i % 4 == 0) out.push_back(' ');
        out.push_back(hex[token[i] >> 4]);
        out.push_back(hex[token[i] & 0xf]);
    }
    out.push_back('>');
    return out;
}

// Only stores the handler, which may be empty. It runs from expireBackgroundTasks(), unless
// endBackgroundTask() removes the task before that.
BackgroundTaskIdentifier Application::beginBackgroundTask(std::function<void()> expirationHandler) {
    auto id = ++nextTask_;
    tasks_.emplace(id, std::move(expirationHandler));
    return id;
}

void Application::endBackgroundTask(BackgroundTaskIdentifier id) {
    if (id == BackgroundTaskInvalid) return;
    tasks_.erase(id);
}

void Application::expireBackgroundTasks() {
    // The ids are copied first because a handler may begin or end tasks, and erasing from tasks_
    // while iterating over it would break the loop.
    std::vector<BackgroundTaskIdentifier> ids;
    for (auto& [id, fn] : tasks_)
        ids.push_back(id);
    for (auto id : ids) {
        auto it = tasks_.find(id);
        if (it == tasks_.end()) continue; // an earlier handler ended it
        // Called through a copy, because a handler that ends its own task destroys the stored
        // function while it is still running.
        auto fn = it->second;
        if (fn) fn();
    }
    // The platform ends the process when a task outlives its handler; we close the task instead.
    if (!tasks_.empty()) {
        logWarning("application", "background tasks not ended by their expiry handlers were closed");
        // Also closes tasks that were begun by a handler during the loop; their own handlers are
        // not run.
        tasks_.clear();
    }
}

bool Application::canOpenURL(const std::string& url) const {
    auto scheme = schemeOf(url);
    if (scheme.empty()) return false;
    return opensWithoutApp(scheme) || installedSchemes_.count(scheme) != 0;
}

// Launches nothing: it records the URL, logs it and answers as canOpenURL() does. Refused URLs are
// recorded too.
bool Application::openURL(const std::string& url) {
    const bool ok = canOpenURL(url);
    opened_.push_back(url);
    logInfo("application", std::string(ok ? "open URL: " : "no app opens URL: ") + url);
    return ok;
}

void Application::setInstalledScheme(const std::string& scheme, bool installed) {
    std::string lower = scheme;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (installed)
        installedSchemes_.insert(lower);
    else
        installedSchemes_.erase(lower);
}

} // namespace kit
