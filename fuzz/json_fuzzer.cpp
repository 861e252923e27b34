// Server replies and local JSON files: any bytes either parse into a value whose text reads
// back into the same text (JSON keeps no difference between 330.0 and 330), or are refused.

#include "kit/base/Json.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto value = kit::json::parse(text);
    if (!value) return 0;
    const std::string text1 = kit::json::write(*value);
    auto again = kit::json::parse(text1);
    if (!again || kit::json::write(*again) != text1) std::abort();
    return 0;
}
