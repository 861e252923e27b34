#pragma once
// Plain views, labels, buttons and one-colour pictures made in one call.

#include "kit/ui/Color.h"
#include "kit/ui/Control.h"
#include "kit/ui/Font.h"
#include "kit/ui/Geometry.h"

#include <memory>
#include <optional>
#include <string>

namespace kit::ui {
class Button;
class Image;
class Label;
} // namespace kit::ui

namespace qelu {

class ControlsUtil {
public:
    // viewWithFrame:bgColor:
    [[nodiscard]] static std::shared_ptr<kit::ui::View> viewWithFrame(const kit::ui::Rect& frame,
                                                                      const kit::ui::Color& bgColor);
    // labelWithFrame:text:textColor:font:bgColor:
    [[nodiscard]] static std::shared_ptr<kit::ui::Label>
    labelWithFrame(const kit::ui::Rect& frame, const std::string& text, const kit::ui::Color& textColor,
                   const kit::ui::Font& font, const kit::ui::Color& bgColor);
    // buttonWithFrame:title:font:titleColorNormal:bgImageNormal:bgImageHighlighted:target:touchAction:
    // The action is wired to touch-up-inside only when a target is given.
    [[nodiscard]] static std::shared_ptr<kit::ui::Button>
    buttonWithFrameTitle(const kit::ui::Rect& frame, const std::string& title, const kit::ui::Font& font,
                         const kit::ui::Color& titleColorNormal,
                         std::shared_ptr<const kit::ui::Image> bgImageNormal,
                         std::shared_ptr<const kit::ui::Image> bgImageHighlighted,
                         std::weak_ptr<const void> target, kit::ui::Control::Action touchAction);
    // buttonWithFrame:imageNormal:imageHighlighted:target:touchAction:
    [[nodiscard]] static std::shared_ptr<kit::ui::Button>
    buttonWithFrameImage(const kit::ui::Rect& frame, std::shared_ptr<const kit::ui::Image> imageNormal,
                         std::shared_ptr<const kit::ui::Image> imageHighlighted,
                         std::weak_ptr<const void> target, kit::ui::Control::Action touchAction);
    // imageFromColor:cacheKey: a 1 x 1 picture of the colour. Under a key the first picture
    // made is kept for the life of the process and returned for that key whatever the colour.
    [[nodiscard]] static std::shared_ptr<const kit::ui::Image>
    imageFromColor(const kit::ui::Color& color, const std::optional<std::string>& cacheKey = std::nullopt);
};

} // namespace qelu
