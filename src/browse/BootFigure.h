#pragma once
// The first-run guide: three full-screen pages in a horizontal pager with picture dots. The
// last page's button hands back to the root page controller, which fades the guide out and
// never shows it again.

#include "kit/ui/ScrollView.h"

#include <memory>
#include <string>

namespace kit::ui {
class Button;
} // namespace kit::ui

namespace qelu {

class MVRootViewController;
class MyPageControl;

class BootFigure : public kit::ui::View, public kit::ui::ScrollViewDelegate {
public:
    static constexpr double kPageWidth = 1024;
    static inline const kit::ui::Rect kFrame{0, 0, 1024, 768};
    static inline const kit::ui::Rect kDotsFrame{827, 660, 208, 100};
    static inline const kit::ui::Rect kEnterFrame{2048 + 392, 600, 240, 56};
    static constexpr const char* kPages[] = {"001", "003", "004"};

    explicit BootFigure(const kit::ui::Rect& frame);
    [[nodiscard]] std::string className() const override { return "BootFigure"; }

    // The guide from its interface, its last button wired to the root's showRootViewController.
    [[nodiscard]] static std::shared_ptr<BootFigure>
    fromInterface(const std::shared_ptr<MVRootViewController>& owner);

    void freshUI();
    void scrollViewUI();
    void scrollViewDidScroll(kit::ui::ScrollView& scrollView) override;
    void scrollViewDidEndDecelerating(kit::ui::ScrollView& scrollView) override;

    [[nodiscard]] const std::shared_ptr<kit::ui::ScrollView>& scrollView() const { return scrollView_; }
    [[nodiscard]] const std::shared_ptr<MyPageControl>& pageControl() const { return pageControl_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& enterBtn() const { return enterBtn_; }

private:
    friend struct BootFigureOutlets;
    std::shared_ptr<kit::ui::ScrollView> scrollView_;
    std::shared_ptr<MyPageControl> pageControl_;
    std::shared_ptr<kit::ui::Button> enterBtn_;
};

} // namespace qelu
