// One request's road: request start, document mapping, PHP or static reply, error pages.
#include "platform/ics/DirectoryListing.h"
#include "platform/vcl/Dialogs.h"
#include "platform/win/Strings.h"
#include "platform/win/System.h"
#include "velmora/server/DocumentPaths.h"
#include "velmora/server/ErrorPages.h"
#include "velmora/server/Mainform.h"
#include "velmora/server/RequestMod.h"
#include "velmora/server/StaticFiles.h"

namespace velmora {

using namespace vcl;

namespace {

// A script run refused while the engine shuts down is answered as unavailable, not as a page.
class EServiceUnavailable : public std::runtime_error {
public:
    EServiceUnavailable() : std::runtime_error("The PHP engine is shutting down") {}
};

ErrorReply UnavailablePage(std::string_view version)
{
    ErrorReply r;
    r.Body = "<html><title>503 Service Unavailable</title><body><h1>503 Service Unavailable</h1>The server is "
             "stopping.<p></body></html>";
    r.Header = std::string(version == "HTTP/1.0" ? "HTTP/1.0" : "HTTP/1.1") +
               " 503 Service Unavailable\r\nContent-Type: text/html\r\nContent-Length: " +
               std::to_string(r.Body.size()) + "\r\n";
    return r;
}

bool IsFramingHeader(std::string_view line)
{
    const std::string name = win::LowerCase(win::Trim(line.substr(0, line.find(':'))));
    return name == "content-length" || name == "transfer-encoding";
}

} // namespace

RequestInfo TfrmMain::DescribeRequest(const ics::THttpConnection& c) const
{
    RequestInfo r;
    r.Method = c.Method();
    r.URI = c.URI();
    r.Path = c.Path();
    r.Params = c.Params();
    r.Version = c.Version();
    r.Document = c.Document();
    r.ContentType = c.RequestContentType();
    r.HostName = c.RequestHostName();
    r.HeaderLines.assign(c.RequestHeader().begin(), c.RequestHeader().end());
    r.PeerAddr = c.GetPeerAddr();
    r.PeerPort = StrToIntDef(c.GetPeerPort(), 0);
    return r;
}

ServerInfo TfrmMain::DescribeServer() const
{
    return {httpServer.Addr(), httpServer.Port(), FRootFolder, FDefaultDocs, ServerSoftwareName, FModuleSignature};
}

void TfrmMain::httpServerBeforeProcessRequest(ics::THttpConnection& Client)
{
    phpEngine.RegisterGlobals = true;
    FUniqueId = MakeUniqueId(FRequestCount);
    FOriginalDocument = TrimControls(CollapseDoubleSeparators(Client.Document()));
    FScratchpad.fill(std::string());
    RunRequestModScript(Client);
}

void TfrmMain::httpServerGetDocument(ics::THttpConnection& Client, ics::THttpGetFlag& Flags)
{
    php.RequestType = phppack::prtGet;
    HandleDocumentRequest(Client, false, Flags);
}

void TfrmMain::httpServerHeadDocument(ics::THttpConnection& Client, ics::THttpGetFlag& Flags)
{
    php.RequestType = phppack::prtGet;
    HandleDocumentRequest(Client, true, Flags);
}

void TfrmMain::httpServerPostDocument(ics::THttpConnection& Client, ics::THttpGetFlag& Flags)
{
    php.RequestType = phppack::prtPost;
    auto& c = static_cast<TMyHttpConnection&>(Client);
    if (Client.RequestContentLength() <= 0) {
        c.FPostBody.clear();
        Client.PostedDataReceived();
        HandleDocumentRequest(Client, false, Flags);
        return;
    }
    c.FPostBody.resize(static_cast<std::size_t>(Client.RequestContentLength()));
    c.FReceived = 0;
    Flags = ics::hgAcceptData;
}

void TfrmMain::httpServerPostedData(ics::THttpConnection& Client, int)
{
    auto& c = static_cast<TMyHttpConnection&>(Client);
    const std::int64_t length = Client.RequestContentLength();
    const std::int64_t remaining = length - c.FReceived;
    if (remaining > 0) {
        const int n = Client.Receive(c.FPostBody.data() + c.FReceived,
                                     static_cast<int>(std::min<std::int64_t>(remaining, 1 << 30)));
        if (n > 0)
            c.FReceived += n;
    }
    if (c.FReceived < length)
        return;
    Client.PostedDataReceived();
    php.Tag = reinterpret_cast<std::intptr_t>(&c);
    ics::THttpGetFlag flags = ics::hgWillSendMySelf;
    if (HandleDocumentRequest(Client, false, flags))
        Client.Answer404();
    php.Tag = 0;
    c.FPostBody.clear();
    c.FReceived = 0;
}

void TfrmMain::phpReadPost(std::string& Stream)
{
    if (php.Tag == 0)
        return;
    auto* c = reinterpret_cast<TMyHttpConnection*>(php.Tag);
    Stream.swap(c->FPostBody);
}

bool TfrmMain::HandleDocumentRequest(ics::THttpConnection& Client, bool IsHead, ics::THttpGetFlag& Flags)
{
    const std::string d = CollapseDoubleSeparators(Client.Document());
    if (LetServerHandleDirectory(d, FDefaultDocs))
        return true;
    Flags = ics::hgWillSendMySelf;
    std::string header, body;
    try {
        const std::string file = MapRequestToFile(Client.Document(), FRootFolder, FDefaultDocs);
        if (file.empty())
            throw FileNotFoundException(Client.Path());
        if (win::LowerCase(ExtractFileExt(file)) == ".php") {
            const RequestInfo request = DescribeRequest(Client);
            SetupCgiVariables(php.Variables(), request, DescribeServer(), php.RequestType == phppack::prtPost,
                              FUniqueId, FScratchpad);
            php.ContentType = request.ContentType;
            php.QueryString = request.Params;
            RunPhpScript(file, body, header);
        } else {
            StaticReply r = ServeStaticFile(file, ServerSoftwareName, FModuleSignature);
            header = std::move(r.Header);
            body = std::move(r.Body);
        }
        header = NormalizeHeaderEnd(header + FExtraReplyHeaders);
        FExtraReplyHeaders.clear();
    } catch (const FileNotFoundException& e) {
        ErrorReply r = NotFoundPage(Client.Version(), e.UrlPath());
        header = std::move(r.Header);
        body = std::move(r.Body);
    } catch (const EServiceUnavailable&) {
        ErrorReply r = UnavailablePage(Client.Version());
        header = std::move(r.Header);
        body = std::move(r.Body);
    } catch (const std::exception& e) {
        ErrorReply r = ServerErrorPage(Client.Version(), e.what());
        header = std::move(r.Header);
        body = std::move(r.Body);
    } catch (...) {
        ErrorReply r = UnknownErrorPage(Client.Version());
        header = std::move(r.Header);
        body = std::move(r.Body);
    }
    std::string& out = Client.DocStream();
    out.clear();
    out.append(header).append("\r\n");
    if (!IsHead)
        out.append(body);
    Client.SendStream();
    UpdateRequestCount();
    return false;
}

void TfrmMain::RunPhpScript(const std::string& file, std::string& body, std::string& header)
{
    php.FileName = file;
    body = php.Execute();
    if (php.RunResult() == phppack::TPHPRunResult::Refused)
        throw EServiceUnavailable();
    // A reply always starts with a status line, and its length is ours alone.
    header = php.StatusLine().empty() ? "HTTP/1.1 " + std::to_string(php.StatusCode()) + " " +
                                            ics::ReasonPhrase(php.StatusCode())
                                      : php.StatusLine();
    header += "\r\n";
    for (const std::string& line : php.Headers()) {
        if (IsFramingHeader(line) || line.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
            continue;
        header.append(line).append("\r\n");
    }
    header += "Content-Length: " + std::to_string(body.size()) + "\r\n";
}

void TfrmMain::ReportRequestModProblem(const std::string& message)
{
    // Never a modal box here: a client could hold the window and re-enter the handler.
    MessageBox(Handle(),
               "The following error has occurred while processing Velmora Request Mod.\nException message:\n" + message,
               Application->Title(), MB_OK | MB_ICONSTOP | MB_NONMODAL);
}

void TfrmMain::RunRequestModScript(ics::THttpConnection& Client)
{
    FModuleSignature.clear();
    FExtraReplyHeaders.clear();
    const std::string script = FProgramFolder + std::string(RequestModScriptName);
    if (!IsRegularFile(script))
        return;
    const std::string defaultLog = FProgramFolder + std::string(RequestModLogName);
    try {
        const RequestInfo request = DescribeRequest(Client);
        const std::string doc = ResolveDocumentPath(TrimControls(CollapseDoubleSeparators(Client.Document())), FDefaultDocs);
        RequestModVariables(php.Variables(), request, DescribeServer(), request.Method == "POST", doc,
                            edDefaultFileName->Text(), FUniqueId, FScratchpad, defaultLog);
        php.FileName = script;
        php.RequestType = phppack::prtGet;
        php.QueryString = request.Params;
        php.ContentType.clear();
        php.ReadBack = phppack::rbGlobals;
        const std::string output = php.Execute();
        php.ReadBack = phppack::rbNone;
        RequestModResult r = ReadRequestModResult(php.Variables(), FScratchpad, Client.URI(), defaultLog);
        if (r.RequestURI != Client.URI() && !Client.SetURI(r.RequestURI))
            r.Refused.push_back("RequestURI: " + r.RequestURI);
        Client.SetRequestHeader(r.RequestHeaders);
        FUniqueId = r.UniqueID;
        FModuleSignature = r.ModuleSignature;
        FExtraReplyHeaders = r.ExtraReplyHeaders;
        if (!r.Refused.empty()) {
            std::string list;
            for (const std::string& line : r.Refused)
                list += "\n" + line;
            ReportRequestModProblem("Refused values that would change the reply's framing:" + list);
        }
        if (r.Log && !output.empty())
            AppendRequestModLog(r.LogFileName, output);
    } catch (const std::exception& e) {
        php.ReadBack = phppack::rbNone;
        ReportRequestModProblem(e.what());
    }
}

} // namespace velmora
