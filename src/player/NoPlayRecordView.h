#pragma once
// What the history page shows when there is no history: a picture that says so and a button
// that takes the listener to something to watch.

#include "kit/ui/View.h"

#include <functional>
#include <memory>
#include <string>

namespace kit::ui {
class Button;
class ImageView;
} // namespace kit::ui

namespace qelu {

class NoPlayRecordView : public kit::ui::View {
public:
    static constexpr double kWidth = 237;
    static constexpr double kHeight = 241;

    // The button's touch-up-inside runs `action`.
    explicit NoPlayRecordView(std::function<void()> action);
    ~NoPlayRecordView() override;
    [[nodiscard]] std::string className() const override { return "NoPlayRecordView"; }

    [[nodiscard]] const std::shared_ptr<kit::ui::ImageView>& textView() const { return text_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& button() const { return button_; }

private:
    std::shared_ptr<kit::ui::ImageView> text_;
    std::shared_ptr<kit::ui::Button> button_;
};

} // namespace qelu
