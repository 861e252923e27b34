/*
 * Builds one entry of the promotion grid as a fixed tree of views: a dark card holding the
 * picture, a name of up to two lines under it and a read-only description beside them. The
 * constructor does all the layout, and the setters then replace only the texts, so a cell can be
 * filled again for another entry without being rebuilt.
 */
#include "src/settings/UMGridViewCell.h"

#include "src/protocol/Tools.h"

#include "kit/device/Device.h"
#include "kit/ui/Label.h"
#include "kit/ui/Layer.h"
#include "kit/ui/TextView.h"

namespace qelu {

using namespace kit::ui;

namespace {
constexpr double kNameGap = 8;
const Size kNameSize{72, 32};
} // namespace

UMGridViewCell::UMGridViewCell() {
    setBackgroundColor(Color::clear());
    // The cached bitmaps need the screen's scale; at the default of 1 they would look blurred on a
    // denser screen.
    const double scale = kit::Device::current().scale();
    layer().setShouldRasterize(true);
    layer().setRasterizationScale(scale);

    card_ = std::make_shared<View>(kCardFrame);
    card_->setBackgroundColor(Color::rgb255(40, 29, 25));
    addSubview(card_);

    image_ = std::make_shared<kit::PromotionImageView>(kPictureFrame);
    image_->setImage(kit::PromotionImageView::placeholderImage());
    image_->setBackgroundColor(Color::clear());
    // Without clipping the picture would cover the rounded corners.
    image_->setClipsToBounds(true);
    image_->layer().setCornerRadius(9);
    image_->layer().setBorderWidth(0.8);
    image_->layer().setBorderColor(Color::rgb255(51, 51, 51, 0.5));
    image_->layer().setShouldRasterize(true);
    image_->layer().setRasterizationScale(scale);
    card_->addSubview(image_);

    // The name hangs from the picture's frame: 18 + 72 + 8 puts its top at 98, and its 32 points
    // end at 130, inside the 165-point card.
    const Rect picture = image_->frame();
    name_ = std::make_shared<Label>(
        Rect{picture.x(), picture.y() + picture.height() + kNameGap, kNameSize.width, kNameSize.height});
    name_->setFont(Tools::fontWithHeitiMediumSize(16));
    name_->setTextColor(Color::rgb255(243, 223, 204));
    name_->setTextAlignment(TextAlignment::Center);
    name_->setNumberOfLines(2);
    name_->setLineBreakMode(LineBreakMode::TruncateTail);
    name_->setBackgroundColor(Color::clear());
    card_->addSubview(name_);

    description_ = std::make_shared<TextView>(kDescriptionFrame);
    description_->setFont(Tools::fontWithHeitiMediumSize(15));
    description_->textColor = Color::rgb255(196, 182, 169);
    description_->setBackgroundColor(Color::clear());
    description_->editable = false;
    description_->showsVerticalScrollIndicator = false;
    card_->addSubview(description_);
}

void UMGridViewCell::setAppName(const std::string& name) {
    name_->setText(name);
}

void UMGridViewCell::setAppDescription(const std::string& description) {
    description_->setText(description);
}

} // namespace qelu
