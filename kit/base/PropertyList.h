#pragma once
// Property lists (XML and binary) as kit::Value. Property lists have no null marker and
// no object references: writing drops them where they are nested, and a top-level one
// can't be written at all. XML keeps dates to the whole second, as the format does;
// binary keeps fractions.

#include "kit/base/Value.h"

#include <optional>
#include <string>
#include <string_view>

namespace kit::plist {

enum class Format { Xml, Binary };

// Reads an XML or binary property list (the format is detected). std::nullopt when the
// bytes are not a property list.
[[nodiscard]] std::optional<Value> parse(const Data& bytes);
[[nodiscard]] std::optional<Value> parse(std::string_view bytes);

// The bytes of `v` as a property list; empty when `v` itself can't be stored (a null
// marker or an object reference). Nested nulls and objects are left out.
[[nodiscard]] Data writeXml(const Value& v);
[[nodiscard]] Data writeBinary(const Value& v);
[[nodiscard]] Data write(const Value& v, Format format);

// `v` as a property list would keep it: nested null markers and object references
// dropped; std::nullopt when `v` itself is one. Readers compare against this form.
[[nodiscard]] std::optional<Value> storedForm(const Value& v);

// A whole property-list store file (kit::readStoreFile: anything but a regular file of this
// user's within a store's bound is set aside unread); std::nullopt when it is missing, set
// aside, unreadable or not a property list.
[[nodiscard]] std::optional<Value> readFile(const std::string& path);
// Writes `v` to `path` atomically (kit::writeStoreFile). False, with *error set, when `v`
// can't be stored, passes a store's bound or the file can't be written; the old file then stays.
bool writeFile(const std::string& path, const Value& v, Format format = Format::Xml,
               std::string* error = nullptr, unsigned mode = 0644);

} // namespace kit::plist
