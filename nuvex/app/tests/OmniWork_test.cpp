// The rig client's two tuning operations over one table: the rig (Hamlib's in-process dummy,
// rigctld over the dummy, or a fake for what the dummy cannot do), the tuning mode, the rig's
// mode, RIT and VFO state and masks, against the result code, what the rig holds afterwards and
// how the peak-hold spectrum moved.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>

#include "nuvex/app/OmniWork.h"
#include "nuvex/app/Unit1.h"
#include "nuvex/engine/NuvexParams.h"
#include "platform/omnirig/tests/support/FakeRig.h"
#include "platform/omnirig/tests/support/Rigctld.h"
#include "platform/vcl/Forms.h"
#include "tests/support/TestSupport.h"

namespace nuvex::testing {
namespace {

using namespace omnirig;
using omnirigtest::FakeRigState;

// Each table row sets up a rig, connects a TOmniWork to it, makes one tuning call and compares the
// result code, the movement of both VFOs, the RIT and the peak-hold spectrum with the row. The
// configuration file, and the fake where one is used, must be in place before Connect. Params and
// Block are globals that the client changes, so the table test runs SetUp again for every row. The
// remaining tests cover the remembered RIT offset, very large shifts and failed connections.
enum class RigKind { Dummy, Daemon, Fake };

// All has every bit set, and each of the others clears just the parameters the rig is meant not to
// report.
constexpr int32_t All = ~0;
constexpr int32_t NoAB = ~(PM_FREQA | PM_FREQB);
constexpr int32_t NoFreq = ~(PM_FREQA | PM_FREQB | PM_FREQ);
constexpr int32_t NoRitState = ~(PM_RITON | PM_RITOFF);
constexpr int32_t NoRitStateNorOffset = ~(PM_RITON | PM_RITOFF | PM_RITOFFSET);
constexpr int32_t Keep = INT32_MIN; // not set up / not checked

// The rows fill these fields by position, so a field added or moved here changes the meaning of
// every row.
struct Row {
    const char* Name;
    RigKind Rig;
    int Tuning; // TuneRig: 1 RIT, 2 VFO, or another value
    bool ByHz;  // TuneByHz(Hz) instead of TuneToTxFreq (RxBin 200, TxBin 186: 75 Hz, 14 bins)
    int32_t Hz;
    // The rig before: mode (Keep: the dummy's FM), RIT state and offset, receive VFO, masks.
    const char* Mode;
    int32_t Rit;
    int32_t RitOffset;
    int32_t Vfo;
    int32_t Readable;
    // Expected: result, VFO A and B moved by, RIT state and offset afterwards, peak shift in bins.
    int Result;
    int32_t MovedA;
    int32_t MovedB;
    int32_t RitAfter;
    int32_t RitOffsetAfter;
    int32_t Shift;
};

constexpr int32_t A = PM_VFOA, B = PM_VFOB, On = PM_RITON, Off = PM_RITOFF, Unknown = PM_UNKNOWN;
constexpr int Tuned = RigTuned;

// Tuning to the transmit bin is 75 Hz or 14 bins, and the modes CWR, LSB and PKTLSB turn the sign
// of what the rig gets: LSB with RIT at 120 ends at 45. RIT that is off counts from 0. At the end
// of the range 9950 + 75 is held at 9990, while the spectrum still moves by 14 bins. Steps are not
// symmetrical in bins: 60 Hz up is 11, 60 Hz down is -10, so one cannot be had by negating the
// other.
const Row Rows[] = {
    // Hamlib's dummy in the process: FM (no sideband turn), VFO A.
    {"dummy VFO to TX", RigKind::Dummy, 2, false, 0, nullptr, Off, 0, A, All, Tuned, 75, 0, Off, 0, 14},
    {"dummy RIT off to TX", RigKind::Dummy, 1, false, 0, nullptr, Off, 0, A, All, Tuned, 0, 0, On, 75, 14},
    {"dummy RIT on wheel", RigKind::Dummy, 1, true, 60, nullptr, On, 120, A, All, Tuned, 0, 0, On, 180, 11},
    {"dummy RIT end of range", RigKind::Dummy, 1, false, 0, nullptr, On, 9950, A, All, Tuned, 0, 0, On, 9990, 14},
    {"dummy wheel down", RigKind::Dummy, 2, true, -60, nullptr, Off, 0, A, All, Tuned, -60, 0, Off, 0, -10},
    // rigctld over the dummy, set up with rigctl.
    {"daemon CWR VFO A", RigKind::Daemon, 2, false, 0, "CWR", Off, 0, A, All, Tuned, -75, 0, Off, 0, 14},
    {"daemon USB VFO B wheel", RigKind::Daemon, 2, true, -60, "USB", Off, 0, B, All, Tuned, 0, -60, Off, 0, -10},
    {"daemon LSB RIT on", RigKind::Daemon, 1, false, 0, "LSB", On, 120, A, All, Tuned, 0, 0, On, 45, 14},
    {"daemon PKTLSB RIT off wheel", RigKind::Daemon, 1, true, 60, "PKTLSB", Off, 0, A, All, Tuned, 0, 0, On, -60, 11},
    {"daemon CW VFO A wheel", RigKind::Daemon, 2, true, 60, "CW", Off, 0, A, All, Tuned, 60, 0, Off, 0, 11},
    {"daemon other mode", RigKind::Daemon, 3, false, 0, "CW", Off, 0, A, All, RigTuningModeUnknown, 0, 0, Off, 0, 0},
    // The fake, for what the dummy cannot be made to do.
    {"mode not determined", RigKind::Fake, 2, false, 0, nullptr, Off, 0, A, All, RigModeUnknown, 0, 0, Off, 0, 0},
    {"RIT state not determined", RigKind::Fake, 1, false, 0, "CW", Unknown, 0, A, All, RigRitStateUnknown, 0, 0, Keep,
     0, 0},
    {"VFO state not determined", RigKind::Fake, 2, false, 0, "CW", Off, 0, Unknown, All, RigVfoStateUnknown, 0, 0, Off,
     0, 0},
    {"no A and B: one frequency", RigKind::Fake, 2, false, 0, "CW", Off, 0, B, NoAB, Tuned, 0, 75, Off, 0, 14},
    {"no frequency at all", RigKind::Fake, 2, false, 0, "CW", Off, 0, A, NoFreq, RigCommandSetUnsupported, 0, 0, Off, 0,
     0},
    {"no RIT state: offset read", RigKind::Fake, 1, false, 0, "CW", Off, 100, A, NoRitState, Tuned, 0, 0, On, 175, 14},
    {"no RIT state nor offset", RigKind::Fake, 1, false, 0, "CW", Off, 100, A, NoRitStateNorOffset, Tuned, 0, 0, On, 75,
     14},
    {"write refused", RigKind::Fake, 2, false, 0, "CW", Off, 0, A, All, RigCallFailed, 0, 0, Off, 0, 0},
    {"tuning off", RigKind::Fake, 0, false, 0, "CW", Off, 0, A, All, RigTuningOff, 0, 0, Off, 0, 0},
};

class RecordingHost : public EngineHost {
public:
    // The text is copied because a string_view does not own its characters. Only the last text of
    // each panel is kept.
    void SetStatusPanel(int index, std::string_view text) override { Panels[index] = std::string(text); }
    std::map<int, std::string> Panels;
};

// A row without a mode gives PM_UNKNOWN, which is how the fake comes to have a mode that cannot be
// determined.
int32_t FakeMode(const char* name)
{
    const std::string m = name ? name : "";
    return m == "CW" ? PM_CW_U : m == "CWR" ? PM_CW_L : PM_UNKNOWN;
}

class OmniWorkTable : public ::testing::Test {
protected:
    // One daemon serves the whole suite and keeps its state from row to row, so each daemon row
    // sets VFO, mode and RIT afresh.
    static void SetUpTestSuite() { Daemon = std::make_unique<omnirigtest::Rigctld>(); }
    static void TearDownTestSuite() { Daemon.reset(); }

