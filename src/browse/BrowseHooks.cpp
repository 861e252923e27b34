#include "src/browse/BrowseHooks.h"

#include "kit/base/Shared.h"

namespace qelu {

BrowseHooks& browseHooks() {
    return *kit::shared<BrowseHooks>();
}

} // namespace qelu
