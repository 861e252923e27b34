/*
 * Runs the start-up services against the in-process devserver: activation, the update check, the
 * switches and the push registration. The usual pattern is to set an answer or a fault, call the
 * service, turn the loop until it is idle, and then look at storage, posted notifications, the
 * view tree or the requests the server saw. Answers arrive through the run loop, so a check made
 * before that wait would look too early. Faults last beyond one request, so the tables that set
 * them clear them in each round. UpdateCheckTest builds on the common fixture with a fixed build
 * version and helpers for prompts and toasts.
 */
#include "src/protocol/StorageTools.h"
#include "src/protocol/Tools.h"
#include "src/services/ActiveClientTool.h"
#include "src/services/AppUpdateTools.h"
#include "src/services/DeviceTokenTools.h"
#include "src/services/SwitchManager.h"
#include "src/widgets/MyAlertView.h"

#include "tests/src/protocol/SpineFixture.h"
#include "tests/support/ElsewhereListener.h"
#include "tests/support/IdleWait.h"

#include "kit/base/Config.h"
#include "kit/base/Url.h"
#include "kit/device/Device.h"
#include "kit/render/Host.h"
#include "kit/runtime/Application.h"
#include "kit/runtime/NotificationCenter.h"
#include "kit/ui/Label.h"
#include "kit/ui/ProgressHUD.h"

using kit::Value;
using qelu::AppUpdateTools;
using qelu::StorageTools;

namespace {

// A screen that hosts the update prompt, as the root page controller does.
class Host : public kit::ui::ViewController, public qelu::MyAlertDelegate {
public:
    // These tests look at whether a prompt appears, not at its buttons, so a click has no effect
    // here. A test that needs a prompt answered resets the tool's flag itself.
    void clickAlert(qelu::MyAlertView&, int) override {}
};
// The settings page says it is one.
class SettingsHost : public Host, public qelu::AppUpdateSettingsPage {};

class StartUpServicesTest : public spine_test::SpineTest {
protected:
    void SetUp() override {
        SpineTest::SetUp();
        // The token is handed over with both observers and is a member, like the list their
        // callback fills through this, so they share the fixture's lifetime.
        lifetime_ = std::make_shared<int>(0);
        for (const char* name : {AppUpdateTools::kFinishNotification, AppUpdateTools::kFinishNowNotification})
            kit::NotificationCenter::defaultCenter().addObserver(
                lifetime_, name, nullptr, [this](const kit::Notification& n) { posted_.push_back(n.name); });
    }
    // Turns the loop until every request has been answered and its answer handled.
    bool untilIdle() {
        // The fixture's own until is passed in as the way to turn the loop, so waiting for idle
        // works like the other waits.
        return kit::testing::untilIdle(*env_, [this](const std::function<bool()>& p) { return until(p); });
    }

