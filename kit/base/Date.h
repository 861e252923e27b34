#pragma once
// Calendar fields and date texts of a kit::Date (seconds since 1970) in a local time zone.
// "Now" is not taken here: callers pass the time they got from kit::Clock.
//
// The local time zone is a fixed offset from UTC, process-wide and replaceable (tests set
// their own). It defaults to Asia/Shanghai, UTC+8, which has had no daylight saving time
// since 1991 — the zone the app's users and servers live in, whatever the machine says.

#include "kit/base/Value.h"

#include <optional>
#include <string>
#include <string_view>

namespace kit {

struct TimeZone {
    std::string name = "Asia/Shanghai";
    int offsetSeconds = 8 * 3600; // east of UTC

    static TimeZone utc() { return {"UTC", 0}; }
    static TimeZone shanghai() { return {}; }
    // "UTC", "GMT", "Asia/Shanghai", "Asia/Hong_Kong", "Asia/Taipei", or an offset such as
    // "+08:00", "-0530", "GMT+8", "UTC-3". std::nullopt for anything else.
    static std::optional<TimeZone> named(std::string_view name);
    friend bool operator==(const TimeZone&, const TimeZone&) = default;
};

// The process-wide local time zone (a kit::shared instance: a reset brings back the default).
[[nodiscard]] TimeZone localTimeZone();
void setLocalTimeZone(TimeZone zone);

struct DateComponents {
    int year = 1970;
    int month = 1; // 1-12
    int day = 1;   // 1-31
    int hour = 0;  // 0-23
    int minute = 0;
    int second = 0;
    double fraction = 0; // of the second, 0 <= f < 1
    int weekday = 5;     // 1 = Sunday ... 7 = Saturday, as the platform counts
    friend bool operator==(const DateComponents&, const DateComponents&) = default;
};

[[nodiscard]] DateComponents dateComponents(Date date, const TimeZone& zone);
[[nodiscard]] DateComponents dateComponents(Date date);
// The date of the given local fields (weekday ignored; out-of-range fields roll over).
[[nodiscard]] Date dateFromComponents(const DateComponents& c, const TimeZone& zone);
[[nodiscard]] Date dateFromComponents(const DateComponents& c);

// The calendar day of `date` in the zone, counted from 1970-01-01 (for "a later day" tests).
[[nodiscard]] std::int64_t dayNumber(Date date, const TimeZone& zone);
[[nodiscard]] std::int64_t dayNumber(Date date);

// Seconds from `from` to `to` (negative when `to` is earlier).
[[nodiscard]] inline double secondsBetween(Date from, Date to) {
    return to.seconds - from.seconds;
}

// A date text in the platform's pattern language, for a Chinese (zh_CN) locale:
//   yyyy / yy / y year, YYYY week-based year (weeks start on Sunday, week 1 holds
//   January 1st), MM / M month, dd / d day, HH / H hour 0-23, hh / h hour 1-12,
//   mm / m minute, ss / s second, S... fraction digits, a "上午"/"下午",
//   E "周日"..."周六", EEEE "星期日"..."星期六", Z "+0800", 'quoted' literal text ('' a quote).
// Other letters are reserved by the pattern language and left out; the rest is copied.
[[nodiscard]] std::string formatDate(Date date, std::string_view pattern, const TimeZone& zone);
[[nodiscard]] std::string formatDate(Date date, std::string_view pattern);

} // namespace kit
