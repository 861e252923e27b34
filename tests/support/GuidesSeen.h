#pragma once
// A home that has been through both guides. A fresh home shows the first-run guide over
// everything and, once the home page has its first page, the home-page guide over the pages:
// tests of what lies under them start from here (the guides' own tests start fresh).

#include "src/protocol/StorageTools.h"

#include "kit/base/Value.h"

namespace test_support {

inline void markGuidesSeen() {
    qelu::StorageTools::saveValueWithKey("applicationFirstCome", kit::Value("true"));
    qelu::StorageTools::saveValueWithKey("showNavView", kit::Value("a"));
}

} // namespace test_support
