#pragma once
// The rig-control server: two rig objects, each over one configuration of the server's own
// settings file, and the server's settings dialog.
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "platform/omnirig/RigSettings.h"
#include "platform/omnirig/RigX.h"

namespace omnirig {

class TRigDialog;

class TOmniRigX {
public:
    explicit TOmniRigX(std::string settingsFile = DefaultRigSettingsFile());
    ~TOmniRigX();
    TOmniRigX(const TOmniRigX&) = delete;
    TOmniRigX& operator=(const TOmniRigX&) = delete;

    TRigX* Rig1() { return Rigs[0].get(); }
    TRigX* Rig2() { return Rigs[1].get(); }

    // The settings dialog, shown beside the program's windows (not modal).
    bool DialogVisible() const;
    void SetDialogVisible(bool visible);

    // Configuration of rig 1 or 2.
    const RigConfig& Config(int rigNumber) const { return Configs[rigNumber == 2 ? 1 : 0]; }
    // Stores both configurations, hands them to the rig objects and tells OnRigsChanged. Raises
    // win::EProfileError when the settings file cannot be written; the rigs keep theirs then.
    void SetConfigs(const RigConfig& rig1, const RigConfig& rig2);
    // After SetConfigs: the program binds its rig again and rereads the masks.
    std::function<void()> OnRigsChanged;

private:
    std::string SettingsFile;
    std::array<RigConfig, 2> Configs;
    std::array<std::unique_ptr<TRigX>, 2> Rigs;
    TRigDialog* Dialog = nullptr;
};

} // namespace omnirig
