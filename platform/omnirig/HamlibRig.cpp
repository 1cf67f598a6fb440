/*
 * Drives one rig through Hamlib's C interface and translates between its codes and the server's
 * parameter bits. The constructor only creates and configures the handle; Open connects and works
 * out the masks, and has to succeed before Read and Write are of use. Check turns Hamlib's error
 * codes into ERigError, whose Lost flag tells the caller to discard this object. Open also stores
 * the RIT range that Write later clamps to. The list of models is built once and shared.
 */
#include "platform/omnirig/HamlibRig.h"

#include <hamlib/rig.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <tuple>
#include <utility>

namespace omnirig {

namespace {

// Hamlib returns its error codes negated, hence -RIG_EIO and -RIG_ETIMEOUT. Those two mark the
// connection as lost; another code, such as a refused command, leaves the rig usable.
void Check(int code)
{
    if (code != RIG_OK)
        throw ERigError(HamlibErrorText(code), code == -RIG_EIO || code == -RIG_ETIMEOUT);
}

// A setting the model does not have is skipped silently, while a known setting with a refused
// value raises ERigError.
void SetConf(RIG* rig, const char* name, const std::string& value)
{
    const token_t token = rig_token_lookup(rig, name);
    if (token != RIG_CONF_END)
        Check(rig_set_conf(rig, token, value.c_str()));
}

// Several Hamlib modes share one server value, so the table is read in one direction only: USB and
// ECSSUSB both give PM_SSB_U.
constexpr std::pair<rmode_t, int32_t> ModeTable[] = {
    {RIG_MODE_CW, PM_CW_U},      {RIG_MODE_CWR, PM_CW_L},      {RIG_MODE_USB, PM_SSB_U},
    {RIG_MODE_LSB, PM_SSB_L},    {RIG_MODE_ECSSUSB, PM_SSB_U}, {RIG_MODE_ECSSLSB, PM_SSB_L},
    {RIG_MODE_PKTUSB, PM_DIG_U}, {RIG_MODE_PKTLSB, PM_DIG_L},  {RIG_MODE_RTTY, PM_DIG_L},
    {RIG_MODE_RTTYR, PM_DIG_U},  {RIG_MODE_PSK, PM_DIG_U},     {RIG_MODE_PSKR, PM_DIG_L},
    {RIG_MODE_FM, PM_FM},        {RIG_MODE_WFM, PM_FM},        {RIG_MODE_FMN, PM_FM},
    {RIG_MODE_PKTFM, PM_FM},     {RIG_MODE_C4FM, PM_FM},
};

// Hamlib names VFOs by role on rigs with main and sub receivers.
int32_t VfoParam(vfo_t vfo)
{
    if (vfo == RIG_VFO_A || vfo == RIG_VFO_MAIN)
        return PM_VFOA;
    if (vfo == RIG_VFO_B || vfo == RIG_VFO_SUB)
        return PM_VFOB;
    return PM_UNKNOWN;
}

// Values other than FreqA and FreqB address whichever VFO is current.
vfo_t FreqVfo(RigValue what)
{
    return what == RigValue::FreqA ? RIG_VFO_A : what == RigValue::FreqB ? RIG_VFO_B : RIG_VFO_CURR;
}

} // namespace

void PrepareHamlib()
{
    // The backends are loaded once per process, even when several threads arrive together; the
    // locale check below is repeated on each call.
    static std::once_flag once;
    std::call_once(once, [] {
        rig_set_debug(RIG_DEBUG_NONE);
        rig_load_all_backends();
    });
    // Hamlib switches the number locale to "C" around its I/O and back through a pointer that the
    // switch itself frees; with "C" already set the switch frees nothing. Every time, since the
    // application object sets the locale from the environment when it is created.
    const char* current = std::setlocale(LC_NUMERIC, nullptr);
    if (!current || std::strcmp(current, "C") != 0)
        std::setlocale(LC_NUMERIC, "C");
}

std::string HamlibErrorText(int code)
{
    // The text may end in line breaks or blanks, which would show in messages: "Timed out \r\n"
    // becomes "Timed out".
    std::string text = rigerror2(code);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

// The comparison is for equality, so the argument has to be a single mode and not a mask of
// several. RIG_MODE_PKTLSB gives PM_DIG_L; RIG_MODE_AM is not in the table and falls through to
// PM_AM.
int32_t ModeParam(uint64_t hamlibMode)
{
    if (hamlibMode == RIG_MODE_NONE)
        return PM_UNKNOWN;
    for (const auto& [mode, param] : ModeTable)
        if (mode == hamlibMode)
            return param;
    // AM and the rest carry no sideband: nothing to turn round.
    return PM_AM;
}

// The settings have to be in place before Open, because rig_open connects with them. An empty
// device or a speed of 0 is not passed on, which leaves Hamlib's own value in force.
HamlibRig::HamlibRig(const RigConfig& config)
{
    PrepareHamlib();
    Rig = rig_init(static_cast<rig_model_t>(config.Model));
    if (!Rig)
        throw ERigError("Hamlib has no rig model " + std::to_string(config.Model));
    if (!config.Device.empty())
        SetConf(Rig, "rig_pathname", config.Device);
    if (config.Speed > 0)
        SetConf(Rig, "serial_speed", std::to_string(config.Speed));
    SetConf(Rig, "timeout", std::to_string(HamlibTimeoutMs));
    SetConf(Rig, "retry", std::to_string(HamlibRetries));
    // Tuning reads the frequency and writes it back moved: a cached value would be stale.
    SetConf(Rig, "cache_timeout", "0");
}

// The handle exists from construction on, but it is closed only if Open got as far as connecting.
HamlibRig::~HamlibRig()
{
    if (Opened)
        rig_close(Rig);
    rig_cleanup(Rig);
}

RigMasks HamlibRig::Open()
{
    Check(rig_open(Rig));
    // Set only after rig_open succeeded; if that throws, the destructor just frees the handle.
    Opened = true;
    rig_set_cache_timeout_ms(Rig, HAMLIB_CACHE_ALL, 0);
    // The network rig passes a VFO on only in VFO mode; without it every frequency is the
    // current VFO's.
    if (Rig->caps->rig_model == RIG_MODEL_NETRIGCTL)
        rig_set_vfo_opt(Rig, 1);
    return MasksFromCaps();
}

// Needs an open rig: besides the capability table it asks the rig for its VFO and its RIT state,
// and a question that fails leaves the bits out instead of raising an error.
RigMasks HamlibRig::MasksFromCaps()
{
    const rig_caps* caps = Rig->caps;
    RigMasks m;
    if (caps->get_mode)
        m.Readable |= PM_MODES;
    if (caps->get_freq)
        m.Readable |= PM_FREQ;
    if (caps->set_freq)
        m.Writeable |= PM_FREQ;
    // VFO A and B only on a rig that names its receive VFO and can be told which VFO is meant.
    vfo_t vfo = RIG_VFO_NONE;
    const bool vfoTargets = caps->rig_model != RIG_MODEL_NETRIGCTL || Rig->state.vfo_opt;
    // A rig whose current VFO is neither A/Main nor B/Sub, a memory channel for instance, gets no
    // A or B bits but keeps PM_FREQ.
    if (caps->get_vfo && vfoTargets && rig_get_vfo(Rig, &vfo) == RIG_OK && VfoParam(vfo) != PM_UNKNOWN) {
        m.Readable |= PM_VFOA | PM_VFOB | (caps->get_freq ? PM_FREQA | PM_FREQB : 0);
        m.Writeable |= caps->set_freq ? PM_FREQA | PM_FREQB : 0;
    }
    // Kept for Write. With a range of 0 the offset appears in neither mask.
    MaxRit = static_cast<int32_t>(std::min<shortfreq_t>(Rig->state.max_rit, std::numeric_limits<int32_t>::max()));
    if (MaxRit > 0) {
        m.Readable |= caps->get_rit ? PM_RITOFFSET : 0;
        m.Writeable |= caps->set_rit ? PM_RITOFFSET : 0;
    }
    // Reading RIT counts as supported only after a trial read worked; writing goes by the
    // capability alone.
    int on = 0;
    if (rig_has_get_func(Rig, RIG_FUNC_RIT) && rig_get_func(Rig, RIG_VFO_CURR, RIG_FUNC_RIT, &on) == RIG_OK)
        m.Readable |= PM_RITON | PM_RITOFF;
    if (rig_has_set_func(Rig, RIG_FUNC_RIT))
        m.Writeable |= PM_RITON | PM_RITOFF;
    return m;
}

int32_t HamlibRig::ReadFreq(int vfo)
{
    freq_t f = 0;
    Check(rig_get_freq(Rig, static_cast<vfo_t>(vfo), &f));
    // Hamlib's frequency is a floating-point number: 14074000.4 reads as 14074000. The negated
    // condition below also rejects NaN, and 2400000000 is refused because it exceeds the int32_t
    // maximum of 2147483647.
    const double hz = std::round(f);
    if (!(hz >= 0 && hz <= std::numeric_limits<int32_t>::max()))
        throw ERigError("The frequency is out of range");
    return static_cast<int32_t>(hz);
}

int32_t HamlibRig::Read(RigValue what)
{
    switch (what) {
    case RigValue::Mode: {
        rmode_t mode = RIG_MODE_NONE;
        pbwidth_t width = 0;
        Check(rig_get_mode(Rig, RIG_VFO_CURR, &mode, &width));
        return ModeParam(mode);
    }
    case RigValue::Rit: {
        int on = 0;
        Check(rig_get_func(Rig, RIG_VFO_CURR, RIG_FUNC_RIT, &on));
        return on ? PM_RITON : PM_RITOFF;
    }
    case RigValue::RitOffset: {
        shortfreq_t offset = 0;
        Check(rig_get_rit(Rig, RIG_VFO_CURR, &offset));
        return static_cast<int32_t>(offset);
    }
    case RigValue::Vfo: {
        vfo_t vfo = RIG_VFO_NONE;
        Check(rig_get_vfo(Rig, &vfo));
        return VfoParam(vfo);
    }
    case RigValue::Freq:
    case RigValue::FreqA:
    case RigValue::FreqB: return ReadFreq(static_cast<int>(FreqVfo(what)));
    }
    throw ERigError("Unknown rig value");
}

void HamlibRig::Write(RigValue what, int32_t value)
{
    switch (what) {
    // Any state other than PM_RITON switches RIT off.
    case RigValue::Rit: Check(rig_set_func(Rig, RIG_VFO_CURR, RIG_FUNC_RIT, value == PM_RITON ? 1 : 0)); return;
    case RigValue::RitOffset:
        // The rig's RIT range bounds the offset; outside it rigs refuse or wrap.
        Check(rig_set_rit(Rig, RIG_VFO_CURR, std::clamp(value, -MaxRit, MaxRit)));
        return;
    case RigValue::Freq:
    case RigValue::FreqA:
    case RigValue::FreqB:
        if (value <= 0)
            throw ERigError("The frequency is out of range");
        Check(rig_set_freq(Rig, FreqVfo(what), static_cast<freq_t>(value)));
        return;
    // Mode and VFO are read-only here and end in the error below.
    case RigValue::Mode:
    case RigValue::Vfo: break;
    }
    throw ERigError("This value cannot be written");
}

const std::vector<RigModel>& RigModels()
{
    static const std::vector<RigModel> models = [] {
        PrepareHamlib();
        std::vector<RigModel> list;
        // The callback is a plain C function pointer and so cannot capture; the list travels
        // through the data argument.
        rig_list_foreach(
            [](const rig_caps* caps, rig_ptr_t data) {
                static_cast<std::vector<RigModel>*>(data)->push_back({static_cast<int32_t>(caps->rig_model),
                                                                      caps->mfg_name ? caps->mfg_name : "",
                                                                      caps->model_name ? caps->model_name : ""});
                // A nonzero result continues the enumeration; 0 would end it after the first
                // model.
                return 1;
            },
            &list);
        std::sort(list.begin(), list.end(), [](const RigModel& a, const RigModel& b) {
            return std::tie(a.Maker, a.Name, a.Model) < std::tie(b.Maker, b.Name, b.Model);
        });
        return list;
    }();
    return models;
}

} // namespace omnirig
