#pragma once
// The song-list popup's interface: a strip of nine list slots, left to right, and a close
// button. Each slot holds its slot button (800), name label (30), count label (36), play button
// (801, hidden) and check mark (1000 + its index, hidden); the close button is tagged 20. The
// store wires the actions and fills the slots.
//
// Slot i stands 110 points to the right of slot i - 1, the first at x 15, so the drag's hit
// test ((x - 15) / 110) finds the slot under a point.

#include "kit/ui/View.h"

#include <array>
#include <memory>

namespace kit::ui {
class Button;
class Label;
class ImageView;
class Responder;
} // namespace kit::ui

namespace qelu {

class SongListPopView : public kit::ui::View {
public:
    static constexpr const char* kNibName = "SongListPopView";
    static constexpr int kSlots = 9;
    static constexpr double kWidth = 1024;
    static constexpr double kHeight = 150;

    explicit SongListPopView(const kit::ui::Rect& frame);
    [[nodiscard]] std::string className() const override { return "SongListPopView"; }
    [[nodiscard]] static std::shared_ptr<SongListPopView>
    fromInterface(const std::shared_ptr<kit::ui::Responder>& owner = nullptr);

    [[nodiscard]] const std::shared_ptr<kit::ui::View>& slot(int index) const { return slots_.at(index); }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& closeButton() const { return closeButton_; }

private:
    friend struct SongListPopViewOutlets;
    std::array<std::shared_ptr<kit::ui::View>, kSlots> slots_;
    std::shared_ptr<kit::ui::Button> closeButton_;
};

} // namespace qelu
