/*
 * Drives text input, overlays, alerts and the web view through simulated touches and direct calls.
 * Keyboard notifications, delegate calls and click handlers are recorded in local lists or
 * counters and compared with what the user would have caused. Time-dependent steps use the test
 * clock, while page loads run the main loop against a small local HTTP server on its own thread.
 */
#include "tests/support/UiTestSupport.h"

#include "kit/testing/HangLimit.h"

#include <httplib.h>

#include <algorithm>
#include <thread>

#include "kit/base/Text.h"
#include "kit/runtime/NotificationCenter.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Button.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/ProgressHUD.h"
#include "kit/ui/TextField.h"
#include "kit/ui/TextView.h"
#include "kit/ui/WebView.h"

using namespace kit::ui;
using kit::ui::testing::UiTest;

class InputAndOverlayTest : public UiTest {};

TEST_F(InputAndOverlayTest, KeyboardFramesAreInPortraitSpacePerOrientation) {
    auto owner = std::make_shared<int>(0);
    std::vector<std::pair<std::string, Rect>> seen;
    for (const char* name : {KeyboardWillShowNotification, KeyboardWillHideNotification}) {
        kit::NotificationCenter::defaultCenter().addObserver(owner, name, nullptr, [&](const kit::Notification& n) {
            // A notification without a frame is recorded as an empty Rect, so it shows up as a
            // mismatch below.
            seen.emplace_back(n.name, keyboardFrame(n, true).value_or(Rect()));
        });
    }
    auto field = std::make_shared<TextField>(Rect(100, 100, 300, 40));
    window->addSubview(field);
    Keyboard::shared().setHeight(352);
    touches.tap(150, 120); // a tap on the field starts editing
    EXPECT_TRUE(field->isEditing());
    field->resignFirstResponder();
    settle();
    Keyboard::shared().setDeviceOrientation(4);
    field->becomeFirstResponder();
    // The frames use a 768 x 1024 portrait space, so the keyboard's height of 352 appears as a
    // width. It shows at x = 0 and hides by moving to -352; in orientation 4 it sits at the
    // opposite edge, 768 - 352 = 416.
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, Rect>>{
                        {KeyboardWillShowNotification, Rect(0, 0, 352, 1024)},
                        {KeyboardWillHideNotification, Rect(-352, 0, 352, 1024)},
                        {KeyboardWillShowNotification, Rect(768 - 352, 0, 352, 1024)}}));
    // Moving to another input keeps the keyboard up.
    auto other = std::make_shared<TextField>(Rect(100, 200, 300, 40));
    window->addSubview(other);
    other->becomeFirstResponder();
    settle();
    EXPECT_TRUE(Keyboard::shared().isVisible());
    // Still three: the change of field posted neither a hide nor another show.
    EXPECT_EQ(seen.size(), 3u);
}

TEST_F(InputAndOverlayTest, TextFieldAsksItsDelegateWithUtf16Ranges) {
    struct Limit : TextFieldDelegate {
        std::vector<std::pair<std::size_t, std::size_t>> ranges;
        int returns = 0;
        bool textFieldShouldChangeCharacters(TextField& f, TextRange r, const std::string& s) override {
            ranges.emplace_back(r.location, r.length);
            // The field still holds its old text when it asks, so the new length is old - replaced
            // + inserted. For "abcd" that is 3 - 0 + 4 = 7, over the limit of 6.
            return kit::text::utf16Length(f.text()) - r.length + kit::text::utf16Length(s) <= 6;
        }
        bool textFieldShouldReturn(TextField& f) override {
            ++returns;
            f.resignFirstResponder();
            return true;
        }
    };
    auto field = std::make_shared<TextField>(Rect(0, 0, 200, 30));
    auto limit = std::make_shared<Limit>();
    field->setDelegate(limit);
    window->addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_TRUE(field->insertText("歌😀"));        // 3 units
    EXPECT_FALSE(field->insertText("abcd"));       // a paste is one change: 7 > 6, refused whole
    EXPECT_TRUE(field->insertText("abc"));
    EXPECT_TRUE(field->deleteBackward());
    EXPECT_TRUE(field->deleteBackward());
    EXPECT_TRUE(field->deleteBackward());
    EXPECT_TRUE(field->deleteBackward()); // the emoji goes whole
    EXPECT_EQ(field->text(), "歌");
    // Every attempt is recorded, the refused one included, so index 4 is the second deletion. The
    // text was then one unit, a two-unit emoji and "ab", which puts "b" at 4.
    EXPECT_EQ(limit->ranges[4], (std::pair<std::size_t, std::size_t>{4, 1}));
    // The last deletion covers both halves of the surrogate pair: location 1, length 2.
    EXPECT_EQ(limit->ranges[6], (std::pair<std::size_t, std::size_t>{1, 2}));
    field->pressReturn();
    EXPECT_EQ(limit->returns, 1);
    EXPECT_FALSE(field->isFirstResponder());
    field->secureTextEntry = true;
    std::string line;
    field->dumpAttributes(line);
    // One character is left, so one bullet (UTF-8 E2 80 A2) stands in for it. rfind from position
    // 0 requires the line to start with this text.
    EXPECT_EQ(line.rfind(" text=\"\xE2\x80\xA2\"", 0), 0u);
}

