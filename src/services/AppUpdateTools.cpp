/*
 * Asks the server for the newest version and turns the answer into a prompt, a toast or nothing.
 * showWithVC has to come before checkUpdate, because it sets the host, the prompt closure and the
 * settings-page flag that decide what the answer may show. The answer arrives in protocolFinish or
 * protocolError and is matched by its "protocol" tag; a version code and description are kept for
 * showUpdateDialog. Toasts are delayed calls bound to the host and a name, which is how
 * cancelCheck can withdraw them.
 */
#include "src/services/AppUpdateTools.h"

#include "src/protocol/StorageTools.h"
#include "src/protocol/Tools.h"

#include "kit/base/Text.h"
#include "kit/runtime/Application.h"
#include "kit/runtime/NotificationCenter.h"
#include "kit/runtime/RunLoop.h"

#include <algorithm>
#include <charconv>

namespace qelu {

namespace {

// The whole number a version text stands for with its dots taken out; nothing for a text that
// is not all digits, or too long to be a version.
std::optional<std::int64_t> dotless(std::string_view text) {
    std::string digits;
    for (char c : text)
        if (c != '.') digits += c;
    // Eighteen digits fit a signed 64-bit integer whatever they are, so the parse below can't
    // overflow. "1.2.0" gets here as "120".
    if (digits.empty() || digits.size() > 18) return std::nullopt;
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars stops at the first character it can't use: "12a" would give 12, and only the end
    // check turns it down.
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

void post(const char* name) {
    kit::NotificationCenter::defaultCenter().post(name);
}

} // namespace

std::shared_ptr<AppUpdateTools> AppUpdateTools::make() {
    std::shared_ptr<AppUpdateTools> tools(new AppUpdateTools());
    tools->protocolTools_ = ProtocolTools::sharedProtocolTools();
    tools->protocolTools_->setDelegate(tools);
    return tools;
}

AppUpdateTools::~AppUpdateTools() {
    if (protocolTools_) protocolTools_->cancelAllProtocolRequest();
}

void AppUpdateTools::checkUpdate() {
    protocolTools_->requestProtocolSignWithParams(
        kit::Dictionary{{"type", "get_version"}, {"app_type", "ipad"}, {"product", "varoro_dud"}},
        kit::Dictionary{{"protocol", kProtocol}});
}

void AppUpdateTools::cancelCheck() {
    protocolTools_->cancelAllProtocolRequest();
    // The names must equal those passed to toastLater, or a pending toast survives the cancel.
    if (auto host = vc_.lock())
        for (const char* name : {"showErrorDelay", "showToastDelay"})
            kit::RunLoop::main().cancelDelayedCalls(host.get(), name);
}

void AppUpdateTools::clearHost() {
    // This must run before vc_ is reset: the pending toasts are found through the host.
    cancelCheck();
    vc_.reset();
    prompt_ = nullptr;
}

// ---- The version rule

bool AppUpdateTools::isNeedUpdate(std::string_view build, std::string_view versionCode) {
    const auto mine = dotless(build);
    if (!mine) return false;
    // A code without a number counts as 100, and the dereference is valid because kNoVersionCode
    // parses. Build "1.2.0" against code "121" compares 120 with 121 and gives true.
    const std::int64_t newest = dotless(versionCode).value_or(*dotless(kNoVersionCode));
    return *mine < newest;
}

bool AppUpdateTools::isNeedUpdate(std::string_view versionCode) {
    return isNeedUpdate(Tools::appVersion(), versionCode);
}

std::string AppUpdateTools::dottedVersion(std::string_view versionCode) {
    std::string out;
    for (char c : versionCode) {
        if (c == '.') continue;
        if (!out.empty()) out += '.';
        out += c;
    }
    return out;
}

// ---- The answer

bool AppUpdateTools::declinedLately() const {
    auto declined = StorageTools::valueForKey(kRejectTimeKey);
    if (!declined || !declined->isNumber()) return false;
    // The stored time must come from the same clock as now(). A decline 86400 s old still holds
    // the prompt back; one exactly 604800 s old doesn't.
    return kit::RunLoop::main().now() - declined->doubleValue() < kDeclineQuietSeconds;
}

void AppUpdateTools::protocolFinish(const kit::Dictionary& result) {
    if (kit::stringAt(result, "protocol") != kProtocol) return;
    if (settingsPage_) post(kFinishNotification);
    const kit::Value* reply = kit::find(result, "result");
    const kit::Value* data = reply ? reply->find("data") : nullptr;
    if (!data || !data->isDictionary()) {
        if (settingsPage_) showToastDelay();
        return;
    }
    // The server may send the code as a number: its text form, and "100" when it has no
    // integer value.
    const kit::Value* code = data->find("VersionCode");
    auto codeText = code ? code->stringWithObject() : std::nullopt;
    versionStr_ = codeText && dotless(*codeText) ? *codeText : kNoVersionCode;
    const kit::Value* about = data->find("Descriptions");
    descriptions_ = about && about->isString() ? *about->string() : "";

    if (!isNeedUpdate(versionStr_)) {
        if (settingsPage_) showToastDelay();
        return;
    }
    if (!settingsPage_ && declinedLately()) return;
    post(kFinishNowNotification);
    showUpdateDialog();
}

void AppUpdateTools::protocolError(const kit::Dictionary& error) {
    if (kit::stringAt(error, "protocol") != kProtocol || !settingsPage_) return;
    post(kFinishNotification);
    showErrorDelay();
}

// ---- The prompt and the store page

void AppUpdateTools::showUpdateDialog() {
    if (isDialogShowed_ || !prompt_) return;
    const std::string description = descriptions_.empty() ? kDefaultDescription : descriptions_;
    // The flag is set only when the prompt reports success, so a host that has gone doesn't block
    // a later prompt. It stays set until setIsDialogShowed(false).
    if (prompt_(description + "v" + dottedVersion(versionStr_))) isDialogShowed_ = true;
}

std::string AppUpdateTools::updateURL() {
    return Tools::appStorePageURL("app_store.software_url_format");
}

void AppUpdateTools::update() {
    kit::Application::shared().openURL(updateURL());
}

// ---- Toasts on the settings page

void AppUpdateTools::toastLater(const char* name, std::string text) {
    auto host = vc_.lock();
    if (!host) return;
    // Holding the host weakly keeps a pending toast from extending the life of a closed page.
    std::weak_ptr<kit::ui::ViewController> weak = host;
    kit::RunLoop::main().performAfterDelay(weak, name, kToastDelay, [weak, text = std::move(text)] {
        if (auto h = weak.lock()) Tools::showToast(text, h->view());
    });
}

void AppUpdateTools::showErrorDelay() {
    toastLater("showErrorDelay", kFailedToast);
}

void AppUpdateTools::showToastDelay() {
    toastLater("showToastDelay", kUpToDateToast);
}

} // namespace qelu
