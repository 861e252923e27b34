#pragma once
// Pictures the devserver draws, and the byte ranges of what it serves (media files: see
// MediaLibrary).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace devserver {

// A PNG of width x height filled with a colour chosen from `id`, with `title` written on it:
// at `textSize` pixels, or by default at a seventh of the height (a caption on an MV picture).
[[nodiscard]] std::string drawPicture(std::string_view id, std::string_view title, int width, int height,
                                      int textSize = 0);

// One byte range of a resource of `size` bytes, from a "Range" header value.
struct ByteRange {
    std::size_t first = 0;
    std::size_t last = 0; // inclusive
};
enum class RangeOutcome { Whole, Partial, Unsatisfiable };
// Whole when there is no usable single range ("bytes=a-b", "bytes=a-", "bytes=-n").
[[nodiscard]] RangeOutcome parseRange(std::string_view header, std::size_t size, ByteRange& out);

} // namespace devserver