TEST_F(InputAndOverlayTest, ToastPassesTouchesThroughAndHidesAfterDelay) {
    auto screen = std::make_shared<View>(Rect(0, 0, 1024, 768));
    window->addSubview(screen);
    auto button = std::make_shared<Button>(Rect(450, 350, 124, 68));
    int taps = 0;
    button->addAction(ControlEventTouchUpInside, [&](Control&, const Touch*) { ++taps; });
    screen->addSubview(button);

    auto loading = ProgressHUD::showHUDAddedTo(*screen, true);
    touches.tap(512, 384);
    EXPECT_EQ(taps, 0); // a loading overlay blocks

    // Hidden without animation, so the overlay is gone at once and cannot block the second tap.
    ProgressHUD::hideAllHUDsForView(*screen, false);
    EXPECT_TRUE(ProgressHUD::allHUDsForView(*screen).empty());

    auto toast = ProgressHUD::showHUDAddedTo(*screen, true);
    toast->setMode(ProgressHUDMode::Text);
    toast->setLabelText("网络不给力");
    toast->margin = 10;
    toast->yOffset = 80;
    toast->passThroughTouches = true;
    // Needed for the last check: it makes hiding detach the toast from the screen.
    toast->removeFromSuperViewOnHide = true;
    toast->hide(true, 2.0);
    // The offset counts from the screen's middle: 768 / 2 + 80 = 464.
    EXPECT_EQ(toast->boxRect().midY(), 384 + 80);
    touches.tap(512, 384);
    EXPECT_EQ(taps, 1);
    // 1.9 s is still inside the 2 s delay; the further 0.5 s passes it and leaves time for the
    // animated hide.
    advance(1.9);
    EXPECT_EQ(toast->superview(), screen);
    advance(0.5);
    EXPECT_EQ(toast->superview(), nullptr);
}

TEST_F(InputAndOverlayTest, AlertReportsTheClickedButton) {
    auto alert = std::make_shared<AlertView>("提示", "没有安装微信", "取消", std::vector<std::string>{"安装"});
    alert->setTag(12);
    int clicked = -1;
    alert->onClick = [&](AlertView& a, int i) {
        EXPECT_EQ(a.tag(), 12);
        clicked = i;
    };
    alert->show();
    EXPECT_EQ(AlertView::visibleAlerts().size(), 1u);
    EXPECT_EQ(window->subviews().back(), alert);
    // Button views carry their index as tag, with cancel at 0, so 1 is the first extra button. The
    // alert's own tag of 12 keeps it from matching this search.
    auto install = alert->viewWithTag(1);
    ASSERT_TRUE(install);
    // Converting to a null view gives window coordinates, which is what the simulated touches
    // take.
    const Rect r = install->convertRectTo(install->bounds(), nullptr);
    touches.tap(r.midX(), r.midY());
    EXPECT_EQ(clicked, 1);
    EXPECT_EQ(alert->superview(), nullptr);
    EXPECT_TRUE(AlertView::visibleAlerts().empty());
}

