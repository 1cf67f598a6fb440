#pragma once
// The CGI/1.1 server variables of a page script, the request's UNIQUE_ID and the scratchpad that
// carries values from the request-modification script to the page.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/phppack/PHPVariables.h"

namespace velmora {

// The script runner's variable list: filled for every request, its storage reused.
using PhpVariableList = phppack::TPHPVariables;

constexpr std::string_view ScratchpadPrefix = "_VELMORA_SCRATCHPAD_";
using Scratchpad = std::array<std::string, 100>;

// What the HTTP server knows of one request.
struct RequestInfo {
    std::string Method;   // upper-cased
    std::string URI;      // raw target with its query
    std::string Path;     // target up to the first '?', not decoded
    std::string Params;   // after the first '?'
    std::string Version;  // "HTTP/1.1"
    std::string Document; // local path under the document folder
    std::string ContentType;
    std::string HostName; // Host header before ':'
    std::vector<std::string> HeaderLines;
    std::string PeerAddr;
    int PeerPort = 0;
};

// What the server contributes to every script's variables.
struct ServerInfo {
    std::string Addr;
    std::string Port;
    std::string RootFolder; // with a trailing '/'
    std::string DefaultDocs;
    std::string SoftwareName;
    std::string ModuleSignature;
};

void AddPhpVariable(PhpVariableList& vars, std::string_view name, std::string_view value);
void PassScratchpad(PhpVariableList& vars, const Scratchpad& pad);
// Copies the values back from the first variable of each slot's name (any case).
void ReadScratchpad(const PhpVariableList& vars, Scratchpad& pad);

// The HTTP_ variable of one request header line; false for a line without ':' and for a Proxy
// header (a script must not take it for the proxy setting).
bool HeaderVariable(std::string_view line, std::string& name, std::string& value);

// Replaces the list with the variables of a page script, in their fixed order.
void SetupCgiVariables(PhpVariableList& vars, const RequestInfo& request, const ServerInfo& server, bool isPost,
                       std::string_view uniqueId, const Scratchpad& pad);

// The URL path of a file below the root: "/" + the folders below the root + the name.
std::string ScriptUrlPath(const std::string& file, const std::string& rootFolder);

// 18 bytes (local day count since 30 Dec 1899, tick count, request count, three random draws)
// in Base64: always 24 characters.
std::string MakeUniqueId(std::int32_t requestCount);
std::string Base64Encode(std::string_view bytes);

} // namespace velmora
