#include <exception>

#include "platform/win/System.h"
#include "velmora/server/Mainform.h"

int main(int argc, char** argv)
{
    win::SetCommandLine(argc, argv);
    using vcl::Application;
    try {
        Application->Initialize();
        Application->SetTitle("Velmora");
        Application->CreateForm(velmora::frmMain);
        Application->Run();
    } catch (const std::exception& e) {
        Application->ShowException(e);
    }
    return 0;
}
