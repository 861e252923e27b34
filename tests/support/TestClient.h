#pragma once
// An HTTP client for tests that talk to a loopback server directly. Its time-outs only guard
// against a hang: the first request of a clip waits while the devserver makes it, however busy
// the machine is.

#include "kit/testing/HangLimit.h"

#include <httplib.h>

#include <memory>

namespace kit_test {

inline std::unique_ptr<httplib::Client> testClient(int port) {
    auto client = std::make_unique<httplib::Client>("127.0.0.1", port);
    client->set_connection_timeout(kit::testing::hangLimit());
    client->set_read_timeout(kit::testing::hangLimit());
    client->set_write_timeout(kit::testing::hangLimit());
    return client;
}

} // namespace kit_test
