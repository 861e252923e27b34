/*
 * Checks the conversion between seconds since 1970 and calendar fields, the date patterns, and the
 * parsing of zone names. Calls without a zone use a process-wide local zone, which is Shanghai
 * until a test replaces it. Resetting the shared instances brings Shanghai back.
 */
#include "kit/base/Date.h"

#include "kit/base/Shared.h"

#include <gtest/gtest.h>

using kit::Date;
using kit::TimeZone;

namespace {
struct DateTest : ::testing::Test {
    // Runs after each test, so a zone set in one cannot shift the expected hours of the next.
    ~DateTest() override { kit::resetSharedInstances(); }
};
} // namespace

TEST_F(DateTest, FieldsInTheDefaultZoneAreShanghaiTime) {
    // 2014-05-13 16:53:20 UTC is 2014-05-14 00:53:20 in Shanghai, a Wednesday.
    auto c = kit::dateComponents(Date{1400000000.25});
    // The last two fields are the fraction of a second and the weekday, counted from Sunday as 1,
    // so Wednesday is 4.
    EXPECT_EQ(c, (kit::DateComponents{2014, 5, 14, 0, 53, 20, 0.25, 4}));
    auto u = kit::dateComponents(Date{1400000000}, TimeZone::utc());
    EXPECT_EQ(u, (kit::DateComponents{2014, 5, 13, 16, 53, 20, 0, 3}));
}

TEST_F(DateTest, TheZoneIsReplaceable) {
    kit::setLocalTimeZone(TimeZone::utc());
    EXPECT_EQ(kit::dateComponents(Date{0}).hour, 0);
    kit::resetSharedInstances();
    EXPECT_EQ(kit::localTimeZone(), TimeZone::shanghai());
    EXPECT_EQ(kit::dateComponents(Date{0}).hour, 8);
}

TEST_F(DateTest, BeforeTheEpochAndRoundTrips) {
    // One second before the epoch must round down to the previous day; cutting toward zero would
    // leave it on 1 January with a negative time.
    auto c = kit::dateComponents(Date{-1}, TimeZone::utc());
    EXPECT_EQ(c, (kit::DateComponents{1969, 12, 31, 23, 59, 59, 0, 4}));
    // The instants include 29 February 2000 and 1 January 2100, and -05:30 adds a negative offset
    // with a half hour.
    for (double s : {-86400.0 * 400, -1.0, 0.0, 951782400.0, 1400000000.5, 4102444800.0}) {
        for (auto zone : {TimeZone::utc(), TimeZone::shanghai(), *TimeZone::named("-05:30")})
            EXPECT_DOUBLE_EQ(kit::dateFromComponents(kit::dateComponents(Date{s}, zone), zone).seconds, s);
    }
    // Fields roll over like the platform's calendar arithmetic.
    kit::DateComponents overflow{2013, 14, 1, 0, 0, 0, 0, 0};
    // Month 14 of 2013 is two months past December, so February 2014.
    EXPECT_EQ(kit::dateComponents(kit::dateFromComponents(overflow)).month, 2);
    EXPECT_EQ(kit::dateComponents(kit::dateFromComponents(overflow)).year, 2014);
}

TEST_F(DateTest, Formatting) {
    Date d{1400000000.25}; // Shanghai: 2014-05-14 00:53:20.25, Wednesday
    // Text in single quotes is copied as it stands and two quotes give one. The hour is 0, so hh
    // shows 12 with the morning mark.
    struct Case {
        const char* pattern;
        const char* expected;
    } cases[] = {
        {"yyyy-MM-dd HH:mm:ss", "2014-05-14 00:53:20"},
        {"yy/M/d H:m:s", "14/5/14 0:53:20"},
        {"hh:mm a", "12:53 上午"},
        {"E EEEE", "周三 星期三"},
        {"SSS Z", "250 +0800"},
        {"yyyy'年'MM'月'dd'日' ''", "2014年05月14日 '"},
        {"YYYY-MM-dd", "2014-05-14"},
    };
    for (auto& c : cases)
        EXPECT_EQ(kit::formatDate(d, c.pattern), c.expected) << c.pattern;
}

// YYYY is the year of the week, and weeks start on Sunday. The week that holds 1 January belongs
// to the new year: 28 December 2014 is a Sunday whose week runs to 3 January, so it gives 2015,
// while the Saturday before gives 2014. Month and day still follow the calendar.
TEST_F(DateTest, WeekBasedYearTakesTheLastDaysOfDecember) {
    auto at = [](int y, int m, int day) { return kit::dateFromComponents({y, m, day, 12, 0, 0, 0, 0}); };
    EXPECT_EQ(kit::formatDate(at(2023, 12, 30), "YYYY-MM-dd"), "2023-12-30"); // Saturday
    EXPECT_EQ(kit::formatDate(at(2023, 12, 31), "YYYY-MM-dd"),
              "2024-12-31"); // Sunday: the week holds Jan 1st
    EXPECT_EQ(kit::formatDate(at(2014, 12, 28), "YYYY"), "2015");
    EXPECT_EQ(kit::formatDate(at(2014, 12, 27), "YYYY"), "2014");
    EXPECT_EQ(kit::formatDate(at(2016, 1, 1), "YYYY"), "2016");
}

TEST_F(DateTest, NamedZonesAndDays) {
    EXPECT_EQ(TimeZone::named("UTC")->offsetSeconds, 0);
    EXPECT_EQ(TimeZone::named("Asia/Shanghai")->offsetSeconds, 8 * 3600);
    EXPECT_EQ(TimeZone::named("GMT+8")->offsetSeconds, 8 * 3600);
    EXPECT_EQ(TimeZone::named("-0530")->offsetSeconds, -(5 * 3600 + 30 * 60));
    EXPECT_FALSE(TimeZone::named("Mars/Olympus").has_value());
    // An hour offset of 25 is out of range and gives no zone.
    EXPECT_FALSE(TimeZone::named("+25").has_value());
    // 15:59:59 and 16:00:00 UTC fall on different days in Shanghai.
    EXPECT_EQ(kit::dayNumber(Date{1400083199}) + 1, kit::dayNumber(Date{1400083200}));
    // The result is the second date minus the first: 4 - 10 = -6.
    EXPECT_DOUBLE_EQ(kit::secondsBetween(Date{10}, Date{4}), -6);
}
