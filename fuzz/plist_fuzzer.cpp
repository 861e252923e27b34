// Settings, credentials and archives read back from disk: any bytes, XML or binary, either
// parse or are refused, and what parses can be written again.

#include "kit/base/PropertyList.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto value = kit::plist::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!value) return 0;
    (void)kit::plist::parse(kit::plist::writeBinary(*value));
    (void)kit::plist::parse(kit::plist::writeXml(*value));
    return 0;
}
