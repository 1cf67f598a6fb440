/*
 * Turns one request and the server's settings into the variable list a page script receives.
 * SetupCgiVariables empties the list and refills it in a fixed order, calling the header, path and
 * scratchpad helpers on the way. PassScratchpad and ReadScratchpad share one table of slot names,
 * so values written under a name are found again under it. MakeUniqueId packs counters and random
 * draws into bytes and runs them through Base64Encode; its result comes back in as the uniqueId
 * argument.
 */
#include "velmora/server/CgiVariables.h"

#include <charconv>
#include <ctime>
#include <random>

#include "platform/ics/HtmlText.h"
#include "platform/win/Strings.h"
#include "platform/win/System.h"
#include "velmora/server/DocumentPaths.h"

namespace velmora {

void AddPhpVariable(PhpVariableList& vars, std::string_view name, std::string_view value)
{
    vars.Add(name, value);
}

// The reference points into the list, so fill it before the next Add, which may move the items.
std::string& AddPhpVariable(PhpVariableList& vars, std::string_view name)
{
    auto& item = vars.Add();
    item.Name.assign(name);
    return item.Value;
}

namespace {

// Built once: every page run passes all hundred.
const std::array<std::string, 100>& SlotNames()
{
    static const auto names = [] {
        std::array<std::string, 100> n;
        for (std::size_t i = 0; i < n.size(); ++i)
            n[i] = std::string(ScratchpadPrefix) + std::to_string(i);
        return n;
    }();
    return names;
}

} // namespace

void PassScratchpad(PhpVariableList& vars, const Scratchpad& pad)
{
    const auto& names = SlotNames();
    for (std::size_t i = 0; i < pad.size(); ++i) {
        auto& item = vars.Add();
        item.Name = names[i];
        item.Value = pad[i];
    }
}

// A slot whose name is not in the list keeps the value it had, so the caller's pad need not be
// cleared first.
void ReadScratchpad(const PhpVariableList& vars, Scratchpad& pad)
{
    const auto& names = SlotNames();
    for (std::size_t i = 0; i < pad.size(); ++i)
        for (const auto& v : vars)
            if (win::SameText(v.Name, names[i])) {
                pad[i] = v.Value;
                break;
            }
}

void AddHeaderVariables(PhpVariableList& vars, std::span<const std::string> lines)
{
    for (const std::string& line : lines) {
        const std::size_t c = line.find(':');
        if (c == std::string::npos)
            continue;
        std::size_t end = c;
        // Blanks before the colon are cut first, so "Proxy :" is still recognised below and "Host
        // :" gives HTTP_HOST.
        while (end > 0 && static_cast<unsigned char>(line[end - 1]) <= 32)
            --end;
        const std::string_view key(line.data(), end);
        if (win::SameText(key, "Proxy"))
            continue;
        auto& item = vars.Add();
        item.Name.assign("HTTP_");
        // Only ASCII letters are raised, whatever the locale: "Accept-Language: en" becomes
        // HTTP_ACCEPT_LANGUAGE with the value "en".
        for (char ch : key)
            item.Name += ch == '-' ? '_' : (ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 32) : ch);
        item.Value.assign(TrimmedView(std::string_view(line).substr(c + 1)));
    }
}

