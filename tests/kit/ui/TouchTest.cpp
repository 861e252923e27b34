/*
 * Sends simulated touches through the window and checks who hears them: controls, gesture
 * recognisers or the view controller behind them. Most tests append a word to a log from each
 * action and compare the whole log, which checks order and absence as well as presence. Timed
 * gestures depend on the manual clock, so a press lasts exactly as long as the test advances it.
 * Views are added straight to the window or to a container at its origin, so their frames can be
 * read as touch coordinates.
 */
#include "tests/support/UiTestSupport.h"

#include "kit/ui/Button.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/ViewController.h"

using namespace kit::ui;
using kit::ui::testing::UiTest;

namespace {
// The action keeps a reference to the log but its own copy of the name, so the log must outlive
// the button.
std::shared_ptr<Button> makeButton(const Rect& f, std::vector<std::string>& log, const std::string& name) {
    auto b = std::make_shared<Button>(f);
    b->addAction(ControlEventTouchUpInside, [&log, name](Control&, const Touch*) { log.push_back(name); });
    return b;
}
} // namespace

class TouchTest : public UiTest {};

TEST_F(TouchTest, TapsReachTheTopmostVisibleInteractiveControl) {
    std::vector<std::string> log;
    auto container = std::make_shared<View>(Rect(0, 0, 600, 400));
    window->addSubview(container);
    // A covers 10 to 210 on both axes and B covers 100 to 300, so they share the square from 100
    // to 210.
    auto a = makeButton({10, 10, 200, 200}, log, "A");
    auto b = makeButton({100, 100, 200, 200}, log, "B"); // overlaps A, on top
    container->addSubview(a);
    container->addSubview(b);
    // Over A's upper-left corner: views that must let the touch fall through.
    auto hiddenCover = makeButton({0, 0, 90, 90}, log, "hidden");
    hiddenCover->setHidden(true);
    auto inertCover = std::make_shared<View>(Rect(0, 0, 90, 90));
    inertCover->setUserInteractionEnabled(false);
    // The child accepts touches itself; it is the parent's disabled interaction that must keep
    // them out.
    inertCover->addSubview(makeButton({0, 0, 90, 90}, log, "inert-child"));
    auto clearCover = makeButton({0, 0, 90, 90}, log, "transparent");
    clearCover->setAlpha(0);
    container->addSubview(hiddenCover);
    container->addSubview(inertCover);
    container->addSubview(clearCover);

    struct Case {
        Point p;
        const char* expected;
    } cases[] = {
        {{150, 150}, "B"},   // overlap: the later sibling wins
        {{50, 50}, "A"},     // covers hidden, non-interactive, transparent
        {{250, 250}, "B"},   // B alone
        {{500, 350}, nullptr}, // empty container
    };
    // A null expected name means that no action at all may run. The log is emptied per case so
    // that an earlier tap cannot satisfy a later one.
    for (const auto& c : cases) {
        log.clear();
        touches.tap(c.p.x, c.p.y);
        if (c.expected) {
            ASSERT_EQ(log.size(), 1u) << c.p.x << "," << c.p.y;
            EXPECT_EQ(log[0], c.expected);
        } else {
            EXPECT_TRUE(log.empty());
        }
    }
}

TEST_F(TouchTest, TouchUpOutsideDoesNotFireUpInside) {
    std::vector<std::string> log;
    auto b = std::make_shared<Button>(Rect(100, 100, 100, 50));
    window->addSubview(b);
    b->addAction(ControlEventTouchDown, [&](Control&, const Touch*) { log.push_back("down"); });
    b->addAction(ControlEventTouchUpInside, [&](Control&, const Touch*) { log.push_back("up-inside"); });
    b->addAction(ControlEventTouchUpOutside, [&](Control& c, const Touch*) {
        // The highlight state goes into the logged word, so a button still highlighted at this
        // moment would make the comparison below fail.
        log.push_back(c.isHighlighted() ? "up-outside-highlighted" : "up-outside");
    });
    b->addAction(ControlEventTouchDragOutside, [&](Control&, const Touch*) {
        // Several moves outside the button would log the same word, so repeats are folded into
        // one. Reading the last entry relies on the touch-down action having logged first.
        if (log.back() != "drag-outside") log.push_back("drag-outside");
    });
    touches.drag(150, 125, 400, 400, 0.3, 5);
    EXPECT_EQ(log, (std::vector<std::string>{"down", "drag-outside", "up-outside"}));
    EXPECT_FALSE(b->isHighlighted());
}

TEST_F(TouchTest, HighlightIsClearedBeforeActionsRun) {
    auto b = std::make_shared<Button>(Rect(0, 0, 100, 100));
    window->addSubview(b);
    // Starts as true, so the false expected below also proves that the action ran.
    bool highlightedInAction = true;
    b->addAction(ControlEventTouchUpInside, [&](Control& c, const Touch*) {
        highlightedInAction = c.isHighlighted();
        // What an action sets sticks.
        c.setHighlighted(true);
    });
    touches.tap(50, 50);
    EXPECT_FALSE(highlightedInAction);
    EXPECT_TRUE(b->isHighlighted());
}

