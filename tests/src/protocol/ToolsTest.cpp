/*
 * Tests the helpers in Tools, from reply checks and text formatting to download folders, the
 * mobile network question, the store page and toasts. Helpers that need no app world run as plain
 * tables of input and expected output, while those that touch settings, reachability, files or the
 * screen use fixtures built on SpineTest. ToastTest adds a window with one page in it and looks
 * for toasts on both, since the calls put them in different places.
 */
#include "src/protocol/Tools.h"
#include "src/protocol/StorageTools.h"

#include "tests/src/protocol/SpineFixture.h"

#include "kit/base/Json.h"
#include "kit/base/Text.h"
#include "kit/device/Device.h"
#include "kit/net/Reachability.h"
#include "kit/runtime/Application.h"
#include "kit/storage/Files.h"
#include "kit/storage/Home.h"

#include <cmath>

using kit::Value;
using qelu::StorageTools;
using qelu::Tools;

namespace {

class ToolsTest : public spine_test::SpineTest {};

// Builds the dictionary the reply helpers take. A null argument leaves "result" out altogether,
// which is a different case from the JSON text null, where the key is there. The text is
// dereferenced right after parsing, so it must be valid JSON.
kit::Dictionary callback(const char* resultJson) {
    kit::Dictionary d{{"protocol", "p"}};
    if (resultJson) d["result"] = *kit::json::parse(resultJson);
    return d;
}

TEST(ToolsReplyTest, IsDataAvailable) {
    // In the true rows the result is an object whose "data" is a non-empty array or object. A
    // "num" of 1 does not make up for absent data, and text or a number in "data" does not count.
    const std::pair<const char*, bool> cases[] = {
        {nullptr, false},
        {R"({"num":1,"data":[1]})", true},
        {R"({"num":1,"data":{"a":1}})", true},
        {R"({"num":0,"data":[]})", false},
        {R"({"num":0,"data":{}})", false},
        {R"({"data":null})", false},
        {R"({"num":1})", false},
        {R"({"data":"text"})", false},
        {R"({"data":5})", false},
        {R"([{"data":[1]}])", false},
        {R"(null)", false},
        {R"("data")", false},
    };
    for (const auto& [json, expected] : cases) {
        SCOPED_TRACE(json ? json : "no result");
        EXPECT_EQ(Tools::isDataAvailable(callback(json)), expected);
    }
}

TEST(ToolsReplyTest, GetErrorCode) {
    // A code may be a number or text, and text is read by its leading digits, so "12abc" gives 12.
    // The rows without a usable code give -1, which keeps them apart from a real code of 0.
    const std::pair<const char*, int> cases[] = {
        {nullptr, -1},
        {R"({"error":{"code":12,"msg":"x"}})", 12},
        {R"({"error":{"code":"7"}})", 7},
        {R"({"error":{"code":"12abc"}})", 12},
        {R"({"error":{"code":0}})", 0},
        {R"({"error":{"code":null}})", -1},
        {R"({"error":{"code":[1]}})", -1},
        {R"({"error":{"msg":"x"}})", -1},
        {R"({"error":null})", -1},
        {R"({"error":"bad"})", -1},
        {R"({"error":[{"code":3}]})", -1},
        {R"({"num":1})", -1},
        {R"([{"error":{"code":3}}])", -1},
        {R"("error")", -1},
        {R"(null)", -1},
    };
    for (const auto& [json, expected] : cases) {
        SCOPED_TRACE(json ? json : "no result");
        EXPECT_EQ(Tools::getErrorCode(callback(json)), expected);
    }
}

TEST(ToolsFormatTest, TimesAndSizes) {
    EXPECT_EQ(Tools::formatTime(3725), "01:02:05");
    EXPECT_EQ(Tools::formatTime(59), "00:00:59");
    EXPECT_EQ(Tools::formatTime(-5), "00:00:00");
    // This form has no hours field: 3725 seconds are 62 minutes and 5 seconds here, where
    // formatTime gives 1 hour, 2 minutes and 5 seconds.
    EXPECT_EQ(Tools::formatTimeDuration(3725), "62:05");
    EXPECT_EQ(Tools::formatTimeDuration(-1), "00:00");

    // Times from outside: clamped before they become whole seconds.
    const std::pair<double, const char*> outside[] = {
        {75.9, "00:01:15"},
        {-5, "00:00:00"},
        {std::nan(""), "00:00:00"},
        {1e300, "596523:14:07"},
        {HUGE_VAL, "596523:14:07"},
        {-HUGE_VAL, "00:00:00"},
        {9.3e18, "596523:14:07"},
    };
    // 75.9 is cut to 75, not rounded. The upper limit is 2147483647, the largest 32-bit signed
    // integer: 596523 hours are 2147482800 seconds, and 14 minutes 7 seconds add the other 847.
    // NaN needs its own care because converting it to an integer is undefined in C++.
    for (const auto& [seconds, text] : outside)
        EXPECT_EQ(Tools::formatTime(Tools::wholeSeconds(seconds)), text) << seconds;

    // A unit starts just past its threshold: 1024 stays a bare number, and 1025 / 1024 gives 1.0
    // KB. 1536000 / 1048576 is about 1.46, shown as 1.5 MB. GB is the last unit, so 2199023255552
    // / 1073741824 reads 2048.0 GB.
    const std::pair<double, const char*> sizes[] = {
        {0, "0.0"},
        {1024, "1024.0"},
        {1025, "1.0 KB"},
        {1536000, "1.5 MB"},
        {1073741824, "1024.0 MB"},
        {1073741825, "1.0 GB"},
        {2199023255552.0, "2048.0 GB"},
    };
    for (const auto& [bytes, text] : sizes)
        EXPECT_EQ(Tools::sizeText(bytes), text) << bytes;
    EXPECT_EQ(Tools::fileSizeStringValue(Value("2048")), "2.0 KB");
    EXPECT_EQ(Tools::fileSizeStringValue(Value(1025)), "1.0 KB");
}

TEST(ToolsTextTest, EmojiRule) {
    // In UTF-16, U+1F600 is the pair D83D DE00 and U+20000 the pair D840 DC00, so being a
    // surrogate pair is not enough to count; the range of the character decides.
    const std::pair<const char*, bool> cases[] = {
        {"周杰伦 晴天", false},
        {"Jay Chou", false},
        {"", false},
        {"a\u00A9b", true},   // ©
        {"1\u20E3", true},    // keycap
        {"\U0001F600", true}, // 😀
        {"\U0001F44D\U0001F3FD", true},
        {"\u2192", true}, // an arrow: the rule is broad on purpose
        {"\u2B50", true},
        {"\u3030", true},
        {"\u2600\uFE0F", false}, // two units, not a keycap
        {"\U00020000", false},   // a CJK character outside the emoji planes
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(Tools::stringContainsEmoji(text), expected) << text;
}

TEST(ToolsTextTest, DeviceTokenText) {
    EXPECT_EQ(Tools::getDevicetoken("<0a1b2c3d 4e5f6a7b>"), "0a1b2c3d4e5f6a7b");
    const kit::Data token{0x0a, 0x1b, 0x2c, 0x3d, 0x4e, 0x5f};
    EXPECT_EQ(Tools::getDevicetoken(token), "0a1b2c3d4e5f");
    // Both routes must give the same text for one token: the bytes written as two hex digits each,
    // with leading zeros kept, and the description with its brackets and blanks stripped.
    EXPECT_EQ(Tools::getDevicetoken(token),
              Tools::getDevicetoken(kit::Application::deviceTokenDescription(token)));
    EXPECT_EQ(Tools::getAppSource(), "developer");
}

TEST_F(ToolsTest, WwanDialogOnlyOnMobileWithTheControlOn) {
    // A null text means the key is absent. The dialog needs net_control "on", status 1 and a key
    // that is not "on": with the first two met, an absent key or "off" asks, and "on" does not.
    struct Case {
        const char* netControl;
        int status;
        const char* keyValue;
        bool expected;
    };
    const Case cases[] = {
        {"on", 1, nullptr, true},     {"on", 1, "off", true},    {"on", 1, "on", false},
        {"on", 2, nullptr, false},    {"on", 0, nullptr, false}, {"off", 1, nullptr, false},
        {nullptr, 1, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.netControl ? c.netControl : "-") << " " << c.status << " "
                                        << (c.keyValue ? c.keyValue : "-"));
        // Both settings are written or removed in each round, since a value from the round before
        // would otherwise carry over.
        StorageTools::saveValueWithKey("net_control",
                                       c.netControl ? std::optional<Value>(c.netControl) : std::nullopt);
        StorageTools::saveValueWithKey("player_networkChange",
                                       c.keyValue ? std::optional<Value>(c.keyValue) : std::nullopt);
        setReachability(c.status);
        EXPECT_EQ(Tools::isShowWwanDialog("player_networkChange"), c.expected);
    }
}

TEST_F(ToolsTest, DownloadFoldersAreMadeOnDemandAndKeptOutOfBackup) {
    // Asking for a path is what makes the folder and marks it; no other step in this test does.
    for (auto path : {Tools::downloadTmpPath(), Tools::downloadFinishedPath()}) {
        EXPECT_TRUE(kit::Files::isDirectory(path)) << path;
        EXPECT_TRUE(kit::Files::isExcludedFromBackup(path)) << path;
    }
    EXPECT_EQ(Tools::downloadTmpPath(), kit::Home::documents() + "/DownloadTmp");
    EXPECT_EQ(Tools::downloadFinishedPath(), kit::Home::documents() + "/DownloadFinished");
}

TEST_F(ToolsTest, DiskSpace) {
    // 150 MB here is 157286400 bytes, so 50e6 fits and 200e6 does not. At 99 MB even one byte is
    // refused, which shows that more room is asked for than the download itself takes.
    kit::Files::overrideFreeSpace(std::uint64_t(150) * 1024 * 1024);
    EXPECT_TRUE(Tools::spaceForDownload(50e6));
    EXPECT_FALSE(Tools::spaceForDownload(200e6));
    EXPECT_EQ(Tools::availableDiskSpace(), "150.0 MB");
    kit::Files::overrideFreeSpace(std::uint64_t(99) * 1024 * 1024);
    EXPECT_FALSE(Tools::spaceForDownload(1));
    kit::Files::clearFreeSpaceOverride();
}

TEST_F(ToolsTest, ReviewPageByNumericSystemVersion) {
    // The versions must be compared as numbers: as text, "10.0" sorts before "7.0" and would get
    // the page meant for the older systems.
    const std::pair<const char*, const char*> cases[] = {
        {"6.1", "app_store.review_url_format"},
        {"7.0", "app_store.app_url_format"},
        {"10.0", "app_store.app_url_format"},
    };
    for (const auto& [version, format] : cases) {
        SCOPED_TRACE(version);
        kit::Device::current().setSystemVersion(version);
        // Opened addresses add up across rounds, so the list is emptied for the size check below
        // to mean one address per call.
        kit::Application::shared().clearOpenedURLs();
        Tools::evaluateApp();
        auto expected = kit::text::replaceAll(kit::Config::current().text(format), "%@", "583027161");
        ASSERT_EQ(kit::Application::shared().openedURLs().size(), 1u);
        EXPECT_EQ(kit::Application::shared().openedURLs()[0], expected);
    }
}

} // namespace

