#pragma once
// Lets failing expectations show values as JSON instead of raw bytes.

#include "kit/base/Json.h"
#include "kit/base/Value.h"

#include <optional>
#include <ostream>

namespace kit {
inline void PrintTo(const Value& v, std::ostream* os) {
    *os << json::write(v);
}
} // namespace kit
