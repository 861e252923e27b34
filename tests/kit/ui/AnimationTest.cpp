/*
 * Checks how view and layer animations run on a test clock that moves only when told to. A view's
 * model value changes at once, while its presentation value travels towards it and the completion
 * reports whether the trip was finished. The tests start animations through blocks, named groups
 * or layer objects, move time with advance(), and compare what is drawn with what is stored. The
 * last test runs one pair of panels through a table of endings and holds each to the same final
 * checks.
 */
#include "tests/support/UiTestSupport.h"

#include "kit/ui/Layer.h"

using namespace kit::ui;
using kit::ui::testing::UiTest;

class AnimationTest : public UiTest {};

TEST_F(AnimationTest, ModelIsFinalAtOncePresentationMovesAndCompletionEndsOnTheClock) {
    auto v = std::make_shared<View>(Rect(0, 0, 100, 100));
    window->addSubview(v);
    std::vector<bool> done;
    AnimationOptions linear;
    // A linear curve makes the midpoint exact: 0.5 s into 1 s gives alpha 0.5 and x = 50.
    linear.curve = AnimationCurve::Linear;
    ViewAnimation::animate(
        1.0, linear, [&] { v->setAlpha(0); v->setFrame({100, 0, 100, 100}); }, [&](bool f) { done.push_back(f); });
    // The animation block has already run when animate() returns, so the model holds the final
    // values while the drawn alpha is still 1.
    EXPECT_EQ(v->alpha(), 0);
    EXPECT_EQ(v->frame(), Rect(100, 0, 100, 100));
    EXPECT_DOUBLE_EQ(v->presentationAlpha(), 1);
    advance(0.5);
    EXPECT_NEAR(v->presentationAlpha(), 0.5, 1e-9);
    EXPECT_NEAR(v->presentationFrame().x(), 50, 1e-9);
    EXPECT_TRUE(done.empty());
    EXPECT_TRUE(ViewAnimation::hasRunningAnimations());
    advance(0.5);
    EXPECT_EQ(done, std::vector<bool>{true});
    EXPECT_EQ(v->presentationAlpha(), 0);
    EXPECT_FALSE(ViewAnimation::hasRunningAnimations());
}

TEST_F(AnimationTest, InterruptedAnimationReportsNotFinished) {
    auto v = std::make_shared<View>(Rect(0, 0, 100, 100));
    std::vector<std::pair<std::string, bool>> stops;
    auto owner = std::make_shared<int>(0);
    // Builds one named group. Duration, stop handler and the alpha change must sit between begin
    // and commit, because they apply to the group that is open.
    auto named = [&](const std::string& id, double to) {
        ViewAnimation::beginAnimations(id);
        ViewAnimation::setAnimationDuration(1.0);
        ViewAnimation::setAnimationDidStop(owner, [&](const std::string& aid, bool finished, const kit::Value&) {
            stops.emplace_back(aid, finished);
        });
        v->setAlpha(to);
        ViewAnimation::commitAnimations();
    };
    named("first", 0.2);
    advance(0.3);
    named("second", 0.8); // re-animating the same property takes over
    advance(0.1);
    // Only "first" has stopped by now: "second" is 0.1 s into its 1 s, and the next advance
    // carries it to 1.1 s, past its end.
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0], (std::pair<std::string, bool>{"first", false}));
    advance(1.0);
    ASSERT_EQ(stops.size(), 2u);
    EXPECT_EQ(stops[1], (std::pair<std::string, bool>{"second", true}));
    // A plain set interrupts too.
    named("third", 0.1);
    // Set outside any group, so nothing animates: alpha 1 is drawn directly and "third" is
    // reported as unfinished.
    v->setAlpha(1);
    settle();
    ASSERT_EQ(stops.size(), 3u);
    EXPECT_EQ(stops[2], (std::pair<std::string, bool>{"third", false}));
    EXPECT_EQ(v->presentationAlpha(), 1);
}