    std::shared_ptr<int> lifetime_;
    // Names in the order they were posted. Tests compare the whole list, so a doubled or
    // unexpected notification fails as well as a missing one.
    std::vector<std::string> posted_;
};

// ---- Activation

TEST_F(StartUpServicesTest, ActivationCountsOnlyARealAnswerAndThenStops) {
    // One tool serves all the rounds, so a failed attempt must leave it able to ask again.
    auto tool = qelu::ActiveClientTool::make();
    struct Case {
        std::optional<devserver::Fault> fault;
        bool activated;
    };
    // The good answer has to come last: once has_active is stored, activeClient sends nothing
    // more, and a fault placed after it would not be reached.
    const Case cases[] = {
        {devserver::Fault::notJson(), false},    // a portal's page in place of the server
        {devserver::Fault::htmlPage(), false},   // the server's error page
        {devserver::Fault::missingNum(), false}, // no "num": refused
        {devserver::Fault::reset(), false},      // lost on the way
        {std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault ? c.fault->name() : "answer");
        server_->clearFaults();
        if (c.fault) server_->setFaultForType("active_client", *c.fault);
        tool->activeClient();
        ASSERT_TRUE(untilIdle());
        EXPECT_EQ(StorageTools::stringForKey("has_active"),
                  c.activated ? std::optional<std::string>("yes") : std::nullopt);
    }
    const auto request = server_->requestsOfType("active_client").back();
    EXPECT_EQ(request.param("app_type"), "ipad");
    EXPECT_EQ(request.params->size(), 3u) << "type, app_type and the signature";

    tool->activeClient();
    ASSERT_TRUE(untilIdle());
    // Each of the five rounds sent one request, the failed ones included, and this sixth call must
    // leave the count at five.
    EXPECT_EQ(server_->requestsOfType("active_client").size(), std::size(cases)) << "never again";
}

// ---- The update check

TEST_F(StartUpServicesTest, TheVersionRuleComparesDotlessNumbers) {
    struct Case {
        const char* build;
        const char* code;
        bool update;
    };
    const Case cases[] = {
        {"1.2.0", "121", true},    {"1.2.0", "1.2.1", true}, {"1.2.0", "120", false},
        {"1.2.0", "", false},      {"0.9", "", true},        {"0.9", "abc", true}, // no integer value: "100"
        {"abc", "999", false},     {"", "999", false},       {"1.2.0", "99999999999999999999", false},
        {"2.3.0.1", "2302", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppUpdateTools::isNeedUpdate(c.build, c.code), c.update) << c.build << " / " << c.code;
    // Text without dots gets one between its digits, and text that already has them is left alone,
    // so either form of a code can be shown.
    EXPECT_EQ(AppUpdateTools::dottedVersion("121"), "1.2.1");
    EXPECT_EQ(AppUpdateTools::dottedVersion("1.2.1"), "1.2.1");
}

class UpdateCheckTest : public StartUpServicesTest {
protected:
    void SetUp() override {
        StartUpServicesTest::SetUp();
        // The build is pinned to 120 by the version rule, so in the tests below 121 means an
        // update and 120 means none.
        kit::Config::current().root()["bundle"]["build"] = "1.2.0";
    }
    // Sets what the server reports as the newest version. An empty optional leaves the key out,
    // while Value::null() sends it with a null, so both kinds of missing value can be tried. The
    // entry is built anew on each call, so nothing from an earlier call remains in it.
    void newest(std::optional<Value> code, std::optional<Value> about = std::nullopt) {
        server_->withCatalogue([&](devserver::Catalogue& c) {
            kit::Value v = kit::Dictionary{};
            if (code) v["VersionCode"] = *code;
            if (about) v["Descriptions"] = *about;
            c.extras["app_version"] = v;
        });
    }
    // Ties a new tool to the host, runs one check and waits for it to finish. The tool is returned
    // so that the caller can ask for its state and keep it alive while a delayed toast is due. As
    // a template it passes the host on to showWithVC under its static type.
    template <class H> std::shared_ptr<AppUpdateTools> check(const std::shared_ptr<H>& host) {
        auto tools = AppUpdateTools::make();
        tools->showWithVC(host);
        tools->checkUpdate();
        EXPECT_TRUE(untilIdle());
        return tools;
    }
    // Walks the host's direct subviews and picks out the alert boxes by a cast, so other views
    // such as toasts are skipped. Duplicates stay in the list, which is how a second prompt is
    // noticed.
    static std::vector<std::string> prompts(Host& host) {
        std::vector<std::string> out;
        for (const auto& v : host.view()->subviews())
            if (auto box = std::dynamic_pointer_cast<qelu::MyAlertView>(v))
                out.push_back(box->msgL()->text());
        return out;
    }
    // Empty text stands for no toast, so one string comparison covers both the wait and the
    // result.
    static std::string toast(Host& host) {
        auto huds = kit::ui::ProgressHUD::allHUDsForView(*host.view());
        return huds.empty() ? "" : huds.back()->labelText();
    }
    // The decline is stored as a time in seconds on the environment's clock, at 86400 seconds a
    // day, so the cases need no real waiting.
    void declinedDaysAgo(double days) {
        StorageTools::saveValueWithKey(AppUpdateTools::kRejectTimeKey, Value(env_->now() - days * 86400));
    }
};

TEST_F(UpdateCheckTest, ThePromptNamesTheNewVersionAndItsDescription) {
    struct Case {
        std::optional<Value> code;
        std::optional<Value> about;
        std::vector<std::string> prompt;
    };
    // The text is the description followed by "v" and the dotted version, so 121 becomes v1.2.1.
    // An empty, missing or null description falls back to a fixed sentence with the same ending.
    // The code may arrive as text or as a number.
    const Case cases[] = {
        {Value("121"), Value("修复若干问题"), {"修复若干问题v1.2.1"}},
        {Value("121"), Value(""), {"发现新版本QeluLyriov1.2.1"}},
        {Value(121), std::nullopt, {"发现新版本QeluLyriov1.2.1"}},
        {Value("121"), Value::null(), {"发现新版本QeluLyriov1.2.1"}},
        {Value("120"), Value("x"), {}},
        {std::nullopt, Value("x"), {}}, // a missing code counts as "100"
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prompt.empty() ? "no prompt" : c.prompt[0]);
        posted_.clear();
        newest(c.code, c.about);
        // Each round gets a new host, because a prompt from an earlier round would still be in the
        // old one's view.
        auto host = std::make_shared<Host>();
        auto tools = check(host);
        EXPECT_EQ(prompts(*host), c.prompt);
        EXPECT_EQ(tools->isDialogShowed(), !c.prompt.empty());
        // The immediate notification goes with a prompt. Without an update an ordinary host gets
        // no notification at all.
        EXPECT_EQ(posted_, c.prompt.empty()
                               ? std::vector<std::string>{}
                               : std::vector<std::string>{AppUpdateTools::kFinishNowNotification});
    }
    const auto sent = server_->requestsOfType("get_version").back();
    EXPECT_EQ(sent.param("app_type"), "ipad");
    EXPECT_EQ(sent.param("product"), "varoro_dud");
}

TEST_F(UpdateCheckTest, ADeclineKeepsTheStartUpPromptAwayForSevenDaysButNotTheSettingsPagesOwn) {
    newest(Value("121"));
    struct Case {
        std::optional<double> declinedDaysAgo;
        bool settingsPage;
        bool prompt;
    };
    // 6.9 and 7.1 days lie on either side of the limit: 596160 and 613440 seconds against 604800.
    // The last row declines one day ago like the second, but on the settings page, where the
    // decline is not heeded.
    const Case cases[] = {
        {std::nullopt, false, true}, {1, false, false}, {6.9, false, false},
        {7.1, false, true},          {1, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.declinedDaysAgo ? *c.declinedDaysAgo : -1) << " days, settings "
                                        << c.settingsPage);
        if (c.declinedDaysAgo)
            declinedDaysAgo(*c.declinedDaysAgo);
        else
            StorageTools::removeValueForKey(AppUpdateTools::kRejectTimeKey);
        std::shared_ptr<Host> host =
            c.settingsPage ? std::make_shared<SettingsHost>() : std::make_shared<Host>();
        // The variable is a Host pointer so that both kinds fit it, and the cast gives check the
        // settings type back.
        auto tools = c.settingsPage ? check(std::static_pointer_cast<SettingsHost>(host)) : check(host);
        EXPECT_EQ(prompts(*host).size(), c.prompt ? 1u : 0u);
    }
}

