/*
 * Checks the client-information text that Tools builds from the device, carrier and network state,
 * then its URL escaping and MD5. Set-up writes fixed device values, fixture tests change just
 * those they are about, and Tools is read again after a change because the expected text follows
 * the current values. The table test takes plain strings, so it needs no fixture.
 */
#include "src/protocol/Tools.h"

#include "tests/src/protocol/SpineFixture.h"

#include "kit/base/Json.h"
#include "kit/device/Device.h"
#include "kit/net/Reachability.h"

using qelu::Tools;

namespace {

class ClientInfoTest : public spine_test::SpineTest {
protected:
    void SetUp() override {
        SpineTest::SetUp();
        auto& d = kit::Device::current();
        d.setModel("iPad");
        d.setSystemName("iPhone OS");
        d.setSystemVersion("7.1");
        d.setAdvertisingIdentifier("6D92078A-8246-4BA4-AE5B-76104861E7DC");
        d.setMacAddress(kit::Data{0x02, 0x00, 0x0a, 0xbc, 0x34, 0x56});
        d.setCarrier(kit::Carrier{"460", "01", "中国联通"});
        // Portrait bounds: the longer side is reported first and both are multiplied by the scale,
        // so 1024 x 2 and 768 x 2 give "2048x1536".
        d.setMainScreenBounds({0, 0, 768, 1024});
        d.setScale(2);
    }
};

TEST_F(ClientInfoTest, ExactTextInKeyOrderWithoutSpaces) {
    EXPECT_EQ(Tools::getClientInfo(),
              R"({"model":"iPad","uniqid":"6D92078A-8246-4BA4-AE5B-76104861E7DC","mac":"02:00:0A:BC:34:56",)"
              R"("os":"ios","os_info":"iPhone OS7.1","from":"0","version":"2.3.0.1","screen":"2048x1536",)"
              R"("op":"46001","product":"varoro_dud","net_type":"wifi"})");
}

TEST_F(ClientInfoTest, FieldFallbacks) {
    auto& d = kit::Device::current();
    d.setMacAddress(std::nullopt);
    d.setCarrier(std::nullopt);
    d.setScale(1);
    setReachability(1);
    EXPECT_EQ(Tools::macaddress(), std::nullopt);
    EXPECT_EQ(Tools::getOP(), "op");
    EXPECT_EQ(Tools::getScreenSize(), "1024x768");
    EXPECT_EQ(Tools::getNetType(), "cellular");
    // Reachability 0 still reads as "cellular", just like 1, so net_type does not reveal a missing
    // network.
    setReachability(0);
    EXPECT_EQ(Tools::getNetType(), "cellular");

    // Before 7.0 the device id is the MAC, so both read "(null)" when it can't be read.
    d.setSystemVersion("6.1");
    auto info = Tools::getClientInfo();
    EXPECT_NE(info.find(R"x("uniqid":"(null)","mac":"(null)")x"), std::string::npos) << info;
    EXPECT_NE(info.find(R"("op":"op")"), std::string::npos) << info;
    // Compared as numbers: 10.0 is not before 7.0.
    d.setSystemVersion("10.0");
    EXPECT_EQ(Tools::IDFA(), "6D92078A-8246-4BA4-AE5B-76104861E7DC");
    // A first code without a second is not reported as "460"; it falls back to "op" like a missing
    // carrier.
    d.setCarrier(kit::Carrier{"460", "", ""});
    EXPECT_EQ(Tools::getOP(), "op");
}

TEST_F(ClientInfoTest, ValuesAreEscapedSoTheTextStaysJson) {
    kit::Device::current().setModel(R"(iPad "Pro" \ 2)");
    auto parsed = kit::json::parse(Tools::getClientInfo());
    ASSERT_TRUE(parsed && parsed->isDictionary());
    EXPECT_EQ(kit::stringAt(*parsed->dictionary(), "model"), R"(iPad "Pro" \ 2)");
}

TEST(UrlEncodeTest, Table) {
    // Bytes outside letters, digits and "-_.~" become "%" plus two upper-case hex digits; a space
    // is "%20", not "+", and a non-ASCII character is escaped as its UTF-8 bytes.
    const std::pair<const char*, const char*> cases[] = {
        {"a b", "a%20b"},
        {"/?=&", "%2F%3F%3D%26"},
        {"!*'();:@&=+$,/?%#[]", "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D"},
        {"中", "%E4%B8%AD"},
        {"Az09-_.~", "Az09-_.~"},
        {"{\"k\":\"v\"}", "%7B%22k%22%3A%22v%22%7D"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(Tools::urlEncode(in), out) << in;
    EXPECT_EQ(Tools::md5("abc"), "900150983cd24fb0d6963f7d28e17f72");
}

} // namespace
