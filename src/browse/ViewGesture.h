#pragma once
// Page swipes: two one-finger swipe recognisers (right, then left) on a view; a recognised
// swipe posts "handleGesture" with {"direction": 1 right or 2 left}, which the root page
// controller turns into a page change.

namespace kit::ui {
class View;
}

namespace qelu {

inline constexpr const char* kHandleGestureNotification = "handleGesture";

// addGestureFormSelf
void addGestureFormSelf(kit::ui::View& view);

} // namespace qelu
