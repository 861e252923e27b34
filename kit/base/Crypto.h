#pragma once

#include <string>
#include <string_view>

namespace kit {

// MD5 of the bytes of `text` as 32 lower-case hex digits.
[[nodiscard]] std::string md5Hex(std::string_view text);

} // namespace kit
