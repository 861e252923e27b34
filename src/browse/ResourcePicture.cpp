#include "src/browse/ResourcePicture.h"

#include "kit/ui/Image.h"

namespace qelu {

std::shared_ptr<kit::ui::Image> resourcePictureFromFile(const std::string& name) {
    const std::string base = kit::ui::Image::resourceDirectory() + "/" + name;
    if (auto sharp = kit::ui::Image::fromFile(base + "@2x.png")) return sharp;
    return kit::ui::Image::fromFile(base + ".png");
}

} // namespace qelu
