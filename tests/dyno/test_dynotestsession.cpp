// The road test's conversation with the ECU without a window, on the emulated link: replies
// by hand (the ambient values, the errors that stop a test, a tick wrap, a full trace, the
// gear check), the reply slot it borrows, and the emulated ECU's faults, after which the
// test goes on or says why it stopped.
#include "DynoTestSession.h"

#include "Clock.h"
#include "EcuConstData.h"
#include "EmulatedLink.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

class Session : public ::testing::Test, protected TEmulatedLink {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(Start());
        Link->OnRequestTimeout = [this](const TByteArray&) { Test->LinkTimeout(); };
        SetDefaultSetup(*Run);
        Test = std::make_unique<TDynoTestSession>(*Run, [this] { return Link.get(); });
        TDynoTestSession::THooks& h = Test->Hooks;
        h.Status = [this](const QString& s) { Statuses << s; };
        h.Beep = [this] { ++Beeps; };
        h.AmbientRead = [this] { ++Ambients; };
        h.Revs = [this](int) { ++Readings; };
        h.Complete = [this] { ++Completes; };
    }
    void TearDown() override
    {
        Test.reset();
        Stop();
    }
    void Reply(const TLongWordArray& addresses, const TByteArray& data)
    {
        Test->Reply(addresses, data, GetTickCount());
    }
    QString LastStatus() const { return Statuses.value(Statuses.size() - 1); }

    std::unique_ptr<TRunData> Run = std::make_unique<TRunData>();
    std::unique_ptr<TDynoTestSession> Test;
    // From the tables, which the test main restores before any test.
    const TLongWordArray Ambient = TDynoTestSession::AmbientAddresses();
    const TLongWordArray Rpm = TDynoTestSession::RpmAddresses();
    QStringList Statuses;
    int Beeps = 0, Ambients = 0, Readings = 0, Completes = 0;
};

TEST_F(Session, AddressesComeFromTheParameterTable)
{
    EXPECT_EQ(Ambient, (TLongWordArray{0x23, 0x12}));
    EXPECT_EQ(Rpm, (TLongWordArray{0x0E, 0x0F}));
    EXPECT_EQ(TDynoTestSession::GearCheckAddresses(), (TLongWordArray{0x0E, 0x0F, 0x10}));
}

// Replies by hand (the ECU does not answer here): what each does to the test.
TEST_F(Session, RepliesByHand)
{
    Ecu->SetDemoActive(false);
    struct TCase {
        const char* Name;
        bool AirTemp; // intake air temperature supported
        TByteArray AmbientData;
        TByteArray RpmData; // none: no reading sent
        bool Testing;
        QString Status; // the last one shown, empty for none
        double AtmPressure, AIT;
    };
    const double bar100 = 100 * 37.0 / 255 / 14.5;
    const TCase cases[] = {
        {"both ambient values", true, {100, 65}, {}, true, "", bar100, 25},
        {"no ambient byte", true, {}, {}, false, "Unexpected Error 1", NotMeasured, NotMeasured},
        {"no temperature byte", true, {100}, {}, false, "Unexpected Error 2", bar100, NotMeasured},
        {"temperature not supported", false, {100}, {}, true, "", bar100, NotMeasured},
        {"a reading",
         true,
         {100, 65},
         {0x27, 0x10},
         true,
         "Reduce revs to below 1800 RPM",
         bar100,
         25},
        {"a short reading", true, {100, 65}, {0x27}, false, "Unexpected Error 3", bar100, 25},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Link->ClearPending();
        Link->SetSupported(TParamSet(Link->SupportedParams).set(epAirTemp, c.AirTemp), Link->SupportedSwitches);
        Run->AtmPressure = Run->AIT = NotMeasured;
        Statuses.clear();
        Test->Start(false);
        ASSERT_EQ(Test->State(), TDynoTestSession::tsAmbient);
        Reply(Rpm, {0x1A, 0x90}); // not the ambient read: left alone
        ASSERT_EQ(Test->State(), TDynoTestSession::tsAmbient);
        Reply(Ambient, c.AmbientData);
        if (!c.RpmData.empty()) Reply(Rpm, c.RpmData);
        EXPECT_EQ(Test->Testing(), c.Testing);
        EXPECT_EQ(LastStatus(), c.Status);
        EXPECT_DOUBLE_EQ(Run->AtmPressure, c.AtmPressure);
        EXPECT_EQ(Run->AIT, c.AIT);
        Test->Stop();
    }
}

