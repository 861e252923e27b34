/*
 * Shows a grid of promoted apps and handles its loading. initWithFrame builds the panel; update
 * then starts a request and a timer if the grid is empty, and the wait ends in loadDidFinish,
 * loadDidFail or timeOut. A running timer_ means that an answer is still awaited: whichever method
 * ends the wait clears it, and a finish that comes later is dropped. isFirst_ lets the configured
 * entry be put in front of the feed just once.
 */
#include "src/settings/UMGridView.h"

#include "src/protocol/TextHUD.h"
#include "src/protocol/Tools.h"
#include "src/settings/UMGridViewCell.h"
#include "src/widgets/NoContentView.h"

#include "kit/base/Config.h"
#include "kit/runtime/Application.h"
#include "kit/runtime/RunLoop.h"
#include "kit/services/Analytics.h"
#include "kit/ui/ActivityIndicator.h"
#include "kit/ui/Button.h"
#include "kit/ui/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/ProgressHUD.h"

namespace qelu {

using namespace kit::ui;
using kit::Value;

namespace {

constexpr double kFixedButtonExtraHeight = 8;

} // namespace

UMGridView::UMGridView(const Rect& frame) : View(frame) {}

UMGridView::~UMGridView() {
    stopTimer();
}

// The setting up is apart from the constructor because build calls sharedFromThis, which needs a
// shared_ptr that already owns the panel.
std::shared_ptr<UMGridView> UMGridView::initWithFrame(const Rect& frame,
                                                      std::weak_ptr<ViewController> controller) {
    auto panel = std::make_shared<UMGridView>(frame);
    panel->build(std::move(controller));
    return panel;
}

void UMGridView::build(std::weak_ptr<ViewController> controller) {
    setBackgroundColor(Color::pattern(Image::named("more_bg.png")));

    title_ = std::make_shared<Label>(kTitleFrame);
    title_->setText("精品推荐");
    title_->setTextColor(Color::rgb255(232, 155, 40));
    title_->setFont(Tools::fontWithHeitiMediumSize(24));
    title_->setBackgroundColor(Color::clear());
    addSubview(title_);

    gridView_ = std::make_shared<kit::PromotionGridView>(
        kGridFrame, kit::Config::current().text("analytics_key"), "", std::move(controller), true);
    gridView_->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    auto self = std::static_pointer_cast<UMGridView>(sharedFromThis());
    gridView_->setDataSource(std::weak_ptr<kit::PromotionGridDataSource>(self));
    gridView_->setDelegate(std::weak_ptr<kit::PromotionGridDelegate>(self));
    gridView_->setLoadDelegate(std::weak_ptr<kit::PromotionLoadDelegate>(self));
    addSubview(gridView_);

    loadView_ = std::make_shared<ActivityIndicator>(ActivityIndicatorStyle::White);
    loadView_->setFrame(kLoadFrame);
    // The spinner keeps turning and is not yet in the panel here; showHUD adds and shows it, and
    // hiddenHUD removes and hides it.
    loadView_->hidesWhenStopped = false;
    loadView_->setHidden(true);
    loadView_->startAnimating();
    isFirst_ = true;
}

bool UMGridView::isTimerRunning() const {
    return timer_ && timer_->isValid();
}

void UMGridView::stopTimer() {
    if (timer_) timer_->invalidate();
    timer_.reset();
}

void UMGridView::willMoveToWindow(Window* newWindow) {
    // A null window means the panel is leaving its window. With the timer gone, a finish that
    // comes afterwards counts as late in loadDidFinish.
    if (!newWindow) stopTimer();
}

// ---- Loading

void UMGridView::update() {
    // A filled grid is kept, so calling this again does not load again.
    if (!gridView_->entries().empty()) return;
    // A second call while loading replaces the old time limit rather than leaving two timers
    // running.
    stopTimer();
    if (!Tools::isNetworkAvailableAndShowToast()) {
        hiddenHUD();
        showNoContentView();
        return;
    }
    removeNoContentView();
    showHUD();
    gridView_->requestPromoterDataInBackground();
    std::weak_ptr<UMGridView> weak = std::static_pointer_cast<UMGridView>(sharedFromThis());
    timer_ = kit::RunLoop::main().schedule(kTimeout, false, weak, [weak] {
        if (auto self = weak.lock()) self->timeOut();
    });
}

void UMGridView::timeOut() {
    // The timer fires once and is done; clearing it makes isTimerRunning false, by which
    // loadDidFinish knows that an answer is late.
    timer_.reset();
    hiddenHUD();
    showNoContentView();
}

void UMGridView::loadDidFinish(kit::PromotionGridView& grid, int) {
    if (!isTimerRunning()) {
        // Too late: the no-content view stays, and its refresh (or the next opening) loads
        // again because the list is empty.
        if (isFirst_) {
            // Entries left here would make update return at once, and the fixed entry would not
            // get its place in front.
            grid.entries().clear();
            grid.reloadData();
        }
        return;
    }
    stopTimer();
    hiddenHUD();
    removeNoContentView();
    // fixedEntry gives nothing when the configuration has none. Position 0 matters: fillCell looks
    // for the mark on the entry there and on no other.
    if (isFirst_) {
        if (auto fixed = fixedEntry()) grid.entries().insert(grid.entries().begin(), std::move(*fixed));
    }
    isFirst_ = false;
    grid.reloadData();
}

void UMGridView::loadDidFail(kit::PromotionGridView&, const kit::ServiceError&) {
    // Otherwise timeOut would fire later and put up the no-content view anew.
    stopTimer();
    // The loading text would cover the refresh button (an overlay takes the touches).
    hiddenHUD();
    showNoContentView();
}

// ---- Overlays

void UMGridView::showNoContentView() {
    // Several failures in a row thus leave one placeholder, not a stack of them.
    removeNoContentView();
    std::weak_ptr<UMGridView> weak = std::static_pointer_cast<UMGridView>(sharedFromThis());
    auto placeholder = NoContentView::noContentViewWithTarget(weak, [weak] {
        if (auto self = weak.lock()) self->noContentAction();
    });
    const Rect b = bounds();
    placeholder->setCenter({b.x() + b.width() / 2, b.y() + b.height() / 2});
    placeholder->setTag(kNoContentTag);
    addSubview(placeholder);
}

void UMGridView::removeNoContentView() {
    if (auto placeholder = viewWithTag(kNoContentTag)) placeholder->removeFromSuperview();
}

void UMGridView::showHUD() {
    auto hud = showTextHUD(*this, kLoadingText);
    hud->removeFromSuperViewOnHide = true;
    loadView_->setHidden(false);
    addSubview(loadView_);
}

void UMGridView::hiddenHUD() {
    if (!superviewPtr()) return;
    ProgressHUD::hideAllHUDsForView(*this, false);
    loadView_->removeFromSuperview();
    loadView_->setHidden(true);
}

// ---- Cells

std::shared_ptr<kit::PromotionGridCell> UMGridView::cellForPosition(kit::PromotionGridView&, int, int) {
    // The cell is made bare; fillCell gives it its content.
    return std::make_shared<UMGridViewCell>();
}

void UMGridView::fillCell(kit::PromotionGridView& grid, kit::PromotionGridCell& base, int row, int column) {
    auto* cell = dynamic_cast<UMGridViewCell*>(&base);
    if (!cell) return;
    const int index = grid.indexForPosition(row, column);
    if (index < 0 || index >= int(grid.entries().size())) return;
    const kit::Dictionary& entry = grid.entries()[std::size_t(index)];
    cell->setPosition(row, column);
    cell->setAppName(kit::stringAt(entry, "title").value_or(""));
    cell->setAppDescription(kit::stringAt(entry, "ad_words").value_or(""));
    const std::string icon = kit::stringAt(entry, "icon").value_or("");
    // Only the entry this panel put in front is ours: its picture is local and its button
    // opens the other app. A first entry of the feed is an entry like any other.
    if (index != 0 || !kit::find(entry, kFixedEntryMark)) {
        cell->imageView()->setImageURL(icon, kit::PromotionImageView::placeholderImage());
        return;
    }
    cell->imageView()->setImage(Image::named(icon));
    // The same cell may be filled more than once; the tag keeps it to one button.
    if (cell->viewWithTag(kFixedButtonTag)) return;
    auto button = Button::buttonWithType(ButtonType::Custom);
    const Rect b = cell->bounds();
    // Lies over the whole cell, so a tap there calls openFixedEntry.
    button->setFrame({b.x(), b.y(), b.width(), b.height() + kFixedButtonExtraHeight});
    button->setBackgroundColor(Color::clear());
    button->setTag(kFixedButtonTag);
    std::weak_ptr<UMGridView> weak = std::static_pointer_cast<UMGridView>(sharedFromThis());
    button->addTarget(
        weak, "openFixedEntry",
        [weak](Control&, const Touch*) {
            if (auto self = weak.lock()) self->openFixedEntry();
        },
        ControlEventTouchUpInside);
    cell->addSubview(button);
}

void UMGridView::didSelectEntry(kit::PromotionGridView&, int, const kit::Dictionary&) {
    kit::Analytics::shared().event(kPromotionClickEvent);
}

std::optional<kit::Dictionary> UMGridView::fixedEntry() {
    const Value* fixed = kit::Config::current().at("wall_fixed_entry");
    // Without a dictionary in the configuration there is no fixed entry, and the grid shows the
    // feed alone.
    if (!fixed || !fixed->isDictionary()) return std::nullopt;
    kit::Dictionary entry;
    entry["title"] = Value(kit::Config::current().text("wall_fixed_entry.title"));
    entry["ad_words"] = Value(kit::Config::current().text("wall_fixed_entry.description"));
    entry["icon"] = Value(kit::Config::current().text("wall_fixed_entry.icon"));
    entry[kFixedEntryMark] = Value(true);
    return entry;
}

void UMGridView::openFixedEntry() {
    // Sends the same event as didSelectEntry, so taps on the panel's own entry are counted with
    // the others.
    kit::Analytics::shared().event(kPromotionClickEvent);
    const auto& config = kit::Config::current();
    const std::string scheme = config.text("wall_fixed_entry.scheme");
    auto& app = kit::Application::shared();
    // The app itself is tried first, through its scheme; the store address is the fallback, and
    // with neither set the tap just sends the event.
    if (!scheme.empty() && app.canOpenURL(scheme)) {
        app.openURL(scheme);
        return;
    }
    const std::string store = config.text("wall_fixed_entry.store_url");
    if (!store.empty()) app.openURL(store);
}

} // namespace qelu
