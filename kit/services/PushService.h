#pragma once
// Remote-notification registration: asking for badge, sound and alert gives the app a
// device token through the application's token callback, on a later turn of the main loop.
// The token comes from the settings ("push_token", hex) or is made once and kept in the
// home (Library/Push/device-token). Payloads are injected by the automation script and tests.

#include "kit/base/Value.h"

#include <optional>
#include <string>
#include <string_view>

namespace kit {

class PushService {
public:
    static PushService& shared();

    // Registers with the application (mask of RemoteNotificationType) and delivers the token
    // (or the failure set by a test) asynchronously.
    void registerForRemoteNotifications(int types);
    [[nodiscard]] Data deviceToken();
    // Tests: registration fails with this text instead (std::nullopt: succeeds again).
    void setRegistrationFailure(std::optional<std::string> error) { failure_ = std::move(error); }

    // Hands a payload to the app's delegate on a later turn.
    void deliverPayload(Dictionary payload);
    // The script's `push JSON`; false when the text is no JSON object.
    bool deliverPayloadJSON(std::string_view json);

private:
    std::optional<std::string> failure_;
    std::optional<Data> token_;
};

} // namespace kit
