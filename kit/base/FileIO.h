#pragma once
// Whole-file reads and crash-safe writes.

#include "kit/base/Value.h"

#include <optional>
#include <string>
#include <string_view>

namespace kit {

// Writes `bytes` to a temporary file in the same folder, flushes it to disk, then renames
// it over `path`: a reader sees the old file or the new one, never half of one. The
// folder must exist. `mode` is the new file's permission bits (0600 for secrets). On
// failure nothing at `path` changes, false is returned and *error says why.
bool writeFileAtomically(const std::string& path, std::string_view bytes, std::string* error = nullptr,
                         unsigned mode = 0644);
bool writeFileAtomically(const std::string& path, const Data& bytes, std::string* error = nullptr,
                         unsigned mode = 0644);

// The whole file; std::nullopt when it is missing or unreadable.
[[nodiscard]] std::optional<Data> readFile(const std::string& path);
[[nodiscard]] std::optional<std::string> readTextFile(const std::string& path);

} // namespace kit
