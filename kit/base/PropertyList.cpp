#include "kit/base/PropertyList.h"

#include "kit/base/FileIO.h"
#include "kit/base/Text.h"

#include <plist/plist.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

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

// Deep files don't get to blow the stack: libplist builds and frees its tree recursively,
// and so does toValue. The gates below keep every file within this depth before libplist
// sees a byte of it.
constexpr int kMaxDepth = 512;
// libplist copies an object each time the graph refers to it, and looks up each node's
// ancestors: a small file of shared references must not become an endless tree.
constexpr std::uint64_t kMaxNodes = 1 << 20;
constexpr std::uint64_t kMaxAncestorWalk = 1 << 24;

// ---- The binary gate: the object graph, walked without recursion

class BinaryGate {
public:
    explicit BinaryGate(std::string_view b) : b_(b) {}

    // Whether libplist may read the file: a well-formed trailer and offset table, every
    // reachable object inside the object area and of a kind we read, dictionary keys that are
    // texts libplist can hand back, no cycle, and a tree within the limits above.
    bool safe() {
        constexpr std::size_t kHeader = 8, kTrailer = 32;
        if (b_.size() < kHeader + kTrailer || b_.size() > std::numeric_limits<std::uint32_t>::max()) return false;
        const std::size_t t = b_.size() - kTrailer;
        offsetSize_ = std::uint8_t(b_[t + 6]);
        refSize_ = std::uint8_t(b_[t + 7]);
        const std::uint64_t count = number(t + 8, 8), top = number(t + 16, 8);
        tableStart_ = number(t + 24, 8);
        if (!wholeSize(offsetSize_) || !wholeSize(refSize_)) return false;
        // More objects than the tree may hold nodes is no file of ours, whatever it refers to.
        if (count == 0 || count > kMaxNodes || top >= count) return false;
        if (tableStart_ < kHeader || tableStart_ > t || (t - tableStart_) / offsetSize_ < count) return false;
        objects_.assign(std::size_t(count), {});
        return walk(std::size_t(top));
    }

private:
    struct Object {
        enum : std::uint8_t { Unseen, Open, Done } state = Unseen;
        std::uint32_t height = 0;
        std::uint64_t nodes = 0; // the node and every node under it, counting repeats
        std::uint64_t walk = 0;  // the ancestors libplist looks through for those nodes
        std::vector<std::uint32_t> children;
    };

    // Offsets and references take as many bytes as their largest value needs: a file past
    // 64 KiB has offsets of 3 bytes (libplist writes them so and reads any width up to 8).
    static bool wholeSize(unsigned n) { return n >= 1 && n <= 8; }
    static std::uint64_t capped(std::uint64_t a, std::uint64_t b) {
        return a > kMaxAncestorWalk || b > kMaxAncestorWalk ? kMaxAncestorWalk + 1 : a + b;
    }

    // The big-endian number of `n` bytes at `at` (the caller checked the bounds).
    std::uint64_t number(std::size_t at, unsigned n) const {
        std::uint64_t v = 0;
        for (unsigned i = 0; i < n; ++i)
            v = (v << 8) | std::uint8_t(b_[at + i]);
        return v;
    }

    // Reads object `index`: checks its bytes and fills its children (array items; a
    // dictionary's keys and values).
    bool read(std::size_t index) {
        const std::uint64_t at = number(std::size_t(tableStart_) + index * offsetSize_, offsetSize_);
        if (at < 8 || at >= tableStart_) return false;
        std::size_t pos = std::size_t(at);
        const std::size_t end = std::size_t(tableStart_);
        const unsigned marker = std::uint8_t(b_[pos++]);
        const unsigned kind = marker >> 4, info = marker & 0xF;
        auto fits = [&](std::uint64_t units, std::uint64_t unitSize) {
            return unitSize == 0 || units <= (end - pos) / unitSize;
        };
        std::uint64_t length = info;
        if (info == 0xF && (kind == 0x4 || kind == 0x5 || kind == 0x6 || kind == 0xA || kind == 0xD)) {
            if (pos >= end) return false;
            const unsigned sizeMarker = std::uint8_t(b_[pos++]);
            if ((sizeMarker >> 4) != 0x1 || (sizeMarker & 0xF) > 3) return false;
            const unsigned n = 1u << (sizeMarker & 0xF);
            if (!fits(n, 1)) return false;
            length = number(pos, n);
            pos += n;
        }
        switch (kind) {
        case 0x0: return info == 0x8 || info == 0x9; // false, true
        case 0x1: return info <= 4 && fits(1u << info, 1);
        case 0x2: return (info == 2 || info == 3) && fits(1u << info, 1);
        case 0x3: return info == 3 && fits(8, 1);
        case 0x4:
        case 0x5: return fits(length, 1);
        case 0x6: return fits(length, 2);
        case 0x8: return info <= 7 && fits(info + 1, 1);
        case 0xA:
        case 0xD: {
            const std::uint64_t refs = kind == 0xD ? length * 2 : length;
            if (length > end || !fits(refs, refSize_)) return false;
            auto& children = objects_[index].children;
            children.reserve(std::size_t(refs));
            for (std::uint64_t i = 0; i < refs; ++i) {
                const std::uint64_t ref = number(pos + std::size_t(i) * refSize_, refSize_);
                if (ref >= objects_.size()) return false;
                if (kind == 0xD && i < length && !isKey(std::size_t(ref))) return false;
                children.push_back(std::uint32_t(ref));
            }
            return true;
        }
        default: return false;
        }
    }

