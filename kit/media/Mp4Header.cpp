/*
 * Finds a movie's length in the first bytes of an MP4 file, and builds small files with a chosen
 * length. duration() walks the top-level boxes to "moov", then its children to "mvhd", whose
 * timescale and duration movieHeader() divides. The bytes may be the start of a longer file;
 * std::nullopt covers both a header that hasn't arrived and one that can't be used.
 * fileWithDuration() writes the same layout that duration() reads.
 */
#include "kit/media/Mp4Header.h"

#include <cmath>
#include <cstring>

namespace kit::mp4 {

namespace {

// Numbers in MP4 are big-endian: bytes 00 00 03 E8 give 1000.
std::uint32_t be32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
}

std::uint64_t be64(const std::uint8_t* p) { return std::uint64_t(be32(p)) << 32 | be32(p + 4); }

struct Box {
    std::string type;
    std::size_t headerSize = 0;
    std::uint64_t size = 0; // header included
};

// The box starting at `p` of the `available` bytes; std::nullopt when its header is cut or
// the size is impossible. A size that runs past the bytes we have is fine (a probe).
std::optional<Box> readBox(const std::uint8_t* p, std::size_t available) {
    if (available < 8) return std::nullopt;
    Box box;
    box.size = be32(p);
    box.type.assign(reinterpret_cast<const char*>(p + 4), 4);
    box.headerSize = 8;
    // A size of 1 means the real size follows the type as 64 bits, making the header 16 bytes
    // long.
    if (box.size == 1) {
        if (available < 16) return std::nullopt;
        box.size = be64(p + 8);
        box.headerSize = 16;
    } else if (box.size == 0) {
        box.size = available; // runs to the end of the file
    }
    // Guarantees that a box spans at least its own header, so a walk that steps by `size` moves
    // forward.
    if (box.size < box.headerSize) return std::nullopt;
    // Types must be printable ASCII, which stops the walk early on data that isn't made of boxes.
    for (char c : box.type)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e) return std::nullopt;
    return box;
}

// `p` points just past the box header, at the version byte. Version 0 has 32-bit times, putting
// the timescale at 12 and the duration at 16; version 1 has 64-bit times, moving them to 20 and
// 24. A duration of 200000 at timescale 1000 is 200 seconds. Zero length counts as unknown.
std::optional<double> movieHeader(const std::uint8_t* p, std::size_t size) {
    if (size < 4) return std::nullopt;
    const int version = p[0];
    std::uint64_t timescale = 0, duration = 0;
    if (version == 0) {
        if (size < 20) return std::nullopt;
        timescale = be32(p + 12);
        duration = be32(p + 16);
        if (duration == 0xFFFFFFFFu) return std::nullopt; // "unknown"
    } else if (version == 1) {
        if (size < 32) return std::nullopt;
        timescale = be32(p + 20);
        duration = be64(p + 24);
        if (duration == ~std::uint64_t(0)) return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (timescale == 0) return std::nullopt;
    const double seconds = double(duration) / double(timescale);
    if (!std::isfinite(seconds) || seconds <= 0) return std::nullopt;
    return seconds;
}

void put32(Data& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(std::uint8_t(v >> shift));
}

void putType(Data& out, const char* type) { out.insert(out.end(), type, type + 4); }

} // namespace

std::optional<double> duration(const std::uint8_t* bytes, std::size_t size) {
    std::size_t offset = 0;
    while (offset < size) {
        auto box = readBox(bytes + offset, size - offset);
        if (!box) return std::nullopt;
        if (box->type == "moov") {
            // "moov" may be cut short by the end of the bytes; its children are still searched as
            // far as they go.
            const std::size_t end = std::size_t(std::min<std::uint64_t>(offset + box->size, size));
            std::size_t child = offset + box->headerSize;
            while (child < end) {
                auto inner = readBox(bytes + child, end - child);
                if (!inner) return std::nullopt;
                if (inner->type == "mvhd") {
                    const std::size_t body = child + inner->headerSize;
                    const std::size_t bodyEnd = std::size_t(std::min<std::uint64_t>(child + inner->size, end));
                    return movieHeader(bytes + body, bodyEnd - body);
                }
                // A child claiming more than its parent has left ends the search instead of
                // running past it.
                child += std::size_t(std::min<std::uint64_t>(inner->size, end - child));
            }
            return std::nullopt;
        }
        if (box->type == "mdat") return std::nullopt; // the header never comes after the data here
        // The next box isn't here yet: a 24-byte "ftyp" with 20 bytes received stops here.
        if (box->size > size - offset) return std::nullopt;
        offset += std::size_t(box->size);
    }
    return std::nullopt;
}

std::optional<double> duration(const Data& bytes) { return duration(bytes.data(), bytes.size()); }

// The header takes 140 bytes: 24 for "ftyp" and 116 for "moov" with its "mvhd". "mdat" fills the
// rest, so a total of 1000 gives it 860; totals of 148 or less still get an empty 8-byte "mdat".
// Negative seconds are written as 0, which duration() reports as unknown.
Data fileWithDuration(double seconds, std::size_t totalSize) {
    Data out;
    put32(out, 24);
    putType(out, "ftyp");
    putType(out, "mp42");
    put32(out, 0);
    putType(out, "mp42");
    putType(out, "isom");

    put32(out, 8 + 108);
    putType(out, "moov");
    put32(out, 108);
    putType(out, "mvhd");
    put32(out, 0); // version 0, no flags
    put32(out, 0); // created
    put32(out, 0); // modified
    // Timescale: 1000 units a second, so the duration after it is in milliseconds.
    put32(out, 1000);
    put32(out, std::uint32_t(std::llround(std::max(0.0, seconds) * 1000)));
    put32(out, 0x00010000); // rate 1.0
    out.push_back(0x01);    // volume 1.0
    out.push_back(0x00);
    out.insert(out.end(), 10, 0);
    const std::uint32_t matrix[9] = {0x00010000, 0, 0, 0, 0x00010000, 0, 0, 0, 0x40000000};
    for (auto m : matrix) put32(out, m);
    out.insert(out.end(), 24, 0);
    put32(out, 2); // next track id

    const std::size_t headerEnd = out.size();
    const std::size_t mdatSize = totalSize > headerEnd + 8 ? totalSize - headerEnd : 8;
    put32(out, std::uint32_t(mdatSize));
    putType(out, "mdat");
    // A fixed start makes the filler the same on each call. It must not be zero, or the shifts and
    // xors below would yield only zeros.
    std::uint32_t x = 0x9E3779B9u;
    while (out.size() < headerEnd + mdatSize) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        out.push_back(std::uint8_t(x));
    }
    return out;
}

} // namespace kit::mp4
