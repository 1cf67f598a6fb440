/*
 * Fills the variable list for a script that may alter a request, and turns the list it leaves
 * behind into a checked result. RequestModVariables writes the values under fixed names and
 * ReadRequestModResult looks the same names up again, so a name changed on one side must change on
 * the other. Values that could break the request or the reply are replaced or dropped and noted in
 * Refused. AppendRequestModLog shares no state with them and opens its file anew for each entry.
 */
#include "velmora/server/RequestMod.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

#include "platform/ics/HttpReply.h"

namespace velmora {
namespace {

// With duplicate names the first one wins. The pointer leads into vars, so it must not be kept
// across a change to the list.
const std::string* Find(const PhpVariableList& vars, std::string_view name)
{
    for (const auto& v : vars)
        if (v.Name == name)
            return &v.Value;
    return nullptr;
}

// The fallback stands in only for a variable that is absent. One that is present but empty gives
// "", so a blanked RequestURI reaches the origin-form check as "" and is refused there.
std::string Value(const PhpVariableList& vars, std::string_view name, std::string_view fallback = {})
{
    const std::string* v = Find(vars, name);
    return v ? *v : std::string(fallback);
}

std::vector<std::string> SplitLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t j = text.find_first_of("\r\n", i);
        if (j == std::string_view::npos)
            j = text.size();
        if (j > i)
            lines.emplace_back(text.substr(i, j - i));
        // Steps over one separator only: the LF of a CR LF pair then yields an empty piece, which
        // the length test above drops, as it does blank lines.
        i = j + 1;
    }
    return lines;
}

// Origin-form: an absolute path, no control bytes or blanks.
bool IsOriginForm(std::string_view uri)
{
    if (uri.empty() || uri[0] != '/')
        return false;
    // Without the cast, bytes above 127 would be negative where char is signed and be refused as
    // control bytes.
    for (char c : uri)
        if (static_cast<unsigned char>(c) <= 32 || c == 127)
            return false;
    return true;
}

// Off only when the whole text is an integer equal to zero, such as "0" or "00". Empty text, "no",
// "0x" and a number too large for int all count as on, so the empty DebugLog that the script is
// given leaves logging on.
bool LogSwitch(std::string_view text)
{
    int v = 0;
    const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    return ec != std::errc() || p != text.data() + text.size() || v != 0;
}

} // namespace

void RequestModVariables(PhpVariableList& v, const RequestInfo& r, const ServerInfo& s, bool isPost,
                         std::string_view documentPath, std::string_view defaultDocText, std::string_view uniqueId,
                         const Scratchpad& pad, std::string_view defaultLogName)
{
    v.Clear();
    PassScratchpad(v, pad);
    std::string headers;
    for (const std::string& line : r.HeaderLines)
        headers += line + "\r\n";
    const std::string doc(documentPath);
    AddPhpVariable(v, "DebugLog", "");
    AddPhpVariable(v, "DebugLogFileName", defaultLogName);
    AddPhpVariable(v, "RequestURI", r.URI);
    AddPhpVariable(v, "DocumentRoot", s.RootFolder);
    AddPhpVariable(v, "GatewayInterface", "CGI/1.1");
    AddPhpVariable(v, "RequestHeaders", headers);
    AddPhpVariable(v, "DefaultDoc", defaultDocText);
    AddPhpVariable(v, "QueryString", r.Params);
    AddPhpVariable(v, "RedirectStatus", "200");
    AddPhpVariable(v, "RemoteAddr", r.PeerAddr);
    AddPhpVariable(v, "RemotePort", std::to_string(r.PeerPort));
    AddPhpVariable(v, "RequestMethod", isPost ? "POST" : "GET");
    AddPhpVariable(v, "ScriptFilename", doc);
    AddPhpVariable(v, "ServerAddr", s.Addr == "0.0.0.0" ? std::string_view("127.0.0.1") : s.Addr);
    AddPhpVariable(v, "ServerName", r.HostName);
    AddPhpVariable(v, "ServerPort", s.Port);
    AddPhpVariable(v, "ServerProtocol", r.Version);
    AddPhpVariable(v, "ServerSignature")
        .assign("<address>")
        .append(s.SoftwareName)
        .append(" Port ")
        .append(s.Port)
        .append("</address>");
    AddPhpVariable(v, "ServerSoftware", s.SoftwareName);
    AddPhpVariable(v, "UniqueID", uniqueId);
    AddPhpVariable(v, "ExtraReplyHeaders", "");
    AddPhpVariable(v, "PhpSelf", ScriptUrlPath(doc, s.RootFolder));
    AddPhpVariable(v, "ScriptName", doc);
    AddPhpVariable(v, "ModuleSignature", "");
}

RequestModResult ReadRequestModResult(const PhpVariableList& vars, Scratchpad& pad, std::string_view originalUri,
                                      std::string_view defaultLogName)
{
    RequestModResult r;
    r.RequestURI = Value(vars, "RequestURI", originalUri);
    if (!IsOriginForm(r.RequestURI)) {
        // The refused text is recorded before the next line overwrites it.
        r.Refused.push_back("RequestURI: " + r.RequestURI);
        r.RequestURI = std::string(originalUri);
    }
    r.RequestHeaders = SplitLines(Value(vars, "RequestHeaders"));
    ReadScratchpad(vars, pad);
    r.UniqueID = Value(vars, "UniqueID");
    r.ModuleSignature = Value(vars, "ModuleSignature");
    // The explicit length 3 keeps the NUL in the search set; a plain literal would end before it.
    if (r.ModuleSignature.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
        r.Refused.push_back("ModuleSignature");
        r.ModuleSignature.clear();
    }
    // Lines are separated by CR LF; anything that would end the header block early is dropped.
    const std::string extra = Value(vars, "ExtraReplyHeaders");
    std::size_t i = 0;
    while (i < extra.size()) {
        std::size_t j = extra.find("\r\n", i);
        if (j == std::string::npos)
            j = extra.size();
        const std::string_view line(extra.data() + i, j - i);
        // Moves on before the checks, since each continue below would otherwise meet the same line
        // for ever.
        i = j + 2;
        if (line.empty())
            continue;
        // The split is at CR LF pairs only, so a lone CR or LF is still inside the line here. "A:
        // 1\r\nfoo\r\n" keeps "A: 1" and refuses "foo" for its missing colon.
        if (line.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos ||
            line.find(':') == std::string_view::npos || ics::IsFramingHeader(line)) {
            r.Refused.emplace_back(line);
            continue;
        }
        r.ExtraReplyHeaders.append(line).append("\r\n");
    }
    r.Log = LogSwitch(Value(vars, "DebugLog"));
    r.LogFileName = Value(vars, "DebugLogFileName");
    if (r.LogFileName.empty())
        r.LogFileName = std::string(defaultLogName);
    return r;
}

void AppendRequestModLog(const std::string& fileName, std::string_view text)
{
    const int fd = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0)
        throw std::runtime_error("Cannot open file \"" + fileName + "\". " + std::strerror(errno));
    std::string data(text);
    data += "\r\n";
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero counts as a failure too, or the loop could spin without progress.
        if (n <= 0) {
            // Saved first because close may overwrite errno.
            const int e = errno;
            ::close(fd);
            throw std::runtime_error("Cannot write file \"" + fileName + "\". " + std::strerror(e));
        }
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

} // namespace velmora
