// One request's road: request start, document mapping, PHP or static reply, error pages.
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

// Upper bound for one Receive and for how far the body grows per event. A post of 200000 bytes
// takes at least four rounds: three of 65536 and a last one of 3392.
constexpr std::int64_t PostChunk = 65536;

void TakeErrorPage(ErrorReply&& page, std::string& header, std::string& body)
{
    header = std::move(page.Header);
    body = std::move(page.Body);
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
    r.HeaderLines = c.RequestHeader();
    r.PeerAddr = c.GetPeerAddr();
    // A peer port that is not a number becomes 0 instead of raising.
    r.PeerPort = StrToIntDef(c.GetPeerPort(), 0);
    return r;
}

// Built afresh at each call because FModuleSignature changes per request: it is empty while the
// request-modification script runs and holds that script's value when the page is served. The
// values are positional, so their order must follow the fields of ServerInfo.
ServerInfo TfrmMain::DescribeServer() const
{
    return {httpServer.Addr(), httpServer.Port(), FRootFolder, FDefaultDocs, ServerSoftwareName, FModuleSignature};
}

// Resets the per-request state before any document handler sees the request. The id and the
// emptied scratchpad must be in place before RunRequestModScript, which passes both to the script
// and then takes back its versions. FOriginalDocument is taken first as well, since the script may
// change the URI.
void TfrmMain::httpServerBeforeProcessRequest(ics::THttpConnection& Client)
{
    phpEngine.RegisterGlobals = true;
    FUniqueId = MakeUniqueId(FRequestCount);
    FOriginalDocument = win::Trim(CollapseDoubleSeparators(Client.Document()));
    FScratchpad.fill(std::string());
    RunRequestModScript(Client);
}

void TfrmMain::httpServerGetDocument(ics::THttpConnection& Client, ics::THttpGetFlag& Flags)
{
    php.RequestType = phppack::prtGet;
    HandleDocumentRequest(Client, false, Flags);
}

// A HEAD request runs exactly like a GET, scripts included, so that its headers match. The
// difference is the flag that reaches AssembleReply.
void TfrmMain::httpServerHeadDocument(ics::THttpConnection& Client, ics::THttpGetFlag& Flags)
{
    php.RequestType = phppack::prtGet;
    HandleDocumentRequest(Client, true, Flags);
}

// A post without a body is answered at once. With a body, hgAcceptData asks the server to deliver
// it, and httpServerPostedData produces the reply when the last byte is in.
void TfrmMain::httpServerPostDocument(ics::THttpConnection& Client, ics::THttpGetFlag& Flags)
{
    php.RequestType = phppack::prtPost;
    static_cast<TMyHttpConnection&>(Client).FPostBody.clear();
    if (Client.RequestContentLength() <= 0) {
        Client.PostedDataReceived();
        HandleDocumentRequest(Client, false, Flags);
        return;
    }
    Flags = ics::hgAcceptData;
}

// Runs once per batch of arriving data and returns early until the body has its announced length.
// With a length of 100000 the first call asks for up to 65536 bytes; if it gets them all, the
// second asks for the remaining 34464.
void TfrmMain::httpServerPostedData(ics::THttpConnection& Client, int)
{
    std::string& body = static_cast<TMyHttpConnection&>(Client).FPostBody;
    const std::int64_t length = Client.RequestContentLength();
    const std::int64_t remaining = length - static_cast<std::int64_t>(body.size());
    if (remaining > 0) {
        // The buffer grows with what arrives, never with what a client only claims to send.
        const std::size_t had = body.size();
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(remaining, PostChunk));
        body.resize(had + want);
        const int n = Client.Receive(body.data() + had, static_cast<int>(want));
        // Cuts the body back to what really arrived. Receive may return 0 or a negative value,
        // which counts as nothing; without the cut the padding zeros would pass as received bytes
        // and end the wait too early.
        body.resize(had + static_cast<std::size_t>(std::max(n, 0)));
    }
    if (static_cast<std::int64_t>(body.size()) < length)
        return;
    Client.PostedDataReceived();
    // Tells phpReadPost whose body to hand over, since that callback gets no connection. It has to
    // be set before the script runs and is taken back to 0 afterwards.
    php.Tag = reinterpret_cast<std::intptr_t>(&Client);
    ics::THttpGetFlag flags = ics::hgWillSendMySelf;
    // True means that a directory was left to the server and no reply was written. A post has no
    // use for a listing, so it gets a 404 here.
    if (HandleDocumentRequest(Client, false, flags))
        Client.Answer404();
    php.Tag = 0;
    body.clear();
}

void TfrmMain::phpReadPost(std::string& Stream)
{
    if (php.Tag == 0)
        return;
    auto* c = reinterpret_cast<TMyHttpConnection*>(php.Tag);
    // The swap hands the body over without copying up to the full post size, and leaves the
    // connection with whatever Stream held before.
    Stream.swap(c->FPostBody);
}

