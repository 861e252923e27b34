#include "src/protocol/ProtocolTools.h"

#include "src/protocol/Tools.h"

#include "kit/base/Config.h"
#include "kit/base/Json.h"
#include "kit/base/Url.h"
#include "kit/net/HttpRequest.h"
#include "kit/net/RequestQueue.h"
#include "kit/runtime/BackgroundQueue.h"
#include "kit/services/Analytics.h"

namespace qelu {

namespace {

constexpr const char* kNetworkResultType = "NetworkResultType";

// The format's first "%@" takes `a`, the second `b`.
std::string fillFormat(std::string_view format, std::string_view a, std::string_view b) {
    std::string out;
    out.reserve(format.size() + a.size() + b.size());
    int filled = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (filled < 2 && format[i] == '%' && i + 1 < format.size() && format[i + 1] == '@') {
            out += filled == 0 ? a : b;
            ++filled;
            ++i;
            continue;
        }
        out += format[i];
    }
    return out;
}

// A path of the content server, or a caller's whole URL.
std::string onContentServer(std::string_view pathOrUrl) {
    if (kit::url::isHttp(pathOrUrl)) return std::string(pathOrUrl);
    return kit::Config::current().host("content") + std::string(pathOrUrl);
}

// Reply keys join the information dictionary only where it has no entry of that name: a
// server must not be able to change how its answer is routed ("protocol", "finalUrl", a
// caller's objects).
void mergeReplyKeys(kit::Dictionary& into, std::optional<kit::Value>&& reply) {
    if (!reply || !reply->isDictionary()) return;
    for (auto& [key, value] : *reply->dictionary())
        if (!into.count(key)) into.emplace(key, std::move(value));
}

bool isHtmlPage(std::string_view text) {
    return text.size() >= 6 && text.substr(0, 6) == "<html>";
}

kit::Dictionary errorDictionary(const kit::Dictionary& info, int type) {
    kit::Dictionary d = info;
    d[kNetworkResultType] = type;
    return d;
}

} // namespace

ProtocolTools::ProtocolTools() = default;
// The queue goes with the instance: its requests are detached and cancelled, silently.
ProtocolTools::~ProtocolTools() = default;

std::shared_ptr<ProtocolTools> ProtocolTools::sharedProtocolTools() {
    return std::make_shared<ProtocolTools>();
}

// ---- The envelope

std::string ProtocolTools::signatureForParams(const kit::Dictionary& params) {
    // The dictionary's order is ascending by code point, the platform's order for the ASCII
    // keys in use. A caller's own "signature" is hashed like any other value.
    std::string text;
    for (const auto& [key, value] : params) {
        if (value.isNull()) continue;
        if (auto s = value.stringWithObject()) text += *s;
    }
    text += kit::Config::current().text("signing_text");
    return Tools::md5(text);
}

kit::Dictionary ProtocolTools::signedParams(const kit::Dictionary& params) {
    kit::Dictionary copy = params;
    copy["signature"] = signatureForParams(params);
    return copy;
}

std::string ProtocolTools::getParsedJsonWithParamDic(const kit::Dictionary& params) {
    return Tools::urlEncode(kit::json::write(kit::Value(signedParams(params))));
}

// ---- Sending

void ProtocolTools::initRequestQueue() {
    if (requestQueue_) return;
    requestQueue_ = std::make_unique<kit::RequestQueue>(kit::RequestQueue::kAppConcurrency);
    // The queue dies with this instance, and with it every pending callback.
    requestQueue_->setFinishHandler([this](kit::HttpRequest& r) { requestFinished(r); });
    requestQueue_->setFailHandler([this](kit::HttpRequest& r) { requestFailed(r); });
}

void ProtocolTools::deliverNoNetwork(kit::Dictionary error) {
    // The delegate may release this instance, or itself, from inside the callback: nothing of
    // `this` is touched after it.
    if (auto d = delegate_.lock()) d->protocolError(error);
}

void ProtocolTools::send(std::string url, kit::Dictionary info, int tag, bool post) {
    info["finalUrl"] = url;
    auto request = kit::HttpRequest::make(std::move(url));
    if (post) request->setFormPost();
    request->setTag(tag);
    request->setTimeout(kTimeout);
    request->setParsesJson(true);
    request->setUserInfo(std::move(info));
    requestQueue_->add(std::move(request));
}

void ProtocolTools::sendSigned(const kit::Dictionary& params, std::string_view urlFormat,
                               const kit::Dictionary& info, kit::Dictionary sentInfo) {
    initRequestQueue();
    if (!Tools::isNetworkAvailable()) {
        deliverNoNetwork(errorDictionary(info, NetworkResultNoNetwork));
        return;
    }
    const std::string a = Tools::urlEncode(Tools::getClientInfo());
    const std::string b = getParsedJsonWithParamDic(params);
    send(fillFormat(onContentServer(urlFormat), a, b), std::move(sentInfo), kTagSigned, false);
}

void ProtocolTools::requestProtocolSignWithParams(const kit::Dictionary& params,
                                                  const kit::Dictionary& info) {
    sendSigned(params, kGeneralPath, info, info);
}

void ProtocolTools::requestWithParamDictionary(const kit::Dictionary& params, std::string_view urlFormat,
                                               const kit::Dictionary& info, bool isCache) {
    // The no-network answer carries the caller's info as given; only a sent request is marked.
    kit::Dictionary sent = info;
    sent["cacheProtocol"] = isCache;
    sendSigned(params, urlFormat, info, std::move(sent));
}

void ProtocolTools::getSwitchs(const kit::Dictionary& info) {
    requestWithParamDictionary(kit::Dictionary{{"type", "get_switchs"}, {"product_type", "zoridi_vori"}},
                               kSwitchesPath, info, false);
}

