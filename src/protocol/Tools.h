#pragma once
// Small shared operations every area uses: the client information sent with each request,
// MD5 and URL escaping, network tests, toasts, the login test, reply checks, download
// folders and disk space, time and size texts, fonts, animations, the App Store review
// page, the emoji test and the push-token text.

#include "kit/base/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kit::ui {
class View;
class Font;
class BasicAnimation;
class TransitionAnimation;
class LayerAnimationDelegate;
struct Point;
} // namespace kit::ui

namespace qelu {

class Tools {
public:
    Tools() = delete;

    // ---- Client information (every field computed afresh on each call)
    // {"model":…,"uniqid":…,"mac":…,"os":"ios","os_info":…,"from":…,"version":…,
    //  "screen":…,"op":…,"product":"varoro_dud","net_type":…} with no spaces.
    [[nodiscard]] static std::string getClientInfo();
    [[nodiscard]] static std::string getDeviceModel();
    // The advertising id from system 7.0 on, else the MAC address (nil when unreadable).
    [[nodiscard]] static std::optional<std::string> IDFA();
    // "en0" as "%02X:%02X:%02X:%02X:%02X:%02X", nil when it can't be read.
    [[nodiscard]] static std::optional<std::string> macaddress();
    [[nodiscard]] static std::string getDeviceOS();
    [[nodiscard]] static std::string getOSInfo();
    [[nodiscard]] static std::string getFrom();
    [[nodiscard]] static std::string appVersion();
    [[nodiscard]] static std::string getScreenSize();
    [[nodiscard]] static std::string getOP();
    [[nodiscard]] static std::string getProduct();
    [[nodiscard]] static std::string getNetType();

    [[nodiscard]] static std::string md5(std::string_view text);
    [[nodiscard]] static std::string urlEncode(std::string_view text);

    // ---- Network
    [[nodiscard]] static int reachabilityStatus();
    [[nodiscard]] static bool isNetworkAvailable();
    // Without a network, first the "nonetwork" toast on the key window's first subview.
    static bool isNetworkAvailableAndShowToast();
    // The mobile-network prompt is due: "net_control" "on", on a mobile network, and the
    // given key not "on".
    [[nodiscard]] static bool isShowWwanDialog(std::string_view key);

    // ---- Toasts (2 s, touches pass through; a new one replaces any earlier one)
    // What a request that failed on its way tells the user.
    static constexpr const char* kNetworkErrorToast = "网络异常，请检查您的网络";
    static void showToast(std::string_view text, const std::shared_ptr<kit::ui::View>& view);
    static void showToastInWindow(std::string_view text);
    static void cancelToastInWindow();

    // ---- Account and replies
    [[nodiscard]] static bool isLogined();
    // The reply's "result" is a dictionary whose "data" is a non-empty array or dictionary.
    [[nodiscard]] static bool isDataAvailable(const kit::Dictionary& callback);
    // The integer value of result.error.code; -1 when any level is missing, not a
    // dictionary, the null marker, or the code has no integer value.
    [[nodiscard]] static int getErrorCode(const kit::Dictionary& callback);

    // ---- Files and disk space
    [[nodiscard]] static std::string downloadTmpPath();
    [[nodiscard]] static std::string downloadFinishedPath();
    static bool addSkipBackupAttributeToItem(const std::string& path);
    [[nodiscard]] static bool spaceForDownload(double bytes);
    [[nodiscard]] static std::string availableDiskSpace();
    [[nodiscard]] static std::string usedDiskSpace();
    [[nodiscard]] static std::string totalDiskSpace();
    [[nodiscard]] static std::string fileSizeStringValue(const kit::Value& bytes);
    // "%.1f" with " KB", " MB" or " GB" once the value exceeds 1024 of the smaller unit.
    [[nodiscard]] static std::string sizeText(double bytes);

    // ---- Formats (negative input counts as 0: a duration not yet known)
    [[nodiscard]] static std::string formatTime(std::int64_t seconds);         // "01:02:05"
    // A time from outside (a server's length, a stored position) cut to whole seconds for
    // formatTime: NaN and negatives give 0, anything beyond the largest int gives that int.
    [[nodiscard]] static std::int64_t wholeSeconds(double seconds);
    [[nodiscard]] static std::string formatTimeDuration(std::int64_t seconds); // "62:05"

    // ---- Fonts and animations
    [[nodiscard]] static kit::ui::Font fontWithHeitiMediumSize(double size);
    // Moves the view's origin to the point over 1.25 s (ease-in-out), keeping its size.
    static void animationWith(const std::shared_ptr<kit::ui::View>& view, const kit::ui::Point& position);
    [[nodiscard]] static std::shared_ptr<kit::ui::BasicAnimation>
    animationOpen(const std::string& keyPath, std::weak_ptr<kit::ui::LayerAnimationDelegate> delegate,
                  int fromValue, int toValue, int duration);
    [[nodiscard]] static std::shared_ptr<kit::ui::TransitionAnimation>
    getCATransition(double duration, const std::string& type, const std::string& subType,
                    std::weak_ptr<kit::ui::LayerAnimationDelegate> delegate);

    // ---- Outside the app
    // Opens the store's review page of this app (the old form before system 7.0).
    static void evaluateApp();
    [[nodiscard]] static std::string evaluateAppURL();
    // This app's page in the store: the settings' old form (by key) before system 7.0, else
    // "app_store.app_url_format".
    [[nodiscard]] static std::string appStorePageURL(std::string_view oldFormatKey);
    [[nodiscard]] static bool stringContainsEmoji(std::string_view text);
    // The push token's description text without " ", "<" and ">".
    [[nodiscard]] static std::string getDevicetoken(std::string_view description);
    // The token bytes as lower-case hex, as the description showed them.
    [[nodiscard]] static std::string getDevicetoken(const kit::Data& token);
    [[nodiscard]] static std::string getAppSource() { return "developer"; }
};

} // namespace qelu
