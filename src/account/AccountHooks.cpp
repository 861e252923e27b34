/*
 * Hands out the process-wide hooks object kept by kit::shared.
 */
#include "src/account/AccountHooks.h"

#include "kit/base/Shared.h"

namespace qelu {

AccountHooks& accountHooks() {
    return *kit::shared<AccountHooks>();
}

} // namespace qelu
