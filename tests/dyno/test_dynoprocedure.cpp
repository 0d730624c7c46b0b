// The road test's procedure without a window: arming, the start of the recording, its
// end 500 rpm below the peak, the time stamps across a counter wrap, a full trace; and a
// pull from a log through the same steps.
#include "DynoPresets.h"
#include "DynoProcedure.h"
#include "EcuConstData.h"
#include "FakeEcu.h"

#include <gtest/gtest.h>

#include <cmath>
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

TEST(DynoProcedure, GearCheck)
{
    auto run = std::make_unique<TRunData>();
    SetDefaultSetup(*run); // 1.761 in 3rd, 1.346 in 4th, final drive 3.8995, 1.8969 m round
    const double kmhPer1000In3rd = 1000 * 1.89689 / 1.761 / 3.8995 / 60 * 3.6;
    struct Case {
        double rpm, kmh;
        const char* warning;
    };
    const Case cases[] = {
        {6600, 6.6 * kmhPer1000In3rd, ""},
        {6600, 6.6 * kmhPer1000In3rd * 1.761 / 1.346,
         "The road speed says 4th gear; the test was set for 3rd."},
        {3000, 3 * kmhPer1000In3rd * 1.761 / 3.636,
         "The road speed says 1st gear; the test was set for 3rd."},
        {6600, 6.6 * kmhPer1000In3rd * 1.761 / 2.05, ""}, // between 2nd and 3rd: slipping
        {1500, 18, ""},                                    // too slow to tell
    };
    for (const Case& c : cases)
        EXPECT_EQ(GearCheckWarning(*run, c.rpm, std::round(c.kmh)), QString(c.warning))
            << c.rpm << " rpm at " << c.kmh << " km/h";
}

// The emulated car is the car the dyno is set up for: for a demo ECU type of every preset
// row, and the default type that has none, a pull of the Road Test car read every 40 ms
// through the dyno's set-up for that type gives the model's peak power within 2 %.
TEST(DynoProcedure, EveryDemoCarMeasuresTheModel)
{
    const double model = TVehicleModel::PeakPower(7100);
    for (int ecu : {1, 4, 8, 52, 59, DefaultDemoEcu}) {
        TFakeEcu emulated(1u);
        emulated.SetEcuType(ecu);
        TFakeScenario car = emulated.ScenarioModel();
        car.SetRoadTestGear(3);
        auto run = std::make_unique<TRunData>();
        run->TestGear = 3;
        ApplyEcuSetup(*run, ecu);
        TDynoProcedure p(*run);
        p.Start();
        uint32_t now = 1000;
        car.Start(scRoadTest, now);
        TDynoProcedure::TStep step = TDynoProcedure::psRevsTooHigh;
        for (int i = 0; i < 2000 && step != TDynoProcedure::psComplete; ++i) {
            now += 40;
            car.Advance(now);
            step = p.Feed((*car.Byte(0x0E) * 256 + *car.Byte(0x0F)) / 4, now);
        }
        ASSERT_EQ(step, TDynoProcedure::psComplete) << ecu;
        TCalcData calc;
        CalcRunData(*run, calc, 20);
        EXPECT_NEAR(calc.MaxWheelPower, model, model * 0.02) << "ECU type " << ecu;
        EXPECT_EQ(car.Vehicle().Mass, run->Mass) << ecu;
    }
}

} // namespace
