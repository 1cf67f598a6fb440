/*
 * Turns received bytes into a checked request. THttpHeadScanner finds where a head ends while its
 * bytes are still arriving, ParseRequestHead takes a complete head apart into a THttpRequestHead,
 * and SplitTarget and MapDocument derive path, query and local file name from a target. Functions
 * that return int give 0 for success or the HTTP status to refuse with; those that return bool
 * leave the status to the caller. Scanner and parser both apply the limits, so the parser does not
 * depend on a scan having been made.
 */
#include "platform/ics/HttpRequestParser.h"

#include <limits>

#include "platform/win/Paths.h"
#include "platform/win/Strings.h"

namespace ics {

namespace {

// The ninth blank line in a row before a request line is refused with 400.
constexpr int kMaxLeadingEmptyLines = 8;

using win::AsciiUpper;
using win::SameText;

bool IsTokenChar(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return true;
    // Setting bit 0x20 folds upper case onto lower case. The neighbours stay out: '@' becomes '`',
    // just below 'a', and '[' becomes '{', just above 'z'.
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z')
        return true;
    switch (c) {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '*':
    case '+':
    case '-':
    case '.':
    case '^':
    case '_':
    case '`':
    case '|':
    case '~': return true;
    default: return false;
    }
}

bool IsToken(std::string_view s)
{
    if (s.empty())
        return false;
    for (unsigned char c : s)
        if (!IsTokenChar(c))
            return false;
    return true;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Strips blanks and tabs only, so a stray CR or other control byte stays in the value for
// IsFieldValue to refuse.
std::string_view TrimOws(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// A field value may hold blanks, tabs and bytes from 0x21 up, except DEL.
bool IsFieldValue(std::string_view v)
{
    for (unsigned char c : v)
        if ((c < 0x20 && c != '\t') || c == 0x7F)
            return false;
    return true;
}

// Digits only; values beyond int64 saturate (they are refused as too large, not as malformed).
bool ParseLength(std::string_view v, std::int64_t& out)
{
    if (v.empty())
        return false;
    std::int64_t n = 0;
    for (char c : v) {
        if (!IsDigit(c))
            return false;
        int d = c - '0';
        // Tests before multiplying, so n * 10 + d cannot overflow. Once n is at the maximum, each
        // further digit lands here again and keeps it there, while a later non-digit still makes
        // the value malformed.
        if (n > (std::numeric_limits<std::int64_t>::max() - d) / 10)
            n = std::numeric_limits<std::int64_t>::max();
        else
            n = n * 10 + d;
    }
    out = n;
    return true;
}

// "01" gives "1"; "0" and "00" give an empty view, which CheckVersion reads as zero.
std::string_view WithoutLeadingZeros(std::string_view digits)
{
    const std::size_t first = digits.find_first_not_of('0');
    return first == std::string_view::npos ? std::string_view() : digits.substr(first);
}

// 0 for the two versions served, 505 for another well-formed HTTP version, 400 otherwise. A later
// minor version of HTTP/1 is served as the 1.1 it is compatible with, and becomes "HTTP/1.1".
int CheckVersion(std::string& version)
{
    for (char& c : version)
        c = AsciiUpper(c);
    if (version == "HTTP/1.1" || version == "HTTP/1.0")
        return 0;
    std::string_view v = version;
    if (v.substr(0, 5) != "HTTP/" || v.size() == 5)
        return 400;
    v.remove_prefix(5);
    std::size_t dot = v.find('.');
    std::string_view major = v.substr(0, dot);
    // "HTTP/1" without a dot counts as minor version 0.
    std::string_view minor = dot == std::string_view::npos ? std::string_view("0") : v.substr(dot + 1);
    if (major.empty() || minor.empty())
        return 400;
    for (char c : major)
        if (!IsDigit(c))
            return 400;
    for (char c : minor)
        if (!IsDigit(c))
            return 400;
    if (WithoutLeadingZeros(major) != "1")
        return 505;
    // "HTTP/1.2" becomes "HTTP/1.1" and "HTTP/1.00" becomes "HTTP/1.0", so later code has just two
    // spellings to compare with.
    version.assign(WithoutLeadingZeros(minor).empty() ? "HTTP/1.0" : "HTTP/1.1");
    return 0;
}

// An absolute-form target ("http://host:port/path?query", as a proxy is sent it): its authority,
// and its path and query, the origin form. False for any other target, and for an authority that
// is empty or carries user information.
bool SplitAbsoluteForm(std::string_view target, std::string_view& authority, std::string_view& origin)
{
    const std::size_t sep = target.find("://");
    if (sep == std::string_view::npos)
        return false;
    const std::string_view scheme = target.substr(0, sep);
    if (!SameText(scheme, "http") && !SameText(scheme, "https"))
        return false;
    const std::string_view rest = target.substr(sep + 3);
    const std::size_t end = rest.find_first_of("/?");
    authority = rest.substr(0, end);
    origin = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    return !authority.empty() && authority.find('@') == std::string_view::npos;
}

// authority: the host of an absolute-form target, empty for the origin form.
int ParseRequestLine(std::string_view line, THttpRequestHead& out, std::string_view& authority)
{
    std::size_t sp1 = line.find(' ');
    if (sp1 == std::string_view::npos)
        return 400;
    std::string_view method = line.substr(0, sp1);
    std::string_view rest = line.substr(sp1 + 1);
    std::size_t sp2 = rest.find(' ');
    std::string_view target = rest.substr(0, sp2);
    if (!IsToken(method) || target.empty())
        return 400;
    out.Method.assign(method);
    for (char& c : out.Method)
        c = AsciiUpper(c);
    out.URI.assign(target);
    if (sp2 == std::string_view::npos) {
        out.Version.assign("HTTP/1.0"); // a request line without a version is taken as 1.0
    } else {
        std::string_view version = rest.substr(sp2 + 1);
        if (version.empty() || version.find(' ') != std::string_view::npos)
            return 400;
        out.Version.assign(version);
        // The version is judged before the bytes of the target, so a bad target sent with HTTP/2.0
        // gets 505, not 400.
        if (int status = CheckVersion(out.Version))
            return status;
    }
    for (unsigned char c : target)
        if (c <= 0x20 || c == 0x7F)
            return 400;
    // An empty authority tells ParseRequestHead that a Host header, if there is one, decides the
    // host.
    authority = {};
    if (target.front() == '/')
        return 0;
    std::string_view origin;
    if (!SplitAbsoluteForm(target, authority, origin))
        return 400;
    out.URI.assign(origin.empty() || origin.front() == '?' ? "/" : "").append(origin);
    return 0;
}

// In a bracketed IPv6 address the colons belong to the host, so the search starts at the ']':
// "[::1]:8080" gives "[::1]" and "8080". Without a port HostPort is left empty.
void SplitHost(std::string_view value, THttpRequestHead& out)
{
    std::size_t colon;
    if (!value.empty() && value.front() == '[') {
        std::size_t close = value.find(']');
        colon = close == std::string_view::npos ? std::string_view::npos : value.find(':', close);
    } else {
        colon = value.find(':');
    }
    out.HostName.assign(value.substr(0, colon));
    if (colon == std::string_view::npos)
        out.HostPort.clear();
    else
        out.HostPort.assign(value.substr(colon + 1));
}

// The host of an absolute-form target counts, not a Host header's; the header lines say so too.
// A Host line it adds counts against the line limit as a received one does (431 past it).
int TakeTargetHost(std::string_view authority, const THttpLimits& limits, THttpRequestHead& out)
{
    out.HasHost = true;
    SplitHost(authority, out);
    for (std::size_t i = 0; i < out.LineCount; ++i) {
        const std::string& line = out.Lines[i];
        if (SameText(std::string_view(line).substr(0, line.find(':')), "Host")) {
            // The first match is enough, because ParseHeaderLine refuses a second Host line.
            out.Lines[i].assign("Host: ").append(authority);
            return 0;
        }
    }
    if (out.LineCount >= limits.MaxHeaderLines)
        return 431;
    out.AddLine("Host: ");
    out.Lines[out.LineCount - 1].append(authority);
    return 0;
}

// What the header lines say about body and connection, collected first and judged by
// ParseRequestHead at the end, since the lines may come in any order.
struct TFraming {
    bool HasLength = false;
    bool HasTransferEncoding = false;
    bool Chunked = false;
    bool Close = false;
    bool KeepAlive = false;
};

// Keeps the line as received in out.Lines and also extracts the headers the server acts on. Other
// names are stored without further meaning.
int ParseHeaderLine(std::string_view line, THttpRequestHead& out, TFraming& framing)
{
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return 400;
    std::string_view name = line.substr(0, colon);
    std::string_view value = TrimOws(line.substr(colon + 1));
    // A blank before the colon or at the start of a line (an obsolete folded line) is refused:
    // neither is a token, and both let two parsers disagree about the header.
    if (!IsToken(name) || !IsFieldValue(value))
        return 400;
    out.AddLine(line);
    if (SameText(name, "Content-Length")) {
        std::int64_t n;
        if (!ParseLength(value, n))
            return 400;
        // A repeated Content-Length is accepted when the numbers agree, so "5" and "05" pass
        // together; "5" and "6" would leave the end of the body open to two readings.
        if (framing.HasLength && n != out.ContentLength)
            return 400;
        framing.HasLength = true;
        out.ContentLength = n;
    } else if (SameText(name, "Transfer-Encoding")) {
        framing.HasTransferEncoding = true;
        framing.Chunked = HasToken(value, "chunked");
    } else if (SameText(name, "Host")) {
        if (out.HasHost)
            return 400;
        out.HasHost = true;
        SplitHost(value, out);
    } else if (SameText(name, "Content-Type")) {
        // The first non-empty Content-Type counts; later ones remain only in the header lines.
        if (out.ContentType.empty())
            out.ContentType.assign(value);
    } else if (SameText(name, "Connection")) {
        // Connection may appear on several lines, so the flags accumulate and a later line cannot
        // take back an earlier "close".
        framing.Close = framing.Close || HasToken(value, "close");
        framing.KeepAlive = framing.KeepAlive || HasToken(value, "keep-alive");
    } else if (SameText(name, "Expect")) {
        out.ExpectContinue = SameText(value, "100-continue");
    }
    return 0;
}

// Next line of a complete head: without its LF and one CR before it.
std::string_view NextLine(std::string_view& head)
{
    // Returns an empty view both for a blank line and once head is used up, so a loop over lines
    // also ends when the final blank line is absent.
    std::size_t nl = head.find('\n');
    std::string_view line = head.substr(0, nl);
    head.remove_prefix(nl == std::string_view::npos ? head.size() : nl + 1);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

// NextLine has removed the CR of the line end, so one found here stands inside the line.
bool HasBadControl(std::string_view line)
{
    return line.find('\r') != std::string_view::npos || line.find('\0') != std::string_view::npos;
}

} // namespace

// Overwrites a string left from an earlier request when there is one, and grows the vector only
// past its longest use so far. LineCount, not Lines.size(), is the number of valid lines.
void THttpRequestHead::AddLine(std::string_view line)
{
    if (LineCount == Lines.size())
        Lines.emplace_back();
    Lines[LineCount++].assign(line);
}

// Lines keeps its strings for AddLine to reuse; only LineCount goes back to 0.
void THttpRequestHead::Clear()
{
    Method.clear();
    URI.clear();
    Version.clear();
    LineCount = 0;
    ContentLength = 0;
    ContentType.clear();
    HasHost = false;
    HostName.clear();
    HostPort.clear();
    KeepAlive = false;
    ExpectContinue = false;
}

void THttpHeadScanner::Reset()
{
    *this = THttpHeadScanner();
}

// Call it again with the same buffer start as more bytes arrive: the members are offsets into buf,
// so dropping or moving bytes in front requires Reset. FPos marks how far the search for LF has
// come, which spares rescanning a head that trickles in. An error is final until Reset.
THttpHeadScanner::TResult THttpHeadScanner::Scan(std::string_view buf, const THttpLimits& limits)
{
    if (FStatus)
        return TResult::Error;
    for (;;) {
        std::size_t nl = buf.find('\n', FPos);
        if (!FRequestLineDone) {
            if (nl == std::string_view::npos) {
                FPos = buf.size();
                // CRs alone do not count as a started request, as they may belong to a blank line
                // before it.
                FStarted = FStarted || buf.find_first_not_of("\r", FLineStart) != std::string_view::npos;
                // One byte above the limit may be the CR of a line whose LF has yet to come: with
                // a limit of 100, 101 waiting bytes pass and 102 give 414.
                if (buf.size() - FLineStart > limits.MaxRequestLine + 1) {
                    FStatus = 414;
                    return TResult::Error;
                }
                return TResult::NeedMore;
            }
            std::size_t len = nl - FLineStart;
            if (len > 0 && buf[nl - 1] == '\r')
                --len;
            if (len == 0) {
                // Blank lines before a request line are tolerated (a client may end a body with one).
                if (++FLeadingEmpty > kMaxLeadingEmptyLines) {
                    FStatus = 400;
                    return TResult::Error;
                }
                FLineStart = FPos = nl + 1;
                continue;
            }
            if (len > limits.MaxRequestLine) {
                FStatus = 414;
                return TResult::Error;
            }
            FStarted = true;
            FRequestLineDone = true;
            // The head begins at the request line, so blank lines skipped before it do not count
            // towards MaxHeadSize.
            FHeadBegin = FLineStart;
            FLineStart = FPos = nl + 1;
            continue;
        }
        if (nl == std::string_view::npos) {
            FPos = buf.size();
            if (buf.size() - FHeadBegin > limits.MaxHeadSize) {
                FStatus = 431;
                return TResult::Error;
            }
            return TResult::NeedMore;
        }
        // The size includes the line ends up to this LF. Checking here as well holds a head that
        // arrives in one piece to the same limit as one that comes in parts.
        if (nl + 1 - FHeadBegin > limits.MaxHeadSize) {
            FStatus = 431;
            return TResult::Error;
        }
        std::size_t len = nl - FLineStart;
        if (len > 0 && buf[nl - 1] == '\r')
            --len;
        if (len == 0) {
            // One past the LF of the blank line, where a body or the next request begins.
            FHeadEnd = nl + 1;
            return TResult::Complete;
        }
        if (++FLines > limits.MaxHeaderLines) {
            FStatus = 431;
            return TResult::Error;
        }
        FLineStart = FPos = nl + 1;
    }
}

// Fills out from a complete head and returns 0, or the status to refuse with. After a refusal out
// holds whatever was parsed up to that point.
int ParseRequestHead(std::string_view head, const THttpLimits& limits, THttpRequestHead& out)
{
    out.Clear();
    std::string_view line = NextLine(head);
    // Skips leading blank lines as the scanner does. If nothing else is there, line stays empty
    // and ParseRequestLine answers 400.
    while (line.empty() && !head.empty())
        line = NextLine(head);
    if (line.size() > limits.MaxRequestLine)
        return 414;
    if (HasBadControl(line))
        return 400;
    std::string_view authority;
    if (int status = ParseRequestLine(line, out, authority))
        return status;
    TFraming framing;
    for (line = NextLine(head); !line.empty(); line = NextLine(head)) {
        if (out.LineCount >= limits.MaxHeaderLines)
            return 431;
        if (HasBadControl(line))
            return 400;
        if (int status = ParseHeaderLine(line, out, framing))
            return status;
    }
    if (framing.HasTransferEncoding) {
        // Bodies are framed by Content-Length only; both headers together would let a proxy in
        // front and this server disagree about where the request ends.
        if (framing.HasLength || !framing.Chunked)
            return 400;
        // Chunked alone is well formed but not served, so the client is told to send a length.
        return 411;
    }
    if (out.ContentLength > limits.MaxBodySize)
        return 413;
    // Has to follow the header loop: it replaces the host a Host line gave, and setting HasHost
    // any earlier would make that line look like a duplicate.
    if (!authority.empty())
        if (int status = TakeTargetHost(authority, limits, out))
            return status;
    // HTTP/1.1 stays open unless told to close, HTTP/1.0 closes unless asked to keep alive, and
    // "close" wins when both tokens are present.
    out.KeepAlive = out.Version == "HTTP/1.1" ? !framing.Close : (framing.KeepAlive && !framing.Close);
    return 0;
}

// Splits at the first '?' only: "/a?b?c" gives path "/a" and params "b?c". Nothing is decoded, and
// a refused target leaves path and params untouched.
bool SplitTarget(std::string_view uri, std::string& path, std::string& params)
{
    if (uri.empty() || uri.front() != '/')
        return false;
    for (unsigned char c : uri)
        if (c <= 0x20 || c == 0x7F)
            return false;
    std::size_t q = uri.find('?');
    path.assign(uri.substr(0, q));
    if (q == std::string_view::npos)
        params.clear();
    else
        params.assign(uri.substr(q + 1));
    return true;
}

// Decodes once, so "%2541" becomes "%41" and not "A"; '+' stays a plus. On false, out holds the
// part decoded so far.
bool DecodeUrlPath(std::string_view path, std::string& out)
{
    out.clear();
    for (std::size_t i = 0; i < path.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(path[i]);
        if (c == '%') {
            // Both digits must lie inside the path: in "/%4" the '%' is at 1 and 1 + 2 reaches the
            // size 3, so it is refused.
            if (i + 2 >= path.size())
                return false;
            int hi = win::HexDigitValue(path[i + 1]);
            int lo = win::HexDigitValue(path[i + 2]);
            if (hi < 0 || lo < 0)
                return false;
            c = static_cast<unsigned char>(hi * 16 + lo);
            i += 2;
        }
        // Tested after decoding, so "%00" and "%0A" are refused just like the raw bytes.
        if (c < 0x20 || c == 0x7F)
            return false;
        out.push_back(static_cast<char>(c));
    }
    return true;
}

// Decoding comes before FullPathName, so dots written as "%2e" are seen as dots when the path is
// normalised. No separator is added between docDir and the path, which brings its own leading '/'.
// On false, document may hold a partly decoded path; scratch is working storage the caller can
// reuse.
bool MapDocument(std::string_view docDir, std::string_view urlPath, std::string& document, std::string& scratch)
{
    if (!DecodeUrlPath(urlPath, document))
        return false;
    scratch.assign(docDir);
    scratch.append(document);
    win::FullPathName(scratch, document);
    return true;
}

// Compares whole elements of a comma-separated list, ignoring case: "keep-alive, Close" holds
// "close", but "closed" does not. Empty elements are passed over.
bool HasToken(std::string_view value, std::string_view token)
{
    while (!value.empty()) {
        std::size_t comma = value.find(',');
        if (SameText(TrimOws(value.substr(0, comma)), token))
            return true;
        if (comma == std::string_view::npos)
            break;
        value.remove_prefix(comma + 1);
    }
    return false;
}

} // namespace ics
