#pragma once
// Dots for pages. A tap moves one page toward the tapped side and sends value-changed. Dots are
// subviews (22 x 22 by default) whose pictures a screen may set; without pictures the
// control draws plain dots.

#include "kit/ui/Control.h"
#include "kit/ui/Image.h"

#include <memory>
#include <vector>

namespace kit::ui {

class ImageView;

class PageControl : public Control {
public:
    PageControl();
    explicit PageControl(const Rect& frame);
    [[nodiscard]] std::string className() const override { return "PageControl"; }

    [[nodiscard]] int numberOfPages() const { return pages_; }
    void setNumberOfPages(int n);
    [[nodiscard]] int currentPage() const { return current_; }
    // Clamped to [0, n - 1].
    void setCurrentPage(int page);
    bool hidesForSinglePage = false;
    Color pageIndicatorTintColor = Color::white(1, 0.3);
    Color currentPageIndicatorTintColor = Color::whiteColor();
    // Pictures for the dots (nullptr: the plain look).
    void setDotImages(std::shared_ptr<const Image> normal, std::shared_ptr<const Image> current);
    double dotSize = 22;
    // The dot views, in page order.
    [[nodiscard]] const std::vector<std::shared_ptr<ImageView>>& dotViews() const { return dots_; }
    // Screens override this to re-style the dots after a change.
    virtual void updateDots();

    void endTracking(const Touch* touch) override;
    void layoutSubviews() override;
    void draw(GraphicsContext& context, const Rect& rect) override;
    void dumpAttributes(std::string& out) const override;

private:
    void rebuild();
    int pages_ = 0;
    int current_ = 0;
    std::shared_ptr<const Image> normalImage_, currentImage_;
    std::vector<std::shared_ptr<ImageView>> dots_;
};

} // namespace kit::ui
