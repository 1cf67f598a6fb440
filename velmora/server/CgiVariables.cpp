#include "velmora/server/CgiVariables.h"

#include <ctime>
#include <random>

#include "platform/win/Strings.h"
#include "platform/win/System.h"
#include "velmora/server/DocumentPaths.h"
#include "velmora/server/HtmlText.h"

namespace velmora {

void AddPhpVariable(PhpVariableList& vars, std::string_view name, std::string_view value) { vars.Add(name, value); }

static std::string SlotName(std::size_t i) { return std::string(ScratchpadPrefix) + std::to_string(i); }

void PassScratchpad(PhpVariableList& vars, const Scratchpad& pad)
{
    for (std::size_t i = 0; i < pad.size(); ++i)
        AddPhpVariable(vars, SlotName(i), pad[i]);
}

void ReadScratchpad(const PhpVariableList& vars, Scratchpad& pad)
{
    for (std::size_t i = 0; i < pad.size(); ++i) {
        const std::string name = SlotName(i);
        for (const auto& v : vars)
            if (win::SameText(v.Name, name)) {
                pad[i] = v.Value;
                break;
            }
    }
}

bool HeaderVariable(std::string_view line, std::string& name, std::string& value)
{
    const std::size_t c = line.find(':');
    if (c == std::string_view::npos)
        return false;
    std::string key = win::UpperCase(line.substr(0, c));
    for (char& ch : key)
        if (ch == '-')
            ch = '_';
    while (!key.empty() && static_cast<unsigned char>(key.back()) <= 32)
        key.pop_back();
    if (key == "PROXY")
        return false;
    name = "HTTP_" + key;
    value = TrimControls(line.substr(c + 1));
    return true;
}

void SetupCgiVariables(PhpVariableList& v, const RequestInfo& r, const ServerInfo& s, bool isPost,
                       std::string_view uniqueId, const Scratchpad& pad)
{
    v.Clear();
    const std::string d = TrimControls(CollapseDoubleSeparators(r.Document));
    if (!CollapseDoubleSeparators(r.Document).empty())
        AddPhpVariable(v, "DOCUMENT_ROOT", s.RootFolder);
    AddPhpVariable(v, "GATEWAY_INTERFACE", "CGI/1.1");
    for (const std::string& line : r.HeaderLines) {
        std::string name, value;
        if (HeaderVariable(line, name, value))
            AddPhpVariable(v, name, value);
    }
    AddPhpVariable(v, "QUERY_STRING", r.Params);
    AddPhpVariable(v, "REDIRECT_STATUS", "200");
    AddPhpVariable(v, "REMOTE_ADDR", r.PeerAddr);
    AddPhpVariable(v, "REMOTE_PORT", std::to_string(r.PeerPort));
    AddPhpVariable(v, "REQUEST_METHOD", isPost ? "POST" : "GET");
    AddPhpVariable(v, "REQUEST_URI", r.URI);
    const std::string script = ResolveDocumentPath(d, s.DefaultDocs);
    AddPhpVariable(v, "SCRIPT_FILENAME", script);
    AddPhpVariable(v, "SERVER_ADDR", s.Addr == "0.0.0.0" ? "127.0.0.1" : s.Addr);
    const std::string host = HtmlEncode(r.HostName);
    AddPhpVariable(v, "SERVER_NAME", host);
    AddPhpVariable(v, "SERVER_PORT", s.Port);
    AddPhpVariable(v, "SERVER_PROTOCOL", r.Version);
    AddPhpVariable(v, "SERVER_SIGNATURE", "<address>" + s.SoftwareName + s.ModuleSignature + " Server at " + host +
                                              " Port " + s.Port + "</address>");
    AddPhpVariable(v, "SERVER_SOFTWARE", s.SoftwareName + s.ModuleSignature);
    AddPhpVariable(v, "UNIQUE_ID", uniqueId);
    const std::string scriptName = ScriptUrlPath(script, s.RootFolder);
    AddPhpVariable(v, "SCRIPT_NAME", scriptName);
    AddPhpVariable(v, "PHP_SELF", scriptName);
    PassScratchpad(v, pad);
}

std::string ScriptUrlPath(const std::string& file, const std::string& rootFolder)
{
    const std::size_t slash = file.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string("/") : file.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
    const std::string root = EnsureTrailingChar(rootFolder, '/');
    std::string rel;
    if (folder.compare(0, root.size(), root) == 0) {
        rel = folder.substr(root.size());
    } else {
        // A file outside the root climbs out of it one ".." per root level it does not share.
        std::size_t common = 0;
        for (std::size_t i = 0; i < std::min(folder.size(), root.size()); ++i) {
            if (folder[i] != root[i])
                break;
            if (folder[i] == '/')
                common = i + 1;
        }
        for (std::size_t i = common; i < root.size(); ++i)
            if (root[i] == '/')
                rel += "../";
        rel += folder.substr(common);
    }
    return "/" + rel + name;
}

std::string Base64Encode(std::string_view bytes)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned n = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) | static_cast<unsigned char>(bytes[i + 2]);
        for (int k = 18; k >= 0; k -= 6)
            out += alphabet[(n >> k) & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2)
            n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        out += rest == 2 ? alphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

namespace {

void PutLe32(std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::int32_t LocalDayCount()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const std::time_t asUtc = now + local.tm_gmtoff;
    return static_cast<std::int32_t>(asUtc / 86400 + 25569);
}

} // namespace

std::string MakeUniqueId(std::int32_t requestCount)
{
    // One process-wide generator, never seeded: the identifiers need to differ, not to be secret.
    static std::minstd_rand generator;
    std::uniform_int_distribution<std::int32_t> big(0, 2147483646);
    std::uniform_int_distribution<int> small(0, 255);
    std::string record;
    record.reserve(18);
    PutLe32(record, static_cast<std::uint32_t>(LocalDayCount()));
    PutLe32(record, win::GetTickCount());
    PutLe32(record, static_cast<std::uint32_t>(requestCount));
    PutLe32(record, static_cast<std::uint32_t>(big(generator)));
    record += static_cast<char>(small(generator));
    record += static_cast<char>(small(generator));
    return Base64Encode(record);
}

} // namespace velmora
