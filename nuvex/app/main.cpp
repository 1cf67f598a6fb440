/*
 * Starts the program: a registration command line is served and returns before any window exists;
 * otherwise the main form is created, the automation server started and the message loop run. The
 * server is stopped even after a vcl::Exception was caught and shown.
 */
#include "nuvex/app/Automation.h"
#include "nuvex/app/Unit1.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win/System.h"

int main(int argc, char** argv)
{
    win::SetCommandLine(argc, argv);
    const nuvex::TServerStart start = nuvex::ServerStartOf(win::CommandLineArgs());
    if (start == nuvex::TServerStart::RegServer || start == nuvex::TServerStart::UnregServer)
        return nuvex::RunRegistration(start);
    using vcl::Application;
    try {
        Application->Initialize();
        Application->SetTitle("Nuvex");
        Application->HelpFile = "Nuvex.hlp";
        Application->CreateForm(nuvex::RxForm);
        --nuvex::MainFormPending;
        nuvex::StartAutomationServer(start);
        Application->Run();
    } catch (const vcl::Exception& e) {
        Application->ShowException(e);
    }
    nuvex::StopAutomationServer();
    return 0;
}
