#pragma once
// The confirm dialog: a message with cancel and confirm buttons in three styles, shown on top
// of the screen in front (the key window's first subview). It reports the button pressed to
// its delegate, then removes itself.

#include "kit/base/Value.h"
#include "kit/ui/View.h"

#include <memory>
#include <string>

namespace kit::ui {
class Button;
class Label;
} // namespace kit::ui

namespace qelu {

enum MVAlertStyle {
    MVAlertStyleContinuePlay = 0,
    MVAlertStyleConfirm = 1,
    MVAlertStyleCancelOnly = 2,
};

class MVAlertView;

class MVAlertViewDelegate {
public:
    virtual ~MVAlertViewDelegate() = default;
    // 0 cancel, 1 confirm. The dialog closes right after, whether or not this is answered.
    virtual void alertView(MVAlertView& /*alertView*/, int /*buttonIndex*/) {}
};

class MVAlertView : public kit::ui::View {
public:
    // The panel's layout (points, in the panel): the message fits in kMaxMessageSize and grows
    // past one line only when it measures taller than kOneLineHeight.
    static constexpr kit::ui::Size kPanelSize{360, 200};
    static constexpr kit::ui::Size kMaxMessageSize{290, 150};
    static constexpr double kOneLineHeight = 30;

    explicit MVAlertView(const kit::ui::Rect& frame);
    [[nodiscard]] std::string className() const override { return "MVAlertView"; }

    // A new dialog from the interface "MVAlertView", not shown yet.
    [[nodiscard]] static std::shared_ptr<MVAlertView> alertView();
    // alertView, then style, payload, delegate, message, tag, show.
    static std::shared_ptr<MVAlertView> showWithMessage(std::string message, int style,
                                                        std::weak_ptr<MVAlertViewDelegate> delegate, int tag,
                                                        kit::Value obj = {});
    // The same in the confirm style.
    static std::shared_ptr<MVAlertView> showWithMessage(std::string message,
                                                        std::weak_ptr<MVAlertViewDelegate> delegate, int tag,
                                                        kit::Value obj = {});

    // Sets the buttons' pictures and frames for a style; the style itself is not kept.
    void setStyle(int style);
    // Fits the message, then adds the dialog on top of the key window's first subview.
    // Without a key window or a screen in it the dialog stays unshown.
    void show();
    void adjustLabel();
    void dismiss();
    void cancelButtonPressed();
    void confirmButtonPressed();

    [[nodiscard]] std::shared_ptr<MVAlertViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<MVAlertViewDelegate> delegate) { delegate_ = std::move(delegate); }
    // A payload the caller reads back in the callback (the item to delete, say).
    [[nodiscard]] const kit::Value& obj() const { return obj_; }
    void setObj(kit::Value obj) { obj_ = std::move(obj); }

    [[nodiscard]] const std::shared_ptr<kit::ui::Label>& textLabel() const { return textLabel_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::View>& wrapView() const { return wrapView_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& cancelButton() const { return cancelButton_; }
    [[nodiscard]] const std::shared_ptr<kit::ui::Button>& confirmButton() const { return confirmButton_; }

private:
    friend struct MVAlertViewOutlets;
    void pressed(int buttonIndex);

    std::shared_ptr<kit::ui::Label> textLabel_;
    std::shared_ptr<kit::ui::View> wrapView_;
    std::shared_ptr<kit::ui::Button> cancelButton_;
    std::shared_ptr<kit::ui::Button> confirmButton_;
    std::weak_ptr<MVAlertViewDelegate> delegate_;
    kit::Value obj_;
};

} // namespace qelu
