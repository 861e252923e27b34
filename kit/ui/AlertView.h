#pragma once
// The system alert: title, message, a cancel button (index 0 when given) and other buttons,
// a tag, and a click callback. show() puts it on top of the key window.

#include "kit/ui/View.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kit::ui {

class AlertView;

class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    virtual void alertViewClickedButtonAtIndex(AlertView&, int /*index*/) {}
    virtual void alertViewDidDismissWithButtonIndex(AlertView&, int /*index*/) {}
};

class AlertView : public View {
public:
    AlertView(std::string title, std::string message, std::string cancelButtonTitle,
              std::vector<std::string> otherButtonTitles = {});
    [[nodiscard]] std::string className() const override { return "AlertView"; }

    [[nodiscard]] const std::string& title() const { return title_; }
    [[nodiscard]] const std::string& message() const { return message_; }
    [[nodiscard]] int numberOfButtons() const { return int(buttons_.size()); }
    [[nodiscard]] int cancelButtonIndex() const { return cancelIndex_; }
    [[nodiscard]] std::string buttonTitleAtIndex(int i) const;
    void setDelegate(std::weak_ptr<AlertViewDelegate> d) { delegate_ = std::move(d); }
    std::function<void(AlertView&, int index)> onClick;

    void show();
    [[nodiscard]] bool isVisible() const { return visible_; }
    // As if the button were tapped: the click callback, then it goes away.
    void dismissWithClickedButtonIndex(int index, bool animated);
    // The alerts on screen, oldest first.
    [[nodiscard]] static std::vector<std::shared_ptr<AlertView>> visibleAlerts();

private:
    void build();
    std::string title_, message_;
    std::vector<std::string> buttons_;
    int cancelIndex_ = -1;
    bool visible_ = false;
    std::weak_ptr<AlertViewDelegate> delegate_;
};

} // namespace kit::ui
