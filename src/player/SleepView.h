#pragma once
// The sleep-timer and mobile-network panel of the settings page. It stores the choices and
// starts the application delegate's countdown; the countdown itself lives there. The
// settings page loads it from the interface "SleepView", places it and calls initUI.

#include "kit/ui/View.h"

#include <array>
#include <memory>
#include <string>

namespace kit::ui {
class Button;
class ImageView;
class Label;
} // namespace kit::ui

namespace qelu {

class SleepView : public kit::ui::View {
public:
    static inline const kit::ui::Rect kFrame{0, 0, 912, 592};

    explicit SleepView(const kit::ui::Rect& frame);
    [[nodiscard]] std::string className() const override { return "SleepView"; }

    // A panel from its interface (the owner is the settings page; nothing is wired to it).
    [[nodiscard]] static std::shared_ptr<SleepView>
    fromInterface(const std::shared_ptr<kit::ui::Responder>& owner = nullptr);

    // Paints the panel from the stored settings and wires its buttons; once per panel.
    void initUI();

    // ---- Actions
    void StartTimer();
    void clickMinuteBtn(const kit::ui::Button& button);
    void clickSleepOnBtn();
    void clickSleepOffBtn();
    void clickNetOnBtn();
    void clickNetOffBtn();
    void clickOverOnBtn();
    void clickOverOffBtn();
    // "stopTimerUI": no countdown runs, so the panel shows sleep off.
    void stopTimer();

    // Marks the minute button of a length in seconds (600 … 5400); any other value marks none.
    void changeTimeUI(int seconds);
    void controlClock(bool on);

    // The length chosen here and not started yet, in seconds; 0 when none.
    [[nodiscard]] int time() const { return time_; }

    // ---- Outlets
    [[nodiscard]] const std::shared_ptr<kit::ui::Label>& titleL() const { return titleL_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& startTimerBtn() const { return startTimerBtn_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& tenBtn() const { return minuteBtns_[0]; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& twentyBtn() const { return minuteBtns_[1]; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& thirtyBtn() const { return minuteBtns_[2]; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& sixtyBtn() const { return minuteBtns_[3]; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& nintyBtn() const { return minuteBtns_[4]; }
    [[nodiscard]] const std::array<std::shared_ptr<kit::ui::Button>, 5>& minuteBtns() const {
        return minuteBtns_;
    }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& sleepOnIconBtn() const { return sleepOnIconBtn_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& sleepOffIconBtn() const { return sleepOffIconBtn_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& sleepOnLBtn() const { return sleepOnLBtn_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& sleepOffLBtn() const { return sleepOffLBtn_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& netOnIconBtn() const { return netOnIconBtn_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& netOffIconBtn() const { return netOffIconBtn_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& netOnLBtn() const { return netOnLBtn_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& netOffLBtn() const { return netOffLBtn_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::ImageView>& netIV() const { return netIV_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::ImageView>& clockIV() const { return clockIV_; }

private:
    friend struct SleepViewOutlets;
    void wire(const std::shared_ptr<kit::ui::Button>& button, const char* name, void (SleepView::*action)());
    static void check(kit::ui::Button& on, kit::ui::Button& off, bool first);

    int time_ = 0;
    std::shared_ptr<kit::ui::Label> titleL_;
    std::shared_ptr<kit::ui::Button> startTimerBtn_;
    std::array<std::shared_ptr<kit::ui::Button>, 5> minuteBtns_;
    std::shared_ptr<kit::ui::Button> sleepOnIconBtn_, sleepOffIconBtn_, sleepOnLBtn_, sleepOffLBtn_;
    std::shared_ptr<kit::ui::Button> netOnIconBtn_, netOffIconBtn_, netOnLBtn_, netOffLBtn_;
    std::shared_ptr<kit::ui::ImageView> netIV_;
    std::shared_ptr<kit::ui::ImageView> clockIV_;
};

} // namespace qelu
