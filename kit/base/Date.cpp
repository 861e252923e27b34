/*
 * Converts between seconds since 1970 and calendar fields in a zone with a fixed offset, and
 * writes those fields out by a pattern. The arithmetic runs on a count of days from 1970-01-01:
 * two inverse helpers map it to year, month and day and back, and weekdays and week-based years
 * are derived from it. Splitting seconds into days and months into years rounds down, not towards
 * zero, so dates before 1970 land on the right day. Calls without a zone take a copy of the
 * process-wide one, which a mutex guards.
 */
#include "kit/base/Date.h"

#include "kit/base/Shared.h"
#include "kit/base/Text.h"

#include <cmath>
#include <mutex>

namespace kit {
namespace {

// The mutex guards the zone, whose name is a string and can't be replaced while another thread
// copies it.
struct ZoneHolder {
    std::mutex mutex;
    TimeZone zone;
};

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March here: January and February belong to the year before, which
    // puts the leap day at the very end of a year.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era is 400 years or 146097 days, and 719468 is the day count from 0000-03-01 to
    // 1970-01-01. For 1970-01-01 the era is 4, yoe 369, doy 306 and doe 135080, so 584388 + 135080
    // - 719468 gives 0.
    return era * 146097 + std::int64_t(doe) - 719468;
}

// The inverse of daysFromCivil, with the same March-based years. Day 0 gives era 4, yoe 369, doy
// 306 and mp 10, which is January 1st; the last line then moves the year from 1969 to 1970.
void civilFromDays(std::int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t yy = std::int64_t(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y = int(yy + (m <= 2));
}

// 0 = Sunday.
int weekdayOfDays(std::int64_t days) {
    // 1970-01-01 was a Thursday, hence the 4. Adding 7 keeps the remainder of a negative day from
    // going below zero: day -1 gives (-1 + 7 + 4) % 7 = 3, a Wednesday.
    return int(((days % 7) + 7 + 4) % 7);
}

double localSeconds(Date date, const TimeZone& zone) {
    double s = date.seconds;
    // NaN and infinities are shown as the start of 1970, since converting them to an integer would
    // be undefined.
    if (!std::isfinite(s)) s = 0;
    // Far beyond any calendar the app shows; keeps the integer arithmetic in range.
    s = std::fmax(-1e14, std::fmin(1e14, s));
    return s + zone.offsetSeconds;
}

// The week-based year with weeks starting on Sunday and at least one day of January in
// week 1: the last days of December belong to the next year when their week holds January 1st.
int weekBasedYear(std::int64_t days, int year) {
    std::int64_t weekStart = days - weekdayOfDays(days);
    std::int64_t nextJan1 = daysFromCivil(year + 1, 1, 1);
    // The week's Saturday decides. Sunday 2024-12-29 has its Saturday on January 4th, so it
    // belongs to 2025; Saturday 2024-12-28 ends its own week and stays in 2024.
    return weekStart + 6 >= nextJan1 ? year + 1 : year;
}

std::string padded(std::int64_t v, std::size_t width) {
    bool negative = v < 0;
    std::string digits = std::to_string(negative ? -v : v);
    // The width counts digits only, without the sign: -5 at width 4 becomes "-0005". Longer
    // numbers are not cut.
    if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
    return negative ? "-" + digits : digits;
}

bool parseOffset(std::string_view s, int& seconds) {
    if (s.empty() || (s[0] != '+' && s[0] != '-')) return false;
    int sign = s[0] == '-' ? -1 : 1;
    s.remove_prefix(1);
    std::string digits;
    for (char c : s) {
        if (c == ':') continue;
        if (c < '0' || c > '9') return false;
        digits += c;
    }
    int h = 0, m = 0;
    // One or two digits are hours; with three or four, the last two are minutes. "-0530" gives -(5
    // * 3600 + 30 * 60) = -19800. The length checks also keep stoi from seeing an empty or
    // overlong number.
    if (digits.size() == 1 || digits.size() == 2)
        h = std::stoi(digits);
    else if (digits.size() == 3 || digits.size() == 4)
        h = std::stoi(digits.substr(0, digits.size() - 2)), m = std::stoi(digits.substr(digits.size() - 2));
    else
        return false;
    if (h > 14 || m > 59) return false;
    seconds = sign * (h * 3600 + m * 60);
    return true;
}

} // namespace

std::optional<TimeZone> TimeZone::named(std::string_view name) {
    if (name == "UTC" || name == "GMT" || name == "Etc/UTC") return TimeZone{std::string(name), 0};
    if (name == "Asia/Shanghai" || name == "Asia/Hong_Kong" || name == "Asia/Taipei" ||
        name == "Asia/Chongqing" || name == "PRC")
        return TimeZone{std::string(name), 8 * 3600};
    std::string_view rest = name;
    if (text::hasPrefix(rest, "GMT") || text::hasPrefix(rest, "UTC")) rest.remove_prefix(3);
    int offset = 0;
    // The zone keeps the name as it was given, so "GMT+8" and "UTC+8" have the same offset but
    // don't compare equal.
    if (parseOffset(rest, offset)) return TimeZone{std::string(name), offset};
    return std::nullopt;
}

TimeZone localTimeZone() {
    auto holder = shared<ZoneHolder>();
    std::lock_guard lock(holder->mutex);
    return holder->zone;
}

void setLocalTimeZone(TimeZone zone) {
    auto holder = shared<ZoneHolder>();
    std::lock_guard lock(holder->mutex);
    holder->zone = std::move(zone);
}

DateComponents dateComponents(Date date, const TimeZone& zone) {
    double local = localSeconds(date, zone);
    double whole = std::floor(local);
    auto total = std::int64_t(whole);
    // Rounds down for negative totals: one second before local 1970 gives day -1 and secOfDay
    // 86399, which is 23:59:59, where plain division would give day 0 and a negative time.
    std::int64_t days = total >= 0 ? total / 86400 : -((-total + 86399) / 86400);
    std::int64_t secOfDay = total - days * 86400;
    DateComponents c;
    civilFromDays(days, c.year, c.month, c.day);
    c.hour = int(secOfDay / 3600);
    c.minute = int(secOfDay / 60 % 60);
    c.second = int(secOfDay % 60);
    c.fraction = local - whole;
    c.weekday = weekdayOfDays(days) + 1;
    return c;
}

DateComponents dateComponents(Date date) {
    return dateComponents(date, localTimeZone());
}

Date dateFromComponents(const DateComponents& c, const TimeZone& zone) {
    // Months roll over into years first; days, hours and the rest are plain offsets.
    std::int64_t monthIndex = std::int64_t(c.year) * 12 + (c.month - 1);
    // Rounds down as well, so month 0 of 2024 has index 24287 and becomes December 2023, and month
    // 13 becomes January 2025.
    std::int64_t y = monthIndex >= 0 ? monthIndex / 12 : -((-monthIndex + 11) / 12);
    auto m = unsigned(monthIndex - y * 12 + 1);
    // Counting on from the 1st lets any day number roll over: day 0 is the last day of the month
    // before.
    std::int64_t days = daysFromCivil(y, m, 1) + (c.day - 1);
    double seconds = double(days) * 86400 + c.hour * 3600.0 + c.minute * 60.0 + c.second + c.fraction;
    return Date{seconds - zone.offsetSeconds};
}

Date dateFromComponents(const DateComponents& c) {
    return dateFromComponents(c, localTimeZone());
}

std::int64_t dayNumber(Date date, const TimeZone& zone) {
    auto c = dateComponents(date, zone);
    return daysFromCivil(c.year, unsigned(c.month), unsigned(c.day));
}

std::int64_t dayNumber(Date date) {
    return dayNumber(date, localTimeZone());
}

std::string formatDate(Date date, std::string_view pattern, const TimeZone& zone) {
    static const char* const shortDays[] = {"周日", "周一", "周二", "周三", "周四", "周五", "周六"};
    static const char* const longDays[] = {"星期日", "星期一", "星期二", "星期三",
                                           "星期四", "星期五", "星期六"};
    auto c = dateComponents(date, zone);
    std::int64_t days = daysFromCivil(c.year, unsigned(c.month), unsigned(c.day));
    std::string out;
    for (std::size_t i = 0; i < pattern.size();) {
        char ch = pattern[i];
        if (ch == '\'') {
            if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
                out += '\'';
                i += 2;
                continue;
            }
            auto close = pattern.find('\'', i + 1);
            // A quote that is never closed takes the rest of the pattern as literal text.
            if (close == std::string_view::npos) close = pattern.size();
            out.append(pattern.substr(i + 1, close - i - 1));
            i = close + 1;
            continue;
        }
        bool letter = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
        if (!letter) {
            out += ch;
            ++i;
            continue;
        }
        std::size_t n = 1;
        while (i + n < pattern.size() && pattern[i + n] == ch)
            ++n;
        i += n;
        switch (ch) {
        case 'y':
        case 'Y': {
            int year = ch == 'y' ? c.year : weekBasedYear(days, c.year);
            // Two letters give the last two digits, kept non-negative for years below zero; any
            // other count is a minimum width, so "yyyy" never shortens a year.
            out += n == 2 ? padded(((year % 100) + 100) % 100, 2) : padded(year, n);
            break;
        }
        case 'M':
            out += padded(c.month, n >= 2 ? 2 : 1);
            break;
        case 'd':
            out += padded(c.day, n >= 2 ? 2 : 1);
            break;
        case 'H':
            out += padded(c.hour, n >= 2 ? 2 : 1);
            break;
        case 'h':
            // Midnight and noon both show as 12; hour 13 shows as 1.
            out += padded(c.hour % 12 == 0 ? 12 : c.hour % 12, n >= 2 ? 2 : 1);
            break;
        case 'm':
            out += padded(c.minute, n >= 2 ? 2 : 1);
            break;
        case 's':
            out += padded(c.second, n >= 2 ? 2 : 1);
            break;
        case 'S': {
            // Fraction digits are truncated, not rounded, so they never carry into the second.
            std::string digits;
            double f = c.fraction;
            // Takes one digit per round: a fraction of 0.75 with three letters gives 7, 5 and 0.
            for (std::size_t k = 0; k < n; ++k) {
                f *= 10;
                int digit = std::min(9, int(f));
                digits += char('0' + digit);
                f -= digit;
            }
            out += digits;
            break;
        }
        case 'a':
            out += c.hour < 12 ? "上午" : "下午";
            break;
        case 'E':
            out += n >= 4 ? longDays[c.weekday - 1] : shortDays[c.weekday - 1];
            break;
        case 'Z': {
            int off = zone.offsetSeconds;
            out += off < 0 ? '-' : '+';
            // The sign is already written, so hours and minutes are split from the absolute value:
            // -19800 gives "-0530".
            off = std::abs(off);
            out += padded(off / 3600, 2) + padded(off / 60 % 60, 2);
            break;
        }
        default:
            break;
        }
    }
    return out;
}

std::string formatDate(Date date, std::string_view pattern) {
    return formatDate(date, pattern, localTimeZone());
}

} // namespace kit
