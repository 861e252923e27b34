// The settings page through touches: the column of buttons and their panels, the recommend
// switch, the sleep guide's one showing, the update check with its notice, toasts, cancel
// and dialog, a login rebuilding the account panel, the disclaimer, and closing the page.

#include "tests/src/settings/SettingsPageFixture.h"

#include "src/account/AccountLogicView.h"
#include "src/account/LoginView.h"
#include "src/player/SleepView.h"
#include "src/services/AppUpdateTools.h"
#include "src/settings/EvaluateView.h"
#include "src/settings/SuggestView.h"
#include "src/settings/UMGridView.h"

#include "kit/runtime/Application.h"
#include "kit/services/RenrenClient.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/TextField.h"
#include "kit/ui/WebView.h"

namespace settings_test {
namespace {

using qelu::AppUpdateTools;

// Each test drives the real page by touch, with the devserver giving the answers and a manual
// clock supplying the delays. The usual order is to set stored values, the bundle build and the
// server's catalogue first, then openPage(), tap, idle() to let requests finish, and
// env_->advance() for timed effects. Storage outlives a page within one test, which is why some
// tests close and reopen the page or reset a key between rounds.
class SettingViewControllerTest : public SettingsPageTest {
protected:
    // Sets the version the server reports, replacing the whole app_version dictionary. The tests
    // set the bundle build to 1.2.0, against which "120" counts as up to date and "121" as an
    // update.
    void newest(const char* code) {
        server_->withCatalogue([&](devserver::Catalogue& c) {
            c.extras["app_version"] = kit::Dictionary{{"VersionCode", kit::Value(code)}};
        });
    }
    // The panel on top of the page's panels, and where it stands.
    [[nodiscard]] std::shared_ptr<View> topPanel() const {
        // Later subviews lie on top, so the walk runs backwards and the first match is the
        // uppermost. A panel is known only by its origin (100, 118) and by not being hidden; one
        // placed elsewhere would not be found.
        for (auto it = page->view()->subviews().rbegin(); it != page->view()->subviews().rend(); ++it)
            if ((*it)->frame().x() == 100 && (*it)->frame().y() == 118 && !(*it)->isHidden()) return *it;
        return nullptr;
    }
};

TEST_F(SettingViewControllerTest, EachPanelButtonTakesItsSelectedPictureAndOpensItsPanel) {
    // With "YES" stored before the page opens, the recommend button is visible and its row in the
    // table below can be tapped.
    StorageTools::saveValueWithKey("switch_reccommend", kit::Value("YES"));
    // Marks the sleep guide as already seen. Otherwise it would open over the page at the sleep
    // button's row and take the next tap for itself.
    StorageTools::saveValueWithKey("is_first_sleepV", kit::Value("no"));
    openPage();
    // The account panel comes first, its button selected.
    EXPECT_EQ(picture(*page->accountBtn()), "more_icon_account_pressed");
    ASSERT_EQ(topPanel(), page->accountManager());

    // The rows run in order on one page. The account button comes last because the page opens with
    // it selected: by then the other rows have taken its panel away, so the tap has to bring it
    // back.
    const struct {
        const std::shared_ptr<Button>& (SettingViewController::*button)() const;
        const char* event;
        const char* selected;
        const char* panel;
        Rect frame;
    } cases[] = {
        {&SettingViewController::sleepBtn,
         "clickSleepBtn",
         "more_icon_time_pressed",
         "SleepView",
         {100, 118, 912, 592}},
        {&SettingViewController::suggestBtn,
         "clickSuggestBtn",
         "more_icon_proposal_pressed",
         "SuggestView",
         {100, 118, 912, 592}},
        {&SettingViewController::aboutBtn,
         "clickAboutBtn",
         "more_icon_about_pressed",
         "About",
         {100, 118, 912, 592}},
        {&SettingViewController::goodBtn,
         "clickGoodBtn",
         "more_icon_comment_pressed",
         "EvaluateView",
         {100, 118, 912, 592}},
        {&SettingViewController::recommendBtn,
         "clickRecommendBtn",
         "more_icon_recommend_pressed",
         "UMGridView",
         {100, 118, 912, 592}},
        {&SettingViewController::accountBtn,
         "clickAccountBtn",
         "more_icon_account_pressed",
         "AccountManager",
         {100, 118, 912, 592}},
    };
    // The update button has no panel and no row of its own, but it is listed so that its picture
    // is also checked to stay unselected.
    const std::shared_ptr<Button> all[] = {page->accountBtn(), page->sleepBtn(), page->suggestBtn(),
                                           page->aboutBtn(),   page->goodBtn(),  page->recommendBtn(),
                                           page->updateBtn()};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.panel);
        // Emptied for each row, so that the first event recorded afterwards belongs to this tap.
        kit::Analytics::shared().clearRecords();
        const auto& button = ((*page).*c.button)();
        tap(*button);
        ASSERT_TRUE(idle());
        EXPECT_EQ(picture(*button), c.selected);
        for (const auto& other : all)
            if (other != button) {
                EXPECT_EQ(picture(*other).find("_pressed"), std::string::npos) << picture(*other);
            }
        auto panel = topPanel();
        ASSERT_TRUE(panel);
        EXPECT_EQ(panel->className(), c.panel);
        EXPECT_EQ(panel->frame(), c.frame);
        ASSERT_FALSE(eventIds().empty());
        EXPECT_EQ(eventIds().front(), c.event); // (a panel may record its own after it)
        // The account panel goes whenever another button is pressed.
        if (std::string(c.panel) != "AccountManager") {
            EXPECT_FALSE(page->accountManager()->superviewPtr());
        }
    }
    // A second opening replaces the earlier panel of its kind.
    auto firstAbout = page->aboutV();
    tap(*page->aboutBtn());
    EXPECT_NE(page->aboutV(), firstAbout);
    EXPECT_FALSE(firstAbout->superviewPtr());
}

