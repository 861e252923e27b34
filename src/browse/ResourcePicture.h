#pragma once
// A bundled picture read afresh from its file (no picture cache), the high-resolution
// variant first: the guides' full-screen pages are shown once and then let go.

#include <memory>
#include <string>

namespace kit::ui {
class Image;
} // namespace kit::ui

namespace qelu {

// "<resources>/<name>@2x.png", else "<name>.png"; nullptr when neither can be read.
[[nodiscard]] std::shared_ptr<kit::ui::Image> resourcePictureFromFile(const std::string& name);

} // namespace qelu
