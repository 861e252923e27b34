/*
 * Checks the view tree itself: searching by tag, the order of subviews, geometry, the hooks called
 * on moves, and the text dump of the key window. The order of subviews matters throughout, since
 * it decides which tagged view is found first, which view lies in front and how the dump is
 * listed. Tests on structure alone build loose trees; those that need absolute positions or window
 * hooks attach theirs to the fixture's window.
 */
#include "tests/support/UiTestSupport.h"

#include "kit/ui/Button.h"
#include "kit/ui/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Slider.h"
#include "kit/ui/ViewDump.h"

using namespace kit::ui;
using kit::ui::testing::UiTest;

class ViewTreeTest : public UiTest {};

TEST_F(ViewTreeTest, ViewWithTagSearchesSelfFirstThenDepthFirstInOrder) {
    auto root = std::make_shared<View>();
    root->setTag(5);
    auto a = std::make_shared<View>(), a1 = std::make_shared<View>(), b = std::make_shared<View>();
    a->addSubview(a1);
    root->addSubview(a);
    root->addSubview(b);
    a1->setTag(9);
    // The same tag as a1 on purpose: the search has to choose between a deeper view in the first
    // branch and a shallower one in the second.
    b->setTag(9);
    EXPECT_EQ(root->viewWithTag(5), root);
    EXPECT_EQ(root->viewWithTag(9), a1); // inside the first subview before the second subview
    EXPECT_EQ(root->viewWithTag(42), nullptr);
}

TEST_F(ViewTreeTest, SubviewOrderOperations) {
    auto root = std::make_shared<View>();
    auto a = std::make_shared<View>(), b = std::make_shared<View>(), c = std::make_shared<View>(),
         d = std::make_shared<View>();
    root->addSubview(a);
    root->addSubview(b);
    root->insertSubviewBelow(c, b.get()); // a c b
    root->insertSubviewAbove(d, a.get()); // a d c b
    auto order = [&] {
        std::string s;
        // Spells the current order as letters, back to front; a view that is not a, b or c counts
        // as d.
        for (auto& v : root->subviews()) s += v == a ? 'a' : v == b ? 'b' : v == c ? 'c' : 'd';
        return s;
    };
    EXPECT_EQ(order(), "adcb");
    root->bringSubviewToFront(a.get());
    EXPECT_EQ(order(), "dcba");
    // b is already a subview, so it moves from third place to the front of the list instead of
    // appearing twice.
    root->insertSubview(b, 0);
    EXPECT_EQ(order(), "bdca");
    // Adding to another superview moves the view.
    auto other = std::make_shared<View>();
    other->addSubview(d);
    EXPECT_EQ(order(), "bca");
    EXPECT_EQ(d->superview(), other);
    c->removeFromSuperview();
    EXPECT_EQ(order(), "ba");
    EXPECT_EQ(c->superview(), nullptr);
}

TEST_F(ViewTreeTest, BoundsKeepTheCentreAndConversionsFollowOffsets) {
    auto v = std::make_shared<View>(Rect(100, 100, 20, 20));
    // The centre stays at 110, 110, so a size of 40 by 10 puts the origin at 110 - 20 = 90 and 110
    // - 5 = 105.
    v->setBounds({0, 0, 40, 10});
    EXPECT_EQ(v->frame(), Rect(90, 105, 40, 10));
    EXPECT_EQ(v->center(), (Point{110, 110}));
    window->addSubview(v);
    auto child = std::make_shared<View>(Rect(5, 5, 10, 10));
    v->addSubview(child);
    v->setBounds({0, 3, 40, 10}); // a scroll-like offset
    // x is 90 + 5 = 95. y is 105 + 5 - 3 = 107, because the bounds origin of 3 shifts the content
    // up.
    EXPECT_EQ(child->convertPointTo({0, 0}, nullptr), (Point{95, 107}));
    EXPECT_EQ(window->convertPointTo({95, 107}, child.get()), (Point{0, 0}));
}

