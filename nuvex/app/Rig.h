#pragma once
// Rig tuning on the main window: switching it on and off, and answering the rig's results.
//
// For the setup dialog's tuning page: after a change of Params.RigNumber or of the mode, call
// StartRigTuning(mode) and show Params.TuneRig afterwards (the rig may refuse the mode); the
// rig settings button calls ShowRigDialog().
#include <cstdint>

#include "nuvex/app/OmniWork.h"

namespace nuvex {

extern TOmniWork OmniWork;

// Tuning mode 1 RIT, 2 VFO, anything else off: connects and checks the rig, shows the mode in
// status panel 7 and tells the operator what went wrong. Asked for while a rig call runs, a start
// is made once that call has ended.
void StartRigTuning(int32_t mode);
// Ctrl+U: off when on, else back to the last mode.
void ToggleRigTuning();
// The wheel with rig tuning on: the rig moves by hz.
void TuneRigByHz(int32_t hz);
// The rig server's settings dialog, as OmniWork.ShowDialog: 0 shown.
int ShowRigDialog();
// A failed rig call is told once until the rig works again; success ends the silence.
void ReportRigFailure(int result);

} // namespace nuvex
