/*
 * Serves QELU_SOURCE_DIR as one string, built on the first call.
 */
#include "kit/base/Config.h"

namespace kit {

const std::string& sourceDirectory() {
    static const std::string dir = QELU_SOURCE_DIR;
    return dir;
}

} // namespace kit