TEST_F(AnimationTest, LayerAnimationsStopWithFinishedFlag) {
    auto v = std::make_shared<View>(Rect(0, 0, 10, 10));
    std::vector<std::string> log;
    auto fade = std::make_shared<BasicAnimation>("opacity");
    fade->fromValue = 0;
    fade->toValue = 1;
    fade->duration = 2;
    fade->timing = TimingFunction::linear();
    // The fill mode and the removal flag work together: the animation stays on the layer after its
    // time is up and goes on supplying the end value. didStop still fires at the end.
    fade->fillMode = FillMode::Forwards;
    fade->removedOnCompletion = false;
    fade->didStop = [&](LayerAnimation&, bool f) { log.push_back(f ? "fade:done" : "fade:cut"); };
    v->layer().addAnimation(fade, "fade");
    advance(1);
    EXPECT_NEAR(v->presentationAlpha(), 0.5, 1e-9);
    // Brings the clock to 2.5 s, past the 2 s duration.
    advance(1.5);
    EXPECT_EQ(log, std::vector<std::string>{"fade:done"});
    EXPECT_EQ(v->layer().animationForKey("fade"), fade); // kept, holding its end value
    EXPECT_EQ(v->presentationAlpha(), 1);

    auto move = std::make_shared<TransitionAnimation>();
    move->type = "moveIn";
    move->subtype = "fromTop";
    move->duration = 0.5;
    move->didStop = [&](LayerAnimation&, bool f) { log.push_back(f ? "move:done" : "move:cut"); };
    v->layer().addAnimation(move, "show");
    EXPECT_EQ(v->layer().activeTransitions().size(), 1u);
    // Shares the key "show" with the running transition, which is what makes it a replacement. It
    // has no didStop of its own, so the last log entry can only come from the old one.
    auto replacement = std::make_shared<TransitionAnimation>();
    v->layer().addAnimation(replacement, "show"); // replaces: the old one is cut short
    settle();
    EXPECT_EQ(log.back(), "move:cut");
    // Also clears the finished fade, which would otherwise stay under its key.
    v->layer().removeAllAnimations();
    settle();
    EXPECT_TRUE(v->layer().animationKeys().empty());
}

TEST_F(AnimationTest, CompletesInstantlySwitch) {
    ViewAnimation::setCompletesInstantly(true);
    auto v = std::make_shared<View>();
    bool finished = false;
    ViewAnimation::animate(5, [&] { v->setAlpha(0.3); }, [&](bool f) { finished = f; });
    // No time has been advanced, yet the end value is already drawn; the completion is looked for
    // only after settle().
    EXPECT_EQ(v->presentationAlpha(), 0.3);
    settle();
    EXPECT_TRUE(finished);
    bool layerDone = false;
    auto a = std::make_shared<BasicAnimation>("transform.scale");
    a->duration = 10;
    a->didStop = [&](LayerAnimation&, bool f) { layerDone = f; };
    v->layer().addAnimation(a, "pop");
    // settle() is enough to finish a 10 s layer animation, so the switch covers layer animations
    // as well as view blocks.
    settle();
    EXPECT_TRUE(layerDone);
}

