/*
 * Looks up a URL's profile by exact string, falling back to the default, which may itself be
 * unset.
 */
#include "kit/media/MediaProfile.h"

#include "kit/base/Shared.h"

namespace kit {

MediaRegistry& MediaRegistry::shared() { return *kit::shared<MediaRegistry>(); }

std::optional<MediaProfile> MediaRegistry::profileFor(const std::string& url) const {
    auto it = profiles_.find(url);
    if (it != profiles_.end()) return it->second;
    return default_;
}

} // namespace kit
