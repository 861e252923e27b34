/*
 * Answers questions about the device, in most cases from an override first, then from the
 * settings, then from a built-in default. The fields in Device hold the overrides, and mutex_
 * guards them in getters and setters alike. The multitasking flag lives in Application instead,
 * and the screen bounds have no setting behind them. The advertising id is also kept in a file,
 * and its override field doubles as the cache. mutex_ is not recursive, so code that holds it must
 * not call another member that locks.
 */
#include "kit/device/Device.h"

#include "kit/base/Config.h"
#include "kit/base/FileIO.h"
#include "kit/base/Log.h"
#include "kit/base/Shared.h"
#include "kit/runtime/Application.h"
#include "kit/storage/Home.h"

#include <cctype>
#include <filesystem>
#include <random>

namespace kit {

namespace {
// Checks the shape only: 32 hex digits in either case and four dashes make 36 characters. The
// version and variant digits are not looked at.
bool isUuid(std::string_view s) {
    if (s.size() != 36) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? s[i] != '-' : !std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
    }
    return true;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A Bool counts as a number, so true gives 1. Zero, negative values and NaN all fail d > 0 and
// give the fallback.
double positiveNumberSetting(const char* key, double fallback) {
    auto* v = Config::current().at(key);
    if (!v || !v->isNumber()) return fallback;
    double d = v->doubleValue();
    return d > 0 ? d : fallback;
}

int orientationSetting(const char* key) {
    auto* v = Config::current().at(key);
    if (!v || !v->isNumber()) return 3;
    auto n = v->intValue();
    return n == 3 || n == 4 ? n : 3; // the app runs in landscape only
}
} // namespace

Device& Device::current() {
    return *shared<Device>();
}

// Takes no lock itself, since the getters call it with mutex_ already held.
std::string Device::setting(const char* key, const char* fallback) const {
    return Config::current().text(key, fallback);
}

std::string Device::model() const {
    std::lock_guard lock(mutex_);
    return model_ ? *model_ : setting("device.model", "iPad");
}

std::string Device::systemName() const {
    std::lock_guard lock(mutex_);
    return systemName_ ? *systemName_ : setting("device.system_name", "iPhone OS");
}

std::string Device::systemVersion() const {
    std::lock_guard lock(mutex_);
    return systemVersion_ ? *systemVersion_ : setting("device.system_version", "7.1");
}

std::string Device::localeIdentifier() const {
    std::lock_guard lock(mutex_);
    return locale_ ? *locale_ : setting("device.locale", "zh_CN");
}

// Looks in memory, then in the file, then makes a new id. The lock is held throughout, so two
// threads asking for the first time get the same id rather than one each.
std::string Device::advertisingIdentifier() {
    std::lock_guard lock(mutex_);
    if (advertisingId_) return *advertisingId_;
    const std::string path = Home::preferences() + "/advertising-id";
    if (auto text = readStoreText(path)) {
        std::string id = *text;
        // The file is written with a newline at its end; left in place, it would make 37
        // characters and isUuid() would refuse the stored id.
        while (!id.empty() && std::isspace(static_cast<unsigned char>(id.back())))
            id.pop_back();
        if (isUuid(id)) return *(advertisingId_ = id);
        logWarning("device", "advertising id file is not a UUID; making a new one");
    }
    std::string id = makeUuid();
    std::error_code ec;
    // Passing ec keeps a failure from throwing, so the caller gets an id even when the folder
    // can't be made.
    std::filesystem::create_directories(Home::preferences(), ec);
    std::string error;
    if (!writeStoreFile(path, id + "\n", &error))
        logError("device", "could not keep the advertising id: " + error); // it still holds for this run
    return *(advertisingId_ = id);
}

std::optional<Data> Device::macAddress() const {
    std::lock_guard lock(mutex_);
    // The outer optional says whether an override is set, the inner one whether there is an
    // address. An override of "none" therefore returns here and does not fall through to the
    // settings.
    if (mac_) return *mac_;
    auto* v = Config::current().at("device.mac");
    if (!v || !v->isString()) return std::nullopt;
    auto bytes = parseMacAddress(*v->string());
    // An empty setting means no address and is passed over quietly; other text that doesn't parse
    // is logged.
    if (!bytes && !v->string()->empty())
        logWarning("device", "device.mac is not a MAC address; reporting none");
    return bytes;
}

std::optional<Carrier> Device::carrier() const {
    std::lock_guard lock(mutex_);
    if (carrier_) return *carrier_;
    auto* v = Config::current().at("device.carrier");
    if (!v) return std::nullopt;
    if (v->isDictionary()) {
        Carrier c;
        // stringWithObject() lets the codes be text or numbers. A number can't carry leading
        // zeros: "01" as text stays "01", but 1 gives "1".
        if (auto* mcc = v->find("mcc")) c.mobileCountryCode = mcc->stringWithObject().value_or("");
        if (auto* mnc = v->find("mnc")) c.mobileNetworkCode = mnc->stringWithObject().value_or("");
        if (auto* name = v->find("name"); name && name->isString()) c.name = *name->string();
        // A name alone is not enough for a carrier; one of the two codes must be present.
        if (c.mobileCountryCode.empty() && c.mobileNetworkCode.empty()) return std::nullopt;
        return c;
    }
    // "46001": three digits of country, the rest network.
    if (v->isString() && v->string()->size() >= 5 && v->string()->size() <= 6) {
        const std::string& s = *v->string();
        for (char ch : s)
            if (!std::isdigit(static_cast<unsigned char>(ch))) return std::nullopt;
        // Six digits leave three for the network: "310260" gives "310" and "260". The name stays
        // empty.
        return Carrier{s.substr(0, 3), s.substr(3), {}};
    }
    return std::nullopt;
}

ScreenBounds Device::mainScreenBounds() const {
    std::lock_guard lock(mutex_);
    return bounds_ ? *bounds_ : ScreenBounds{};
}

double Device::scale() const {
    std::lock_guard lock(mutex_);
    return scale_ ? *scale_ : positiveNumberSetting("device.scale", 2);
}

// Only the setting is limited to 3 or 4; an override is returned as it was set.
int Device::orientation() const {
    std::lock_guard lock(mutex_);
    return orientation_ ? *orientation_ : orientationSetting("device.orientation");
}

int Device::interfaceOrientation() const {
    std::lock_guard lock(mutex_);
    return interfaceOrientation_ ? *interfaceOrientation_
                                 : orientationSetting("device.interface_orientation");
}

bool Device::isMultitaskingSupported() const {
    return Application::shared().isMultitaskingSupported();
}

void Device::setModel(std::string v) {
    std::lock_guard lock(mutex_);
    model_ = std::move(v);
}
void Device::setSystemName(std::string v) {
    std::lock_guard lock(mutex_);
    systemName_ = std::move(v);
}
void Device::setSystemVersion(std::string v) {
    std::lock_guard lock(mutex_);
    systemVersion_ = std::move(v);
}
void Device::setLocaleIdentifier(std::string v) {
    std::lock_guard lock(mutex_);
    locale_ = std::move(v);
}
void Device::setAdvertisingIdentifier(std::string v) {
    std::lock_guard lock(mutex_);
    advertisingId_ = std::move(v);
}
// Passing std::nullopt still sets the override, to "no address"; only clearOverrides() brings the
// setting back. setCarrier() works the same way.
void Device::setMacAddress(std::optional<Data> v) {
    std::lock_guard lock(mutex_);
    mac_ = std::move(v);
}
void Device::setCarrier(std::optional<Carrier> v) {
    std::lock_guard lock(mutex_);
    carrier_ = std::move(v);
}
void Device::setMainScreenBounds(ScreenBounds v) {
    std::lock_guard lock(mutex_);
    bounds_ = v;
}
void Device::setScale(double v) {
    std::lock_guard lock(mutex_);
    scale_ = v;
}
void Device::setOrientation(int v) {
    std::lock_guard lock(mutex_);
    orientation_ = v;
}
void Device::setInterfaceOrientation(int v) {
    std::lock_guard lock(mutex_);
    interfaceOrientation_ = v;
}
void Device::setMultitaskingSupported(bool v) {
    Application::shared().setMultitaskingSupported(v);
}

// This also drops the cached advertising id, so the next request reads the file again. The
// multitasking flag is left as it is, because Application holds it.
void Device::clearOverrides() {
    std::lock_guard lock(mutex_);
    model_.reset();
    systemName_.reset();
    systemVersion_.reset();
    locale_.reset();
    advertisingId_.reset();
    mac_.reset();
    carrier_.reset();
    bounds_.reset();
    scale_.reset();
    orientation_.reset();
    interfaceOrientation_.reset();
}

// Six pairs and five separators make 17 characters, which keeps every index below in range. The
// two separators may be mixed.
std::optional<Data> Device::parseMacAddress(std::string_view text) {
    if (text.size() != 17) return std::nullopt;
    Data out;
    for (std::size_t i = 0; i < 6; ++i) {
        std::size_t at = i * 3;
        int hi = hexDigit(text[at]), lo = hexDigit(text[at + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        // The last pair has no separator: for i = 5, at + 2 would be 17, one past the end.
        if (i < 5 && text[at + 2] != ':' && text[at + 2] != '-') return std::nullopt;
        out.push_back(std::uint8_t(hi * 16 + lo));
    }
    return out;
}

std::string Device::makeUuid() {
    std::random_device rd;
    std::uint8_t b[16];
    for (int i = 0; i < 16; i += 4) {
        // Each draw gives 32 bits, spread over four bytes with the lowest first, so four draws
        // fill the array.
        std::uint32_t r = rd();
        for (int k = 0; k < 4; ++k)
            b[i + k] = std::uint8_t(r >> (8 * k));
    }
    // The high half of byte 6 becomes the version, 4. The top two bits of byte 8 become the
    // variant, binary 10: 0xFF turns into 0xBF.
    b[6] = std::uint8_t((b[6] & 0x0f) | 0x40);
    b[8] = std::uint8_t((b[8] & 0x3f) | 0x80);
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string s;
    for (int i = 0; i < 16; ++i) {
        // i counts bytes, two digits each, so the dashes land at characters 8, 13, 18 and 23,
        // where isUuid() expects them.
        if (i == 4 || i == 6 || i == 8 || i == 10) s.push_back('-');
        s.push_back(hex[b[i] >> 4]);
        s.push_back(hex[b[i] & 0xf]);
    }
    return s;
}

} // namespace kit
