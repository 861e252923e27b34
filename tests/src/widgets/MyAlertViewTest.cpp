/*
 * Checks the alert box that is shown inside a controller's own view, with a dimming backdrop under
 * it. Each test calls initUIWithMsg on a receiver made by fromInterface and then follows the host
 * view's list of subviews, where every shown box adds two entries: backdrop first, box second. The
 * host is both the controller that shows the box and the delegate that records clicks. A page
 * button under everything counts the touches that get through, so the tests can tell a blocked
 * page from a free one. Closing must remove box and backdrop together, whether by a button or by
 * dismiss().
 */
#include "WidgetTestSupport.h"

#include "src/widgets/MyAlertView.h"

#include "kit/ui/Label.h"

#include <vector>

using namespace kit::ui;
using qelu::MyAlertView;

namespace {

// Plays both parts that initUIWithMsg needs from its owner: the controller whose view receives the
// box and the delegate that is told of clicks.
class HostController : public ViewController, public qelu::MyAlertDelegate {
public:
    void clickAlert(MyAlertView& box, int type) override { clicks.push_back({box.tagAlert(), type}); }
    std::vector<std::pair<int, int>> clicks; // (tag, type)
};

class MyAlertViewTest : public qelu::testing::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        host = std::make_shared<HostController>();
        install(host);
        // Fills the whole page and is the host view's one child at the start. The subview counts
        // below build on that: 1 with no box, 3 with one, 5 with two.
        pageButton = std::make_shared<Button>(Rect(0, 0, 1024, 768));
        pageButton->addAction(ControlEventTouchUpInside, [this](Control&, const Touch*) { ++pageTaps; });
        host->view()->addSubview(pageButton);
    }
    // The strong reference that keeps the host alive, since a box does not own its delegate.
    std::shared_ptr<HostController> host;
    std::shared_ptr<Button> pageButton;
    int pageTaps = 0;
};

