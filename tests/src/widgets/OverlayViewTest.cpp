/*
 * Covers three helpers: the full-screen overlay that carries a popup, the placeholder for empty
 * content, and the factory functions for simple controls. The overlay is driven through static
 * calls: showWith adds one to the host view, and dismiss finds the oldest one there by its tag and
 * removes it. The tests therefore look overlays up the same way, through overlays(), instead of
 * keeping their own list. Touches on the overlay outside the popup's controls also dismiss it. The
 * last two tests check when a target's lifetime decides whether an action runs, and how colour
 * pictures are shared by key.
 */
#include "WidgetTestSupport.h"

#include "src/widgets/ControlsUtil.h"
#include "src/widgets/NoContentView.h"
#include "src/widgets/OverlayView.h"

#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"

using namespace kit::ui;
using qelu::ControlsUtil;
using qelu::NoContentView;
using qelu::OverlayView;

namespace {

class OverlayViewTest : public qelu::testing::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        install(std::make_shared<ViewController>());
    }
    // The overlays in the host, oldest first.
    [[nodiscard]] std::vector<std::shared_ptr<View>> overlays() const {
        std::vector<std::shared_ptr<View>> out;
        // Looks at direct children alone. Views are added at the end, so the order found is the
        // order shown.
        for (auto& v : screen()->subviews())
            if (v->tag() == OverlayView::kTag) out.push_back(v);
        return out;
    }
    // A popup with a button in it, placed where the caller wants it.
    struct Popup {
        std::shared_ptr<View> view;
        std::shared_ptr<Button> button;
        int taps = 0;
    };
    // Returns the popup with its counter, so a test that keeps the result can see presses. The
    // button's centre lies at (370, 376) on a screen that starts at the origin.
    std::shared_ptr<Popup> makePopup() {
        auto p = std::make_shared<Popup>();
        p->view = std::make_shared<View>(Rect{300, 231, 424, 200});
        p->button = Button::buttonWithType(ButtonType::Custom);
        p->button->setFrame({20, 120, 100, 50});
        // The popup owns the button and the button owns its action. Capturing the shared_ptr would
        // close that circle and none of them would ever be freed.
        std::weak_ptr<Popup> weak = p;
        p->button->addAction(ControlEventTouchUpInside, [weak](Control&, const Touch*) {
            if (auto popup = weak.lock()) ++popup->taps;
        });
        p->view->addSubview(p->button);
        return p;
    }
};

