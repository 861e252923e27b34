/*
 * Exercises the modal alert through a real window: each test shows a dialog with showWithMessage,
 * presses its buttons with simulated touches and reads back what the delegate heard. The fixture
 * installs a plain view controller, so screen() has a view for dialogs to be added to. A shared
 * Recorder collects one Answer per callback, and the tests compare it with the button pressed, the
 * tag and the payload. Frames are given in the dialog's own coordinates, which are 360 wide. A
 * press must both report and take the dialog off the screen, so the tests check the answer and the
 * superview together.
 */
#include "WidgetTestSupport.h"

#include "src/widgets/MVAlertView.h"

#include "kit/ui/Font.h"
#include "kit/ui/Label.h"

#include <vector>

using namespace kit::ui;
using qelu::MVAlertView;

namespace {

// What one callback delivered, held by value so that it can be checked after the dialog has
// closed.
struct Answer {
    int index;
    int tag;
    kit::Value obj;
};

class Recorder : public qelu::MVAlertViewDelegate {
public:
    void alertView(MVAlertView& alert, int buttonIndex) override {
        // Tag and payload are read from the alert during the callback, which also shows that they
        // are still set when the delegate is told.
        answers.push_back({buttonIndex, alert.tag(), alert.obj()});
    }
    std::vector<Answer> answers;
};

// Overrides nothing, yet can be created, so alertView must have a default body in the delegate
// class. It stands for a delegate that ignores the answer.
class Silent : public qelu::MVAlertViewDelegate {};

class MVAlertViewTest : public qelu::testing::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        install(std::make_shared<ViewController>());
    }
    // The fixture holds the strong reference here. The alert does not keep its delegate alive, so
    // a recorder created inline in a call would be gone before the press.
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

TEST_F(MVAlertViewTest, EachStyleShowsItsButtonsAndReportsTheOnePressed) {
    struct Case {
        int style;
        Rect cancel;
        std::string cancelNormal, cancelPressed;
        // A hidden confirm button still has its frame and pictures checked, so the layout below is
        // filled in for the cancel-only style too.
        bool confirmShown;
        Rect confirm;
        std::string confirmNormal, confirmPressed;
    };
    // With one button the cancel is centred: (360 - 81) / 2 = 139.5. With two buttons of the same
    // size it moves to 57 and the confirm button starts at 221.
    const Case cases[] = {
        {qelu::MVAlertStyleContinuePlay,
         {40, 136, 116, 42},
         "prompt-box_btn_quitplay_normal",
         "prompt-box_btn_quitplay_pressed",
         true,
         {204, 136, 116, 42},
         "promptcontinueplay",
         "promptcontinueplay"},
        {qelu::MVAlertStyleConfirm,
         {57, 136, 81, 42},
         "prompt-box_btn_cancel_normal",
         "prompt-box_btn_cancel_pressed",
         true,
         {221, 136, 81, 42},
         "prompt-box_btn_sure_normal",
         "prompt-box_btn_sure_pressed"},
        {qelu::MVAlertStyleCancelOnly,
         {139.5, 136, 81, 42},
         "prompt-box_btn_cancel_normal",
         "prompt-box_btn_cancel_pressed",
         false,
         {221, 136, 81, 42},
         "prompt-box_btn_sure_normal",
         "prompt-box_btn_sure_pressed"},
    };
    for (const auto& c : cases) {
        for (int press : {0, 1}) {
            // A hidden button can't be pressed, so the cancel-only style runs once and the other
            // two run twice, which makes five dialogs in all.
            if (press == 1 && !c.confirmShown) continue;
            SCOPED_TRACE("style " + std::to_string(c.style) + " press " + std::to_string(press));
            // The recorder is shared by all rounds. Without this the size check after the press
            // would also count earlier answers.
            recorder->answers.clear();
            auto alert =
                MVAlertView::showWithMessage("确定删除吗？", c.style, recorder, 42, kit::Value("payload"));
            // The dialog goes on top of the screen's other children. This stops the test at once
            // if it was not added, since the taps below would then hit nothing.
            ASSERT_EQ(screen()->subviews().back(), alert);
            EXPECT_EQ(alert->tag(), 42);
            EXPECT_EQ(alert->textLabel()->text(), "确定删除吗？");
            EXPECT_EQ(alert->cancelButton()->frame(), c.cancel);
            EXPECT_EQ(imageName(*alert->cancelButton(), ControlStateNormal), c.cancelNormal);
            EXPECT_EQ(imageName(*alert->cancelButton(), ControlStateHighlighted), c.cancelPressed);
            EXPECT_EQ(alert->confirmButton()->isHidden(), !c.confirmShown);
            EXPECT_EQ(alert->confirmButton()->frame(), c.confirm);
            EXPECT_EQ(imageName(*alert->confirmButton(), ControlStateNormal), c.confirmNormal);
            EXPECT_EQ(imageName(*alert->confirmButton(), ControlStateHighlighted), c.confirmPressed);

            // The press value doubles as the index expected in the answer: 0 for cancel, 1 for
            // confirm.
            tap(press == 0 ? *alert->cancelButton() : *alert->confirmButton());
            ASSERT_EQ(recorder->answers.size(), 1u);
            EXPECT_EQ(recorder->answers[0].index, press);
            EXPECT_EQ(recorder->answers[0].tag, 42);
            EXPECT_EQ(recorder->answers[0].obj, kit::Value("payload"));
            // The local shared_ptr keeps the alert alive after it leaves the screen, so its
            // superview can still be read.
            EXPECT_EQ(alert->superview(), nullptr);
        }
    }
    EXPECT_EQ(screen()->subviews().size(), 0u);
}

