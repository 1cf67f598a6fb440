#pragma once
// Velmora's main window.
#include "platform/vcl/Forms.h"

namespace velmora {

class TfrmMain : public vcl::TForm {
public:
    explicit TfrmMain(vcl::TComponent* owner);
    std::string ClassName() const override { return "TfrmMain"; }
};

extern TfrmMain* frmMain;

} // namespace velmora
