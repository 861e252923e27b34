/*
 * Looks up values in a received request, decodes form text and builds replies. The lookups scan
 * their pairs in order and return copies, with nullopt for a missing name, so a present but empty
 * value can be told apart. The reply builders come in two layers: okReply and errorReply make JSON
 * values, and Reply::json writes such a value into a body. resource and stream mark their replies
 * as rangeable, while the other builders leave that off.
 */
#include "devserver/Http.h"

#include "kit/base/Json.h"
#include "kit/base/Url.h"

#include <algorithm>
#include <cctype>

namespace devserver {

namespace {

std::optional<std::string> first(const Pairs& pairs, std::string_view name) {
    for (const auto& [k, v] : pairs)
        if (k == name) return v;
    return std::nullopt;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    // The size check must come first, because std::equal reads as many characters from b as a
    // holds. The casts keep bytes above 127 from reaching tolower as negative values, which is
    // undefined.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string decodeItem(std::string_view s) {
    std::string plus(s);
    // Done before percent decoding so that an escaped plus survives: "a+b%2Bc" becomes "a b+c".
    std::replace(plus.begin(), plus.end(), '+', ' ');
    auto decoded = kit::url::decode(plus);
    return decoded ? *decoded : plus;
}

} // namespace

std::optional<std::string> Request::queryValue(std::string_view name) const {
    return first(queryItems, name);
}
std::optional<std::string> Request::formValue(std::string_view name) const {
    return first(form, name);
}

std::optional<std::string> Request::header(std::string_view name) const {
    for (const auto& [k, v] : headers)
        if (equalsIgnoringCase(k, name)) return v;
    return std::nullopt;
}

std::optional<std::string> Request::param(std::string_view key) const {
    // No decoded "json" dictionary and a missing key give the same nullopt, so handlers need one
    // check for both.
    if (!params) return std::nullopt;
    const kit::Value* v = kit::find(*params, key);
    return v ? v->stringWithObject() : std::nullopt;
}

Reply Reply::json(const kit::Value& value, int status) {
    Reply r;
    r.status = status;
    r.body = kit::json::write(value);
    return r;
}

Reply Reply::text(std::string body, std::string contentType, int status) {
    Reply r;
    r.status = status;
    r.contentType = std::move(contentType);
    r.body = std::move(body);
    return r;
}

Reply Reply::htmlErrorPage(int status) {
    std::string reason = status == 404   ? "Not Found"
                         : status == 502 ? "Bad Gateway"
                         : status == 503 ? "Service Temporarily Unavailable"
                         : status == 504 ? "Gateway Time-out"
                                         : "Internal Server Error";
    std::string line = std::to_string(status) + " " + reason;
    return text("<html>\r\n<head><title>" + line +
                    "</title></head>\r\n<body bgcolor=\"white\">\r\n<center><h1>" + line +
                    "</h1></center>\r\n<hr><center>nginx</center>\r\n</body>\r\n</html>\r\n",
                "text/html", status);
}

Reply Reply::resource(std::string bytes, std::string contentType) {
    Reply r;
    r.contentType = std::move(contentType);
    r.body = std::move(bytes);
    r.rangeable = true;
    return r;
}

Reply Reply::stream(std::uint64_t size, Slicer slicer, std::string contentType) {
    Reply r;
    r.contentType = std::move(contentType);
    r.slicer = std::move(slicer);
    // The size is kept apart because body stays empty and can't supply a length.
    r.streamSize = size;
    r.rangeable = true;
    return r;
}

kit::Value okReply(kit::Value data, std::optional<std::int64_t> num) {
    kit::Value reply = kit::Dictionary{};
    // Must run before data is moved into the reply on the next line, since the count is taken from
    // it.
    reply["num"] = num ? *num : std::int64_t(data.count());
    reply["data"] = std::move(data);
    return reply;
}

kit::Value errorReply(std::int64_t code, std::string message) {
    kit::Value error = kit::Dictionary{};
    error["code"] = code;
    error["msg"] = std::move(message);
    kit::Value reply = kit::Dictionary{};
    reply["error"] = std::move(error);
    return reply;
}

kit::Value badParamsReply() {
    return errorReply(-1, "参数错误");
}

kit::Value noMoreDataReply() {
    kit::Value reply = errorReply(-3, "没有更多数据了");
    reply["num"] = 0;
    return reply;
}

Pairs decodeForm(std::string_view text) {
    // Splits before decoding, so an escaped "&" or "=" stays part of its value. "a=1&&b&c=x=y"
    // gives (a, "1"), (b, "") and (c, "x=y"): empty items are dropped, and only the first "="
    // separates.
    Pairs out;
    while (!text.empty()) {
        auto amp = text.find('&');
        std::string_view item = text.substr(0, amp);
        // Without the npos case, amp + 1 would wrap to 0 and the loop would read the same text
        // forever.
        text = amp == std::string_view::npos ? std::string_view{} : text.substr(amp + 1);
        if (item.empty()) continue;
        auto eq = item.find('=');
        if (eq == std::string_view::npos)
            out.emplace_back(decodeItem(item), std::string());
        else
            out.emplace_back(decodeItem(item.substr(0, eq)), decodeItem(item.substr(eq + 1)));
    }
    return out;
}

} // namespace devserver
