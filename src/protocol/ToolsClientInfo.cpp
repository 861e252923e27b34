// The client information every request carries, and the network tests.

#include "src/protocol/Tools.h"

#include "kit/base/Config.h"
#include "kit/base/Crypto.h"
#include "kit/base/Json.h"
#include "kit/base/Strings.h"
#include "kit/base/Text.h"
#include "kit/base/Url.h"
#include "kit/device/Device.h"
#include "kit/net/Reachability.h"
#include "kit/ui/View.h"
#include "kit/ui/Window.h"

namespace qelu {

std::string Tools::getDeviceModel() {
    return kit::Device::current().model();
}

std::optional<std::string> Tools::IDFA() {
    auto& device = kit::Device::current();
    // Compared numerically: as text "10.0" sorts before "7.0" and would pick the MAC.
    if (kit::text::compareVersions(device.systemVersion(), "7.0") >= 0) return device.advertisingIdentifier();
    return macaddress();
}

std::optional<std::string> Tools::macaddress() {
    // The format below reads six bytes, so a shorter address is refused; a longer one is cut to
    // its first six. Leading bytes 0, 26 and 255 print as "00:1A:FF".
    auto mac = kit::Device::current().macAddress();
    if (!mac || mac->size() < 6) return std::nullopt;
    const auto& b = *mac;
    return kit::text::format("%02X:%02X:%02X:%02X:%02X:%02X", b[0], b[1], b[2], b[3], b[4], b[5]);
}

std::string Tools::getDeviceOS() {
    return "ios";
}

std::string Tools::getOSInfo() {
    auto& device = kit::Device::current();
    return device.systemName() + device.systemVersion();
}

std::string Tools::getFrom() {
    auto channel = kit::Config::current().infoValue("ChannelId");
    // A missing channel and an empty one both report "0", so the field is never empty.
    if (!channel || channel->empty()) return "0";
    return *channel;
}

std::string Tools::appVersion() {
    // The fallback also matters to the update check: "(null)" holds no digits, so
    // AppUpdateTools::isNeedUpdate gets no number from it and answers false.
    return kit::Config::current().infoValue("CFBundleVersion").value_or("(null)");
}

std::string Tools::getScreenSize() {
    auto& device = kit::Device::current();
    const auto bounds = device.mainScreenBounds();
    const double scale = device.scale();
    // Height comes first, and points become pixels: bounds 768 wide and 1024 high at scale 2 give
    // "2048x1536".
    return kit::text::format("%dx%d", kit::text::toInt32(bounds.height * scale),
                             kit::text::toInt32(bounds.width * scale));
}

std::string Tools::getOP() {
    auto carrier = kit::Device::current().carrier();
    // Both codes must be there, since one alone would not name an operator; otherwise "op" goes
    // out. Codes "460" and "01" join to "46001".
    if (!carrier || carrier->mobileCountryCode.empty() || carrier->mobileNetworkCode.empty()) return "op";
    return carrier->mobileCountryCode + carrier->mobileNetworkCode;
}

std::string Tools::getProduct() {
    return "varoro_dud";
}

std::string Tools::getNetType() {
    // Only status 2 counts as wifi. Every other status reads as "cellular", also 0, which
    // isNetworkAvailable takes for no network.
    return reachabilityStatus() == 2 ? "wifi" : "cellular";
}

std::string Tools::getClientInfo() {
    // Written by hand: the servers read the keys in this order. Each value is escaped, which
    // changes nothing for the ordinary values and keeps a quote in a model name from
    // breaking the JSON.
    const std::pair<const char*, std::string> fields[] = {
        {"model", getDeviceModel()},
        {"uniqid", IDFA().value_or("(null)")},
        {"mac", macaddress().value_or("(null)")},
        {"os", getDeviceOS()},
        {"os_info", getOSInfo()},
        {"from", getFrom()},
        {"version", appVersion()},
        {"screen", getScreenSize()},
        {"op", getOP()},
        {"product", getProduct()},
        {"net_type", getNetType()},
    };
    std::string out = "{";
    bool first = true;
    for (const auto& [key, value] : fields) {
        if (!first) out += ',';
        first = false;
        out += '"';
        out += key;
        out += "\":\"";
        // Only the values are escaped: the keys are the literals of the table above and hold
        // nothing that JSON needs escaped.
        out += kit::json::escapeString(value);
        out += '"';
    }
    out += '}';
    return out;
}

std::string Tools::md5(std::string_view text) {
    return kit::md5Hex(text);
}

std::string Tools::urlEncode(std::string_view text) {
    return kit::url::encodeComponent(text);
}

int Tools::reachabilityStatus() {
    return kit::Reachability::status();
}

bool Tools::isNetworkAvailable() {
    return reachabilityStatus() != 0;
}

bool Tools::isNetworkAvailableAndShowToast() {
    if (isNetworkAvailable()) return true;
    // The toast goes on the key window's first subview. Without a window or a subview the target
    // stays null, showToast returns at once, and the caller still gets false.
    std::shared_ptr<kit::ui::View> target;
    if (auto window = kit::ui::keyWindow(); window && !window->subviews().empty())
        target = window->subviews().front();
    showToast(kit::localizedString("nonetwork"), target);
    return false;
}

} // namespace qelu
