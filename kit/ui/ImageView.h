#pragma once
// Shows a picture (or a timed sequence of pictures) by the view's content mode.

#include "kit/ui/Image.h"
#include "kit/ui/View.h"

#include <memory>
#include <vector>

namespace kit::ui {

class ImageView : public View {
public:
    ImageView();
    explicit ImageView(const Rect& frame);
    // Sized to the picture, at the origin.
    explicit ImageView(std::shared_ptr<const Image> image);
    [[nodiscard]] std::string className() const override { return "ImageView"; }

    [[nodiscard]] const std::shared_ptr<const Image>& image() const { return image_; }
    void setImage(std::shared_ptr<const Image> image);
    [[nodiscard]] const std::shared_ptr<const Image>& highlightedImage() const { return highlightedImage_; }
    void setHighlightedImage(std::shared_ptr<const Image> image);
    [[nodiscard]] bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool on);

    // Frame animation: the pictures in turn over animationDuration (default 1/30 s each).
    void setAnimationImages(std::vector<std::shared_ptr<const Image>> images);
    [[nodiscard]] const std::vector<std::shared_ptr<const Image>>& animationImages() const { return frames_; }
    double animationDuration = 0;
    int animationRepeatCount = 0; // 0 repeats forever
    void startAnimating();
    void stopAnimating();
    [[nodiscard]] bool isAnimating() const;
    // The picture shown now.
    [[nodiscard]] std::shared_ptr<const Image> currentImage() const;

    void draw(GraphicsContext& context, const Rect& rect) override;
    [[nodiscard]] Size sizeThatFits(Size size) const override;
    void dumpAttributes(std::string& out) const override;

private:
    std::shared_ptr<const Image> image_;
    std::shared_ptr<const Image> highlightedImage_;
    std::vector<std::shared_ptr<const Image>> frames_;
    bool highlighted_ = false;
    bool animating_ = false;
    double animationStart_ = 0;
};

} // namespace kit::ui
