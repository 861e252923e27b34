#pragma once
// Page dots with pictures: the current dot shows imagePageStateHighlighted, the others
// imagePageStateNormal; with neither set it looks like the plain page control. Used by the
// home carousel and the first-run guide.

#include "kit/ui/PageControl.h"

#include <memory>

namespace qelu {

class MyPageControl : public kit::ui::PageControl {
public:
    MyPageControl();
    explicit MyPageControl(const kit::ui::Rect& frame);
    [[nodiscard]] std::string className() const override { return "MyPageControl"; }

    [[nodiscard]] const std::shared_ptr<const kit::ui::Image>& imagePageStateNormal() const {
        return normal_;
    }
    void setImagePageStateNormal(std::shared_ptr<const kit::ui::Image> image);
    [[nodiscard]] const std::shared_ptr<const kit::ui::Image>& imagePageStateHighlighted() const {
        return highlighted_;
    }
    void setImagePageStateHighlighted(std::shared_ptr<const kit::ui::Image> image);
    // Every dot 22 x 22 points at its own origin.
    [[nodiscard]] bool isFrame() const { return isFrame_; }
    void setIsFrame(bool on);

    void updateDots() override;

private:
    std::shared_ptr<const kit::ui::Image> normal_;
    std::shared_ptr<const kit::ui::Image> highlighted_;
    bool isFrame_ = false;
};

} // namespace qelu