// The page lays itself out from the switch stored when it opens, while the answer it fetches is
// stored for the next one. Each row makes the server answer the opposite of what is stored, so a
// page that applied the answer at once would fail.
TEST_F(SettingViewControllerTest, WithoutTheRecommendSwitchTheUpdateButtonTakesItsPlace) {
    struct Case {
        const char* stored; // nullptr: never stored
        bool shown;
    };
    // For "1" the button shows, the server answers "0", and the store ends at "NO" with the button
    // still visible. For the row never stored the button is hidden, the server answers "1", and
    // the store ends at "YES".
    const Case cases[] = {{nullptr, false}, {"NO", false}, {"YES", true}, {"1", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(never stored)");
        // Must be written in every round, since the answer to the previous page has overwritten
        // the key. A nullopt clears it for the row that was never stored.
        StorageTools::saveValueWithKey(
            "switch_reccommend", c.stored ? std::optional<kit::Value>(kit::Value(c.stored)) : std::nullopt);
        // The answer this page asks for counts from the next page on.
        server_->withCatalogue(
            [&](devserver::Catalogue& cat) { cat.switches["switch_reccommend"] = c.shown ? "0" : "1"; });
        openPage();
        EXPECT_EQ(page->recommendBtn()->isHidden(), !c.shown);
        const Rect recommendFrame = page->recommendBtn()->frame();
        if (c.shown)
            EXPECT_NE(page->updateBtn()->frame(), recommendFrame);
        else
            EXPECT_EQ(page->updateBtn()->frame(), recommendFrame);
        ASSERT_TRUE(idle());
        EXPECT_FALSE(server_->requestsOfType("get_switchs").empty());
        EXPECT_EQ(StorageTools::stringForKey("switch_reccommend"), c.shown ? "NO" : "YES");
        EXPECT_EQ(page->recommendBtn()->isHidden(), !c.shown) << "kept until the next page";
        closePage();
    }
}

TEST_F(SettingViewControllerTest, TheSleepGuideShowsOnlyAtTheFirstOpeningEver) {
    openPage();
    tap(*page->sleepBtn());
    EXPECT_FALSE(page->guideIV()->isHidden());
    // The last subview is the topmost, so the guide lies above the sleep panel it explains.
    EXPECT_EQ(page->view()->subviews().back(), page->guideIV());
    EXPECT_EQ(page->guideIV()->image()->name(), "sleep_guide");
    EXPECT_EQ(StorageTools::stringForKey("is_first_sleepV"), "no");
    tap(*page->guideIV()); // a tap anywhere on it puts it away
    EXPECT_TRUE(page->guideIV()->isHidden());

    // The second tap is on the same page, where the page's own state could keep the guide away.
    // The reopened page below has no such state and must rely on the stored "no".
    tap(*page->sleepBtn());
    EXPECT_TRUE(page->guideIV()->isHidden());
    closePage();
    openPage();
    tap(*page->sleepBtn());
    EXPECT_TRUE(page->guideIV()->isHidden());
}

// All cases share one page, so each must leave the notice gone and isShowAlert() false for the
// next. A fault set for one case is cleared before the next begins.
TEST_F(SettingViewControllerTest, TheUpdateCheckTellsItsOutcomeThreeSecondsLater) {
    kit::Config::current().root()["bundle"]["build"] = "1.2.0";
    struct Case {
        const char* name;
        const char* code;
        std::optional<devserver::Fault> fault;
        const char* toast;
    };
    const Case cases[] = {
        {"up to date", "120", std::nullopt, AppUpdateTools::kUpToDateToast},
        {"server error", "121", devserver::Fault::htmlPage(), AppUpdateTools::kFailedToast},
        {"connection reset", "121", devserver::Fault::reset(), AppUpdateTools::kFailedToast},
    };
    openPage();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server_->clearFaults();
        if (c.fault) server_->setFaultForType("get_version", *c.fault);
        newest(c.code);
        // The toast of the previous case may still be showing, and would be taken for an early one
        // at the 2.9 second check.
        clearToasts();
        kit::Analytics::shared().clearRecords();
        tap(*page->updateBtn());
        EXPECT_EQ(eventIds(), std::vector<std::string>{"checkVersionInSetting"});
        ASSERT_EQ(boxes().size(), 1u);
        EXPECT_EQ(boxes()[0]->msgL()->text(), "检查更新中....");
        EXPECT_TRUE(page->isShowAlert());
        ASSERT_TRUE(idle());
        // The answer is already in, so only the delay is left. Steps of 2.9 and then 0.2 seconds
        // stop on either side of the 3 second mark: before it the notice stays and no toast shows,
        // after it they change places.
        env_->advance(2.9);
        EXPECT_EQ(toastText(), "");
        EXPECT_EQ(boxes().size(), 1u);
        env_->advance(0.2);
        EXPECT_EQ(toastText(), c.toast);
        EXPECT_TRUE(boxes().empty());
        EXPECT_FALSE(page->isShowAlert());
    }
}

