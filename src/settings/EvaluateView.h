/*
 * Declares a view whose title and button are filled by a friend builder, not by the constructor.
 * The order is fromInterface() first, then initUI(); a view constructed directly has null outlets,
 * which initUI() would dereference.
 */
#pragma once
// The rating panel of the settings page: one button that opens the app's review page.

#include "kit/ui/View.h"

#include <memory>
#include <string>

namespace kit::ui {
class Button;
class Label;
} // namespace kit::ui

namespace qelu {

class EvaluateView : public kit::ui::View {
public:
    static constexpr const char* kNibName = "EvaluateView";
    static inline const kit::ui::Rect kFrame{0, 0, 912, 592};

    explicit EvaluateView(const kit::ui::Rect& frame);
    [[nodiscard]] std::string className() const override { return "EvaluateView"; }

    // The button has no action until initUI() runs.
    [[nodiscard]] static std::shared_ptr<EvaluateView>
    fromInterface(const std::shared_ptr<kit::ui::Responder>& owner = nullptr);

    void initUI();
    void clickEvaluateBtn();

    [[nodiscard]] const std::shared_ptr<kit::ui::Label>& titleL() const { return titleL_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& evaluateBtn() const { return evaluateBtn_; }

private:
    friend struct EvaluateViewOutlets;
    std::shared_ptr<kit::ui::Label> titleL_;
    std::shared_ptr<kit::ui::Button> evaluateBtn_;
};

} // namespace qelu
