#include "src/player/PlayerHooks.h"

#include "src/protocol/ProtocolTools.h"
#include "src/protocol/Tools.h"

#include "kit/base/Json.h"
#include "kit/base/Shared.h"

namespace qelu {

PlayerHooks& playerHooks() {
    // The shared instance outlives every caller that reached it through this call: a test
    // environment resets it only between tests.
    return *kit::shared<PlayerHooks>();
}

void playerEvent(const std::string& event, const std::optional<std::string>& label) {
    if (auto fn = playerHooks().event) fn(event, label, {});
}

void playerEvent(const std::string& event, const kit::Dictionary& attributes) {
    if (auto fn = playerHooks().event) fn(event, std::nullopt, attributes);
}

void playerProtocolErrorEvent(const kit::Dictionary& error) {
    const kit::Value* type = kit::find(error, "NetworkResultType");
    const int t = type ? type->intValue() : NetworkResultRequestFailed;
    if (t != NetworkResultRequestFailed && t != NetworkResultServerError) return;
    kit::Dictionary attributes;
    if (auto p = kit::stringAt(error, "protocol")) attributes["protocol"] = *p;
    attributes["data"] = kit::json::write(kit::Value(error));
    if (auto u = kit::stringAt(error, "finalUrl")) attributes["params"] = *u;
    playerEvent("protocolError", attributes);
}

void playerToast(const std::string& text) {
    Tools::showToastInWindow(text);
    if (auto fn = playerHooks().toastShown) fn(text);
}

} // namespace qelu
