/*
 * Passes the command line on, creates the main form and lowers MainFormPending only once that has
 * succeeded; a vcl::Exception is shown, not propagated.
 */
#include "nuvex/app/Unit1.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win/System.h"


int main(int argc, char** argv)
{
    win::SetCommandLine(argc, argv);
    using vcl::Application;
    try {
        Application->Initialize();
        Application->SetTitle("Nuvex");
        Application->HelpFile = "Nuvex.hlp";
        Application->CreateForm(nuvex::RxForm);
        --nuvex::MainFormPending;
        Application->Run();
    } catch (const vcl::Exception& e) {
        Application->ShowException(e);
    }
    return 0;
}
