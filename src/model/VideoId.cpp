#include "src/model/VideoId.h"

namespace qelu {

namespace {
bool isIdChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}
} // namespace

bool isSafeVideoId(std::string_view flvid) {
    // Empty has to be refused here because the loop would pass it; 64 characters are accepted, 65
    // are not.
    if (flvid.empty() || flvid.size() > kMaxVideoIdLength) return false;
    for (char c : flvid) {
        if (!isIdChar(c)) return false;
    }
    return true;
}

std::optional<std::string> videoFilePath(std::string_view folder, std::string_view flvid) {
    if (!isSafeVideoId(flvid)) return std::nullopt;
    std::string path(folder);
    path += '/';
    path += flvid;
    path += ".mp4";
    return path;
}

std::string fileURLWithPath(std::string_view path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out = "file://";
    for (char ch : path) {
        // Unsigned, so byte 0xC3 splits into 12 and 3 and gives %C3; a negative char would index
        // outside hex.
        auto c = static_cast<unsigned char>(ch);
        if (isIdChar(ch) || c == '.' || c == '~' || c == '/') {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}

} // namespace qelu
