// The settings page drawn headless as a person sees it, one picture per panel and dialog.
// QELU_SETTINGS_SHOTS=<folder> keeps the pictures for a look.

#include "tests/src/settings/SettingsPageFixture.h"

#include "src/settings/UMGridView.h"

#include "kit/ui/WebView.h"

namespace settings_test {
namespace {

using SettingsRenderTest = SettingsPageTest;

// One long walk through the page in two passes, logged out and then logged in. Each picture
// follows from the steps before it, so a step moved or dropped changes the later shots too.
TEST_F(SettingsRenderTest, EveryPanelOfThePage) {
    StorageTools::saveValueWithKey("switch_reccommend", kit::Value("YES"));
    openPage();
    ASSERT_TRUE(idle());
    TouchDriver::wait(1);
    shot("settings-account-logged-out.png");

    tap(*page->sleepBtn());
    TouchDriver::wait(1);
    shot("settings-sleep-guide.png");
    tap(*page->guideIV());
    shot("settings-sleep.png");
    tap(*page->suggestBtn());
    TouchDriver::wait(1);
    shot("settings-feedback.png");
    tap(*page->aboutBtn());
    TouchDriver::wait(1);
    shot("settings-about.png");
    tap(*page->aboutV()->explainBtn());
    // A web view that has not begun its load is not loading either, so the text is awaited as
    // well.
    ASSERT_TRUE(until([&] { return !page->webV()->isLoading() && !page->webV()->pageText().empty(); }));
    TouchDriver::wait(1);
    shot("settings-disclaimer.png");
    tap(*page->cancelBtn());
    tap(*page->goodBtn());
    TouchDriver::wait(1);
    shot("settings-rating.png");
    tap(*page->recommendBtn());
    ASSERT_TRUE(until([&] { return !page->wallView()->isTimerRunning(); }));
    ASSERT_TRUE(idle());
    TouchDriver::wait(1);
    shot("settings-wall.png");
    // The version answer is held back so that it cannot replace the notice before the picture is
    // taken, and it is released before idle() waits again.
    server_->holdAnswers("get_version");
    tap(*page->updateBtn());
    TouchDriver::wait(1);
    shot("settings-update-notice.png");
    tap(*boxes().at(0)->cancelBtn());
    server_->releaseAnswers();
    ASSERT_TRUE(idle());
    closePage();

    // The login, the Sina account and the face address are stored before the page is opened a
    // second time.
    logInUser();
    connectSina();
    StorageTools::saveValueWithKey("ufaceurl", kit::Value(server_->baseUrl() + "/pic/1001.png"));
    openPage();
    ASSERT_TRUE(idle());
    TouchDriver::wait(1);
    shot("settings-account-logged-in.png");
    press(*account().sinaBtn(), 1.1);
    TouchDriver::wait(1);
    shot("settings-unbind-question.png");
    // Checked after the shot, so a picture is written even when the question is absent.
    ASSERT_TRUE(dialog());
}

} // namespace
} // namespace settings_test
