#pragma once
// One entry of the promotion wall: the app's picture with its name under it, and its
// description beside them, on a dark card.

#include "kit/services/PromotionWall.h"

#include <memory>
#include <string>

namespace kit::ui {
class Label;
class TextView;
} // namespace kit::ui

namespace qelu {

class UMGridViewCell : public kit::PromotionGridCell {
public:
    static inline const kit::ui::Rect kCardFrame{0, 0, 438, 165};
    static inline const kit::ui::Rect kPictureFrame{18, 18, 72, 72};
    static inline const kit::ui::Rect kDescriptionFrame{113, 28, 301, 110};

    UMGridViewCell();
    [[nodiscard]] std::string className() const override { return "UMGridViewCell"; }

    void setAppName(const std::string& name);
    void setAppDescription(const std::string& description);

    [[nodiscard]] const std::shared_ptr<kit::ui::View>& cardView() const { return card_; }
    [[nodiscard]] const std::shared_ptr<kit::PromotionImageView>& imageView() const { return image_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Label>& nameLabel() const { return name_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::TextView>& descriptionView() const { return description_; }

private:
    std::shared_ptr<kit::ui::View> card_;
    std::shared_ptr<kit::PromotionImageView> image_;
    std::shared_ptr<kit::ui::Label> name_;
    std::shared_ptr<kit::ui::TextView> description_;
};

} // namespace qelu
