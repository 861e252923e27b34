// The streamed large file: whole, by byte ranges (across the pattern's period), and refused
// sizes, over real HTTP.

#include "devserver/LargeFile.h"
#include "devserver/Server.h"

#include "tests/support/TestClient.h"

#include <gtest/gtest.h>
#include <httplib.h>

namespace {

// Gives each test its own running server and a client bound to it. The client is declared after
// the server, so it is destroyed first.
class LargeFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Port 0 lets the system pick a free port, so the client can be made only once the server
        // has started.
        ASSERT_TRUE(server.start(0));
        client = kit_test::testClient(server.port());
    }
    // Uses the devserver's own generator, so comparisons check how bytes are delivered, not what
    // the pattern is.
    static std::string expected(std::uint64_t offset, std::size_t length) {
        std::string out;
        devserver::appendLargeFileBytes(offset, length, out);
        return out;
    }

    devserver::Server server{{.signingText = "k3y-0f-test"}};
    std::unique_ptr<httplib::Client> client;
};

TEST_F(LargeFileTest, WholeFileAndRangesAreTheSameBytes) {
    constexpr std::size_t size = 3 * 1024 * 1024 + 123; // over two periods of the pattern
    const std::string path = devserver::largeFilePath(size);

    auto whole = client->Get(path);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->status, 200);
    EXPECT_EQ(whole->get_header_value("Content-Length"), std::to_string(size));
    EXPECT_EQ(whole->get_header_value("Accept-Ranges"), "bytes");
    ASSERT_EQ(whole->body.size(), size);
    // Compared inside EXPECT_TRUE so that a mismatch does not print two bodies of 3 MB each.
    EXPECT_TRUE(whole->body == expected(0, size));

    // first and last are inclusive offsets, so 1048570 to 1048590 is 21 bytes; they are unused for
    // 416. With size 3145851, "-10" means the final ten bytes, 3145841 to 3145850, and a range
    // starting at size begins one past the end.
    struct Case {
        std::string range;
        int status;
        std::size_t first, last;
    } cases[] = {
        {"bytes=1048570-1048590", 206, 1048570, 1048590}, // across the period's end
        {"bytes=2000000-", 206, 2000000, size - 1},
        {"bytes=-10", 206, size - 10, size - 1},
        {"bytes=" + std::to_string(size) + "-", 416, 0, 0},
    };
    for (const auto& c : cases) {
        auto res = client->Get(path, {{"Range", c.range}});
        ASSERT_TRUE(res) << c.range;
        EXPECT_EQ(res->status, c.status) << c.range;
        if (c.status == 206) {
            EXPECT_TRUE(res->body == whole->body.substr(c.first, c.last - c.first + 1)) << c.range;
            EXPECT_EQ(res->get_header_value("Content-Range"), "bytes " + std::to_string(c.first) + "-" +
                                                                  std::to_string(c.last) + "/" +
                                                                  std::to_string(size))
                << c.range;
        } else {
            // With no range to report, the header carries a star and the full size.
            EXPECT_EQ(res->get_header_value("Content-Range"), "bytes */" + std::to_string(size));
        }
    }
}

TEST_F(LargeFileTest, SizesItCannotServeAreNotFound) {
    // In turn: a stray letter after the digits, no digits, no extension, and a huge number that
    // still fits in 64 bits, so its refusal does not hinge on integer overflow.
    for (const std::string path :
         {"/large/12x.bin", "/large/.bin", "/large/100", "/large/99999999999999999.bin"}) {
        auto res = client->Get(path);
        ASSERT_TRUE(res) << path;
        EXPECT_EQ(res->status, 404) << path;
    }
    // Zero is the lower boundary and a valid size: it answers 200 with no bytes, unlike the
    // missing number above.
    auto empty = client->Get(devserver::largeFilePath(0));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->status, 200);
    EXPECT_TRUE(empty->body.empty());
}

} // namespace
