#pragma once
// The application object: life-cycle events in the order the tablet platform sends them,
// open-URL hand-off, remote notifications, badge, background tasks and external URLs.
// Tests and the automation script fire the events; the app's delegate hears them first,
// then the event's notification is posted on the default centre.

#include "kit/base/Value.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

class Application;

inline constexpr const char* ApplicationDidFinishLaunchingNotification =
    "UIApplicationDidFinishLaunchingNotification";
inline constexpr const char* ApplicationWillResignActiveNotification =
    "UIApplicationWillResignActiveNotification";
inline constexpr const char* ApplicationDidEnterBackgroundNotification =
    "UIApplicationDidEnterBackgroundNotification";
inline constexpr const char* ApplicationWillEnterForegroundNotification =
    "UIApplicationWillEnterForegroundNotification";
inline constexpr const char* ApplicationDidBecomeActiveNotification =
    "UIApplicationDidBecomeActiveNotification";
inline constexpr const char* ApplicationWillTerminateNotification = "UIApplicationWillTerminateNotification";
inline constexpr const char* ApplicationDidReceiveMemoryWarningNotification =
    "UIApplicationDidReceiveMemoryWarningNotification";

enum class ApplicationState { Active = 0, Inactive = 1, Background = 2 };

// Remote-notification kinds, combined as a mask (badge | sound | alert = 7).
enum RemoteNotificationType : int {
    RemoteNotificationTypeNone = 0,
    RemoteNotificationTypeBadge = 1 << 0,
    RemoteNotificationTypeSound = 1 << 1,
    RemoteNotificationTypeAlert = 1 << 2,
};

using BackgroundTaskIdentifier = std::uint64_t;
inline constexpr BackgroundTaskIdentifier BackgroundTaskInvalid = 0;

// The app's delegate. Every hook is optional.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;

    virtual bool applicationDidFinishLaunchingWithOptions(Application&, const Dictionary& /*options*/) {
        return true;
    }
    virtual void applicationWillResignActive(Application&) {}
    virtual void applicationDidEnterBackground(Application&) {}
    virtual void applicationWillEnterForeground(Application&) {}
    virtual void applicationDidBecomeActive(Application&) {}
    virtual void applicationWillTerminate(Application&) {}
    virtual void applicationDidReceiveMemoryWarning(Application&) {}

    // Open-URL hand-off. The platform asks the source-application form and falls back to
    // the plain one, which the default body does.
    virtual bool applicationHandleOpenURL(Application&, const std::string& /*url*/) { return false; }
    virtual bool applicationOpenURL(Application& app, const std::string& url,
                                    const std::string& /*sourceApplication*/, const Value& /*annotation*/) {
        return applicationHandleOpenURL(app, url);
    }

    virtual void applicationDidRegisterForRemoteNotificationsWithDeviceToken(Application&,
                                                                             const Data& /*token*/) {}
    virtual void applicationDidFailToRegisterForRemoteNotificationsWithError(Application&,
                                                                             const std::string& /*error*/) {}
    virtual void applicationDidReceiveRemoteNotification(Application&, const Dictionary& /*payload*/) {}
};

class Application {
public:
    Application();
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The process-wide application (a kit::shared instance).
    static Application& shared();

    void setDelegate(std::weak_ptr<ApplicationDelegate> delegate) { delegate_ = std::move(delegate); }
    [[nodiscard]] std::shared_ptr<ApplicationDelegate> delegate() const { return delegate_.lock(); }

    [[nodiscard]] ApplicationState applicationState() const { return state_; }
    [[nodiscard]] bool hasFinishedLaunching() const { return launched_; }
    [[nodiscard]] bool isTerminated() const { return terminated_; }

    // Life-cycle events. Launching is followed by did-become-active; going to the background
    // is will-resign-active then did-enter-background; coming back is will-enter-foreground
    // then did-become-active. Events that make no sense in the current state are ignored.
    bool fireDidFinishLaunching(const Dictionary& options = {});
    void resignActive(); // an interruption (alert, call): active -> inactive
    void becomeActive(); // back from an interruption: inactive -> active
    void enterBackground();
    void enterForeground();
    void memoryWarning();
    void terminate();

