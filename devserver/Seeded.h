#pragma once
// A small deterministic random source: the same seed gives the same catalogue and the
// same media bytes on every machine and library version (std distributions don't promise that).

#include <cstdint>
#include <string_view>

namespace devserver {

class Seeded {
public:
    explicit Seeded(std::uint64_t seed) : state_(seed) {}

    // splitmix64
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [lo, hi] (hi >= lo); the tiny modulo bias is irrelevant for sample data.
    std::int64_t range(std::int64_t lo, std::int64_t hi) {
        return lo + std::int64_t(next() % std::uint64_t(hi - lo + 1));
    }
    template <class C> const auto& pick(const C& items) { return items[std::size_t(next() % items.size())]; }

private:
    std::uint64_t state_;
};

// FNV-1a: a stable hash of text, to seed per-id streams (colours, media bytes).
inline std::uint64_t stableHash(std::string_view s) {
    std::uint64_t h = 0xCBF29CE484222325ull;
    for (unsigned char c : s) {
        h ^= c;
        h *= 0x100000001B3ull;
    }
    return h;
}

} // namespace devserver