// Every road by which a panel animation ends: on the clock, replaced by another (a touch during
// the hide), cut short by a plain change, with one of its views gone, chained from a completion,
// changed twice while being built, or begun and never committed. Once it has ended, what is drawn
// is what the tree holds, and each completion has run exactly once.
TEST_F(AnimationTest, HoweverAnAnimationEndsWhatIsDrawnIsTheModelAndItsCompletionRunsOnce) {
    // Hidden panels lie just beyond the screen edge: the top one moves up by its height of 60, and
    // the bottom one goes from 658 to 658 + 110 = 768.
    const Rect shownTop(0, 0, 1024, 60), hiddenTop(0, -60, 1024, 60);
    const Rect shownBottom(0, 658, 1024, 110), hiddenBottom(0, 768, 1024, 110);
    struct Panels {
        std::shared_ptr<View> top, bottom;
        std::vector<std::string> done; // "name:finished" per completion
    };
    // The completion runs after slide() has returned, so name is captured by value. The frames and
    // show are needed only by the first block, which runs inside animate(), so references will do
    // there.
    auto slide = [&](Panels& p, const std::string& name, bool show) {
        ViewAnimation::animate(
            0.5,
            [&] {
                p.top->setFrame(show ? shownTop : hiddenTop);
                p.bottom->setFrame(show ? shownBottom : hiddenBottom);
            },
            [&p, name](bool finished) { p.done.push_back(name + (finished ? ":done" : ":cut")); });
    };
    // play drives the panels through one ending; completions lists the expected entries in order.
    struct Case {
        const char* what;
        std::function<void(Panels&)> play;
        std::vector<std::string> completions;
    };
    const Case cases[] = {
        {"ends on the clock", [&](Panels& p) { slide(p, "hide", false); advance(1); }, {"hide:done"}},
        {"a touch during the hide shows the panels again",
         [&](Panels& p) {
             slide(p, "hide", false);
             advance(0.2);
             slide(p, "show", true);
             advance(1);
         },
         {"hide:cut", "show:done"}},
        {"replaced in the same turn",
         [&](Panels& p) {
             // No time passes between the two slides, yet the first still owes its completion and
             // reports it as cut.
             slide(p, "hide", false);
             slide(p, "show", true);
             advance(1);
         },
         {"hide:cut", "show:done"}},
        {"cut short by a plain change of one panel",
         [&](Panels& p) {
             slide(p, "hide", false);
             advance(0.1);
             // Changing one of the slide's two frames is enough to mark its single completion as
             // cut, though the bottom panel was left alone.
             p.top->setFrame(shownTop);
             advance(1);
         },
         {"hide:cut"}},
        {"one panel leaves the window on the way",
         [&](Panels& p) {
             slide(p, "hide", false);
             advance(0.2);
             // Leaving the window does not count as an interruption: the slide runs out its time
             // and reports done.
             p.bottom->removeFromSuperview();
             advance(1);
         },
         {"hide:done"}},
        {"a completion starts the next slide",
         [&](Panels& p) {
             ViewAnimation::animate(
                 0.5, [&] { p.top->setFrame(hiddenTop); },
                 [&](bool finished) {
                     p.done.push_back(finished ? "hide:done" : "hide:cut");
                     slide(p, "show", true);
                 });
             // 0.6 s passes the end of the 0.5 s hide, whose completion starts the show; the next
             // advance gives that slide time to finish.
             advance(0.6);
             advance(1);
         },
         {"hide:done", "show:done"}},
        {"a panel changed twice while the slide is built",
         [&](Panels& p) {
             ViewAnimation::animate(
                 0.5,
                 [&] {
                     // Both changes fall in one block and must merge into a single slide from 0 to
                     // -60. Had the second started from the first one's target, the drawn y would
                     // lie between -50 and -60 from the start.
                     p.top->setFrame({0, -50, 1024, 60});
                     p.top->setFrame(hiddenTop);
                 },
                 [&](bool finished) { p.done.push_back(finished ? "hide:done" : "hide:cut"); });
             advance(0.25);
             // One slide from where the panel stood, not a jump to the halfway frame.
             EXPECT_GT(p.top->presentationFrame().y(), -50);
             advance(1);
         },
         {"hide:done"}},
        {"a slide begun and never committed",
         [&](Panels& p) {
             // This group has no stop handler, so the expected list of completions is empty.
             ViewAnimation::beginAnimations("hideControlPanel");
             ViewAnimation::setAnimationDuration(0.5);
             p.top->setFrame(hiddenTop);
             p.bottom->setFrame(hiddenBottom);
             advance(1);
             // Drawn as the tree holds it, where touches go by, until the group is committed.
             EXPECT_EQ(p.top->presentationFrame(), hiddenTop);
             EXPECT_EQ(p.bottom->presentationFrame(), hiddenBottom);
             // Closes the group, so that it is not still open when a later change is made.
             ViewAnimation::commitAnimations();
             advance(1);
         },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Panels p;
        p.top = std::make_shared<View>(shownTop);
        p.bottom = std::make_shared<View>(shownBottom);
        window->addSubview(p.top);
        window->addSubview(p.bottom);
        c.play(p);
        // Completions hold a reference to p, so pending work is run off before p goes out of
        // scope.
        settle();
        // Comparing the whole list catches a completion that ran twice, was lost or came out of
        // order.
        EXPECT_EQ(p.done, c.completions);
        EXPECT_FALSE(ViewAnimation::hasRunningAnimations());
        for (const auto& v : {p.top, p.bottom}) {
            EXPECT_EQ(v->presentationFrame(), v->frame());
            EXPECT_FALSE(ViewAnimation::isAnimating(*v));
        }
        p.top->removeFromSuperview();
        p.bottom->removeFromSuperview();
    }
}
