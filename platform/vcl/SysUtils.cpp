/*
 * Turns integers, floating-point numbers, date-times and bytes into text and back. The Try
 * functions parse and report failure through their result; StrToInt64 and StrToFloat turn that
 * failure into EConvertError, StrToIntDef into a default. Date output goes through DateTimeText,
 * which splits the value into whole days and milliseconds and appends the parts asked for. Date
 * input runs the other way: ParseDate and ParseTime consume their part from the front of a view,
 * the caller refuses leftovers, and JoinDateTime builds the value.
 */
#include "platform/vcl/SysUtils.h"

#include "platform/win/Strings.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>
#include <sys/stat.h>

namespace vcl {

std::string IntToStr(std::int64_t value)
{
    return std::to_string(value);
}

// Strips the sign, then the base prefix, and reads the digits as an unsigned magnitude, so "-$10"
// gives -16. On failure value keeps what it held.
bool TryStrToInt64(std::string_view text, std::int64_t& value)
{
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (!text.empty() && text[0] == '$') {
        base = 16;
        text.remove_prefix(1);
    } else if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    // Catches a bare sign or prefix such as "-", "$" or "0x", and a second sign.
    if (text.empty() || text[0] == '-' || text[0] == '+')
        return false;
    std::uint64_t magnitude = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    // from_chars stops at the first character that is no digit of the base, so the end check is
    // what refuses "12x".
    if (ec != std::errc() || end != text.data() + text.size())
        return false;
    const auto limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (negative) {
        // The negative range reaches one further than the positive: magnitude 9223372036854775808
        // is accepted only with a minus sign. It has no positive int64 counterpart to negate, so
        // the minimum is assigned directly.
        if (magnitude > limit + 1)
            return false;
        value =
            magnitude == limit + 1 ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(magnitude);
    } else {
        if (magnitude > limit)
            return false;
        value = static_cast<std::int64_t>(magnitude);
    }
    return true;
}

// Parses in 64 bits and then narrows, so "$FFFFFFFF" is 4294967295 and is refused instead of
// wrapping to -1.
bool TryStrToInt(std::string_view text, int& value)
{
    std::int64_t v = 0;
    if (!TryStrToInt64(text, v) || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return false;
    value = static_cast<int>(v);
    return true;
}

std::int64_t StrToInt64(std::string_view text)
{
    std::int64_t v = 0;
    if (!TryStrToInt64(text, v))
        throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
    return v;
}

int StrToIntDef(std::string_view text, int defaultValue)
{
    int v = 0;
    return TryStrToInt(text, v) ? v : defaultValue;
}

std::string FloatToStr(double value)
{
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

// Works on a copy in which commas become points. "1,5" gives 1.5, while "1,234.5" becomes
// "1.234.5", stops at the second point and is refused, so thousands separators do not pass. value
// may already be overwritten when the result is false, as with "1.5x".
bool TryStrToFloat(std::string_view text, double& value)
{
    std::string s(text);
    for (char& c : s)
        if (c == ',')
            c = '.';
    const char* b = s.data();
    // from_chars does not accept a leading plus sign, so it is stepped over here.
    if (!s.empty() && s[0] == '+')
        ++b;
    const auto [end, ec] = std::from_chars(b, s.data() + s.size(), value, std::chars_format::general);
    // The isfinite test refuses "inf" and "nan", which from_chars itself would accept.
    return !s.empty() && ec == std::errc() && end == s.data() + s.size() && std::isfinite(value);
}

double StrToFloat(std::string_view text)
{
    double v = 0;
    if (!TryStrToFloat(text, v))
        throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
    return v;
}

namespace {

// 24 * 60 * 60 * 1000, the scale between a day's fraction and its milliseconds.
constexpr std::int64_t MsPerDay = 86400000;
// Day 0 of a TDateTime, 30 December 1899, counted from 1 January 1970.
constexpr int DayZero = -25569;

// The whole days and the milliseconds of the day; a negative value's time counts forward from its
// day as well (-1.25 is 29 December 1899, 06:00).
void SplitDateTime(TDateTime value, std::int64_t& days, std::int64_t& ms)
{
    // trunc cuts toward zero, so -1.25 gives day -1 and the remainder 0.25, or 21600000 ms. Using
    // floor would give day -2 and the wrong time.
    days = static_cast<std::int64_t>(std::trunc(value));
    ms = std::llround(std::fabs(value - static_cast<double>(days)) * MsPerDay);
    if (ms == MsPerDay) { // rounds up to the next day
        ms = 0;
        days += value < 0 ? -1 : 1;
    }
}

// The inverse of SplitDateTime: before day 0 the time is subtracted, so day -1 with 21600000 ms
// gives -1.25.
TDateTime JoinDateTime(std::int64_t days, std::int64_t ms)
{
    const double time = static_cast<double>(ms) / MsPerDay;
    return days < 0 ? static_cast<double>(days) - time : static_cast<double>(days) + time;
}

// Pads with zeros to width digits; the sign is not counted and a longer number is not cut. 5 at
// width 2 gives "05", -44 at width 4 gives "-0044".
void AppendNumber(std::string& out, std::int64_t n, int width)
{
    char buf[24];
    const auto end = std::to_chars(buf, buf + sizeof buf, n < 0 ? -n : n).ptr;
    if (n < 0)
        out += '-';
    out.append(static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, width - (end - buf))), '0').append(buf, end);
}

void AppendDate(std::string& out, std::int64_t days)
{
    using namespace std::chrono;
    // Moves the count to the epoch of sys_days: 45292 - 25569 = 19723, which is 2024-01-01.
    const year_month_day d{sys_days{std::chrono::days{days + DayZero}}};
    AppendNumber(out, static_cast<int>(d.year()), 4);
    out += '-';
    AppendNumber(out, static_cast<unsigned>(d.month()), 2);
    out += '-';
    AppendNumber(out, static_cast<unsigned>(d.day()), 2);
}

// For 47109250 ms the divisions give 13, 785 % 60 = 5, 47109 % 60 = 9 and the rest 250, hence
// "13:05:09.250".
void AppendTime(std::string& out, std::int64_t ms)
{
    AppendNumber(out, ms / 3600000, 2);
    out += ':';
    AppendNumber(out, ms / 60000 % 60, 2);
    out += ':';
    AppendNumber(out, ms / 1000 % 60, 2);
    if (ms % 1000) {
        out += '.';
        AppendNumber(out, ms % 1000, 3);
    }
}

// Exactly `digits` decimal digits (at least one when digits is 0: any number of them) at the front.
bool TakeNumber(std::string_view& text, std::size_t digits, int& value)
{
    std::size_t n = 0;
    while (n < text.size() && text[n] >= '0' && text[n] <= '9' && (digits == 0 || n < digits))
        ++n;
    if (n == 0 || (digits && n != digits))
        return false;
    // The scan above has already established that these are digits, so the result of from_chars is
    // not looked at.
    std::from_chars(text.data(), text.data() + n, value);
    text.remove_prefix(n);
    return true;
}

// Consumes the character only when it matches; a mismatch leaves the view as it was, which lets
// callers probe for optional parts.
bool TakeChar(std::string_view& text, char c)
{
    if (text.empty() || text.front() != c)
        return false;
    text.remove_prefix(1);
    return true;
}

bool ParseDate(std::string_view& text, std::int64_t& days)
{
    // A leading minus belongs to the year, matching what AppendDate writes for years before 0.
    const bool negative = TakeChar(text, '-');
    int y = 0, m = 0, d = 0;
    if (!TakeNumber(text, 0, y) || !TakeChar(text, '-') || !TakeNumber(text, 2, m) || !TakeChar(text, '-') ||
        !TakeNumber(text, 2, d))
        return false;
    using namespace std::chrono;
    const year_month_day date{year{negative ? -y : y}, month{static_cast<unsigned>(m)}, day{static_cast<unsigned>(d)}};
    // ok() checks the real calendar, so 2023-02-29 is refused while 2024-02-29 passes.
    if (!date.ok())
        return false;
    days = sys_days{date}.time_since_epoch().count() - DayZero;
    return true;
}

bool ParseTime(std::string_view& text, std::int64_t& ms)
{
    int h = 0, m = 0, sec = 0, milli = 0;
    // The fraction is optional, but once the point is there it needs exactly three digits:
    // "13:05:09.5" is refused.
    if (!TakeNumber(text, 2, h) || !TakeChar(text, ':') || !TakeNumber(text, 2, m) || !TakeChar(text, ':') ||
        !TakeNumber(text, 2, sec) || (TakeChar(text, '.') && !TakeNumber(text, 3, milli)))
        return false;
    if (h > 23 || m > 59 || sec > 59)
        return false;
    ms = ((h * 60LL + m) * 60 + sec) * 1000 + milli;
    return true;
}

} // namespace

namespace {

// Splits once for both parts, so rounding to whole milliseconds affects the date and the time
// together.
std::string DateTimeText(TDateTime value, bool withDate, bool withTime)
{
    std::int64_t days = 0, ms = 0;
    SplitDateTime(value, days, ms);
    std::string out;
    if (withDate)
        AppendDate(out, days);
    if (withDate && withTime)
        out += ' ';
    if (withTime)
        AppendTime(out, ms);
    return out;
}

} // namespace

std::string DateToStr(TDateTime value)
{
    return DateTimeText(value, true, false);
}

std::string TimeToStr(TDateTime value)
{
    return DateTimeText(value, false, true);
}

std::string DateTimeToStr(TDateTime value)
{
    return DateTimeText(value, true, true);
}

bool TryStrToDate(std::string_view text, TDateTime& value)
{
    std::int64_t days = 0;
    // ParseDate accepts a valid front part, so whatever remains in text has to be refused here.
    if (!ParseDate(text, days) || !text.empty())
        return false;
    value = JoinDateTime(days, 0);
    return true;
}

bool TryStrToTime(std::string_view text, TDateTime& value)
{
    std::int64_t ms = 0;
    if (!ParseTime(text, ms) || !text.empty())
        return false;
    value = JoinDateTime(0, ms);
    return true;
}

bool TryStrToDateTime(std::string_view text, TDateTime& value)
{
    // A date has a '-' after its first character and a time has none. The search starts at 1 so
    // that the minus sign of a year is not taken for a separator.
    if (text.find('-', 1) == std::string_view::npos)
        return TryStrToTime(text, value);
    std::int64_t days = 0, ms = 0;
    // The blank commits to a time: "2024-01-01" is midnight, but "2024-01-01 " with nothing behind
    // the blank fails.
    if (!ParseDate(text, days) || (TakeChar(text, ' ') && !ParseTime(text, ms)) || !text.empty())
        return false;
    value = JoinDateTime(days, ms);
    return true;
}

std::string BinToHex(const void* data, std::size_t size)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(size * 2);
    const auto* p = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        // High half first: byte 175 is 10 * 16 + 15 and becomes "AF".
        out += digits[p[i] >> 4];
        out += digits[p[i] & 15];
    }
    return out;
}

// Appends to out without clearing it, so the result counts only the new bytes. "0AFz" adds the
// byte 10, stops at "Fz" and returns 1.
std::size_t HexToBin(std::string_view hex, std::vector<std::uint8_t>& out)
{
    std::size_t n = 0;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        const int hi = win::HexDigitValue(hex[i]);
        const int lo = win::HexDigitValue(hex[i + 1]);
        if (hi < 0 || lo < 0)
            break;
        out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
        ++n;
    }
    return n;
}

// A path without a slash comes back whole, and one ending in a slash gives an empty name.
std::string ExtractFileName(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// True for regular files only, with symbolic links followed. A directory gives false, and so does
// a path that stat cannot examine.
bool FileExists(const std::string& fileName)
{
    struct stat st {};
    return ::stat(fileName.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace vcl
