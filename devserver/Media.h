#pragma once
// Generated payloads the devserver serves as files: fake "mp4" bytes per MV and quality,
// and pictures it draws.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace devserver {

// Deterministic bytes for (flvid, quality): an "ftyp" header then a seeded stream; a few
// hundred KB, larger for the higher qualities. With a duration, a "moov" box holding a movie
// header ("mvhd", millisecond time scale) follows "ftyp" and the rest is one "mdat" box, so
// the client's player reads the running time from the first bytes, as from a real file.
[[nodiscard]] std::string mediaBytes(std::string_view flvid, std::string_view quality,
                                     std::int64_t durationMs = 0);
[[nodiscard]] std::size_t mediaSize(std::string_view flvid, std::string_view quality);

// A PNG of width x height filled with a colour chosen from `id`, with `title` written on it.
[[nodiscard]] std::string drawPicture(std::string_view id, std::string_view title, int width, int height);

// One byte range of a resource of `size` bytes, from a "Range" header value.
struct ByteRange {
    std::size_t first = 0;
    std::size_t last = 0; // inclusive
};
enum class RangeOutcome { Whole, Partial, Unsatisfiable };
// Whole when there is no usable single range ("bytes=a-b", "bytes=a-", "bytes=-n").
[[nodiscard]] RangeOutcome parseRange(std::string_view header, std::size_t size, ByteRange& out);

} // namespace devserver