    // Hands a URL to the app (another app or the system opened it). Returns the delegate's answer.
    bool handOffURL(const std::string& url, const std::string& sourceApplication = {},
                    const Value& annotation = {});

    // Remote notifications.
    void registerForRemoteNotificationTypes(int mask);
    [[nodiscard]] int enabledRemoteNotificationTypes() const { return remoteTypes_; }
    void deliverDeviceToken(const Data& token);
    void deliverRemoteNotificationError(const std::string& error);
    void deliverRemoteNotification(const Dictionary& payload);
    // The platform's text form of a token: "<0a1b2c3d 4e5f...>".
    [[nodiscard]] static std::string deviceTokenDescription(const Data& token);

    [[nodiscard]] std::int64_t applicationIconBadgeNumber() const { return badge_; }
    void setApplicationIconBadgeNumber(std::int64_t n) { badge_ = n; }

    // Background tasks. Expiry runs the handlers of the tasks still open (tests and scripts).
    BackgroundTaskIdentifier beginBackgroundTask(std::function<void()> expirationHandler);
    void endBackgroundTask(BackgroundTaskIdentifier id);
    [[nodiscard]] std::size_t openBackgroundTaskCount() const { return tasks_.size(); }
    [[nodiscard]] bool isBackgroundTaskOpen(BackgroundTaskIdentifier id) const {
        return tasks_.count(id) != 0;
    }
    void expireBackgroundTasks();

    [[nodiscard]] bool isMultitaskingSupported() const { return multitasking_; }
    void setMultitaskingSupported(bool on) { multitasking_ = on; }

    [[nodiscard]] bool isIdleTimerDisabled() const { return idleTimerDisabled_; }
    void setIdleTimerDisabled(bool on) { idleTimerDisabled_ = on; }

    // Remote-control events have no source on this platform; the calls are kept for their state.
    void beginReceivingRemoteControlEvents() { remoteControl_ = true; }
    void endReceivingRemoteControlEvents() { remoteControl_ = false; }
    [[nodiscard]] bool isReceivingRemoteControlEvents() const { return remoteControl_; }

    // External URLs. http, https and the store schemes open; another app's scheme opens only
    // when a test or the settings say that app is installed. Every request is recorded.
    bool openURL(const std::string& url);
    [[nodiscard]] bool canOpenURL(const std::string& url) const;
    void setInstalledScheme(const std::string& scheme, bool installed);
    [[nodiscard]] const std::vector<std::string>& openedURLs() const { return opened_; }
    void clearOpenedURLs() { opened_.clear(); }

    // The key window, held weakly and untyped: kit/ui owns windows and adds the typed accessor.
    void setKeyWindowSlot(std::weak_ptr<void> window) { keyWindow_ = std::move(window); }
    [[nodiscard]] std::shared_ptr<void> keyWindowSlot() const { return keyWindow_.lock(); }

private:
    void willResignActive();
    void didEnterBackground();
    void willEnterForeground();
    void didBecomeActive();
    void notify(const char* name, Dictionary userInfo = {});

    std::weak_ptr<ApplicationDelegate> delegate_;
    ApplicationState state_ = ApplicationState::Inactive;
    bool launched_ = false;
    bool terminated_ = false;
    int remoteTypes_ = 0;
    std::int64_t badge_ = 0;
    std::map<BackgroundTaskIdentifier, std::function<void()>> tasks_;
    BackgroundTaskIdentifier nextTask_ = 0;
    bool multitasking_ = true;
    bool idleTimerDisabled_ = false;
    bool remoteControl_ = false;
    std::set<std::string, std::less<>> installedSchemes_;
    std::vector<std::string> opened_;
    std::weak_ptr<void> keyWindow_;
};

} // namespace kit
