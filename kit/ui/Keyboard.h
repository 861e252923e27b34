#pragma once
// The on-screen keyboard, simulated: it shows while a text input is first responder and
// posts the will-show / will-hide / will-change-frame notifications (and the did- ones). Frames
// are in the portrait screen space (768 x 1024) as that platform gave them: a landscape
// keyboard of height k is (0, 0, k, 1024) for device orientation 3 and (768 - k, 0, k, 1024)
// for orientation 4.

#include "kit/base/Value.h"
#include "kit/ui/Geometry.h"

#include <optional>
#include <string>

namespace kit {
struct Notification;
}

namespace kit::ui {

inline constexpr const char* KeyboardWillShowNotification = "UIKeyboardWillShowNotification";
inline constexpr const char* KeyboardDidShowNotification = "UIKeyboardDidShowNotification";
inline constexpr const char* KeyboardWillHideNotification = "UIKeyboardWillHideNotification";
inline constexpr const char* KeyboardDidHideNotification = "UIKeyboardDidHideNotification";
inline constexpr const char* KeyboardWillChangeFrameNotification = "UIKeyboardWillChangeFrameNotification";
inline constexpr const char* KeyboardDidChangeFrameNotification = "UIKeyboardDidChangeFrameNotification";
inline constexpr const char* KeyboardFrameBeginUserInfoKey = "UIKeyboardFrameBeginUserInfoKey";
inline constexpr const char* KeyboardFrameEndUserInfoKey = "UIKeyboardFrameEndUserInfoKey";
inline constexpr const char* KeyboardAnimationDurationUserInfoKey = "UIKeyboardAnimationDurationUserInfoKey";
inline constexpr const char* KeyboardAnimationCurveUserInfoKey = "UIKeyboardAnimationCurveUserInfoKey";

// "{{x, y}, {w, h}}", the text form the frames travel in.
[[nodiscard]] std::string rectToString(const Rect& r);
[[nodiscard]] std::optional<Rect> rectFromString(const std::string& s);
// The begin or end frame of a keyboard notification.
[[nodiscard]] std::optional<Rect> keyboardFrame(const kit::Notification& n, bool end);

class Keyboard {
public:
    // The process-wide keyboard (a kit::shared instance).
    static Keyboard& shared();

    [[nodiscard]] bool isVisible() const { return visible_; }
    // Height of the landscape keyboard (its width in the portrait space).
    [[nodiscard]] double height() const { return height_; }
    void setHeight(double k); // posts will/did-change-frame when shown
    // 3 or 4 (the two landscape device orientations).
    [[nodiscard]] int deviceOrientation() const { return orientation_; }
    void setDeviceOrientation(int o);
    [[nodiscard]] Rect shownFrame() const;
    [[nodiscard]] Rect hiddenFrame() const;

    void show();
    void hide();
    // Hides on the next turn of the loop, unless another input has become first responder by
    // then (focus moving from one field to the next keeps the keyboard up).
    static void hideSoon();

private:
    void post(const char* name, const Rect& begin, const Rect& end);
    bool visible_ = false;
    double height_ = 352;
    int orientation_ = 3;
};

} // namespace kit::ui
