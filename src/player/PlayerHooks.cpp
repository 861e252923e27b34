#include "src/player/PlayerHooks.h"

#include "src/protocol/Tools.h"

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

void playerToast(const std::string& text) {
    Tools::showToastInWindow(text);
    if (auto fn = playerHooks().toastShown) fn(text);
}

} // namespace qelu
