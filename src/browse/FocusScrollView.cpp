/*
 * Runs an endless picture strip over a plain paged scroll view. configScrollView lays out the
 * pages, and from then on the page control's current page is the shared state: scrolling writes it
 * through stripPage, while auto-advance, taps and the caption read it. Strip positions run one
 * ahead of item indexes because of the leading copy, so conversions between the two shift by one.
 * A shared_ptr must own the view before setUp, configScrollView or startTimer runs, since they
 * take weak references to it.
 */
#include "src/browse/FocusScrollView.h"

#include "src/browse/MVItemView.h"
#include "src/browse/MyPageControl.h"

#include "kit/runtime/RunLoop.h"
#include "kit/ui/Button.h"
#include "kit/ui/Font.h"
#include "kit/ui/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"

#include <algorithm>
#include <cmath>

namespace qelu {

using namespace kit::ui;

namespace {

const Color kTitleColor = Color::rgb255(232, 227, 211);
const Color kSingerColor = Color::rgb255(255, 90, 0);
const Rect kNormalViewFrame{2, 2, 658, 520};
const Rect kCaptionBarFrame{2, 473, 658, 48};
// Limits the whole caption: the singer ends at 0.6 of the width at the latest, short of the dots,
// whose frame is set from 0.7.
constexpr double kCaptionWidthShare = 0.6;
// Counted from the title's width, not its right edge: the title starts at x 14, so 14 points stay
// free between the two labels.
constexpr double kCaptionGap = 28;

// Gives 0 for missing or empty text, which is what makes freshLable hide the singer label.
double measuredWidth(const std::optional<std::string>& text, const Font& font) {
    if (!text || text->empty()) return 0;
    return sizeOfText(*text, font, Size(450, 3000), LineBreakMode::WordWrap).width;
}

} // namespace

std::shared_ptr<FocusScrollView> FocusScrollView::create() {
    auto view = std::make_shared<FocusScrollView>();
    view->setUp();
    return view;
}

FocusScrollView::FocusScrollView() {
    // Bottom to top: caption labels, dots, placeholder, frame picture, strip, caption bar.
    songNameLabel_ = std::make_shared<Label>();
    songNameLabel_->setBackgroundColor(Color::clear());
    songNameLabel_->setTextColor(kTitleColor);
    singerLabel_ = std::make_shared<Label>();
    singerLabel_->setBackgroundColor(Color::clear());
    singerLabel_->setTextColor(kSingerColor);
    pageControl_ = std::make_shared<MyPageControl>();
    normalView_ = std::make_shared<ImageView>(kNormalViewFrame);
    normalView_->setImage(Image::named("home_pic1"));
    auto frame = Image::named("home_pic_frame1_normal");
    backImageView_ = std::make_shared<ImageView>(Rect(Point{0, 0}, frame->size()));
    backImageView_->setImage(frame);
    scrollView_ = std::make_shared<ScrollView>();
    scrollView_->setBackgroundColor(Color::clear());
    scrollView_->pagingEnabled = true;
    scrollView_->showsHorizontalScrollIndicator = false;
    scrollView_->showsVerticalScrollIndicator = false;
    maskView_ = std::make_shared<View>(kCaptionBarFrame);
    maskView_->setBackgroundColor(Color::black());
    maskView_->setAlpha(0.75);
    // The caption bar and its labels lie over the strip, so they take no touches and leave taps
    // and drags to the pages below.
    maskView_->setUserInteractionEnabled(false);
    songNameLabel_->setUserInteractionEnabled(false);
    singerLabel_->setUserInteractionEnabled(false);
    for (const std::shared_ptr<View>& v : std::initializer_list<std::shared_ptr<View>>{
             songNameLabel_, singerLabel_, pageControl_, normalView_, backImageView_, scrollView_, maskView_})
        addSubview(v);
}

// Kept out of the constructor because sharedFromThis needs an owner, which exists only once
// make_shared has returned. The dot target captures a weak reference, as a strong one would form a
// cycle through pageControl_.
void FocusScrollView::setUp() {
    scrollView_->setDelegate(std::static_pointer_cast<FocusScrollView>(sharedFromThis()));
    std::weak_ptr<FocusScrollView> weak = std::static_pointer_cast<FocusScrollView>(sharedFromThis());
    pageControl_->addTarget(
        weak, "pageTurn",
        [weak](Control&, const Touch*) {
            if (auto self = weak.lock()) self->pageTurn();
        },
        ControlEventValueChanged);
}

FocusScrollView::~FocusScrollView() {
    stopTimer();
}

void FocusScrollView::configScrollView(View* /*host*/, const Rect& frame, std::vector<VideoPtr> items) {
    // Nulls go first because the code below and the caption dereference entries unchecked. Indexes
    // reported to the delegate count what is left: in {A, null, B} item B is 1.
    std::erase(items, nullptr);
    if (items.empty()) return;
    // Covers a view made without create, which has no strip delegate or dot target yet.
    if (!scrollView_->scrollDelegate()) setUp();
    const int n = int(items.size());
    // Pages are laid out by this frame's width, while later offsets use the strip's bounds, so the
    // two widths have to agree.
    scrollView_->setFrame(frame);
    focusArray_ = std::move(items);
    backImageView_->setFrame({0, 0, bounds().width() + 2, bounds().height()});

    normalView_->removeFromSuperview();
    for (auto& page : pages_)
        page->removeFromSuperview();
    pages_.clear();
    const double ws = frame.width(), hs = frame.height();
    std::weak_ptr<FocusScrollView> weak = std::static_pointer_cast<FocusScrollView>(sharedFromThis());
    auto addPage = [&](int stripIndex, const Video& item) {
        auto page = std::make_shared<MVItemView>(Rect(stripIndex * ws, 0, ws, hs), 0);
        if (item.bpic) page->downloagImage(*item.bpic);
        freshLable(item.title, item.singer);
        scrollView_->addSubview(page);
        pages_.push_back(page);
        return page;
    };
    // For n = 3 the strip holds items 2, 0, 1, 2, 0 at x 0, ws, 2ws, 3ws and 4ws. The two copies
    // get neither an index nor a button target.
    addPage(0, *focusArray_.back());
    for (int k = 1; k <= n; ++k) {
        auto page = addPage(k, *focusArray_[std::size_t(k - 1)]);
        page->setIndex(k - 1);
        page->setMvItemDataType(0);
        page->button()->addTarget(
            weak, "buttonPress",
            [weak](Control&, const Touch*) {
                if (auto self = weak.lock()) self->buttonPress();
            },
            ControlEventTouchUpInside);
    }
    addPage(n + 1, *focusArray_.front());
    freshLable(focusArray_.front()->title, focusArray_.front()->singer);

    scrollView_->setContentSize({ws * (n + 2), hs});
    scrollView_->setContentOffset({ws, 0}, false);

    // The constructor put the labels at the bottom, so the bar is raised first and the labels
    // after it; otherwise the pictures or the bar would cover them.
    bringSubviewToFront(maskView_.get());
    bringSubviewToFront(singerLabel_.get());
    bringSubviewToFront(songNameLabel_.get());

    const double w = bounds().width(), h = bounds().height();
    pageControl_->setFrame({0.7 * w, 0.925 * h, 0.3 * w, 36});
    // Set after the frame, so this size wins: 32 by 16 for three items, zero wide for one.
    pageControl_->setBounds({0, 0, 16.0 * n - 16, 16});
    pageControl_->setNumberOfPages(n);
    pageControl_->setCurrentPage(0);
    pageControl_->setEnabled(true);
    pageControl_->setImagePageStateNormal(Image::named("more_icon_normal"));
    pageControl_->setImagePageStateHighlighted(Image::named("more_icon_pressed"));
    bringSubviewToFront(pageControl_.get());

    startTimer();
}

// Stops the old timer first, so repeated calls never leave two of them advancing the strip.
void FocusScrollView::startTimer() {
    stopTimer();
    std::weak_ptr<FocusScrollView> weak = std::static_pointer_cast<FocusScrollView>(sharedFromThis());
    // The timer holds the carousel weakly: a removed carousel is never advanced.
    myTimer_ = kit::RunLoop::main().schedule(kAdvanceInterval, true, weak, [weak] {
        if (auto self = weak.lock()) self->scrollToNextPage();
    });
}

void FocusScrollView::stopTimer() {
    if (myTimer_ && myTimer_->isValid()) myTimer_->invalidate();
    myTimer_.reset();
}

bool FocusScrollView::isTimerRunning() const {
    return myTimer_ && myTimer_->isValid();
}

// Only leaving is handled: once back in a superview, the strip does not advance until
// configScrollView, the end of a drag or a direct startTimer call.
void FocusScrollView::didMoveToSuperview() {
    if (!superviewPtr()) stopTimer();
}

void FocusScrollView::scrollToNextPage() {
    const int n = int(focusArray_.size());
    if (n == 0) return;
    const int p = pageControl_->currentPage();
    const double ws = scrollView_->bounds().width();
    // Item p sits on strip page p + 1, so the next one is on p + 2. With n = 3, p = 0 goes to 2ws,
    // the second item, and p = 2 aims at 4ws, the trailing copy.
    scrollView_->setContentOffset({ws * (p + 2), 0}, true);
    // After the last item the first one shows at once, not by a slide back.
    if (p + 1 == n) scrollView_->setContentOffset({ws, 0}, false);
}

// Dot k stands for strip page k + 1. The timer is only invalidated here, which isTimerRunning
// reports as stopped; the end of the next drag starts a new one.
void FocusScrollView::pageTurn() {
    const double ws = scrollView_->bounds().width();
    scrollView_->setContentOffset({ws * (pageControl_->currentPage() + 1), 0}, false);
    if (myTimer_) myTimer_->invalidate();
}

// Reports the page the dots show, not the index stored in the tapped tile.
void FocusScrollView::buttonPress() {
    if (auto d = delegate_.lock()) d->playVideo(pageControl_->currentPage());
}

// Rounds to the nearest page, halves going up: for ws = 700 an offset of 1049 gives 1 and 1050
// gives 2. A strip without width counts as page 1, the first item, which avoids dividing by zero.
int FocusScrollView::stripPage() const {
    const double ws = scrollView_->bounds().width();
    if (ws <= 0) return 1;
    return int(std::floor((scrollView_->contentOffset().x - ws / 2) / ws) + 1);
}

void FocusScrollView::showCaptionForCurrentPage() {
    // The dots clamp their page; the caption reads what they show, never a negative index.
    const int current = pageControl_->currentPage();
    if (current >= 0 && current < int(focusArray_.size())) {
        const Video& item = *focusArray_[std::size_t(current)];
        freshLable(item.title, item.singer);
    }
}

void FocusScrollView::scrollViewDidScroll(ScrollView&) {
    const int n = int(focusArray_.size());
    if (n == 0) return;
    const int p = stripPage();
    // With n = 3, strip pages 0 and 4 are the copies and select dots 2 and 0, so dots and caption
    // are right even before the strip is moved off a copy.
    pageControl_->setCurrentPage(p == 0 ? n - 1 : p == n + 1 ? 0 : p - 1);
    showCaptionForCurrentPage();
}

void FocusScrollView::scrollViewWillBeginDragging(ScrollView&) {
    stopTimer();
}

// A fresh timer makes the interval count from the release of the drag.
void FocusScrollView::scrollViewDidEndDragging(ScrollView&, bool) {
    startTimer();
}

void FocusScrollView::scrollViewDidEndDecelerating(ScrollView&) {
    const int n = int(focusArray_.size());
    if (n == 0) return;
    const int p = stripPage();
    const double ws = scrollView_->bounds().width();
    // Resting on a copy, the strip jumps without animation to the original showing the same item:
    // for n = 3 from page 0 to 3, or from 4 to 1. Otherwise a further drag the same way would find
    // no page.
    if (p == 0) {
        scrollView_->setContentOffset({ws * n, 0}, false);
        pageControl_->setCurrentPage(n - 1);
    } else if (p == n + 1) {
        scrollView_->setContentOffset({ws, 0}, false);
        pageControl_->setCurrentPage(0);
    } else {
        pageControl_->setCurrentPage(p - 1);
    }
    showCaptionForCurrentPage();
}

// The title takes its width first and the singer gets the rest. For w = 700 the limit is 420: a
// title of 300 leaves the singer at most 92 at x 328, and one of 392 or more leaves nothing, so
// the singer is hidden.
void FocusScrollView::freshLable(const std::optional<std::string>& title,
                                 const std::optional<std::string>& singer) {
    const double w = bounds().width(), h = bounds().height();
    const double y = h * 7.5 * 0.125;
    const Font font = Font::named("STHeitiSC-Medium", 18);
    const double titleWidth = std::min(measuredWidth(title, font), kCaptionWidthShare * w);
    songNameLabel_->setFrame({14, y, titleWidth, 21});
    songNameLabel_->setText(title.value_or(""));
    songNameLabel_->setFont(font);
    const double singerWidth =
        std::min(measuredWidth(singer, font), kCaptionWidthShare * w - titleWidth - kCaptionGap);
    singerLabel_->setHidden(singerWidth <= 0);
    singerLabel_->setFrame({titleWidth + kCaptionGap, y, singerWidth, 21});
    singerLabel_->setText(singer.value_or(""));
    singerLabel_->setFont(font);
}

} // namespace qelu
