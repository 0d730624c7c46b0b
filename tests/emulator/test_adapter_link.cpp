// The link through each emulated adapter on each bus it offers: identification, polls short
// and long (a long read does not fit one CAN frame), the adapter's errors and a missing
// prompt retried as bad replies, a bad reply and a silent ECU.
#include "AdapterLink.h"
#include "EcuConstData.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {
const char* KindName(TAdapterLink::TKind kind)
{
    static const char* const names[] = {"OpenPort K-line", "OpenPort CAN", "ELM327", "STN"};
    return names[kind];
}

bool Identify(TEcuInterface& link)
{
    bool identified = false;
    link.OnInitResponse = [&](uint8_t, uint8_t, const TByteArray&) { identified = true; };
    link.RequestInit();
    const bool ok = QTest::qWaitFor([&] { return identified; }, 5000);
    link.OnInitResponse = nullptr;
    return ok;
}

// Polls the first n one-byte parameters the ECU offers; the values heard, or none.
int Poll(TEcuInterface& link, int n, int timeoutMs = 5000)
{
    TParamSet params;
    for (int p = 0, taken = 0; p < EcuParamCount && taken < n; ++p)
        if (link.SupportedParams.test(p) && ParamDefs[p].Size == 1) {
            params.set(p);
            ++taken;
        }
    int heard = -1;
    link.OnParamValues = [&](const TParamSet& received, const TParamValues&, const TParamRaw&,
                             const TSwitchSet&,
                             const TSwitchSet&) { heard = static_cast<int>(received.count()); };
    link.PollParameters(params, {});
    (void)QTest::qWaitFor([&] { return heard >= 0; }, timeoutMs);
    link.OnParamValues = nullptr;
    return heard;
}
} // namespace

class AdapterLink : public ::testing::TestWithParam<TAdapterLink::TKind> {};

TEST_P(AdapterLink, IdentifiesAndPollsShortAndLongReads)
{
    TAdapterLink t(GetParam());
    t.Link->SetActive(true);
    ASSERT_TRUE(Identify(*t.Link))
        << KindName(GetParam()) << ": " << qPrintable(t.Port->SetupError());
    int index = -1;
    ASSERT_TRUE(t.Link->FindEcu(index));
    EXPECT_EQ(index, t.Ecu->EcuType());
    EXPECT_TRUE(t.Port->Description().startsWith(QStringLiteral("/dev/pipe0 - ")))
        << qPrintable(t.Port->Description());
    for (int n : {1, 2, 10, 30})
        EXPECT_EQ(Poll(*t.Link, n), n) << KindName(GetParam()) << " " << n;
    EXPECT_EQ(t.Link->InvalidReplies, 0);
    EXPECT_EQ(t.Port->AdapterErrors(), 0);
    if (GetParam() == TAdapterLink::Elm) {
        EXPECT_TRUE(t.Device->Written.contains("ATCAF0\r")); // long reads as the host's own ISO-TP
    }
    if (GetParam() == TAdapterLink::Stn) {
        EXPECT_TRUE(t.Device->Written.contains("STPX h:7E0, d:A800"));
    }
}

TEST_P(AdapterLink, AdapterErrorsAndMissingAnswersAreRetried)
{
    TAdapterLink t(GetParam());
    t.Port->SetAnswerTimeoutMs(300);
    t.Link->SetActive(true);
    ASSERT_TRUE(Identify(*t.Link));
    t.Adapter->SetAdapterErrors(1);
    EXPECT_EQ(Poll(*t.Link, 10), 10);
    EXPECT_EQ(t.Port->AdapterErrors(), 1);
    if (t.Port->Bus() == TEcuBus::Can) {
        EXPECT_EQ(t.Link->InvalidReplies, 1); // counted as a bad reply
    }
    t.Adapter->SetNoPrompt(1);
    EXPECT_EQ(Poll(*t.Link, 10), 10);
    EXPECT_EQ(t.Port->AdapterErrors(), 2);
    EXPECT_GE(t.Link->Retries, 1);
}

TEST_P(AdapterLink, BadReplyIsRetriedAndSilenceTimesOut)
{
    TAdapterLink t(GetParam());
    t.Link->SetActive(true);
    ASSERT_TRUE(Identify(*t.Link));
    TFakeEcuFaults bad;
    bad.LengthError = -1;
    bad.Count = 1;
    t.Ecu->SetFaults(bad);
    EXPECT_EQ(Poll(*t.Link, 10), 10);
    EXPECT_EQ(t.Link->InvalidReplies, 1);

    TFakeEcuFaults silent;
    silent.Silent = true;
    t.Ecu->SetFaults(silent);
    bool timedOut = false;
    t.Link->OnRequestTimeout = [&](const TByteArray&) { timedOut = true; };
    EXPECT_EQ(Poll(*t.Link, 10, 5000), -1);
    EXPECT_TRUE(timedOut);
    // The adapter is free again once the ECU speaks.
    t.Ecu->SetFaults({});
    EXPECT_EQ(Poll(*t.Link, 3), 3);
}

INSTANTIATE_TEST_SUITE_P(, AdapterLink,
                         ::testing::Values(TAdapterLink::OpenPortKLine, TAdapterLink::OpenPortCan,
                                           TAdapterLink::Elm, TAdapterLink::Stn));
