#pragma once
// The random-watch progress bar: a track with the buffered and the played range over it and
// a thumb, four plain coloured views. Any touch on the bar drags the thumb; the farther the
// finger strays above or below the bar (from 50 points on), the slower the thumb follows it
// (at 50 / distance of the finger's pace), so a long MV can be aimed at finely. The delegate
// hears the played share while the finger moves and once more when it lifts; a touch that
// never moved reports nothing.

#include "kit/ui/View.h"

#include <memory>

namespace kit::ui {
class ImageView;
class Responder;
} // namespace kit::ui

namespace qelu {

class MSliderDelegate {
public:
    virtual ~MSliderDelegate() = default;
    // The played share of the track (not limited to 0…1 here), and whether the finger lifted.
    virtual void updatePlayPos(float fraction, bool isEnd) = 0;
};

class MSlider : public kit::ui::View {
public:
    static constexpr const char* kNibName = "MSlider";
    // From this far off the bar (points) the thumb slows down.
    static constexpr float kSlowDistance = 50;
    // While the finger crosses this band the drag starts again from where the thumb is.
    static constexpr float kAnchorBandEnd = 60;

    explicit MSlider(const kit::ui::Rect& frame);
    [[nodiscard]] std::string className() const override { return "MSlider"; }
    [[nodiscard]] static std::shared_ptr<MSlider>
    fromInterface(const std::shared_ptr<kit::ui::Responder>& owner = nullptr);

    // Once, where the page placed it: the geometry of the thumb and track, the colours.
    void initUI();
    // The buffered share, 0…1 of the track.
    void changeCachePos(float fraction);
    // The played share: the played range and the thumb.
    void changePlayPos(float fraction);
    // One drag step of dx points from the anchor.
    void setPos(float dx);

    void touchesBegan(const kit::ui::Touch& touch) override;
    void touchesMoved(const kit::ui::Touch& touch) override;
    void touchesEnded(const kit::ui::Touch& touch) override;
    void touchesCancelled(const kit::ui::Touch& touch) override;

    void setDelegate(std::weak_ptr<MSliderDelegate> delegate) { delegate_ = std::move(delegate); }
    [[nodiscard]] float speed() const { return speed_; }
    [[nodiscard]] bool isChanging() const { return isChanging_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::ImageView>& img1() const { return img1_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::ImageView>& img2() const { return img2_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::ImageView>& img3() const { return img3_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::ImageView>& img4() const { return img4_; }

private:
    friend struct MSliderOutlets;
    [[nodiscard]] float playedShare() const;
    void report(bool isEnd);

    std::shared_ptr<kit::ui::ImageView> img1_, img2_, img3_, img4_;
    kit::ui::Point originPoint_{}, sliderPoint_{};
    kit::ui::Size originSize_{}, sliderSize_{};
    float beginX_ = 0;
    bool moved_ = false;
    float speed_ = 1.0f;
    bool isChanging_ = false;
    std::weak_ptr<MSliderDelegate> delegate_;
};

} // namespace qelu
