/*
 * Turns the text of a numeric cell into the text its number format shows: a date and/or time, a
 * percentage, or the value unchanged. format_number first parses the value as a finite number. It
 * then strips quoted text, escapes and bracketed sections from the format code, so only real
 * format letters decide the case. Date-like formats go through format_date, which turns a serial
 * into milliseconds since 1970 and splits that into date_text and clock_text. Percentages go
 * through fixed, which rounds by hand on a decimal string.
 */
#include "engine/import/xlsx_number_format.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

namespace quorvello::imports {
namespace {

// Serials at or above this, like negative ones, are returned as the original text rather than as a
// date.
constexpr double kLastSerial = 2'958'466.0;
constexpr std::int64_t kMillisecondsPerDay = 86'400'000;

bool in_range(std::int64_t id, std::int64_t first, std::int64_t last) {
    return id >= first && id <= last;
}

// Built-in format ids shown as dates or times even when the format code is empty.
bool builtin_date_id(std::int64_t id) {
    return in_range(id, 14, 22) || in_range(id, 27, 36) || in_range(id, 45, 47) ||
           in_range(id, 50, 58);
}

// Among the date ids, those that show a clock and no date.
bool time_only_id(std::int64_t id) {
    return in_range(id, 18, 21) || in_range(id, 45, 47);
}

// Ids that add a clock even to a whole serial; 22 shows both a date and a time.
bool always_time_id(std::int64_t id) {
    return in_range(id, 18, 22) || in_range(id, 45, 47);
}

// The code without quoted text, backslash-escaped characters and bracketed sections, so
// that a literal "d" in "days" or a colour name never makes a number a date.
std::string strip_literals(std::string_view code) {
    std::string kept;
    // An unclosed quote or bracket drops the rest of the code. A backslash drops itself and the
    // next character. For example `[Red]0.0 "days"` keeps "0.0 ".
    for (std::size_t at = 0; at < code.size(); ++at) {
        const char c = code[at];
        if (c == '"') {
            const auto end = code.find('"', at + 1);
            at = end == std::string_view::npos ? code.size() : end;
        } else if (c == '\\') {
            ++at;
        } else if (c == '[') {
            const auto end = code.find(']', at + 1);
            at = end == std::string_view::npos ? code.size() : end;
        } else {
            kept += c;
        }
    }
    return kept;
}

// Compares case-insensitively by folding ASCII capitals, so `letters` must be given in lower case.
bool has_any(std::string_view code, std::string_view letters) {
    return std::any_of(code.begin(), code.end(), [letters](char c) {
        const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        return letters.find(lower) != std::string_view::npos;
    });
}

std::optional<double> parse_number(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' ||
                             text.front() == '\r')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' ||
                             text.back() == '\r')) {
        text.remove_suffix(1);
    }
    // std::from_chars rejects a leading '+', so one is removed here; a partial parse, an empty
    // text, or inf/nan all give nullopt.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() ||
        !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::string two_digits(std::int64_t value) {
    std::array<char, 24> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "%02lld", static_cast<long long>(value));
    return buffer.data();
}

// Whole seconds only, truncated: 45,296,789 ms gives 45,296 s, which is 12:34:56.
std::string clock_text(std::int64_t milliseconds_of_day) {
    const std::int64_t seconds = milliseconds_of_day / 1000;
    return two_digits(seconds / 3600) + ":" + two_digits(seconds / 60 % 60) + ":" +
           two_digits(seconds % 60);
}

// Civil date from days since 1970-01-01 (proleptic Gregorian).
std::string date_text(std::int64_t days) {
    // Shifts the epoch to 0000-03-01 so each year ends with February. Eras are 400-year cycles of
    // 146,097 days, floored for negative counts. Trace for days 0: 719,468 gives era 4, day_of_era
    // 135,080, year_of_era 369, day_of_year 306, month_index 10, which is 1970-01-01.
    days += 719'468;
    const std::int64_t era = (days >= 0 ? days : days - 146'096) / 146'097;
    const std::int64_t day_of_era = days - era * 146'097;
    const std::int64_t year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36'524 - day_of_era / 146'096) / 365;
    const std::int64_t day_of_year =
        day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const std::int64_t month_index = (5 * day_of_year + 2) / 153;
    const std::int64_t day = day_of_year - (153 * month_index + 2) / 5 + 1;
    const std::int64_t month = month_index < 10 ? month_index + 3 : month_index - 9;
    const std::int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
    std::array<char, 80> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "%04lld-%02lld-%02lld",
                  static_cast<long long>(year), static_cast<long long>(month),
                  static_cast<long long>(day));
    return buffer.data();
}

// Days from 1970-01-01 to each epoch.
constexpr std::int64_t kEpoch1900 = -25'568; // 1899-12-31
constexpr std::int64_t kEpoch1904 = -24'107; // 1904-01-01

