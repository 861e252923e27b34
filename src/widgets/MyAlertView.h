#pragma once
// The prompt box: a message with one or two buttons over a dark backdrop inside one view
// controller's view (confirm, notice, rating and update types). It reports the button pressed
// to its delegate, then removes itself and its backdrop.

#include "kit/ui/View.h"
#include "kit/ui/ViewController.h"

#include <concepts>
#include <memory>
#include <string>

namespace kit::ui {
class Button;
class Label;
} // namespace kit::ui

namespace qelu {

enum MyAlertType {
    MyAlertTypeConfirm = 1,
    MyAlertTypeNotice = 3,
    MyAlertTypeRate = 4,
    MyAlertTypeUpdate = 5,
};

enum MyAlertClick {
    MyAlertClickCancel = 1,
    MyAlertClickOther = 2,
};

class MyAlertView;

class MyAlertDelegate {
public:
    virtual ~MyAlertDelegate() = default;
    // Always sent: every host tells its boxes apart by the box's tagAlert().
    virtual void clickAlert(MyAlertView& alertView, int type) = 0;
};

class MyAlertView : public kit::ui::View {
public:
    static constexpr kit::ui::Size kBoxSize{360, 200};
    static constexpr kit::ui::Point kCenter{512, 374};
    static constexpr double kMessageFontSize = 20;

    explicit MyAlertView(const kit::ui::Rect& frame);
    ~MyAlertView() override;
    [[nodiscard]] std::string className() const override { return "MyAlertView"; }

    // A box from the interface "MyAlertView", not shown.
    [[nodiscard]] static std::shared_ptr<MyAlertView> fromInterface();

    // Shows a box with the message over the host's view, delegate = the host. Types 1, 4 and 5
    // build a new box (returned; the receiver only stands in as the interface's owner); type 3
    // shows the receiver itself as a one-button notice (a second call while it is up does
    // nothing). Returns the box shown, or nullptr when nothing was shown.
    template <class Host>
    requires std::derived_from<Host, kit::ui::ViewController> && std::derived_from<Host, MyAlertDelegate>
        std::shared_ptr<MyAlertView> initUIWithMsg(std::string message, const std::shared_ptr<Host>& host,
                                                   int tag, int type) {
        return show(std::move(message), host, host, tag, type);
    }

    void clickCancelBtn();
    void clickOtherBtn();
    // Removes the backdrop, then the box.
    void dismissFromSuperView();
    void dismiss() { dismissFromSuperView(); }

    [[nodiscard]] std::shared_ptr<MyAlertDelegate> myAlertDelegate() const { return delegate_.lock(); }
    void setMyAlertDelegate(std::weak_ptr<MyAlertDelegate> delegate) { delegate_ = std::move(delegate); }
    [[nodiscard]] int tagAlert() const { return tagAlert_; }
    void setTagAlert(int tag) { tagAlert_ = tag; }

    [[nodiscard]] const std::shared_ptr<kit::ui::Label>& msgL() const { return msgL_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& cancelBtn() const { return cancelBtn_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& otherBtn() const { return otherBtn_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::View>& contentView() const { return contentView_; }
    // The backdrop while the box is shown, else nullptr.
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& backView() const { return backView_; }

private:
    friend struct MyAlertViewOutlets;
    std::shared_ptr<MyAlertView> show(std::string message,
                                      const std::shared_ptr<kit::ui::ViewController>& host,
                                      const std::shared_ptr<MyAlertDelegate>& delegate, int tag, int type);
    void wireButtons(bool other);
    void clicked(int type);

    std::shared_ptr<kit::ui::Label> msgL_;
    std::shared_ptr<kit::ui::Button> cancelBtn_;
    std::shared_ptr<kit::ui::Button> otherBtn_;
    std::shared_ptr<kit::ui::View> contentView_;
    std::shared_ptr<kit::ui::Button> backView_;
    std::weak_ptr<MyAlertDelegate> delegate_;
    int tagAlert_ = 0;
};

} // namespace qelu
