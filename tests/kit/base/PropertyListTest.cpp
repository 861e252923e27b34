/*
 * Checks that values written as XML or binary property lists read back as the same values, and
 * that damaged or hostile input is refused without taking the process down. Most tests build a
 * Value, pass it through write and parse, and compare the result either with the original or with
 * storedForm, the value as a property list is able to hold it. The later tests assemble binary
 * files by hand with bplist, ref and arrayOf, because a writer given a normal Value would not
 * produce loops, missing references or non-text keys.
 */
#include "kit/base/PropertyList.h"

#include "TempDir.h"
#include "tests/support/BrokenPropertyLists.h"
#include "ValuePrint.h"

#include <gtest/gtest.h>

#include <string>

using kit::Value;
namespace plist = kit::plist;

namespace {

// Holds one entry for each storable kind, plus edge cases such as an empty dictionary and a
// dictionary inside a list. It has no nulls or objects, which would be dropped on writing and
// break a plain comparison with the original.
Value sample() {
    Value v;
    // The text mixes characters that XML must escape with Chinese ones, which a binary list stores
    // as UTF-16 instead of ASCII.
    v["text"] = "中文 <&> \"quoted\"";
    v["int"] = 245000;
    v["negative"] = -3;
    // The cast comes before the shift because shifting a 32-bit int by 40 is undefined. The
    // result, 1099511627776, needs more than 32 bits in the file as well.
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
        // The kind has to survive along with the amount: 3.0 must come back as a double and not as
        // the integer 3.
        EXPECT_TRUE(back->find("whole double")->isDouble());
        EXPECT_TRUE(back->find("int")->isInt());
    }
}

TEST(PropertyList, LongListsPast64KiBReadBackInBothFormats) {
    // Past 64 KiB a binary list's offsets take 3 bytes; its arrays and dictionaries are long.
    kit::Array tree;
    kit::Dictionary byId;
    for (int i = 0; i < 8000; ++i) {
        // Thousands of small dictionaries with differing texts push the file past the size where
        // two-byte offsets are enough.
        tree.push_back(kit::Dictionary{{"id", std::to_string(i)}, {"content", "歌手" + std::to_string(i)}});
        byId.emplace("XMzA" + std::to_string(i), i);
    }
    const Value v(kit::Dictionary{{"singer", tree}, {"positions", byId}});
    for (auto format : {plist::Format::Xml, plist::Format::Binary}) {
        auto bytes = plist::write(v, format);
        // Guards the premise of the test. If the sample shrank to 65536 bytes or fewer, the
        // comparison below would still pass without reaching the wide offsets.
        ASSERT_GT(bytes.size(), 65536u);
        EXPECT_EQ(plist::parse(bytes), v);
    }
}

TEST(PropertyList, XmlIsTextAndBinaryHasItsMagic) {
    auto xml = plist::writeXml(Value(kit::Dictionary{{"a", Value(1)}}));
    std::string text(xml.begin(), xml.end());
    EXPECT_NE(text.find("<key>a</key>"), std::string::npos);
    auto bin = plist::writeBinary(Value(kit::Dictionary{{"a", Value(1)}}));
    // The size is asserted first, since taking six bytes from a shorter result would run past its
    // end.
    ASSERT_GE(bin.size(), 8u);
    EXPECT_EQ(std::string(bin.begin(), bin.begin() + 6), "bplist");
}

