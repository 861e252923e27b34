#pragma once
// Property-list files that once brought the reader down, for the readers' tests.

#include <string>

namespace kit_test {

// 106 bytes found by fuzzing: a binary property list whose text holds a NUL, on which
// libplist's own text getter aborts the process.
inline std::string fuzzFoundBinaryPropertyList() {
    return std::string(
        "\x62\x70\x6c\x69\x73\x74\x30\x30\xd4\x01\x02\x03\x04\x05\xcf\x08\x09\x0a\x23\x3f\xff\xff\x60\x70"
        "\x00\x0a\xd1\x01\x78\x09\x42\x00\x01\x13\x7f\x3e\x70\x6c\x69\xff\xff\xff\xd1\x0d\x0e\x51\x64\x00"
        "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x41\x2e\x2e\x2e\x19\x1d\x22\x2b\x2d\x2e"
        "\x31\x3a\x3f\x6d\x6b\x00\x00\x00\x01\x01\x00\x00\x00\x00\x00\x00\x00\x09\x00\x00\x00\x00\x00\x00"
        "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x41",
        106);
}

// An XML property list of `depth` nested arrays.
inline std::string nestedXmlPropertyList(std::size_t depth) {
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">";
    for (std::size_t i = 0; i < depth; ++i)
        s += "<array>";
    for (std::size_t i = 0; i < depth; ++i)
        s += "</array>";
    return s + "</plist>\n";
}

} // namespace kit_test