TEST_F(Session, ProcedureByHandAcrossATickWrapAndAtTheLimit)
{
    uint32_t now = 0xFFFFFF00u;
    const TTickSource previous = SetTickSource([&] { return now; });
    Ecu->SetDemoActive(false);
    // 1700, then 2500 (recording starts), then 2600 after the counter wrapped.
    Test->Start(false);
    Reply(Ambient, {100, 65});
    EXPECT_EQ(Ambients, 1);
    Reply(Rpm, {0x1A, 0x90}); // 6800 / 4 = 1700
    EXPECT_EQ(Test->Procedure().State(), TDynoProcedure::WaitLaunch);
    Reply(Rpm, {0x27, 0x10}); // 2500
    EXPECT_EQ(Test->Procedure().State(), TDynoProcedure::Recording);
    EXPECT_EQ(LastStatus(), "Recording Data from 2000 RPM");
    now += 0x200;             // past the wrap
    Reply(Rpm, {0x28, 0xA0}); // 2600
    ASSERT_EQ(Run->SampleCount, 2);
    EXPECT_DOUBLE_EQ(Run->Samples[1].Time, 0.512);
    // The revs fall 500 below the peak: complete, then one reading of both speeds. At
    // 5000 rpm and 108 km/h the car was in 4th, not in the 3rd the test was set for.
    Link->ClearPending();     // the ECU is not answering here: nothing may hold the line
    Reply(Rpm, {0x13, 0x88}); // 1250
    EXPECT_EQ(LastStatus(), "Test Complete !");
    EXPECT_EQ(Completes, 1);
    EXPECT_EQ(Test->Procedure().PeakRpm(), 2600);
    EXPECT_EQ(Test->State(), TDynoTestSession::tsGearCheck);
    Reply(Rpm, {0x4E, 0x20}); // a late reading: no answer to the check
    EXPECT_EQ(LastStatus(), "Test Complete !");
    Reply(TDynoTestSession::GearCheckAddresses(), {0x4E, 0x20, 108});
    EXPECT_EQ(LastStatus(), "The road speed says 4th gear; the test was set for 3rd.");
    EXPECT_EQ(Test->State(), TDynoTestSession::tsIdle);
    // A full trace: aborted with a beep, not complete.
    Link->ClearPending();
    Test->Start(false);
    Reply(Ambient, {100, 65});
    Reply(Rpm, {0x1A, 0x90});
    Reply(Rpm, {0x27, 0x10});
    Run->SampleCount = MaxRevSamples;
    const int beeps = Beeps;
    Reply(Rpm, {0x28, 0xA0});
    EXPECT_EQ(LastStatus(), "Test Aborted - Took Too Long");
    EXPECT_EQ(Beeps, beeps + 1);
    EXPECT_FALSE(Test->Testing());
    EXPECT_EQ(Run->SampleCount, MaxRevSamples);
    EXPECT_EQ(Completes, 1);
    SetTickSource(previous);
}

// The session borrows the link's reply slot and, when released, gives back what was there,
// unless another window has filled the slot since.
TEST_F(Session, BorrowsTheReplySlot)
{
    Ecu->SetDemoActive(false);
    int other = 0;
    Link->OnReadAddressesResponse = [&](const TLongWordArray&, int, const TByteArray&) { ++other; };
    Test->Start(false);
    Link->OnReadAddressesResponse(Ambient, 1, {100, 65});
    EXPECT_EQ(other, 0);
    EXPECT_EQ(Ambients, 1);
    Test->Release();
    ASSERT_TRUE(Link->OnReadAddressesResponse);
    Link->OnReadAddressesResponse({}, 0, {});
    EXPECT_EQ(other, 1) << "the earlier handler is back";

    Link->ClearPending();
    Test->Start(false);
    int later = 0;
    Link->OnReadAddressesResponse = [&](const TLongWordArray&, int, const TByteArray&) { ++later; };
    Test->Release();
    ASSERT_TRUE(Link->OnReadAddressesResponse);
    Link->OnReadAddressesResponse({}, 0, {});
    EXPECT_EQ(later, 1) << "a handler put in since is left alone";
    EXPECT_EQ(other, 1);

    Link->OnReadAddressesResponse = nullptr;
    Link->ClearPending();
    Test->Start(false);
    Test->Release();
    EXPECT_FALSE(Link->OnReadAddressesResponse);
}

// The emulated ECU's faults, on the ambient read or on a reading during the test, polled and
// streamed: a bad or missing reply is asked for again and the test goes on; an ECU that
// stays silent stops it with the reason.
TEST_F(Session, FaultsOnTheEmulatedLink)
{
    Link->RetryTimer()->setInterval(300);
    Link->SetMaxAttempts(2);
    struct TCase {
        const char* Name;
        TFakeEcuFaults Faults;
        bool OnAmbient; // else on the reading after the first
        bool Stops;
    };
    const TCase cases[] = {
        {"checksum on the ambient read", {.CorruptChecksum = true, .Count = 1}, true, false},
        {"short ambient reply", {.LengthError = -1, .Count = 1}, true, false},
        {"silent once on the ambient read", {.Silent = true, .Count = 1}, true, false},
        {"checksum on a reading", {.CorruptChecksum = true, .Count = 1}, false, false},
        {"long reading", {.LengthError = 1, .Count = 1}, false, false},
        {"short reading", {.LengthError = -1, .Count = 1}, false, false},
        {"silent once on a reading", {.Silent = true, .Count = 1}, false, false},
        {"silent from a reading on", {.Silent = true}, false, true},
    };
    Ecu->SetScenario(scRoadTest);
    for (bool stream : {false, true})
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(c.Name) + (stream ? ", streamed" : ", polled"));
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return !Link->PendingRequestActive() && !Link->FastPolling(); }, 3000));
            Statuses.clear();
            Readings = Ambients = 0;
            const int invalid = Link->InvalidReplies;
            const int retries = Link->Retries;
            if (c.OnAmbient) Ecu->SetFaults(c.Faults);
            Test->Hooks.Revs = [&](int) {
                if (++Readings == 1 && !c.OnAmbient) Ecu->SetFaults(c.Faults);
            };
            Test->Start(stream);
            EXPECT_EQ(Test->Streaming(), stream);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !Test->Testing() || Readings >= 6; }, 5000));
            if (c.Stops) {
                EXPECT_FALSE(Test->Testing());
                EXPECT_EQ(LastStatus(), "Test Stopped - the ECU did not answer");
            } else {
                EXPECT_TRUE(Test->Testing()) << Statuses.join(" | ").toStdString();
                EXPECT_EQ(Ambients, 1);
                EXPECT_FALSE(Statuses.join(' ').contains("Error"));
                if (!c.Faults.Silent) {
                    EXPECT_EQ(Link->InvalidReplies, invalid + 1);
                }
                if (c.Faults.Silent || !stream) {
                    EXPECT_GT(Link->Retries, retries);
                }
            }
            Ecu->ClearFaults();
            Test->Stop();
        }
}

} // namespace
