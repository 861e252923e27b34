#pragma once
// The little of the MP4 container the simulated player reads: the movie header's time scale
// and duration ("moov" > "mvhd"). Media files of the devserver and downloaded copies carry it
// near the start, so the first few kilobytes of a file or a stream are enough.

#include "kit/base/Value.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace kit::mp4 {

// Bytes from the start of a file that always hold the header when the file has one.
inline constexpr std::size_t kHeaderProbeBytes = 64 * 1024;

// The duration in seconds, or std::nullopt when the bytes start with no well-formed box
// sequence leading to a movie header, or the header gives no usable duration.
[[nodiscard]] std::optional<double> duration(const std::uint8_t* bytes, std::size_t size);
[[nodiscard]] std::optional<double> duration(const Data& bytes);

// A playable-looking file of `totalSize` bytes (at least the header's size): "ftyp", a
// "moov" with an "mvhd" of `seconds` (millisecond time scale), then one "mdat" of filler.
// Tests and local fixtures use it.
[[nodiscard]] Data fileWithDuration(double seconds, std::size_t totalSize = 4096);

} // namespace kit::mp4
