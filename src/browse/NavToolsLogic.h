#pragma once
// The floating main menu over the root pages. Collapsed it is a button at a side edge that a
// finger drags (on release it snaps to the nearer side) or taps (it opens); open it is a bar
// with the entries to the personal page, the offline cache and settings, and a transparent
// cover behind it through which a touch anywhere else reaches the host, which closes it.

#include "kit/ui/Geometry.h"

#include <memory>

namespace kit::ui {
class GestureRecognizer;
class LongPressGestureRecognizer;
class View;
class ViewController;
} // namespace kit::ui

namespace qelu {

class NavToolsView;

class NavToolsLogic : public std::enable_shared_from_this<NavToolsLogic> {
public:
    static inline const kit::ui::Rect kMasterFrame{0, 0, 1024, 768};
    static inline const kit::ui::Point kStartOrigin{0, 320};
    static constexpr double kCollapsedWidth = 85;
    static constexpr double kExpandedWidth = 365;
    static constexpr double kHeight = 84;
    static constexpr double kRightCollapsedX = 939;
    static constexpr double kRightExpandedX = 659;
    static constexpr double kScreenWidth = 1024;
    static constexpr double kScreenHeight = 768;
    static constexpr double kSnapSeconds = 0.5;
    static constexpr const char* kExpandNotification = "navexpand";
    static constexpr const char* kClickedEvent = "mainMenuClicked";
    static constexpr const char* kDraggedEvent = "mainMenuDraged";

    // The sides the button sits on (navToolsLogicType).
    enum Side { kLeft = 0, kRight = 1 };
    // changeLocation's layouts.
    enum Layout { kExpandedLeft = 0, kExpandedRight = 1, kCollapsed = 2 };

    // initWithViewController: the cover and the panel go into the host's view, collapsed at
    // the left edge. The host is not kept alive by the menu.
    [[nodiscard]] static std::shared_ptr<NavToolsLogic>
    initWithViewController(const std::shared_ptr<kit::ui::ViewController>& host);
    NavToolsLogic() = default;
    ~NavToolsLogic();
    NavToolsLogic(const NavToolsLogic&) = delete;
    NavToolsLogic& operator=(const NavToolsLogic&) = delete;

    // action: open (true) or close (false), at once. Opening posts "navexpand".
    void action(bool expand);
    void switchAction();
    // The entries; the menu stays open (the host closes it as it goes).
    void goToMore();
    void gotoOffline();
    void gotoMy();
    // Taps and drags of the closed button.
    void longPressedOncell(kit::ui::GestureRecognizer& recognizer);
    // Snaps the panel to the side nearer `point` (host coordinates) in 0.5 s.
    void showEndView(kit::ui::Point point);
    void changeLocation(int layout);
    void changeLocation() { changeLocation(kExpandedRight); }
    void addPressGesture(kit::ui::View& view);
    void removePressGesture(kit::ui::View& view);

    [[nodiscard]] std::shared_ptr<kit::ui::ViewController> viewController() const { return host_.lock(); }
    [[nodiscard]] const std::shared_ptr<kit::ui::View>& masterView() const { return masterView_; }
    [[nodiscard]] const std::shared_ptr<NavToolsView>& navToolsView() const { return navToolsView_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::LongPressGestureRecognizer>& longPress() const {
        return longPress_;
    }
    [[nodiscard]] bool isExpand() const { return isExpand_; }
    [[nodiscard]] int navToolsLogicType() const { return navToolsLogicType_; }
    [[nodiscard]] int changeNumber() const { return changeNumber_; }

private:
    void setUp(const std::shared_ptr<kit::ui::ViewController>& host);
    void present(const std::shared_ptr<kit::ui::ViewController>& screen);

    std::weak_ptr<kit::ui::ViewController> host_;
    std::shared_ptr<kit::ui::View> masterView_;
    std::shared_ptr<NavToolsView> navToolsView_;
    std::shared_ptr<kit::ui::LongPressGestureRecognizer> longPress_;
    bool isExpand_ = false;
    int navToolsLogicType_ = kLeft;
    int changeNumber_ = 0;
};

} // namespace qelu
