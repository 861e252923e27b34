#include "RenderTestSupport.h"

#include "kit/device/Device.h"
#include "kit/render/HeadlessHost.h"
#include "kit/render/Painter.h"
#include "kit/ui/Animation.h"
#include "kit/ui/Graphics.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Layer.h"

#include <cstring>
#include <filesystem>

using namespace kit::ui;
using namespace kit::render;
using namespace kit::render::testing;

namespace {

std::shared_ptr<View> box(const Rect& frame, const Color& colour) {
    auto v = std::make_shared<View>(frame);
    v->setBackgroundColor(colour);
    return v;
}

// Pixels in the rectangle darker than mid-grey.
int darkPixels(const PixelBuffer& px, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const Rgba c = rgbaAt(px, x, y);
            if (c.r + c.g + c.b < 3 * 100) ++n;
        }
    return n;
}

} // namespace

class PainterTest : public RenderTest {};

TEST_F(PainterTest, KnownTreeWritesPngWithBackgroundImageAndText) {
    makeWindow({0, 0, 200, 120});
    window->setBackgroundColor(Color::whiteColor());
    window->addSubview(box({10, 10, 50, 30}, Color::rgb255(255, 0, 0)));
    auto image = std::make_shared<ImageView>(Rect(70, 10, 40, 30));
    image->setImage(Image::withColor(Color::rgb255(0, 0, 255), {4, 4}));
    window->addSubview(image);
    auto label = std::make_shared<Label>(Rect(10, 60, 180, 40));
    label->setText("Hello 你好");
    label->setFont(Font::systemFont(24));
    label->setBackgroundColor(Color::clear());
    window->addSubview(label);

    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        const std::string file = path("tree@" + std::to_string(int(scale)) + ".png");
        std::string why;
        ASSERT_TRUE(saveWindowPng(*window, file, scale, &why)) << why;
        auto back = Image::fromFile(file);
        ASSERT_TRUE(back && back->pixels());
        const PixelBuffer& px = *back->pixels();
        const int s = int(scale);
        ASSERT_EQ(px.width, 200 * s);
        ASSERT_EQ(px.height, 120 * s);
        EXPECT_TRUE(colourIs(px, 30 * s, 25 * s, 255, 0, 0));      // the view's background
        EXPECT_TRUE(colourIs(px, 90 * s, 25 * s, 0, 0, 255));      // the picture, scaled to fill
        EXPECT_TRUE(colourIs(px, 150 * s, 25 * s, 255, 255, 255)); // the window behind
        // The label's text is drawn inside its frame, and nowhere below it.
        EXPECT_GT(darkPixels(px, 10 * s, 60 * s, 190 * s, 100 * s), 60 * s * s);
        EXPECT_EQ(darkPixels(px, 0, 102 * s, 200 * s, 120 * s), 0);
    }
}

TEST_F(PainterTest, AnimationMidpointDrawsTheInterpolatedFrame) {
    makeWindow({0, 0, 200, 60});
    window->setBackgroundColor(Color::whiteColor());
    auto v = box({0, 10, 40, 40}, Color::rgb255(255, 0, 0));
    window->addSubview(v);
    AnimationOptions linear;
    linear.curve = AnimationCurve::Linear;
    ViewAnimation::animate(1.0, linear, [&] {
        v->setFrame({100, 10, 40, 40});
        v->setBackgroundColor(Color::rgb255(0, 0, 255));
    });
    Painter painter;
    advance(0.5);
    painter.renderWindow(*window);
    PixelBuffer px = painter.frame();
    EXPECT_TRUE(colourIs(px, 70, 30, 128, 0, 128, 2)); // halfway across, half red, half blue
    EXPECT_TRUE(colourIs(px, 20, 30, 255, 255, 255));  // left where it was
    EXPECT_TRUE(colourIs(px, 130, 30, 255, 255, 255)); // not yet where it goes
    advance(0.5);
    painter.renderWindow(*window);
    px = painter.frame();
    EXPECT_TRUE(colourIs(px, 130, 30, 0, 0, 255));
    EXPECT_TRUE(colourIs(px, 70, 30, 255, 255, 255));
}

