#pragma once
// The request-modification script: the variables it is given, and what is taken back from it.
#include <string>
#include <string_view>
#include <vector>

#include "velmora/server/CgiVariables.h"

namespace velmora {

constexpr std::string_view RequestModScriptName = "Velmora_ReqMod.php";
constexpr std::string_view RequestModLogName = "Velmora_ReqMod_Log.txt";

// Replaces the list with the scratchpad, then the 24 named variables, in their fixed order.
void RequestModVariables(PhpVariableList& vars, const RequestInfo& request, const ServerInfo& server, bool isPost,
                         std::string_view documentPath, std::string_view defaultDocText, std::string_view uniqueId,
                         const Scratchpad& pad, std::string_view defaultLogName);

// What the script gave back, taken from the variables after its run.
struct RequestModResult {
    std::string RequestURI;
    std::vector<std::string> RequestHeaders;
    std::string UniqueID;
    std::string ModuleSignature;
    std::string ExtraReplyHeaders;
    bool Log = true;
    std::string LogFileName;
    // Lines of ExtraReplyHeaders or ModuleSignature that were dropped, for the report.
    std::vector<std::string> Refused;
};

// Reads the script's variables back. Extra reply header lines that would split the reply (a NUL, a
// bare CR or LF inside, or a framing header the server sets itself) and a signature with a line
// break are dropped and listed in Refused; a RequestURI that is not origin-form keeps the original.
RequestModResult ReadRequestModResult(const PhpVariableList& vars, Scratchpad& pad, std::string_view originalUri,
                                      std::string_view defaultLogName);

// Appends text and CR LF to the file, creating it when missing; raises std::runtime_error.
void AppendRequestModLog(const std::string& fileName, std::string_view text);

} // namespace velmora
