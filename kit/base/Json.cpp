/*
 * Turns JSON text into a Value tree and back. The parse overloads meet in parseBytes, where the
 * parser sends its events to a Builder that grows the tree in place, and a handler that returns
 * false ends the run with its reason left in error_. In the other direction, write walks a Value
 * recursively and appends to one string, passing texts and keys through escapeString. No state
 * outlives a call.
 */
#include "kit/base/Json.h"

#include "kit/base/Text.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <vector>

namespace kit::json {
namespace {

using nlohmann::json;

// Nesting deeper than this is refused: values are destroyed recursively, and no answer
// the app reads comes anywhere near it.
constexpr std::size_t kMaxDepth = 512;

// Builds a Value straight from the parser's events (no intermediate document).
class Builder {
public:
    // Each handler's return value tells the parser whether to go on: true continues, false makes
    // sax_parse return false at once.
    bool null() { return put(Value::null()); }
    bool boolean(bool b) { return put(Value(b)); }
    bool number_integer(json::number_integer_t i) { return put(Value(std::int64_t(i))); }
    bool number_unsigned(json::number_unsigned_t u) {
        // Integers keep their exact value while they fit 64 signed bits.
        if (u <= json::number_unsigned_t(INT64_MAX)) return put(Value(std::int64_t(u)));
        // Above INT64_MAX the nearest double is kept, so 9223372036854775807 stays an exact
        // integer while 18446744073709551615 becomes about 1.8446744073709552e19.
        return put(Value(double(u)));
    }
    bool number_float(json::number_float_t d, const json::string_t&) {
        if (!std::isfinite(d)) { // "1e999": no JSON number is infinite
            error_ = "number out of range";
            return false;
        }
        return put(Value(double(d)));
    }
    bool string(json::string_t& s) { return put(Value(std::move(s))); }
    bool binary(json::binary_t&) { return false; }
    bool start_object(std::size_t) { return open(Value(Dictionary{})); }
    bool key(json::string_t& k) {
        // One pending key is enough for any nesting. In {"a":{"b":1}} the "a" is used up when the
        // inner object is inserted, before "b" arrives.
        key_ = std::move(k);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(Value(Array{})); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) {
        error_ = "at byte " + std::to_string(position) + ": " + ex.what();
        return false;
    }

    // Gives a value only once the outermost one is complete. It moves root_ out, so call it once,
    // after the parse.
    std::optional<Value> result() {
        if (!done_ || !stack_.empty()) return std::nullopt;
        return std::move(root_);
    }
    const std::string& error() const { return error_; }

private:
    // Puts v where the parse currently stands (root, end of the open array, or under the pending
    // key) and returns its address inside the tree, which open needs for the stack.
    Value* insert(Value v) {
        if (stack_.empty()) {
            root_ = std::move(v);
            done_ = true;
            return &root_;
        }
        Value* top = stack_.back();
        if (auto* a = top->array()) {
            // Appending may move the array's earlier elements, yet no pointer in stack_ goes
            // stale: the parent grows only while it is the innermost open container, when none of
            // its children is on the stack.
            a->push_back(std::move(v));
            return &a->back();
        }
        // A repeated key keeps its last value, as the usual readers do.
        auto& d = *top->dictionary();
        return &d.insert_or_assign(std::move(key_), std::move(v)).first->second;
    }
    bool put(Value v) {
        insert(std::move(v));
        return true;
    }
    bool open(Value container) {
        // Checked before inserting, so 512 containers may be open at once and the 513th ends the
        // parse.
        if (stack_.size() >= kMaxDepth) {
            error_ = "nested too deeply";
            return false;
        }
        Value* slot = insert(std::move(container));
        // insert sets done_ for a root value, but a container that has just opened is not
        // finished; close sets it again when the stack empties.
        done_ = false;
        stack_.push_back(slot);
        return true;
    }
    bool close() {
        if (stack_.empty()) return false;
        stack_.pop_back();
        if (stack_.empty()) done_ = true;
        return true;
    }