// Both outcomes are tried because they end differently: "121" would open the update dialog and
// "120" would show a toast. Neither may appear after a cancel.
TEST_F(SettingViewControllerTest, CancellingTheNoticeCancelsTheCheck) {
    kit::Config::current().root()["bundle"]["build"] = "1.2.0";
    openPage();
    for (const char* code : {"121", "120"}) {
        SCOPED_TRACE(code);
        newest(code);
        // Cancelled while the request is in flight.
        server_->holdAnswers("get_version");
        tap(*page->updateBtn());
        ASSERT_TRUE(until([&] { return !server_->requestsOfType("get_version").empty(); }));
        tap(*boxes().at(0)->cancelBtn());
        EXPECT_TRUE(boxes().empty());
        EXPECT_FALSE(page->isShowAlert());
        server_->releaseAnswers();
        ASSERT_TRUE(idle());
        // Well past the 3 second delay, so a toast that was merely late would be caught.
        env_->advance(5);
        EXPECT_TRUE(boxes().empty()) << "no update dialog";
        EXPECT_EQ(toastText(), "");
        // Cancelled after the answer, while its toast is on its way.
        if (std::string(code) == "120") {
            // Only "120" has this second stage, because "121" opens its dialog as soon as the
            // answer comes and leaves no waiting time. One second in, the notice is still up and
            // can be cancelled.
            tap(*page->updateBtn());
            ASSERT_TRUE(idle());
            env_->advance(1);
            tap(*boxes().at(0)->cancelBtn());
            env_->advance(5);
            EXPECT_EQ(toastText(), "");
            EXPECT_TRUE(boxes().empty());
        }
    }
}

