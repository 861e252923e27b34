/*
 * Percent-escapes text for different places in a URL, reverses the escaping, and checks URLs and
 * ids. The encoders share the escape() loop and differ in the predicate that picks which bytes
 * stay as they are. decode() takes hex digits in either case, while the encoders write upper case.
 * No state is kept between calls, so they may come in any order.
 */
#include "kit/base/Url.h"

#include <cctype>

namespace kit::url {
namespace {

bool isAlnum(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
bool isUnreserved(unsigned char c) {
    return isAlnum(c) || c == '-' || c == '_' || c == '.' || c == '~';
}
bool isReserved(unsigned char c) {
    switch (c) {
    case ':':
    case '/':
    case '?':
    case '#':
    case '[':
    case ']':
    case '@': // gen-delims
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')': // sub-delims
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
        return true;
    default:
        return false;
    }
}

// Works on bytes, not characters, so a two-byte UTF-8 "é" (C3 A9) becomes "%C3%A9".
template <class Keep> std::string escape(std::string_view s, Keep keep) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(s.size());
    for (char ch : s) {
        // The cast must come before the shift: where char is signed, a byte from 0x80 up would
        // give a negative index into hex.
        auto c = static_cast<unsigned char>(ch);
        if (keep(c)) {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

std::string encodeComponent(std::string_view s) {
    return escape(s, isUnreserved);
}

std::string escapeWhole(std::string_view s) {
    // "%" is in neither set, so text that is already escaped gets escaped again: "%20" becomes
    // "%2520".
    return escape(s, [](unsigned char c) { return isUnreserved(c) || isReserved(c); });
}

std::string encodePathSegment(std::string_view s) {
    // Only unreserved characters survive, so nothing in an id can end or climb out of its
    // segment; "." and ".." themselves are escaped for the same reason.
    if (s == "." || s == "..") return s == "." ? "%2E" : "%2E%2E";
    return escape(s, isUnreserved);
}

std::optional<std::string> decode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        // Both digits must exist before they are read: in "a%4" i is 1 and the size 3, so 3 >= 3
        // ends it here.
        if (i + 2 >= s.size()) return std::nullopt;
        int hi = hexDigit(s[i + 1]), lo = hexDigit(s[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += char(hi * 16 + lo);
        i += 2;
    }
    return out;
}

std::string fileUrl(std::string_view path) {
    return "file://" + escape(path, [](unsigned char c) { return isUnreserved(c) || c == '/'; });
}

bool isHttp(std::string_view url) {
    auto colon = url.find(':');
    if (colon == std::string_view::npos) return false;
    std::string scheme;
    for (char c : url.substr(0, colon))
        scheme += char(std::tolower(static_cast<unsigned char>(c)));
    if (scheme != "http" && scheme != "https") return false;
    // "http:" alone or "http:foo" has no host to talk to.
    auto rest = url.substr(colon + 1);
    return rest.size() > 2 && rest.substr(0, 2) == "//";
}

bool isSafeId(std::string_view id) {
    // The empty test has to come before front(), which needs a character. Refusing a leading dot
    // also rules out "." and "..".
    if (id.empty() || id.size() > 128 || id.front() == '.') return false;
    for (char ch : id) {
        auto c = static_cast<unsigned char>(ch);
        if (!(isAlnum(c) || c == '-' || c == '_' || c == '.' || c == '=')) return false;
    }
    return true;
}

} // namespace kit::url
