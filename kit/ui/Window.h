#pragma once
// The window: root of the view tree, key window, and where touches come in. Its first subview
// is the screen on top (the root controller's view, or the full-screen modal over it).

#include "kit/ui/View.h"

#include <memory>

namespace kit::ui {

class TouchSession;
class ViewController;

class Window : public View {
public:
    // Landscape 1024 x 768 by default: the app's screens are laid out in it.
    explicit Window(const Rect& frame = {0, 0, 1024, 768});
    ~Window() override;
    [[nodiscard]] std::string className() const override { return "Window"; }

    void makeKeyAndVisible();
    void makeKeyWindow();
    [[nodiscard]] bool isKeyWindow() const;

    [[nodiscard]] std::shared_ptr<ViewController> rootViewController() const { return root_; }
    // Installs the controller's view as the first subview, filling the window.
    void setRootViewController(std::shared_ptr<ViewController> controller);
    // The controller whose view is on top (the root, or the last full-screen modal).
    [[nodiscard]] std::shared_ptr<ViewController> topViewController() const;

    // Touch input in window coordinates, one finger. A new touch-down while a touch is active
    // cancels the old one first.
    void touchDown(Point p);
    void touchMove(Point p);
    void touchUp(Point p);
    void touchCancel();
    [[nodiscard]] bool isTouchActive() const;

    // Runs pending layout in the whole tree (before drawing and hit testing).
    void layoutTree() { layoutIfNeeded(); }

private:
    void finishSession();
    std::shared_ptr<ViewController> root_;
    std::shared_ptr<TouchSession> session_;
    double lastTapTime_ = -1e9;
    Point lastTapPoint_;
    int lastTapCount_ = 0;
};

// The key window, or nullptr.
[[nodiscard]] std::shared_ptr<Window> keyWindow();

} // namespace kit::ui
