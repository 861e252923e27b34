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
    linear.curve = AnimationCurve::Linear;
    ViewAnimation::animate(
        1.0, linear, [&] { v->setAlpha(0); v->setFrame({100, 0, 100, 100}); }, [&](bool f) { done.push_back(f); });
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
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0], (std::pair<std::string, bool>{"first", false}));
    advance(1.0);
    ASSERT_EQ(stops.size(), 2u);
    EXPECT_EQ(stops[1], (std::pair<std::string, bool>{"second", true}));
    // A plain set interrupts too.
    named("third", 0.1);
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
    fade->fillMode = FillMode::Forwards;
    fade->removedOnCompletion = false;
    fade->didStop = [&](LayerAnimation&, bool f) { log.push_back(f ? "fade:done" : "fade:cut"); };
    v->layer().addAnimation(fade, "fade");
    advance(1);
    EXPECT_NEAR(v->presentationAlpha(), 0.5, 1e-9);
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
    auto replacement = std::make_shared<TransitionAnimation>();
    v->layer().addAnimation(replacement, "show"); // replaces: the old one is cut short
    settle();
    EXPECT_EQ(log.back(), "move:cut");
    v->layer().removeAllAnimations();
    settle();
    EXPECT_TRUE(v->layer().animationKeys().empty());
}

TEST_F(AnimationTest, CompletesInstantlySwitch) {
    ViewAnimation::setCompletesInstantly(true);
    auto v = std::make_shared<View>();
    bool finished = false;
    ViewAnimation::animate(5, [&] { v->setAlpha(0.3); }, [&](bool f) { finished = f; });
    EXPECT_EQ(v->presentationAlpha(), 0.3);
    settle();
    EXPECT_TRUE(finished);
    bool layerDone = false;
    auto a = std::make_shared<BasicAnimation>("transform.scale");
    a->duration = 10;
    a->didStop = [&](LayerAnimation&, bool f) { layerDone = f; };
    v->layer().addAnimation(a, "pop");
    settle();
    EXPECT_TRUE(layerDone);
}
