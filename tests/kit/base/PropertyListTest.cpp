#include "kit/base/PropertyList.h"

#include "TempDir.h"
#include "ValuePrint.h"

#include <gtest/gtest.h>

#include <string>

using kit::Value;
namespace plist = kit::plist;

namespace {

Value sample() {
    Value v;
    v["text"] = "中文 <&> \"quoted\"";
    v["int"] = 245000;
    v["negative"] = -3;
    v["big"] = std::int64_t(1) << 40;
    v["double"] = 197.9;
    v["whole double"] = 3.0;
    v["yes"] = true;
    v["no"] = false;
    v["data"] = kit::Data{0, 1, 2, 255};
    v["date"] = kit::Date{1400000000};
    v["empty dict"] = kit::Dictionary{};
    v["list"] = kit::Array{Value("a"), Value(1), Value(kit::Dictionary{{"k", Value("v")}})};
    return v;
}

} // namespace

TEST(PropertyList, RoundTripsEveryStorableKindInBothFormats) {
    for (auto format : {plist::Format::Xml, plist::Format::Binary}) {
        auto bytes = plist::write(sample(), format);
        ASSERT_FALSE(bytes.empty());
        auto back = plist::parse(bytes);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, sample());
        EXPECT_TRUE(back->find("whole double")->isDouble());
        EXPECT_TRUE(back->find("int")->isInt());
    }
}

TEST(PropertyList, XmlIsTextAndBinaryHasItsMagic) {
    auto xml = plist::writeXml(Value(kit::Dictionary{{"a", Value(1)}}));
    std::string text(xml.begin(), xml.end());
    EXPECT_NE(text.find("<key>a</key>"), std::string::npos);
    auto bin = plist::writeBinary(Value(kit::Dictionary{{"a", Value(1)}}));
    ASSERT_GE(bin.size(), 8u);
    EXPECT_EQ(std::string(bin.begin(), bin.begin() + 6), "bplist");
}

TEST(PropertyList, NestedNullsAreDroppedAndTopLevelNullCannotBeWritten) {
    Value v;
    v["keep"] = "x";
    v["gone"] = Value::null();
    v["list"] = kit::Array{Value(1), Value::null(), Value(2)};
    v["object"] = std::make_shared<int>(5);

    Value expected;
    expected["keep"] = "x";
    expected["list"] = kit::Array{Value(1), Value(2)};
    EXPECT_EQ(plist::storedForm(v), expected);
    for (auto format : {plist::Format::Xml, plist::Format::Binary}) {
        EXPECT_EQ(plist::parse(plist::write(v, format)), expected);
        EXPECT_TRUE(plist::write(Value::null(), format).empty());
        EXPECT_TRUE(plist::write(Value(std::make_shared<int>(1)), format).empty());
    }
    EXPECT_FALSE(plist::storedForm(Value::null()).has_value());
}

TEST(PropertyList, ScalarsAtTopLevel) {
    for (Value v : {Value("just text"), Value(42), Value(true), Value(kit::Array{})}) {
        EXPECT_EQ(plist::parse(plist::writeXml(v)), v);
        EXPECT_EQ(plist::parse(plist::writeBinary(v)), v);
    }
}

TEST(PropertyList, GarbageIsNotAPropertyList) {
    for (std::string bad : {std::string(), std::string("garbage"), std::string("<plist><dict><key>a</key>"),
                            std::string("bplist00\x01\x02", 10), std::string("{\"json\": 1}")}) {
        EXPECT_FALSE(plist::parse(bad).has_value()) << bad;
    }
}
TEST(PropertyList, XmlDatesKeepWholeSecondsBinaryKeepsFractions) {
    Value v(kit::Date{1400000000.25});
    EXPECT_EQ(plist::parse(plist::writeXml(v)), Value(kit::Date{1400000000}));
    EXPECT_EQ(plist::parse(plist::writeBinary(v)), v);
}

TEST(PropertyList, Files) {
    kit_base_test::TempDir dir;
    auto path = dir.file("mood.plist");
    EXPECT_FALSE(plist::readFile(path).has_value());
    Value list(kit::Array{Value(kit::Dictionary{{"name", Value("开心")}}), Value(kit::Dictionary{})});
    std::string error;
    ASSERT_TRUE(plist::writeFile(path, list, plist::Format::Xml, &error)) << error;
    EXPECT_EQ(plist::readFile(path), list);
    EXPECT_FALSE(plist::writeFile(path, Value::null(), plist::Format::Binary, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(plist::readFile(path), list); // the old file stays
    ASSERT_TRUE(plist::writeFile(path, Value("b"), plist::Format::Binary));
    EXPECT_EQ(plist::readFile(path), Value("b"));
}

TEST(PropertyList, TruncatedOrDamagedFilesAreRefusedNotACrash) {
    for (auto format : {plist::Format::Xml, plist::Format::Binary}) {
        auto bytes = plist::write(sample(), format);
        for (std::size_t n = 0; n + 1 < bytes.size(); n += 3) {
            kit::Data cut(bytes.begin(), bytes.begin() + std::ptrdiff_t(n));
            (void)plist::parse(cut); // may parse a valid prefix of XML; must not crash
        }
        for (std::size_t i = 0; i < bytes.size(); i += 7) {
            auto damaged = bytes;
            damaged[i] ^= 0x5A;
            (void)plist::parse(damaged);
        }
    }
    SUCCEED();
}

TEST(PropertyList, OddTextsSurviveARoundTrip) {
    EXPECT_EQ(plist::storedForm(Value("bad\xff")), Value("bad\xef\xbf\xbd"));
    for (std::string s : {std::string("a\x01"
                                      "b"),
                          std::string("tab\tline\nend\r"), std::string("]]>&lt;"), std::string("bad\xff")}) {
        Value v(kit::Dictionary{{s, Value(s)}});
        for (auto format : {plist::Format::Xml, plist::Format::Binary}) {
            auto back = plist::parse(plist::write(v, format));
            ASSERT_TRUE(back.has_value()) << s << int(format);
            EXPECT_EQ(*back, *plist::storedForm(v)) << int(format);
        }
    }
}
