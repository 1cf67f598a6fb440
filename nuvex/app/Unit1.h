#pragma once
// Nuvex's main window.
#include "platform/vcl/Forms.h"

namespace nuvex {

class TRxForm : public vcl::TForm {
public:
    explicit TRxForm(vcl::TComponent* owner);
    std::string ClassName() const override { return "TRxForm"; }
};

extern TRxForm* RxForm;

} // namespace nuvex
