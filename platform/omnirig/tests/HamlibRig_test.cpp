// Hamlib's rigs through the layer: the in-process dummy rig and the network rig talking to
// rigctld over the dummy, with masks, modes, frequencies, RIT and Hamlib's error texts.
#include <gtest/gtest.h>

#include <hamlib/rig.h>

#include "platform/omnirig/HamlibRig.h"
#include "platform/omnirig/tests/support/Rigctld.h"

namespace omnirig {
namespace {

using omnirigtest::Rigctld;

// Hamlib's own model numbers; the model list test below checks them against the names.
constexpr int32_t DummyModel = 1;
constexpr int32_t NetworkModel = 2;

TEST(HamlibModes, MapToTheServersModes)
{
    // The reversed modes take the opposite sideband of their plain form: CW reads as upper and CWR
    // as lower, while RTTY reads as lower and RTTYR as upper. Several Hamlib modes share one
    // server value, so the mapping has no unique way back.
    const std::pair<rmode_t, int32_t> cases[] = {
        {RIG_MODE_NONE, PM_UNKNOWN}, {RIG_MODE_CW, PM_CW_U},      {RIG_MODE_CWR, PM_CW_L},
        {RIG_MODE_USB, PM_SSB_U},    {RIG_MODE_LSB, PM_SSB_L},    {RIG_MODE_ECSSLSB, PM_SSB_L},
        {RIG_MODE_PKTLSB, PM_DIG_L}, {RIG_MODE_PKTUSB, PM_DIG_U}, {RIG_MODE_RTTY, PM_DIG_L},
        {RIG_MODE_RTTYR, PM_DIG_U},  {RIG_MODE_AM, PM_AM},        {RIG_MODE_SAL, PM_AM},
        {RIG_MODE_FM, PM_FM},        {RIG_MODE_PKTFM, PM_FM},
    };
    for (const auto& [mode, param] : cases)
        EXPECT_EQ(ModeParam(mode), param) << rig_strrmode(mode);
}

TEST(HamlibModels, TheListHoldsTheDummyAndTheNetworkRig)
{
    int found = 0;
    // Each matching entry adds one: with both models listed once the sum is 2, and a second entry
    // for either would make it 3.
    for (const RigModel& m : RigModels())
        found += (m.Model == DummyModel && m.Name == "Dummy") || (m.Model == NetworkModel && m.Name == "NET rigctl");
    EXPECT_EQ(found, 2);
}

TEST(HamlibDummy, MasksFrequenciesAndRit)
{
    // The dummy runs inside the process, so it needs neither a device nor a speed.
    HamlibRig rig({DummyModel, "", 0});
    const RigMasks m = rig.Open();
    // The masks are bit sets. RIT on and RIT off are separate bits, and each has to be present for
    // reading and for writing.
    for (int32_t bit : {PM_FREQ, PM_FREQA, PM_FREQB, PM_RITOFFSET, PM_RITON, PM_RITOFF}) {
        EXPECT_TRUE(m.Readable & bit) << bit;
        EXPECT_TRUE(m.Writeable & bit) << bit;
    }
    EXPECT_TRUE(m.Readable & PM_VFOA);
    EXPECT_EQ(rig.Read(RigValue::Vfo), PM_VFOA);
    // B is written while A is the current VFO. The check of FreqA afterwards shows that the value
    // did not land on the current VFO instead.
    rig.Write(RigValue::FreqB, 7012345);
    EXPECT_EQ(rig.Read(RigValue::FreqB), 7012345);
    EXPECT_NE(rig.Read(RigValue::FreqA), 7012345);
    // Freq stands for the current VFO, found to be A above, so the new value has to turn up in
    // FreqA.
    rig.Write(RigValue::Freq, 7000100);
    EXPECT_EQ(rig.Read(RigValue::FreqA), 7000100);
    rig.Write(RigValue::Rit, PM_RITON);
    EXPECT_EQ(rig.Read(RigValue::Rit), PM_RITON);
    rig.Write(RigValue::RitOffset, -250);
    EXPECT_EQ(rig.Read(RigValue::RitOffset), -250);
    // Beyond the rig's RIT range the offset stops at its end.
    rig.Write(RigValue::RitOffset, 20000);
    EXPECT_EQ(rig.Read(RigValue::RitOffset), 9990);
    rig.Write(RigValue::RitOffset, -20000);
    EXPECT_EQ(rig.Read(RigValue::RitOffset), -9990);
    // A frequency of 0 is refused with an error, not passed over in silence.
    EXPECT_THROW(rig.Write(RigValue::Freq, 0), ERigError);
    // PM_CW_U is a value that reading the mode can give, yet writing the mode raises an error.
    EXPECT_THROW(rig.Write(RigValue::Mode, PM_CW_U), ERigError);
}

TEST(HamlibErrors, UnknownModelAndClosedPortGiveHamlibsText)
{
    // An unknown model already fails in the constructor, before any Open.
    EXPECT_THROW(HamlibRig({999999, "", 0}), ERigError);
    // The daemon only supplies an address: once it is stopped, nothing of ours listens on its port
    // and connecting fails.
    Rigctld daemon;
    const std::string address = daemon.Address();
    daemon.Stop();
    HamlibRig rig({NetworkModel, address, 0});
    try {
        rig.Open();
        FAIL() << "opened a closed port";
    } catch (const ERigError& e) {
        // Hamlib returns its errors as negative codes, so the text is looked up with the sign
        // kept.
        EXPECT_EQ(std::string(e.what()), HamlibErrorText(-RIG_EIO));
        EXPECT_EQ(std::string(e.what()), "IO error");
        // Lost marks the connection itself as gone; a failed open carries it.
        EXPECT_TRUE(e.Lost);
    }
}

TEST(HamlibNetwork, ModesFrequenciesAndRitThroughTheDaemon)
{
    Rigctld daemon;
    HamlibRig rig({NetworkModel, daemon.Address(), 0});
    const RigMasks m = rig.Open();
    EXPECT_TRUE(m.Readable & PM_FREQ);
    EXPECT_TRUE(m.Writeable & PM_FREQ);
    // The client asks for VFO mode itself, so both VFOs are reachable through any daemon.
    EXPECT_TRUE(m.Readable & (PM_FREQA | PM_FREQB | PM_VFOA));
    EXPECT_TRUE(m.Writeable & PM_RITOFFSET);
    EXPECT_TRUE(m.Readable & PM_RITON);

    // The second client changes the mode in the daemon, so Read has to fetch it from there. The
    // last argument is the passband, where 0 asks for Hamlib's normal width.
    daemon.Rigctl({"M", "CWR", "0"});
    EXPECT_EQ(rig.Read(RigValue::Mode), PM_CW_L);
    daemon.Rigctl({"M", "USB", "0"});
    EXPECT_EQ(rig.Read(RigValue::Mode), PM_SSB_U);
    rig.Write(RigValue::Freq, 14070500);
    // The write is checked through the second client, which shows that it reached the daemon and
    // not just this rig object.
    EXPECT_EQ(daemon.Number({"f"}), 14070500);
    daemon.Rigctl({"F", "14071000"});
    EXPECT_EQ(rig.Read(RigValue::Freq), 14071000); // no cached value
    rig.Write(RigValue::Rit, PM_RITON);
    rig.Write(RigValue::RitOffset, 120);
    // Here u reads the state of a function, 1 for on, and j reads the RIT offset in Hz.
    EXPECT_EQ(daemon.Number({"u", "RIT"}), 1);
    EXPECT_EQ(daemon.Number({"j"}), 120);

    // The rig object is still open when its daemon goes away; the next read must raise an error
    // with some text, not return the last frequency.
    daemon.Stop();
    try {
        rig.Read(RigValue::Freq);
        FAIL() << "read from a stopped daemon";
    } catch (const ERigError& e) {
        EXPECT_FALSE(std::string(e.what()).empty());
    }
}

TEST(HamlibNetwork, InVfoModeBothVfosAreReachable)
{
    Rigctld daemon(true);
    HamlibRig rig({NetworkModel, daemon.Address(), 0});
    const RigMasks m = rig.Open();
    EXPECT_TRUE(m.Readable & PM_FREQA);
    EXPECT_TRUE(m.Writeable & PM_FREQB);
    rig.Write(RigValue::FreqB, 10110000);
    // In VFO mode the command names its VFO, so B is read without becoming the current one.
    EXPECT_EQ(daemon.Number({"f", "VFOB"}), 10110000);
    daemon.Rigctl({"V", "VFOB"});
    EXPECT_EQ(rig.Read(RigValue::Vfo), PM_VFOB);
}

} // namespace
} // namespace omnirig