#include "kit/base/Strings.h"
#include "kit/ui/ProgressHUD.h"
#include "kit/ui/Window.h"


namespace {

class ToastTest : public spine_test::SpineTest {
protected:
    void SetUp() override {
        SpineTest::SetUp();
        window_ = std::make_shared<kit::ui::Window>();
        window_->makeKeyAndVisible();
        // The page is the window's first subview, the place where the no-network toast is
        // expected.
        page_ = std::make_shared<kit::ui::View>(kit::ui::Rect(0, 0, 1024, 768));
        window_->addSubview(page_);
    }
    // Joins the toasts of the page and the window, because an old toast may sit on one and its
    // replacement on the other; a leftover would then make the count two.
    std::vector<std::shared_ptr<kit::ui::ProgressHUD>> toasts() const {
        auto list = kit::ui::ProgressHUD::allHUDsForView(*page_);
        auto more = kit::ui::ProgressHUD::allHUDsForView(*window_);
        list.insert(list.end(), more.begin(), more.end());
        return list;
    }
    std::shared_ptr<kit::ui::Window> window_;
    std::shared_ptr<kit::ui::View> page_;
};

TEST_F(ToastTest, ANewToastReplacesTheOldOneAndStaysTwoSeconds) {
    Tools::showToastInWindow("第一条");
    env_->advance(1.0);
    Tools::showToast("第二条", page_);
    auto shown = toasts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->labelText(), "第二条");
    EXPECT_EQ(shown[0]->mode(), kit::ui::ProgressHUDMode::Text);
    EXPECT_TRUE(shown[0]->passThroughTouches);
    EXPECT_EQ(shown[0]->margin, 10);
    EXPECT_EQ(shown[0]->yOffset, 80);

