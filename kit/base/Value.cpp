/*
 * Reads, converts and edits the dynamic value, and builds ordered parameter lists from it. Lookups
 * report a wrong kind or a missing key as nullptr or std::nullopt, while operator[] and push()
 * throw when the value is neither null nor the container they need. The scalar conversions try
 * text first and hand it to the text helpers, then go through integer() or number(). Params feeds
 * its constructor entries through add(), so both ways of filling it stop at the same point.
 */
#include "kit/base/Value.h"

#include "kit/base/Text.h"

namespace kit {

std::optional<bool> Value::boolean() const {
    if (auto* b = std::get_if<bool>(&v_)) return *b;
    return std::nullopt;
}

std::optional<std::int64_t> Value::integer() const {
    if (auto* i = std::get_if<std::int64_t>(&v_)) return *i;
    return std::nullopt;
}

// An Int beyond 2^53 may be rounded here, which is why the integer conversions ask integer()
// first.
std::optional<double> Value::number() const {
    if (auto* b = std::get_if<bool>(&v_)) return *b ? 1.0 : 0.0;
    if (auto* i = std::get_if<std::int64_t>(&v_)) return double(*i);
    if (auto* d = std::get_if<double>(&v_)) return *d;
    return std::nullopt;
}

const Value* Value::find(std::string_view key) const {
    auto* d = dictionary();
    if (!d) return nullptr;
    auto it = d->find(key);
    return it == d->end() ? nullptr : &it->second;
}

Value* Value::find(std::string_view key) {
    auto* d = dictionary();
    if (!d) return nullptr;
    auto it = d->find(key);
    return it == d->end() ? nullptr : &it->second;
}

Value& Value::operator[](std::string_view key) {
    if (isNull()) v_ = kit::Dictionary{};
    auto& d = std::get<kit::Dictionary>(v_); // throws on misuse by our own code, never on input
    auto it = d.find(key);
    // The lookup takes a string_view, so a std::string key is built only on a miss. A new key
    // starts as the null marker; an existing value is left alone.
    if (it == d.end()) it = d.emplace(std::string(key), Value()).first;
    return it->second;
}

const Value* Value::at(std::size_t index) const {
    auto* a = array();
    if (!a || index >= a->size()) return nullptr;
    return &(*a)[index];
}

void Value::push(Value v) {
    if (isNull()) v_ = kit::Array{};
    std::get<kit::Array>(v_).push_back(std::move(v));
}

bool Value::erase(std::string_view key) {
    auto* d = dictionary();
    if (!d) return false;
    auto it = d->find(key);
    if (it == d->end()) return false;
    d->erase(it);
    return true;
}

std::size_t Value::count() const {
    if (auto* a = array()) return a->size();
    if (auto* d = dictionary()) return d->size();
    return 0;
}

std::optional<std::string> Value::stringWithObject() const {
    switch (type()) {
    case Type::String: return *string();
    case Type::Bool: return *boolean() ? "1" : "0";
    case Type::Int: return std::to_string(*integer());
    case Type::Double: return text::shortestDouble(std::get<double>(v_));
    default: return std::nullopt;
    }
}

std::int32_t Value::intValue() const {
    if (auto* s = string()) return text::intValue(*s);
    // An Int keeps its low 32 bits, so 4294967301 gives 5; a Double is clamped instead.
    if (auto i = integer()) return std::int32_t(*i);
    if (auto n = number()) {
        double d = *n;
        // Only NaN differs from itself. It has to be caught before the cast, which is undefined
        // for it and for values out of range.
        if (!(d == d)) return 0;
        if (d >= 2147483647.0) return INT32_MAX;
        if (d <= -2147483648.0) return INT32_MIN;
        return std::int32_t(d);
    }
    return 0;
}

std::int64_t Value::integerValue() const {
    if (auto* s = string()) return text::integerValue(*s);
    if (auto i = integer()) return *i;
    if (auto n = number()) {
        double d = *n;
        if (!(d == d)) return 0;
        // The bound is 2^63, because INT64_MAX has no exact double; the largest double below it
        // still fits the cast.
        if (d >= 9.2233720368547758e18) return INT64_MAX;
        if (d <= -9.2233720368547758e18) return INT64_MIN;
        return std::int64_t(d);
    }
    return 0;
}

double Value::doubleValue() const {
    if (auto* s = string()) return text::doubleValue(*s);
    if (auto n = number()) return *n;
    return 0;
}

bool Value::boolValue() const {
    if (auto* s = string()) return text::boolValue(*s);
    if (auto n = number()) return *n != 0;
    return false;
}

const Value* find(const Dictionary& d, std::string_view key) {
    auto it = d.find(key);
    return it == d.end() ? nullptr : &it->second;
}

std::optional<std::string> stringAt(const Dictionary& d, std::string_view key) {
    auto* v = find(d, key);
    if (!v || !v->isString()) return std::nullopt;
    return *v->string();
}

// With a = 1, b missing and c = 3, only a is kept.
Params::Params(std::initializer_list<std::pair<std::string, std::optional<Value>>> entries) {
    for (auto& [k, v] : entries) add(k, v);
}

Params& Params::add(std::string key, std::optional<Value> value) {
    if (stopped_) return *this;
    if (!value) {
        stopped_ = true;
        return *this;
    }
    // The key is copied here because the next line moves it away. A repeated key is listed again
    // in order_, while dict_ keeps just the latest value.
    order_.push_back(key);
    dict_[std::move(key)] = std::move(*value);
    return *this;
}

} // namespace kit