TEST_F(UpdateCheckTest, OneUpdatePromptAtATime) {
    newest(Value("121"));
    auto host = std::make_shared<Host>();
    auto tools = check(host);
    // The server still offers 121 and the first prompt has not been answered, so this check must
    // end without adding another box.
    tools->checkUpdate();
    ASSERT_TRUE(untilIdle());
    EXPECT_EQ(prompts(*host).size(), 1u);
    tools->setIsDialogShowed(false); // the host answered it
    tools->checkUpdate();
    ASSERT_TRUE(untilIdle());
    // The first box was not taken out of the view, so the new one makes two. Resetting the flag
    // was enough to let it through.
    EXPECT_EQ(prompts(*host).size(), 2u);
}

TEST_F(UpdateCheckTest, TheSettingsPageHearsTheOutcomeThreeSecondsLater) {
    struct Case {
        std::optional<devserver::Fault> fault;
        std::optional<Value> code;
        const char* toast;
    };
    // Both failing rows offer 121, which would bring up a prompt if the answer were used. The
    // failure toast and the missing prompt show that it was not.
    const Case cases[] = {
        {std::nullopt, Value("120"), AppUpdateTools::kUpToDateToast},
        {devserver::Fault::htmlPage(), Value("121"), AppUpdateTools::kFailedToast},
        {devserver::Fault::reset(), Value("121"), AppUpdateTools::kFailedToast},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.toast);
        server_->clearFaults();
        if (c.fault) server_->setFaultForType("get_version", *c.fault);
        newest(c.code);
        posted_.clear();
        auto page = std::make_shared<SettingsHost>();
        auto tools = check(page);
        EXPECT_EQ(posted_, std::vector<std::string>{AppUpdateTools::kFinishNotification});
        // The notification has come by the end of the check, but the toast waits: there is none at
        // 2.9 seconds and it is up at 3.1.
        env_->advance(2.9);
        EXPECT_EQ(toast(*page), "");
        env_->advance(0.2);
        EXPECT_EQ(toast(*page), c.toast);
        EXPECT_TRUE(prompts(*page).empty());
    }
    // Elsewhere a check that ends without an update says nothing.
    server_->clearFaults();
    newest(Value("120"));
    posted_.clear();
    auto root = std::make_shared<Host>();
    auto tools = check(root);
    // 3.5 seconds is past the delay used on the settings page, so a toast that was merely held
    // back would be visible by now.
    env_->advance(3.5);
    EXPECT_EQ(toast(*root), "");
    EXPECT_TRUE(posted_.empty());
}

