/*
 * Tests how pictures are decoded, looked up by name, cached and made from a colour. The fixture
 * points the image resource directory at a temporary one, and each test writes only the files it
 * needs there. Pixels are compared as packed numbers, which fixes both the channel order and the
 * premultiplied alpha.
 */
#include "tests/support/UiTestSupport.h"

#include "kit/base/Config.h"
#include "kit/base/Log.h"
#include "kit/ui/Image.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

using namespace kit::ui;
using kit::ui::testing::UiTest;

namespace {
// A 2 x 2 RGBA PNG: red, green / blue, transparent.
const std::vector<std::uint8_t> kPng = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x06, 0x00, 0x00, 0x00, 0x72, 0xb6, 0x0d, 0x24, 0x00, 0x00, 0x00,
    0x13, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x0c, 0x81, 0x34, 0x08, 0x30,
    0x00, 0x00, 0x48, 0xc9, 0x08, 0xf8, 0x71, 0xc5, 0x31, 0xe0, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44,
    0xae, 0x42, 0x60, 0x82};

class ImageTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // The process id keeps test processes running side by side out of each other's directory.
        dir = std::filesystem::temp_directory_path() / ("ui-images-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        Image::setResourceDirectory(dir.string());
    }
    void TearDown() override {
        // The resource directory is set on the class, not on an image, so it must be put back or
        // later tests would look in a deleted directory.
        Image::setResourceDirectory(kit::sourceDirectory() + "/resources/images");
        std::filesystem::remove_all(dir);
        // A test's sink may capture its local variables by reference, so it must not outlive the
        // test.
        kit::setLogSink(nullptr);
        UiTest::TearDown();
    }
    void write(const std::string& name) { std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(kPng.data()), std::streamsize(kPng.size())); }
    std::filesystem::path dir;
};
} // namespace

TEST_F(ImageTest, PngBytesBecomePremultipliedPixels) {
    auto img = Image::fromData(kPng);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->size(), (Size{2, 2}));
    const auto& px = *img->pixels();
    // Pixels are packed as 0xAARRGGBB and addressed as (column, row): opaque red is FF FF 00 00.
    EXPECT_EQ(px.pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(px.pixel(1, 0), 0xFF00FF00u);
    EXPECT_EQ(px.pixel(0, 1), 0xFF0000FFu);
    EXPECT_EQ(px.pixel(1, 1), 0x00000000u);
    // Bytes that cannot be decoded give a null pointer, not a placeholder.
    EXPECT_EQ(Image::fromData({1, 2, 3}), nullptr);
}

TEST_F(ImageTest, NamedPicturesPreferTwoXAndMissingOnesLogOnce) {
    write("icon.png");
    // Both files hold the same 2 x 2 pixels, so the scale shows which was chosen: at scale 2 the
    // size is 2 / 2 = 1 point each way.
    write("icon@2x.png");
    auto img = Image::named("icon.png");
    EXPECT_EQ(img->scale(), 2);
    EXPECT_EQ(img->size(), (Size{1, 1}));
    EXPECT_EQ(img->name(), "icon");
    EXPECT_EQ(Image::named("icon.png"), img); // cached

    int warnings = 0;
    kit::setLogSink([&](kit::LogLevel l, std::string_view, std::string_view) { warnings += l == kit::LogLevel::Warning; });
    // The two spellings count as one name, so the second lookup adds no warning.
    auto a = Image::named("nothing_here");
    auto b = Image::named("nothing_here.png");
    EXPECT_TRUE(a->isPlaceholder());
    EXPECT_TRUE(b->isPlaceholder());
    EXPECT_EQ(a->name(), "nothing_here");
    EXPECT_EQ(warnings, 1);
    EXPECT_TRUE(Image::named("../etc/passwd")->isPlaceholder());
}

TEST_F(ImageTest, OneColourAndStretchableImages) {
    auto c = Image::withColor(Color(1, 0, 0, 0.5), {3, 2});
    EXPECT_EQ(c->size(), (Size{3, 2}));
    // Alpha 0.5 becomes 0x80, and red is multiplied by it: 1 * 0.5 is 0x80 too, not 0xFF.
    EXPECT_EQ(c->pixels()->pixel(2, 1), 0x80800000u);
    auto s = Image::fromData(kPng)->stretchable(1, 0);
    // The left cap of 1 lands in the second place of the insets; the zero top cap leaves the first
    // at 0.
    EXPECT_EQ(s->capInsets(), (EdgeInsets{0, 1, 0, 0}));
    EXPECT_EQ(s->leftCapWidth(), 1);
}
