/*
 * Checks text measuring, wrapping and truncation, both through the free layout functions and
 * through Label. The expectations are mostly relations, such as bounded widths or equality with a
 * shorter text, so they do not depend on exact glyph sizes. Truncated lines are examined byte by
 * byte, because the strings are UTF-8 and a careless cut would leave half a character. No window
 * or clock is needed, so these are plain tests without the UI fixture.
 */
#include "tests/support/UiTestSupport.h"

#include "kit/ui/Font.h"
#include "kit/ui/Label.h"

using namespace kit::ui;
using kit::ui::testing::UiTest;

namespace {
// Walks from lead byte to lead byte and checks that the promised continuation bytes follow. An
// empty string passes; a string that ends inside a character fails.
bool validUtf8(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // The high bits of the lead byte give the length: 0xE2 >> 4 is 14, so three bytes. A stray
        // continuation byte such as 0x80 matches no pattern and gives 0.
        const int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + std::size_t(n) > s.size()) return false;
        for (int k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + std::size_t(k)]) >> 6) != 2) return false;
        i += std::size_t(n);
    }
    return true;
}
} // namespace

TEST(TextTest, HeitiMeasuresChineseStablyAndNonZero) {
    const Font heiti = Font::named("STHeitiJ-Medium", 15);
    EXPECT_EQ(heiti.family(), "Noto Sans CJK SC");
    const std::string text = "周杰伦 - 告白气球";
    const Size a = sizeOfText(text, heiti);
    const Size b = sizeOfText(text, Font::named("STHeitiJ-Medium", 15));
    EXPECT_GT(a.width, 0);
    EXPECT_GT(a.height, 0);
    EXPECT_EQ(a, b);
    // The size doubles from 15 to 30; asking for just 1.5 times the width leaves room for rounding
    // and hinting.
    EXPECT_GT(sizeOfText(text, heiti.withSize(30)).width, a.width * 1.5);
    // Wrapped within a box: more lines, bounded width.
    const Size wrapped = sizeOfText(text + text + text, heiti, {100, 3000}, LineBreakMode::CharWrap);
    EXPECT_LE(wrapped.width, 100);
    EXPECT_GT(wrapped.height, a.height * 2);
    // Limited height limits lines.
    const Size capped = sizeOfText(text + text + text, heiti, {100, a.height}, LineBreakMode::CharWrap);
    EXPECT_EQ(capped.height, a.height);
}

TEST(TextTest, LabelTruncationNeverSplitsACharacter) {
    const std::string text = "你好世界🎵音乐视频 Music Video 😀👍🏽 終わり";
    Label label(Rect(0, 0, 100, 30));
    label.setFont(Font::named("STHeitiJ-Light", 16));
    label.setText(text);
    const std::string ellipsis = "\xE2\x80\xA6";
    // Widths run from 8 to 419 in steps of 3, so the cut lands at many different places in the
    // mixed text.
    for (double w = 8; w < 420; w += 3) {
        label.setFrame({0, 0, w, 30});
        const auto layout = label.currentLayout();
        ASSERT_EQ(layout.lines.size(), 1u);
        const std::string& shown = layout.lines[0].text;
        ASSERT_TRUE(validUtf8(shown)) << w;
        // The whole text fits at this width, so there is no ellipsis to look for.
        if (shown == text) continue;
        ASSERT_TRUE(layout.truncated);
        ASSERT_GE(shown.size(), ellipsis.size());
        ASSERT_EQ(shown.substr(shown.size() - ellipsis.size()), ellipsis) << w;
        const std::string kept = shown.substr(0, shown.size() - ellipsis.size());
        // What stands before the ellipsis must be an unchanged beginning of the text, byte for
        // byte.
        ASSERT_EQ(text.compare(0, kept.size(), kept), 0) << w;
        // The skin-tone pair stays whole: never the thumb without its modifier.
        const std::string thumb = "👍";
        // In the text the modifier directly follows the thumb, so a kept part ending in the bare
        // thumb was cut between them. The size check comes first because the unsigned subtraction
        // would wrap for a shorter kept part.
        if (kept.size() >= thumb.size() && kept.compare(kept.size() - thumb.size(), thumb.size(), thumb) == 0)
            FAIL() << "cut inside an emoji sequence at width " << w;
    }
}

TEST(TextTest, MultiLineLayoutAndEmptyText) {
    const Font f = Font::systemFont(14);
    // The height of 1000 does not limit anything here; the cap of two lines does.
    const auto layout = layoutText("one two three four five six seven", f, {80, 1000}, LineBreakMode::WordWrap, 2);
    EXPECT_EQ(layout.lines.size(), 2u);
    EXPECT_TRUE(layout.truncated);
    EXPECT_EQ(sizeOfText("", f), (Size{0, 0}));
}

TEST(TextTest, ALabelLaysOutOnlyWhatItCanShowWhateverTheTextsLength) {
    // A ten-megabyte title shows as its start (or, cut at the head, its end) would.
    std::string huge;
    // 10u << 20 is 10485760 bytes; the filler loop reaches at least that before the end is
    // appended.
    huge.reserve(10u << 20);
    const std::string start = "银河心跳 Galaxy Heartbeat ", filler = "音乐视频 music video ", end = " 终わり END";
    huge += start;
    while (huge.size() < (10u << 20)) huge += filler;
    huge += end;
    // Five fillers are more than any of the boxes below can show, so the short texts are cut too
    // and can stand in for the huge one.
    const std::string shortStart = start + filler + filler + filler + filler + filler;
    const std::string shortEnd = filler + filler + filler + filler + filler + end;
    const Font font = Font::named("STHeitiJ-Medium", 15);
    // The text is held by reference, so the short strings must outlive the table of cases.
    struct Case {
        const char* name;
        Size bounds;
        LineBreakMode mode;
        int lines;
        const std::string& same; // a short text that shows the same
    };
    // A line count of 0 sets no cap, which leaves the height of the box to decide in the last
    // case.
    const Case cases[] = {
        {"one line, cut at the tail", {200, 20}, LineBreakMode::TruncateTail, 1, shortStart},
        {"one line, cut at the head", {200, 20}, LineBreakMode::TruncateHead, 1, shortEnd},
        {"two wrapped lines", {200, 60}, LineBreakMode::WordWrap, 2, shortStart},
        {"as many lines as the height holds", {200, 100}, LineBreakMode::TruncateTail, 0, shortStart},
    };
    for (const auto& c : cases) {
        const auto layout = layoutText(huge, font, c.bounds, c.mode, c.lines);
        const auto expected = layoutText(c.same, font, c.bounds, c.mode, c.lines);
        // Must stop the test on a mismatch, because the loop below indexes both layouts with the
        // same i.
        ASSERT_EQ(layout.lines.size(), expected.lines.size()) << c.name;
        for (std::size_t i = 0; i < layout.lines.size(); ++i)
            EXPECT_EQ(layout.lines[i].text, expected.lines[i].text) << c.name << ", line " << i;
        EXPECT_TRUE(layout.truncated) << c.name;
    }
    Label label(Rect(0, 0, 300, 20));
    label.setText(huge);
    EXPECT_LE(label.sizeThatFits({0, 0}).width, 8192);
    label.setNumberOfLines(0);
    // With no cap on the lines the height still has to stay within 64 line heights; the extra
    // point absorbs rounding.
    EXPECT_LE(label.sizeThatFits({300, 0}).height, 64 * label.font().lineHeight() + 1);
}
