// render_frame: how long the painter takes for a 1024 x 768 frame of a browsing page (a header,
// a scroll view holding a 4 x 4 grid of picture tiles with captions), and for a frame where
// nothing changed. Goal: a full frame at scale 1 under 8 ms (120 fps); an unchanged one near 0.
//
//   build/<dir>/bench/render_frame [--benchmark_repetitions=N]

#include "kit/base/Shared.h"
#include "kit/render/Painter.h"
#include "kit/runtime/Clock.h"
#include "kit/runtime/RunLoop.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Layer.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/Window.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>

using namespace kit::ui;

namespace {

// A picture like a video still: a diagonal gradient, 2x pixels as the device has them.
std::shared_ptr<Image> still(int seed) {
    // The picture is 464 x 300 pixels at scale 2, so 232 x 150 points: the exact size of a tile in
    // BrowsingPage. Aspect fill therefore has nothing to crop.
    PixelBuffer px;
    px.width = 464;
    px.height = 300;
    // Rows are packed without padding: 464 * 4 = 1856 bytes a row, 556,800 bytes for the whole
    // picture.
    px.stride = px.width * 4;
    px.bytes.resize(std::size_t(px.stride) * std::size_t(px.height));
    for (int y = 0; y < px.height; ++y)
        for (int x = 0; x < px.width; ++x) {
            // The remainders wrap each channel into 0..255, and the seed shifts where each
            // gradient starts, so the sixteen tiles get different pictures. For seed 1 the top
            // left pixel has r = 40, g = 17, b = 90.
            const std::uint32_t r = std::uint32_t((x + seed * 40) % 256),
                                g = std::uint32_t((y * 2 + seed * 17) % 256),
                                b = std::uint32_t((x + y + seed * 90) % 256);
            // The top byte keeps each pixel opaque. The r = 40, g = 17, b = 90 pixel becomes
            // 0xff28115a, stored in the machine's own byte order, so blue comes first in memory on
            // a little-endian one.
            const std::uint32_t word = 0xff000000u | (r << 16) | (g << 8) | b;
            std::memcpy(px.bytes.data() + std::size_t(y) * std::size_t(px.stride) + std::size_t(x) * 4, &word,
                        4);
        }
    return Image::fromPixels(std::move(px), 2);
}

// Owns the window under test and keeps the scroll view at hand so that fullFrame can move it.
// Building a page replaces the process-wide main loop and shared instances, so only one page
// should live at a time.
struct BrowsingPage {
    std::shared_ptr<Window> window;
    std::shared_ptr<ScrollView> scroll;

    BrowsingPage() {
        // The benchmark library enters each function many times. Resetting here, before the loop
        // and window exist, keeps what an earlier run left behind out of this page.
        kit::resetSharedInstances();
        kit::RunLoop::setMain(std::make_shared<kit::RunLoop>(std::make_shared<kit::ManualClock>()));
        window = std::make_shared<Window>();
        window->setBackgroundColor(Color::rgb255(240, 240, 240));

        auto header = std::make_shared<View>(Rect(0, 0, 1024, 64));
        header->setBackgroundColor(Color::rgb255(30, 30, 36));
        auto title = std::make_shared<Label>(Rect(20, 0, 400, 64));
        title->setText("推荐 · Recommended");
        title->setFont(Font::named("STHeitiJ-Medium", 23));
        title->setTextColor(Color::whiteColor());
        title->setBackgroundColor(Color::clear());
        header->addSubview(title);
        for (int i = 0; i < 4; ++i) {
            auto b = std::make_shared<Button>(Rect(600 + i * 100, 12, 90, 40));
            b->setTitle(i == 0 ? "地区" : i == 1 ? "风格" : i == 2 ? "艺人" : "语种");
            b->setBackgroundImage(Image::withColor(Color::rgb255(70, 70, 80)));
            header->addSubview(b);
        }
        window->addSubview(header);

        scroll = std::make_shared<ScrollView>(Rect(0, 64, 1024, 704));
        scroll->setClipsToBounds(true);
        const double w = 232, h = 150, gap = 20;
        for (int i = 0; i < 16; ++i) {
            // Four columns, filled row by row. Tile 5 is column 1, row 1: x = 24 + 252 = 276, y =
            // 20 + 206 = 226. The last column ends at 1012, inside the 1024 point width.
            const double x = 24 + (i % 4) * (w + 20), y = gap + (i / 4) * (h + 56);
            auto tile = std::make_shared<ImageView>(Rect(x, y, w, h));
            tile->setImage(still(i));
            tile->setContentMode(ContentMode::ScaleAspectFill);
            tile->setClipsToBounds(true);
            tile->layer().setBorderWidth(1);
            tile->layer().setBorderColor(Color::white(0.8));
            scroll->addSubview(tile);
            auto caption = std::make_shared<Label>(Rect(x, y + h + 4, w, 20));
            caption->setText("第 " + std::to_string(i + 1) + " 首 · Song title " + std::to_string(i + 1));
            caption->setFont(Font::named("STHeitiJ-Medium", 15));
            caption->setBackgroundColor(Color::clear());
            scroll->addSubview(caption);
            auto singer = std::make_shared<Label>(Rect(x, y + h + 24, w, 18));
            singer->setText("Singer " + std::to_string(i + 1));
            singer->setFont(Font::systemFont(13));
            singer->setTextColor(Color::gray());
            singer->setBackgroundColor(Color::clear());
            scroll->addSubview(singer);
        }
        // The content is 4 * 206 + 40 = 864 points high against a 704 point view, so the one point
        // offset used by fullFrame is within the scrollable range.
        scroll->setContentSize({1024, 4 * (h + 56) + 2 * gap});
        window->addSubview(scroll);
        window->makeKeyAndVisible();
    }
    // Members are destroyed only after this body ends, so the views are let go by hand first;
    // otherwise this page's references would outlast the reset of the shared instances.
    ~BrowsingPage() {
        window.reset();
        scroll.reset();
        kit::resetSharedInstances();
    }
};

// A changed frame: the page scrolls by a point each time, so every frame really differs.
void fullFrame(benchmark::State& state) {
    BrowsingPage page;
    kit::render::Painter painter(double(state.range(0)));
    // Drawn once outside the timed loop, so that first-time work is not counted.
    painter.renderWindow(*page.window);
    int step = 0;
    for (auto _ : state) {
        // The offset runs 1, 0, 1, 0. Starting at 1 matters: the frame drawn before the loop was
        // at 0, so the first timed frame differs too.
        page.scroll->setContentOffset({0, double(++step % 2)});
        if (!painter.renderWindow(*page.window)) state.SkipWithError("nothing drawn");
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// Times the call that finds nothing to draw. The frame before the loop is needed here, as without
// it the first timed call would have to paint the page.
void unchangedFrame(benchmark::State& state) {
    BrowsingPage page;
    kit::render::Painter painter(double(state.range(0)));
    painter.renderWindow(*page.window);
    for (auto _ : state)
        benchmark::DoNotOptimize(painter.renderWindow(*page.window));
    // The one frame allowed is the one drawn before the loop. A higher count means that painting
    // was timed, so the result is reported as an error instead of a slow figure.
    if (painter.framesDrawn() != 1) state.SkipWithError("a still page was redrawn");
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

// The argument is the painter's scale. Seven repetitions are reduced to aggregates, and wall-clock
// time also drives the fps counter.
BENCHMARK(fullFrame)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();
BENCHMARK(unchangedFrame)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();

BENCHMARK_MAIN();
