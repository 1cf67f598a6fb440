#pragma once
// Nuvex's main window.
#include <cstdint>
#include <string>

#include "platform/vcl/Forms.h"

namespace nuvex {

class TRxForm : public vcl::TForm {
public:
    explicit TRxForm(vcl::TComponent* owner);
    std::string ClassName() const override { return "TRxForm"; }
};

extern TRxForm* RxForm;
// The text capture file named on the command line, opened by the start-up.
extern std::string StartupCaptureFile;
extern int32_t StartupCaptureRequested;

} // namespace nuvex
