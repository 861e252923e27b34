#pragma once
// The progress overlay and toast: a rounded box with a spinner and/or text over a view. It
// blocks touches to what lies beneath unless passThroughTouches is set (toasts set it).

#include "kit/ui/Font.h"
#include "kit/ui/View.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kit::ui {

class ActivityIndicator;
class Label;

enum class ProgressHUDMode { Indeterminate = 0, Text = 1 };

class ProgressHUD : public View {
public:
    explicit ProgressHUD(const Rect& frame);
    [[nodiscard]] std::string className() const override { return "ProgressHUD"; }

    // Makes one over `view` (filling it), shows it, and returns it.
    static std::shared_ptr<ProgressHUD> showHUDAddedTo(View& view, bool animated);
    // The newest overlay of `view`, hidden; false when there is none.
    static bool hideHUDForView(View& view, bool animated);
    // Every overlay of `view`; returns how many were hidden.
    static int hideAllHUDsForView(View& view, bool animated);
    [[nodiscard]] static std::vector<std::shared_ptr<ProgressHUD>> allHUDsForView(const View& view);

    [[nodiscard]] ProgressHUDMode mode() const { return mode_; }
    void setMode(ProgressHUDMode m);
    [[nodiscard]] const std::string& labelText() const { return labelText_; }
    void setLabelText(std::string t);
    [[nodiscard]] const std::string& detailsLabelText() const { return detailsText_; }
    void setDetailsLabelText(std::string t);
    Font labelFont = Font::boldSystemFont(16);
    Font detailsLabelFont = Font::boldSystemFont(12);
    double margin = 20;
    double xOffset = 0;
    double yOffset = 0;
    double opacity = 0.8;
    double cornerRadius = 10;
    Size minSize;
    bool dimBackground = false;
    bool removeFromSuperViewOnHide = false;
    bool passThroughTouches = false;
    std::function<void()> completion; // after it is hidden

    void show(bool animated);
    void hide(bool animated);
    void hide(bool animated, double afterDelay);
    [[nodiscard]] bool isShowing() const { return showing_; }
    // The box in the overlay's coordinates for the current settings (fields such as margin
    // and yOffset are read afresh; drawing lays the parts out again).
    [[nodiscard]] Rect boxRect() const;

    [[nodiscard]] View* hitTest(Point p) override;
    void layoutSubviews() override;
    void draw(GraphicsContext& context, const Rect& rect) override;
    void dumpAttributes(std::string& out) const override;

private:
    void done();
    ProgressHUDMode mode_ = ProgressHUDMode::Indeterminate;
    std::string labelText_, detailsText_;
    std::shared_ptr<ActivityIndicator> spinner_;
    std::shared_ptr<Label> label_, details_;
    Rect box_;
    bool showing_ = false;
};

} // namespace kit::ui
