/*
 * Builds an extensionless path in the resource directory and returns a picture that loads lazily.
 */
#include "src/browse/ResourcePicture.h"

#include "kit/ui/Image.h"

namespace qelu {

std::shared_ptr<kit::ui::Image> resourcePictureFromFile(const std::string& name) {
    return kit::ui::Image::fromFilesWhenDrawn(kit::ui::Image::resourceDirectory() + "/" + name);
}

} // namespace qelu
