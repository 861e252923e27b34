/*
 * Pins down MD5 digests and the URL helpers with tables of inputs and exact outputs. The URL part
 * covers three ways of escaping, the decoder that reverses them, and the checks that decide
 * whether a link is HTTP or an id may be used. The cases call plain functions and share no state,
 * so they can run in any order.
 */
#include "kit/base/Crypto.h"
#include "kit/base/Url.h"

#include <gtest/gtest.h>

TEST(Crypto, Md5KnownVectors) {
    struct Case {
        std::string in;
        const char* hex;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
        {"中文", "a7bac2239fcdcb3a067903d8077c4a07"},
    };
    for (auto& c : cases)
        EXPECT_EQ(kit::md5Hex(c.in), c.hex) << c.in;
    // The byte overload must agree with the text one for "abc".
    EXPECT_EQ(kit::md5Hex(kit::Data{'a', 'b', 'c'}), "900150983cd24fb0d6963f7d28e17f72");
}

// All three turn UTF-8 bytes into upper-case %XX. The component form keeps just letters, digits
// and -_.~, the whole form also keeps delimiters such as / ? = &, and the segment form is the
// component form except that "." and ".." are escaped, since a path would read them as folders. A
// percent sign is escaped even in text that looks escaped, so escaping twice changes it: "100%"
// becomes "100%25", then "100%2525".
TEST(Url, ThreeEscapes) {
    struct Case {
        std::string in;
        std::string component; // (a)
        std::string whole;     // (b)
        std::string segment;   // (c)
    } cases[] = {
        {"abcXYZ019-_.~", "abcXYZ019-_.~", "abcXYZ019-_.~", "abcXYZ019-_.~"},
        {"a b", "a%20b", "a%20b", "a%20b"},
        {"/?=&", "%2F%3F%3D%26", "/?=&", "%2F%3F%3D%26"},
        {"!*'();:@+$,#[]", "%21%2A%27%28%29%3B%3A%40%2B%24%2C%23%5B%5D", "!*'();:@+$,#[]",
         "%21%2A%27%28%29%3B%3A%40%2B%24%2C%23%5B%5D"},
        {"100%", "100%25", "100%25", "100%25"},
        {"%E4%B8%AD", "%25E4%25B8%25AD", "%25E4%25B8%25AD", "%25E4%25B8%25AD"},
        {"中", "%E4%B8%AD", "%E4%B8%AD", "%E4%B8%AD"},
        {"\"<>\\^`{|}", "%22%3C%3E%5C%5E%60%7B%7C%7D", "%22%3C%3E%5C%5E%60%7B%7C%7D",
         "%22%3C%3E%5C%5E%60%7B%7C%7D"},
        {"\n\x7f", "%0A%7F", "%0A%7F", "%0A%7F"},
        {"http://h:1/p?q=a b&c=中", "http%3A%2F%2Fh%3A1%2Fp%3Fq%3Da%20b%26c%3D%E4%B8%AD",
         "http://h:1/p?q=a%20b&c=%E4%B8%AD", "http%3A%2F%2Fh%3A1%2Fp%3Fq%3Da%20b%26c%3D%E4%B8%AD"},
        {"..", "..", "..", "%2E%2E"},
        {".", ".", ".", "%2E"},
        {"", "", "", ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(kit::url::encodeComponent(c.in), c.component);
        EXPECT_EQ(kit::url::escapeWhole(c.in), c.whole);
        EXPECT_EQ(kit::url::encodePathSegment(c.in), c.segment);
        EXPECT_EQ(kit::url::decode(c.component), c.in);
        EXPECT_EQ(kit::url::decode(c.whole), c.in);
    }
}

// A plus stays a plus and is not read as a space. One cut or non-hex escape refuses the whole
// text.
TEST(Url, DecodeRefusesBrokenEscapes) {
    EXPECT_EQ(kit::url::decode("a+b%2b"), "a+b+");
    for (const char* bad : {"%", "%4", "%G0", "abc%2"})
        EXPECT_FALSE(kit::url::decode(bad).has_value()) << bad;
}

// The scheme matches in any letter case, and something must follow the two slashes.
TEST(Url, OnlyHttpAndHttpsAreHttp) {
    for (const char* yes : {"http://a", "https://a.b/c", "HTTP://A", "HtTpS://x?y"})
        EXPECT_TRUE(kit::url::isHttp(yes));
    for (const char* no :
         {"", "ftp://a", "file:///etc/passwd", "javascript:alert(1)", "http:", "http://", "//a", "httpx://a"})
        EXPECT_FALSE(kit::url::isHttp(no)) << no;
}

TEST(Url, FileUrl) {
    EXPECT_EQ(kit::url::fileUrl("/home/a b/下载/1.mp4"), "file:///home/a%20b/%E4%B8%8B%E8%BD%BD/1.mp4");
}

// An accepted id works as a single file name: no separators, spaces or leading dot, ASCII only,
// and 129 characters are too many.
TEST(Url, SafeIds) {
    for (const char* yes : {"123", "XMzQ5NjQ=", "a-b_c.d"})
        EXPECT_TRUE(kit::url::isSafeId(yes)) << yes;
    for (const char* no : {"", ".", "..", ".hidden", "a/b", "..%2F", "a b", "a\\b", "中", "a\nb"})
        EXPECT_FALSE(kit::url::isSafeId(no)) << no;
    EXPECT_FALSE(kit::url::isSafeId(std::string(129, 'a')));
}
