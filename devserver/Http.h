#pragma once
// What the devserver saw of one HTTP request and what a route answers. The request log
// keeps these, so tests can assert on exactly what the app sent.

#include "kit/base/Value.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace devserver {

using Pairs = std::vector<std::pair<std::string, std::string>>;

struct FilePart {
    std::string name;
    std::string filename;
    std::string contentType;
    std::string content;
};

struct Request {
    std::uint64_t seq = 0; // order of arrival, from 1
    std::string method;    // "GET", "POST", "HEAD", ...
    std::string path;      // without the query
    std::string query;     // the raw query text after "?", as sent
    Pairs queryItems;      // the query decoded once ("+" read as a space, as PHP does)
    Pairs headers;
    std::string body;
    Pairs form;                  // an application/x-www-form-urlencoded body, decoded
    std::vector<FilePart> parts; // a multipart body
    std::string wildcard;        // what the "*" of the matching route pattern stood for

    // Signed paths: the decoded envelope.
    std::string type;                          // "type" of the signed parameters, else the query's "type"
    std::optional<kit::Dictionary> params;     // the "json" dictionary as sent (with "signature")
    std::optional<kit::Dictionary> clientInfo; // the "client_info" dictionary
    bool signatureValid = false;

    // Outcome, filled before the answer goes out.
    int status = 0;
    std::string fault; // name of the fault that shaped the answer, or empty

    // First query value of that name.
    [[nodiscard]] std::optional<std::string> queryValue(std::string_view name) const;
    // First form value of that name.
    [[nodiscard]] std::optional<std::string> formValue(std::string_view name) const;
    // First header of that name (case-insensitive).
    [[nodiscard]] std::optional<std::string> header(std::string_view name) const;
    // Text form of a signed parameter ("type", "start", ...).
    [[nodiscard]] std::optional<std::string> param(std::string_view key) const;
};

struct Reply {
    int status = 200;
    std::string contentType = "application/json; charset=utf-8";
    Pairs headers;
    std::string body;
    // The body is a whole resource: a "Range" request gets 206 with that slice, or 416.
    bool rangeable = false;
    // A body too large to hold: `streamSize` bytes made on demand, a slice at a time, as they
    // go out (Reply::stream; `body` stays empty). The slicer appends bytes [offset,
    // offset + length) to `out` and runs on a server thread. Faults cut and slow it like a body.
    using Slicer = std::function<void(std::uint64_t offset, std::size_t length, std::string& out)>;
    Slicer slicer;
    std::uint64_t streamSize = 0;
    // Where in the whole resource this answer starts (a byte range's first byte).
    std::uint64_t resourceOffset = 0;
    // Slow work a route leaves until the server's lock is let go (making a media file): it
    // runs before byte ranges and faults shape the reply; false turns the reply into a 500 page.
    std::function<bool(Reply&)> prepare;

    static Reply json(const kit::Value& value, int status = 200);
    static Reply text(std::string body, std::string contentType = "text/plain; charset=utf-8",
                      int status = 200);
    // A web server's own error page; its text begins with "<html>".
    static Reply htmlErrorPage(int status);
    // Bytes that honour byte ranges (media files, pictures).
    static Reply resource(std::string bytes, std::string contentType);
    // A generated resource of `size` bytes, streamed with a Content-Length; honours byte ranges.
    static Reply stream(std::uint64_t size, Slicer slicer, std::string contentType);
};

// Reply bodies of the content server.
// A success: {"num": num (the count of data when not given), "data": data}.
[[nodiscard]] kit::Value okReply(kit::Value data, std::optional<std::int64_t> num = std::nullopt);
// A refusal: {"error": {"code": code, "msg": message}}, with no "num", so the client ends in its
// "no data" error with these keys merged in.
[[nodiscard]] kit::Value errorReply(std::int64_t code, std::string message);
// The content server's two refusals of a listing: parameters it can't use (-1), and a page
// past the end (-3, which alone carries "num" 0).
[[nodiscard]] kit::Value badParamsReply();
[[nodiscard]] kit::Value noMoreDataReply();

// Decodes "a=1&b=%E4%B8%AD" ("+" as a space). Broken escapes are kept as sent.
[[nodiscard]] Pairs decodeForm(std::string_view text);

} // namespace devserver
