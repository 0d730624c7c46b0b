// The capture session on its own, on the emulated link: polling and fast poll through a
// misbehaving ECU, a stream that follows the selection, the triggers' logs and the rule that
// unticks parameters when the ECU never answers a request that large.
#include "CaptureSession.h"
#include "FaultRecovery.h"

#include "EcuConstData.h"
#include "EmulatedLink.h"
#include "ThdTimer.h"

#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

class CaptureSession : public ::testing::Test, protected TEmulatedLink {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(Start({.Seed = 11u}));
        // The ECU's replies, with the throttle and the defog switch as the test sets them.
        Link->OnParamValues = [this](const TParamSet& received, const TParamValues& values,
                                     const TParamRaw& raw, const TSwitchSet& present,
                                     const TSwitchSet& on) {
            TParamValues v = values;
            TSwitchSet o = on;
            if (received.test(epThrotAn)) v[epThrotAn] = Throttle;
            if (present.test(esDefogSw)) o.set(esDefogSw, Defog);
            Session.ParamValues(received, v, raw, present, o);
        };
        Link->OnRequestTimeout = [this](const TByteArray&) { Session.CommsError(); };
        Session.Link = [this] { return Link.get(); };
        Session.OnReply = [this](const TCaptureReply& reply) {
            ++Replies;
            LastReply = reply;
        };
        Session.OnCommsLost = [this] { ++CommsLost; };
        Session.OnTooManyParams = [this] { ++TooMany; };
        Session.OnParamsUnticked = [this](const TParamSet& set) { Unticked |= set; };
        Session.Log.LoggingDirectory = [this] { return Dir.path(); };
        Session.SetInterval(5);
    }
    void TearDown() override
    {
        Session.Stop();
        Link->SetActive(false);
    }
    void Select(std::initializer_list<TEcuParam> params)
    {
        Session.Params.reset();
        for (TEcuParam p : params) {
            ASSERT_TRUE(Link->SupportedParams.test(p)) << p;
            Session.Params.set(p);
        }
    }
    bool WaitReplies(int n, int ms = 3000)
    {
        const int target = Replies + n;
        return QTest::qWaitFor([&] { return Replies >= target; }, ms);
    }
    int LogFiles() const { return int(QDir(Dir.path()).entryList({"*.csv"}, QDir::Files).size()); }

    TCaptureSession Session;
    int Replies = 0, CommsLost = 0, TooMany = 0;
    TParamSet Unticked;
    TCaptureReply LastReply;
    double Throttle = 0;
    bool Defog = false;
};

// Polled and streamed, one bad reply costs nothing and a silent ECU is a plain comms error:
// nothing unticked, a stream falls back to polling, and capture resumes once the ECU answers.
TEST_F(CaptureSession, FaultsPolledAndStreamed)
{
    struct TCase {
        const char* Name;
        TFakeEcuFaults Fault;
        bool Silent; // reaches the error rule
    };
    const TCase cases[] = {
        {"checksum", {.CorruptChecksum = true, .Count = 1}, false},
        {"short reply", {.LengthError = -1, .Count = 1}, false},
        {"long reply", {.LengthError = 1, .Count = 1}, false},
        {"silent", {.Silent = true}, true},
        {"only short replies", {.LengthError = -1}, true},
    };
    Select({epEngspd, epCooltemp});
    Session.RequestData();
    ASSERT_TRUE(WaitReplies(3));
    EXPECT_TRUE(LastReply.Received.test(epCooltemp));
    for (bool fast : {false, true}) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(c.Name) + (fast ? ", streamed" : ", polled"));
            if (fast) {
                Session.SetFastPoll(true);
                ASSERT_TRUE(QTest::qWaitFor([&] { return Link->FastPolling(); }, 3000));
                ASSERT_TRUE(WaitReplies(2));
            }
            const int lost = CommsLost;
            if (!c.Silent) {
                ExpectGoesOnAfterOneBadReply(
                    *Link, *Ecu, [&] { return size_t(Replies); }, c.Fault);
                EXPECT_EQ(CommsLost, lost);
                EXPECT_EQ(Session.FastPoll(), fast) << "a stream that recovers goes on";
            } else {
                Link->SetMaxAttempts(2);
                ExpectTimesOutWhenSilent(
                    *Link, *Ecu, [&] { return CommsLost; }, c.Fault);
                EXPECT_EQ(CommsLost, lost + 1);
                EXPECT_FALSE(Session.FastPoll()) << "fell back to polling";
                EXPECT_TRUE(WaitReplies(3)) << "capture resumes";
                EXPECT_FALSE(Link->FastPolling());
            }
            EXPECT_EQ(TooMany, 0);
            EXPECT_TRUE(Unticked.none());
            EXPECT_EQ(Session.Params.count(), 2u);
        }
    }
}

