#pragma once
// The client every screen and manager talks to the servers through. It builds the request
// envelope (a signed "json" and the client information in the query), runs the requests on
// its own queue (at most 4 at once), judges each reply and hands the outcome to its delegate
// as one dictionary: the caller's info, "finalUrl", and "result" or "NetworkResultType".
//
// One instance per sender. A sender that goes away never hears back: the delegate is held
// weakly, and destroying the instance cancels its requests without a callback.

#include "kit/base/Value.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kit {
class HttpRequest;
class RequestQueue;
} // namespace kit

namespace qelu {

// Why a request failed, under "NetworkResultType" of every error dictionary.
enum NetworkResultType : int {
    NetworkResultNoNetwork = 0,     // nothing was sent
    NetworkResultRequestFailed = 2, // transport failure or time-out
    NetworkResultServerError = 3,   // an HTML page, or (plain URL) "errorcode"/"ok" not 1
    NetworkResultNoData = 4,        // (signed) no numeric "num"; (plain URL) "totalCount" 0
};

class ProtocolToolsDelegate {
public:
    virtual ~ProtocolToolsDelegate() = default;
    virtual void protocolFinish(const kit::Dictionary& result) = 0;
    virtual void protocolError(const kit::Dictionary& error) = 0;
};

class ProtocolTools {
public:
    // Request tags the reply rules switch on.
    static constexpr int kTagSigned = 1;
    static constexpr int kTagPlainUrl = 2;
    static constexpr double kTimeout = 10.0;
    static constexpr const char* kGeneralPath = "/api/api.mv.php?client_info=%@&json=%@";
    static constexpr const char* kSwitchesPath = "/api/api.client_public.php?client_info=%@&json=%@";

    ProtocolTools();
    ~ProtocolTools();
    ProtocolTools(const ProtocolTools&) = delete;
    ProtocolTools& operator=(const ProtocolTools&) = delete;

    // A new instance every time; nothing is shared despite the name.
    [[nodiscard]] static std::shared_ptr<ProtocolTools> sharedProtocolTools();

    void setDelegate(std::weak_ptr<ProtocolToolsDelegate> delegate) { delegate_ = std::move(delegate); }
    [[nodiscard]] std::shared_ptr<ProtocolToolsDelegate> delegate() const { return delegate_.lock(); }

    // A signed GET of the content server's general path. Parameters by convention: "type" =
    // the request name, "app_type" = "ipad", then the request's own keys.
    void requestProtocolSignWithParams(const kit::Dictionary& params, const kit::Dictionary& info);
    // A signed GET of `urlFormat` (a path on the content server, or a whole URL) whose two
    // "%@" take the client information and the json; adds "cacheProtocol" to the info.
    void requestWithParamDictionary(const kit::Dictionary& params, std::string_view urlFormat,
                                    const kit::Dictionary& info, bool isCache);
    // The remote switches ("get_switchs").
    void getSwitchs(const kit::Dictionary& info = {});
    // The caller's whole URL, escaped once more as a whole and sent as a POST with an empty body.
    void requestWithProtocol(std::string_view url, const kit::Dictionary& info);

    // The URL-encoded "json" value: the parameters plus their "signature".
    [[nodiscard]] static std::string getParsedJsonWithParamDic(const kit::Dictionary& params);
    // The parameters with "signature" set (replacing any the caller put in).
    [[nodiscard]] static kit::Dictionary signedParams(const kit::Dictionary& params);
    // MD5 of the parameter values in ascending key order (null markers skipped) and the
    // build's signing text.
    [[nodiscard]] static std::string signatureForParams(const kit::Dictionary& params);

    // The analytics event "protocolError" of a failure dictionary: only for a transport
    // failure or a server error (types 2 and 3), with its "protocol", its description and
    // its "finalUrl".
    static void recordProtocolError(const kit::Dictionary& error);

    // Cancelled requests end without a callback.
    // Whose info names `name` under `key` (by convention "protocol").
    void cancelProtocolRequest(std::string_view name, std::string_view key = "protocol");
    void cancelAllProtocolRequest();
    // Whose info holds this very object (by identity) under `key`.
    void cancelProtocolForObject(const void* object, std::string_view key);
    template <class T> void cancelProtocolForObject(const std::shared_ptr<T>& object, std::string_view key) {
        cancelProtocolForObject(static_cast<const void*>(object.get()), key);
    }

    // Requests waiting or running on this instance's queue.
    [[nodiscard]] int pendingRequestCount() const;
    [[nodiscard]] int runningRequestCount() const;

    // The reply rules on a reply text, for a request of `tag` whose information dictionary
    // is `info`. std::nullopt for a tag the rules ignore.
    struct Outcome {
        bool success = false;
        kit::Dictionary dictionary;
    };
    [[nodiscard]] static std::optional<Outcome> judgeReply(int tag, std::string_view text,
                                                           const kit::Dictionary& info);
    // The same rules on a reply read beforehand: whether it is the web server's error page, and
    // its text parsed (nothing when it is not JSON).
    [[nodiscard]] static std::optional<Outcome>
    judgeParsedReply(int tag, bool htmlPage, std::optional<kit::Value> parsed, const kit::Dictionary& info);

private:
    void initRequestQueue();
    void send(std::string url, kit::Dictionary info, int tag, bool post);
    // The signed envelope of `params` to `urlFormat`, carrying `sentInfo`; without a network,
    // the no-network answer built from `info` instead.
    void sendSigned(const kit::Dictionary& params, std::string_view urlFormat, const kit::Dictionary& info,
                    kit::Dictionary sentInfo);
    void requestFinished(kit::HttpRequest& request);
    void requestFailed(kit::HttpRequest& request);
    // The no-network answer, delivered before the sending call returns.
    void deliverNoNetwork(kit::Dictionary error);

    std::unique_ptr<kit::RequestQueue> requestQueue_;
    std::weak_ptr<ProtocolToolsDelegate> delegate_;
};

} // namespace qelu
