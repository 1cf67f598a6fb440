#include <csignal>
#include <exception>

#include "platform/vcl/Dialogs.h"
#include "platform/win/System.h"
#include "velmora/server/Mainform.h"

int main(int argc, char** argv)
{
    win::SetCommandLine(argc, argv);
    using vcl::Application;
    using velmora::frmMain;
    int status = 0;
    try {
        Application->Initialize();
        Application->SetTitle("Velmora Web Server by Tamsel");
        Application->CreateForm(frmMain);
        Application->OnTerminateSignal = [] { frmMain->CloseWithoutConfirmation(); };
        const auto& all = win::CommandLineArgs();
        const std::vector<std::string> args(all.begin() + (all.empty() ? 0 : 1), all.end());
        bool help = false, minimized = false, tray = false;
        frmMain->ProcessCommandLine(args, help, minimized, tray);
        if (!help) {
            if (minimized) {
                // With no tray to go to, the window stays on the task bar.
                if (tray && frmMain->tray->Visible())
                    Application->ShowMainForm = false;
                else {
                    frmMain->Show();
                    frmMain->SetWindowState(vcl::wsMinimized);
                }
            }
            Application->Run();
        }
    } catch (const std::exception& e) {
        Application->ShowException(e);
        status = 1;
    } catch (...) {
        Application->ShowException(std::runtime_error(""));
        status = 1;
    }
    Application->DestroyForms();
    return status;
}
