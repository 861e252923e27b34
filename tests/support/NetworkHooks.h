#pragma once
// Ties the test environment to the network layer: a forced reachability reaches the live
// monitor, and the environment sees the transfers in flight (it lets them land before its clock
// moves, so no outcome depends on how fast the machine answers).

#include "kit/net/HttpEngine.h"
#include "kit/net/Reachability.h"
#include "kit/testing/Environment.h"

namespace test_support {

inline void installNetworkHooks() {
    using kit::testing::Environment;
    Environment::setReachabilityHook([](int status) { kit::Reachability::shared()->setForcedStatus(status); });
    Environment::setTransfersProbe([] { return kit::HttpEngine::shared()->activeTransferCount(); });
}

} // namespace test_support
