#pragma once
// The application delegate: the start-up sequence, the life cycle, the sleep timer, the
// hand-off of URLs the app is opened with, the push token, and WeChat shares on behalf of
// the share panel. Other areas reach it as AppDelegate::shared().

#include "src/services/DeviceTokenTools.h"

#include "kit/base/Value.h"
#include "kit/runtime/Application.h"
#include "kit/services/WeChatClient.h"
#include "kit/ui/AlertView.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kit {
class Timer;
} // namespace kit
namespace kit::ui {
class Window;
class ViewController;
} // namespace kit::ui

namespace qelu {

class Video;
class DownloadRecordStore;
class ActiveClientTool;
class AppUpdateTools;
class SwitchManager;
class SinaWeibo;

class AppDelegate : public kit::ApplicationDelegate,
                    public kit::WeChatDelegate,
                    public kit::ui::AlertViewDelegate,
                    public OperationTarget,
                    public std::enable_shared_from_this<AppDelegate> {
public:
    AppDelegate();
    ~AppDelegate() override;

    // The shared application's delegate when it is an AppDelegate, else nullptr.
    [[nodiscard]] static std::shared_ptr<AppDelegate> shared();
    // Makes the process-wide delegate (kept in the shared-instance registry) and hands it to
    // the application. Launching is the caller's (or the host's) to fire.
    static std::shared_ptr<AppDelegate> install();

    // ---- Life cycle
    bool applicationDidFinishLaunchingWithOptions(kit::Application& app,
                                                  const kit::Dictionary& options) override;
    void applicationWillResignActive(kit::Application& app) override;
    void applicationDidEnterBackground(kit::Application& app) override;
    void applicationWillEnterForeground(kit::Application& app) override;
    void applicationDidBecomeActive(kit::Application& app) override;
    void applicationWillTerminate(kit::Application& app) override;
    void applicationDidReceiveMemoryWarning(kit::Application& app) override;
    bool applicationHandleOpenURL(kit::Application& app, const std::string& url) override;
    bool applicationOpenURL(kit::Application& app, const std::string& url,
                            const std::string& sourceApplication, const kit::Value& annotation) override;
    void applicationDidRegisterForRemoteNotificationsWithDeviceToken(kit::Application& app,
                                                                     const kit::Data& token) override;
    void applicationDidFailToRegisterForRemoteNotificationsWithError(kit::Application&,
                                                                     const std::string&) override {}
    void applicationDidReceiveRemoteNotification(kit::Application& app,
                                                 const kit::Dictionary& payload) override;

    [[nodiscard]] std::shared_ptr<kit::ui::Window> window() const { return window_; }
    [[nodiscard]] std::shared_ptr<kit::ui::ViewController> rootViewController() const {
        return rootViewController_;
    }

    // ---- Sleep timer (1 s ticks on the kit clock; "sleep_time" is the limit in seconds)
    void startTimer();
    void didTime();
    void stopTimer();
    void pauseTimer();
    // Ends a running countdown without the "stopTimer" notice: the listener switched the
    // timer off, so playback goes on.
    void cancelTimer();
    [[nodiscard]] std::int64_t currentTime() const { return currentTime_; }
    void setCurrentTime(std::int64_t seconds) { currentTime_ = seconds; }
    [[nodiscard]] bool onTime() const { return onTime_; }

    // ---- The download-record store
    [[nodiscard]] DownloadRecordStore& downloadRecordStore();
    void saveContext();
    [[nodiscard]] static std::string applicationDocumentsDirectory();

    // ---- The Sina Weibo session (made by initThridSDK; asked for before launch, made then)
    [[nodiscard]] std::shared_ptr<SinaWeibo> sinaWeibo();

    // ---- WeChat shares for the share panel (scene 0 a chat, 1 the moments). False when
    // nothing was handed to WeChat (not installed: the alert shows instead), so no answer
    // will come.
    bool sendVideoContent(const Video& video, int scene);
    bool sendAppMessageWithType(int scene);
    bool checkWeixin();
    void onReq(const kit::Dictionary&) override {}
    void onResp(const kit::WXResponse& response) override;
    void alertViewClickedButtonAtIndex(kit::ui::AlertView& alert, int index) override;
    [[nodiscard]] int scene() const { return scene_; }

    // ---- The rest of the delegate's operations
    void initThridSDK();
    [[nodiscard]] bool isMultitaskingSupported() const;
    void endBackgroundTask();
    [[nodiscard]] kit::BackgroundTaskIdentifier backgroundTaskIdentifier() const { return backgroundTask_; }
    void uploadDeviceTokenFinish() {}
    void uploadDeviceTokenFail() {}
    void getStartPic() {}
    // The push registration's answer looks its operations up here.
    [[nodiscard]] std::function<void()> operationNamed(std::string_view name) override;

    // ---- The start-up services (made at launch; the settings page reads the last two)
    [[nodiscard]] const std::shared_ptr<DeviceTokenTools>& deviceTokenTools() const {
        return deviceTokenTools_;
    }
    [[nodiscard]] const std::shared_ptr<ActiveClientTool>& activeClientTool() const {
        return activeClientTool_;
    }
    // Made on first use: the root page controller answers its prompt.
    [[nodiscard]] const std::shared_ptr<AppUpdateTools>& appUpdateTools();
    [[nodiscard]] const std::shared_ptr<SwitchManager>& switchManager() const { return switchManager_; }

    // The push token's hex text as last handed to the registration.
    [[nodiscard]] const std::string& deviceToken() const { return deviceToken_; }

private:
    void installAudioRouteListener();
    void resetSleepSettings();
    bool sendWeChat(kit::WXMediaMessage message, int scene);
    void startStartUpServices();
    void checkSwitches();

    std::shared_ptr<kit::ui::Window> window_;
    std::shared_ptr<kit::ui::ViewController> rootViewController_;
    std::shared_ptr<DownloadRecordStore> store_;
    std::shared_ptr<kit::Timer> sleepTimer_;
    std::int64_t currentTime_ = 0;
    bool onTime_ = false;
    std::optional<double> backDate_;
    kit::BackgroundTaskIdentifier backgroundTask_ = kit::BackgroundTaskInvalid;
    int scene_ = 0;
    std::shared_ptr<SinaWeibo> sinaWeibo_;
    std::string deviceToken_;
    std::shared_ptr<DeviceTokenTools> deviceTokenTools_;
    std::shared_ptr<ActiveClientTool> activeClientTool_;
    std::shared_ptr<AppUpdateTools> appUpdateTools_;
    std::shared_ptr<SwitchManager> switchManager_;
};

} // namespace qelu
