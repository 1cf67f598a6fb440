#include "velmora/server/Mainform.h"

namespace velmora {

TfrmMain* frmMain = nullptr;

TfrmMain::TfrmMain(vcl::TComponent* owner) : vcl::TForm(owner)
{
    SetName("frmMain");
    SetCaption("Velmora Web Server by Tamsel");
    SetBorderStyle(vcl::bsSingle);
    SetClientWidth(359);
    SetClientHeight(383);
}

} // namespace velmora