void ProtocolTools::requestWithProtocol(std::string_view url, const kit::Dictionary& info) {
    initRequestQueue();
    if (!Tools::isNetworkAvailable()) {
        kit::Dictionary error = info;
        error["finalUrl"] = std::string(url);
        error[kNetworkResultType] = int(NetworkResultNoNetwork);
        deliverNoNetwork(std::move(error));
        return;
    }
    // Values the caller already escaped reach the server escaped twice: the form the
    // statistics, feedback and push servers decode.
    send(kit::url::escapeWhole(url), info, kTagPlainUrl, true);
}

// ---- Replies

std::optional<ProtocolTools::Outcome> ProtocolTools::judgeReply(int tag, std::string_view text,
                                                                const kit::Dictionary& info) {
    const bool html = isHtmlPage(text);
    return judgeParsedReply(tag, html, html ? std::nullopt : kit::json::parse(text), info);
}

std::optional<ProtocolTools::Outcome> ProtocolTools::judgeParsedReply(int tag, bool htmlPage,
                                                                      std::optional<kit::Value> parsed,
                                                                      const kit::Dictionary& info) {
    if (htmlPage) return Outcome{false, errorDictionary(info, NetworkResultServerError)};

    auto success = [&] {
        Outcome o{true, info};
        if (parsed)
            o.dictionary["result"] = std::move(*parsed);
        else
            o.dictionary.erase("result");
        return o;
    };

    if (tag == kTagSigned) {
        if (parsed && parsed->isDictionary()) {
            const kit::Value* num = parsed->find("num");
            if (!num || !num->isNumber()) {
                Outcome o{false, errorDictionary(info, NetworkResultNoData)};
                mergeReplyKeys(o.dictionary, std::move(parsed));
                return o;
            }
        }
        return success();
    }
    if (tag == kTagPlainUrl) {
        const kit::Value* errorcode = parsed ? parsed->find("errorcode") : nullptr;
        const kit::Value* ok = parsed ? parsed->find("ok") : nullptr;
        const kit::Value* totalCount = parsed ? parsed->find("totalCount") : nullptr;
        if ((errorcode && errorcode->intValue() != 1) || (ok && ok->intValue() != 1)) {
            Outcome o{false, errorDictionary(info, NetworkResultServerError)};
            mergeReplyKeys(o.dictionary, std::move(parsed));
            return o;
        }
        if (totalCount && totalCount->intValue() == 0)
            return Outcome{false, errorDictionary(info, NetworkResultNoData)};
        return success();
    }
    return std::nullopt;
}

void ProtocolTools::requestFinished(kit::HttpRequest& request) {
    // Routed by the request's own information, never by what the reply carried. The text was
    // parsed on the network thread: however long, it costs the main loop nothing to read.
    const kit::Data& body = request.responseData();
    const bool html = isHtmlPage(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
    const kit::Dictionary& info = request.userInfo();
    auto outcome = judgeParsedReply(request.tag(), html, request.takeResponseJson(), info);
    if (!outcome) return;
    // What the reply brought is plain data, let go off the loop once delivered (a large answer
    // takes as long to free as to read); the caller's info may hold objects of the app.
    std::vector<std::string> replyKeys;
    for (const auto& [key, value] : outcome->dictionary)
        if (!info.count(key)) replyKeys.push_back(key);
    if (auto d = delegate_.lock()) {
        // The delegate may release this instance, and the request with it: only locals after.
        if (outcome->success)
            d->protocolFinish(outcome->dictionary);
        else
            d->protocolError(outcome->dictionary);
    }
    for (const std::string& key : replyKeys)
        if (auto it = outcome->dictionary.find(key); it != outcome->dictionary.end())
            kit::releaseInBackground(std::move(it->second));
}

void ProtocolTools::requestFailed(kit::HttpRequest& request) {
    if (request.error().kind == kit::HttpFailure::Cancelled) return;
    auto error = errorDictionary(request.userInfo(), NetworkResultRequestFailed);
    if (auto d = delegate_.lock()) d->protocolError(error);
}

// ---- Cancelling

void ProtocolTools::cancelProtocolRequest(std::string_view name, std::string_view key) {
    if (!requestQueue_) return;
    requestQueue_->cancelIf(
        [&](const kit::HttpRequest& r) { return kit::stringAt(r.userInfo(), key) == name; });
}

void ProtocolTools::cancelAllProtocolRequest() {
    if (requestQueue_) requestQueue_->cancelAll();
}

void ProtocolTools::cancelProtocolForObject(const void* object, std::string_view key) {
    if (!requestQueue_ || !object) return;
    requestQueue_->clearHandlersAndCancelIf([&](const kit::HttpRequest& r) {
        const kit::Value* v = kit::find(r.userInfo(), key);
        return v && v->object() && v->object()->identity() == object;
    });
}

int ProtocolTools::pendingRequestCount() const {
    return requestQueue_ ? requestQueue_->runningCount() + requestQueue_->waitingCount() : 0;
}

int ProtocolTools::runningRequestCount() const {
    return requestQueue_ ? requestQueue_->runningCount() : 0;
}

void ProtocolTools::recordProtocolError(const kit::Dictionary& error) {
    const kit::Value* type = kit::find(error, "NetworkResultType");
    const int t = type ? type->intValue() : NetworkResultRequestFailed;
    if (t != NetworkResultRequestFailed && t != NetworkResultServerError) return;
    kit::Dictionary attributes;
    if (auto p = kit::stringAt(error, "protocol")) attributes["protocol"] = *p;
    attributes["data"] = kit::json::write(kit::Value(error));
    if (auto u = kit::stringAt(error, "finalUrl")) attributes["params"] = *u;
    kit::Analytics::shared().event("protocolError", attributes);
}

} // namespace qelu