// Leaving out the style gives the two-button confirm layout, and leaving out the payload gives a
// null value, not an empty string.
TEST_F(MVAlertViewTest, TheShortFormUsesTheConfirmStyle) {
    auto alert = MVAlertView::showWithMessage("继续？", recorder, 7);
    EXPECT_EQ(alert->cancelButton()->frame(), Rect(57, 136, 81, 42));
    EXPECT_EQ(alert->confirmButton()->frame(), Rect(221, 136, 81, 42));
    EXPECT_FALSE(alert->confirmButton()->isHidden());
    EXPECT_TRUE(alert->obj().isNull());
}

// One line uses a fixed label of 290 by 30 at x 35, which is (360 - 290) / 2. Taller text takes
// its measured size, limited to 290 by 150, and is centred again from the measured width.
TEST_F(MVAlertViewTest, AMultiLineMessageGrowsToItsMeasuredSizeAndStaysCentred) {
    const std::string shortText = "确定删除吗？";
    const std::string longText =
        "当前处于非WiFi网络环境，继续播放将使用您的移动数据流量，可能产生额外的费用，是否继续播放这个视频？"
        "当前处于非WiFi网络环境，继续播放将使用您的移动数据流量。";
    // A run without spaces offers no word break, so it fits the width by character wrapping alone,
    // and it is long enough to press against the height limit.
    const std::string hugeText(2000, 'W');

    auto one = MVAlertView::showWithMessage(shortText, recorder, 1);
    EXPECT_EQ(one->textLabel()->frame(), Rect(35, 28, 290, 30));
    EXPECT_EQ(one->textLabel()->numberOfLines(), 1);

    for (const auto& text : {longText, hugeText}) {
        auto alert = MVAlertView::showWithMessage(text, recorder, 2);
        const Label& label = *alert->textLabel();
        // Measured with the label's own font and the same limits and wrapping, so the expected
        // size follows the font in use instead of being a fixed number.
        Size measured = sizeOfText(text, label.font(), {290, 150}, LineBreakMode::CharWrap);
        // Guards the case itself: text that fitted in 30 would take the one-line path and the
        // checks below would mean nothing.
        ASSERT_GT(measured.height, 30);
        EXPECT_LE(label.frame().width(), 290);
        EXPECT_LE(label.frame().height(), 150);
        EXPECT_EQ(label.frame().size, measured);
        EXPECT_EQ(label.frame().y(), 28);
        // The top edge stays at 28 and only x follows the width: a measured width of 280 would
        // give x = 40.
        EXPECT_DOUBLE_EQ(label.frame().x(), (360 - measured.width) / 2);
        EXPECT_EQ(label.numberOfLines(), 0);
        EXPECT_EQ(label.lineBreakMode(), LineBreakMode::CharWrap);
    }
}