    void SetUp() override
    {
        vcl::Application->Initialize();
        Dir = Temp.Path();
        // The configuration is looked up under the temporary folder, where UseRig writes it, and
        // not in the user's own.
        setenv("XDG_CONFIG_HOME", Dir.c_str(), 1);
        SetParamsDefaults(Params);
        Params.RxBin = Params.AfcBaseBin = 200;
        Params.TxBin = 186;
        // Each bin holds its own number, so after a shift its value tells which bin it came from.
        for (int k = 0; k < static_cast<int>(Block.SpectrumPeak.size()); ++k)
            Block.SpectrumPeak[k] = k;
        Block.PeakFreeze = 0;
    }

    // Model 1 is Hamlib's dummy and model 2 its client for rigctld. Only the first rig gets a
    // section. The stream is a temporary, so the file is complete and closed when this returns.
    void UseRig(int model, const std::string& device)
    {
        std::filesystem::create_directories(Dir + "/OmniRig");
        std::ofstream(Dir + "/OmniRig/OmniRig.ini") << "[RIG1]\nModel=" << model << "\nDevice=" << device << "\n";
    }

    // After a shift by g, bin k must hold a tenth of what bin k + g held, or 0 when that source
    // lies outside the usable range. With g = 14, bin 100 holds 0.1 * 114 = 11.4. A shift of 0
    // must leave the values as they were, without the factor.
    void ExpectShift(int32_t g, const std::string& name)
    {
        const auto& p = Block.SpectrumPeak;
        if (g == 0) {
            for (int k = FirstUsableBin; k <= LastUsableBin; ++k)
                ASSERT_EQ(p[k], k) << name << ": the peak hold moved at bin " << k;
            return;
        }
        for (int k = FirstUsableBin; k <= LastUsableBin; ++k) {
            const int from = k + g;
            const double want = from >= FirstUsableBin && from <= LastUsableBin ? 0.1 * from : 0.0;
            ASSERT_DOUBLE_EQ(p[k], want) << name << ": bin " << k;
        }
        EXPECT_EQ(Block.PeakFreeze, 2) << name;
    }

