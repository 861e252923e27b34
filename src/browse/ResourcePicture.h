#pragma once
// A bundled picture read afresh from its files (no picture cache), and only when it is drawn,
// at the size drawn: the guides' full-screen pages are shown once and then let go, and a page
// never swiped to is never read.

#include <memory>
#include <string>

namespace kit::ui {
class Image;
} // namespace kit::ui

namespace qelu {

// "<resources>/<name>.png" or "<name>@2x.png", whichever covers the pixels drawn; nullptr when
// neither is a picture.
[[nodiscard]] std::shared_ptr<kit::ui::Image> resourcePictureFromFile(const std::string& name);

} // namespace qelu