    Value root_;
    std::vector<Value*> stack_; // the open containers, innermost last
    std::string key_;
    std::string error_;
    bool done_ = false;
};

std::optional<Value> parseBytes(const char* first, const char* last, std::string* error) {
    Builder builder;
    bool ok = false;
    try {
        // The last two arguments make the parser demand that the input ends after one value, so "1
        // 2" fails, and treat comments as errors.
        ok = json::sax_parse(first, last, &builder, nlohmann::detail::input_format_t::json, true, false);
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return std::nullopt;
    }
    if (!ok) {
        // The builder's reason wins when it has one; the general text covers a handler that
        // refused without setting error_.
        if (error) *error = builder.error().empty() ? std::string("not JSON") : builder.error();
        return std::nullopt;
    }
    auto v = builder.result();
    if (!v && error) *error = "not JSON";
    return v;
}

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64(const Data& d) {
    std::string out;
    // Every started group of three bytes takes four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.reserve((d.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Written as i + 2 < size because size - 2 would wrap round for inputs shorter than two bytes.
    for (; i + 2 < d.size(); i += 3) {
        std::uint32_t n = (std::uint32_t(d[i]) << 16) | (std::uint32_t(d[i + 1]) << 8) | d[i + 2];
        out += kBase64[n >> 18];
        out += kBase64[(n >> 12) & 63];
        out += kBase64[(n >> 6) & 63];
        out += kBase64[n & 63];
    }
    if (i < d.size()) {
        // One or two bytes are left; the missing ones count as zero bits and show as '='. The
        // single byte 0x4D gives n = 0x4D0000, indexes 19 and 16, and so "TQ==".
        std::uint32_t n = std::uint32_t(d[i]) << 16;
        if (i + 1 < d.size()) n |= std::uint32_t(d[i + 1]) << 8;
        out += kBase64[n >> 18];
        out += kBase64[(n >> 12) & 63];
        out += i + 1 < d.size() ? kBase64[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

void writeNumber(std::string& out, double d) {
    if (!std::isfinite(d)) {
        out += "null"; // JSON has no NaN or infinity
        return;
    }
    out += text::shortestDouble(d);
}

void writeValue(std::string& out, const Value& v) {
    switch (v.type()) {
    case Value::Type::Null:
    case Value::Type::Object:
        // An element that has no JSON form still writes null, so array positions and dictionary
        // keys are kept.
        out += "null";
        break;
    case Value::Type::Bool:
        out += *v.boolean() ? "true" : "false";
        break;
    case Value::Type::Int:
        out += std::to_string(*v.integer());
        break;
    case Value::Type::Double:
        writeNumber(out, *v.number());
        break;
    case Value::Type::String:
        out += '"';
        out += escapeString(*v.string());
        out += '"';
        break;
    case Value::Type::Data:
        out += '"';
        out += base64(*v.data());
        out += '"';
        break;
    case Value::Type::Date:
        // Goes through writeNumber so that a date with non-finite seconds also comes out as null.
        writeNumber(out, v.date()->seconds);
        break;
    case Value::Type::Array: {
        out += '[';
        bool first = true;
        for (auto& item : *v.array()) {
            if (!first) out += ',';
            first = false;
            writeValue(out, item);
        }
        out += ']';
        break;
    }
    case Value::Type::Dictionary: {
        out += '{';
        bool first = true;
        for (auto& [k, item] : *v.dictionary()) {
            if (!first) out += ',';
            first = false;
            out += '"';
            out += escapeString(k);
            out += "\":";
            writeValue(out, item);
        }
        out += '}';
        break;
    }
    }
}

} // namespace

std::optional<Value> parse(std::string_view text, std::string* error) {
    return parseBytes(text.data(), text.data() + text.size(), error);
}

std::optional<Value> parse(std::string_view text) {
    return parse(text, nullptr);
}

std::optional<Value> parse(const Data& bytes) {
    auto first = reinterpret_cast<const char*>(bytes.data());
    return parseBytes(first, first + bytes.size(), nullptr);
}

std::string write(const Value& v) {
    std::string out;
    writeValue(out, v);
    return out;
}

// Works on bytes below 0x80 one at a time and copies longer valid sequences whole. The surrounding
// quotes are left to the caller, as writeValue does.
std::string escapeString(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 2);
    for (std::size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += char(c);
                }
            }
            ++i;
            continue;
        }
        // Broken UTF-8 would make the whole text unreadable: it becomes U+FFFD.
        if (std::size_t n = text::validSequenceLength(s, i)) {
            out.append(s.substr(i, n));
            i += n;
        } else {
            out += text::fromCodePoint(0xFFFD);
            // Only one byte is skipped, so a valid character right after a broken byte is still
            // found; two broken bytes in a row give two U+FFFD.
            ++i;
        }
    }
    return out;
}

} // namespace kit::json