TEST_F(PainterTest, TransitionsTurnWithTheScreenAndMoveInOverTheOldLook) {
    // A host draws the old look when a transition is added.
    HeadlessHost host;
    struct Case {
        int orientation;
        const char* type;
        const char* subtype;
        Point newLook; // a point the new look covers halfway through
        Point oldLook; // one the old look still shows
    };
    const Case cases[] = {
        {3, "moveIn", "fromTop", {190, 50}, {10, 50}},    // the next page, from the right
        {3, "moveIn", "fromBottom", {10, 50}, {190, 50}}, // the previous one, from the left
        {4, "moveIn", "fromBottom", {190, 50}, {10, 50}},
        {4, "moveIn", "fromTop", {10, 50}, {190, 50}},
        {3, "moveIn", "fromLeft", {100, 90}, {100, 10}},
        {3, "push", "fromTop", {190, 50}, {10, 50}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.orientation << " " << c.type << " " << c.subtype);
        kit::Device::current().setInterfaceOrientation(c.orientation);
        makeWindow({0, 0, 200, 100});
        window->setBackgroundColor(Color::whiteColor());
        auto page = box({0, 0, 200, 100}, Color::rgb255(255, 0, 0));
        window->addSubview(page);
        auto t = std::make_shared<TransitionAnimation>();
        t->type = c.type;
        t->subtype = c.subtype;
        t->duration = 1;
        t->timing = TimingFunction::linear();
        page->layer().addAnimation(t, "show");
        page->setBackgroundColor(Color::rgb255(0, 0, 255));
        advance(0.5);
        Painter painter;
        painter.renderWindow(*window);
        const PixelBuffer px = painter.frame();
        EXPECT_TRUE(colourIs(px, int(c.newLook.x), int(c.newLook.y), 0, 0, 255));
        EXPECT_TRUE(colourIs(px, int(c.oldLook.x), int(c.oldLook.y), 255, 0, 0));
        // Nothing of what lies beneath shows through anywhere the transition covers.
        int uncovered = 0;
        for (int y = 0; y < 100; y += 3)
            for (int x = 0; x < 200; x += 3)
                if (colourIs(px, x, y, 255, 255, 255)) ++uncovered;
        EXPECT_EQ(uncovered, 0);
        advance(1);
        painter.renderWindow(*window);
        EXPECT_TRUE(colourIs(painter.frame(), int(c.oldLook.x), int(c.oldLook.y), 0, 0, 255));
        window.reset();
    }
}

TEST_F(PainterTest, DrawsOnlyWhenSomethingChanged) {
    makeWindow({0, 0, 100, 100});
    auto v = box({0, 0, 10, 10}, Color::black());
    window->addSubview(v);
    Painter painter;
    EXPECT_TRUE(painter.renderWindow(*window));
    EXPECT_FALSE(painter.renderWindow(*window));
    EXPECT_FALSE(painter.needsFrame(*window));
    v->setBackgroundColor(Color::whiteColor());
    EXPECT_TRUE(painter.needsFrame(*window));
    EXPECT_TRUE(painter.renderWindow(*window));
    EXPECT_FALSE(painter.renderWindow(*window));
    // While an animation runs every frame is new; once it ends the painter rests again.
    ViewAnimation::animate(0.5, [&] { v->setAlpha(0.2); });
    EXPECT_TRUE(painter.renderWindow(*window));
    advance(0.25);
    EXPECT_TRUE(painter.renderWindow(*window));
    advance(0.5);
    painter.renderWindow(*window);
    EXPECT_FALSE(painter.renderWindow(*window));
    EXPECT_EQ(painter.framesDrawn(), 5u);
}

TEST_F(PainterTest, ClipAlphaTransformCornersBorderAndScrollOffset) {
    makeWindow({0, 0, 400, 200});
    window->setBackgroundColor(Color::whiteColor());
    // Clipping: the child's part outside its parent is cut off.
    auto clip = box({0, 0, 50, 50}, Color::clear());
    clip->setClipsToBounds(true);
    clip->addSubview(box({25, 25, 50, 50}, Color::rgb255(255, 0, 0)));
    window->addSubview(clip);
    // Half-transparent black over white is mid-grey; a hidden view draws nothing.
    auto half = box({100, 0, 40, 40}, Color::black());
    half->setAlpha(0.5);
    window->addSubview(half);
    auto hidden = box({150, 0, 40, 40}, Color::black());
    hidden->setHidden(true);
    window->addSubview(hidden);
    // A transform scales about the centre: 20 points grow to 40 around (210, 20).
    auto scaled = box({200, 10, 20, 20}, Color::rgb255(0, 128, 0));
    scaled->setTransform(AffineTransform::scale(2, 2));
    window->addSubview(scaled);
    // Round corners leave the corner pixel out; a border lines the edge.
    auto round = box({250, 0, 40, 40}, Color::rgb255(0, 0, 255));
    round->layer().setCornerRadius(20);
    window->addSubview(round);
    auto bordered = box({300, 0, 40, 40}, Color::whiteColor());
    bordered->layer().setBorderWidth(4);
    bordered->layer().setBorderColor(Color::rgb255(0, 255, 0));
    window->addSubview(bordered);
    // A bounds origin scrolls the content: the child at y 160 shows at y 110.
    auto scroller = box({0, 100, 100, 100}, Color::clear());
    scroller->setClipsToBounds(true);
    scroller->addSubview(box({0, 160, 100, 20}, Color::rgb255(255, 0, 255)));
    scroller->setBounds({0, 150, 100, 100});
    window->addSubview(scroller);

    const PixelBuffer px = Painter::renderView(*window);
    EXPECT_TRUE(colourIs(px, 40, 40, 255, 0, 0));
    EXPECT_TRUE(colourIs(px, 60, 60, 255, 255, 255));
    EXPECT_TRUE(colourIs(px, 120, 20, 128, 128, 128, 2));
    EXPECT_TRUE(colourIs(px, 170, 20, 255, 255, 255));
    EXPECT_TRUE(colourIs(px, 192, 2, 0, 128, 0));
    EXPECT_TRUE(colourIs(px, 252, 2, 255, 255, 255));
    EXPECT_TRUE(colourIs(px, 270, 20, 0, 0, 255));
    EXPECT_TRUE(colourIs(px, 301, 20, 0, 255, 0));
    EXPECT_TRUE(colourIs(px, 320, 20, 255, 255, 255));
    EXPECT_TRUE(colourIs(px, 50, 115, 255, 0, 255));
    EXPECT_TRUE(colourIs(px, 50, 135, 255, 255, 255));
}

