/*
 * Sends four kinds of play-history request and hands each answer to the caller's callback, found
 * by name. send puts one Pending record both into pending_ and into the info dictionary given to
 * the protocol layer. When protocolFinish or protocolError brings the dictionary back, answer
 * takes that record out of pending_ and call looks up the callback. A record no longer in pending_
 * is answered to nobody, which is how cancelling works.
 */
#include "src/protocol/RequestHelper.h"

#include "src/protocol/StorageTools.h"

#include "kit/base/Log.h"
#include "kit/base/Shared.h"

#include <algorithm>

namespace qelu {

namespace {

// The info key under which a request carries its own record.
constexpr const char* kRequestKey = "request";

} // namespace

RequestHelper::RequestHelper() = default;

RequestHelper::~RequestHelper() {
    // protocolTools_ stays null in a helper that was made directly and never went through
    // sharedInstance.
    if (protocolTools_) protocolTools_->cancelAllProtocolRequest();
}

std::shared_ptr<RequestHelper> RequestHelper::sharedInstance() {
    auto helper = kit::shared<RequestHelper>();
    if (!helper->started_) helper->start();
    return helper;
}

void RequestHelper::start() {
    started_ = true;
    protocolTools_ = ProtocolTools::sharedProtocolTools();
    // weak_from_this gives an empty pointer until a shared_ptr owns the helper, so the constructor
    // can't do this.
    protocolTools_->setDelegate(weak_from_this());
}

// ---- Sending

void RequestHelper::getPlayRecord(int start, int count, Delegate delegate, Object object) {
    send("getPlayRecord", "get_record_videos", {{"start", start}, {"num", count}}, delegate,
         std::move(object));
}

void RequestHelper::deletePlayRecord(const std::string& flvid, Delegate delegate, Object object) {
    send("deletePlayRecord", "delete_record", {{"flvid", flvid}}, delegate, std::move(object));
}

void RequestHelper::clearPlayRecord(Delegate delegate, Object object) {
    send("clearPlayRecord", "clear_record", {}, delegate, std::move(object));
}

void RequestHelper::addPlayRecord(const std::string& flvid, const kit::Value& currentTime, Delegate delegate,
                                  Object object) {
    send("addPlayRecord", "add_record", {{"flvid", flvid}, {"current_time", currentTime}}, delegate,
         std::move(object));
}

void RequestHelper::send(const std::string& selector, const std::string& type, const Keys& keys,
                         const Delegate& delegate, Object object) {
    auto request = std::make_shared<Pending>();
    request->selector = selector;
    request->delegate = delegate;
    // The plain address is kept for comparison only. A caller that cancels from its own destructor
    // can no longer be locked, but its address still matches.
    request->identity = delegate.lock().get();
    request->info = std::move(object);

    // Every request is about one user's history: without a signed-in user there is nothing to
    // ask or change, and the server must not guess whose.
    auto user = StorageTools::stringForKey("userid");
    if (!user || user->empty()) {
        kit::logInfo("RequestHelper", selector + " without a signed-in user: not sent");
        kit::Dictionary argument;
        if (request->info) argument["info"] = *request->info;
        // This failure reaches the caller before send returns, and the record never enters
        // pending_.
        call(*request, "Failed:", argument);
        return;
    }
    kit::Params params{
        {"type", kit::Value(type)}, {"app_type", kit::Value("ipad")}, {"user_id", kit::Value(*user)}};
    for (auto& [key, value] : keys)
        params.add(key, value);

    // The record must be listed before the request goes out: answer would drop an immediate
    // failure whose record it can't find.
    pending_.push_back(request);
    kit::Dictionary info{{"protocol", selector}, {"selector", selector}, {kRequestKey, kit::Value(request)}};
    // Without a network the failure comes before this returns.
    protocolTools_->requestProtocolSignWithParams(params.dictionary(), info);
}

// ---- Answers

void RequestHelper::protocolFinish(const kit::Dictionary& result) {
    answer(result, true);
}

void RequestHelper::protocolError(const kit::Dictionary& error) {
    answer(error, false);
}

void RequestHelper::answer(const kit::Dictionary& callback, bool success) {
    // The request's own record says what it was and whom it answers; the merged reply keys
    // ("selector", "delegate", ...) are never read.
    const kit::Value* ref = kit::find(callback, kRequestKey);
    auto request = ref && ref->object() ? ref->object()->as<Pending>() : nullptr;
    if (!request) return;
    auto it = std::find(pending_.begin(), pending_.end(), request);
    if (it == pending_.end()) return; // cancelled meanwhile
    // Taking the record out before the callback runs lets that callback send or cancel freely, and
    // a second reply to the same request finds nothing. The local pointer keeps the record alive
    // until call is done.
    pending_.erase(it);
    kit::Dictionary argument;
    if (success)
        if (const kit::Value* result = kit::find(callback, "result")) argument["result"] = *result;
    if (request->info) argument["info"] = *request->info;
    call(*request, success ? "Success:" : "Failed:", argument);
}

void RequestHelper::call(const Pending& request, std::string_view suffix, const kit::Dictionary& argument) {
    // The locked pointer also keeps the caller alive while its callback runs.
    auto delegate = request.delegate.lock();
    if (!delegate) return;
    if (auto callback = delegate->callbackNamed(request.selector + std::string(suffix))) callback(argument);
}

// ---- Cancelling

void RequestHelper::cancelForDelegate(const RequestHelperDelegate* delegate) {
    if (!delegate) return;
    std::vector<std::shared_ptr<Pending>> mine;
    // The records leave pending_ before the protocol layer hears of it, so a failure reported
    // during the cancelling reaches no callback.
    std::erase_if(pending_, [&](const std::shared_ptr<Pending>& r) {
        if (r->identity != delegate) return false;
        mine.push_back(r);
        return true;
    });
    for (const auto& r : mine)
        protocolTools_->cancelProtocolForObject(r, kRequestKey);
}

} // namespace qelu
