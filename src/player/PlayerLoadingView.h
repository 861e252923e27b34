#pragma once
// The buffering screen both players lay over the video while the play address is fetched or
// the stream loads: an opaque warm-dark backdrop, three pictures in turn every 0.3 s and a
// caption picture under them.
//
// The frame counter lives in the animated picture's tag and is never reset, so a view shown
// again continues the cycle where it stopped.

#include "kit/ui/View.h"

#include <memory>
#include <vector>

namespace kit::ui {
class Image;
class ImageView;
} // namespace kit::ui

namespace qelu {

class PlayerLoadingView : public kit::ui::View {
public:
    static constexpr double kStepInterval = 0.3;
    static constexpr const char* kStepName = "changeImage";

    explicit PlayerLoadingView(const kit::ui::Rect& frame);
    ~PlayerLoadingView() override;
    [[nodiscard]] std::string className() const override { return "PlayerLoadingView"; }

    // A full-screen one (0, 0, 1024, 768).
    [[nodiscard]] static std::shared_ptr<PlayerLoadingView> loadingView();

    // One step: the counter goes up by one, the picture becomes images[counter % 3], the next
    // step follows 0.3 s later.
    void changeImage();
    // Cancels the pending step, then leaves the superview. Callers take the view away only so.
    void remove();
    // Whether a step is pending.
    [[nodiscard]] bool isAnimating() const;

    [[nodiscard]] const std::shared_ptr<kit::ui::ImageView>& bgView() const { return bgView_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::ImageView>& waitingView() const { return waitingView_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::ImageView>& labelView() const { return labelView_; }
    [[nodiscard]] const std::vector<std::shared_ptr<const kit::ui::Image>>& images() const { return images_; }

    void didMoveToSuperview() override;

private:
    void scheduleStep();

    std::shared_ptr<kit::ui::ImageView> bgView_;
    std::shared_ptr<kit::ui::ImageView> waitingView_;
    std::shared_ptr<kit::ui::ImageView> labelView_;
    std::vector<std::shared_ptr<const kit::ui::Image>> images_;
};

} // namespace qelu
