#include "platform/vcl/SysUtils.h"

#include "platform/win/Strings.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <sys/stat.h>

namespace vcl {

std::string IntToStr(std::int64_t value)
{
    return std::to_string(value);
}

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
    if (text.empty() || text[0] == '-' || text[0] == '+')
        return false;
    std::uint64_t magnitude = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    if (ec != std::errc() || end != text.data() + text.size())
        return false;
    const auto limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (negative) {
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

bool TryStrToFloat(std::string_view text, double& value)
{
    std::string s(text);
    for (char& c : s)
        if (c == ',')
            c = '.';
    const char* b = s.data();
    if (!s.empty() && s[0] == '+')
        ++b;
    const auto [end, ec] = std::from_chars(b, s.data() + s.size(), value, std::chars_format::general);
    return !s.empty() && ec == std::errc() && end == s.data() + s.size() && std::isfinite(value);
}

double StrToFloat(std::string_view text)
{
    double v = 0;
    if (!TryStrToFloat(text, v))
        throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
    return v;
}

std::string BinToHex(const void* data, std::size_t size)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(size * 2);
    const auto* p = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        out += digits[p[i] >> 4];
        out += digits[p[i] & 15];
    }
    return out;
}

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

std::string ExtractFileName(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool FileExists(const std::string& fileName)
{
    struct stat st {};
    return ::stat(fileName.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace vcl