    // A dictionary key must be a text; libplist can't hand back a key with a NUL inside
    // (it asserts), so a UTF-16 key holding U+0000 refuses the file.
    bool isKey(std::size_t index) const {
        const std::uint64_t at = number(std::size_t(tableStart_) + index * offsetSize_, offsetSize_);
        if (at < 8 || at >= tableStart_) return false;
        std::size_t pos = std::size_t(at);
        const std::size_t end = std::size_t(tableStart_);
        const unsigned marker = std::uint8_t(b_[pos++]);
        if ((marker >> 4) == 0x5) return true;
        if ((marker >> 4) != 0x6) return false;
        std::uint64_t length = marker & 0xF;
        if (length == 0xF) {
            if (pos >= end) return false;
            const unsigned sizeMarker = std::uint8_t(b_[pos++]);
            if ((sizeMarker >> 4) != 0x1 || (sizeMarker & 0xF) > 3) return false;
            const unsigned n = 1u << (sizeMarker & 0xF);
            if (n > end - pos) return false;
            length = number(pos, n);
            pos += n;
        }
        if (length > (end - pos) / 2) return false;
        for (std::uint64_t i = 0; i < length; ++i)
            if (b_[pos + 2 * i] == 0 && b_[pos + 2 * i + 1] == 0) return false;
        return true;
    }

    // Depth-first from the top object, each object read and measured once.
    bool walk(std::size_t top) {
        struct Step {
            std::size_t index;
            std::size_t next = 0;
        };
        std::vector<Step> path{{top}};
        objects_[top].state = Object::Open;
        if (!read(top)) return false;
        while (!path.empty()) {
            Step& step = path.back();
            Object& o = objects_[step.index];
            if (step.next < o.children.size()) {
                const std::size_t child = o.children[step.next++];
                Object& c = objects_[child];
                if (c.state == Object::Open) return false; // a cycle
                if (c.state == Object::Done) continue;
                if (path.size() > std::size_t(kMaxDepth)) return false;
                c.state = Object::Open;
                if (!read(child)) return false;
                path.push_back({child});
                continue;
            }
            o.nodes = 1;
            for (auto child : o.children) {
                const Object& c = objects_[child];
                o.height = std::max(o.height, c.height + 1);
                o.nodes = std::min(o.nodes + c.nodes, kMaxNodes + 1);
                o.walk = capped(o.walk, capped(c.walk, c.nodes));
            }
            o.state = Object::Done;
            path.pop_back();
        }
        const Object& root = objects_[top];
        return root.height <= std::uint32_t(kMaxDepth) && root.nodes <= kMaxNodes &&
               root.walk <= kMaxAncestorWalk;
    }

    std::string_view b_;
    unsigned offsetSize_ = 0, refSize_ = 0;
    std::uint64_t tableStart_ = 0;
    std::vector<Object> objects_;
};

// ---- The XML gate: the nesting of elements, counted without recursion

