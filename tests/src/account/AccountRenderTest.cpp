// The sheet drawn headless as a person sees it: the login form asking for a captcha, the
// registration form with an error, and the terms page. QELU_ACCOUNT_SHOTS=<folder> keeps the
// pictures for a look.

#include "tests/src/account/AccountFixture.h"
#include "tests/support/InkHeight.h"

#include "kit/render/Painter.h"
#include "kit/ui/Animation.h"
#include "kit/ui/WebView.h"

#include <cstdlib>

namespace account_test {
namespace {

class AccountRenderTest : public AccountTest {
protected:
    std::string shot(const std::string& name) {
        const char* folder = std::getenv("QELU_ACCOUNT_SHOTS");
        const std::string path = (folder ? std::string(folder) : env_->home()) + "/" + name;
        kit::ui::TouchDriver::wait(2);
        std::string why;
        EXPECT_TRUE(kit::render::saveWindowPng(*window, path, 1, &why)) << why;
        return path;
    }
    // The colour at a point of the window as drawn.
    std::uint32_t pixel(double x, double y) {
        kit::render::Painter painter;
        painter.renderWindow(*window, true);
        return painter.frame().pixel(int(x), int(y));
    }
};

TEST_F(AccountRenderTest, TheLoginFormTheRegistrationFormAndTheTerms) {
    opener->view()->setBackgroundColor(kit::ui::Color::rgb255(38, 41, 48));
    needCaptchaFor(demoUser().username);
    StorageTools::saveValueWithKey("username", kit::Value(demoUser().username));
    open(AccountLogicView::kTypeLogin);
    ASSERT_TRUE(until([&] { return !login().verificationCodeView()->isHidden(); }));
    ASSERT_TRUE(until([&] { return login().verificationCode()->image() != nullptr; }));
    login().showErrorView(qelu::LoginView::kShowNormalError, kit::localizedString("loging_errornameorpsw"));
    shot("login.png");
    // The captcha picture stands where its row says, drawn (not the empty grey of its frame).
    const auto image = login().verificationCode()->convertPointTo({50, 22}, nullptr);
    EXPECT_NE(pixel(image.x, image.y), pixel(image.x, image.y + 60));
    // Its code reads as large as the text of the field it is typed into.
    {
        kit::render::Painter painter;
        painter.renderWindow(*window, true);
        auto inside = [](kit::ui::View& v) { return v.convertRectTo(v.bounds(), nullptr).insetBy(4, 4); };
        const int code = kit::ui::testing::inkHeight(painter.frame(), inside(*login().verificationCode()));
        const int field =
            kit::ui::testing::inkHeight(painter.frame(), inside(*login().verificationCodeTextField()));
        ASSERT_GT(field, 0);
        EXPECT_GE(code, 0.8 * field);
    }

    tap(*login().registerButton());
    reg().accountTextField()->setText("newcomer@qelulyrio.test");
    type(*reg().passwordTextField(), "abc");
    tap(*reg().nickTextField()); // the password ends editing: too short
    ASSERT_FALSE(reg().errorTipLabel(1)->isHidden());
    touches.tap(60, 400); // beside the form: the keyboard goes
    ASSERT_TRUE(until([&] { return reg().verificationCodeImageView()->image() != nullptr; }));
    shot("register.png");

    tap(*reg().agreementLinkButton());
    ASSERT_TRUE(until([&] { return !sheet->web()->isLoading() && !sheet->web()->pageText().empty(); }));
    EXPECT_EQ(sheet->agrementView()->superviewPtr(), opener->view().get());
    EXPECT_NE(sheet->web()->pageText().find("QeluLyrio 用户服务协议"), std::string::npos);
    EXPECT_EQ(sheet->web()->pageText().find("scripts never run"), std::string::npos);
    EXPECT_EQ(server_->requests("/info/mvfwtk.html").back().queryValue("client_info").value_or("").rfind("{", 0),
              0u);
    shot("agreement.png");
    tap(*sheet->agreementCloseButton());
    EXPECT_EQ(sheet->agrementView()->superviewPtr(), nullptr);
}

} // namespace
} // namespace account_test