TEST_F(UpdateCheckTest, AToastDueAfterTheSettingsPageIsGoneIsDropped) {
    newest(Value("120"));
    auto page = std::make_shared<SettingsHost>();
    // The tool is kept longer than the page, so the delayed toast comes due while the service
    // still exists and its host does not.
    auto tools = check(page);
    std::weak_ptr<SettingsHost> weak = page;
    page.reset();
    EXPECT_TRUE(weak.expired()) << "the service does not keep its host alive";
    env_->advance(3.5); // nothing to show it on, and nothing breaks
}

TEST_F(UpdateCheckTest, TheUpdatePageIsTheStorePageOfTheSystem) {
    AppUpdateTools::make()->update();
    ASSERT_EQ(kit::Application::shared().openedURLs().size(), 1u);
    const std::string page = kit::Application::shared().openedURLs()[0];
    EXPECT_EQ(page, qelu::Tools::appStorePageURL("app_store.software_url_format"));
    EXPECT_EQ(page.find("viewSoftware"), std::string::npos) << "system 7.1: the app-page form";
    // updateURL gives the address without opening it and works it out afresh, so the new system
    // version already counts in this call.
    kit::Device::current().setSystemVersion("6.1");
    EXPECT_NE(AppUpdateTools::updateURL().find("viewSoftware"), std::string::npos);
}

// ---- Switches

