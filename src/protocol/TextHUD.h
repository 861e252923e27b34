#pragma once
// The app's one look for a text overlay: the text alone in the box, a margin of 10, the box 80
// points below the middle of what it covers. What differs from screen to screen (touches
// passing through, removal when hidden, a time to go) stays with the screen.

#include <memory>
#include <string>

namespace kit::ui {
class ProgressHUD;
class View;
} // namespace kit::ui

namespace qelu {

// Shows `text` in an overlay over `view` and returns the overlay.
std::shared_ptr<kit::ui::ProgressHUD> showTextHUD(kit::ui::View& view, const std::string& text);

} // namespace qelu