TEST_F(TouchTest, SameTargetActionPairAddedTwiceFiresOnce) {
    auto owner = std::make_shared<int>(0);
    auto b = std::make_shared<Button>(Rect(0, 0, 100, 100));
    window->addSubview(b);
    int fired = 0;
    // Each pass makes a new closure, but the target and the action name are the same, and that
    // pair is what identifies the registration.
    for (int i = 0; i < 2; ++i)
        b->addTarget(owner, "pressed", [&](Control&, const Touch*) { ++fired; }, ControlEventTouchUpInside);
    touches.tap(10, 10);
    EXPECT_EQ(fired, 1);
    // This was the test's own reference to the target, so the count stays at 1 if the button does
    // not keep the target alive.
    owner.reset(); // a gone target hears nothing
    touches.tap(10, 10);
    EXPECT_EQ(fired, 1);
}

TEST_F(TouchTest, LongPressFiresAfterItsMinimumDurationOnTheClock) {
    auto v = std::make_shared<View>(Rect(0, 0, 300, 300));
    window->addSubview(v);
    auto lp = std::make_shared<LongPressGestureRecognizer>();
    lp->minimumPressDuration = 0.5;
    lp->allowableMovement = 0;
    std::vector<GestureState> states;
    lp->addAction([&](GestureRecognizer& r) { states.push_back(r.state()); });
    v->addGestureRecognizer(lp);

    touches.down(100, 100);
    // 0.49 seconds is just short of the 0.5 needed; the next advance brings the total to 0.51 and
    // the press begins without the finger moving.
    advance(0.49);
    EXPECT_TRUE(states.empty());
    advance(0.02);
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0], GestureState::Began);
    // The press has already begun, so moving 10 points reports a change although the allowable
    // movement is 0.
    touches.move(110, 100);
    touches.up(110, 100);
    EXPECT_EQ(states, (std::vector<GestureState>{GestureState::Began, GestureState::Changed, GestureState::Ended}));

    // Allowable movement 0: any movement before the duration fails the press.
    states.clear();
    settle();
    touches.down(100, 100);
    advance(0.1);
    // Half a point is enough to fail the press. The full second that follows shows that it does
    // not begin later either.
    touches.move(100.5, 100);
    advance(1.0);
    touches.up(100.5, 100);
    EXPECT_TRUE(states.empty());
}

TEST_F(TouchTest, RecognisedLongPressCancelsTheButtonBeneath) {
    std::vector<std::string> log;
    auto v = std::make_shared<View>(Rect(0, 0, 300, 300));
    window->addSubview(v);
    auto b = makeButton({50, 50, 100, 100}, log, "button");
    b->addAction(ControlEventTouchCancel, [&](Control&, const Touch*) { log.push_back("cancel"); });
    v->addSubview(b);
    auto lp = std::make_shared<LongPressGestureRecognizer>();
    lp->minimumPressDuration = 0.3;
    lp->addAction([&](GestureRecognizer& r) {
        // The action also runs for later states, so just the beginning is logged to keep one entry
        // per press.
        if (r.state() == GestureState::Began) log.push_back("press");
    });
    v->addGestureRecognizer(lp);
    // Held for 0.5 seconds against a minimum of 0.3. The button hears its cancel before the press
    // action runs, and lifting the finger then logs no "button".
    touches.press(100, 100, 0.5);
    EXPECT_EQ(log, (std::vector<std::string>{"cancel", "press"}));
    log.clear();
    touches.tap(100, 100); // a short tap still reaches the button
    EXPECT_EQ(log, (std::vector<std::string>{"button"}));
}

TEST_F(TouchTest, ButtonBeatsSuperviewTapRecogniserAndDelegateFilters) {
    struct Filter : GestureRecognizerDelegate {
        // Turns away touches on a view tagged 7, and touches without a view.
        bool gestureRecognizerShouldReceiveTouch(GestureRecognizer&, const Touch& t) override {
            return t.view() && t.view()->tag() != 7;
        }
    };
    std::vector<std::string> log;
    auto v = std::make_shared<View>(Rect(0, 0, 400, 400));
    window->addSubview(v);
    v->addSubview(makeButton({0, 0, 100, 100}, log, "button"));
    auto skip = std::make_shared<View>(Rect(200, 200, 100, 100));
    skip->setTag(7);
    v->addSubview(skip);
    auto tap = std::make_shared<TapGestureRecognizer>();
    auto filter = std::make_shared<Filter>();
    tap->setDelegate(filter);
    tap->addAction([&](GestureRecognizer& r) {
        // The question mark would expose an action called in any state other than recognised.
        log.push_back(r.state() == GestureRecognized ? "tap" : "tap?");
    });
    v->addGestureRecognizer(tap);
    // The first tap belongs to the button, the second lands on bare v and reaches the recogniser,
    // the third hits the tagged view and is filtered out.
    touches.tap(50, 50);
    touches.tap(150, 150);
    touches.tap(250, 250);
    EXPECT_EQ(log, (std::vector<std::string>{"button", "tap"}));
}

TEST_F(TouchTest, UnhandledTouchesClimbToTheViewController) {
    struct Screen : ViewController {
        std::vector<Point> began, ended;
        void touchesBegan(const Touch& t) override { began.push_back(t.locationInView(view().get())); }
        void touchesEnded(const Touch& t) override { ended.push_back(t.locationInView(view().get())); }
    };
    auto screen = std::make_shared<Screen>();
    window->setRootViewController(screen);
    auto inner = std::make_shared<View>(Rect(100, 100, 100, 100));
    screen->view()->addSubview(inner);
    touches.tap(150, 160);
    ASSERT_EQ(screen->began.size(), 1u);
    // The point is in the coordinates of the controller's view; in those of the inner view, where
    // the finger landed, it would be 50, 60.
    EXPECT_EQ(screen->began[0], (Point{150, 160}));
    EXPECT_EQ(screen->ended.size(), 1u);
}
