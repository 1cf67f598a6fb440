#pragma once
// The two rig configurations in the server's own settings file: sections "RIG1" and "RIG2" with
// the keys "Model", "Device" and "Speed".
#include <string>

#include "platform/omnirig/RigTypes.h"

namespace omnirig {

// $XDG_CONFIG_HOME/OmniRig/OmniRig.ini
std::string DefaultRigSettingsFile();

// A missing or unusable value reads as the rig's default.
RigConfig LoadRigConfig(const std::string& fileName, int rigNumber);
// Raises win::EProfileError when the file cannot be written.
void SaveRigConfig(const std::string& fileName, int rigNumber, const RigConfig& config);

} // namespace omnirig
