#include "nuvex/app/Unit1.h"

namespace nuvex {

TRxForm* RxForm = nullptr;
std::string StartupCaptureFile;
int32_t StartupCaptureRequested = 0;

TRxForm::TRxForm(vcl::TComponent* owner) : vcl::TForm(owner)
{
    SetName("RxForm");
    SetCaption(" QZ7RT Nuvex");
    SetBounds(0, 0, 579, 370);
    SetKeyPreview(true);
}

} // namespace nuvex
