/*
 * Static helpers without state of their own, for login and reply checks, download folders and disk
 * space, size and time texts, animations, the store link and text tests. Settings come from
 * StorageTools, disk figures from the file system at the documents folder, and link formats from
 * the configuration, each read again on every call. The public size texts all end in sizeText, and
 * both download paths go through downloadFolder, which creates the folder when it is missing.
 */
#include "src/protocol/Tools.h"

#include "src/protocol/StorageTools.h"

#include "kit/base/Config.h"
#include "kit/base/Strings.h"
#include "kit/base/Text.h"
#include "kit/device/Device.h"
#include "kit/runtime/Application.h"
#include "kit/storage/Files.h"
#include "kit/storage/Home.h"
#include "kit/ui/Animation.h"
#include "kit/ui/Font.h"
#include "kit/ui/Layer.h"
#include "kit/ui/View.h"

#include <algorithm>

namespace qelu {

// ---- Account and replies

bool Tools::isLogined() {
    // Only the presence of the credential counts, not its content. The read can also write, as
    // valueForKey first moves a copy left in the defaults to the keychain. RequestHelper::send
    // tests "userid" instead; a log-off removes both.
    return StorageTools::valueForKey("user_hex").has_value();
}

bool Tools::isDataAvailable(const kit::Dictionary& callback) {
    const kit::Value* result = kit::find(callback, "result");
    if (!result || !result->isDictionary()) return false;
    const kit::Value* data = result->find("data");
    // An empty list, as in {"data": []}, gets past this line and is turned down by the count
    // below.
    if (!data || data->isNull() || !data->answersCount()) return false;
    return data->count() != 0;
}

int Tools::getErrorCode(const kit::Dictionary& callback) {
    const kit::Value* result = kit::find(callback, "result");
    if (!result || !result->isDictionary()) return -1;
    const kit::Value* error = result->find("error");
    if (!error || !error->isDictionary()) return -1;
    const kit::Value* code = error->find("code");
    if (!code || !(code->isNumber() || code->isString())) return -1;
    // The code may come as a number or as text. A reply that itself carries -1 can't be told from
    // one without a readable code.
    return code->intValue();
}

bool Tools::isShowWwanDialog(std::string_view key) {
    // A setting never stored differs from "on" too: without "net_control" no prompt is due, but
    // without a value under `key` it is.
    if (StorageTools::stringForKey("net_control") != "on") return false;
    if (reachabilityStatus() != 1) return false;
    return StorageTools::stringForKey(key) != "on";
}

// ---- Files and disk space

namespace {

std::string downloadFolder(const char* name) {
    std::string path = kit::Home::documents() + "/" + name;
    // The backup exclusion is set only when the folder is created here; an existing folder keeps
    // the attribute it has.
    if (!kit::Files::isDirectory(path)) {
        // A failed creation shows up later as a failed download; the path is the answer either way.
        if (kit::Files::createDirectories(path)) Tools::addSkipBackupAttributeToItem(path);
    }
    return path;
}

// Space that can't be read counts as 0, so spaceForDownload then refuses even a download of 0
// bytes.
double freeBytes() {
    return double(kit::Files::freeSpace(kit::Home::documents()).value_or(0));
}

double totalBytes() {
    return double(kit::Files::totalSpace(kit::Home::documents()).value_or(0));
}

} // namespace

std::string Tools::downloadTmpPath() {
    return downloadFolder("DownloadTmp");
}

std::string Tools::downloadFinishedPath() {
    return downloadFolder("DownloadFinished");
}

bool Tools::addSkipBackupAttributeToItem(const std::string& path) {
    return kit::Files::setExcludedFromBackup(path, true);
}

bool Tools::spaceForDownload(double bytes) {
    const double free = freeBytes();
    // The 100 MB is a floor for the space before the download, not a reserve left after it: with
    // 150 MB free, 140 MB still passes.
    return free / 1024 / 1024 >= 100.0 && free >= bytes;
}

std::string Tools::sizeText(double v) {
    const char* unit = "";
    // Each step can only follow the one before, since an undivided value is at most 1024. 3145728
    // becomes 3072 KB, then "3.0 MB". Exactly 1024 stays "1024.0" without a unit, and beyond GB
    // the number just grows.
    if (v > 1024) {
        v /= 1024;
        unit = " KB";
    }
    if (v > 1024) {
        v /= 1024;
        unit = " MB";
    }
    if (v > 1024) {
        v /= 1024;
        unit = " GB";
    }
    return kit::text::format("%.1f%s", v, unit);
}

std::string Tools::availableDiskSpace() {
    return sizeText(freeBytes());
}

std::string Tools::usedDiskSpace() {
    // The clamp covers a total that can't be read while the free space can, which would give a
    // negative size.
    return sizeText(std::max(0.0, totalBytes() - freeBytes()));
}

std::string Tools::totalDiskSpace() {
    return sizeText(totalBytes());
}

std::string Tools::fileSizeStringValue(const kit::Value& bytes) {
    return sizeText(bytes.doubleValue());
}

// ---- Formats

std::string Tools::formatTime(std::int64_t seconds) {
    seconds = std::max<std::int64_t>(0, seconds);
    // 3725 gives 1 hour, 62 % 60 = 2 minutes and 5 seconds. Hours don't wrap: 360000 gives
    // "100:00:00".
    return kit::text::format("%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                             static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
}

std::int64_t Tools::wholeSeconds(double seconds) {
    // Clamped before the conversion: a double beyond the integer's range has no integer value.
    return std::max<std::int64_t>(0, kit::text::toInt32(seconds));
}

std::string Tools::formatTimeDuration(std::int64_t seconds) {
    seconds = std::max<std::int64_t>(0, seconds);
    return kit::text::format("%02lld:%02lld", static_cast<long long>(seconds / 60),
                             static_cast<long long>(seconds % 60));
}

// ---- Fonts and animations

kit::ui::Font Tools::fontWithHeitiMediumSize(double size) {
    return kit::ui::Font::named("STHeitiJ-Medium", size);
}

void Tools::animationWith(const std::shared_ptr<kit::ui::View>& view, const kit::ui::Point& position) {
    if (!view) return;
    using kit::ui::ViewAnimation;
    ViewAnimation::beginAnimations("View Flip");
    // Duration and curve are set before the frame changes, inside the begin and commit pair, so
    // that they apply to this move.
    ViewAnimation::setAnimationDuration(1.25);
    ViewAnimation::setAnimationCurve(kit::ui::AnimationCurve::EaseInOut);
    auto frame = view->frame();
    view->setFrame(kit::ui::Rect(position, frame.size));
    ViewAnimation::commitAnimations();
}

std::shared_ptr<kit::ui::BasicAnimation>
Tools::animationOpen(const std::string& keyPath, std::weak_ptr<kit::ui::LayerAnimationDelegate> delegate,
                     int fromValue, int toValue, int duration) {
    auto a = std::make_shared<kit::ui::BasicAnimation>(keyPath);
    a->fromValue = fromValue;
    a->toValue = toValue;
    a->duration = duration;
    a->autoreverses = false;
    a->timing = kit::ui::TimingFunction::easeIn();
    // Together with removedOnCompletion off, this keeps the layer showing toValue after the end.
    // The animation doesn't change the layer's own property.
    a->fillMode = kit::ui::FillMode::Forwards;
    a->removedOnCompletion = false;
    a->delegate = std::move(delegate);
    return a;
}

std::shared_ptr<kit::ui::TransitionAnimation>
Tools::getCATransition(double duration, const std::string& type, const std::string& subType,
                       std::weak_ptr<kit::ui::LayerAnimationDelegate> delegate) {
    auto t = std::make_shared<kit::ui::TransitionAnimation>();
    t->delegate = std::move(delegate);
    t->duration = duration;
    t->timing = kit::ui::TimingFunction::easeOut();
    t->fillMode = kit::ui::FillMode::Forwards;
    t->type = type;
    t->subtype = subType;
    t->removedOnCompletion = true;
    return t;
}

// ---- Outside the app

std::string Tools::appStorePageURL(std::string_view oldFormatKey) {
    const auto& config = kit::Config::current();
    // Numeric: "10.0" is a later system than "7.0", though not as text.
    const bool oldStore = kit::text::compareVersions(kit::Device::current().systemVersion(), "7.0") < 0;
    // `oldFormatKey` matters only before 7.0; later systems get the same page whichever key is
    // passed. The "%@" in the format takes the localized "appid".
    const std::string format = config.text(oldStore ? oldFormatKey : "app_store.app_url_format");
    return kit::text::replaceAll(format, "%@", kit::localizedString("appid"));
}

std::string Tools::evaluateAppURL() {
    return appStorePageURL("app_store.review_url_format");
}

void Tools::evaluateApp() {
    kit::Application::shared().openURL(evaluateAppURL());
}

bool Tools::stringContainsEmoji(std::string_view text) {
    // Each composed sequence is judged by its first one or two UTF-16 units; the first match ends
    // the search.
    for (auto sequence : kit::text::composedSequences(text)) {
        const std::u16string units = kit::text::toUtf16(sequence);
        if (units.empty()) continue;
        const char16_t hs = units[0];
        if (hs >= 0xD800 && hs <= 0xDBFF) {
            if (units.size() > 1) {
                const char16_t ls = units[1];
                // Joins a surrogate pair into its code point: D83D DE00 gives 0x3D * 0x400 + 0x200
                // + 0x10000 = 0x1F600, which is in the range.
                const char32_t cp = ((char32_t(hs) - 0xD800) * 0x400) + (char32_t(ls) - 0xDC00) + 0x10000;
                if (cp >= 0x1D000 && cp <= 0x1F77F) return true;
            }
        } else if (units.size() > 1) {
            // A keycap is a plain character directly followed by the enclosing mark U+20E3.
            if (units[1] == 0x20E3) return true;
        } else {
            // These ranges for single units hold more than pictures: the trademark sign U+2122 and
            // the arrow U+2190 count as well.
            if ((hs >= 0x2100 && hs <= 0x27FF) || (hs >= 0x2B05 && hs <= 0x2B07) ||
                (hs >= 0x2934 && hs <= 0x2935) || (hs >= 0x3297 && hs <= 0x3299) || hs == 0x00A9 ||
                hs == 0x00AE || hs == 0x303D || hs == 0x3030 || hs == 0x2B55 || hs == 0x2B1C ||
                hs == 0x2B1B || hs == 0x2B50)
                return true;
        }
    }
    return false;
}

std::string Tools::getDevicetoken(std::string_view description) {
    std::string out;
    out.reserve(description.size());
    // "<0a1b 2c3d>" becomes "0a1b2c3d", the text the other overload builds from those four bytes.
    // Letter case is left as it came.
    for (char c : description)
        if (c != ' ' && c != '<' && c != '>') out.push_back(c);
    return out;
}

std::string Tools::getDevicetoken(const kit::Data& token) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(token.size() * 2);
    for (auto b : token) {
        // The high half goes first and zeros are kept, so 0x0A gives "0a" and the text is twice as
        // long as the token.
        out.push_back(hex[b >> 4]);
        out.push_back(hex[b & 0xF]);
    }
    return out;
}

} // namespace qelu
