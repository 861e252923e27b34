#pragma once
// The page indicator: a strip with four positions, one per root page. freshUI slides the
// marker to a page and fades the strip out; when that fade ends the strip removes itself.

#include "kit/ui/Layer.h"
#include "kit/ui/View.h"

#include <memory>
#include <string>

namespace kit::ui {
class ImageView;
class Responder;
struct InterfaceObjects;
} // namespace kit::ui

namespace qelu {

class NavUI : public kit::ui::View, public kit::ui::LayerAnimationDelegate {
public:
    static inline const kit::ui::Rect kFrame{0, 0, 165, 39};
    static constexpr kit::ui::Size kDotSize{15, 15};
    // The four positions' origins, left to right.
    static constexpr double kDotXs[4] = {27, 59, 91, 123};
    static constexpr double kDotY = 12;
    static constexpr double kFadeSeconds = 1;

    explicit NavUI(const kit::ui::Rect& frame);
    [[nodiscard]] std::string className() const override { return "NavUI"; }

    // The strip from its interface "NavUI".
    [[nodiscard]] static std::shared_ptr<NavUI>
    fromInterface(const std::shared_ptr<kit::ui::Responder>& owner);
    [[nodiscard]] static kit::ui::InterfaceObjects
    interface(const std::shared_ptr<kit::ui::Responder>& owner);

    // freshUI: page index 0 to 3 (others move no marker but still fade the strip).
    void freshUI(int index);
    void animationDidStop(kit::ui::LayerAnimation& animation, bool finished) override;

    [[nodiscard]] int selectnumber() const { return selectnumber_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::ImageView>& first() const { return dots_[0]; }
    [[nodiscard]] const std::shared_ptr<kit::ui::ImageView>& second() const { return dots_[1]; }
    [[nodiscard]] const std::shared_ptr<kit::ui::ImageView>& third() const { return dots_[2]; }
    [[nodiscard]] const std::shared_ptr<kit::ui::ImageView>& fourth() const { return dots_[3]; }
    [[nodiscard]] const std::shared_ptr<kit::ui::ImageView>& select() const { return select_; }

private:
    int selectnumber_ = 0;
    std::shared_ptr<kit::ui::ImageView> dots_[4];
    std::shared_ptr<kit::ui::ImageView> select_;
};

} // namespace qelu
