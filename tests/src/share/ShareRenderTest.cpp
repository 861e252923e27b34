// The panel drawn headless over a page, the way the settings page will host the app share:
// the compose view for Sina Weibo with the app's text, lifted by the keyboard while typing.
// QELU_SHOT_DIR=<folder> keeps the pictures for a look.

#include "tests/src/share/ShareFixture.h"

#include "kit/render/Painter.h"
#include "kit/ui/Keyboard.h"

#include <cstdlib>

namespace share_test {
namespace {

class ShareRenderTest : public ShareTest {
protected:
    void shot(const std::string& name) {
        const char* folder = std::getenv("QELU_SHOT_DIR");
        const std::string path = (folder ? std::string(folder) : env_->home()) + "/" + name;
        kit::ui::TouchDriver::wait(1);
        std::string why;
        EXPECT_TRUE(kit::render::saveWindowPng(*window, path, 1, &why)) << why;
    }
};

TEST_F(ShareRenderTest, TheAppShareComposeViewOverTheSettingsPage) {
    StorageTools::saveValueWithKey("user_hex", kit::Value("hex-of-a-site-user"));
    panel->showWithViewControllerWithType(opener, ShareView::kServiceSina);
    answer();
    ASSERT_TRUE(until([&] { return composing(); }));
    shot("settings-share-compose.png");
    const Point origin = panel->shareContentView()->convertPointTo({0, 0}, nullptr);
    EXPECT_EQ(origin.y, ShareView::kComposeY);

    // Typing: the keyboard lifts the compose view to 35, and it comes back after.
    typeText("好听");
    EXPECT_TRUE(Keyboard::shared().isVisible());
    EXPECT_EQ(panel->shareContentView()->frame().y(), ShareView::kComposeYWithKeyboard);
    shot("settings-share-typing.png");
    panel->shareViewContent()->resignFirstResponder();
    env_->settle();
    EXPECT_EQ(panel->shareContentView()->frame().y(), ShareView::kComposeY);
    // Closing stops following the keyboard.
    panel->setCurrentState(0);
    typeText("");
    Keyboard::shared().show();
    EXPECT_EQ(panel->shareContentView()->frame().y(), ShareView::kComposeY);
}

} // namespace
} // namespace share_test
