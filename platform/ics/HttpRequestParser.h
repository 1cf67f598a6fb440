#pragma once
// The HTTP/1.1 request head parser and the target-to-document mapping: plain C++, no sockets and no
// Qt, so that the fuzzer can link it alone. Every input is bounded by THttpLimits; every refusal is an
// HTTP status code that the connection answers before closing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ics {

struct THttpLimits {
    std::size_t MaxRequestLine = 8192;    // bytes of the request line without its line end (414)
    std::size_t MaxHeadSize = 65536;      // request line, header lines and the empty line (431)
    std::size_t MaxHeaderLines = 100;     // (431)
    std::int64_t MaxBodySize = 104857600; // largest Content-Length accepted (413)
    int MaxConnections = 256;             // open connections; the longest idle one gives way
    int IdleTimeoutMs = 10000;            // no byte in or out while a request or its body is awaited
    int HeadTimeoutMs = 10000;            // from the first byte of a head to its empty line (408)
    // A body's time runs from the end of its head: BodyTimeoutMs, and one more second for every
    // MinBodyRate bytes that have arrived, so a client must keep up that rate (408 otherwise).
    int BodyTimeoutMs = 10000;
    std::int64_t MinBodyRate = 65536; // bytes per second
    // At the connection limit a body that has been silent this long gives way before idle clients.
    int BodySilentMs = 1000;
    // A connection this new has not had the time to send its head: it gives way last.
    int NewConnectionGraceMs = 1000;
};

// The items of one parsed request head. The strings are reused from request to request, so a
// connection in steady state parses without allocating.
struct THttpRequestHead {
    std::string Method;             // upper-cased
    std::string URI;                // the raw target in origin form (an absolute-form target's path and query)
    std::string Version;            // "HTTP/1.0" or "HTTP/1.1" (also for a later HTTP/1 minor version)
    std::vector<std::string> Lines; // header lines as received; the first LineCount are valid
    std::size_t LineCount = 0;
    std::int64_t ContentLength = 0; // 0 without the header
    std::string ContentType;
    bool HasHost = false; // a Host header, or an absolute-form target, whose host counts instead
    std::string HostName;
    std::string HostPort; // empty when the Host value has no port
    bool KeepAlive = false;
    bool ExpectContinue = false;

    void AddLine(std::string_view line);
    void Clear();
};

// Finds the end of a request head in the bytes received so far, without rescanning what it has
// already seen, and refuses a head that outgrows the limits before it is complete.
class THttpHeadScanner {
public:
    enum class TResult { NeedMore, Complete, Error };

    // buf holds every unconsumed byte, starting where the previous request ended. On Complete the
    // head is buf[HeadBegin(), HeadEnd()) and HeadEnd() bytes are consumed; on Error, Status().
    TResult Scan(std::string_view buf, const THttpLimits& limits);
    void Reset();

    std::size_t HeadBegin() const { return FHeadBegin; }
    std::size_t HeadEnd() const { return FHeadEnd; }
    int Status() const { return FStatus; }
    // True once any byte of a request line (not only blank lines before it) has arrived.
    bool Started() const { return FStarted; }

private:
    std::size_t FPos = 0;       // where the search for the next line end resumes
    std::size_t FLineStart = 0; // start of the line being read
    std::size_t FHeadBegin = 0;
    std::size_t FHeadEnd = 0;
    std::size_t FLines = 0;
    int FLeadingEmpty = 0;
    bool FRequestLineDone = false;
    bool FStarted = false;
    int FStatus = 0;
};

// Parses a complete head (as found by the scanner). Returns 0, or the status to answer with:
// 400 malformed, 411 a transfer coding instead of a length, 413 a body over the limit,
// 414 request line too long, 431 too many or too long header lines, 505 an HTTP version other than 1.x.
int ParseRequestHead(std::string_view head, const THttpLimits& limits, THttpRequestHead& out);

// Splits an origin-form target at its first '?'. False when the target does not start with '/'
// or holds a blank, a control byte or DEL.
bool SplitTarget(std::string_view uri, std::string& path, std::string& params);

// Percent-decodes a URL path ('+' stays a plus). False on a malformed escape or when the decoded
// path holds NUL, another control byte or DEL.
bool DecodeUrlPath(std::string_view path, std::string& out);

// The local document for a URL path: docDir (absolute, ending in "/") joined with the decoded path,
// normalised (win::FullPathName). False when the path cannot be decoded safely. scratch is a
// reusable buffer.
bool MapDocument(std::string_view docDir, std::string_view urlPath, std::string& document, std::string& scratch);

// Case-insensitive search for a token in a comma-separated header value ("close", "keep-alive").
bool HasToken(std::string_view value, std::string_view token);

} // namespace ics
