/*
 * Simulates a landscape on-screen keyboard as a visibility flag, a height and an orientation.
 * Showing, hiding or resizing it computes a begin and an end frame and posts them as text in
 * notifications, which keyboardFrame() turns back into rectangles. The will- notifications go out
 * before the did- ones, with the frame change ahead of the show or hide.
 */
#include "kit/ui/Keyboard.h"

#include "kit/base/Shared.h"
#include "kit/base/Text.h"
#include "kit/runtime/NotificationCenter.h"
#include "kit/runtime/RunLoop.h"
#include "kit/ui/Responder.h"

#include <cstdio>

namespace kit::ui {

std::string rectToString(const Rect& r) {
    using kit::text::shortestDouble;
    return "{{" + shortestDouble(r.x()) + ", " + shortestDouble(r.y()) + "}, {" + shortestDouble(r.width()) + ", " +
           shortestDouble(r.height()) + "}}";
}

std::optional<Rect> rectFromString(const std::string& s) {
    double x, y, w, h;
    // Text yielding fewer than four numbers gives no frame.
    if (std::sscanf(s.c_str(), "{{%lf, %lf}, {%lf, %lf}}", &x, &y, &w, &h) != 4) return std::nullopt;
    return Rect(x, y, w, h);
}

std::optional<Rect> keyboardFrame(const kit::Notification& n, bool end) {
    auto s = kit::stringAt(n.userInfo, end ? KeyboardFrameEndUserInfoKey : KeyboardFrameBeginUserInfoKey);
    if (!s) return std::nullopt;
    return rectFromString(*s);
}

Keyboard& Keyboard::shared() { return *kit::shared<Keyboard>(); }

Rect Keyboard::shownFrame() const {
    // At height 352, orientation 4 gives x = 768 - 352 = 416. Its hidden frame starts at 768, just
    // past the screen's edge, while orientation 3 hides at x = -352.
    return orientation_ == 4 ? Rect(768 - height_, 0, height_, 1024) : Rect(0, 0, height_, 1024);
}

Rect Keyboard::hiddenFrame() const {
    return orientation_ == 4 ? Rect(768, 0, height_, 1024) : Rect(-height_, 0, height_, 1024);
}

void Keyboard::post(const char* name, const Rect& begin, const Rect& end) {
    kit::Dictionary info;
    info[KeyboardFrameBeginUserInfoKey] = rectToString(begin);
    info[KeyboardFrameEndUserInfoKey] = rectToString(end);
    info[KeyboardAnimationDurationUserInfoKey] = 0.25;
    info[KeyboardAnimationCurveUserInfoKey] = 7;
    kit::NotificationCenter::defaultCenter().post(name, nullptr, std::move(info));
}

void Keyboard::show() {
    if (visible_) return;
    // Set before posting, so an observer that calls show() again returns at once instead of
    // posting a second round.
    visible_ = true;
    const Rect b = hiddenFrame(), e = shownFrame();
    post(KeyboardWillChangeFrameNotification, b, e);
    post(KeyboardWillShowNotification, b, e);
    post(KeyboardDidChangeFrameNotification, b, e);
    post(KeyboardDidShowNotification, b, e);
}

void Keyboard::hide() {
    if (!visible_) return;
    visible_ = false;
    const Rect b = shownFrame(), e = hiddenFrame();
    post(KeyboardWillChangeFrameNotification, b, e);
    post(KeyboardWillHideNotification, b, e);
    post(KeyboardDidChangeFrameNotification, b, e);
    post(KeyboardDidHideNotification, b, e);
}

void Keyboard::hideSoon() {
    RunLoop::main().post([] {
        auto cur = Responder::currentFirstResponder();
        // Checked when the posted block runs, not when it is queued, so a field that took focus
        // meanwhile counts. A responder that can no longer take focus is treated as none.
        if (!cur || !cur->canBecomeFirstResponder()) shared().hide();
    });
}

void Keyboard::setHeight(double k) {
    // Taken before height_ changes, as shownFrame() depends on it. While hidden, the new height is
    // just stored for the next show().
    const Rect before = shownFrame();
    height_ = k;
    if (visible_ && before != shownFrame()) {
        post(KeyboardWillChangeFrameNotification, before, shownFrame());
        post(KeyboardWillShowNotification, before, shownFrame());
        post(KeyboardDidChangeFrameNotification, before, shownFrame());
    }
}

void Keyboard::setDeviceOrientation(int o) {
    // Other orientations are ignored and the last landscape one stays in force. A change posts
    // nothing.
    if (o != 3 && o != 4) return;
    orientation_ = o;
}

} // namespace kit::ui
