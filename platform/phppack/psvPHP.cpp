#include "platform/phppack/psvPHP.h"

#include <sys/stat.h>

#include "platform/phppack/BridgeAbi.h"

namespace phppack {

namespace {

constexpr const char* DefaultPostContentType = "application/x-www-form-urlencoded";
constexpr std::size_t KeptPostStream = 1 << 20;

// A name with a NUL byte would reach PHP cut short, naming another file.
bool IsFile(const std::string& path)
{
    if (path.find('\0') != std::string::npos)
        return false;
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

phppack_text Text(const std::string& s)
{
    return {s.data(), s.size()};
}

} // namespace

TpsvPHP::TpsvPHP(TPHPEngine& engine) : FEngine(engine) {}

TpsvPHP::~TpsvPHP() = default;

std::string TpsvPHP::Execute()
{
    FHeaders.Clear();
    FRunResult = TPHPRunResult::Refused;
    FStatusCode = 0;
    FStatusLine.clear();
    FExitStatus = 0;
    FErrorMessage.clear();
    if (!FEngine.Active() || FEngine.ShuttingDown())
        return {};
    if (!IsFile(FileName))
        throw EPHPError("File " + FileName + " does not exists");

    phppack_request request{};
    PrepareRequest(request);
    std::string output;
    const bool ran = FEngine.Run(request, [this, &output](const phppack_result& r) { TakeResult(r, output); });
    // A large POST body is not kept for the next run.
    if (FPostStream.capacity() > KeptPostStream)
        std::string().swap(FPostStream);
    if (!ran)
        return {};
    return output;
}

void TpsvPHP::PrepareRequest(phppack_request& request)
{
    const bool post = RequestType == prtPost;
    FPostStream.clear();
    if (post && OnReadPost)
        OnReadPost(*this, FPostStream);

    FCookies.clear();
    FBridgeVariables.clear();
    for (const auto& v : FVariables) {
        FBridgeVariables.push_back({Text(v.Name), Text(v.Value)});
        if (v.Name != "HTTP_COOKIE")
            continue;
        if (!FCookies.empty())
            FCookies += "; ";
        FCookies += v.Value;
    }

    const bool globals = ReadBack == rbGlobals;
    request.file_name = FileName.c_str();
    request.method = post ? "POST" : "GET";
    request.query_string = QueryString.c_str();
    request.content_type = !post ? nullptr : ContentType.empty() ? DefaultPostContentType : ContentType.c_str();
    request.post_body = Text(FPostStream);
    request.cookies = FCookies.empty() ? nullptr : FCookies.c_str();
    request.variables = FBridgeVariables.data();
    request.variable_count = FBridgeVariables.size();
    request.max_execution_time = MaxExecutionTime > 0 ? MaxExecutionTime : 0;
    request.max_output = MaxOutputSize;
    request.variables_as_globals = globals && FEngine.RegisterGlobals;
    request.read_back_globals = globals;
}

void TpsvPHP::TakeResult(const phppack_result& result, std::string& output)
{
    switch (result.outcome) {
    case PHPPACK_RUN_COMPLETED: FRunResult = TPHPRunResult::Completed; break;
    case PHPPACK_RUN_OUTPUT_LIMIT: FRunResult = TPHPRunResult::OutputTooLarge; break;
    case PHPPACK_RUN_TIMED_OUT: FRunResult = TPHPRunResult::TimedOut; break;
    default: FRunResult = TPHPRunResult::Failed; break;
    }
    // Output cut at the limit is of no use: not copied, so that the run's memory stays at the limit.
    if (FRunResult != TPHPRunResult::OutputTooLarge)
        output.assign(result.output.data, result.output.size);
    for (std::size_t i = 0; i < result.header_count; ++i)
        FHeaders.Add({result.headers[i].data, result.headers[i].size});
    FStatusCode = result.response_code;
    FStatusLine.assign(result.status_line.data, result.status_line.size);
    FExitStatus = result.exit_status;
    FErrorMessage.assign(result.error_message.data, result.error_message.size);
    if (!result.read_back)
        return;
    for (std::size_t i = 0; i < result.read_back_count && i < FVariables.Count(); ++i)
        if (const auto& value = result.read_back[i]; value.data)
            FVariables.Items(i).Value.assign(value.data, value.size);
}

} // namespace phppack
