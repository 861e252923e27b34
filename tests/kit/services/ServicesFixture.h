#pragma once
// The kit's test ground (tests/support/KitFixture.h) with the kits' ids in the settings.

#include "tests/support/KitFixture.h"

#include "kit/base/Shared.h"
#include "kit/runtime/Application.h"

namespace kit_services_test {

class ServicesTest : public kit_test::KitFixture {
protected:
    ServicesTest()
        : KitFixture(kit::Dictionary{{"qq_app_id", "100467291"},
                                     {"wechat_app_id", "wx3e5d7a91c2b4f680"},
                                     {"hosts", kit::Dictionary{{"site", "http://127.0.0.1:9"}}}}) {}
};

} // namespace kit_services_test
