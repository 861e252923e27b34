#pragma once
// The one check every video id passes before it becomes part of a path or a URL.
//
// A video id ("flvid") comes from the content server and from stored download records,
// and we use it as a file name ("DownloadFinished/<flvid>.mp4", "DownloadTmp/<flvid>.mp4")
// and as a path segment of the video-address server ("/mobile/<flvid>/?src=3gapi").
// An id such as "../x", "a/b" or "%2e%2e" would step out of the folder or change the
// request, so only letters, digits, "_" and "-" are allowed: such a name can never be
// "." or "..", never holds a separator, an escape, white space or a NUL, and needs no
// escaping in a file name or a URL. The service's ids are decimal digits.

#include <optional>
#include <string>
#include <string_view>

namespace qelu {

// Longer ids are refused: no real id comes near it, and it keeps "<id>.mp4" and the
// temporary names made from it far below the file-name limit.
inline constexpr std::size_t kMaxVideoIdLength = 64;

[[nodiscard]] bool isSafeVideoId(std::string_view flvid);

// "<folder>/<flvid>.mp4", or std::nullopt when the id is not safe.
[[nodiscard]] std::optional<std::string> videoFilePath(std::string_view folder, std::string_view flvid);

// "file://" URL of a local path, with bytes outside the unreserved set and "/" escaped.
[[nodiscard]] std::string fileURLWithPath(std::string_view path);

} // namespace qelu
