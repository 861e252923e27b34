#pragma once
// The random-watch page's title bar: the playing MV's name and singer as a marquee, and the
// share button.

#include "kit/ui/View.h"

#include <memory>

namespace kit::ui {
class Button;
class Label;
class Responder;
} // namespace kit::ui

namespace qelu {

class AutoScrollLabel;

class PlayerTitleViewDelegate {
public:
    virtual ~PlayerTitleViewDelegate() = default;
    virtual void clickShare() = 0;
};

class PlayerTitleView : public kit::ui::View {
public:
    static constexpr const char* kNibName = "PlayerTitleView";
    static inline const kit::ui::Rect kTitleFrame{170, 17, 550, 22};

    explicit PlayerTitleView(const kit::ui::Rect& frame);
    [[nodiscard]] std::string className() const override { return "PlayerTitleView"; }
    [[nodiscard]] static std::shared_ptr<PlayerTitleView>
    fromInterface(const std::shared_ptr<kit::ui::Responder>& owner = nullptr);

    // Once, after the delegate is set: the labels' look, the share action and the marquee.
    void initUI();
    void clickShareBtn();

    void setPlayerTitleDelegate(std::weak_ptr<PlayerTitleViewDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    [[nodiscard]] const std::shared_ptr<kit::ui::Label>& tltleLabel() const { return tltleLabel_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Label>& nameLabel() const { return nameLabel_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& shareBtn() const { return shareBtn_; }
    [[nodiscard]] const std::shared_ptr<AutoScrollLabel>& titleLabel() const { return titleLabel_; }

private:
    friend struct PlayerTitleViewOutlets;
    std::shared_ptr<kit::ui::Label> tltleLabel_, nameLabel_;
    std::shared_ptr<kit::ui::Button> shareBtn_;
    std::shared_ptr<AutoScrollLabel> titleLabel_;
    std::weak_ptr<PlayerTitleViewDelegate> delegate_;
};

} // namespace qelu
