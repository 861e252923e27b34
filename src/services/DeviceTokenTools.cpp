/*
 * Sends a push token to the content host and reports the outcome to a target by operation name.
 * The upload keeps the target and both names, checks the URL, then queues the request; the queue's
 * handlers later pick the name, and perform posts the call to the main loop. The instance owns the
 * queue, so a caller has to keep it alive until the answer has come.
 */
#include "src/services/DeviceTokenTools.h"

#include "src/account/AccountTools.h"
#include "src/protocol/Tools.h"

#include "kit/base/Config.h"
#include "kit/base/Json.h"
#include "kit/base/Log.h"
#include "kit/base/Url.h"
#include "kit/net/HttpRequest.h"
#include "kit/net/RequestQueue.h"
#include "kit/runtime/RunLoop.h"

namespace qelu {

namespace {

constexpr const char* kArea = "DeviceTokenTools";

} // namespace

DeviceTokenTools::DeviceTokenTools() : requestQueue_(std::make_unique<kit::RequestQueue>()) {
    // The queue dies with this instance, and with it every pending answer.
    requestQueue_->setFinishHandler([this](kit::HttpRequest& r) { requestFinished(r); });
    requestQueue_->setFailHandler([this](kit::HttpRequest& r) { requestFailed(r); });
}

// Defined here, where RequestQueue is a complete type: the header only declares it, and unique_ptr
// can't delete an incomplete type.
DeviceTokenTools::~DeviceTokenTools() = default;

std::shared_ptr<DeviceTokenTools> DeviceTokenTools::sharedDeviceTokenTools() {
    return std::make_shared<DeviceTokenTools>();
}

std::string DeviceTokenTools::registrationUrl(const std::string& deviceToken) {
    const auto& config = kit::Config::current();
    // Only the client information is encoded at this point: a quote in its JSON becomes %22 here
    // and %2522 after the escape of the whole URL.
    return config.host("content") + kPath + "?type=add_target&key=" + config.text("push_key") +
           "&target=" + deviceToken +
           "&mobile_type=4&packagename=" + config.infoValue("CFBundleIdentifier").value_or("") +
           "&version=" + Tools::appVersion() + "&app_source=" + Tools::getAppSource() +
           "&mac_address=" + Tools::IDFA().value_or("(null)") +
           "&client_info=" + Tools::urlEncode(Tools::getClientInfo());
}

void DeviceTokenTools::uploadDeviceTokenWithTarget(std::weak_ptr<OperationTarget> target,
                                                   std::string successSel, std::string failSel,
                                                   const std::string& deviceToken) {
    // One target and one pair of names are held at a time, so an answer goes to those given last.
    target_ = std::move(target);
    successSel_ = std::move(successSel);
    failSel_ = std::move(failSel);
    const std::string url = registrationUrl(deviceToken);
    // The same rule as for account credentials: https, or a host on this machine (the devserver).
    if (!AccountTools::isCredentialSafeURL(url)) {
        kit::logWarning(kArea, "the push registration goes only to an https host");
        perform(failSel_);
        return;
    }
    // The client information was encoded once already: it arrives encoded twice.
    auto request = kit::HttpRequest::make(kit::url::escapeWhole(url));
    request->setTimeout(kTimeout);
    // Nor may a redirect take the device token and the push key where the first URL could not.
    request->setRedirectRule(&AccountTools::isCredentialSafeURL);
    request->setUserInfo(kit::Dictionary{{"deviceToken", deviceToken}});
    requestQueue_->add(std::move(request));
}

void DeviceTokenTools::requestFinished(kit::HttpRequest& request) {
    const auto reply = kit::json::parse(request.responseString());
    const kit::Value* error = reply ? reply->find("error") : nullptr;
    const kit::Value* code = error ? error->find("code") : nullptr;
    if (!code || code->integerValue() == 0) perform(successSel_);
}

void DeviceTokenTools::requestFailed(kit::HttpRequest& request) {
    // A cancelled request tells the target nothing.
    if (request.isCancelled()) return;
    perform(failSel_);
}

void DeviceTokenTools::perform(const std::string& name) {
    // Copies of the target and the name are captured instead of this, so the posted call still
    // works when the instance is gone by then.
    kit::RunLoop::main().post([target = target_, name] {
        auto t = target.lock();
        if (!t) return;
        if (auto operation = t->operationNamed(name)) operation();
    });
}

} // namespace qelu
