/*
 * Holds the two rigs with their configurations and creates the settings dialog when it is first
 * shown. SetConfigs is the path by which changes reach the file, the rigs and the program, in that
 * order.
 */
#include "platform/omnirig/OmniRigX.h"

#include <QApplication>

#include "platform/omnirig/RigDialog.h"

namespace omnirig {

TOmniRigX::TOmniRigX(std::string settingsFile) : SettingsFile(std::move(settingsFile))
{
    for (int i = 0; i < 2; ++i) {
        Configs[i] = LoadRigConfig(SettingsFile, i + 1);
        Rigs[i] = std::make_unique<TRigX>(Configs[i]);
    }
}

TOmniRigX::~TOmniRigX()
{
    // A widget outlives nothing: without the application there is nothing left to destroy.
    if (QApplication::instance())
        delete Dialog;
}

bool TOmniRigX::DialogVisible() const
{
    return Dialog && Dialog->isVisible();
}

void TOmniRigX::SetDialogVisible(bool visible)
{
    if (!visible) {
        if (Dialog)
            Dialog->hide();
        return;
    }
    if (!Dialog)
        Dialog = new TRigDialog(*this);
    // Cancel only hides the dialog, so reloading discards edits left from the last time.
    Dialog->LoadConfigs();
    Dialog->show();
    Dialog->raise();
    Dialog->activateWindow();
}

void TOmniRigX::SetConfigs(const RigConfig& rig1, const RigConfig& rig2)
{
    // Both saves come first: if one throws, no rig has been touched.
    SaveRigConfig(SettingsFile, 1, rig1);
    SaveRigConfig(SettingsFile, 2, rig2);
    const RigConfig next[2] = {rig1, rig2};
    for (int i = 0; i < 2; ++i) {
        // An unchanged rig keeps its open connection, which SetConfig would drop.
        if (Configs[i] == next[i])
            continue;
        Configs[i] = next[i];
        Rigs[i]->SetConfig(next[i]);
    }
    if (OnRigsChanged)
        OnRigsChanged();
}

} // namespace omnirig
