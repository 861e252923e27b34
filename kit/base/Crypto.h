#pragma once

#include "kit/base/Value.h"

#include <string>
#include <string_view>

namespace kit {

// MD5 of the bytes of `text` as 32 lower-case hex digits (empty only if the digest
// itself is unavailable).
[[nodiscard]] std::string md5Hex(std::string_view text);
[[nodiscard]] std::string md5Hex(const Data& bytes);

} // namespace kit