TEST_F(SettingViewControllerTest, AnUpdateFoundOpensItsDialogAtOnce) {
    kit::Config::current().root()["bundle"]["build"] = "1.2.0";
    newest("121");
    openPage();
    struct Case {
        bool decline;
    };
    for (const Case c : {Case{true}, Case{false}}) {
        SCOPED_TRACE(c.decline ? "declined" : "accepted");
        // Removes the time stored by the declined round; the accepted round expects none to be
        // there.
        StorageTools::saveValueWithKey(AppUpdateTools::kRejectTimeKey, std::nullopt);
        tap(*page->updateBtn());
        ASSERT_TRUE(idle());
        // The notice went at once; the dialog (tag 1001) is up.
        ASSERT_EQ(boxes().size(), 1u);
        EXPECT_EQ(boxes()[0]->tagAlert(), AppUpdateTools::kUpdateTag);
        EXPECT_FALSE(page->isShowAlert());
        EXPECT_TRUE(page->appUpdateTools()->isDialogShowed());
        // Compared as a count before and after, so URLs opened in an earlier round do not matter.
        const auto opened = kit::Application::shared().openedURLs().size();
        // Sets the tap 2 seconds apart from the dialog's opening. With a tolerance of 0.5, the
        // stored time can then only match the moment of declining.
        env_->advance(2);
        const double now = kit::RunLoop::main().now();
        tap(c.decline ? *boxes()[0]->cancelBtn() : *boxes()[0]->otherBtn());
        EXPECT_TRUE(boxes().empty());
        EXPECT_FALSE(page->appUpdateTools()->isDialogShowed());
        auto declined = StorageTools::valueForKey(AppUpdateTools::kRejectTimeKey);
        if (c.decline) {
            ASSERT_TRUE(declined && declined->isNumber());
            EXPECT_NEAR(declined->doubleValue(), now, 0.5); // the tap itself takes a moment
            EXPECT_EQ(kit::Application::shared().openedURLs().size(), opened);
        } else {
            EXPECT_FALSE(declined);
            ASSERT_EQ(kit::Application::shared().openedURLs().size(), opened + 1);
            EXPECT_EQ(kit::Application::shared().openedURLs().back(), AppUpdateTools::updateURL());
        }
        // Longer than the 3 second delay of the other outcomes, to show that a found update leaves
        // no toast behind it.
        env_->advance(4);
        EXPECT_EQ(toastText(), "");
    }
}

TEST_F(SettingViewControllerTest, ALoginFromTheAccountPanelRebuildsItLoggedIn) {
    openPage();
    // Despite its name, isLoginForm() is true for the logged-in form: false here, true after the
    // login.
    ASSERT_FALSE(account().isLoginForm());
    // Kept so that the rebuilt panel can be told from the old one, and the old one checked to have
    // left the page.
    auto before = page->accountManager();
    tap(*account().loginBtn());
    auto sheet = qelu::AccountLogicView::sharedInstance();
    ASSERT_EQ(sheet->superviewPtr(), page->view().get());
    const auto& user = server_->catalogue().users.front();
    sheet->loginView()->accountTextField()->setText(user.username);
    sheet->loginView()->passwordTextField()->setText(user.password);
    tap(*sheet->loginView()->loginButton());
    // Waits for both signs, the stored login and the replaced panel; the checks below read the new
    // panel.
    ASSERT_TRUE(until([&] { return qelu::Tools::isLogined() && page->accountManager() != before; }));
    ASSERT_TRUE(idle());
    EXPECT_TRUE(account().isLoginForm());
    EXPECT_EQ(account().nickL()->text(), "昵称：" + user.nickname);
    EXPECT_EQ(account().accountL()->text(), "帐号：" + StorageTools::stringForKey("userid").value_or("?"));
    EXPECT_FALSE(before->superviewPtr());
}

