#pragma once
// The floating main-menu panel: the switch that opens and closes it and, while it is open, the
// bar with the entries to the personal page, the offline cache and settings. NavToolsLogic
// places it, lays out the buttons and wires them.

#include "kit/ui/View.h"

#include <memory>
#include <string>

namespace kit::ui {
class Button;
class ImageView;
class Responder;
struct InterfaceObjects;
} // namespace kit::ui

namespace qelu {

class NavToolsView : public kit::ui::View {
public:
    static inline const kit::ui::Rect kFrame{0, 0, 85, 84};
    static inline const kit::ui::Rect kSwitchFrame{0, 0, 84, 84};
    static constexpr kit::ui::Size kEntrySize{56, 46};
    static inline const kit::ui::Rect kBackgroundFrame{0, 0, 365, 84};

    explicit NavToolsView(const kit::ui::Rect& frame);
    [[nodiscard]] std::string className() const override { return "NavToolsView"; }

    // The panel from its interface "NavToolsView".
    [[nodiscard]] static std::shared_ptr<NavToolsView> fromInterface();
    // The interface's builder, as registered under "NavToolsView".
    [[nodiscard]] static kit::ui::InterfaceObjects
    interface(const std::shared_ptr<kit::ui::Responder>& owner);

    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& switchButton() const { return switchButton_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& myButton() const { return myButton_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& offlineButton() const { return offlineButton_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& moreButton() const { return moreButton_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::ImageView>& backgroudImageView() const {
        return background_;
    }

private:
    std::shared_ptr<kit::ui::Button> switchButton_;
    std::shared_ptr<kit::ui::Button> myButton_;
    std::shared_ptr<kit::ui::Button> offlineButton_;
    std::shared_ptr<kit::ui::Button> moreButton_;
    std::shared_ptr<kit::ui::ImageView> background_;
};

} // namespace qelu
