#pragma once
// The script runner: runs one PHP file as one request of the engine, with the server variables of
// its list, the request method, query string, content type, POST body and cookies, and collects the
// output, the header lines and the status the engine reports. The script's run calls no C++ but
// the engine's log (TPHPEngine::OnLog): the POST body is asked for before the request starts and
// everything else is read after it.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/phppack/PHPEngine.h"
#include "platform/phppack/PHPVariables.h"

struct phppack_variable;

namespace phppack {

enum TPHPRequestType { prtGet, prtPost };

// Where the variables' values are read back from after a run.
enum TPHPReadBack {
    rbNone,    // not read back
    rbGlobals, // the script's global variables of the same names
};

enum class TPHPRunResult {
    Completed,      // ran to its end or called exit()
    Failed,         // a fatal error or a parse error ended it (PHP's own reply stands)
    TimedOut,       // MaxExecutionTime ended it with PHP's error (ErrorMessage)
    Refused,        // the engine is not active, shuts down or was abandoned: nothing (more) of it counts
    OutputTooLarge, // the output passed MaxOutputSize: the script was ended there, its output dropped
};

// The default bound of one run's output: 256 MiB.
constexpr std::size_t DefaultMaxOutputSize = std::size_t{256} << 20;

class TpsvPHP {
public:
    using TReadPostEvent = std::function<void(TpsvPHP& Sender, std::string& PostStream)>;

    explicit TpsvPHP(TPHPEngine& engine);
    TpsvPHP(const TpsvPHP&) = delete;
    TpsvPHP& operator=(const TpsvPHP&) = delete;
    ~TpsvPHP();

    std::string FileName;
    TPHPRequestType RequestType = prtGet;
    std::string ContentType;                          // POST: "application/x-www-form-urlencoded" when empty
    std::string QueryString;                          // handed to the engine undecoded
    int MaxExecutionTime = 0;                         // seconds of wall-clock time; 0 = no limit
    std::size_t MaxOutputSize = DefaultMaxOutputSize; // bytes; 0 = no limit
    TPHPReadBack ReadBack = rbNone;
    std::intptr_t Tag = 0;
    // Fired for a POST before the request starts; the handler fills PostStream (empty on entry) with
    // the body. Swapping its own buffer in avoids a copy.
    TReadPostEvent OnReadPost;

    // Server variables of the next run in list order. The engine's cookies are the values of the
    // HTTP_COOKIE items, joined with "; ".
    TPHPVariables& Variables() { return FVariables; }
    const TPHPHeaders& Headers() const { return FHeaders; }

    // Runs FileName and returns what it printed. Returns "" without running while the engine is
    // not active or shuts down (RunResult Refused). Raises EPHPError "File <name> does not exists"
    // when the file is missing.
    std::string Execute();

    // About the last run.
    TPHPRunResult RunResult() const { return FRunResult; }
    int StatusCode() const { return FStatusCode; }
    // The status line the script set itself (header("HTTP/1.1 404 Gone")), or "".
    const std::string& StatusLine() const { return FStatusLine; }
    int ExitStatus() const { return FExitStatus; }
    // The error that ended a failed run.
    const std::string& ErrorMessage() const { return FErrorMessage; }

private:
    void PrepareRequest(phppack_request& request);
    void TakeResult(const phppack_result& result, std::string& output);

    TPHPEngine& FEngine;
    TPHPVariables FVariables;
    TPHPHeaders FHeaders;
    std::string FPostStream;
    std::string FCookies;
    std::vector<phppack_variable> FBridgeVariables;
    TPHPRunResult FRunResult = TPHPRunResult::Refused;
    int FStatusCode = 0;
    std::string FStatusLine;
    int FExitStatus = 0;
    std::string FErrorMessage;
};

} // namespace phppack
