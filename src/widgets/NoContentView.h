#pragma once
// The empty-content placeholder: a picture with a refresh button under it. It is always
// 237 x 253; the host places it and removes it.

#include "kit/ui/View.h"

#include <functional>
#include <memory>

namespace kit::ui {
class Button;
class ImageView;
} // namespace kit::ui

namespace qelu {

class NoContentView : public kit::ui::View {
public:
    static constexpr kit::ui::Size kSize{237, 253};
    static inline const kit::ui::Rect kRefreshFrame{0, 202, 237, 57};
    static constexpr const char* kPicture = "no-content.png";
    static constexpr const char* kRefreshNormal = "no-network_btn_refresh_normal.png";
    static constexpr const char* kRefreshPressed = "no-network_btn_refresh_pressed.png";

    // noContentViewWithTarget:action: the refresh button runs `action` while `target` lives.
    [[nodiscard]] static std::shared_ptr<NoContentView>
    noContentViewWithTarget(std::weak_ptr<const void> target, std::function<void()> action);

    NoContentView();
    [[nodiscard]] std::string className() const override { return "NoContentView"; }

    [[nodiscard]] const std::shared_ptr<kit::ui::ImageView>& imageView() const { return imageView_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& refreshButton() const { return refresh_; }

private:
    void initWithTarget(std::weak_ptr<const void> target, std::function<void()> action);

    std::shared_ptr<kit::ui::ImageView> imageView_;
    std::shared_ptr<kit::ui::Button> refresh_;
};

} // namespace qelu
