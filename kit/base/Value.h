#pragma once
// The dynamic value the app's dictionaries, answers and settings are made of.
// "Missing" is not a state of Value: a lookup that finds nothing gives nullptr /
// std::nullopt, which is distinct from the null marker (Value::null()).

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <variant>
#include <vector>

namespace kit {

class Value;

using Array = std::vector<Value>;
using Dictionary = std::map<std::string, Value, std::less<>>;
using Data = std::vector<std::uint8_t>;

// A point in time as seconds since 1970.
struct Date {
    double seconds = 0;
    friend bool operator==(const Date&, const Date&) = default;
};

// The null marker ("NSNull"): a value that says "nothing here" on purpose.
struct Null {
    friend bool operator==(const Null&, const Null&) = default;
};

// A reference to any object, compared by identity. Request info dictionaries carry
// objects and are searched by identity.
class ObjectRef {
public:
    ObjectRef() = default;
    template <class T>
    ObjectRef(std::shared_ptr<T> p) : ptr_(std::move(p)), type_(typeid(T)) {}

    [[nodiscard]] const void* identity() const { return ptr_.get(); }
    [[nodiscard]] std::type_index type() const { return type_; }
    template <class T>
    [[nodiscard]] std::shared_ptr<T> as() const {
        if (type_ != std::type_index(typeid(T))) return nullptr;
        return std::static_pointer_cast<T>(ptr_);
    }
    friend bool operator==(const ObjectRef& a, const ObjectRef& b) { return a.ptr_ == b.ptr_; }

private:
    std::shared_ptr<void> ptr_;
    std::type_index type_ = typeid(void);
};

class Value {
public:
    enum class Type { Null, Bool, Int, Double, String, Data, Date, Array, Dictionary, Object };

    Value() = default; // the null marker
    Value(std::nullptr_t) {}
    Value(Null) {}
    Value(bool b) : v_(b) {}
    Value(int i) : v_(std::int64_t(i)) {}
    Value(long i) : v_(std::int64_t(i)) {}
    Value(long long i) : v_(std::int64_t(i)) {}
    Value(unsigned i) : v_(std::int64_t(i)) {}
    Value(unsigned long i) : v_(std::int64_t(i)) {}
    Value(unsigned long long i) : v_(std::int64_t(i)) {}
    Value(double d) : v_(d) {}
    Value(float d) : v_(double(d)) {}
    Value(const char* s) : v_(std::string(s)) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(std::string_view s) : v_(std::string(s)) {}
    Value(kit::Data d) : v_(std::move(d)) {}
    Value(kit::Date d) : v_(d) {}
    Value(kit::Array a) : v_(std::move(a)) {}
    Value(kit::Dictionary d) : v_(std::move(d)) {}
    Value(ObjectRef o) : v_(std::move(o)) {}
    template <class T>
    Value(std::shared_ptr<T> p) : v_(ObjectRef(std::move(p))) {}

    static Value null() { return Value(); }

    [[nodiscard]] Type type() const { return Type(v_.index()); }
    [[nodiscard]] bool isNull() const { return type() == Type::Null; }
    [[nodiscard]] bool isBool() const { return type() == Type::Bool; }
    [[nodiscard]] bool isInt() const { return type() == Type::Int; }
    [[nodiscard]] bool isDouble() const { return type() == Type::Double; }
    // JSON numbers and booleans are numbers; numeric text is not.
    [[nodiscard]] bool isNumber() const { return isBool() || isInt() || isDouble(); }
    [[nodiscard]] bool isString() const { return type() == Type::String; }
    [[nodiscard]] bool isData() const { return type() == Type::Data; }
    [[nodiscard]] bool isDate() const { return type() == Type::Date; }
    [[nodiscard]] bool isArray() const { return type() == Type::Array; }
    [[nodiscard]] bool isDictionary() const { return type() == Type::Dictionary; }
    [[nodiscard]] bool isObject() const { return type() == Type::Object; }