// Returns true when the server is to handle a directory itself, with nothing sent and Flags
// unchanged. Otherwise it sends exactly one reply, a page or an error page, and returns false.
bool TfrmMain::HandleDocumentRequest(ics::THttpConnection& Client, bool IsHead, ics::THttpGetFlag& Flags)
{
    const std::string d = CollapseDoubleSeparators(Client.Document());
    // Nothing outside the root is left to the server: one 404 for all of it, so that no answer
    // tells which folders exist there.
    const bool inside = IsBelowRoot(d, FRootFolder);
    if (inside && LetServerHandleDirectory(d, FDefaultDocs))
        return true;
    Flags = ics::hgWillSendMySelf;
    // Both buffers are members, so their storage is reused from request to request. They still
    // hold the last reply at this point, which is why each branch below must replace the contents
    // and not append to them.
    std::string& header = FReplyHeader;
    std::string& body = FReplyBody;
    try {
        const std::string file = inside ? MapRequestToFile(Client.Document(), FRootFolder, FDefaultDocs) : "";
        if (file.empty())
            throw FileNotFoundException(Client.Path());
        // Compared in lower case, so that "X.PHP" is run as well and its source is not sent as a
        // static file.
        if (win::LowerCase(ExtractFileExt(file)) == ".php") {
            const RequestInfo request = DescribeRequest(Client);
            SetupCgiVariables(php.Variables(), request, DescribeServer(), php.RequestType == phppack::prtPost, file,
                              FUniqueId, FScratchpad);
            php.ContentType = request.ContentType;
            php.QueryString = request.Params;
            RunPhpScript(file, body, header);
        } else {
            ServeStaticFile(file, ServerSoftwareName, FModuleSignature, header, body);
        }
        // The script's extra lines go behind a header block that already ends in CR LF, so they
        // start on a line of their own. Error pages skip this step; lines left over then are
        // cleared when the next request begins.
        NormalizeHeaderEnd(header.append(FExtraReplyHeaders));
        FExtraReplyHeaders.clear();
    } catch (const FileNotFoundException& e) {
        TakeErrorPage(NotFoundPage(Client.Version(), e.UrlPath()), header, body);
    } catch (const EServiceUnavailable&) {
        // EServiceUnavailable is a std::runtime_error, so this handler must stay ahead of the
        // std::exception one, or a shutdown would be reported as a 500.
        TakeErrorPage(UnavailablePage(Client.Version()), header, body);
    } catch (const std::exception& e) {
        TakeErrorPage(ServerErrorPage(Client.Version(), e.what()), header, body);
    } catch (...) {
        TakeErrorPage(UnknownErrorPage(Client.Version()), header, body);
    }
    AssembleReply(Client.DocStream(), header, body, IsHead);
    Client.SendStream();
    UpdateRequestCount();
    return false;
}

void TfrmMain::RunPhpScript(const std::string& file, std::string& body, std::string& header)
{
    php.FileName = file;
    body = php.Execute();
    // Tested before the status and headers are read, as a refused run has no reply of its own. The
    // body was already overwritten, but the error page replaces it.
    if (php.RunResult() == phppack::TPHPRunResult::Refused)
        throw EServiceUnavailable();
    // A reply always starts with a well-formed status line, and its length is ours alone.
    header = IsStatusLine(php.StatusLine()) ? php.StatusLine() : StatusLine(php.StatusCode());
    header += "\r\n";
    for (const std::string& line : php.Headers()) {
        // Framing headers are skipped because the length is added below from the real body. A line
        // with CR, LF or NUL inside could split the reply; the explicit length 3 is what brings
        // the NUL into the search set.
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
    // Cleared before the test for the script file, so that values of the previous request cannot
    // reach this reply when the script is missing or fails.
    FModuleSignature.clear();
    FExtraReplyHeaders.clear();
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
        // Any method but "POST", HEAD included, is shown to the script as "GET".
        RequestModVariables(php.Variables(), request, DescribeServer(), request.Method == "POST", doc,
                            edDefaultFileName->Text(), FUniqueId, FScratchpad, defaultLog);
        // These settings hold for this run alone: the document handlers set the request type,
        // file, query and content type again for the page script.
        php.FileName = script;
        php.RequestType = phppack::prtGet;
        php.QueryString = request.Params;
        php.ContentType.clear();
        php.ReadBack = phppack::rbGlobals;
        const std::string output = php.Execute();
        RequestModResult r = ReadRequestModResult(php.Variables(), FScratchpad, Client.URI(), defaultLog);
        // SetURI is called just for a changed value, and its refusal joins the list before the
        // report below is put together.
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
        // Logging comes last: when the file cannot be written, the script's values have already
        // been taken over and stay in force.
        if (r.Log && !output.empty())
            AppendRequestModLog(r.LogFileName, output);
    } catch (const std::exception& e) {
        // A failing script is reported but does not stop the request, which goes on to the
        // document handlers.
        ReportRequestModProblem(e.what());
    }
}

} // namespace velmora
