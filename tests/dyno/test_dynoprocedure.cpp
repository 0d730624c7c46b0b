// The road test's procedure without a window: arming, the start of the recording, its
// end 500 rpm below the peak, the time stamps across a counter wrap, a full trace; and a
// pull from a log through the same steps.
#include "DynoProcedure.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using P = TDynoProcedure;

TEST(DynoProcedure, StepsOfATest)
{
    auto run = std::make_unique<TRunData>();
    run->SampleCount = 7; // the last run's trace: replaced when recording starts
    TDynoProcedure p(*run);
    p.Start();
    const uint32_t t0 = 0xFFFFFF00u; // the counter wraps during the pull
    struct Reading {
        int rpm;
        uint32_t dt;
        P::TStep expected;
    };
    const Reading readings[] = {
        {2400, 0, P::psRevsTooHigh}, {1800, 0, P::psRevsTooHigh}, {1799, 0, P::psArmed},
        {1999, 0, P::psWaiting},     {2000, 40, P::psStarted},    {3000, 300, P::psRecorded},
        {6000, 600, P::psRecorded},  {5500, 640, P::psRecorded},  {5499, 680, P::psComplete},
    };
    for (const Reading& r : readings)
        ASSERT_EQ(p.Feed(r.rpm, t0 + r.dt), r.expected) << r.rpm;
    EXPECT_EQ(p.PeakRpm(), 6000);
    ASSERT_EQ(run->SampleCount, 4); // 2000 .. 5500; the reading that ended it is not kept
    EXPECT_DOUBLE_EQ(run->Samples[0].Time, 0);
    EXPECT_DOUBLE_EQ(run->Samples[1].Time, 0.26);
    EXPECT_DOUBLE_EQ(run->Samples[3].Time, 0.6);
    EXPECT_EQ(run->Samples[3].RPM, 5500);

    // A full trace stops the test.
    p.Start(P::WaitLaunch);
    EXPECT_EQ(p.Feed(2100, 0), P::psStarted);
    run->SampleCount = MaxRevSamples;
    EXPECT_EQ(p.Feed(2200, 10), P::psFull);
    EXPECT_EQ(run->SampleCount, MaxRevSamples);
}

} // namespace