TEST_F(InputAndOverlayTest, WebViewShowsAFetchedPagesTextAndLinksAndRunsNoScript) {
    // Puts all load callbacks into one list, so that their order can be checked along with their
    // content.
    struct Log : WebViewDelegate {
        std::vector<std::string> events;
        void webViewDidStartLoad(WebView&) override { events.push_back("start"); }
        void webViewDidFinishLoad(WebView& w) override { events.push_back("finish " + w.currentURL()); }
        void webViewDidFailLoad(WebView&, const std::string& e) override { events.push_back("fail " + e); }
    };
    httplib::Server server;
    // The page mixes a script, an entity, a relative link, a script link and an absolute link, one
    // for each rule checked below.
    server.Get("/terms", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><head><script>document.write('run')</script></head><body><p>条款 &amp; 声明</p>"
                        "<a href=\"/more?x=1\">更多</a><a href=\"javascript:steal()\">坏</a>"
                        "<a href='https://example.invalid/p'>外部</a></body></html>",
                        "text/html; charset=utf-8");
    });
    server.Get("/more", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<p>更多内容</p>", "text/html; charset=utf-8");
    });
    // Binding comes before the thread starts, so the port is known when the base address is built.
    const int port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    std::thread serving([&] { server.listen_after_bind(); });
    const std::string base = "http://127.0.0.1:" + std::to_string(port);

    auto web = std::make_shared<WebView>(Rect(0, 0, 500, 500));
    window->addSubview(web);
    auto log = std::make_shared<Log>();
    web->setDelegate(log);
    // Refused before loading begins: there is a failure but no "start", so the next load's "start"
    // is event 1.
    web->loadRequest("file:///etc/passwd");
    settle();
    EXPECT_EQ(log->events, (std::vector<std::string>{"fail unsupported URL"}));

    web->loadRequest(base + "/terms");
    // Runs the main loop until n pages have finished, counted from the beginning of the log, so
    // the second wait asks for 2. The time limit turns a hang into a failed check.
    auto finished = [&](std::size_t n) {
        return kit::RunLoop::main().runUntil(
            [&] { return std::count_if(log->events.begin(), log->events.end(),
                                       [](const std::string& e) { return e.rfind("finish", 0) == 0; }) >= long(n); },
            kit::testing::kHangSeconds);
    };
    ASSERT_TRUE(finished(1));
    EXPECT_EQ(log->events.at(1), "start");
    EXPECT_NE(web->pageText().find("条款 & 声明"), std::string::npos);
    EXPECT_EQ(web->pageText().find("run"), std::string::npos);
    // Three anchors give two links: the script link is dropped, and the relative one is resolved
    // against the page's address.
    ASSERT_EQ(web->links().size(), 2u);
    EXPECT_EQ(web->links()[0].url, base + "/more?x=1");
    EXPECT_EQ(web->links()[1].url, "https://example.invalid/p");

    // A tap on the first link (listed under the text) loads it.
    touches.tap(20, 500 - 1);
    // The two requests are the refused file address and the terms page.
    EXPECT_EQ(web->requestedURLs().size(), 2u) << "a tap beside the links loads nothing";
    // The link's height depends on how the text is laid out, so the taps walk down in steps of 4
    // until one adds a third request. Stopping there leaves the second link untouched.
    for (int y = 10; y < 400 && web->requestedURLs().size() == 2; y += 4) touches.tap(15, y);
    ASSERT_EQ(web->requestedURLs().size(), 3u);
    EXPECT_EQ(web->requestedURLs().back(), base + "/more?x=1");
    ASSERT_TRUE(finished(2));
    EXPECT_EQ(web->pageText(), "更多内容");
    // Style content is dropped, the entity is decoded, and the paragraph end and the line break
    // together give one newline.
    EXPECT_EQ(WebView::textOfHTML("<html><style>x{}</style><p>条款 &amp; 声明</p><br>二</html>"), "条款 & 声明\n二");
    // stop() must come first: the thread leaves listen_after_bind() only when the server stops, so
    // joining earlier would wait forever.
    server.stop();
    serving.join();
}
