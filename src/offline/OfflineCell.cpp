/*
 * Builds the row of the offline list and runs its picture loading and its edit-mode check mark.
 * The outlets struct creates the views, places both groups on the same spot and ties the state
 * button to the screen; whoever fills the row must show one group and hide the other. Pictures
 * come through one loader per cell, cancelled before each new use. Entering edit mode slides the
 * check picture in, and layoutSubviews then moves the content aside.
 */
#include "src/offline/OfflineCell.h"

#include "src/browse/RemoteImage.h"
#include "src/offline/OfflineViewController.h"
#include "src/protocol/Tools.h"

#include "kit/ui/Animation.h"
#include "kit/ui/Button.h"
#include "kit/ui/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/InterfaceBuilder.h"
#include "kit/ui/Label.h"
#include "kit/ui/Slider.h"

namespace qelu {

using namespace kit::ui;

namespace {

// The interface, a row of 1024 x 101: the picture at the left (the play mark in its corner),
// the title over the group of the tab. Both groups take the width right of the picture, less
// room for edit mode's indent; the pause/resume button stands at the download group's end.
const Rect kRowFrame{0, 0, 1024, OfflineCell::kRowHeight};
const Rect kPictureFrame{40, 5, 146, 91};
const Rect kPlayIconFrame{152, 62, 28, 28};
const Rect kTitleFrame{206, 16, 620, 28};
// The group ends at 206 + 750 = 956, so after edit mode's shift of 38 it ends at 994, still inside
// the 1024 wide row.
const Rect kGroupFrame{206, 48, 750, 44};
// In the download group.
const Rect kSliderFrame{0, 18, 480, 8};
const Rect kProgressFrame{490, 10, 80, 24};
const Rect kFileSizeFrame{570, 10, 110, 24};
// At 50 high in a group of 44, the button starts at -3 to sit centred; its right edge, 700 + 50,
// meets the group's width of 750.
const Rect kStateButtonFrame{700, -3, 50, 50};
const Rect kStateLabelFrame{0, 0, 0, 0};
// In the finished group.
const Rect kSingerFrame{0, 8, 300, 24};
const Rect kDurationFrame{316, 8, 120, 24};
const Rect kSizeFrame{452, 8, 140, 24};
const Size kCheckSize{27, 27};
const Color kTitleColor = Color::rgb255(232, 227, 211);
const Color kSingerColor = Color::rgb255(255, 90, 0);
const Color kDetailColor = Color::rgb255(138, 143, 153);
const Color kLineColor = Color::rgb255(44, 46, 52);

std::shared_ptr<Label> makeLabel(const Rect& frame, const Color& color, double size) {
    auto label = std::make_shared<Label>(frame);
    label->setTextColor(color);
    label->setBackgroundColor(Color::clear());
    label->setFont(Tools::fontWithHeitiMediumSize(size));
    label->setUserInteractionEnabled(false);
    return label;
}

} // namespace

// Friend of OfflineCell, so it can fill the private view members that the constructor leaves null.
// The title, slider and labels are usable only in a cell made here.
struct OfflineCellOutlets {
    static InterfaceObjects build(const std::shared_ptr<Responder>& owner) {
        auto cell = std::make_shared<OfflineCell>();
        cell->setFrame(kRowFrame);
        auto& content = *cell->contentView();
        cell->pic_ = std::make_shared<ImageView>(kPictureFrame);
        cell->pic_->setContentMode(ContentMode::ScaleAspectFill);
        // Aspect fill can make the picture larger than its frame; clipping cuts off what would
        // spill into the rest of the row.
        cell->pic_->setClipsToBounds(true);
        cell->pic_->setImage(Image::named(OfflineCell::kPlaceholder));
        cell->playIconView_ = std::make_shared<ImageView>(kPlayIconFrame);
        cell->playIconView_->setImage(Image::named("video_icon_paly2_normal"));
        cell->title_ = makeLabel(kTitleFrame, kTitleColor, 18);

        cell->downloadingView_ = std::make_shared<View>(kGroupFrame);
        cell->downloadingView_->setBackgroundColor(Color::clear());
        cell->slider_ = std::make_shared<Slider>(kSliderFrame);
        cell->progress_ = makeLabel(kProgressFrame, kTitleColor, 15);
        cell->progress_->setTextAlignment(TextAlignment::Right);
        cell->fileSizeLabel_ = makeLabel(kFileSizeFrame, kDetailColor, 15);
        cell->fileSizeLabel_->setTextAlignment(TextAlignment::Right);
        cell->stateButton_ = Button::buttonWithType(ButtonType::Custom);
        cell->stateButton_->setFrame(kStateButtonFrame);
        cell->stateLabel_ = makeLabel(kStateLabelFrame, kDetailColor, 13);
        for (auto v : std::initializer_list<std::shared_ptr<View>>{
                 cell->slider_, cell->progress_, cell->fileSizeLabel_, cell->stateButton_, cell->stateLabel_})
            cell->downloadingView_->addSubview(v);

        cell->downloadedView_ = std::make_shared<View>(kGroupFrame);
        cell->downloadedView_->setBackgroundColor(Color::clear());
        // This group holds only labels, so it takes no touches. The download group keeps them on
        // for its button.
        cell->downloadedView_->setUserInteractionEnabled(false);
        cell->singerLabel_ = makeLabel(kSingerFrame, kSingerColor, 15);
        cell->durationLabel_ = makeLabel(kDurationFrame, kDetailColor, 15);
        cell->sizeLabel_ = makeLabel(kSizeFrame, kDetailColor, 15);
        for (auto& label : {cell->singerLabel_, cell->durationLabel_, cell->sizeLabel_})
            cell->downloadedView_->addSubview(label);

        // A line one point high along the bottom, starting under the title: x 206, y 100, width
        // 1024 - 206 = 818.
        auto line = std::make_shared<View>(
            Rect(kTitleFrame.x(), kRowFrame.height() - 1, kRowFrame.width() - kTitleFrame.x(), 1));
        line->setBackgroundColor(kLineColor);
        line->setUserInteractionEnabled(false);
        // Later subviews lie on top, so the play mark has to be added after the picture it covers.
        content.addSubview(line);
        content.addSubview(cell->pic_);
        content.addSubview(cell->playIconView_);
        content.addSubview(cell->title_);
        content.addSubview(cell->downloadingView_);
        content.addSubview(cell->downloadedView_);

        // With any other owner the button is built without an action. The weak reference keeps the
        // row from holding the screen alive.
        if (auto screen = std::dynamic_pointer_cast<OfflineViewController>(owner)) {
            std::weak_ptr<OfflineViewController> weak = screen;
            cell->stateButton_->addTarget(
                weak, "updateState",
                [weak](Control& sender, const Touch*) {
                    if (auto s = weak.lock()) s->updateState(sender);
                },
                ControlEventTouchUpInside);
        }
        return {{cell}};
    }
};

namespace {
const InterfaceRegistration kRegistration("OfflineCell", &OfflineCellOutlets::build);
} // namespace

OfflineCell::OfflineCell() : TableViewCell(CellStyle::Default, kReuseIdentifier) {
    setBackgroundColor(Color::clear());
    contentView()->setBackgroundColor(Color::clear());
    // The loader lives and dies with the cell, so it may reach the cell's own views.
    picture_ = std::make_shared<RemoteImage>([this](const std::shared_ptr<const Image>& image) {
        // The constructor sets up the loader before any picture view exists, hence the test.
        if (pic_) pic_->setImage(image);
    });
}

OfflineCell::~OfflineCell() = default;

// Falls back to building the cell directly when the interface loader gives nothing or another
// type, so callers need no null check.
std::shared_ptr<OfflineCell> OfflineCell::fromInterface(const std::shared_ptr<Responder>& owner) {
    auto cell = std::dynamic_pointer_cast<OfflineCell>(InterfaceBuilder::loadFirst("OfflineCell", owner));
    if (!cell) cell = std::static_pointer_cast<OfflineCell>(OfflineCellOutlets::build(owner).first());
    return cell;
}

void OfflineCell::initSlider() {
    slider_->setMinimumTrackImage(Image::named("movie_volume_full"));
    slider_->setMaximumTrackImage(Image::named("movie_volume_bg"));
    slider_->setThumbImage(Image::named("2x2"), ControlStateNormal);
    slider_->setThumbImage(Image::named("2x2"), ControlStateHighlighted);
    // The slider serves as a progress bar here, so a finger must not move it.
    slider_->setUserInteractionEnabled(false);
    slider_->setBackgroundColor(Color::clear());
    slider_->setMinimumValue(0);
    slider_->setMaximumValue(100);
    slider_->continuous = true;
    slider_->setValue(100);
}

void OfflineCell::showPicture(const std::string& url) {
    // A reused row may still wait for the picture of the record it showed before: that load
    // goes first, so it can never land over this one.
    picture_->cancel();
    if (auto image = RemoteImage::cachedImage(url, false)) {
        pic_->setImage(image);
        return;
    }
    // The placeholder goes in before the load starts; otherwise a reused row would show the former
    // record's picture until the new one arrives.
    pic_->setImage(Image::named(kPlaceholder));
    picture_->load(url);
}

void OfflineCell::showPlaceholder() {
    // Without the cancel, a load still under way could replace the placeholder later.
    picture_->cancel();
    pic_->setImage(Image::named(kPlaceholder));
}

// The mark is remembered even while no check picture exists; setEditing applies it once it has
// made one.
void OfflineCell::setChecked(bool checked) {
    if (checkImageView_)
        checkImageView_->setImage(
            Image::named(checked ? "songlist_select_pressed" : "songlist_select_normal"));
    if (auto background = backgroundView()) background->setBackgroundColor(Color::clear());
    checked_ = checked;
}

void OfflineCell::setEditing(bool on, bool animated) {
    // Has to be read before the base call, which takes on the new state.
    const bool changed = on != isEditing();
    TableViewCell::setEditing(on, animated);
    if (!changed || !showCustomDeleteIcon_) return;
    const double midY = bounds().height() / 2;
    if (on) {
        stateButton_->setEnabled(false);
        selectionStyle = CellSelectionStyle::None;
        auto background = std::make_shared<View>(bounds());
        background->setBackgroundColor(Color::clear());
        setBackgroundView(background);
        for (auto& label : {title_, progress_, fileSizeLabel_, singerLabel_, durationLabel_, sizeLabel_})
            label->setBackgroundColor(Color::clear());
        if (!checkImageView_) {
            checkImageView_ = std::make_shared<ImageView>(Rect({0, 0}, kCheckSize));
            checkImageView_->setUserInteractionEnabled(false);
            addSubview(checkImageView_);
        }
        setChecked(checked_);
        // Places the picture just outside the left edge without animation, so the slide has a
        // fixed start. With a width of 27 the centre goes from -13.5 to 16.5, where the picture
        // covers 3 to 30 and stays clear of the content at 38.
        setCheckImageViewCenter({-kCheckSize.width / 2, midY}, 0, false);
        setCheckImageViewCenter({kCheckCenterX, midY}, 1, animated);
    } else {
        stateButton_->setEnabled(true);
        selectionStyle = CellSelectionStyle::Blue;
        setBackgroundView(nullptr);
        // The check picture slides out but is kept, and the next edit mode uses it again.
        if (checkImageView_) setCheckImageViewCenter({-kCheckSize.width / 2, midY}, 0, animated);
    }
    setNeedsLayout();
}

void OfflineCell::setCheckImageViewCenter(Point center, double alpha, bool animated) {
    auto check = checkImageView_;
    if (!check) return;
    auto apply = [check, center, alpha] {
        check->setCenter(center);
        check->setAlpha(alpha);
    };
    if (!animated) {
        apply();
        return;
    }
    AnimationOptions options;
    options.curve = AnimationCurve::EaseInOut;
    // If edit mode is switched again during the slide, the picture turns back from where it is
    // instead of jumping.
    options.beginFromCurrentState = true;
    ViewAnimation::animate(kCheckMoveSeconds, options, apply);
}

void OfflineCell::layoutSubviews() {
    TableViewCell::layoutSubviews();
    // Edit mode makes room for the check picture, as a multiple-selection table does.
    if (isEditing() && showCustomDeleteIcon_) {
        const Rect c = contentView()->frame();
        // The width lost equals the shift, so the right edge stays put: 0 and 1024 become 38 and
        // 986. The width is taken from the frame the base layout has just set, so this must follow
        // that call.
        contentView()->setFrame({kEditingIndent, c.y(), c.width() - kEditingIndent, c.height()});
    }
    if (checkImageView_) bringSubviewToFront(checkImageView_.get());
}

} // namespace qelu
