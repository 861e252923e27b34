#include "kit/base/PropertyList.h"

#include "kit/base/FileIO.h"
#include "kit/base/Text.h"

#include <plist/plist.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace kit::plist {
namespace {

// Property-list dates count from 2001-01-01 UTC; ours from 1970.
constexpr double kEpoch2001 = 978307200.0;

// Owns one libplist node tree.
struct Node {
    plist_t p = nullptr;
    explicit Node(plist_t n = nullptr) : p(n) {}
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    ~Node() {
        if (p) plist_free(p);
    }
    plist_t release() {
        auto n = p;
        p = nullptr;
        return n;
    }
};

// Deep files don't get to blow the stack.
constexpr int kMaxDepth = 512;

std::optional<Value> toValue(plist_t node, int depth) {
    if (!node || depth > kMaxDepth) return std::nullopt;
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        std::uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return Value(b != 0);
    }
    case PLIST_UINT: {
        std::uint64_t u = 0;
        plist_get_uint_val(node, &u);
        // libplist keeps negative integers as their two's-complement bits.
        return Value(std::int64_t(u));
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        return Value(d);
    }
    case PLIST_STRING:
    case PLIST_KEY: {
        char* s = nullptr;
        if (plist_get_node_type(node) == PLIST_STRING)
            plist_get_string_val(node, &s);
        else
            plist_get_key_val(node, &s);
        std::string text = s ? s : "";
        std::free(s);
        return Value(std::move(text));
    }
    case PLIST_DATA: {
        char* bytes = nullptr;
        std::uint64_t length = 0;
        plist_get_data_val(node, &bytes, &length);
        Data d(reinterpret_cast<std::uint8_t*>(bytes),
               reinterpret_cast<std::uint8_t*>(bytes) + (bytes ? length : 0));
        std::free(bytes);
        return Value(std::move(d));
    }
    case PLIST_DATE: {
        std::int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        return Value(Date{kEpoch2001 + double(sec) + double(usec) / 1e6});
    }
    case PLIST_UID: {
        std::uint64_t u = 0;
        plist_get_uid_val(node, &u);
        return Value(std::int64_t(u));
    }
    case PLIST_ARRAY: {
        Array a;
        std::uint32_t n = plist_array_get_size(node);
        a.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            auto item = toValue(plist_array_get_item(node, i), depth + 1);
            if (!item) return std::nullopt;
            a.push_back(std::move(*item));
        }
        return Value(std::move(a));
    }
    case PLIST_DICT: {
        Dictionary d;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        if (!it) return Value(std::move(d));
        for (;;) {
            char* key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, it, &key, &item);
            if (!item) {
                std::free(key);
                break;
            }
            auto v = toValue(item, depth + 1);
            std::string k = key ? key : "";
            std::free(key);
            if (!v) {
                std::free(it);
                return std::nullopt;
            }
            d.insert_or_assign(std::move(k), std::move(*v));
        }
        std::free(it);
        return Value(std::move(d));
    }
    default:
        return std::nullopt;
    }
}

// Property-list texts are Unicode: broken UTF-8 bytes become U+FFFD, the same in both
// formats (libplist would keep them in XML and drop them in binary).
std::string storableText(const std::string& s) {
    bool ascii = std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return ascii ? s : text::fromUtf16(text::toUtf16(s));
}

// A libplist node for `v`; nullptr for what a property list can't hold.
plist_t toNode(const Value& v) {
    switch (v.type()) {
    case Value::Type::Null:
    case Value::Type::Object:
        return nullptr;
    case Value::Type::Bool:
        return plist_new_bool(*v.boolean() ? 1 : 0);
    case Value::Type::Int:
        return plist_new_uint(std::uint64_t(*v.integer()));
    case Value::Type::Double:
        return plist_new_real(*v.number());
    case Value::Type::String:
        return plist_new_string(storableText(*v.string()).c_str());
    case Value::Type::Data: {
        auto& d = *v.data();
        return plist_new_data(reinterpret_cast<const char*>(d.data()), d.size());
    }
    case Value::Type::Date: {
        double rel = v.date()->seconds - kEpoch2001;
        if (!std::isfinite(rel)) rel = 0;
        double whole = std::floor(rel);
        constexpr double lo = std::numeric_limits<std::int32_t>::min();
        constexpr double hi = std::numeric_limits<std::int32_t>::max();
        if (whole < lo) whole = lo;
        if (whole > hi) whole = hi;
        auto usec = std::int32_t(std::lround((rel - whole) * 1e6));
        if (usec >= 1000000) usec = 999999;
        if (usec < 0) usec = 0;
        return plist_new_date(std::int32_t(whole), usec);
    }
    case Value::Type::Array: {
        plist_t a = plist_new_array();
        for (auto& item : *v.array())
            if (plist_t n = toNode(item)) plist_array_append_item(a, n);
        return a;
    }
    case Value::Type::Dictionary: {
        plist_t d = plist_new_dict();
        for (auto& [k, item] : *v.dictionary())
            if (plist_t n = toNode(item)) plist_dict_set_item(d, storableText(k).c_str(), n);
        return d;
    }
    }
    return nullptr;
}

} // namespace

std::optional<Value> parse(std::string_view bytes) {
    if (bytes.empty() || bytes.size() > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    Node root;
    plist_from_memory(bytes.data(), std::uint32_t(bytes.size()), &root.p);
    if (!root.p) return std::nullopt;
    return toValue(root.p, 0);
}

std::optional<Value> parse(const Data& bytes) {
    return parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

Data write(const Value& v, Format format) {
    Node root(toNode(v));
    if (!root.p) return {};
    char* out = nullptr;
    std::uint32_t length = 0;
    if (format == Format::Xml)
        plist_to_xml(root.p, &out, &length);
    else
        plist_to_bin(root.p, &out, &length);
    if (!out) return {};
    Data d(reinterpret_cast<std::uint8_t*>(out), reinterpret_cast<std::uint8_t*>(out) + length);
    if (format == Format::Xml)
        plist_to_xml_free(out);
    else
        plist_to_bin_free(out);
    return d;
}

Data writeXml(const Value& v) {
    return write(v, Format::Xml);
}
Data writeBinary(const Value& v) {
    return write(v, Format::Binary);
}

std::optional<Value> storedForm(const Value& v) {
    switch (v.type()) {
    case Value::Type::Null:
    case Value::Type::Object:
        return std::nullopt;
    case Value::Type::Array: {
        Array a;
        for (auto& item : *v.array())
            if (auto s = storedForm(item)) a.push_back(std::move(*s));
        return Value(std::move(a));
    }
    case Value::Type::Dictionary: {
        Dictionary d;
        for (auto& [k, item] : *v.dictionary())
            if (auto s = storedForm(item)) d.insert_or_assign(storableText(k), std::move(*s));
        return Value(std::move(d));
    }
    case Value::Type::String:
        return Value(storableText(*v.string()));
    default:
        return v;
    }
}

std::optional<Value> readFile(const std::string& path) {
    auto bytes = kit::readFile(path);
    if (!bytes) return std::nullopt;
    return parse(*bytes);
}

bool writeFile(const std::string& path, const Value& v, Format format, std::string* error, unsigned mode) {
    Data bytes = write(v, format);
    if (bytes.empty()) {
        if (error) *error = "a null marker or an object can't be stored in a property list";
        return false;
    }
    return writeFileAtomically(path, bytes, error, mode);
}

} // namespace kit::plist
