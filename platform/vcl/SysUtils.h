#pragma once
// The class library's exception classes and the conversions the programs use. Numbers are
// converted without the process locale, so files read the same everywhere.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vcl {

// The general exception: a message and a help context.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message, int helpContext = 0)
        : std::runtime_error(message), FHelpContext(helpContext)
    {
    }
    std::string Message() const { return what(); }
    int HelpContext() const { return FHelpContext; }

private:
    int FHelpContext;
};

#define VCL_EXCEPTION_CLASS(Name, Base)                                                                                \
    class Name : public Base {                                                                                         \
    public:                                                                                                            \
        using Base::Base;                                                                                              \
    };

VCL_EXCEPTION_CLASS(EConvertError, Exception)
VCL_EXCEPTION_CLASS(EStreamError, Exception)
VCL_EXCEPTION_CLASS(EFileStreamError, EStreamError)
VCL_EXCEPTION_CLASS(EFCreateError, EFileStreamError)
VCL_EXCEPTION_CLASS(EFOpenError, EFileStreamError)
VCL_EXCEPTION_CLASS(EFilerError, EStreamError)
VCL_EXCEPTION_CLASS(EReadError, EFilerError)
VCL_EXCEPTION_CLASS(EWriteError, EFilerError)
VCL_EXCEPTION_CLASS(EClassNotFound, EFilerError)
VCL_EXCEPTION_CLASS(EPropertyError, Exception)
VCL_EXCEPTION_CLASS(EPropertyConvertError, Exception)
VCL_EXCEPTION_CLASS(EListError, Exception)
VCL_EXCEPTION_CLASS(EStringListError, Exception)
VCL_EXCEPTION_CLASS(EIniFileException, Exception)
VCL_EXCEPTION_CLASS(ERegistryException, Exception)

#undef VCL_EXCEPTION_CLASS

std::string IntToStr(std::int64_t value);
// Decimal, or hexadecimal after "$", "0x" or "0X"; an optional sign; no blanks. False when the
// whole text is not such a number or it does not fit.
bool TryStrToInt64(std::string_view text, std::int64_t& value);
bool TryStrToInt(std::string_view text, int& value);
// Raises EConvertError ("'x' is not a valid integer value") when the text is no number.
std::int64_t StrToInt64(std::string_view text);
int StrToIntDef(std::string_view text, int defaultValue);

// The shortest text that reads back as the same double; '.' as the decimal separator.
std::string FloatToStr(double value);
// Accepts '.' or ',' as the decimal separator and an exponent; the whole text must be the number.
bool TryStrToFloat(std::string_view text, double& value);
double StrToFloat(std::string_view text);

// A date and time as the class library counts it: days since 30 December 1899 (negative before),
// the time of day as the fraction's size.
using TDateTime = double;

// Locale-independent texts: "2024-01-01", "13:05:09" (".250" when there are milliseconds), and
// both with a blank between them.
std::string DateToStr(TDateTime value);
std::string TimeToStr(TDateTime value);
std::string DateTimeToStr(TDateTime value);
// The texts above; a date-time text also without its time or its date. False for any other text,
// a date that is not on the calendar or a time past 23:59:59.999.
bool TryStrToDate(std::string_view text, TDateTime& value);
bool TryStrToTime(std::string_view text, TDateTime& value);
bool TryStrToDateTime(std::string_view text, TDateTime& value);

// Two upper-case hexadecimal digits per byte.
std::string BinToHex(const void* data, std::size_t size);
// Each pair of hexadecimal digits (either case) becomes a byte; stops at the first pair that is
// not hexadecimal or a lone last digit. Returns the number of bytes decoded.
std::size_t HexToBin(std::string_view hex, std::vector<std::uint8_t>& out);

// The name part of a path (everything after the last '/').
std::string ExtractFileName(const std::string& path);
bool FileExists(const std::string& fileName);

} // namespace vcl
