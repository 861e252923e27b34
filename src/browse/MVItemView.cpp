/*
 * Builds and fills one MV tile from a table of five layouts chosen by type. The constructor stacks
 * the optional frame picture, the picture button, the caption bar and the two labels, then gives a
 * RemoteImage loader a weak hold on the button. Pictures reach the button either straight from the
 * cache through showPicture or later through that loader, and both ways set the normal and
 * highlighted backgrounds alike. freshLable lays out the captions and takes its vertical position
 * from the label that initExplainView made, so the labels must exist first.
 */
#include "src/browse/MVItemView.h"

#include "src/browse/RemoteImage.h"
#include "src/protocol/Tools.h"

#include "kit/base/Text.h"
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

struct TypeLayout {
    const char* frameNormal; // nullptr: no frame picture
    const char* framePressed;
    Rect frameRect;
    Rect button;
    const char* placeholder;
    // These go in as the button's image, not its background, so a new MV picture, which replaces
    // the background, leaves them in place.
    const char* foregroundNormal; // nullptr: none
    const char* foregroundPressed;
    Rect mask; // empty: no caption bar
    // Taken from the button's height to get the captions' y: type 4 gives floor(151 - 26) = 125,
    // type 1 gives floor(197 - 28) = 169.
    double labelOffset;
};

// Frames in the tile's own coordinates, for the host frames 658x523, 324x201, 324x146,
// 156x148 and 244x151.
const TypeLayout kLayouts[5] = {
    {nullptr, nullptr, {}, {0, 2, 657, 519}, "home_pic1", nullptr, nullptr, {}, 26},
    {"home_pic_frame2_normal",
     "home_pic_frame2_pressed",
     {0, 0, 324, 201},
     {2, 2, 320, 197},
     "home_pic2",
     nullptr,
     nullptr,
     {2, 150, 320, 50},
     28},
    {"home_pic_frame3_normal",
     "home_pic_frame3_pressed",
     {0, 0, 324, 146},
     {2, 2, 320, 142},
     "home_pic3",
     nullptr,
     nullptr,
     {2, 109, 320, 36},
     24},
    {"home_pic_frame4_normal",
     "home_pic_frame4_pressed",
     {0, 0, 156, 148},
     {2, 2, 152, 144},
     "home_pic4",
     nullptr,
     nullptr,
     {2, 111, 152, 35},
     24},
    {nullptr,
     nullptr,
     {},
     {0, 0, 244, 151},
     "sort_pic",
     "pic_frame_normal",
     "pic_frame_pressed",
     {1, 113, 242, 37},
     26},
};

// Clamps, so type -1 uses row 0 and type 9 uses row 4, and the table is never read out of range.
// The tile itself keeps the type as it was given.
const TypeLayout& layoutFor(int type) {
    return kLayouts[std::clamp(type, 0, 4)];
}

const Color kTitleColor = Color::rgb255(232, 227, 211);
const Color kSingerColor = Color::rgb255(255, 90, 0);
constexpr double kCaptionWidthShare = 0.8;
constexpr double kCaptionGap = 28;

// Measures in a box 320 wide with word wrap. Missing or empty text is 0 without measuring, which
// is what lets freshLable hide an absent singer.
double measuredWidth(const std::optional<std::string>& text, const Font& font) {
    if (!text || text->empty()) return 0;
    return sizeOfText(*text, font, Size(320, 2000), LineBreakMode::WordWrap).width;
}

} // namespace

MVItemView::MVItemView(const Rect& frame, int type) : View(frame), mvItemViewType_(type) {
    const TypeLayout& l = layoutFor(type);
    if (l.frameNormal) {
        // Added before the button so that it lies behind it. Types 0 and 4 have no frame picture,
        // and backImageView_ stays null for them.
        backImageView_ = std::make_shared<ImageView>(l.frameRect);
        backImageView_->setImage(Image::named(l.frameNormal));
        addSubview(backImageView_);
    }
    button_ = Button::buttonWithType(ButtonType::Custom);
    button_->setFrame(l.button);
    button_->setBackgroundImage(Image::named(l.placeholder), ControlStateNormal);
    if (l.foregroundNormal) {
        button_->setImage(Image::named(l.foregroundNormal), ControlStateNormal);
        button_->setImage(Image::named(l.foregroundPressed), ControlStateHighlighted);
    }
    addSubview(button_);
    if (l.mask.width() > 0) {
        maskView_ = std::make_shared<View>(l.mask);
        maskView_->setBackgroundColor(Color::black());
        maskView_->setAlpha(0.75);
        // The bar covers the lower part of the button, so it must let touches through or taps
        // there would miss the picture.
        maskView_->setUserInteractionEnabled(false);
        addSubview(maskView_);
    }
    // Comes after the bar so that the captions lie on top of it.
    initExplainView(type);

    // The loader only knows the button: a late picture for a gone tile lands nowhere.
    std::weak_ptr<Button> weakButton = button_;
    loader_ = std::make_shared<RemoteImage>(
        [weakButton](const std::shared_ptr<const Image>& image) {
            if (auto b = weakButton.lock()) {
                b->setBackgroundImage(image, ControlStateNormal);
                b->setBackgroundImage(image, ControlStateHighlighted);
            }
        },
        l.button.size);
}

