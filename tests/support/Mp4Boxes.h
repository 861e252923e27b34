#pragma once
// Reading the boxes of an MP4 file in tests: what a player finds in a clip's index, and where
// its samples lie. Only what the devserver's clips use (32-bit box sizes, "stco" offsets).
//
//   auto moov = test_support::mp4::box(bytes, {"moov"});
//   auto span = test_support::mp4::sampleSpan(bytes);   // the bytes the samples fill

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace test_support::mp4 {

inline std::uint32_t bigEndian32(std::string_view b, std::size_t at) {
    if (at + 4 > b.size()) return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(b.data() + at);
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// The bodies of the boxes of one type directly inside `bytes` ("" : every box).
inline std::vector<std::string_view> boxes(std::string_view bytes, std::string_view type = {}) {
    std::vector<std::string_view> found;
    while (bytes.size() >= 8) {
        const std::uint32_t size = bigEndian32(bytes, 0);
        if (size < 8 || size > bytes.size()) break;
        if (type.empty() || bytes.substr(4, 4) == type) found.push_back(bytes.substr(8, size - 8));
        bytes.remove_prefix(size);
    }
    return found;
}

// The type of the last box directly inside `bytes`.
inline std::string_view lastBoxType(std::string_view bytes) {
    const auto all = boxes(bytes);
    return all.empty() ? std::string_view() : std::string_view(all.back().data() - 4, 4);
}

// The body of the first box along `path`, or empty.
inline std::string_view box(std::string_view bytes, std::initializer_list<std::string_view> path) {
    for (std::string_view type : path) {
        auto found = boxes(bytes, type);
        if (found.empty()) return {};
        bytes = found.front();
    }
    return bytes;
}

// The file's bytes from its first sample's start to its last sample's end (every track).
struct Span {
    std::uint64_t begin = 0, end = 0;
};

inline Span sampleSpan(std::string_view file) {
    Span span{UINT64_MAX, 0};
    for (std::string_view trak : boxes(box(file, {"moov"}), "trak")) {
        const std::string_view stbl = box(trak, {"mdia", "minf", "stbl"});
        const std::string_view stco = box(stbl, {"stco"}), stsc = box(stbl, {"stsc"}), stsz = box(stbl, {"stsz"});
        const std::uint32_t chunks = bigEndian32(stco, 4), runs = bigEndian32(stsc, 4);
        const std::uint32_t fixedSize = bigEndian32(stsz, 4);
        std::uint32_t sample = 0;
        for (std::uint32_t chunk = 1, run = 0; chunk <= chunks; ++chunk) {
            // stsc: runs of chunks with the same number of samples, from a first chunk on.
            while (run + 1 < runs && bigEndian32(stsc, 8 + 12 * std::size_t(run + 1)) <= chunk)
                ++run;
            const std::uint32_t perChunk = bigEndian32(stsc, 8 + 12 * std::size_t(run) + 4);
            std::uint64_t at = bigEndian32(stco, 8 + 4 * std::size_t(chunk - 1));
            span.begin = std::min(span.begin, at);
            for (std::uint32_t i = 0; i < perChunk; ++i, ++sample)
                at += fixedSize ? fixedSize : bigEndian32(stsz, 12 + 4 * std::size_t(sample));
            span.end = std::max(span.end, at);
        }
    }
    if (span.end == 0) span.begin = 0;
    return span;
}

} // namespace test_support::mp4
