#pragma once
// Registers the device's push token as a push target ("/api/api.mqtt.php", type
// "add_target") on its own network queue, then performs the caller's success or failure
// operation on the main loop: success when the reply's "error"."code" is 0 or missing (a
// reply that is no JSON counts too), failure when the request failed on its way; any other
// code performs neither.
//
// The token and the device id travel in the query, so the registration goes only to an
// https host, or to one on this machine.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace kit {
class HttpRequest;
class RequestQueue;
} // namespace kit

namespace qelu {

// A target whose operations are looked up by name when the answer comes; a name the target
// has no operation for is skipped.
class OperationTarget {
public:
    virtual ~OperationTarget() = default;
    // The operation of that name, or an empty function.
    [[nodiscard]] virtual std::function<void()> operationNamed(std::string_view name) = 0;
};

class DeviceTokenTools {
public:
    static constexpr const char* kPath = "/api/api.mqtt.php";
    static constexpr double kTimeout = 10.0;

    // Makes and starts its queue.
    DeviceTokenTools();
    ~DeviceTokenTools();
    DeviceTokenTools(const DeviceTokenTools&) = delete;
    DeviceTokenTools& operator=(const DeviceTokenTools&) = delete;

    // A new instance every time.
    [[nodiscard]] static std::shared_ptr<DeviceTokenTools> sharedDeviceTokenTools();

    void uploadDeviceTokenWithTarget(std::weak_ptr<OperationTarget> target, std::string successSel,
                                     std::string failSel, const std::string& deviceToken);
    // The registration URL before it is escaped once more as a whole.
    [[nodiscard]] static std::string registrationUrl(const std::string& deviceToken);

private:
    void requestFinished(kit::HttpRequest& request);
    void requestFailed(kit::HttpRequest& request);
    // On the main loop, without waiting, when the target still lives and has the operation.
    void perform(const std::string& name);

    std::unique_ptr<kit::RequestQueue> requestQueue_;
    std::weak_ptr<OperationTarget> target_;
    std::string successSel_;
    std::string failSel_;
};

} // namespace qelu
