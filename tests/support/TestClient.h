#pragma once
// An HTTP client for tests that talk to a loopback server directly. Its time-outs only guard
// against a hang: the first request of a clip waits while the devserver makes it, however busy
// the machine is.

#include "kit/base/Json.h"
#include "kit/testing/HangLimit.h"

#include <httplib.h>

#include <memory>
#include <string>

namespace kit_test {

inline std::unique_ptr<httplib::Client> testClient(int port) {
    auto client = std::make_unique<httplib::Client>("127.0.0.1", port);
    client->set_connection_timeout(kit::testing::hangLimit());
    client->set_read_timeout(kit::testing::hangLimit());
    client->set_write_timeout(kit::testing::hangLimit());
    return client;
}

// The signing text the devserver tests start their servers with.
inline constexpr const char* kSigning = "k3y-0f-test";

// An answer's body as JSON; a body that is not JSON reads as the text "<not json>".
inline kit::Value parseBody(const std::string& body) {
    auto v = kit::json::parse(body);
    return v ? *v : kit::Value(std::string("<not json>"));
}

} // namespace kit_test