    static std::unique_ptr<omnirigtest::Rigctld> Daemon;
    nvtest::TTempDir Temp{"nuvex-rig"};
    std::string Dir;
    RecordingHost Host;
};

std::unique_ptr<omnirigtest::Rigctld> OmniWorkTable::Daemon;

TEST_F(OmniWorkTable, ResultsRigWritesAndPeakShift)
{
    for (const Row& row : Rows) {
        SCOPED_TRACE(row.Name);
        // The framework calls SetUp once per test, not per row, so the bins and the peak hold are
        // restored here.
        SetUp();
        auto state = std::make_shared<FakeRigState>();
        // Declared before the client, the fake is destroyed after it and so outlasts its use.
        std::optional<omnirigtest::FakeRigs> fakes;
        if (row.Rig == RigKind::Fake) {
            fakes.emplace(state);
            state->Mode = FakeMode(row.Mode);
            state->Rit = row.Rit;
            state->RitOffset = row.RitOffset;
            state->Vfo = row.Vfo;
            state->Masks = {row.Readable, All};
            if (row.Result == RigCallFailed)
                state->WriteError = "Command rejected by the rig";
            UseRig(1, "");
        } else if (row.Rig == RigKind::Daemon) {
            // The VFO is selected first because the mode that follows applies to the current VFO.
            // Every daemon row must name a mode, since a null pointer cannot become a string here.
            Daemon->Rigctl({"V", row.Vfo == B ? "VFOB" : "VFOA", "M", row.Mode, "0", "U", "RIT",
                            row.Rit == On ? "1" : "0", "J", std::to_string(row.RitOffset)});
            UseRig(2, Daemon->Address());
        } else {
            UseRig(1, "");
        }
        TOmniWork work(Params, Block, Host);
        // Tuning before Connect has to be refused.
        EXPECT_EQ(work.TuneToTxFreq(2), RigNotConnected);
        ASSERT_EQ(work.Connect(), RigConnected) << work.LastError();
        TRigX& rig = *work.BoundRig();
        // The dummy lives in this process and can only be set up through the connected rig, so
        // this has to come before the starting frequencies are read.
        if (row.Rig == RigKind::Dummy) {
            rig.SetRit(row.Rit);
            rig.SetRitOffset(row.RitOffset);
        }
        const int32_t a = rig.FreqA(), b = rig.FreqB();
        state->TakeWrites();

        const int r = row.ByHz ? work.TuneByHz(row.Tuning, row.Hz) : work.TuneToTxFreq(row.Tuning);
        EXPECT_EQ(r, row.Result);
        if (row.Result == RigCallFailed) {
            EXPECT_EQ(work.LastError(), "Command rejected by the rig");
        }
        EXPECT_EQ(rig.FreqA() - a, row.MovedA);
        EXPECT_EQ(rig.FreqB() - b, row.MovedB);
        if (row.RitAfter != Keep) {
            EXPECT_EQ(rig.Rit(), row.RitAfter);
            EXPECT_EQ(rig.RitOffset(), row.RitOffsetAfter);
        }
        // A call that fails must not move the spectrum, whatever the reason.
        ExpectShift(row.Result == Tuned ? row.Shift : 0, row.Name);
        // Only a successful tuning to the transmit frequency moves the receive marker to bin 186.
        // A step in Hz moves the rig and the spectrum but leaves the marker at 200.
        const bool toTx = row.Result == Tuned && !row.ByHz;
        EXPECT_EQ(Params.RxBin, toTx ? 186 : 200);
        EXPECT_EQ(Params.AfcBaseBin, toTx ? 186 : 200);
        EXPECT_EQ(Params.TxBin, 186);
        if (toTx) {
            EXPECT_EQ(Params.NcoStep, 16 * 186);
            EXPECT_EQ(Host.Panels[2], "1001 Hz");
        }
    }
}

// A rig that reports neither RIT state nor offset: the client keeps the offset it set.
TEST_F(OmniWorkTable, WithoutRitReportsTheOffsetSetLastIsTheBase)
{
    auto state = std::make_shared<FakeRigState>();
    omnirigtest::FakeRigs fakes(state);
    state->Masks = {NoRitStateNorOffset, All};
    // The client cannot read this offset. Were it used as the base, two steps of 60 would end at
    // 620 and not at 120.
    state->RitOffset = 500;
    UseRig(1, "");
    TOmniWork work(Params, Block, Host);
    ASSERT_EQ(work.Connect(), RigConnected);
    EXPECT_EQ(work.Path(1), RigPath::RitOffsetOnly);
    EXPECT_EQ(work.TuneByHz(1, 60), RigTuned);
    EXPECT_EQ(work.TuneByHz(1, 60), RigTuned);
    EXPECT_EQ(state->RitOffset, 120);
    EXPECT_EQ(state->Rit, PM_RITON);
}

TEST_F(OmniWorkTable, PeakShiftAcrossTheWholeRangeClearsIt)
{
    auto state = std::make_shared<FakeRigState>();
    omnirigtest::FakeRigs fakes(state);
    UseRig(1, "");
    TOmniWork work(Params, Block, Host);
    ASSERT_EQ(work.Connect(), RigConnected);
    // 2900 Hz is about 540 bins, already enough to leave no source bin inside the range. The far
    // larger values check that the index stays within bounds.
    for (int32_t hz : {2900, -2900, 100000, -100000}) {
        // The bins are refilled each time because the previous shift cleared them.
        for (int k = 0; k < static_cast<int>(Block.SpectrumPeak.size()); ++k)
            Block.SpectrumPeak[k] = 1.0;
        EXPECT_EQ(work.TuneByHz(2, hz), RigTuned);
        for (int k = FirstUsableBin; k <= LastUsableBin; ++k)
            ASSERT_EQ(Block.SpectrumPeak[k], 0.0) << hz << " bin " << k;
        // The bins just outside the usable range must keep their value.
        EXPECT_EQ(Block.SpectrumPeak[FirstUsableBin - 1], 1.0);
        EXPECT_EQ(Block.SpectrumPeak[LastUsableBin + 1], 1.0);
    }
}

TEST_F(OmniWorkTable, ConnectChecksTheRigNumberAndTellsWhy)
{
    Params.RigNumber = 3;
    TOmniWork work(Params, Block, Host);
    EXPECT_EQ(work.Connect(), 0);
    // The number is changed on the same client, so Connect has to read it anew each time.
    Params.RigNumber = 2;
    EXPECT_EQ(work.Connect(), 0); // rig 2 is not set up
    EXPECT_EQ(work.LastError(), "No rig model is set up for this rig");
    // Without a rig, queries give a neutral answer instead of failing.
    EXPECT_EQ(work.GetMode(), PM_UNKNOWN);
    EXPECT_EQ(work.IsWriteable(PM_RITOFFSET), 0);
}

} // namespace
} // namespace nuvex::testing