MVItemView::~MVItemView() = default;

void MVItemView::initExplainView(int type) {
    const TypeLayout& l = layoutFor(type);
    const double y = std::floor(l.button.height() - l.labelOffset);
    const Font font = Tools::fontWithHeitiMediumSize(16);
    leftL_ = std::make_shared<Label>(Rect(0, y, 122, 20));
    leftL_->setBackgroundColor(Color::clear());
    leftL_->setTextColor(kTitleColor);
    leftL_->setFont(font);
    leftL_->setUserInteractionEnabled(false);
    rightL_ = std::make_shared<Label>(Rect(l.button.width() / 2, y, 122, 20));
    rightL_->setTextAlignment(TextAlignment::Right);
    rightL_->setBackgroundColor(Color::clear());
    rightL_->setTextColor(kSingerColor);
    rightL_->setFont(font);
    rightL_->setUserInteractionEnabled(false);
    addSubview(leftL_);
    addSubview(rightL_);
}

void MVItemView::freshLable(const std::optional<std::string>& title,
                            const std::optional<std::string>& singer) {
    const double w = button_->frame().width();
    const Font font = Font::named("STHeitiSC-Medium", 16);
    // The title gets at most 0.8 of the button's width, which is 195.2 of 244 for type 4.
    const double titleWidth = std::min(measuredWidth(title, font), kCaptionWidthShare * w);
    const double y = leftL_->frame().y();
    leftL_->setFrame({14, y, titleWidth, 16});
    leftL_->setText(title.value_or(""));
    leftL_->setFont(font);

    // The singer gets what the title leaves of the same 0.8 share, less the gap. On a 244-wide
    // button a title 100 wide leaves 195.2 - 100 - 28 = 67.2; one 180 wide leaves -12.8, so the
    // singer is hidden.
    const double singerWidth =
        std::min(measuredWidth(singer, font), kCaptionWidthShare * w - titleWidth - kCaptionGap);
    rightL_->setHidden(singerWidth <= 0);
    // The title starts at 14, so the gap of 28 covers that margin plus 14 between the texts: a
    // title 100 wide ends at 114 and the singer starts at 128.
    rightL_->setFrame({titleWidth + kCaptionGap, y, singerWidth, 16});
    rightL_->setText(singer ? std::string(kit::text::trim(*singer)) : std::string());
    rightL_->setFont(font);
}

void MVItemView::showPicture(const std::shared_ptr<const Image>& image) {
    button_->setBackgroundImage(image, ControlStateNormal);
    button_->setBackgroundImage(image, ControlStateHighlighted);
}

void MVItemView::showPlaceholder(const char* name) {
    showPicture(Image::named(name));
}

void MVItemView::downloagImage(const std::string& url) {
    // Comes before the cache lookup, so that an earlier item's pending load cannot replace the
    // picture shown here.
    loader_->cancel();
    if (auto image = RemoteImage::cachedImage(url, false, layoutFor(mvItemViewType_).button.size)) {
        showPicture(image);
        return;
    }
    // The placeholder shows until the picture arrives (a failed load leaves it); a press
    // meanwhile must not flash the previous item's picture either.
    showPlaceholder(placeholderName(mvItemViewType_));
    loader_->load(url);
}

void MVItemView::downloadImageForSort(const std::string& url) {
    if (auto image = RemoteImage::cachedImage(url, true, layoutFor(mvItemViewType_).button.size)) {
        showPicture(image);
        return;
    }
    // A miss starts no load; the tile keeps "sort_pic" until a later call brings a picture.
    loader_->cancel();
    showPlaceholder("sort_pic");
}

void MVItemView::releasePicture() {
    loader_->cancel();
    showPlaceholder(placeholderName(mvItemViewType_));
}

// Both texts measure 0, so the title has no width and the singer label is hidden. The placeholder
// is the same for every type, unlike in releasePicture.
void MVItemView::freshItem() {
    loader_->cancel();
    showPlaceholder("sort_pic");
    freshLable(std::string(), std::string());
}

// Goes through the constructor, so the copy has its own button and loader, shows the type's
// placeholder, and has index, page and data type at 0 until the host sets them.
std::shared_ptr<MVItemView> MVItemView::copy() const {
    return std::make_shared<MVItemView>(frame(), mvItemViewType_);
}

void MVItemView::setFramePressed(bool pressed) {
    if (!backImageView_) return;
    if (const char* name = frameImageName(mvItemViewType_, pressed))
        backImageView_->setImage(Image::named(name));
}

const char* MVItemView::placeholderName(int type) {
    return layoutFor(type).placeholder;
}

// Tests the type as given, not clamped. This agrees with the constructor: clamping sends outside
// types to 0 or 4, which have no frame, so a tile with a backImageView_ always gets a name here.
const char* MVItemView::frameImageName(int type, bool pressed) {
    if (type < 1 || type > 3) return nullptr;
    const TypeLayout& l = layoutFor(type);
    return pressed ? l.framePressed : l.frameNormal;
}

} // namespace qelu
