/*
 * Converts dates and date-times between their text form and counts of days or microseconds since
 * 1970-01-01 UTC. Both parsers share `parse_date_part`, which reports where the date ended, so
 * that the one for dates can insist on the end of the text and the other can go on with the time.
 * Calendar arithmetic rests on a pair of inverse functions working in 400-year cycles, and
 * `format_date_time` builds on `format_date`.
 */
#include "platform/omf/dates.h"

#include <charconv>
#include <chrono>

namespace vantric::platform::omf {
namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (the well-known civil-day algorithm).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    // The year is taken to start in March, so January and February belong to the year before and
    // the leap day falls at its end.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted first to round down: year -1
    // gives era -1, not 0, and `yoe` stays within 0 to 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Adding -3 to an unsigned month wraps around and back, giving 0 for March and, with 9 added,
    // 10 for January.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01 the year becomes 1969, era 4, `yoe` 369, `doy` 306 and `doe` 135080; 4 *
    // 146097 + 135080 - 719468 is 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Inverse of `days_from_civil`: day 0 leads back to `doe` 135080, `yoe` 369, `doy` 306 and `mp`
// 10, which is January 1, and the last line moves the year from 1969 to 1970.
void civil_from_days(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

bool is_leap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// `m` must be 1 to 12, as it indexes the table; `parse_date_part` checks this first.
unsigned days_in_month(std::int64_t y, unsigned m) {
    static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && is_leap(y) ? 29 : days[m - 1];
}

// Reads exactly `count` ASCII digits. It checks the length itself, so callers may pass a position
// at or past the end; on failure `out` may hold a partial number.
bool digits(std::string_view text, std::size_t pos, std::size_t count, std::int64_t& out) {
    if (pos + count > text.size()) return false;
    out = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        out = out * 10 + (text[i] - '0');
    }
    return true;
}

// Parses the date part at the start of `text`; `end` receives the position after it.
bool parse_date_part(std::string_view text, std::int64_t& days, std::size_t& end) {
    std::size_t pos = 0;
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) negative = text[0] == '-', pos = 1;
    std::size_t year_digits = 0;
    while (pos + year_digits < text.size() && text[pos + year_digits] >= '0' && text[pos + year_digits] <= '9') ++year_digits;
    // Without a sign the year must have exactly four digits; with one it may have four to six, so
    // "+12024-01-01" passes and "12024-01-01" does not.
    if (year_digits < 4 || year_digits > 6 || (pos == 0 && year_digits != 4)) return false;
    std::int64_t year = 0, month = 0, day = 0;
    digits(text, pos, year_digits, year);
    pos += year_digits;
    if (pos >= text.size() || text[pos] != '-' || !digits(text, pos + 1, 2, month)) return false;
    pos += 3;
    if (pos >= text.size() || text[pos] != '-' || !digits(text, pos + 1, 2, day)) return false;
    pos += 3;
    if (negative) year = -year;
    // The month is tested before `days_in_month` uses it, and the sign is already applied, so the
    // leap year rule sees the real year.
    if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, static_cast<unsigned>(month))) return false;
    days = days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    end = pos;
    return true;
}

}  // namespace

Result<std::int64_t> parse_date(std::string_view text) {
    std::int64_t days = 0;
    std::size_t end = 0;
    if (!parse_date_part(text, days, end) || end != text.size()) return fail("invalid date '{}'", text);
    return days;
}

std::string format_date(std::int64_t days) {
    std::int64_t y;
    unsigned m, d;
    civil_from_days(days, y, m, d);
    // Outside 0 to 9999 the sign is required for `parse_date` to read the text back; year 12024
    // gives "+12024".
    if (y >= 0 && y <= 9999) return fmt::format("{:04}-{:02}-{:02}", y, m, d);
    return fmt::format("{}{:05}-{:02}-{:02}", y < 0 ? '-' : '+', y < 0 ? -y : y, m, d);
}

Result<std::int64_t> parse_date_time(std::string_view text) {
    auto refuse = [&] { return fail("invalid date-time '{}'", text); };
    std::int64_t days = 0;
    std::size_t pos = 0;
    if (!parse_date_part(text, days, pos)) return refuse();
    if (pos >= text.size() || (text[pos] != 'T' && text[pos] != 't' && text[pos] != ' ')) return refuse();
    ++pos;
    std::int64_t hour, minute, second;
    if (!digits(text, pos, 2, hour) || pos + 2 >= text.size() || text[pos + 2] != ':' || !digits(text, pos + 3, 2, minute) ||
        pos + 5 >= text.size() || text[pos + 5] != ':' || !digits(text, pos + 6, 2, second))
        return refuse();
    pos += 8;
    // Second 60 is let through for leap seconds; the sum below carries it into the next minute, so
    // 23:59:60 equals 00:00:00 of the following day.
    if (hour > 23 || minute > 59 || second > 60) return refuse();
    std::int64_t micros = 0;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        std::size_t count = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            // Digits after the sixth are checked and counted but not used: ".1234567" keeps
            // 123456.
            if (count < 6) micros = micros * 10 + (text[pos] - '0');
            ++count;
            ++pos;
        }
        if (count == 0 || count > 9) return refuse();
        // Scales a short fraction to microseconds: ".5" gives 5 and five more factors of ten,
        // 500000.
        for (std::size_t i = count; i < 6; ++i) micros *= 10;
    }
    std::int64_t offset_minutes = 0;
    if (pos < text.size() && (text[pos] == 'Z' || text[pos] == 'z')) {
        ++pos;
    } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        std::int64_t oh, om;
        if (!digits(text, pos + 1, 2, oh) || pos + 3 >= text.size() || text[pos + 3] != ':' || !digits(text, pos + 4, 2, om) ||
            oh > 23 || om > 59)
            return refuse();
        // The offset says how far local time is ahead of UTC, so it is subtracted below:
        // 12:00+02:00 becomes 10:00 UTC.
        offset_minutes = (text[pos] == '-' ? -1 : 1) * (oh * 60 + om);
        pos += 6;
    } else {
        return refuse();
    }
    // Text after the zone is an error, not ignored.
    if (pos != text.size()) return refuse();
    const std::int64_t seconds = days * 86400 + hour * 3600 + minute * 60 + second - offset_minutes * 60;
    return seconds * 1'000'000 + micros;
}

std::string format_date_time(std::int64_t micros) {
    std::int64_t seconds = micros / 1'000'000, fraction = micros % 1'000'000;
    // Remainders of negative numbers are negative, so the fraction and then the seconds borrow
    // from the next larger unit: -1 becomes 1969-12-31T23:59:59.999999Z.
    if (fraction < 0) fraction += 1'000'000, seconds -= 1;
    std::int64_t days = seconds / 86400, rest = seconds % 86400;
    if (rest < 0) rest += 86400, days -= 1;
    std::string text = format_date(days) +
                       fmt::format("T{:02}:{:02}:{:02}", rest / 3600, rest / 60 % 60, rest % 60);
    if (fraction != 0) text += fraction % 1000 == 0 ? fmt::format(".{:03}", fraction / 1000) : fmt::format(".{:06}", fraction);
    return text + "Z";
}

std::string current_date_time() {
    const auto now = std::chrono::system_clock::now();
    return format_date_time(std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count());
}

}  // namespace vantric::platform::omf