// Without a stream, each reply asks again once the interval has passed; a stream sends one
// request, and a change of the selection restarts it with the new items.
TEST_F(CaptureSession, FastPollFollowsTheSelection)
{
    Select({epEngspd});
    Session.RequestData();
    ASSERT_TRUE(WaitReplies(3));
    EXPECT_GE(Ecu->RequestsReceived(frReadAddresses), 3);

    Session.SetFastPoll(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Link->FastPolling(); }, 3000));
    ASSERT_TRUE(WaitReplies(2)); // the stream's request has been heard
    const int requests = Ecu->RequestsReceived(frReadAddresses);
    ASSERT_TRUE(WaitReplies(5));
    EXPECT_EQ(Ecu->RequestsReceived(frReadAddresses), requests) << "streamed, not asked";
    EXPECT_FALSE(Session.RequestTimer().Enabled());

    Session.Params.set(epCooltemp);
    ASSERT_TRUE(QTest::qWaitFor([&] { return LastReply.Received.test(epCooltemp); }, 3000));
    EXPECT_TRUE(Link->FastPolling()) << "streaming the new items";
    EXPECT_GT(Ecu->RequestsReceived(frReadAddresses), requests);

    Session.SetFastPoll(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Link->FastPolling(); }, 3000));
    const int polled = Ecu->RequestsReceived(frReadAddresses);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return Ecu->RequestsReceived(frReadAddresses) >= polled + 3; }, 3000));

    // Paused, nothing is asked; unpaused, at once.
    Session.SetPaused(true);
    QTest::qWait(50);
    const int paused = Ecu->RequestsReceived(frReadAddresses);
    QTest::qWait(100);
    EXPECT_EQ(Ecu->RequestsReceived(frReadAddresses), paused);
    Session.SetPaused(false);
    EXPECT_TRUE(WaitReplies(3));
}

// The triggers add their item to the request and open and close logs on the live replies.
TEST_F(CaptureSession, TriggersStartAndStopTheLog)
{
    Select({epEngspd});
    Session.Log.DefogTrigger = true;
    EXPECT_TRUE(Session.DigitalSet().test(esDefogSw));
    EXPECT_FALSE(Session.AnalogueSet().test(epThrotAn));
    Session.RequestData();
    ASSERT_TRUE(WaitReplies(2));
    ASSERT_TRUE(LastReply.Present.test(esDefogSw));
    EXPECT_FALSE(Session.Log.Logging);

    Defog = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return Session.Log.Logging; }, 3000));
    ASSERT_TRUE(WaitReplies(3));
    EXPECT_TRUE(Session.Log.LinesWritten() >= 3) << "header and rows";
    Defog = false;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Session.Log.Logging; }, 3000));
    EXPECT_EQ(LogFiles(), 1);

    // Full throttle: requested for the trigger, the log opens above 90 and closes below 80.
    Session.Log.DefogTrigger = false;
    Session.Log.ThrottleTrigger = true;
    EXPECT_TRUE(Session.AnalogueSet().test(epThrotAn));
    EXPECT_FALSE(Session.Params.test(epThrotAn)) << "not a tick of the user's";
    Throttle = 95;
    ASSERT_TRUE(QTest::qWaitFor([&] { return Session.Log.Logging; }, 3000));
    EXPECT_TRUE(LastReply.Received.test(epThrotAn));
    Throttle = 85;
    ASSERT_TRUE(WaitReplies(3));
    EXPECT_TRUE(Session.Log.Logging) << "between the two thresholds";
    Throttle = 10;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Session.Log.Logging; }, 3000));
    EXPECT_EQ(LogFiles(), 2);
}

// Silence after the selection grew past the largest reply the ECU has sent: parameters are
// unticked from the highest index down until the request fits, and capture goes on.
TEST_F(CaptureSession, ARequestLargerThanEverAnsweredUnticksParameters)
{
    Select({epEngspd});
    Session.RequestData();
    ASSERT_TRUE(WaitReplies(3));
    ASSERT_EQ(Session.LargestReply, ParamDefs[epEngspd].Size);

    std::vector<int> added;
    for (int p = 0; p < EcuParamCount && added.size() < 4; ++p)
        if (p != epEngspd && Link->SupportedParams.test(p)) {
            Session.Params.set(p);
            added.push_back(p);
        }
    Link->SetMaxAttempts(2);
    ExpectTimesOutWhenSilent(*Link, *Ecu, [&] { return TooMany; });
    EXPECT_EQ(CommsLost, 0);
    const TParamSet expected =
        ParamsToUntick(Session.Params | Unticked, ParamSetBytes(Session.Params | Unticked),
                       ParamDefs[epEngspd].Size);
    EXPECT_TRUE(Unticked.any());
    EXPECT_EQ(Unticked, expected);
    EXPECT_TRUE((Session.Params & Unticked).none());
    EXPECT_TRUE(WaitReplies(3)) << "capture goes on with the rest";
}

} // namespace
