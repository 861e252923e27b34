#pragma once
// The app's localized string table (Simplified Chinese): resources/strings/zh-Hans.json,
// one JSON object of key -> text.

#include <string>
#include <string_view>

namespace kit {

// The text for `key`; the key itself when the table lacks it (or can't be read), as the
// platform does.
[[nodiscard]] std::string localizedString(std::string_view key);

// The folder holding the string tables: set by setStringsDirectory(), else
// $QELULYRIO_RESOURCES/strings, else the source tree's resources/strings.
[[nodiscard]] std::string stringsDirectory();
// For installed runs and tests; an empty path brings back the default. The table is read
// again on the next lookup.
void setStringsDirectory(std::string directory);

} // namespace kit
