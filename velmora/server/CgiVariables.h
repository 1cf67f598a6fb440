#pragma once
// The CGI/1.1 server variables of a page script, the request's UNIQUE_ID and the scratchpad that
// carries values from the request-modification script to the page.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/phppack/PHPVariables.h"

namespace velmora {

// The script runner's variable list: filled for every request, its storage reused.
using PhpVariableList = phppack::TPHPVariables;

constexpr std::string_view ScratchpadPrefix = "_VELMORA_SCRATCHPAD_";
using Scratchpad = std::array<std::string, 100>;

// What the HTTP server knows of one request: views of the connection's own items, valid while
// the request is handled.
struct RequestInfo {
    std::string_view Method;   // upper-cased
    std::string_view URI;      // raw target with its query
    std::string_view Path;     // target up to the first '?', not decoded
    std::string_view Params;   // after the first '?'
    std::string_view Version;  // "HTTP/1.1"
    std::string_view Document; // local path under the document folder
    std::string_view ContentType;
    std::int64_t ContentLength = 0; // of the body; 0 without one
    std::string_view HostName;      // Host header before ':'
    std::span<const std::string> HeaderLines;
    std::string_view PeerAddr;
    int PeerPort = 0;
};

// What the server contributes to every script's variables: views of the window's settings.
struct ServerInfo {
    std::string_view Addr;
    std::string_view Port;
    std::string_view RootFolder;
    std::string_view DefaultDocs;
    std::string_view SoftwareName;
    std::string_view ModuleSignature;
};

void AddPhpVariable(PhpVariableList& vars, std::string_view name, std::string_view value);
// Appends an item with an empty value and returns the value to fill, reusing the item's storage.
std::string& AddPhpVariable(PhpVariableList& vars, std::string_view name);
void PassScratchpad(PhpVariableList& vars, const Scratchpad& pad);
// Copies the values back from the first variable of each slot's name (any case).
void ReadScratchpad(const PhpVariableList& vars, Scratchpad& pad);

// One HTTP_ variable per request header line, in order; a line without ':' and a Proxy header (a
// script must not take it for the proxy setting) give none.
void AddHeaderVariables(PhpVariableList& vars, std::span<const std::string> lines);

// Replaces the list with the variables of a page script, in their fixed order, led by CONTENT_LENGTH
// and CONTENT_TYPE for a POST with a body, as any CGI server passes them; script is the
// request's document after the default documents (as the mapping found it). A non-empty
// redirectUrl (the URL path the request-modification script rewrote) becomes REDIRECT_URL.
void SetupCgiVariables(PhpVariableList& vars, const RequestInfo& request, const ServerInfo& server, bool isPost,
                       const std::string& script, std::string_view uniqueId, const Scratchpad& pad,
                       std::string_view redirectUrl = {});

// The URL path of a file below the root: "/" + the folders below the root + the name.
std::string ScriptUrlPath(const std::string& file, std::string_view rootFolder);

// 18 bytes (local day count since 30 Dec 1899, tick count, request count, three random draws)
// in Base64: always 24 characters.
std::string MakeUniqueId(std::int32_t requestCount);
std::string Base64Encode(std::string_view bytes);

} // namespace velmora