    // Counted from the second toast, it is still up after 1.9 seconds and gone after 2.9. The
    // first toast's own two seconds end in between, and must not take the new one down with them.
    env_->advance(1.9);
    EXPECT_EQ(toasts().size(), 1u);
    env_->advance(1.0);
    EXPECT_TRUE(toasts().empty());

    // Blank text, a single space included, puts up nothing instead of an empty box.
    for (const char* blank : {"", " "})
        Tools::showToast(blank, page_);
    EXPECT_TRUE(toasts().empty());
}

TEST_F(ToastTest, NoNetworkToastGoesToTheWindowsFirstSubview) {
    EXPECT_TRUE(Tools::isNetworkAvailableAndShowToast());
    EXPECT_TRUE(toasts().empty());
    setReachability(0);
    EXPECT_FALSE(Tools::isNetworkAvailableAndShowToast());
    // The page alone is asked here, so a toast placed on the window itself would fail the count.
    auto shown = kit::ui::ProgressHUD::allHUDsForView(*page_);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->labelText(), kit::localizedString("nonetwork"));
    Tools::cancelToastInWindow();
    Tools::showToastInWindow("x");
    Tools::cancelToastInWindow();
    EXPECT_TRUE(kit::ui::ProgressHUD::allHUDsForView(*window_).empty());
}

} // namespace
