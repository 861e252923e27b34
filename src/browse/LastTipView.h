#pragma once
// The end-of-list tip under a list: it shows 10 points below the last row only while a list
// longer than its scroll view is pulled beyond its end. The host calls setFrameWith from its
// scroll callback.

#include "kit/ui/View.h"

#include <memory>
#include <string>

namespace kit::ui {
class ImageView;
class ScrollView;
} // namespace kit::ui

namespace qelu {

class LastTipView : public kit::ui::View {
public:
    static inline const kit::ui::Rect kPictureFrame{434, 0, 156, 16};
    static constexpr const char* kPicture = "playrecord_prompt_last.png";
    static constexpr double kGap = 10;

    // init: a zero frame; the picture stands at x 434 of the list (the view does not clip).
    LastTipView();
    [[nodiscard]] std::string className() const override { return "LastTipView"; }

    void setFrameWith(kit::ui::ScrollView* scrollView);

    [[nodiscard]] const std::shared_ptr<kit::ui::ImageView>& imageView() const { return imageView_; }

private:
    std::shared_ptr<kit::ui::ImageView> imageView_;
};

} // namespace qelu