// Whether libplist may read the XML: tags that close in order, nested no deeper than a
// property list of kMaxDepth levels needs (the <plist> element and a leaf element around
// them). Anything that is not plain well-nested markup is refused.
bool xmlNestingIsSafe(std::string_view x) {
    constexpr std::size_t kMaxElements = std::size_t(kMaxDepth) + 3;
    std::vector<std::string_view> open;
    std::size_t pos = 0;
    auto skipPast = [&](std::string_view end) {
        const auto at = x.find(end, pos);
        if (at == std::string_view::npos) return false;
        pos = at + end.size();
        return true;
    };
    while ((pos = x.find('<', pos)) != std::string_view::npos) {
        const std::string_view rest = x.substr(pos);
        if (rest.starts_with("<?")) {
            if (!skipPast("?>")) return false;
        } else if (rest.starts_with("<!--")) {
            if (!skipPast("-->")) return false;
        } else if (rest.starts_with("<![CDATA[")) {
            if (!skipPast("]]>")) return false;
        } else if (rest.starts_with("<!")) {
            if (!skipPast(">")) return false;
        } else {
            // A tag: its name, then up to its '>' outside quoted attribute values.
            const bool closing = rest.starts_with("</");
            std::size_t i = pos + (closing ? 2 : 1);
            const std::size_t nameStart = i;
            while (i < x.size() && x[i] != '>' && x[i] != '/' && x[i] != ' ' && x[i] != '\t' &&
                   x[i] != '\n' && x[i] != '\r')
                ++i;
            const std::string_view name = x.substr(nameStart, i - nameStart);
            char quote = 0;
            for (; i < x.size(); ++i) {
                if (quote) {
                    if (x[i] == quote) quote = 0;
                } else if (x[i] == '"' || x[i] == '\'') {
                    quote = x[i];
                } else if (x[i] == '>') {
                    break;
                }
            }
            if (i >= x.size() || name.empty()) return false;
            if (closing) {
                if (open.empty() || open.back() != name) return false;
                open.pop_back();
            } else if (x[i - 1] != '/') {
                if (open.size() >= kMaxElements) return false;
                open.push_back(name);
            }
            pos = i + 1;
        }
    }
    return true;
}

// What libplist may be given: the same test it uses to tell the formats apart.
bool passesGate(std::string_view bytes) {
    if (plist_is_binary(bytes.data(), std::uint32_t(bytes.size()))) return BinaryGate(bytes).safe();
    return xmlNestingIsSafe(bytes);
}

// Every getter below is called only on a node of its own type; texts are read with their
// length, so a NUL inside one neither cuts it nor trips libplist's own checks.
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
    case PLIST_STRING: {
        std::uint64_t length = 0;
        const char* s = plist_get_string_ptr(node, &length);
        return Value(s ? std::string(s, std::size_t(length)) : std::string());
    }
    case PLIST_DATA: {
        std::uint64_t length = 0;
        const char* bytes = plist_get_data_ptr(node, &length);
        const auto* first = reinterpret_cast<const std::uint8_t*>(bytes);
        return Value(bytes ? Data(first, first + length) : Data());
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
        // The iterator steps from item to item; a lookup by index walks the list from its head
        // in a binary list, which made a long array quadratic.
        Array a;
        a.reserve(plist_array_get_size(node));
        plist_array_iter it = nullptr;
        plist_array_new_iter(node, &it);
        if (!it) return Value(std::move(a));
        std::optional<Value> out;
        for (;;) {
            plist_t item = nullptr;
            plist_array_next_item(node, it, &item);
            if (!item) {
                out = Value(std::move(a));
                break;
            }
            auto v = toValue(item, depth + 1);
            if (!v) break;
            a.push_back(std::move(*v));
        }
        std::free(it);
        return out;
    }
    case PLIST_DICT: {
        Dictionary d;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        if (!it) return Value(std::move(d));
        std::optional<Value> out;
        for (;;) {
            plist_t item = nullptr;
            plist_dict_next_item(node, it, nullptr, &item);
            if (!item) {
                out = Value(std::move(d));
                break;
            }
            // The key's text with libplist's own getter: the gate let through no key it
            // can't hand back.
            plist_t keyNode = plist_dict_item_get_key(item);
            if (!keyNode || plist_get_node_type(keyNode) != PLIST_KEY) break;
            char* key = nullptr;
            plist_get_key_val(keyNode, &key);
            std::string k = key ? key : "";
            std::free(key);
            auto v = toValue(item, depth + 1);
            if (!v) break;
            d.insert_or_assign(std::move(k), std::move(*v));
        }
        std::free(it);
        return out;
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
    if (!passesGate(bytes)) return std::nullopt;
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
    auto file = readStoreFile(path);
    if (file.state != StoreFile::State::Usable) return std::nullopt;
    return parse(file.bytes);
}

bool writeFile(const std::string& path, const Value& v, Format format, std::string* error, unsigned mode) {
    Data bytes = write(v, format);
    if (bytes.empty()) {
        if (error) *error = "a null marker or an object can't be stored in a property list";
        return false;
    }
    return writeStoreFile(path, bytes, error, mode);
}

} // namespace kit::plist
