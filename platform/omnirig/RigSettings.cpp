/*
 * Reads and writes a rig's configuration as three keys in the section of that rig. Numbers pass
 * through ReadNumber, which falls back to the rig's default, while the device is taken as text
 * without a check.
 */
#include "platform/omnirig/RigSettings.h"

#include <charconv>

#include "platform/win/Profile.h"
#include "platform/win/System.h"

namespace omnirig {

namespace {

constexpr int32_t MaxSerialSpeed = 4000000;

std::string Section(int rigNumber)
{
    return "RIG" + std::to_string(rigNumber);
}

// A whole decimal number within [lo, hi], or the default.
int32_t ReadNumber(const std::string& file, const std::string& section, const char* key, int32_t def, int32_t lo,
                   int32_t hi)
{
    const std::string text = win::GetPrivateProfileString(section, key, "", file);
    int32_t v = 0;
    // from_chars takes no leading blank or plus sign and stops at the first character that does
    // not fit. "9600x" therefore parses as 9600 but leaves end short of the text, and the default
    // is returned. A speed of 5000000 parses fully and fails on the upper bound.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || v < lo || v > hi)
        return def;
    return v;
}

} // namespace

std::string DefaultRigSettingsFile()
{
    return win::ConfigFolder("OmniRig") + "OmniRig.ini";
}

RigConfig LoadRigConfig(const std::string& fileName, int rigNumber)
{
    const RigConfig def = DefaultRigConfig(rigNumber);
    const std::string s = Section(rigNumber);
    RigConfig c;
    // 0 is accepted as a stored value, so a rig set to no model does not fall back to the default.
    c.Model = ReadNumber(fileName, s, "Model", def.Model, 0, INT32_MAX);
    c.Device = win::GetPrivateProfileString(s, "Device", def.Device, fileName);
    c.Speed = ReadNumber(fileName, s, "Speed", def.Speed, 0, MaxSerialSpeed);
    return c;
}

void SaveRigConfig(const std::string& fileName, int rigNumber, const RigConfig& config)
{
    const std::string s = Section(rigNumber);
    win::WritePrivateProfileString(s, "Model", std::to_string(config.Model), fileName);
    win::WritePrivateProfileString(s, "Device", config.Device, fileName);
    win::WritePrivateProfileString(s, "Speed", std::to_string(config.Speed), fileName);
}

} // namespace omnirig