TEST_F(StartUpServicesTest, SwitchesAreStoredByKindAndKeptWhenMissing) {
    struct Delegate : qelu::SwitchManagerDelegate {
        int told = 0;
        void switchProtocolFinish() override { ++told; }
    };
    auto delegate = std::make_shared<Delegate>();
    auto manager = qelu::SwitchManager::make();
    manager->setDelegate(delegate);
    EXPECT_FALSE(manager->isRecommendAppShow()) << "never fetched";
    // With nothing stored the kinds have different defaults: the recommendation is off, m3u8 is on
    // and the duration is "900000".
    EXPECT_TRUE(qelu::SwitchManager::checkSwitchM3u8());
    EXPECT_EQ(qelu::SwitchManager::getSwitchDuration(), "900000");

    // Both are stored beforehand so that the first round, which sends one switch, shows that one
    // change and the other being kept.
    StorageTools::saveValueWithKey("switch_reccommend", Value("YES"));
    StorageTools::saveValueWithKey("switch_m3u8", Value("YES"));
    struct Case {
        kit::Dictionary data;
        const char* recommend;
        const char* m3u8;
        const char* duration;
        int told;
    };
    // The rows build on each other: what a row does not send stays as the row before left it, so
    // "600000" gives way to "30" in the fourth and the fifth keeps that. On and off are stored as
    // YES and NO, whether sent as "0", 1 or true, and the duration is stored as text. An array or
    // a null is passed over. The delegate is told just in the rows where switch_reccommend has a
    // usable value, even when that value is off.
    const Case cases[] = {
        {{{"switch_reccommend", "0"}}, "NO", "YES", "900000", 1},
        {{{"switch_reccommend", 1}, {"switch_m3u8", "0"}}, "YES", "NO", "900000", 1},
        {{{"switch_m3u8_duration", 600000}}, "YES", "NO", "600000", 0},
        {{{"switch_reccommend", kit::Array{}}, {"switch_m3u8_duration", "30"}}, "YES", "NO", "30", 0},
        {{{"switch_reccommend", Value::null()}, {"switch_m3u8", true}}, "YES", "YES", "30", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.recommend);
        delegate->told = 0;
        server_->withCatalogue([&](devserver::Catalogue& cat) { cat.switches = c.data; });
        manager->checkSwitch();
        ASSERT_TRUE(untilIdle());
        EXPECT_EQ(StorageTools::stringForKey("switch_reccommend"), c.recommend);
        EXPECT_EQ(StorageTools::stringForKey("switch_m3u8"), c.m3u8);
        EXPECT_EQ(qelu::SwitchManager::getSwitchDuration(), c.duration);
        EXPECT_EQ(delegate->told, c.told);
    }
    EXPECT_TRUE(manager->isRecommendAppShow());
    EXPECT_EQ(server_->requestsOfType("get_switchs").back().param("product_type"), "zoridi_vori");

    // "data" null, or an answer without "num": nothing changes.
    server_->handle("get_switchs", [](const devserver::ApiRequest&) {
        return Value(kit::Dictionary{{"num", 1}, {"data", Value::null()}});
    });
    manager->checkSwitch();
    server_->setFaultForType("get_switchs", devserver::Fault::missingNum());
    manager->checkSwitch();
    ASSERT_TRUE(untilIdle());
    // The last row left "YES" and "30", and both must still stand.
    EXPECT_EQ(StorageTools::stringForKey("switch_reccommend"), "YES");
    EXPECT_EQ(qelu::SwitchManager::getSwitchDuration(), "30");
}

// ---- Push registration

struct Target : qelu::OperationTarget {
    std::vector<std::string> performed;
    // Records which operation was performed instead of doing anything. A name outside the two
    // known ones gives an empty function, which a caller must not invoke.
    std::function<void()> operationNamed(std::string_view name) override {
        if (name != "finish" && name != "fail") return {};
        // The name is copied because a string_view may not outlive the lookup. The closure holds a
        // plain this, so the target must still exist when it runs.
        return [this, n = std::string(name)] { performed.push_back(n); };
    }
};

TEST_F(StartUpServicesTest, PushRegistrationSendsItsNineKeysInOrder) {
    auto target = std::make_shared<Target>();
    qelu::DeviceTokenTools tools;
    tools.uploadDeviceTokenWithTarget(target, "finish", "fail", "ab01ff10");
    ASSERT_TRUE(until([&] { return !target->performed.empty(); }));
    EXPECT_EQ(target->performed, std::vector<std::string>{"finish"});

    const auto sent = server_->requests("/api/api.mqtt.php").at(0);
    // at(0) throws if no request arrived, which fails the test here instead of reading past the
    // end.
    EXPECT_EQ(sent.method, "GET");
    std::vector<std::string> keys;
    for (const auto& item : sent.queryItems)
        keys.push_back(item.first);
    // The keys are compared as an ordered list, so a moved key fails as well as a missing or added
    // one.
    EXPECT_EQ(keys, (std::vector<std::string>{"type", "key", "target", "mobile_type", "packagename",
                                              "version", "app_source", "mac_address", "client_info"}));
    const auto& config = kit::Config::current();
    EXPECT_EQ(sent.queryValue("type"), "add_target");
    EXPECT_EQ(sent.queryValue("key"), config.text("push_key"));
    EXPECT_EQ(sent.queryValue("target"), "ab01ff10");
    EXPECT_EQ(sent.queryValue("mobile_type"), "4");
    EXPECT_EQ(sent.queryValue("packagename"), config.text("bundle.identifier"));
    EXPECT_EQ(sent.queryValue("version"), qelu::Tools::appVersion());
    EXPECT_EQ(sent.queryValue("app_source"), "developer");
    EXPECT_EQ(sent.queryValue("mac_address"), qelu::Tools::IDFA());
    // Decoded once it is still encoded: it arrived encoded twice.
    EXPECT_EQ(sent.queryValue("client_info"), qelu::Tools::urlEncode(qelu::Tools::getClientInfo()));
    // The percent signs of the first encoding are themselves encoded in the query as %25. The
    // server's decoding gives back the first encoding, and this second one gives the plain text.
    EXPECT_EQ(kit::url::decode(*sent.queryValue("client_info")), qelu::Tools::getClientInfo());
}

