#include "nuvex/app/Automation.h"

#include <iostream>
#include <memory>

#include "nuvex/app/NuvexXImpl.h"
#include "nuvex/app/Unit1.h"
#include "platform/com/ComServer.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "platform/win/Strings.h"
#include "platform/win/System.h"

namespace nuvex {
namespace {

std::unique_ptr<com::TClassFactory> Factory;
bool EndingBySignal = false;
bool RegisterWhenReady = false;

constexpr const char* CloseWarning =
    "There are still active COM objects in this application.  One or more clients may have references to "
    "these objects, so manually closing this application may cause those client application(s) to fail."
    "\r\n\r\nAre you sure you want to close this application?";

// The bus starts its servers in a folder of its own: the registration names the folder the
// registering start works in, so that the server started for a client has the same settings.
std::vector<std::string> LocalServerCommandLine()
{
    return {win::ProgramPath(), "/Automation", "/D" + win::GetCurrentDir()};
}

void ShowNoAutomation()
{
    RxForm->StatusBar1->Panels()->Items(NoticePanel)->SetText("No automation: in use");
}

} // namespace

TServerStart ServerStartOf(const std::vector<std::string>& args)
{
    static const struct {
        const char* Name;
        TServerStart Start;
    } switches[] = {
        {"REGSERVER", TServerStart::RegServer},
        {"UNREGSERVER", TServerStart::UnregServer},
        {"AUTOMATION", TServerStart::Automation},
        {"EMBEDDING", TServerStart::Embedding},
    };
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.size() < 2 || (a[0] != '/' && a[0] != '-'))
            continue;
        for (const auto& s : switches)
            if (win::SameText(a.substr(1), s.Name))
                return s.Start;
    }
    return TServerStart::Plain;
}

int RunRegistration(TServerStart start)
{
    const std::string progId = NuvexXTypeInfo().ProgId;
    try {
        if (start == TServerStart::RegServer)
            com::RegisterServer(progId, LocalServerCommandLine());
        else
            com::UnregisterServer(progId);
    } catch (const std::exception& e) {
        std::cerr << "nuvex: " << e.what() << '\n';
        return 1;
    }
    return 0;
}

void StartAutomationServer(TServerStart start)
{
    RegisterWhenReady = start == TServerStart::Plain;
    Factory = std::make_unique<com::TClassFactory>(NuvexXTypeInfo(), [] { return std::make_unique<TNuvexXImpl>(); });
    if (start == TServerStart::Automation)
        Factory->OnLastRelease = [] { vcl::Application->Terminate(); };
    if (Factory->Register()) {
        vcl::Application->OnTerminateSignal = [] {
            EndingBySignal = true;
            if (RxForm)
                RxForm->Close();
            vcl::Application->Terminate();
        };
    } else {
        Factory.reset();
        if (RxForm)
            ShowNoAutomation();
    }
    if (!StartupPending)
        AutomationReady();
}

void AutomationReady()
{
    // Registered only now, once the start-up has settled the working folder.
    if (RegisterWhenReady && RunRegistration(TServerStart::RegServer) != 0)
        std::cerr << "nuvex: the automation server is not registered\n";
    RegisterWhenReady = false;
    if (Factory)
        Factory->SetReady();
}

void StopAutomationServer()
{
    Factory.reset();
    vcl::Application->OnTerminateSignal = nullptr;
}

bool MayEndWithClients()
{
    if (ComClientCount.load() <= 0 || EndingBySignal)
        return true;
    return vcl::MessageBox(RxForm ? RxForm->Handle() : 0, CloseWarning, "COM Server Warning",
                           vcl::MB_YESNO | vcl::MB_ICONWARNING | vcl::MB_DEFBUTTON2 | vcl::MB_TASKMODAL) == vcl::IDYES;
}

} // namespace nuvex
