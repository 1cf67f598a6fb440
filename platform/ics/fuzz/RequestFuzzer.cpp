// Feeds arbitrary bytes through the head scanner and parser in uneven pieces, then through the
// target split, decoding and document mapping, and checks what the connection relies on.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/ics/HttpRequestParser.h"
#include "platform/win/Paths.h"

namespace {

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

bool IsStatus(int s)
{
    return s == 400 || s == 411 || s == 413 || s == 414 || s == 431 || s == 505;
}

void CheckDocument(std::string_view urlPath)
{
    static const std::string docDir = "/srv/www/";
    std::string document, scratch;
    if (!ics::MapDocument(docDir, urlPath, document, scratch))
        return;
    Check(!document.empty() && document.front() == '/');
    Check(document.find("//") == std::string::npos);
    Check(document.find("/../") == std::string::npos && document.find("/./") == std::string::npos);
    for (unsigned char c : document)
        Check(c >= 0x20 && c != 0x7F);
    std::string again;
    win::FullPathName(document, again);
    Check(again == document); // normalising is idempotent
}

} // namespace

using namespace ics;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    THttpLimits limits;
    limits.MaxRequestLine = 256;
    limits.MaxHeadSize = 1024;
    limits.MaxHeaderLines = 16;
    limits.MaxBodySize = 1000;

    THttpHeadScanner scanner;
    THttpHeadScanner::TResult r = THttpHeadScanner::TResult::NeedMore;
    // Deliver the bytes in pieces whose sizes come from the data, as a socket would.
    std::size_t fed = 0;
    while (fed < size && r == THttpHeadScanner::TResult::NeedMore) {
        fed = std::min(size, fed + 1 + data[fed] % 64);
        r = scanner.Scan(input.substr(0, fed), limits);
    }
    if (r == THttpHeadScanner::TResult::Error)
        Check(IsStatus(scanner.Status()));
    if (r == THttpHeadScanner::TResult::Complete) {
        Check(scanner.HeadBegin() < scanner.HeadEnd() && scanner.HeadEnd() <= fed);
        Check(scanner.HeadEnd() - scanner.HeadBegin() <= limits.MaxHeadSize);
        THttpRequestHead head;
        int status =
            ParseRequestHead(input.substr(scanner.HeadBegin(), scanner.HeadEnd() - scanner.HeadBegin()), limits, head);
        if (status == 0) {
            Check(head.Version == "HTTP/1.0" || head.Version == "HTTP/1.1");
            Check(head.ContentLength >= 0 && head.ContentLength <= limits.MaxBodySize);
            Check(head.LineCount <= limits.MaxHeaderLines);
            std::string path, params;
            Check(SplitTarget(head.URI, path, params));
            CheckDocument(path);
        } else {
            Check(IsStatus(status));
        }
    }
    // The rewritten target of a request-modification step arrives unchecked.
    std::string path, params;
    if (SplitTarget(input, path, params))
        CheckDocument(path);
    CheckDocument(input);
    return 0;
}