TEST_F(MVAlertViewTest, TwoDialogsStackAndCloseIndependently) {
    auto first = MVAlertView::showWithMessage("第一个", recorder, 1);
    auto second = MVAlertView::showWithMessage("第二个", recorder, 2);
    ASSERT_EQ(screen()->subviews().size(), 2u);
    EXPECT_EQ(screen()->subviews()[0], first);
    EXPECT_EQ(screen()->subviews()[1], second);

    tap(*second->confirmButton()); // the same spot on the first is covered
    ASSERT_EQ(recorder->answers.size(), 1u);
    EXPECT_EQ(recorder->answers[0].tag, 2);
    // Closing the second dialog must leave the first attached and unanswered. Its cancel button
    // can be reached now that nothing lies over it.
    EXPECT_EQ(first->superview(), screen());
    tap(*first->cancelButton());
    ASSERT_EQ(recorder->answers.size(), 2u);
    EXPECT_EQ(recorder->answers[1].tag, 1);
    EXPECT_EQ(recorder->answers[1].index, 0);
    EXPECT_TRUE(screen()->subviews().empty());
}

TEST_F(MVAlertViewTest, TheDialogCoversThePageAndClosesWithoutADelegate) {
    int pageTaps = 0;
    // Covers the point (100, 100) that is tapped below, once under a dialog and once after both
    // have closed.
    auto pageButton = std::make_shared<Button>(Rect(0, 0, 200, 200));
    pageButton->addAction(ControlEventTouchUpInside, [&](Control&, const Touch*) { ++pageTaps; });
    screen()->addSubview(pageButton);

    // A delegate that went away while the dialog was up, and one that doesn't answer.
    auto gone = std::make_shared<Recorder>();
    auto a = MVAlertView::showWithMessage("a", gone, 1);
    // Drops the last strong reference while the dialog is up. The null delegate below shows that
    // the dialog held it weakly.
    gone.reset();
    touches.tap(100, 100);
    EXPECT_EQ(pageTaps, 0);
    EXPECT_EQ(a->delegate(), nullptr);
    tap(*a->confirmButton());
    EXPECT_EQ(a->superview(), nullptr);

    auto silent = std::make_shared<Silent>();
    auto b = MVAlertView::showWithMessage("b", silent, 1);
    tap(*b->cancelButton());
    EXPECT_EQ(b->superview(), nullptr);

    // The same tap that the dialog blocked now reaches the page, so neither closed dialog left
    // anything behind that takes touches.
    touches.tap(100, 100);
    EXPECT_EQ(pageTaps, 1);
}

TEST_F(MVAlertViewTest, NoScreenMeansNothingShown) {
    // A window without a root controller has no subview to show on. Making it key puts it in the
    // place where the dialog looks for its screen.
    auto bare = std::make_shared<Window>();
    bare->makeKeyAndVisible();
    auto alert = MVAlertView::showWithMessage("x", recorder, 1);
    // The call still returns an alert, so callers may use the result without a null check, but it
    // is attached to nothing.
    EXPECT_EQ(alert->superview(), nullptr);
    // Makes the fixture's window key again before the bare one goes out of scope.
    window->makeKeyAndVisible();
}

} // namespace
