#pragma once
// A full-window, tap-to-dismiss layer that hosts a popup. The host is the key window's first
// subview (the screen on top); the overlay covers its bounds above its other children, and a
// touch-down on it, outside the popup's controls, removes it with the popup. Nothing tells the
// caller of that: callers that keep state must not wait for a callback.

#include "kit/ui/Color.h"
#include "kit/ui/Control.h"

#include <memory>

namespace qelu {

class OverlayView : public kit::ui::Control {
public:
    static constexpr int kTag = 81610027;

    OverlayView();
    [[nodiscard]] std::string className() const override { return "OverlayView"; }

    // overlayView: a new clear overlay with the tag.
    [[nodiscard]] static std::shared_ptr<OverlayView> overlayView();

    // The popup keeps the frame its caller gave it (overlay coordinates equal the host's).
    // Each returns the overlay now shown.
    static std::shared_ptr<OverlayView> showWith(std::shared_ptr<kit::ui::View> popup);
    static std::shared_ptr<OverlayView> showWith(std::shared_ptr<kit::ui::View> popup,
                                                 const kit::ui::Color& backgroundColor);
    // The background view lies under the popup and takes no touches.
    static std::shared_ptr<OverlayView> showWith(std::shared_ptr<kit::ui::View> popup,
                                                 std::shared_ptr<kit::ui::View> backgroundView);

    // Removes the first overlay in the host's tree (the oldest when there are several).
    static void dismiss();

    // The key window's first subview, or none.
    [[nodiscard]] static std::shared_ptr<kit::ui::View> host();

private:
    static std::shared_ptr<OverlayView> show(std::shared_ptr<OverlayView> overlay,
                                             std::shared_ptr<kit::ui::View> popup);
};

// dismissOverlayView: removes the first overlay in `view`'s tree, `view` included.
void dismissOverlayView(kit::ui::View& view);

} // namespace qelu
