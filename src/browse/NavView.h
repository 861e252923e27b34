#pragma once
// The home-page guide: three pictures over the home page, each dismissed by a tap with a
// slow fade; after the third the guide removes itself and is never shown again
// ("showNavView" = "a").

#include "kit/ui/View.h"

#include <memory>
#include <string>

namespace kit::ui {
class ImageView;
class TapGestureRecognizer;
} // namespace kit::ui

namespace qelu {

class MVRootViewController;

class NavView : public kit::ui::View {
public:
    static constexpr double kFadeSeconds = 5.0;
    static constexpr int kPictures = 3;
    static inline const kit::ui::Rect kFrame{0, 0, 1024, 768};

    explicit NavView(const kit::ui::Rect& frame);
    [[nodiscard]] std::string className() const override { return "NavView"; }

    [[nodiscard]] static std::shared_ptr<NavView>
    fromInterface(const std::shared_ptr<MVRootViewController>& owner);

    // The first picture, and the tap that dismisses each.
    void initUI();
    void handleSingleFingerEvent();
    void animationFinished(bool finished);

    [[nodiscard]] int count() const { return count_; }
    [[nodiscard]] bool isFading() const { return fading_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::ImageView>& imageView() const { return imageView_; }

private:
    friend struct NavViewOutlets;
    void showPicture();

    int count_ = 1;
    bool fading_ = false;
    std::shared_ptr<kit::ui::ImageView> imageView_;
    std::shared_ptr<kit::ui::TapGestureRecognizer> tap_;
};

} // namespace qelu
