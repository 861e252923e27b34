#include "src/app/RootHooks.h"

#include "kit/base/Shared.h"

namespace qelu {

RootHooks& rootHooks() {
    // A test environment resets the instance only between tests, so the reference outlives
    // every caller that reached it through this call.
    return *kit::shared<RootHooks>();
}

} // namespace qelu
