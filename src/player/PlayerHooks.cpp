#include "src/player/PlayerHooks.h"

#include "kit/base/Shared.h"

namespace qelu {

PlayerHooks& playerHooks() {
    // The shared instance outlives every caller that reached it through this call: a test
    // environment resets it only between tests.
    return *kit::shared<PlayerHooks>();
}

} // namespace qelu
