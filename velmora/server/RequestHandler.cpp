// One request's road: request start, document mapping, PHP or static reply, error pages.
#include "platform/vcl/Dialogs.h"
#include "platform/win/Strings.h"
#include "platform/win/System.h"
#include "velmora/server/DocumentPaths.h"
#include "velmora/server/ErrorPages.h"
#include "velmora/server/Mainform.h"
#include "velmora/server/RequestMod.h"
#include "velmora/server/ServerLog.h"
#include "velmora/server/StaticFiles.h"

namespace velmora {

using namespace vcl;

namespace {

// A script run refused while the engine shuts down is answered as unavailable, not as a page.
class EServiceUnavailable : public std::runtime_error {
public:
    EServiceUnavailable() : std::runtime_error("The PHP engine is shutting down") {}
};

// Upper bound for one Receive and for how far the body grows per event. A post of 200000 bytes
// takes at least four rounds: three of 65536 and a last one of 3392.
constexpr std::int64_t PostChunk = 65536;

bool IsPhpScript(std::string_view path)
{
    return win::LowerCase(ExtractFileExt(path)) == ".php";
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
    r.ContentLength = c.RequestContentLength();
    r.HostName = c.RequestHostName();
    r.HeaderLines = c.RequestHeader();
    r.PeerAddr = c.GetPeerAddr();
    r.PeerPort = StrToIntDef(c.GetPeerPort(), 0);
    return r;
}

ServerInfo TfrmMain::DescribeServer(const TMyHttpConnection& Client) const
{
    return {httpServer.Addr(), httpServer.Port(),  FRootFolder,
            FDefaultDocs,      ServerSoftwareName, Client.FModuleSignature};
}

namespace {

// The server makes every connection a TMyHttpConnection (StartServer sets its client class).
TMyHttpConnection& Connection(ics::THttpConnection& c)
{
    return static_cast<TMyHttpConnection&>(c);
}

} // namespace

void TfrmMain::httpServerBeforeProcessRequest(ics::THttpConnection& Client)
{
    TMyHttpConnection& c = Connection(Client);
    phpEngine.RegisterGlobals = true;
    c.FRequestType = phppack::prtGet;
    c.FUniqueId = MakeUniqueId(FRequestCount);
    c.FOriginalDocument = win::Trim(CollapseDoubleSeparators(Client.Document()));
    c.FScratchpad.fill(std::string());
    RunRequestModScript(c);
}

void TfrmMain::httpServerGetDocument(ics::THttpConnection& Client, ics::THttpGetFlag& Flags)
{
    Connection(Client).FRequestType = phppack::prtGet;
    HandleDocumentRequest(Connection(Client), false, Flags);
}

void TfrmMain::httpServerHeadDocument(ics::THttpConnection& Client, ics::THttpGetFlag& Flags)
{
    Connection(Client).FRequestType = phppack::prtGet;
    HandleDocumentRequest(Connection(Client), true, Flags);
}

void TfrmMain::httpServerPostDocument(ics::THttpConnection& Client, ics::THttpGetFlag& Flags)
{
    TMyHttpConnection& c = Connection(Client);
    c.FRequestType = phppack::prtPost;
    c.FPostBody.Clear();
    if (Client.RequestContentLength() <= 0) {
        Client.PostedDataReceived();
        HandleDocumentRequest(c, false, Flags);
        return;
    }
    Flags = ics::hgAcceptData;
}

void TfrmMain::httpServerPostedData(ics::THttpConnection& Client, int)
{
    TMyHttpConnection& c = Connection(Client);
    ics::TBodyBuffer& body = c.FPostBody;
    const std::int64_t length = Client.RequestContentLength();
    const std::int64_t remaining = length - body.Size();
    if (remaining > 0) {
        // The buffer grows with what arrives, never with what a client only claims to send.
        char chunk[PostChunk];
        const int n = Client.Receive(chunk, static_cast<int>(std::min<std::int64_t>(remaining, PostChunk)));
        if (n > 0)
            body.Append(chunk, static_cast<std::size_t>(n));
    }
    if (body.Size() < length)
        return;
    Client.PostedDataReceived();
    ics::THttpGetFlag flags = ics::hgWillSendMySelf;
    if (HandleDocumentRequest(c, false, flags))
        Client.Answer404();
    body.Clear();
}

void TfrmMain::phpReadPost(std::string& Stream)
{
    if (php.Tag == 0)
        return;
    auto* c = reinterpret_cast<TMyHttpConnection*>(php.Tag);
    c->FPostBody.TakeInto(Stream);
}

bool TfrmMain::HandleDocumentRequest(TMyHttpConnection& Client, bool IsHead, ics::THttpGetFlag& Flags)
{
    std::string file;
    int fd;
    struct stat st {};
    // A script's file is opened by the engine; a static file is opened once, here.
    const bool script = IsPhpScript(Client.Document());
    const TRequestedDocument found =
        FindRequestedDocument(Client.Document(), FRootFolder, FDefaultDocs, !script, file, fd, st);
    if (found == TRequestedDocument::Folder)
        return true;
    Flags = ics::hgWillSendMySelf;
    ics::THttpReply& reply = Client.Reply();
    TStaticFileBody fileBody;
    fileBody.Reset(fd);
    try {
        if (found == TRequestedDocument::Missing)
            throw FileNotFoundException(Client.Path());
        if (IsPhpScript(file)) {
            RunPhpScript(Client, file, reply);
        } else if (fileBody.IsOpen()) {
            ServeOpenStaticFile(file, st, ServerSoftwareName, Client.FModuleSignature, reply, fileBody);
        } else {
            ServeStaticFile(file, ServerSoftwareName, Client.FModuleSignature, reply, fileBody);
        }
        reply.AddLines(Client.FExtraReplyHeaders);
        Client.FExtraReplyHeaders.clear();
    } catch (const FileNotFoundException& e) {
        fileBody.Reset();
        NotFoundPage(reply, Client.Version(), e.UrlPath());
    } catch (const EServiceUnavailable& e) {
        LogLine(Client.Path() + ": " + e.what() + "; answered with 503");
        fileBody.Reset();
        UnavailablePage(reply, Client.Version());
    } catch (const std::exception& e) {
        LogLine(Client.Path() + ": " + e.what() + "; answered with 500");
        fileBody.Reset();
        ServerErrorPage(reply, Client.Version(), e.what());
    } catch (...) {
        LogLine(Client.Path() + ": an unknown exception; answered with 500");
        fileBody.Reset();
        UnknownErrorPage(reply, Client.Version());
    }
    if (fileBody.IsOpen() && !IsHead) {
        const std::int64_t size = fileBody.Size();
        Client.SendFileStream(fileBody.Release(), size);
    } else {
        Client.SendStream();
    }
    UpdateRequestCount();
    return false;
}

void TfrmMain::RunPhpScript(TMyHttpConnection& Client, const std::string& file, ics::THttpReply& reply)
{
    // The runner serves every request in turn: it takes this request's state right before the run.
    const RequestInfo request = DescribeRequest(Client);
    const bool post = Client.FRequestType == phppack::prtPost;
    // A target the request-modification script rewrote keeps the path it had as REDIRECT_URL.
    const std::string redirectUrl = Client.FOriginalDocument == win::Trim(CollapseDoubleSeparators(Client.Document()))
                                        ? std::string()
                                        : ScriptUrlPath(Client.FOriginalDocument, FRootFolder);
    SetupCgiVariables(php.Variables(), request, DescribeServer(Client), post, file, Client.FUniqueId,
                      Client.FScratchpad, redirectUrl);
    php.RequestType = Client.FRequestType;
    php.ContentType = request.ContentType;
    php.QueryString = request.Params;
    php.FileName = file;
    // The engine asks for the body through the Tag during the run only.
    struct TagReset {
        phppack::TpsvPHP& runner;
        ~TagReset() { runner.Tag = 0; }
    } reset{php};
    php.Tag = post ? reinterpret_cast<std::intptr_t>(&Client) : 0;
    std::string body = php.Execute();
    if (php.RunResult() == phppack::TPHPRunResult::Refused)
        throw EServiceUnavailable();
    if (php.RunResult() == phppack::TPHPRunResult::OutputTooLarge)
        throw std::runtime_error("the script's output passed the limit of " + std::to_string(php.MaxOutputSize) +
                                 " bytes");
    if (php.RunResult() == phppack::TPHPRunResult::TimedOut)
        throw std::runtime_error(php.ErrorMessage());
    // A reply always starts with a well-formed status line, and its length is ours alone.
    StartScriptReply(reply, php.StatusLine(), php.StatusCode());
    for (const std::string& line : php.Headers())
        if (!ics::IsFramingHeader(line))
            reply.AddLine(line);
    reply.SetLength(static_cast<std::int64_t>(body.size()));
    reply.Body() = std::move(body);
}

void TfrmMain::ReportRequestModProblem(const std::string& message)
{
    LogLine("Velmora Request Mod: " + message);
    // One box at a time, never modal (a client could hold the window and re-enter the handler):
    // failures while it is open are counted into it, and each one is in the log.
    FRequestModBox.Show(Handle(),
                        "The following error has occurred while processing Velmora Request Mod.\nException message:\n" +
                            message,
                        Application->Title(), MB_OK | MB_ICONSTOP);
}

void TfrmMain::RunRequestModScript(TMyHttpConnection& Client)
{
    Client.FModuleSignature.clear();
    Client.FExtraReplyHeaders.clear();
    const std::string script = FProgramFolder + std::string(RequestModScriptName);
    if (!IsRegularFile(script))
        return;
    const std::string defaultLog = FProgramFolder + std::string(RequestModLogName);
    // The page scripts that follow must not have their variables read back.
    struct ReadBackRestore {
        phppack::TpsvPHP& runner;
        phppack::TPHPReadBack saved;
        ~ReadBackRestore() { runner.ReadBack = saved; }
    } restore{php, php.ReadBack};
    try {
        const RequestInfo request = DescribeRequest(Client);
        const std::string doc =
            ResolveDocumentPath(TrimmedView(CollapseDoubleSeparators(Client.Document())), FDefaultDocs);
        RequestModVariables(php.Variables(), request, DescribeServer(Client), request.Method == "POST", doc,
                            edDefaultFileName->Text(), Client.FUniqueId, Client.FScratchpad, defaultLog);
        php.FileName = script;
        php.RequestType = phppack::prtGet;
        php.QueryString = request.Params;
        php.ContentType.clear();
        php.Tag = 0;
        php.ReadBack = phppack::rbGlobals;
        const std::string output = php.Execute();
        RequestModResult r = ReadRequestModResult(php.Variables(), Client.FScratchpad, Client.URI(), defaultLog);
        if (r.RequestURI != Client.URI() && !Client.SetURI(r.RequestURI))
            r.Refused.push_back("RequestURI: " + r.RequestURI);
        Client.SetRequestHeader(r.RequestHeaders);
        Client.FUniqueId = r.UniqueID;
        Client.FModuleSignature = r.ModuleSignature;
        Client.FExtraReplyHeaders = r.ExtraReplyHeaders;
        if (!r.Refused.empty()) {
            std::string list;
            for (const std::string& line : r.Refused)
                list += "\n" + line;
            ReportRequestModProblem("Refused values that would change the reply's framing:" + list);
        }
        if (r.Log && !output.empty())
            AppendRequestModLog(r.LogFileName, output);
    } catch (const std::exception& e) {
        ReportRequestModProblem(e.what());
    }
}

} // namespace velmora
