/*
 * Builds a title bar in code and registers the builder under the interface name, so that
 * fromInterface can get it through InterfaceBuilder. build makes the shade, two hidden labels and
 * the share button; initUI then styles the labels, wires the button and adds the marquee, so it
 * must run before titleLabel is used. A tap on share goes through clickShareBtn to the weakly held
 * delegate.
 */
#include "src/player/PlayerTitleView.h"

#include "src/player/AutoScrollLabel.h"

#include "kit/ui/Button.h"
#include "kit/ui/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/InterfaceBuilder.h"
#include "kit/ui/Label.h"

namespace qelu {

using namespace kit::ui;

namespace {
// The bar over the top of the video, on a shade. The two plain labels of the file stay hidden
// under the marquee, which shows the name and the singer in their colours.
const Rect kFrame{0, 0, 1024, 80};
const Rect kSingerFrame{170, 45, 550, 22};
const Rect kShareFrame{944, 14, 64, 44};
constexpr double kTitleFontSize = 21;
constexpr int kTitleGap = 200;
constexpr double kTitlePause = 2.0;
} // namespace

struct PlayerTitleViewOutlets {
    static InterfaceObjects build(const std::shared_ptr<Responder>& /*owner*/) {
        auto bar = std::make_shared<PlayerTitleView>(kFrame);
        // A shade behind the title, so it reads over a bright picture too.
        auto shade = std::make_shared<ImageView>(Rect(0, 0, kFrame.width(), kFrame.height()));
        shade->setImage(Image::named("casual_top_bg"));
        // Added first, so it lies under the labels and the button.
        bar->addSubview(shade);
        bar->tltleLabel_ = std::make_shared<Label>(PlayerTitleView::kTitleFrame);
        bar->nameLabel_ = std::make_shared<Label>(kSingerFrame);
        bar->tltleLabel_->setHidden(true);
        bar->nameLabel_->setHidden(true);
        bar->shareBtn_ = Button::buttonWithType(ButtonType::Custom);
        bar->shareBtn_->setFrame(kShareFrame);
        bar->shareBtn_->setImage(Image::named("btn_share_normal"), ControlStateNormal);
        bar->shareBtn_->setImage(Image::named("btn_share_pressed"), ControlStateHighlighted);
        bar->addSubview(bar->tltleLabel_);
        bar->addSubview(bar->nameLabel_);
        bar->addSubview(bar->shareBtn_);
        return {{bar}};
    }
};

namespace {
// A static object, so the builder is registered without a call from the page.
const InterfaceRegistration kRegistration(PlayerTitleView::kNibName, &PlayerTitleViewOutlets::build);
} // namespace

PlayerTitleView::PlayerTitleView(const Rect& frame) : View(frame) {}

std::shared_ptr<PlayerTitleView> PlayerTitleView::fromInterface(const std::shared_ptr<Responder>& owner) {
    auto view = std::dynamic_pointer_cast<PlayerTitleView>(InterfaceBuilder::loadFirst(kNibName, owner));
    // If the lookup gives no bar of this type, the builder is called directly, so the caller does
    // not get null from a failed lookup.
    if (!view)
        view = std::dynamic_pointer_cast<PlayerTitleView>(PlayerTitleViewOutlets::build(owner).first());
    return view;
}

void PlayerTitleView::initUI() {
    setBackgroundColor(Color::clear());
    tltleLabel_->setFont(Font::systemFont(kTitleFontSize));
    nameLabel_->setFont(Font::systemFont(kTitleFontSize));
    tltleLabel_->setTextColor(Color::rgb255(232, 227, 211));
    nameLabel_->setTextColor(Color::rgb255(255, 90, 0));
    // The view owns the button and the button keeps the action; a strong pointer here would close
    // a ring and neither would be freed.
    std::weak_ptr<PlayerTitleView> weak = std::static_pointer_cast<PlayerTitleView>(sharedFromThis());
    shareBtn_->addTarget(
        weak, "clickShareBtn",
        [weak](Control&, const Touch*) {
            if (auto v = weak.lock()) v->clickShareBtn();
        },
        ControlEventTouchUpInside);
    // A repeated call replaces the marquee instead of stacking a second one over it.
    if (titleLabel_) titleLabel_->removeFromSuperview();
    titleLabel_ = std::make_shared<AutoScrollLabel>(kTitleFrame);
    titleLabel_->setBufferSpaceBetweenLabels(kTitleGap);
    titleLabel_->setPauseInterval(kTitlePause);
    titleLabel_->setFont(Font::systemFont(kTitleFontSize));
    addSubview(titleLabel_);
}

void PlayerTitleView::clickShareBtn() {
    // With the delegate gone the tap does nothing.
    if (auto d = delegate_.lock()) d->clickShare();
}

} // namespace qelu
