/*
 * Serves generated files of a requested size by repeating one fixed pattern. The route checks the
 * size in the name and returns a streamed reply, whose slicer, appendLargeFileBytes, computes each
 * slice from its offset alone. Slices can therefore be asked for in any order, and no position is
 * kept between calls.
 */
#include "devserver/LargeFile.h"

#include "devserver/Seeded.h"
#include "devserver/Server.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace devserver {

namespace {

// A period just over 1 MiB and prime to the usual buffer sizes, so a slice written at the
// wrong offset shows up as different bytes.
constexpr std::size_t kPeriod = (std::size_t(1) << 20) + 7;

const std::string& pattern() {
    // Built once, on first use; initialisation of a function's static is thread-safe, and the
    // bytes are only read afterwards.
    static const std::string bytes = [] {
        std::string out(kPeriod, '\0');
        Seeded r(stableHash("large-file"));
        for (std::size_t at = 0; at < kPeriod; at += 8) {
            std::uint64_t word = r.next();
            // kPeriod isn't a multiple of 8, so the last word is cut to 7 bytes to stay inside the
            // string.
            std::memcpy(out.data() + at, &word, std::min<std::size_t>(8, kPeriod - at));
        }
        return out;
    }();
    return bytes;
}

} // namespace

std::string largeFilePath(std::uint64_t size) {
    return "/large/" + std::to_string(size) + ".bin";
}

void appendLargeFileBytes(std::uint64_t offset, std::size_t length, std::string& out) {
    const std::string& p = pattern();
    std::size_t at = std::size_t(offset % kPeriod);
    while (length > 0) {
        // Stops at the period's end and goes on from its start: 10 bytes from offset 1048580 are 3
        // from the tail, then 7 from the front.
        std::size_t n = std::min(length, kPeriod - at);
        out.append(p, at, n);
        length -= n;
        at = 0;
    }
}

Reply largeFileReply(std::uint64_t size, std::string contentType) {
    return Reply::stream(size, appendLargeFileBytes, std::move(contentType));
}

void installLargeFile(Server& server) {
    server.route("GET", "/large/*", [](const Request& r) {
        std::string_view name = r.wildcard;
        constexpr std::string_view suffix = ".bin";
        if (name.size() <= suffix.size() || name.substr(name.size() - suffix.size()) != suffix)
            return Reply::htmlErrorPage(404);
        name.remove_suffix(suffix.size());
        std::uint64_t size = 0;
        auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), size);
        // Rejects trailing characters ("12x"), a minus sign, and numbers too big for 64 bits,
        // which from_chars reports through ec.
        if (ec != std::errc() || end != name.data() + name.size() || size > kLargeFileMaxSize)
            return Reply::htmlErrorPage(404);
        return largeFileReply(size);
    });
}

} // namespace devserver