TEST_F(MyAlertViewTest, EachTypeShowsItsButtonsOverABackdropAndReportsTheClick) {
    struct Case {
        int type;
        // When this is false the other button is hidden, but its frame and pictures keep the
        // values given and are still checked.
        bool otherShown;
        Rect other;
        std::string otherNormal, otherPressed;
        Rect cancel;
        std::string cancelNormal, cancelPressed;
    };
    const Case cases[] = {
        {qelu::MyAlertTypeConfirm,
         true,
         {55, 136, 81, 42},
         "prompt-box_btn_sure_normal",
         "prompt-box_btn_sure_pressed",
         {220, 136, 81, 42},
         "prompt-box_btn_cancel_normal",
         "prompt-box_btn_cancel_pressed"},
        {qelu::MyAlertTypeNotice,
         false,
         {55, 136, 81, 42},
         "prompt-box_btn_sure_normal",
         "prompt-box_btn_sure_pressed",
         {140, 136, 81, 42},
         "prompt-box_btn_cancel_normal",
         "prompt-box_btn_cancel_pressed"},
        {qelu::MyAlertTypeRate,
         true,
         {35, 136, 130, 42},
         "prompt-box_btn_like_normal",
         "prompt-box_btn_like_pressed",
         {190, 136, 130, 42},
         "prompt-box_btn_refuse_normal",
         "prompt-box_btn_refuse_pressed"},
        {qelu::MyAlertTypeUpdate,
         true,
         {55, 136, 81, 42},
         "prompt-box_btn_updates_normal",
         "prompt-box_btn_updates_pressed",
         {220, 136, 81, 42},
         "prompt-box_btn_cancel_normal",
         "prompt-box_btn_cancel_pressed"},
    };
    const std::string message = "如果您喜欢我们的产品，请给个好评吧";
    for (const auto& c : cases) {
        for (int click : {qelu::MyAlertClickCancel, qelu::MyAlertClickOther}) {
            // The notice type has no other button to press, so it runs once and the remaining
            // three types run twice: seven boxes in all.
            if (click == qelu::MyAlertClickOther && !c.otherShown) continue;
            SCOPED_TRACE("type " + std::to_string(c.type) + " click " + std::to_string(click));
            host->clicks.clear();
            auto receiver = MyAlertView::fromInterface();
            // A notice is shown as the receiver itself, so its delegate is set on the receiver
            // beforehand. The other types get theirs from the controller passed in.
            if (c.type == qelu::MyAlertTypeNotice) receiver->setMyAlertDelegate(host);
            auto box = receiver->initUIWithMsg(message, host, 1003, c.type);
            ASSERT_TRUE(box);
            // True for a notice alone: the other types return a new box and leave the receiver off
            // the screen.
            EXPECT_EQ(box == receiver, c.type == qelu::MyAlertTypeNotice);
            // The cast gives both sides the same pointer type, that of the delegate base of the
            // host.
            EXPECT_EQ(box->myAlertDelegate(), std::static_pointer_cast<qelu::MyAlertDelegate>(host));
            EXPECT_EQ(box->tagAlert(), 1003);

            // Backdrop right below the box, both on top of the host's view.
            const auto& subviews = host->view()->subviews();
            // Page, backdrop and box make three. The check must stop the test here, because the
            // size() - 2 index below relies on it.
            ASSERT_GE(subviews.size(), 3u);
            EXPECT_EQ(subviews.back(), box);
            ASSERT_EQ(subviews[subviews.size() - 2], box->backView());
            EXPECT_EQ(box->backView()->frame(), Rect(0, 0, 1024, 788));
            EXPECT_EQ(box->backView()->backgroundColor(), Color::black().withAlpha(0.5));
            // Worked out from the centre (512, 374) and the size 360 by 200, so the box spans x
            // 332 to 692 and y 274 to 474.
            EXPECT_EQ(box->frame(), Rect(512 - 180, 374 - 100, 360, 200));
            EXPECT_EQ(box->center(), Point(512, 374));

            EXPECT_EQ(box->msgL()->text(), message);
            EXPECT_EQ(box->msgL()->font().fontName(), "STHeitiJ-Medium");
            EXPECT_EQ(box->msgL()->font().pointSize(), 20);
            EXPECT_EQ(box->otherBtn()->isHidden(), !c.otherShown);
            EXPECT_EQ(box->otherBtn()->frame(), c.other);
            // The last argument asks for the background picture: this box draws its buttons that
            // way, while MVAlertView uses the foreground image.
            EXPECT_EQ(imageName(*box->otherBtn(), ControlStateNormal, true), c.otherNormal);
            EXPECT_EQ(imageName(*box->otherBtn(), ControlStateHighlighted, true), c.otherPressed);
            EXPECT_FALSE(box->cancelBtn()->isHidden());
            EXPECT_EQ(box->cancelBtn()->frame(), c.cancel);
            EXPECT_EQ(imageName(*box->cancelBtn(), ControlStateNormal, true), c.cancelNormal);
            EXPECT_EQ(imageName(*box->cancelBtn(), ControlStateHighlighted, true), c.cancelPressed);

            // The backdrop swallows touches everywhere off the box, also below the box's bottom.
            touches.tap(10, 10);
            touches.tap(900, 700);
            // Within the box's frame, 6 below its top edge and above the buttons, so the box
            // itself has to take this one.
            touches.tap(512, 280);
            EXPECT_EQ(pageTaps, 0);
            EXPECT_TRUE(host->clicks.empty());

            tap(click == qelu::MyAlertClickCancel ? *box->cancelBtn() : *box->otherBtn());
            ASSERT_EQ(host->clicks.size(), 1u);
            EXPECT_EQ(host->clicks[0], std::make_pair(1003, click));
            EXPECT_EQ(box->superview(), nullptr);
            // The box lets go of its backdrop on closing, so a later dismiss has nothing to remove
            // twice.
            EXPECT_EQ(box->backView(), nullptr);
            ASSERT_EQ(host->view()->subviews().size(), 1u); // only the page is left
            // The point the backdrop blocked before is free again, which shows that the closed box
            // left no invisible cover.
            touches.tap(10, 10);
            EXPECT_EQ(pageTaps, 1);
            // The fixture lives through the whole loop, so the next round's check for zero page
            // taps needs a fresh count.
            pageTaps = 0;
        }
    }
}