// A format counts as time-only by its id, or when the code has h or s but neither y nor d; "m" is
// left out because it can mean month or minute.
std::string format_date(double serial, const NumberFormat &format, std::string_view code,
                        DateSystem system) {
    const bool has_fraction = serial != std::floor(serial);
    const bool code_time = has_any(code, "hs");
    const bool time_only = time_only_id(format.id) || (code_time && !has_any(code, "yd"));
    if (system == DateSystem::Base1900 && std::floor(serial) == 60.0) {
        // The day that the 1900 system counts although it never existed.
        std::string text = "1900-02-29";
        if (has_fraction) {
            // The fraction is clamped to the last millisecond, so a serial rounding up to 61 still
            // prints 23:59:59 instead of 24:00:00.
            const auto milliseconds = static_cast<std::int64_t>(
                std::llround((serial - 60.0) * static_cast<double>(kMillisecondsPerDay)));
            text += " " + clock_text(std::min(milliseconds, kMillisecondsPerDay - 1));
        }
        return text;
    }
    double days = serial;
    // From serial 61 on, one day is taken off for the counted day 60. Serial 61 becomes 60 days
    // after 1899-12-31, which is 1900-03-01; serial 59 stays 1900-02-28.
    if (system == DateSystem::Base1900 && serial >= 60.0) {
        days -= 1.0;
    }
    const std::int64_t epoch = system == DateSystem::Base1904 ? kEpoch1904 : kEpoch1900;
    // Rounding to whole milliseconds makes a half-day fraction exactly 12:00:00.
    const auto instant =
        static_cast<std::int64_t>(std::llround(days * static_cast<double>(kMillisecondsPerDay))) +
        epoch * kMillisecondsPerDay;
    // Floor division, since dates before 1970 give negative instants: -1 ms gives day -1 and
    // of_day 86,399,999, which is 23:59:59.
    const std::int64_t day = instant >= 0
                                 ? instant / kMillisecondsPerDay
                                 : (instant - kMillisecondsPerDay + 1) / kMillisecondsPerDay;
    const std::int64_t of_day = instant - day * kMillisecondsPerDay;
    if (time_only) {
        return clock_text(of_day);
    }
    std::string text = date_text(day);
    // A whole serial gets a clock only when the code or the id asks for time.
    if (has_fraction || code_time || always_time_id(format.id)) {
        text += " " + clock_text(of_day);
    }
    return text;
}

// Id 10 gives two decimals. Otherwise the count is the run of '0' or '#' after the first '.',
// capped at 10, so "0.00%" gives 2.
int percent_decimals(const NumberFormat &format, std::string_view code) {
    if (format.id == 10) {
        return 2;
    }
    const auto dot = code.find('.');
    if (dot == std::string_view::npos) {
        return 0;
    }
    int count = 0;
    for (std::size_t at = dot + 1; at < code.size() && (code[at] == '0' || code[at] == '#'); ++at) {
        ++count;
    }
    return std::min(count, 10);
}

// Fixed decimals with ties rounded away from zero, as spreadsheet users expect.
std::string fixed(double value, int decimals) {
    // A result that is all zeros and a point keeps no sign, so -0.001 at two decimals gives
    // "0.00".
    if (value < 0) {
        const std::string magnitude = fixed(-value, decimals);
        return magnitude.find_first_not_of("0.") == std::string::npos ? magnitude : "-" + magnitude;
    }
    std::array<char, 512> exact{};
    // Prints 20 extra digits and rounds that decimal string by hand, rather than relying on
    // printf's rounding; output too long for the buffer falls back to %g.
    const int written = std::snprintf(exact.data(), exact.size(), "%.*f", decimals + 20, value);
    if (written <= 0 || static_cast<std::size_t>(written) >= exact.size()) {
        std::array<char, 64> plain{};
        std::snprintf(plain.data(), plain.size(), "%g", value);
        return plain.data();
    }
    std::string digits(exact.data(), static_cast<std::size_t>(written));
    const auto point = digits.find('.');
    // The first dropped digit decides whether to round up.
    const char next = digits[point + static_cast<std::size_t>(decimals) + 1];
    digits.resize(decimals == 0 ? point : point + static_cast<std::size_t>(decimals) + 1);
    if (next >= '5') {
        // Carries leftward, turning 9s into 0s and skipping the point.
        std::size_t at = digits.size();
        while (at > 0) {
            --at;
            if (digits[at] == '.') {
                continue;
            }
            if (digits[at] == '9') {
                digits[at] = '0';
                continue;
            }
            ++digits[at];
            break;
        }
        // The carry ran past the first digit: 99.5 at zero decimals becomes "00", then "100".
        if (digits.front() == '0' && at == 0 && digits[0] == '0') {
            digits.insert(digits.begin(), '1');
        }
    }
    return digits;
}

} // namespace

std::string format_number(std::string_view value, const NumberFormat &format, DateSystem system) {
    const auto number = parse_number(value);
    if (!number) {
        return std::string(value);
    }
    const std::string code = strip_literals(format.code);
    const bool date_like = builtin_date_id(format.id) || has_any(code, "ydhs");
    if (date_like) {
        // Negative serials and serials from kLastSerial on stay as the original text.
        if (*number >= 0 && *number < kLastSerial) {
            return format_date(*number, format, code, system);
        }
        return std::string(value);
    }
    if (code.find('%') != std::string::npos || format.id == 9 || format.id == 10) {
        // For example, value 0.125 with code "0%" gives fixed(12.5, 0), which is "13%".
        return fixed(*number * 100.0, percent_decimals(format, code)) + "%";
    }
    return std::string(value);
}

} // namespace quorvello::imports