TEST_F(StartUpServicesTest, PushRegistrationAnswers) {
    struct Case {
        const char* name;
        std::optional<std::string> body; // std::nullopt: the connection drops
        std::vector<std::string> performed;
    };
    // An answer without a code counts as success, as does a code of 0, and so does text that is
    // not JSON. A non-zero code performs neither operation, while a dropped connection performs
    // "fail".
    const Case cases[] = {
        {"code 0", R"({"error":{"code":0,"msg":"ok"}})", {"finish"}}, {"no error", R"({"ok":1})", {"finish"}},
        {"no code", R"({"error":{"msg":"?"}})", {"finish"}},          {"not JSON", "registered", {"finish"}},
        {"code 5", R"({"error":{"code":5,"msg":"key"}})", {}},        {"transport", std::nullopt, {"fail"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server_->clearFaults();
        server_->clearRequests();
        if (c.body)
            server_->route("GET", "/api/api.mqtt.php", [body = *c.body](const devserver::Request&) {
                return devserver::Reply::text(body);
            });
        else
            server_->setFaultForPath("/api/api.mqtt.php", devserver::Fault::reset());
        auto target = std::make_shared<Target>();
        qelu::DeviceTokenTools tools;
        tools.uploadDeviceTokenWithTarget(target, "finish", "fail", "ab01");
        ASSERT_TRUE(untilIdle());
        // The row with code 5 expects nothing to happen, so the loop is given this extra turn to
        // let a late operation show itself.
        env_->settle();
        EXPECT_EQ(target->performed, c.performed);
    }
}

TEST_F(StartUpServicesTest, PushRegistrationGoesOnlyToASecureOrLocalHost) {
    // A plain http address on a host other than this machine. The upload must end in "fail"
    // without a request; the devserver's address is put back for the second half.
    kit::Config::current().setAllHosts("http://push.example.com");
    auto target = std::make_shared<Target>();
    qelu::DeviceTokenTools tools;
    tools.uploadDeviceTokenWithTarget(target, "finish", "fail", "ab01");
    env_->settle();
    EXPECT_EQ(target->performed, std::vector<std::string>{"fail"});
    EXPECT_EQ(server_->requestCount(), 0u);

    // A target gone by the time of the answer hears nothing, and nothing breaks.
    kit::Config::current().setAllHosts(server_->baseUrl());
    tools.uploadDeviceTokenWithTarget(target, "finish", "fail", "ab01");
    // The test's reference is dropped right after the call and before the loop turns again, which
    // puts the release ahead of the handling of the answer.
    target.reset();
    ASSERT_TRUE(untilIdle());
    env_->settle();
}

TEST_F(StartUpServicesTest, PushRegistrationFollowsNoRedirectOffTheSecureOrLocalHosts) {
    test_support::ElsewhereListener elsewhere;
    ASSERT_TRUE(elsewhere.valid());
    // The first address is the local devserver, which is accepted, and its 302 points at the other
    // listener. What is tested is therefore the check on the redirect's destination and not the
    // one on the first address.
    elsewhere.redirectFrom(*server_, "GET", "/api/api.mqtt.php", 302);
    auto target = std::make_shared<Target>();
    qelu::DeviceTokenTools tools;
    tools.uploadDeviceTokenWithTarget(target, "finish", "fail", "ab01");
    // Waits for either outcome, so a redirect that is followed fails at the checks below without
    // first using up the wait.
    ASSERT_TRUE(until([&] { return !target->performed.empty() || elsewhere.reached(); }));
    EXPECT_EQ(target->performed, std::vector<std::string>{"fail"});
    // One request means that the refused redirect was not followed by another try at the first
    // address.
    EXPECT_EQ(server_->requests("/api/api.mqtt.php").size(), 1u);
    EXPECT_FALSE(elsewhere.reached()) << "nothing went to 0.0.0.0";
}

} // namespace