void SetupCgiVariables(PhpVariableList& v, const RequestInfo& r, const ServerInfo& s, bool isPost,
                       const std::string& script, std::string_view uniqueId, const Scratchpad& pad,
                       std::string_view redirectUrl)
{
    v.Clear();
    if (isPost && r.ContentLength > 0) {
        // A 64-bit number needs at most 20 characters with its sign, so to_chars cannot run out of
        // room.
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, r.ContentLength).ptr;
        AddPhpVariable(v, "CONTENT_LENGTH").assign(digits, end);
        if (!r.ContentType.empty())
            AddPhpVariable(v, "CONTENT_TYPE", r.ContentType);
    }
    // Collapsing separators never empties a path, so the document itself tells.
    if (!r.Document.empty())
        AddPhpVariable(v, "DOCUMENT_ROOT", s.RootFolder);
    AddPhpVariable(v, "GATEWAY_INTERFACE", "CGI/1.1");
    AddHeaderVariables(v, r.HeaderLines);
    AddPhpVariable(v, "QUERY_STRING", r.Params);
    AddPhpVariable(v, "REDIRECT_STATUS", "200");
    if (!redirectUrl.empty())
        AddPhpVariable(v, "REDIRECT_URL", redirectUrl);
    AddPhpVariable(v, "REMOTE_ADDR", r.PeerAddr);
    AddPhpVariable(v, "REMOTE_PORT", std::to_string(r.PeerPort));
    AddPhpVariable(v, "REQUEST_METHOD", isPost ? "POST" : "GET");
    AddPhpVariable(v, "REQUEST_URI", r.URI);
    AddPhpVariable(v, "SCRIPT_FILENAME", script);
    // The wildcard address names no host a script could connect to, so loopback stands in for it.
    AddPhpVariable(v, "SERVER_ADDR", s.Addr == "0.0.0.0" ? std::string_view("127.0.0.1") : s.Addr);
    // Encoded here because the same text goes into the HTML of SERVER_SIGNATURE below.
    ics::AppendHtmlEncoded(AddPhpVariable(v, "SERVER_NAME"), r.HostName);
    // An index survives growth of the list, where a reference would not.
    const std::size_t hostItem = v.Count() - 1;
    AddPhpVariable(v, "SERVER_PORT", s.Port);
    AddPhpVariable(v, "SERVER_PROTOCOL", r.Version);
    // This reference stays good because nothing is added until the signature is complete.
    std::string& signature = AddPhpVariable(v, "SERVER_SIGNATURE");
    const std::string& host = v.Items(hostItem).Value; // taken after the list may have grown
    signature.assign("<address>")
        .append(s.SoftwareName)
        .append(s.ModuleSignature)
        .append(" Server at ")
        .append(host)
        .append(" Port ")
        .append(s.Port)
        .append("</address>");
    AddPhpVariable(v, "SERVER_SOFTWARE").assign(s.SoftwareName).append(s.ModuleSignature);
    AddPhpVariable(v, "UNIQUE_ID", uniqueId);
    const std::string scriptName = ScriptUrlPath(script, s.RootFolder);
    AddPhpVariable(v, "SCRIPT_NAME", scriptName);
    AddPhpVariable(v, "PHP_SELF", scriptName);
    PassScratchpad(v, pad);
}

// With root "/srv/www", "/srv/www/blog/a.php" gives "/blog/a.php" and "/srv/other/a.php" gives
// "/../other/a.php".
std::string ScriptUrlPath(const std::string& file, std::string_view rootFolder)
{
    const std::size_t slash = file.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string("/") : file.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
    // The closing '/' keeps "/srv/www2/" from matching the root "/srv/www" as a mere text prefix.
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
            // Moves only past a whole shared name: "/srv/www2/" and "/srv/www/" share "/srv/", so
            // common stays 5 although more characters agree.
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
    // Written as i + 2 < size because size - 2 would wrap round for inputs shorter than two bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned n = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) | static_cast<unsigned char>(bytes[i + 2]);
        // Takes the 24 bits six at a time from the top: "Man" gives "TWFu".
        for (int k = 18; k >= 0; k -= 6)
            out += alphabet[(n >> k) & 63];
    }
    // Zero, one or two bytes remain; '=' fills the last group to four characters, so "M" gives
    // "TQ==" and "Ma" gives "TWE=".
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

// Lowest byte first on any machine: 1 is stored as 01 00 00 00.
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
    // Adding the zone offset before dividing makes the day change at local midnight: 84600 seconds
    // at offset 3600 is 88200, already day 1, giving 25570. Day 0, 1 Jan 1970, is 25569 in a count
    // from 30 Dec 1899.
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
    // Four 4-byte numbers and two single bytes; 18 divides by 3, so the Base64 text has no '='
    // padding.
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
