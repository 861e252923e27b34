#pragma once
// Keyed archiving of values into bytes and back, for caches kept on disk. Unlike a plain
// property list an archive keeps null markers, so a cached server answer reads back as
// it was. Object references can't be archived: convert such objects to values first.

#include "kit/base/Value.h"

#include <optional>
#include <string>

namespace kit {

// The archive of `v`; empty (and *error set, and logged) when `v` holds an object reference.
[[nodiscard]] Data archive(const Value& v, std::string* error = nullptr);
// The value of an archive; std::nullopt when the bytes are not one of ours.
[[nodiscard]] std::optional<Value> unarchive(const Data& bytes);

} // namespace kit