TEST_F(ViewTreeTest, DidMoveHooksAndNegativeSizes) {
    struct Probe : View {
        int moves = 0, windows = 0;
        void didMoveToSuperview() override { ++moves; }
        void didMoveToWindow() override { ++windows; }
    };
    auto p = std::make_shared<Probe>();
    auto holder = std::make_shared<View>();
    holder->addSubview(p);
    EXPECT_EQ(p->moves, 1);
    // The holder is not in a window yet, so joining it counts as a change of superview alone.
    EXPECT_EQ(p->windows, 0);
    window->addSubview(holder);
    // The probe itself was not moved; it hears of the window through its holder.
    EXPECT_EQ(p->windows, 1);
    p->removeFromSuperview();
    // Leaving calls both hooks as well, so each counter goes up once more.
    EXPECT_EQ(p->moves, 2);
    EXPECT_EQ(p->windows, 2);
    p->setFrame({10, 10, -5, 0});
    // The frame comes back as it was set, with the negative width neither clamped nor flipped.
    EXPECT_EQ(p->frame(), Rect(10, 10, -5, 0));
}

TEST_F(ViewTreeTest, DumpLinesFollowTheStableFormat) {
    // Starts 20 points above the window, so the absolute positions below differ from the frames:
    // the label's y is 30 - 20 = 10, the button's 100 - 20 = 80.
    auto screen = std::make_shared<View>(Rect(0, -20, 1024, 788));
    window->addSubview(screen);
    auto label = std::make_shared<Label>(Rect(10.5, 30, 200, 20));
    label->setText("歌单 \"A\"");
    label->setTag(3);
    screen->addSubview(label);
    auto button = std::make_shared<Button>(Rect(100, 100, 44, 44));
    button->setTitle("播放");
    // The dump shows the name the image was asked for.
    button->setImage(Image::named("no_such_picture"));
    button->setSelected(true);
    button->setAlpha(0.5);
    screen->addSubview(button);
    auto hidden = std::make_shared<ImageView>(Rect(0, 0, 1, 1));
    hidden->setHidden(true);
    button->addSubview(hidden);
    // Two spaces of indent per level. Quotes inside a text are escaped with a backslash, hidden
    // views are listed too, and alpha is each view's own: the image view shows 1 inside a button
    // at 0.5.
    const std::string expected =
        "Window frame=(0,0,1024,768) abs=(0,0) tag=0 hidden=0 alpha=1\n"
        "  View frame=(0,-20,1024,788) abs=(0,-20) tag=0 hidden=0 alpha=1\n"
        "    Label frame=(10.5,30,200,20) abs=(10.5,10) tag=3 hidden=0 alpha=1 text=\"歌单 \\\"A\\\"\"\n"
        "    Button frame=(100,100,44,44) abs=(100,80) tag=0 hidden=0 alpha=0.5 text=\"播放\" "
        "image=\"no_such_picture\" state=selected\n"
        "      ImageView frame=(0,0,1,1) abs=(100,80) tag=0 hidden=1 alpha=1\n";
    EXPECT_EQ(dumpKeyWindow(), expected);
}

TEST_F(ViewTreeTest, SliderKeepsItsPartsInFixedOrder) {
    auto s = std::make_shared<Slider>(Rect(0, 0, 200, 30));
    // Stops here if the count differs, since the index 3 used below relies on three parts being
    // there.
    ASSERT_EQ(s->subviews().size(), 3u);
    auto marker = std::make_shared<View>();
    s->insertSubview(marker, 2);
    // Inserting at 2 pushes the third part, the thumb, to index 3. Its frame must match the thumb
    // rectangle for the value 0, which the slider still has.
    EXPECT_EQ(s->subviews()[3]->frame(), s->thumbRectForBounds(s->bounds(), s->trackRectForBounds(s->bounds()), 0));
    s->setValue(2);
    EXPECT_EQ(s->value(), 1); // clamped to the maximum
}