TEST(PropertyList, NestedNullsAreDroppedAndTopLevelNullCannotBeWritten) {
    Value v;
    v["keep"] = "x";
    v["gone"] = Value::null();
    // A null inside an array is removed and the items after it move up, so [1, null, 2] is stored
    // as [1, 2] and indexes can shift.
    v["list"] = kit::Array{Value(1), Value::null(), Value(2)};
    // A wrapped C++ object has no property list form, so it is dropped from its container just as
    // a null is.
    v["object"] = std::make_shared<int>(5);

    Value expected;
    expected["keep"] = "x";
    expected["list"] = kit::Array{Value(1), Value(2)};
    EXPECT_EQ(plist::storedForm(v), expected);
    for (auto format : {plist::Format::Xml, plist::Format::Binary}) {
        EXPECT_EQ(plist::parse(plist::write(v, format)), expected);
        // Empty bytes are how write reports that nothing could be stored. storedForm reports the
        // same thing with an empty optional.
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
    // The bad inputs cover no bytes at all, plain text, XML that breaks off inside a dictionary, a
    // binary header with no trailer behind it, and JSON.
    for (std::string bad : {std::string(), std::string("garbage"), std::string("<plist><dict><key>a</key>"),
                            std::string("bplist00\x01\x02", 10), std::string("{\"json\": 1}")}) {
        EXPECT_FALSE(plist::parse(bad).has_value()) << bad;
    }
}
TEST(PropertyList, XmlDatesKeepWholeSecondsBinaryKeepsFractions) {
    // XML dates are text with whole seconds, so the .25 is lost there. Binary dates are doubles,
    // and a quarter is an exact binary fraction, so it comes back unchanged.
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
    // A value that can't be stored must fail before the existing file is touched, and the reason
    // is handed back through the error text.
    EXPECT_FALSE(plist::writeFile(path, Value::null(), plist::Format::Binary, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(plist::readFile(path), list); // the old file stays
    ASSERT_TRUE(plist::writeFile(path, Value("b"), plist::Format::Binary));
    EXPECT_EQ(plist::readFile(path), Value("b"));
}

TEST(PropertyList, TruncatedOrDamagedFilesAreRefusedNotACrash) {
    for (auto format : {plist::Format::Xml, plist::Format::Binary}) {
        auto bytes = plist::write(sample(), format);
        // Cuts at 0, 3, 6 and so on, stopping at least two bytes short of the full length. Writing
        // n + 1 < size keeps the unsigned arithmetic from wrapping, as size - 1 would for an empty
        // result.
        for (std::size_t n = 0; n + 1 < bytes.size(); n += 3) {
            kit::Data cut(bytes.begin(), bytes.begin() + std::ptrdiff_t(n));
            (void)plist::parse(cut); // may parse a valid prefix of XML; must not crash
        }
        for (std::size_t i = 0; i < bytes.size(); i += 7) {
            auto damaged = bytes;
            // XOR with a non-zero mask is certain to change the byte. Each pass starts from a new
            // copy, so one byte is damaged at a time.
            damaged[i] ^= 0x5A;
            (void)plist::parse(damaged);
        }
    }
    // Nothing is asserted about the parsed results; getting here without a crash is the whole
    // check.
    SUCCEED();
}

TEST(PropertyList, OddTextsSurviveARoundTrip) {
    // The byte FF can't occur in UTF-8, so it is stored as U+FFFD, whose bytes are EF BF BD.
    EXPECT_EQ(plist::storedForm(Value("bad\xff")), Value("bad\xef\xbf\xbd"));
    // The first literal is split in two because "\x01b" would be read as a single hex escape,
    // swallowing the b.
    for (std::string s : {std::string("a\x01"
                                      "b"),
                          std::string("tab\tline\nend\r"), std::string("]]>&lt;"), std::string("bad\xff")}) {
        Value v(kit::Dictionary{{s, Value(s)}});
        for (auto format : {plist::Format::Xml, plist::Format::Binary}) {
            auto back = plist::parse(plist::write(v, format));
            ASSERT_TRUE(back.has_value()) << s << int(format);
            // The comparison is with the stored form and not with v, because a text such as
            // "bad\xff" is changed by storing it.
            EXPECT_EQ(*back, *plist::storedForm(v)) << int(format);
        }
    }
}

namespace {

// A binary property list of `objects` (each one's encoded bytes), references and offsets
// four bytes wide.
std::string bplist(const std::vector<std::string>& objects, std::uint32_t top = 0) {
    // Big-endian, filled from the last byte backwards; 0x0102 becomes 00 00 01 02. Higher bits are
    // dropped, which be64 relies on when it joins two halves.
    auto be32 = [](std::uint64_t v) {
        std::string s(4, '\0');
        for (int i = 3; i >= 0; --i, v >>= 8)
            s[std::size_t(i)] = char(v & 0xFF);
        return s;
    };
    auto be64 = [&](std::uint64_t v) { return be32(v >> 32) + be32(v & 0xFFFFFFFF); };
    std::string out = "bplist00";
    std::vector<std::uint64_t> offsets;
    for (const auto& o : objects) {
        // The offset is noted before the object is appended, so the first one is 8, just after the
        // header. With a single five-byte object the table then starts at 13.
        offsets.push_back(out.size());
        out += o;
    }
    const std::uint64_t table = out.size();
    for (auto at : offsets)
        out += be32(at);
    // The 32-byte trailer: six unused bytes, the widths of offsets and references (4 and 4), then
    // the object count, the top object and the table position, eight bytes each.
    out += std::string(6, '\0') + "\x04\x04" + be64(objects.size()) + be64(top) + be64(table);
    return out;
}

// Object references must be as wide as the trailer says, four bytes, high byte first: ref(513)
// gives 00 00 02 01.
std::string ref(std::uint32_t index) {
    std::string s(4, '\0');
    for (int i = 3; i >= 0; --i, index >>= 8)
        s[std::size_t(i)] = char(index & 0xFF);
    return s;
}

// An array whose items are the given objects.
std::string arrayOf(std::initializer_list<std::uint32_t> items) {
    // The high half of the marker byte means array and the low half is the item count. This works
    // for up to 14 items, as 15 there announces a separate count.
    std::string s(1, char(0xA0 | items.size()));
    for (auto i : items)
        s += ref(i);
    return s;
}

// A chain of `depth` arrays, each holding the next; the last one empty.
std::string binaryChain(std::uint32_t depth) {
    std::vector<std::string> objects;
    // A depth of 3 gives object 0 holding 1, object 1 holding 2, and object 2 empty. Comparing i +
    // 1 with depth avoids unsigned wrap-around at zero.
    for (std::uint32_t i = 0; i + 1 < depth; ++i)
        objects.push_back(arrayOf({i + 1}));
    objects.push_back(arrayOf({}));
    return bplist(objects);
}

// A UTF-16 text object: "a", a NUL, "b".
const std::string kTextWithNul("\x63\x00\x61\x00\x00\x00\x62", 7);

} // namespace

TEST(PropertyList, FilesDeeperThanTheReaderAllowsAreRefusedBeforeLibplistBuildsThem) {
    struct Case {
        const char* name;
        std::string bytes;
        bool parses;
    };
    // Both formats are tested on either side of the same limit, 513 nested arrays accepted and 514
    // refused, so changing the limit means changing these numbers.
    const Case cases[] = {
        {"binary, as deep as allowed", binaryChain(513), true},
        {"binary, one deeper", binaryChain(514), false},
        {"binary, 200,000 deep", binaryChain(200000), false},
        {"XML, as deep as allowed", kit_test::nestedXmlPropertyList(513), true},
        {"XML, one deeper", kit_test::nestedXmlPropertyList(514), false},
        {"XML, 200,000 deep", kit_test::nestedXmlPropertyList(200000), false},
        {"XML, 200,000 tags never closed", kit_test::nestedXmlPropertyList(200000).substr(0, 60 + 200000 * 7), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(plist::parse(c.bytes).has_value(), c.parses) << c.name;
    }
}

TEST(PropertyList, BinaryObjectGraphsThatAreNoTreeAreRefused) {
    // Each array holds the next one twice: 60 objects that would unfold into 2^60 nodes.
    std::vector<std::string> bomb;
    // Object i refers to i + 1 twice, so the number of paths doubles at each step while the file
    // stays tiny.
    for (std::uint32_t i = 0; i < 59; ++i)
        bomb.push_back(arrayOf({i + 1, i + 1}));
    bomb.push_back(arrayOf({}));
    EXPECT_FALSE(plist::parse(bplist(bomb)).has_value());

    EXPECT_FALSE(plist::parse(bplist({arrayOf({0})})).has_value());               // holds itself
    EXPECT_FALSE(plist::parse(bplist({arrayOf({1}), arrayOf({0})})).has_value()); // a loop of two
    EXPECT_FALSE(plist::parse(bplist({arrayOf({7})})).has_value());               // no such object
    // A shared leaf is fine: writers share equal values.
    auto shared = plist::parse(bplist({arrayOf({1, 1}), "\x51x"}));
    ASSERT_TRUE(shared.has_value());
    EXPECT_EQ(*shared, Value(kit::Array{Value("x"), Value("x")}));
}

TEST(PropertyList, TextsWithANulInsideAreReadWholeOrRefusedNeverACrash) {
    // A 106-byte file found by fuzzing: libplist's text getter aborted the process on it.
    auto parsed = plist::parse(kit_test::fuzzFoundBinaryPropertyList());
    // Passes if the file is refused or gives anything but a dictionary; what matters most is that
    // parse returns.
    EXPECT_FALSE(parsed && parsed->isDictionary());

    // A UTF-16 text value keeps its NUL; a UTF-16 key with one refuses the file.
    EXPECT_EQ(plist::parse(bplist({"\xd1" + ref(1) + ref(2), "\x51k", kTextWithNul})),
              Value(kit::Dictionary{{"k", Value(std::string("a\0b", 3))}}));
    // In a one-pair dictionary, marker D1, the key reference comes first and the value reference
    // second. Objects 1 and 2 are therefore the key and the value, and here the text with the NUL
    // is the key.
    EXPECT_FALSE(plist::parse(bplist({"\xd1" + ref(1) + ref(2), kTextWithNul, "\x51v"})).has_value());
    // Keys must be texts.
    EXPECT_FALSE(plist::parse(bplist({"\xd1" + ref(1) + ref(2), "\x10\x05", "\x51v"})).has_value());
}
