#pragma once
// Scripted misbehaviour, set per path or per request name ("type"). A request name is more
// specific than a path, so its fault wins when both are set.

#include "kit/base/Value.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace devserver {

struct Fault {
    enum class Kind {
        HtmlPage,   // the web server's own error page (text begins with "<html>"), status `status` (502)
        NotJson,    // a body that is neither JSON nor an HTML page, status 200
        MissingNum, // the normal answer with its "num" taken out
        Status,     // the normal answer (or `body` when given) with HTTP status `status`
        Delay,      // the normal answer after `seconds` of real time
        Reset,      // the normal answer's headers and half its body (or the body up to byte `cutAt`
                    // of the whole resource), then the connection is closed
        SlowBody,   // the normal answer in `chunk`-byte pieces, `seconds` apart
        HoldBody,   // the normal answer, stopping at each byte of `holdAt` (offsets in the whole
                    // resource) until one more release (Server::releaseAnswers) since the fault
                    // was set: the first stop opens with the first release, the second with the
                    // second, ...
    };
    Kind kind = Kind::HtmlPage;
    int status = 0;
    double seconds = 0;
    std::size_t chunk = 1024;
    std::optional<std::string> body;
    int times = -1; // how many requests it shapes; -1 until cleared
    int skip = 0;   // how many requests pass untouched before it shapes any
    // Reset: the first byte of the resource that never goes out, in every answer (a range that
    // starts at or after it gets the headers and nothing more), as a server dying at that point.
    std::optional<std::uint64_t> cutAt;
    // HoldBody: the stops, ascending (a range that starts past a stop waits for it too), and
    // the count of releases when the server took the fault.
    std::vector<std::uint64_t> holdAt;
    std::uint64_t releasesBefore = 0;

    static Fault htmlPage(int status = 502) { return {Kind::HtmlPage, status}; }
    static Fault notJson() { return {Kind::NotJson}; }
    static Fault missingNum() { return {Kind::MissingNum}; }
    static Fault httpStatus(int status, std::optional<std::string> body = std::nullopt) {
        return {Kind::Status, status, 0, 1024, std::move(body)};
    }
    static Fault delay(double seconds) { return {Kind::Delay, 0, seconds}; }
    static Fault reset() { return {Kind::Reset}; }
    static Fault resetAt(std::uint64_t resourceOffset) {
        Fault f{Kind::Reset};
        f.cutAt = resourceOffset;
        return f;
    }
    static Fault slowBody(double secondsBetweenChunks, std::size_t chunk = 1024) {
        return {Kind::SlowBody, 0, secondsBetweenChunks, chunk};
    }
    // A body that stops at known points for as long as the test looks: the client sees its
    // transfer stall there whatever the machine's speed, and goes on as the test releases it.
    static Fault holdBodyAt(std::vector<std::uint64_t> resourceOffsets) {
        Fault f{Kind::HoldBody};
        f.holdAt = std::move(resourceOffsets);
        std::sort(f.holdAt.begin(), f.holdAt.end());
        return f;
    }
    // Limits the fault to the next n requests.
    Fault once(int n = 1) const {
        Fault f = *this;
        f.times = n;
        return f;
    }
    // Lets the next n requests pass untouched first (a player's look at a file's header and end).
    Fault after(int n) const {
        Fault f = *this;
        f.skip = n < 0 ? 0 : n;
        return f;
    }

    // "html", "not_json", "missing_num", "status", "delay", "reset", "slow_body", "hold_body".
    [[nodiscard]] std::string name() const;
    // {"kind": "status", "status": 500, "seconds": 2, "chunk": 512, "body": "...", "times": 1,
    //  "cut_at": 65536, "hold_at": [65536, 131072], "after": 1}
    [[nodiscard]] static std::optional<Fault> fromValue(const kit::Value& v);
};

// The faults in force. Thread-safe: the server's threads take faults while tests set them.
class FaultScript {
public:
    void setForPath(std::string path, Fault fault);
    void setForType(std::string type, Fault fault);
    void clearPath(std::string_view path);
    void clearType(std::string_view type);
    void clear();
    // The fault for this request, counting one use of it.
    [[nodiscard]] std::optional<Fault> take(std::string_view path, std::string_view type);

private:
    static std::optional<Fault> takeFrom(std::map<std::string, Fault, std::less<>>& table,
                                         std::string_view key);
    std::mutex mutex_;
    std::map<std::string, Fault, std::less<>> byPath_;
    std::map<std::string, Fault, std::less<>> byType_;
};

} // namespace devserver
