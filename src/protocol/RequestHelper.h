#pragma once
// The play-history requests of the history page. The answer to a request named N goes to the
// caller's callback "N" + "Success:" or "N" + "Failed:", looked up by name when it comes and
// skipped when the caller has none. The argument is {"result": the reply, "info": the object
// given with the call}, each only when there is one; a failure carries no "result" and no
// reason.
//
// What a request is and whom it answers stays with the request on this side: nothing in a
// reply can change the callback or its receiver. Callers are held weakly, and one that goes
// away cancels its requests (cancelForDelegate) so none of them calls back.

#include "src/protocol/ProtocolTools.h"

#include "kit/base/Value.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qelu {

class RequestHelperDelegate {
public:
    using Callback = std::function<void(const kit::Dictionary&)>;
    virtual ~RequestHelperDelegate() = default;
    // The callback of that name ("getPlayRecordSuccess:"), or an empty function.
    [[nodiscard]] virtual Callback callbackNamed(std::string_view name) = 0;
};

class RequestHelper : public ProtocolToolsDelegate, public std::enable_shared_from_this<RequestHelper> {
public:
    using Delegate = std::weak_ptr<RequestHelperDelegate>;
    using Object = std::optional<kit::Value>;

    RequestHelper();
    ~RequestHelper() override;

    [[nodiscard]] static std::shared_ptr<RequestHelper> sharedInstance();

    // "get_record_videos" from `start`, `count` entries.
    void getPlayRecord(int start, int count, Delegate delegate, Object object = std::nullopt);
    void deletePlayRecord(const std::string& flvid, Delegate delegate, Object object = std::nullopt);
    void clearPlayRecord(Delegate delegate, Object object = std::nullopt);
    void addPlayRecord(const std::string& flvid, const kit::Value& currentTime, Delegate delegate,
                       Object object = std::nullopt);

    // Every request of this very caller ends without a callback.
    void cancelForDelegate(const RequestHelperDelegate* delegate);

    void protocolFinish(const kit::Dictionary& result) override;
    void protocolError(const kit::Dictionary& error) override;

    [[nodiscard]] std::size_t pendingCount() const { return pending_.size(); }

private:
    struct Pending {
        std::string selector;
        Delegate delegate;
        const RequestHelperDelegate* identity = nullptr;
        Object info;
    };
    void start();
    using Keys = std::vector<std::pair<std::string, kit::Value>>;
    // "type", "app_type", "user_id" (the signed-in user's), then `keys`.
    void send(const std::string& selector, const std::string& type, const Keys& keys,
              const Delegate& delegate, Object object);
    void answer(const kit::Dictionary& callback, bool success);
    static void call(const Pending& request, std::string_view suffix, const kit::Dictionary& argument);

    std::shared_ptr<ProtocolTools> protocolTools_;
    std::vector<std::shared_ptr<Pending>> pending_;
    bool started_ = false;
};

} // namespace qelu