TEST_F(SettingViewControllerTest, AConnectionMadeInTheSharePanelLightsTheAccountPanelsPicture) {
    logInUser();
    openPage();
    ASSERT_TRUE(account().isLoginForm());
    ASSERT_EQ(picture(*account().renrenBtn()), "icon_renren_off");
    // Sharing the app to Renren connects first; the panel tells the page when it composes.
    tap(*account().renrenBtn());
    answer();
    answer();
    ASSERT_TRUE(kit::RenrenClient::shared().isSessionValid());
    EXPECT_EQ(picture(*account().renrenBtn()), "icon_renren_on");
    EXPECT_EQ(picture(*account().sinaBtn()), "icon_sina_off");
}

TEST_F(SettingViewControllerTest, TheDisclaimerOverAHalfBlackBackdrop) {
    openPage();
    tap(*page->aboutBtn());
    // Without network the about panel says so and nothing is shown or sent.
    setReachability(0);
    tap(*page->aboutV()->explainBtn());
    EXPECT_EQ(toastText(), "没有检测到您的网络，请联网后重试");
    EXPECT_FALSE(page->agrementView());
    setReachability(2);
    clearToasts();

    tap(*page->aboutV()->explainBtn());
    ASSERT_TRUE(page->agrementView());
    EXPECT_EQ(page->agrementView()->superviewPtr(), page->view().get());
    EXPECT_EQ(page->agrementView()->frame(), (Rect{195, 81, 633, 605}));
    EXPECT_EQ(page->mzsmBackdrop()->frame(), (Rect{0, 0, 1024, 788}));
    EXPECT_EQ(page->mzsmBackdrop()->backgroundColor(), Color::black().withAlpha(0.5));
    // The text is awaited as well as the end of loading, since a web view that has not yet begun
    // also counts as not loading.
    ASSERT_TRUE(until([&] { return !page->webV()->isLoading() && !page->webV()->pageText().empty(); }));
    EXPECT_NE(page->webV()->pageText().find("QeluLyrio 免责声明"), std::string::npos);
    EXPECT_EQ(page->webV()->pageText().find("scripts never run"), std::string::npos);
    const auto sent = server_->requests("/info/mvnrxy.html");
    // Exactly one request also proves that the earlier tap without network sent nothing.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].queryValue("client_info"), qelu::Tools::getClientInfo());

    tap(*page->cancelBtn());
    // The page still holds both views after closing them, so the test asks whether they have a
    // superview and not whether they exist.
    EXPECT_FALSE(page->agrementView()->superviewPtr());
    EXPECT_FALSE(page->mzsmBackdrop()->superviewPtr());
}

TEST_F(SettingViewControllerTest, NothingReachesThePageOnceItIsClosed) {
    kit::Config::current().root()["bundle"]["build"] = "1.2.0";
    StorageTools::saveValueWithKey("switch_reccommend", kit::Value("YES"));
    openPage();
    // The wall loading, an update check in flight (its notice covers the page, so the page is
    // closed from the code, as a menu would): back.
    tap(*page->recommendBtn());
    ASSERT_TRUE(page->wallView()->isTimerRunning());
    newest("121");
    server_->holdAnswers("get_version");
    tap(*page->updateBtn());
    ASSERT_TRUE(until([&] { return !server_->requestsOfType("get_version").empty(); }));
    page->back();
    env_->advance(1);
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_FALSE(page->wallView()->isTimerRunning());
    server_->releaseAnswers();
    ASSERT_TRUE(idle());
    env_->advance(45);
    // The check's own notice may still be among the boxes, so the test looks for the dialog's tag
    // and does not ask for an empty list.
    for (const auto& box : boxes())
        EXPECT_NE(box->tagAlert(), AppUpdateTools::kUpdateTag) << "no update dialog on a closed page";
    EXPECT_EQ(toastText(), "");

    // The page goes as soon as nobody holds it, and with it the notice's delayed dismissal.
    std::weak_ptr<SettingViewController> weak = page;
    page.reset();
    EXPECT_TRUE(weak.expired());
    // Runs the clock on with the page destroyed, past the notice's delayed dismissal, which must
    // not reach for the page.
    env_->advance(5);
}

} // namespace
} // namespace settings_test
