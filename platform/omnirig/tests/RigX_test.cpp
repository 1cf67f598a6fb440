// The rig object: calls run on the rig's own thread while the window's events go on; a rig that
// does not answer costs one wait, not one per call; a lost rig is opened again.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include <chrono>

#include "platform/omnirig/Pump.h"
#include "platform/omnirig/RigX.h"
#include "platform/omnirig/tests/support/FakeRig.h"
#include "platform/vcl/tests/VclTestSupport.h"

namespace omnirig {
namespace {

using namespace std::chrono_literals;
using omnirigtest::FakeRigs;
using omnirigtest::FakeRigState;

// Puts fakes behind the rig objects of each test; the test steers and inspects them through State.
class RigXTest : public ::testing::Test {
protected:
    void SetUp() override { vcltest::EnsureApplication(); }
    std::shared_ptr<FakeRigState> State = std::make_shared<FakeRigState>();
    // State has to be declared first, since members are initialised in order. A rig object in a
    // test body is destroyed before this member puts the earlier factory back.
    FakeRigs Fakes{State};
};

TEST_F(RigXTest, ReadsAndWritesReachTheRig)
{
    TRigX rig({1, "", 0});
    // Setting the masks after the rig is constructed still works, because the rig is opened, and
    // its masks are fetched, on the first call.
    State->Masks = {PM_FREQ | PM_MODES, PM_FREQ};
    EXPECT_EQ(rig.ReadableParams(), PM_FREQ | PM_MODES);
    EXPECT_EQ(rig.WriteableParams(), PM_FREQ);
    EXPECT_EQ(rig.Mode(), PM_CW_U);
    rig.SetFreqB(7030000);
    rig.ClearRit();
    EXPECT_EQ(rig.FreqB(), 7030000);
    const auto writes = State->TakeWrites();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0], std::make_pair(RigValue::FreqB, 7030000));
    EXPECT_EQ(writes[1], std::make_pair(RigValue::RitOffset, 0));
    // One open serves all six calls above.
    EXPECT_EQ(State->Opens, 1);
}

TEST_F(RigXTest, ARigThatNeverAnswersLeavesTheWindowResponsive)
{
    TRigX rig({1, "", 0});
    // Opening beforehand makes the wait measured below that of a single read.
    rig.Freq(); // open
    State->Hang = true;
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(20);
    const auto start = std::chrono::steady_clock::now();
    try {
        rig.Freq();
        FAIL() << "a hanging rig answered";
    } catch (const ERigError& e) {
        EXPECT_STREQ(e.what(), RigNoAnswerText);
    }
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, RigAnswerLimit);
    EXPECT_LT(waited, RigAnswerLimit + 1s);
    // A 20 ms timer can tick about 100 times in the two seconds of waiting; half of that is enough
    // here.
    EXPECT_GT(ticks, 50) << "timer ticks stopped while the rig was waited for";

    // While the rig still hangs, calls fail at once.
    const auto again = std::chrono::steady_clock::now();
    EXPECT_THROW(rig.SetFreq(7000000), ERigError);
    EXPECT_LT(std::chrono::steady_clock::now() - again, 100ms);

    State->Release();
    // Gives the released read time to finish on the rig's thread before the next call.
    WaitPumping(200ms);
    // This is the fake's starting frequency, so the SetFreq that failed during the hang did not
    // reach the rig later either.
    EXPECT_EQ(rig.Freq(), 7010000);
}

TEST_F(RigXTest, AFailedOpenIsTriedAgainAndReconfiguringReopens)
{
    // The constructor does not fail, as it opens nothing; the error comes out of the first call.
    State->OpenError = "IO error";
    TRigX rig({1, "", 0});
    try {
        rig.Mode();
        FAIL();
    } catch (const ERigError& e) {
        EXPECT_STREQ(e.what(), "IO error");
    }
    State->OpenError.clear();
    EXPECT_EQ(rig.Mode(), PM_CW_U);
    // The fake counts an open before it fails, so this is one failed open and one good one.
    EXPECT_EQ(State->Opens, 2);
    rig.SetConfig({1, "other", 0});
    // The new configuration takes effect with this call, which raises the count from 2 to 3.
    rig.Mode();
    EXPECT_EQ(State->Opens, 3);
}

TEST_F(RigXTest, AFailedWriteRaisesTheRigsText)
{
    TRigX rig({1, "", 0});
    State->WriteError = "Command rejected by the rig";
    try {
        rig.SetRitOffset(50);
        FAIL();
    } catch (const ERigError& e) {
        EXPECT_STREQ(e.what(), "Command rejected by the rig");
    }
    // The fake raises write errors without the flag that it passes for a failed open.
    EXPECT_EQ(State->Opens, 1) << "a refused command keeps the rig open";
}

} // namespace
} // namespace omnirig
