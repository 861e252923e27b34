/*
 * Builds an Environment in a scope, changes the process-wide state it takes over, and checks that
 * state while it lives and after the next one replaces it. Statics such as Home::root(),
 * RunLoop::main() and Config::current() answer for the live instance, so no test here holds two at
 * once. Time moves by advance() on the main thread. The devserver case also sends a real HTTP
 * request from a worker, whose answer returns through the main loop.
 */
#include "kit/testing/Environment.h"

#include "devserver/Envelope.h"

#include "kit/base/Config.h"
#include "kit/base/Json.h"
#include "kit/device/Device.h"
#include "kit/storage/Files.h"
#include "kit/storage/Home.h"
#include "kit/storage/Keychain.h"
#include "kit/storage/UserDefaults.h"

#include "tests/support/TestClient.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

namespace {

using kit::testing::Environment;

TEST(Environment, EachEnvironmentHasItsOwnHomeRemovedAtTheEnd) {
    std::string first;
    {
        Environment env;
        first = env.home();
        EXPECT_EQ(kit::Home::root(), first);
        EXPECT_TRUE(kit::Files::isDirectory(kit::Home::documents()));
        EXPECT_TRUE(kit::Files::isDirectory(kit::Home::preferences()));
    }
    // The inner scope has ended, so the destructor has already removed the directory; only the
    // copied path is left to test.
    EXPECT_FALSE(kit::Files::exists(first));
    Environment env;
    EXPECT_NE(env.home(), first);
}

TEST(Environment, StoresAndDeviceStartFresh) {
    {
        Environment env;
        EXPECT_TRUE(env.defaults().set("userid", kit::Value("42")));
        EXPECT_TRUE(env.keychain().set("user_hex", "secret"));
        env.device().setSystemVersion("6.1");
        // The override is set through a static, not through env, so it would leak into later tests
        // unless the environment undid it.
        kit::Files::overrideFreeSpace(10);
    }
    Environment env;
    EXPECT_FALSE(env.defaults().object("userid"));
    EXPECT_FALSE(env.keychain().get("user_hex"));
    EXPECT_EQ(env.device().systemVersion(), "7.1");
    EXPECT_EQ(env.device().model(), "iPad");
    // The real free space depends on the machine, so the check only rules out the overridden 10.
    EXPECT_NE(kit::Files::freeSpace(), std::optional<std::uint64_t>(10));
}

TEST(Environment, TimeIsTheManualClockOfTheMainLoop) {
    Environment env;
    EXPECT_EQ(&kit::RunLoop::main(), &env.loop());
    EXPECT_TRUE(kit::RunLoop::main().clock().isManual());
    const double start = env.now();
    std::vector<double> fired;
    // The later timer is scheduled first, so the result shows firing by due time. Advancing 9.5
    // fires only the 4 second timer, and one more second (10.5 in all) passes 10. The recorded
    // values are 4 and 10, not 9.5 and 10.5, so the clock reads the due time inside each callback.
    kit::RunLoop::main().schedule(10, false, [&] { fired.push_back(env.now() - start); });
    kit::RunLoop::main().schedule(4, false, [&] { fired.push_back(env.now() - start); });
    env.advance(9.5);
    EXPECT_EQ(fired, (std::vector<double>{4}));
    env.advance(1);
    EXPECT_EQ(fired, (std::vector<double>{4, 10}));
}

TEST(Environment, EveryHostPointsAtTheInProcessDevserver) {
    Environment env({.seed = 9});
    const auto& config = kit::Config::current();
    for (const char* host : {"content", "video", "stat", "site", "user"})
        EXPECT_EQ(config.host(host), env.server().baseUrl()) << host;
    EXPECT_EQ(env.server().catalogue().seed, 9u);

    // A request signed with the settings' signing text is accepted; the answer comes back on
    // the main loop from another thread, the way the network layer delivers it.
    kit::Dictionary params;
    params["type"] = "get_switchs";
    params["product_type"] = "zoridi_vori";
    const std::string target =
        devserver::signedTarget("/api/api.client_public.php", params, {}, config.text("signing_text"));
    std::optional<std::string> body;
    // The port is copied into the closure, while target is read by reference and stays unchanged
    // until the join.
    std::thread worker([&, port = env.server().port()] {
        auto client = kit_test::testClient(port);
        auto res = client->Get(target);
        std::string text = res ? res->body : "";
        // body is written by the posted block on the main loop, so the polling predicate needs no
        // lock. A failed request posts an empty string, which still ends the wait.
        kit::RunLoop::main().postFromAnyThread([&body, text] { body = text; });
    });
    EXPECT_TRUE(env.runUntil([&] { return body.has_value(); }));
    // The join comes before the first ASSERT, which may return early: destroying a joinable
    // std::thread terminates the process.
    worker.join();
    auto reply = kit::json::parse(body.value_or(""));
    ASSERT_TRUE(reply);
    ASSERT_TRUE(reply->find("num")) << *body;
    EXPECT_TRUE(env.server().requestsOfType("get_switchs").at(0).signatureValid);
}

TEST(Environment, SettingsGivenInPlaceOfAFileAreTheCurrentSettings) {
    Environment env({.reachability = 1,
                     .startServer = false,
                     .settings = kit::Dictionary{{"qq_app_id", "100467291"},
                                                 {"hosts", kit::Dictionary{{"site", "http://127.0.0.1:9"}}}}});
    const auto& config = kit::Config::current();
    EXPECT_EQ(config.text("qq_app_id"), "100467291");
    EXPECT_EQ(config.host("site"), "http://127.0.0.1:9"); // no devserver: the hosts stay as given
    EXPECT_EQ(config.text("signing_text"), "");           // nothing of the build's file
    EXPECT_EQ(config.text("reachability"), "wwan");
}

TEST(Environment, ReachabilityIsForcedThroughTheSettingsAndTheHook) {
    std::vector<int> seen;
    // The hook is static and refers to the local seen, so it must be cleared before this test
    // returns. It stays installed from before construction until after destruction; a final list
    // of just 0 shows that neither the initial value 1 nor teardown calls it.
    Environment::setReachabilityHook([&](int status) { seen.push_back(status); });
    {
        Environment env({.reachability = 1});
        EXPECT_EQ(kit::Config::current().text("reachability"), "wwan");
        env.setReachability(0);
        EXPECT_EQ(kit::Config::current().text("reachability"), "none");
        EXPECT_EQ(env.reachability(), 0);
    }
    Environment::setReachabilityHook(nullptr);
    EXPECT_EQ(seen, (std::vector<int>{0}));
}

} // namespace
