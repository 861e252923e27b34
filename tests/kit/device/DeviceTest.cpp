/*
 * Checks where the shared Device gets its answers: from the settings, from built-in fallbacks when
 * a setting is missing or unusable, or from overrides set at run time. The fixture supplies a
 * complete set of device settings, and single tests replace them or override values on top. The
 * last test follows the advertising identifier across a simulated restart, which depends on the
 * home folder staying the same.
 */
#include "kit/device/Device.h"

#include "tests/support/KitFixture.h"

#include "kit/base/Shared.h"
#include "kit/storage/Home.h"

namespace {

class DeviceTest : public kit_test::KitFixture {
protected:
    // The null carrier stands for a device without one, and the tests expect an empty optional for
    // it.
    DeviceTest()
        : KitFixture(kit::Dictionary{{"device", kit::Dictionary{{"model", "iPad"},
                                                                {"system_name", "iPhone OS"},
                                                                {"system_version", "7.1"},
                                                                {"scale", 2},
                                                                {"locale", "zh_CN"},
                                                                {"mac", "02:00:00:12:34:56"},
                                                                {"carrier", nullptr}}}}) {}
};

TEST_F(DeviceTest, DefaultsComeFromTheSettings) {
    auto& d = kit::Device::current();
    EXPECT_EQ(d.model(), "iPad");
    EXPECT_EQ(d.systemName(), "iPhone OS");
    EXPECT_EQ(d.systemVersion(), "7.1");
    EXPECT_EQ(d.localeIdentifier(), "zh_CN");
    EXPECT_EQ(d.scale(), 2);
    EXPECT_EQ(d.mainScreenBounds(), (kit::ScreenBounds{0, 0, 768, 1024}));
    // Device and interface orientations have opposite names for the same position: with the device
    // turned left, the interface is turned right. Neither is among the settings given above.
    EXPECT_EQ(d.orientation(), kit::DeviceOrientationLandscapeLeft);
    EXPECT_EQ(d.interfaceOrientation(), kit::InterfaceOrientationLandscapeRight);
    EXPECT_EQ(d.macAddress(), (kit::Data{0x02, 0x00, 0x00, 0x12, 0x34, 0x56}));
    EXPECT_EQ(d.carrier(), std::nullopt);
    EXPECT_TRUE(d.isMultitaskingSupported());
}

TEST_F(DeviceTest, MissingOrBadSettingsFallBackAndMacIsNoneWhenUnset) {
    // Replaces the whole configuration, so the model, version and MAC address given by the fixture
    // are gone, and the scale is a text that isn't a number.
    kit::Config::setCurrent(kit::Config(kit::Value(kit::Dictionary{
        {"device",
         kit::Dictionary{{"scale", "big"}, {"carrier", kit::Dictionary{{"mcc", "460"}, {"mnc", "01"}}}}}})));
    auto& d = kit::Device::current();
    EXPECT_EQ(d.model(), "iPad");
    EXPECT_EQ(d.systemVersion(), "7.1");
    EXPECT_EQ(d.scale(), 2);
    EXPECT_EQ(d.macAddress(), std::nullopt);
    // The settings name no carrier, so that field is an empty text while the two codes are kept.
    EXPECT_EQ(d.carrier(), (kit::Carrier{"460", "01", ""}));
    // Exactly six pairs of hex digits are accepted; these are empty, one pair short, not hex, and
    // one pair too long.
    for (auto* bad : {"", "02:00:00:12:34", "zz:00:00:12:34:56", "02:00:00:12:34:56:78"})
        EXPECT_EQ(kit::Device::parseMacAddress(bad), std::nullopt) << bad;
}

TEST_F(DeviceTest, EveryValueCanBeOverridden) {
    auto& d = kit::Device::current();
    d.setModel("iPad Air");
    d.setSystemVersion("6.1");
    d.setLocaleIdentifier("en_US");
    d.setScale(1);
    d.setOrientation(kit::DeviceOrientationLandscapeRight);
    d.setInterfaceOrientation(kit::InterfaceOrientationLandscapeLeft);
    // Overriding with none is different from having no override: it hides the configured address
    // until clearOverrides, after which the address is back.
    d.setMacAddress(std::nullopt);
    d.setCarrier(kit::Carrier{"460", "00", "中国移动"});
    d.setMultitaskingSupported(false);
    EXPECT_EQ(d.model(), "iPad Air");
    EXPECT_EQ(d.systemVersion(), "6.1");
    EXPECT_EQ(d.localeIdentifier(), "en_US");
    EXPECT_EQ(d.scale(), 1);
    // Device landscape right and interface landscape left share the number 4, so the two
    // expectations agree.
    EXPECT_EQ(d.orientation(), 4);
    EXPECT_EQ(d.interfaceOrientation(), 4);
    EXPECT_EQ(d.macAddress(), std::nullopt);
    EXPECT_EQ(d.carrier()->mobileNetworkCode, "00");
    EXPECT_FALSE(d.isMultitaskingSupported());
    d.clearOverrides();
    EXPECT_EQ(d.model(), "iPad");
    EXPECT_TRUE(d.macAddress().has_value());
}

TEST_F(DeviceTest, AdvertisingIdIsMadeOnceAndKept) {
    std::string first = kit::Device::current().advertisingIdentifier();
    EXPECT_EQ(first.size(), 36u);
    // In the 8-4-4-4-12 layout the version digit comes after 8 + 1 + 4 + 1 = 14 characters.
    EXPECT_EQ(first[14], '4'); // version 4
    EXPECT_EQ(kit::Device::current().advertisingIdentifier(), first);
    kit::resetSharedInstances(); // a new run of the app
    // The same folder is set again after the reset, so an equal identifier must have come from
    // what the first run stored there.
    kit::Home::setRoot(dir_);
    EXPECT_EQ(kit::Device::current().advertisingIdentifier(), first);
    EXPECT_NE(kit::Device::makeUuid(), first);
}

} // namespace
