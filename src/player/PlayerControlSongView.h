#pragma once
// The random-watch page's opinion buttons under the video: like, don't show again, next. Each
// tells the page first, then records its analytics event.

#include "kit/ui/View.h"

#include <memory>

namespace kit::ui {
class Button;
class Responder;
} // namespace kit::ui

namespace qelu {

// Every operation is required.
class PlayerControlSongViewDelegate {
public:
    virtual ~PlayerControlSongViewDelegate() = default;
    virtual void clickGoodBtnDelegate() = 0;
    virtual void clickDelBtnDelegate() = 0;
    virtual void clickNextBtnDelegate() = 0;
};

class PlayerControlSongView : public kit::ui::View {
public:
    static constexpr const char* kNibName = "PlayerControlSongView";

    explicit PlayerControlSongView(const kit::ui::Rect& frame);
    [[nodiscard]] std::string className() const override { return "PlayerControlSongView"; }
    [[nodiscard]] static std::shared_ptr<PlayerControlSongView>
    fromInterface(const std::shared_ptr<kit::ui::Responder>& owner = nullptr);

    // Once: the three buttons' actions.
    void initUI();
    void clickGoodBtn();
    void clickDelBtn();
    void clickNextBtn();

    void setPlayerControlSongViewDelegate(std::weak_ptr<PlayerControlSongViewDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& goodBtn() const { return goodBtn_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& delBtn() const { return delBtn_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& nextBtn() const { return nextBtn_; }

private:
    friend struct PlayerControlSongViewOutlets;
    std::shared_ptr<kit::ui::Button> goodBtn_, delBtn_, nextBtn_;
    std::weak_ptr<PlayerControlSongViewDelegate> delegate_;
};

} // namespace qelu
