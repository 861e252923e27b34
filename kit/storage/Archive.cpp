/*
 * Turns a value tree into bytes and back. The way out is encode, which rewrites the tree into what
 * a property list can hold, then an envelope naming the writer and version, then the binary
 * writer. The way back parses the bytes, checks the envelope and hands its "$top" to decode, which
 * undoes the rewriting. The two recursive helpers mirror one another, so a change to the escaping
 * in one needs the matching change in the other.
 */
#include "kit/storage/Archive.h"

#include "kit/base/Log.h"
#include "kit/base/PropertyList.h"

namespace kit {

namespace {
// The archive is a binary property list: {"$archiver", "$version", "$top"}. Property lists
// can't hold a null marker, so one is written as {"$null": true}, and dictionary keys
// starting with "$" get one more "$" so they never collide with it.
constexpr const char* kArchiver = "kit.KeyedArchiver";
// unarchive accepts exactly this number, so raising it makes archives already on disk read as
// std::nullopt.
constexpr std::int64_t kVersion = 1;

// Recursion stops at the first object reference: `error` is filled there and std::nullopt passes
// up through the callers, so no partly encoded tree gets out.
std::optional<Value> encode(const Value& v, std::string& error) {
    switch (v.type()) {
    case Value::Type::Null:
        return Value(Dictionary{{"$null", true}});
    case Value::Type::Object:
        error = "object references can't be archived";
        return std::nullopt;
    case Value::Type::Array: {
        Array out;
        out.reserve(v.array()->size());
        for (auto& item : *v.array()) {
            auto e = encode(item, error);
            if (!e) return std::nullopt;
            out.push_back(std::move(*e));
        }
        return Value(std::move(out));
    }
    case Value::Type::Dictionary: {
        Dictionary out;
        for (auto& [key, item] : *v.dictionary()) {
            auto e = encode(item, error);
            if (!e) return std::nullopt;
            // A real dictionary {"$null": true} becomes {"$$null": true} here, so decode can't
            // take it for the null marker.
            out.emplace(!key.empty() && key[0] == '$' ? "$" + key : key, std::move(*e));
        }
        return Value(std::move(out));
    }
    default:
        return v;
    }
}

std::optional<Value> decode(const Value& v) {
    if (auto* a = v.array()) {
        Array out;
        out.reserve(a->size());
        for (auto& item : *a) {
            auto d = decode(item);
            if (!d) return std::nullopt;
            out.push_back(std::move(*d));
        }
        return Value(std::move(out));
    }
    if (auto* dict = v.dictionary()) {
        // Has to come before the key check below, which would refuse "$null" for its single "$".
        if (dict->size() == 1 && dict->begin()->first == "$null") return Value::null();
        Dictionary out;
        for (auto& [key, item] : *dict) {
            if (!key.empty() && key[0] == '$') {
                if (key.size() < 2 || key[1] != '$') return std::nullopt; // not something we wrote
            }
            auto d = decode(item);
            if (!d) return std::nullopt;
            // Drops one "$" and no more: "$$$a" in the archive comes back as "$$a".
            out.emplace(!key.empty() && key[0] == '$' ? key.substr(1) : key, std::move(*d));
        }
        return Value(std::move(out));
    }
    return v;
}
} // namespace

Data archive(const Value& v, std::string* error) {
    std::string problem;
    auto top = encode(v, problem);
    if (!top) {
        logError("archive", problem);
        if (error) *error = problem;
        return {};
    }
    // The envelope is built after encoding, so its own "$" keys stay unescaped and unarchive finds
    // them by their plain names.
    Dictionary envelope{{"$archiver", kArchiver}, {"$version", kVersion}, {"$top", std::move(*top)}};
    Data bytes = plist::writeBinary(Value(std::move(envelope)));
    if (bytes.empty()) {
        problem = "the value could not be written";
        logError("archive", problem);
        if (error) *error = problem;
    }
    return bytes;
}

std::optional<Value> unarchive(const Data& bytes) {
    if (bytes.empty()) return std::nullopt;
    auto parsed = plist::parse(bytes);
    if (!parsed || !parsed->isDictionary()) return std::nullopt;
    auto* archiver = parsed->find("$archiver");
    auto* version = parsed->find("$version");
    auto* top = parsed->find("$top");
    if (!archiver || !archiver->string() || *archiver->string() != kArchiver || !version ||
        version->integerValue() != kVersion || !top)
        return std::nullopt;
    return decode(*top);
}

} // namespace kit
