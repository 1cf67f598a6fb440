#include "platform/phppack/PHPEngine.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/phppack/BridgeAbi.h"

namespace phppack {

namespace {

constexpr const char* BridgeFileName = "libphppack_bridge.so";
constexpr auto ShutdownPollPeriod = std::chrono::milliseconds(250);
// Run buffers above this size are freed after the run, so one large reply does not stay resident.
constexpr std::size_t KeptBufferSize = 1 << 20;

// What identifies one version of a file: it changed when any of these did.
struct TFileStamp {
    bool Exists = false;
    dev_t Device = 0;
    ino_t Inode = 0;
    off_t Size = 0;
    long long ModifiedNs = 0;
    bool operator==(const TFileStamp&) const = default;
};

TFileStamp StampOf(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return {};
    return {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
}

std::string IniFileOf(const std::string& iniFolder)
{
    return iniFolder.empty() ? std::string() : (std::filesystem::path(iniFolder) / "php.ini").string();
}

// PHP's module is one per process, so the loaded bridge, the run lock, the count of running
// scripts and the php.ini the module read are too.
struct TBridge {
    std::mutex Lock; // held for the load and for each run
    const phppack_bridge_api* Api = nullptr;
    std::string Path;
    std::atomic<int> RunningScripts = 0;
    std::atomic<bool> Abandoned = false;
    // Taken for the end of a run and for AbandonScripts' last look: a run left behind never ends.
    std::mutex EndLock;
    bool LeftBehind = false;
    // The log of the engine started last; called inside a run, on the thread that holds Lock.
    std::function<void(std::string_view)> LogSink;
    bool ModuleStarted = false;
    std::string IniFile;
    TFileStamp IniStamp;
};

TBridge& Bridge()
{
    static TBridge bridge;
    return bridge;
}

// PHP's log lines, from inside PHP's frames: nothing may be thrown back into them.
void ForwardLogLine(const char* line, std::size_t size)
{
    try {
        Bridge().LogSink(std::string_view(line, size));
    } catch (...) {
    }
}

std::string ProgramFolder()
{
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.parent_path().string();
}

std::vector<std::string> BridgeCandidates(const std::string& dllFolder)
{
    if (!dllFolder.empty())
        return {(std::filesystem::path(dllFolder) / BridgeFileName).string()};
    const std::filesystem::path program = ProgramFolder();
    return {(program / BridgeFileName).string(), (program / ".." / "lib" / BridgeFileName).string()};
}

// The engine library goes first, by its file name: its soname ("libphp.so") is not installed as a
// file name, so the bridge's reference to it resolves only against the already loaded library.
// RTLD_GLOBAL: the extensions PHP loads from its conf.d find the engine's symbols in the global scope.
void LoadEngineLibrary()
{
    std::string errors;
    for (const char* name : {PHPPACK_ENGINE_LIBRARY, PHPPACK_ENGINE_LIBRARY_PATH}) {
        if (dlopen(name, RTLD_NOW | RTLD_GLOBAL))
            return;
        errors += "\n";
        errors += dlerror();
    }
    throw EPHPError("Unable to load the PHP engine library " + TPHPEngine::EngineLibraryName() + ":" + errors);
}

const phppack_bridge_api* LoadBridge(TBridge& bridge, const std::string& dllFolder)
{
    std::string errors;
    for (const auto& path : BridgeCandidates(dllFolder)) {
        if (!std::filesystem::exists(path)) {
            errors += "\n" + path + ": no such file";
            continue;
        }
        LoadEngineLibrary();
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            errors += "\n";
            errors += dlerror();
            continue;
        }
        auto entry = reinterpret_cast<phppack_bridge_entry>(dlsym(handle, PHPPACK_BRIDGE_ENTRY));
        bridge.Path = std::filesystem::path(path).lexically_normal().string();
        return entry ? entry() : nullptr;
    }
    throw EPHPError(std::string("Unable to load the PHP engine bridge ") + BridgeFileName + ":" + errors);
}

} // namespace

TPHPEngine::~TPHPEngine() = default;

std::string TPHPEngine::EngineLibraryName()
{
    return PHPPACK_ENGINE_LIBRARY;
}

std::string TPHPEngine::RequiredEngineVersion()
{
    return PHPPACK_ENGINE_VERSION;
}

std::string TPHPEngine::EngineVersion()
{
    auto& bridge = Bridge();
    std::lock_guard lock(bridge.Lock);
    return bridge.Api ? bridge.Api->version() : std::string();
}

std::string TPHPEngine::BridgePath()
{
    auto& bridge = Bridge();
    std::lock_guard lock(bridge.Lock);
    return bridge.Path;
}

void TPHPEngine::StartUp()
{
    auto& bridge = Bridge();
    std::lock_guard lock(bridge.Lock);
    if (bridge.Path.empty())
        bridge.Api = LoadBridge(bridge, DLLFolder);
    if (!bridge.Api || bridge.Api->abi != PHPPACK_BRIDGE_ABI)
        return; // a bridge of another build
    bridge.LogSink = OnLog;
    const phppack_startup_config config{IniPath.c_str(), DisplayName.c_str(), HTMLErrors ? 1 : 0,
                                        OnLog ? ForwardLogLine : nullptr};
    if (bridge.Api->startup(&config) != 0)
        return;
    if (!bridge.ModuleStarted) {
        bridge.ModuleStarted = true;
        bridge.IniFile = IniFileOf(IniPath);
        bridge.IniStamp = StampOf(bridge.IniFile);
    }
    FShuttingDown = false;
    FActive = true;
}

bool TPHPEngine::IniChangedSinceModuleStart() const
{
    auto& bridge = Bridge();
    std::lock_guard lock(bridge.Lock);
    if (!bridge.ModuleStarted || IniPath.empty())
        return false;
    const std::string file = IniFileOf(IniPath);
    return file != bridge.IniFile || StampOf(file) != bridge.IniStamp;
}

void TPHPEngine::PrepareForShutdown()
{
    FShuttingDown = true;
}

void TPHPEngine::ShutdownAfterRunningScripts()
{
    auto& bridge = Bridge();
    while (bridge.RunningScripts.load() > 0)
        std::this_thread::sleep_for(ShutdownPollPeriod);
    FActive = false;
    FShuttingDown = false;
}

bool TPHPEngine::AbandonScripts(std::chrono::milliseconds wait)
{
    auto& bridge = Bridge();
    bridge.Abandoned = true;
    // Read without the lock: a running script holds it, and the bridge's call is made for that.
    if (const phppack_bridge_api* api = bridge.Api)
        api->abandon();
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (bridge.RunningScripts.load() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::lock_guard end(bridge.EndLock);
    bridge.LeftBehind = bridge.RunningScripts.load() > 0;
    return !bridge.LeftBehind;
}

bool TPHPEngine::Run(const phppack_request& request, const std::function<void(const phppack_result&)>& take)
{
    auto& bridge = Bridge();
    if (!FActive || FShuttingDown || bridge.Abandoned)
        return false;
    ++bridge.RunningScripts;
    std::unique_lock lock(bridge.Lock);
    bool run = FActive && !FShuttingDown && !bridge.Abandoned;
    if (run) {
        phppack_result result{};
        bridge.Api->run(&request, &result);
        run = result.outcome != PHPPACK_RUN_ABANDONED;
        if (run)
            take(result);
        bridge.Api->release(KeptBufferSize);
    }
    std::unique_lock end(bridge.EndLock);
    while (bridge.LeftBehind)
        std::this_thread::sleep_for(std::chrono::hours(1));
    --bridge.RunningScripts;
    return run;
}

} // namespace phppack
