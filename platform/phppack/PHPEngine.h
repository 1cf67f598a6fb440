#pragma once
// The PHP engine: loads our bridge library (which links the engine and holds our SAPI module) at run
// time, starts PHP's module once per process and gates the script runs. A stop only makes the engine
// inactive; the next start makes it active again on the same module.
//
// Where the bridge is looked for: DLLFolder when it is set, otherwise the running program's folder
// and then "../lib" beside it (the build puts programs in bin/ and shared libraries in lib/).
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "platform/vcl/SysUtils.h"

struct phppack_bridge_api;
struct phppack_request;
struct phppack_result;

namespace phppack {

// Raised by the engine and the runner: a bridge that cannot be loaded, a script file that is missing.
class EPHPError : public vcl::Exception {
public:
    using vcl::Exception::Exception;
};

class TPHPEngine {
public:
    TPHPEngine() = default;
    TPHPEngine(const TPHPEngine&) = delete;
    TPHPEngine& operator=(const TPHPEngine&) = delete;
    ~TPHPEngine();

    // Folder of the bridge library; "" for the default lookup above.
    std::string DLLFolder;
    // Folder searched for php.ini; "" leaves PHP's own search. Like the display name and HTMLErrors
    // it is read when the module starts, that is at the first start-up in the process.
    std::string IniPath;
    std::string DisplayName = "PHP";
    bool HTMLErrors = true;
    // Takes each line of PHP's own log (warnings, and errors when log_errors is on); read by every
    // start-up. Empty: the lines go to stderr as PHP writes them.
    std::function<void(std::string_view line)> OnLog;
    // A runner whose variables are read back from the script's globals also hands them in as
    // globals while this is on. Page scripts never get their variables as globals.
    bool RegisterGlobals = false;

    // True once a start-up succeeded, false after ShutdownAfterRunningScripts.
    bool Active() const { return FActive; }
    // Loads the bridge on first use and starts PHP. Raises EPHPError when the bridge or the engine
    // library cannot be loaded; stays inactive without raising when the bridge does not fit.
    void StartUp();
    // From now on every script run is refused: empty output, nothing run.
    void PrepareForShutdown();
    // Waits until no script is running, checking every 250 ms, then becomes inactive.
    void ShutdownAfterRunningScripts();
    bool ShuttingDown() const { return FShuttingDown; }
    // For the end of the process, from any thread (a signal's): the running script is ended at its
    // next step or wait, without its shutdown functions and destructors, and from now on every run
    // of every engine is refused. True when no script runs any more within wait; false when one is
    // still inside a call of the engine that does not come back: its thread then stays in the engine
    // for good, and the caller is to end the process itself.
    static bool AbandonScripts(std::chrono::milliseconds wait);
    // PHP reads its php.ini (IniPath's "php.ini") once, when the module starts at the first
    // start-up in the process. True when that file has changed, appeared or gone since then, or
    // IniPath names another folder now: only a new process applies it. False before the module
    // started and when IniPath is "".
    bool IniChangedSinceModuleStart() const;

    // The engine library the bridge links and the version it needs, for messages that name them.
    static std::string EngineLibraryName();
    static std::string RequiredEngineVersion();
    // The loaded engine's full version; "" before the bridge is loaded.
    static std::string EngineVersion();
    // The path the bridge was loaded from; "" before.
    static std::string BridgePath();

private:
    friend class TpsvPHP;
    // Runs one request through the bridge and hands the result to take, or returns false when the
    // engine refuses runs. The result's texts live until take returns; then the bridge gives back
    // the buffers that one large run made grow.
    bool Run(const phppack_request& request, const std::function<void(const phppack_result&)>& take);

    // Read by the thread that runs a script while another one may stop the engine.
    std::atomic<bool> FActive = false;
    std::atomic<bool> FShuttingDown = false;
};

} // namespace phppack