// One receiver can show several boxes of the types that create a new one, and each box brings its
// own backdrop.
TEST_F(MyAlertViewTest, TwoBoxesStackTheLaterOnTop) {
    auto owner = MyAlertView::fromInterface();
    auto first = owner->initUIWithMsg("第一个", host, 1001, qelu::MyAlertTypeConfirm);
    auto second = owner->initUIWithMsg("第二个", host, 1002, qelu::MyAlertTypeUpdate);
    const auto& subviews = host->view()->subviews();
    ASSERT_EQ(subviews.size(), 5u);
    EXPECT_EQ(subviews[1], first->backView());
    EXPECT_EQ(subviews[2], first);
    EXPECT_EQ(subviews[3], second->backView());
    EXPECT_EQ(subviews[4], second);
    EXPECT_EQ(owner->superview(), nullptr); // the receiver only stood in as the owner

    // The later box goes first because its backdrop covers the earlier one, whose cancel button
    // can be hit after this tap.
    tap(*second->otherBtn());
    tap(*first->cancelBtn());
    // Clicks arrive in the order of the taps, each with its own box's tag. The second number is 2
    // for the other button and 1 for cancel.
    EXPECT_EQ(host->clicks, (std::vector<std::pair<int, int>>{{1002, 2}, {1001, 1}}));
    EXPECT_EQ(host->view()->subviews().size(), 1u);
}

TEST_F(MyAlertViewTest, ANoticeShowsOnceAndDismissesFromCode) {
    auto notice = MyAlertView::fromInterface();
    notice->setMyAlertDelegate(host);
    EXPECT_EQ(notice->initUIWithMsg("检查更新中....", host, 1002, qelu::MyAlertTypeNotice), notice);
    // A receiver already on screen returns null instead of itself and adds no second backdrop, so
    // a caller must be ready for null here.
    EXPECT_EQ(notice->initUIWithMsg("检查更新中....", host, 1002, qelu::MyAlertTypeNotice), nullptr);
    EXPECT_EQ(host->view()->subviews().size(), 3u);

    // Closing from code removes both views as a button would, but tells the delegate nothing.
    notice->dismiss();
    EXPECT_EQ(host->view()->subviews().size(), 1u);
    EXPECT_TRUE(host->clicks.empty());
    notice->dismiss(); // nothing left to remove
    // A receiver that was never shown may be dismissed too.
    MyAlertView::fromInterface()->dismiss();
    EXPECT_EQ(host->view()->subviews().size(), 1u);
}

// Separates the controller's lifetime from its view's: the box stays in the view while its
// delegate is destroyed.
TEST_F(MyAlertViewTest, ABoxWhoseDelegateIsGoneStillCloses) {
    auto other = std::make_shared<HostController>();
    other->view()->setFrame({0, 0, 1024, 768});
    // The host's view now keeps the other view alive, and the box within it, after the controller
    // is released.
    host->view()->addSubview(other->view());
    auto box =
        MyAlertView::fromInterface()->initUIWithMsg("登录后才能添加", other, 1001, qelu::MyAlertTypeConfirm);
    std::weak_ptr<HostController> weakOther = other;
    other.reset(); // its view still holds the box; the controller is gone
    // Proves that neither the box nor the view holds the controller. If one did, the rest would
    // run with a live delegate and test nothing new.
    ASSERT_TRUE(weakOther.expired());
    EXPECT_EQ(box->myAlertDelegate(), nullptr);
    tap(*box->otherBtn());
    EXPECT_EQ(box->superview(), nullptr);
    EXPECT_EQ(box->backView(), nullptr);
    // The lost click must not be passed on to the controller around it.
    EXPECT_TRUE(host->clicks.empty());
}

} // namespace
