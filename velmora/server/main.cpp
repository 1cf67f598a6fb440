// Velmora's entry: the window, the command line, the message loop.
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "platform/vcl/Dialogs.h"
#include "platform/win/System.h"
#include "velmora/server/Mainform.h"

namespace {

// The standard error box; the message also goes to stderr, where a start from a script sees it.
void Report(const std::exception& e)
{
    std::fprintf(stderr, "%s\n", e.what());
    vcl::Application->ShowException(e);
}

} // namespace

int main(int argc, char** argv)
{
    win::SetCommandLine(argc, argv);
    using vcl::Application;
    using velmora::frmMain;
    bool looping = false;
    int status = EXIT_SUCCESS;
    try {
        Application->Initialize();
        Application->SetTitle("Velmora Web Server by Tamsel");
        // Before the message loop a signal can only arrive while a box of the start-up is shown:
        // nothing runs and nothing is to be saved, so the program ends at once.
        Application->OnTerminateSignal = [&looping] {
            if (!looping)
                std::_Exit(EXIT_FAILURE);
            frmMain->CloseWithoutConfirmation();
        };
        Application->CreateForm(frmMain);
        Application->SetOnTerminateSignalThread([] { frmMain->EndRunningScriptForTermination(); });
        const auto& all = win::CommandLineArgs();
        const std::vector<std::string> args(all.begin() + (all.empty() ? 0 : 1), all.end());
        bool help = false, minimized = false, tray = false;
        frmMain->ProcessCommandLine(args, help, minimized, tray);
        if (!help) {
            if (minimized) {
                Application->ShowMainForm = false;
                // With no tray to go to, the window starts minimised on the task bar.
                if (!(tray && frmMain->tray->Visible())) {
                    frmMain->SetWindowState(vcl::wsMinimized);
                    frmMain->Show();
                }
            }
            looping = true;
            Application->Run();
        }
    } catch (const std::exception& e) {
        Report(e);
        status = EXIT_FAILURE;
    } catch (...) {
        Report(vcl::Exception(""));
        status = EXIT_FAILURE;
    }
    Application->SetOnTerminateSignalThread(nullptr);
    Application->DestroyForms();
    return status;
}