TEST_F(PainterTest, StretchableImageKeepsItsCapsAndOneViewRendersAlone) {
    // A 3 x 3 picture: red corners, a green middle that stretches.
    PixelBuffer src;
    src.width = src.height = 3;
    src.stride = 12;
    src.bytes.resize(36);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            const std::uint32_t w = (x == 1 || y == 1) ? 0xff00ff00u : 0xffff0000u;
            std::memcpy(src.bytes.data() + y * 12 + x * 4, &w, 4);
        }
    auto image = Image::fromPixels(src)->stretchable(1, 1);
    auto view = std::make_shared<ImageView>(Rect(0, 0, 60, 30));
    view->setImage(image);
    const PixelBuffer px = Painter::renderView(*view);
    ASSERT_EQ(px.width, 60);
    ASSERT_EQ(px.height, 30);
    EXPECT_TRUE(colourIs(px, 0, 0, 255, 0, 0));
    EXPECT_TRUE(colourIs(px, 59, 29, 255, 0, 0));
    EXPECT_TRUE(colourIs(px, 30, 15, 0, 255, 0));
    EXPECT_TRUE(colourIs(px, 30, 0, 0, 255, 0));
    EXPECT_TRUE(saveViewPng(*view, path("nested/folder/view.png")));
    EXPECT_TRUE(std::filesystem::exists(path("nested/folder/view.png")));
    std::string why;
    EXPECT_FALSE(writePng(PixelBuffer{}, path("empty.png"), &why));
    EXPECT_FALSE(why.empty());
}

// A view that asks to write its pixels straight into the target (as the movie view does) and
// draws blue the usual way when refused.
class WritingView : public View {
public:
    using View::View;
    void draw(GraphicsContext& context, const Rect& rect) override {
        const bool written = context.writePixels(rect, [&](std::uint8_t* first, int w, int h, std::size_t stride) {
            size = {double(w), double(h)};
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const std::uint32_t red = 0xFFFF0000;
                    std::memcpy(first + std::size_t(y) * stride + std::size_t(x) * 4, &red, 4);
                }
            return true;
        });
        if (!written) context.fillRect(rect, Color::rgb255(0, 0, 255));
    }
    Size size; // what the writer was given; zero when refused
};

TEST_F(PainterTest, PixelsAreWrittenStraightOnlyWhereTheyLandWholeUprightUnclippedAndOpaque) {
    struct Case {
        const char* name;
        Rect frame;
        double alpha;
        bool clipped;
        double scale;
        Size written; // zero: refused, drawn the usual way
        int inside = 15; // a pixel (inside, inside) the view covers
    };
    const Case cases[] = {
        {"whole pixels", {10, 10, 20, 20}, 1, false, 1, {20, 20}},
        {"scaled upright about its centre", {40, 40, 20, 20}, 1, false, 2, {40, 40}, 35},
        {"half a pixel off", {10.5, 10, 20, 20}, 1, false, 1, {}},
        {"see-through", {10, 10, 20, 20}, 0.5, false, 1, {}},
        {"cut by its parent", {10, 10, 20, 20}, 1, true, 1, {}},
    };
    for (const auto& c : cases) {
        makeWindow({0, 0, 100, 100});
        window->setBackgroundColor(Color::whiteColor());
        auto parent = box({0, 0, c.clipped ? 20.0 : 100.0, 100}, Color::clear());
        parent->setClipsToBounds(true);
        window->addSubview(parent);
        auto v = std::make_shared<WritingView>(c.frame);
        v->setAlpha(c.alpha);
        if (c.scale != 1) v->setTransform(AffineTransform::scale(c.scale, c.scale));
        parent->addSubview(v);
        const PixelBuffer px = Painter::renderView(*window);
        EXPECT_EQ(v->size.width, c.written.width) << c.name;
        EXPECT_EQ(v->size.height, c.written.height) << c.name;
        // What was written shows as drawn, opaque; the window around it is untouched.
        if (c.written.width > 0) {
            EXPECT_TRUE(colourIs(px, c.inside, c.inside, 255, 0, 0)) << c.name;
            EXPECT_EQ(px.pixel(c.inside, c.inside) >> 24, 0xFFu) << c.name;
        }
        EXPECT_TRUE(colourIs(px, 5, 5, 255, 255, 255)) << c.name;
    }
}
