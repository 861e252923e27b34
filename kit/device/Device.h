#pragma once
// What the app asks about the device. Values come from the "device.*" settings of the
// build and every one can be overridden by tests. The machine's own identity (its real
// network addresses, its host name) is never used.

#include "kit/base/Value.h"

#include <mutex>
#include <optional>
#include <string>

namespace kit {

// Orientations with the platform's numbers. The device's landscape-left (home button on
// the right) is the interface's landscape-right: both are 3.
enum DeviceOrientation : int {
    DeviceOrientationUnknown = 0,
    DeviceOrientationPortrait = 1,
    DeviceOrientationPortraitUpsideDown = 2,
    DeviceOrientationLandscapeLeft = 3,
    DeviceOrientationLandscapeRight = 4,
    DeviceOrientationFaceUp = 5,
    DeviceOrientationFaceDown = 6,
};
enum InterfaceOrientation : int {
    InterfaceOrientationPortrait = 1,
    InterfaceOrientationPortraitUpsideDown = 2,
    InterfaceOrientationLandscapeRight = 3,
    InterfaceOrientationLandscapeLeft = 4,
};

struct ScreenBounds {
    double x = 0;
    double y = 0;
    double width = 768;
    double height = 1024;
    friend bool operator==(const ScreenBounds&, const ScreenBounds&) = default;
};

struct Carrier {
    std::string mobileCountryCode; // "460"
    std::string mobileNetworkCode; // "01"
    std::string name;
    friend bool operator==(const Carrier&, const Carrier&) = default;
};

class Device {
public:
    // The process-wide device (a kit::shared instance).
    static Device& current();

    [[nodiscard]] std::string model() const;            // "iPad"
    [[nodiscard]] std::string systemName() const;       // "iPhone OS"
    [[nodiscard]] std::string systemVersion() const;    // "7.1"
    [[nodiscard]] std::string localeIdentifier() const; // "zh_CN"
    // Made once and kept in the home folder (Library/Preferences/advertising-id).
    [[nodiscard]] std::string advertisingIdentifier();
    // The "en0" link-layer address from the settings ("device.mac"); none when unset.
    [[nodiscard]] std::optional<Data> macAddress() const;
    // None when the device has no SIM ("device.carrier" null or missing).
    [[nodiscard]] std::optional<Carrier> carrier() const;
    // The main screen in the portrait space the platform reported, whatever the rotation.
    [[nodiscard]] ScreenBounds mainScreenBounds() const;
    [[nodiscard]] double scale() const;
    [[nodiscard]] int orientation() const;
    [[nodiscard]] int interfaceOrientation() const;
    [[nodiscard]] bool isMultitaskingSupported() const;

    // Tests: every value can be fixed; clearOverrides() goes back to the settings.
    void setModel(std::string v);
    void setSystemName(std::string v);
    void setSystemVersion(std::string v);
    void setLocaleIdentifier(std::string v);
    void setAdvertisingIdentifier(std::string v);
    void setMacAddress(std::optional<Data> v);
    void setCarrier(std::optional<Carrier> v);
    void setMainScreenBounds(ScreenBounds v);
    void setScale(double v);
    void setOrientation(int v);
    void setInterfaceOrientation(int v);
    void setMultitaskingSupported(bool v); // the application's flag, which the app reads too
    void clearOverrides();

    // "02:00:00:12:34:56" (or with "-") -> 6 bytes; std::nullopt for anything else.
    [[nodiscard]] static std::optional<Data> parseMacAddress(std::string_view text);
    // A fresh random (version 4) UUID in upper case.
    [[nodiscard]] static std::string makeUuid();

private:
    [[nodiscard]] std::string setting(const char* key, const char* fallback) const;

    mutable std::mutex mutex_;
    std::optional<std::string> model_, systemName_, systemVersion_, locale_, advertisingId_;
    std::optional<std::optional<Data>> mac_;
    std::optional<std::optional<Carrier>> carrier_;
    std::optional<ScreenBounds> bounds_;
    std::optional<double> scale_;
    std::optional<int> orientation_, interfaceOrientation_;
};

} // namespace kit
