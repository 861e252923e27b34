#pragma once
// The update check: asks the server for the newest version ("get_version") and offers the
// update in a prompt box on its host screen, which answers the prompt (tag 1001). At start-up
// the host is the root page controller and a prompt declined less than 7 days ago stays away;
// the settings page's own check prompts whenever an update exists and tells the outcome in
// toasts 3 s after the answer.
//
// Versions compare as whole numbers with their dots taken out ("1.2.0" is 120), so a build
// number keeps single-digit parts; a build number that is no such number never asks for an
// update.

#include "src/protocol/ProtocolTools.h"
#include "src/widgets/MyAlertView.h"

#include "kit/ui/ViewController.h"

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qelu {

// The settings page is a host of its own kind: it derives from this as well.
class AppUpdateSettingsPage {
public:
    virtual ~AppUpdateSettingsPage() = default;
};

class AppUpdateTools : public ProtocolToolsDelegate, public std::enable_shared_from_this<AppUpdateTools> {
public:
    static constexpr const char* kProtocol = "getVersion";
    static constexpr int kUpdateTag = 1001;
    static constexpr double kDeclineQuietSeconds = 604800; // 7 days
    static constexpr double kToastDelay = 3.0;
    static constexpr const char* kRejectTimeKey = "last_update_reject_time";
    static constexpr const char* kFinishNotification = "updateProtoFinish";
    static constexpr const char* kFinishNowNotification = "updateProtoFinishNow";
    static constexpr const char* kDefaultDescription = "发现新版本QeluLyrio";
    static constexpr const char* kUpToDateToast = "当前已为最新版本";
    static constexpr const char* kFailedToast = "检查更新失败，请重试";
    static constexpr const char* kNoVersionCode = "100";

    // Made with its client.
    [[nodiscard]] static std::shared_ptr<AppUpdateTools> make();
    ~AppUpdateTools() override;

    // The host screen, not kept alive by this service: it shows the prompt and answers it.
    template <class Host>
    requires std::derived_from<Host, kit::ui::ViewController> && std::derived_from<Host, MyAlertDelegate>
    void showWithVC(const std::shared_ptr<Host>& host) {
        vc_ = host;
        settingsPage_ = dynamic_cast<const AppUpdateSettingsPage*>(host.get()) != nullptr;
        std::weak_ptr<Host> weak = host;
        prompt_ = [weak](const std::string& message) -> bool {
            auto h = weak.lock();
            return h &&
                   MyAlertView::fromInterface()->initUIWithMsg(message, h, kUpdateTag, MyAlertTypeUpdate);
        };
    }

    void checkUpdate();
    // The settings page's cancel: the check in flight ends without an answer and the toasts
    // already on their way never come.
    void cancelCheck();
    // The host closes: nothing more is shown on it.
    void clearHost();
    // Whether this build is older than `versionCode` (no integer value counts as "100").
    [[nodiscard]] static bool isNeedUpdate(std::string_view versionCode);
    [[nodiscard]] static bool isNeedUpdate(std::string_view build, std::string_view versionCode);
    // "121" -> "1.2.1".
    [[nodiscard]] static std::string dottedVersion(std::string_view versionCode);
    // The prompt, unless one of this service is up.
    void showUpdateDialog();
    // The store page of this app.
    void update();
    [[nodiscard]] static std::string updateURL();

    [[nodiscard]] bool isDialogShowed() const { return isDialogShowed_; }
    void setIsDialogShowed(bool shown) { isDialogShowed_ = shown; }
    // The settings page's toasts, 3 s from now on the host's view (never once the host is gone).
    void showErrorDelay();
    void showToastDelay();

    [[nodiscard]] const std::string& versionStr() const { return versionStr_; }
    [[nodiscard]] const std::string& Descriptions() const { return descriptions_; }
    [[nodiscard]] bool isSettingsPage() const { return settingsPage_; }

    void protocolFinish(const kit::Dictionary& result) override;
    void protocolError(const kit::Dictionary& error) override;

private:
    AppUpdateTools() = default;
    void toastLater(const char* name, std::string text);
    [[nodiscard]] bool declinedLately() const;

    std::shared_ptr<ProtocolTools> protocolTools_;
    std::weak_ptr<kit::ui::ViewController> vc_;
    std::function<bool(const std::string& message)> prompt_;
    bool settingsPage_ = false;
    bool isDialogShowed_ = false;
    std::string versionStr_;
    std::string descriptions_;
};

} // namespace qelu
