#pragma once
// A tab container whose bar the app keeps hidden. Its view holds, as its first two subviews,
// the content view (0, 0, 1024, 719) and the 49-point bar below it. Hiding the bar changes no
// frame, and the kit never re-lays the content view: the app moves it itself.

#include "kit/ui/ViewController.h"

#include <memory>
#include <vector>

namespace kit::ui {

class TabBarController : public ViewController {
public:
    TabBarController();
    [[nodiscard]] std::string className() const override { return "TabBarController"; }

    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers);
    [[nodiscard]] const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return controllers_; }
    [[nodiscard]] int selectedIndex() const { return selected_; }
    // Switching sends will-disappear/will-appear (then the did- calls) to the old and new page.
    void setSelectedIndex(int index);
    [[nodiscard]] std::shared_ptr<ViewController> selectedViewController() const;

    [[nodiscard]] std::shared_ptr<View> contentView();
    [[nodiscard]] std::shared_ptr<View> tabBar();
    static constexpr double kBarHeight = 49;

    void loadView() override;

protected:
    [[nodiscard]] std::vector<std::shared_ptr<ViewController>> appearanceChildren() const override;

private:
    void show(int index);
    std::vector<std::shared_ptr<ViewController>> controllers_;
    int selected_ = -1;
    std::shared_ptr<View> content_;
    std::shared_ptr<View> bar_;
};

} // namespace kit::ui
