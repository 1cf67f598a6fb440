// Starting and stopping the HTTP server and the PHP engine.
#include "platform/vcl/Dialogs.h"
#include "platform/win/Strings.h"
#include "velmora/server/DocumentPaths.h"
#include "velmora/server/Mainform.h"

namespace velmora {

using namespace vcl;

// Locks the settings while the server runs and sets FRunning, by which the button decides between
// start and stop. The hint reads the server's address and FLastPort, so both must be final before
// a call with true.
void TfrmMain::SetRunningState(bool running)
{
    for (TControl* c :
         std::initializer_list<TControl*>{gbServerBindings, gbPhpSettings, edBindAddr, edPort, cbAllowDirList, edRoot,
                                          btnSelectRoot, edDefaultFileName, edPhpMaxTime})
        c->SetEnabled(!running);
    btnStartStop->SetCaption(running ? "&Stop" : "&Start");
    menuStartStop->SetCaption(btnStartStop->Caption());
    popStartStop->SetCaption(btnStartStop->Caption());
    tray->SetHint(FTrayHintPrefix +
                  (running ? "Running (" + httpServer.Addr() + ":" + std::to_string(FLastPort) + ")" : "Not running"));
    FRunning = running;
}

// Brings up the engine first, then the server. Validation stands outside the try block: a refused
// setting leaves everything as it was, while a later failure is rolled back by StopServer and then
// passed on to the caller.
void TfrmMain::StartServer()
{
    ValidateAll();
    SetStatus("Starting...");
    try {
        if (!phpEngine.Active())
            phpEngine.StartUp();
        // Tested again because StartUp may return without an exception and still leave the engine
        // inactive.
        if (!phpEngine.Active())
            throw Exception(
                "Error: Unable to start PHP engine.\r\n\r\nThe associated PHP DLL is incompatible with this "
                "version of Velmora.\r\nPlease make sure your '" +
                phppack::TPHPEngine::EngineLibraryName() + "' is version " +
                phppack::TPHPEngine::RequiredEngineVersion() + ".");
        httpServer.SetAddr(edBindAddr->Text());
        httpServer.SetPort(std::to_string(FLastPort));
        httpServer.SetDocDir(EnsureTrailingChar(FRootFolder, '/'));
        httpServer.SetClientClass<TMyHttpConnection>();
        httpServer.SetDefaultDoc("");
        FDefaultDocs = win::Trim(edDefaultFileName->Text());
        php.MaxExecutionTime = FPhpMaxTime;
        try {
            httpServer.Start();
        } catch (const std::exception& e) {
            throw Exception(std::string("Unable to start server.\n\nError details:\n") + e.what());
        }
        // A blank address listens where the server chose (127.0.0.1): the variables, the tray hint
        // and the status bar name that address, not the blank.
        const std::string bound = httpServer.BoundAddr();
        if (win::Trim(httpServer.Addr()).empty())
            httpServer.SetAddr(bound);
        FStatusNote = bound == win::Trim(edBindAddr->Text())
                          ? std::string()
                          : " (listening on " + bound + ":" + std::to_string(FLastPort) + ")";
        // PHP reads php.ini once per process: a stop and start cannot apply a change to it.
        if (phpEngine.IniChangedSinceModuleStart())
            FStatusNote += " - php.ini has changed: restart Velmora to apply it";
        FRequestCount = 0;
        SetRunningState(true);
        UpdateRequestCount();
    } catch (const std::exception&) {
        StopServer();
        throw;
    }
}

// Also the clean-up of a failed start, so it must cope with an engine that never became active.
// The server stops first, so that the engine is not shut down while requests are still being
// taken.
void TfrmMain::StopServer()
{
    SetStatus("Stopping...");
    httpServer.Stop();
    if (phpEngine.Active()) {
        phpEngine.PrepareForShutdown();
        phpEngine.ShutdownAfterRunningScripts();
    }
    SetRunningState(false);
    SetStatus("");
}

void TfrmMain::BtnStartStopClick(TObject*)
{
    // Moving the focus to the button makes the edit being typed in give it up, and processing the
    // messages lets that take effect before the settings are read.
    if (Visible() && !btnStartStop->Focused()) {
        btnStartStop->SetFocus();
        Application->ProcessMessages();
        // An edit that refuses to give up the focus keeps the state as it is.
        if (!btnStartStop->Focused() && Active())
            return;
    }
    if (FRunning)
        StopServer();
    else
        StartServer();
}

// Shows the count and then raises it: the call at start shows 0 and leaves 1, so the next call
// shows 1.
void TfrmMain::UpdateRequestCount()
{
    const std::string shown = std::to_string(FRequestCount);
    ++FRequestCount;
    status->SetSimpleText("Requests processed = " + shown + FStatusNote);
}

} // namespace velmora