TEST_F(OverlayViewTest, ShowCoversTheHostAboveItsChildrenAndKeepsThePopupWhereItWasPut) {
    auto below = std::make_shared<View>(Rect{0, 0, 100, 100});
    screen()->addSubview(below);
    // One popup serves all three rounds, so each show has to move it out of the previous round's
    // overlay.
    auto popup = makePopup();
    auto background = std::make_shared<View>(Rect{0, 0, 50, 50});
    struct Case {
        const char* name;
        // Wrapped in a function so that an overlay appears when its round runs. Calling showWith
        // while building the table would put up all three at once.
        std::function<std::shared_ptr<OverlayView>()> show;
        Color color;
        bool withBackground;
    };
    // The alpha is written 146.0 / 255, about 0.57, because the integer division 146 / 255 would
    // give 0 and a clear overlay.
    const Case cases[] = {
        {"clear", [&] { return OverlayView::showWith(popup->view); }, Color::clear(), false},
        {"colour", [&] { return OverlayView::showWith(popup->view, Color::rgb255(0, 0, 0, 146.0 / 255)); },
         Color::rgb255(0, 0, 0, 146.0 / 255), false},
        {"background view", [&] { return OverlayView::showWith(popup->view, background); }, Color::clear(),
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto overlay = c.show();
        ASSERT_EQ(overlays().size(), 1u);
        EXPECT_EQ(overlays().front(), overlay);
        EXPECT_EQ(screen()->subviews().back(), overlay) << "on top of the host's children";
        // Written as a number on purpose of the check: overlays() follows kTag, so a changed
        // constant would go unnoticed without it.
        EXPECT_EQ(overlay->tag(), 81610027);
        EXPECT_EQ(overlay->frame(), screen()->bounds());
        EXPECT_EQ(overlay->backgroundColor(), c.color);
        EXPECT_EQ(overlay->subviews().back(), popup->view);
        // The overlay fills the screen but must not move or resize the popup.
        EXPECT_EQ(popup->view->frame(), Rect(300, 231, 424, 200));
        if (c.withBackground) {
            // The background lies under the popup and has interaction switched off, so it does not
            // take touches meant for the overlay.
            ASSERT_EQ(overlay->subviews().size(), 2u);
            EXPECT_EQ(overlay->subviews().front(), background);
            EXPECT_FALSE(background->isUserInteractionEnabled());
        }
        OverlayView::dismiss();
        EXPECT_TRUE(overlays().empty());
        // The overlay was taken off the screen as a whole, with its popup still inside. The local
        // shared_ptr keeps it alive for this check.
        EXPECT_EQ(popup->view->superview(), overlay) << "the popup goes with its overlay";
    }
}

TEST_F(OverlayViewTest, ATouchDownOutsideThePopupsControlsRemovesOverlayAndPopupWithoutAWord) {
    auto popup = makePopup();
    OverlayView::showWith(popup->view, Color::rgb255(0, 0, 0, 0.5));
    // The popup's own control takes its touch.
    tap(*popup->button);
    EXPECT_EQ(popup->taps, 1);
    ASSERT_EQ(overlays().size(), 1u);
    // A touch on the overlay itself: gone at touch-down, before the finger lifts.
    touches.down(100, 100);
    // Checked between down and up, because a dismissal on release would pass a plain tap as well.
    EXPECT_TRUE(overlays().empty());
    EXPECT_EQ(popup->view->window(), nullptr);
    touches.up(100, 100);
    // The finger lifts after the overlay has gone, and this must not count as a press on the
    // popup's button.
    EXPECT_EQ(popup->taps, 1);
    // What lay under the overlay gets touches again.
    auto under = Button::buttonWithType(ButtonType::Custom);
    // Spans 80 to 120 both ways, so the tap at (100, 100) hits its centre, the same point that
    // dismissed the overlay.
    under->setFrame({80, 80, 40, 40});
    int underTaps = 0;
    under->addAction(ControlEventTouchUpInside, [&](Control&, const Touch*) { ++underTaps; });
    screen()->addSubview(under);
    touches.tap(100, 100);
    EXPECT_EQ(underTaps, 1);
}

TEST_F(OverlayViewTest, DismissRemovesTheOldestAndDoesNothingWithoutOverlayOrHost) {
    OverlayView::dismiss(); // none shown
    EXPECT_TRUE(overlays().empty());
    // The Popup struct dies at the end of this statement, while its view lives on as a child of
    // the overlay. The button's weak capture allows for that.
    auto first = OverlayView::showWith(makePopup()->view);
    auto second = OverlayView::showWith(makePopup()->view);
    OverlayView::dismiss();
    ASSERT_EQ(overlays().size(), 1u);
    // With two shown, the one left is the newer, so dismiss goes by age and not by what is on top.
    EXPECT_EQ(overlays().front(), second);
    // A touch on the newer one removes the first found from the host: that one.
    touches.tap(10, 10);
    EXPECT_TRUE(overlays().empty());

    // No host: no key window's first subview.
    window->setRootViewController(nullptr);
    // Confirms the precondition: without a root controller the window has no first subview to act
    // as host.
    ASSERT_EQ(OverlayView::host(), nullptr);
    // An overlay is still returned, with an empty frame and no parent, so the caller gets an
    // object even when nothing is shown.
    auto loose = OverlayView::showWith(makePopup()->view);
    EXPECT_EQ(loose->frame(), Rect());
    EXPECT_EQ(loose->superview(), nullptr);
    OverlayView::dismiss();
}

TEST_F(OverlayViewTest, NoContentViewIsItsOwnSizeAndRefreshesWhileItsTargetLives) {
    // Only its lifetime matters: the placeholder watches this object and calls the action while it
    // exists. The value is never used.
    auto target = std::make_shared<int>(0);
    int refreshes = 0;
    auto placeholder = NoContentView::noContentViewWithTarget(target, [&] { ++refreshes; });
    // Much larger than the placeholder, to show that it keeps its own 237 by 253 and does not
    // stretch to its parent.
    auto host = std::make_shared<View>(Rect{0, 0, 912, 592});
    screen()->addSubview(host);
    host->addSubview(placeholder);
    EXPECT_EQ(placeholder->frame(), Rect(0, 0, 237, 253));
    EXPECT_EQ(placeholder->backgroundColor(), Color::clear());
    ASSERT_EQ(placeholder->subviews().size(), 2u);
    EXPECT_EQ(placeholder->subviews()[0], placeholder->imageView());
    const auto picture = placeholder->imageView()->image();
    ASSERT_TRUE(picture);
    EXPECT_FALSE(picture->isPlaceholder());
    const Rect pic = placeholder->imageView()->frame();
    EXPECT_DOUBLE_EQ(pic.y(), 0);
    // The picture is centred across the width, at 237 / 2 = 118.5, whatever its own width is.
    EXPECT_DOUBLE_EQ(pic.x() + pic.width() / 2, 237.0 / 2);
    // The button ends at 202 + 57 = 259, 6 past the view's height of 253. Its centre at 230.5 is
    // inside, so the taps below land.
    EXPECT_EQ(placeholder->refreshButton()->frame(), Rect(0, 202, 237, 57));
    EXPECT_EQ(imageName(*placeholder->refreshButton(), ControlStateNormal), "no-network_btn_refresh_normal");
    EXPECT_EQ(imageName(*placeholder->refreshButton(), ControlStateHighlighted),
              "no-network_btn_refresh_pressed");
    tap(*placeholder->refreshButton());
    EXPECT_EQ(refreshes, 1);
    // The test held the sole owner, so the target is now gone. The button stays tappable but the
    // count must not move.
    target.reset();
    tap(*placeholder->refreshButton());
    EXPECT_EQ(refreshes, 1);
}

TEST_F(OverlayViewTest, ControlsUtilMakesTheControlsAndKeepsColourPicturesByKey) {
    auto view = ControlsUtil::viewWithFrame({1, 2, 3, 4}, Color::redColor());
    EXPECT_EQ(view->frame(), Rect(1, 2, 3, 4));
    EXPECT_EQ(view->backgroundColor(), Color::redColor());
    auto label = ControlsUtil::labelWithFrame({0, 0, 200, 20}, "歌名", Color::whiteColor(),
                                              Font::systemFont(15), Color::clear());
    EXPECT_EQ(label->text(), "歌名");
    EXPECT_EQ(label->textColor(), Color::whiteColor());
    EXPECT_DOUBLE_EQ(label->font().pointSize(), 15);

    // Buttons: wired to touch-up-inside only when a target is given.
    auto owner = std::make_shared<int>(0);
    int taps = 0;
    // The same action goes to both buttons, so the total tells whether the one without a target
    // was wired as well.
    auto count = [&](Control&, const Touch*) { ++taps; };
    auto titled =
        ControlsUtil::buttonWithFrameTitle({10, 10, 100, 40}, "删除", Font::systemFont(14),
                                           Color::whiteColor(), Image::named("prompt-box_btn_sure_normal"),
                                           Image::named("prompt-box_btn_sure_pressed"), owner, count);
    auto pictured =
        ControlsUtil::buttonWithFrameImage({10, 60, 40, 40}, Image::named("prompt-box_btn_cancel_normal"),
                                           Image::named("prompt-box_btn_cancel_pressed"), {}, count);
    EXPECT_EQ(titled->titleForState(ControlStateNormal), "删除");
    // The titled button carries its pictures as backgrounds, behind the text, and the pictured one
    // as foreground images.
    EXPECT_EQ(imageName(*titled, ControlStateHighlighted, true), "prompt-box_btn_sure_pressed");
    EXPECT_EQ(imageName(*pictured, ControlStateNormal), "prompt-box_btn_cancel_normal");
    EXPECT_EQ(pictured->backgroundColor(), Color::clear());
    EXPECT_EQ(titled->actionCount(ControlEventTouchUpInside), 1u);
    // Counted over all events: the empty target leaves the action unattached, instead of attaching
    // one that does nothing.
    EXPECT_EQ(pictured->actionCount(), 0u);
    screen()->addSubview(titled);
    screen()->addSubview(pictured);
    // The buttons cover y 10 to 50 and 60 to 100, so they don't overlap and each tap reaches its
    // own. One count from two taps is the wired button's.
    tap(*titled);
    tap(*pictured);
    EXPECT_EQ(taps, 1);

    // One picture per key, whatever colour comes later; none kept without a key.
    auto red = ControlsUtil::imageFromColor(Color::redColor(), "bar");
    // The key decides, not the colour: asking for black under "bar" returns the red picture made
    // first. A caller that needs another colour must use another key.
    EXPECT_EQ(ControlsUtil::imageFromColor(Color::black(), "bar"), red);
    EXPECT_EQ(red->size(), Size(1, 1));
    auto a = ControlsUtil::imageFromColor(Color::redColor());
    auto b = ControlsUtil::imageFromColor(Color::redColor());
    // Compares pointers: two calls without a key give separate pictures even for equal colours,
    // and neither is the one stored under "bar".
    EXPECT_NE(a, b);
    EXPECT_NE(a, red);
}

} // namespace