    // Typed access: nullptr when the value is of another kind.
    [[nodiscard]] const std::string* string() const { return std::get_if<std::string>(&v_); }
    [[nodiscard]] std::string* string() { return std::get_if<std::string>(&v_); }
    [[nodiscard]] const kit::Data* data() const { return std::get_if<kit::Data>(&v_); }
    [[nodiscard]] const kit::Date* date() const { return std::get_if<kit::Date>(&v_); }
    [[nodiscard]] const kit::Array* array() const { return std::get_if<kit::Array>(&v_); }
    [[nodiscard]] kit::Array* array() { return std::get_if<kit::Array>(&v_); }
    [[nodiscard]] const kit::Dictionary* dictionary() const { return std::get_if<kit::Dictionary>(&v_); }
    [[nodiscard]] kit::Dictionary* dictionary() { return std::get_if<kit::Dictionary>(&v_); }
    [[nodiscard]] const ObjectRef* object() const { return std::get_if<ObjectRef>(&v_); }
    [[nodiscard]] std::optional<bool> boolean() const;
    [[nodiscard]] std::optional<std::int64_t> integer() const; // Int only
    [[nodiscard]] std::optional<double> number() const;        // Bool, Int or Double as a double

    // Dictionary lookup: nullptr when missing or when this is not a dictionary.
    [[nodiscard]] const Value* find(std::string_view key) const;
    [[nodiscard]] Value* find(std::string_view key);
    // Dictionary insert-or-access; turns a null marker into an empty dictionary first.
    Value& operator[](std::string_view key);
    // Array element: nullptr when out of range or not an array.
    [[nodiscard]] const Value* at(std::size_t index) const;
    void push(Value v); // appends; turns a null marker into an empty array first
    bool erase(std::string_view key);

    // "Answers to count": arrays and dictionaries.
    [[nodiscard]] bool answersCount() const { return isArray() || isDictionary(); }
    [[nodiscard]] std::size_t count() const;

    // Conversions with the semantics the app was written against:
    // the text form of a value: text unchanged, integers without ".0", doubles in the
    // shortest round-trip form, booleans "1"/"0"; anything else has none.
    [[nodiscard]] std::optional<std::string> stringWithObject() const;
    // Number-or-text conversions ("12abc" -> 12, "abc" -> 0, " 7" -> 7); other kinds give 0/false.
    [[nodiscard]] std::int32_t intValue() const;
    [[nodiscard]] std::int64_t integerValue() const;
    [[nodiscard]] double doubleValue() const;
    [[nodiscard]] bool boolValue() const;

    friend bool operator==(const Value& a, const Value& b) { return a.v_ == b.v_; }

private:
    std::variant<Null, bool, std::int64_t, double, std::string, kit::Data, kit::Date, kit::Array, kit::Dictionary,
                 ObjectRef>
        v_;
};

// Lookup helpers on dictionaries that are often optional themselves.
[[nodiscard]] const Value* find(const Dictionary& d, std::string_view key);
// The text at key when it is a text, else std::nullopt.
[[nodiscard]] std::optional<std::string> stringAt(const Dictionary& d, std::string_view key);

// Key-value lists in a fixed order that stop at the first missing value: that key and
// every later one are left out. The null marker is a value, not a missing one.
class Params {
public:
    Params() = default;
    Params(std::initializer_list<std::pair<std::string, std::optional<Value>>> entries);
    Params& add(std::string key, std::optional<Value> value);
    [[nodiscard]] const Dictionary& dictionary() const& { return dict_; }
    [[nodiscard]] Dictionary dictionary() && { return std::move(dict_); }
    [[nodiscard]] const std::vector<std::string>& keys() const { return order_; }

private:
    Dictionary dict_;
    std::vector<std::string> order_;
    bool stopped_ = false;
};

} // namespace kit
