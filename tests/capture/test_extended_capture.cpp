// A definition file's parameters in the capture loop on the emulated link: an ECU the tables
// do not know, bytes poked where the file says its values are, read with the built-in
// parameters, converted and logged.
#include "CaptureSession.h"

#include "EcuConstData.h"
#include "EcuConstFuncs.h"
#include "EmulatedLink.h"
#include "ExtendedSet.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

namespace {

class ExtendedCapture : public ::testing::Test, protected TEmulatedLink {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(Start({.Seed = 5u, .Identify = false}));
        Ecu->SetRomId({0x43, 0x04, 0x59, 0x40, 0x05});
        std::optional<TByteArray> id;
        Link->OnInitResponse = [&](uint8_t, uint8_t, const TByteArray& p) { id = p; };
        Link->RequestInit();
        ASSERT_TRUE(QTest::qWaitFor([&] { return id.has_value(); }, 2000));
        Link->OnInitResponse = nullptr;
        TLoggerDefsLoad load =
            LoadLoggerDefs(QStringLiteral(QUILLON_DEFS_FIXTURES "/logger-small.xml"));
        ASSERT_TRUE(load.Defs);
        Extended.Setup(std::make_shared<TLoggerDefs>(std::move(*load.Defs)), *id);

        Link->OnParamValues = [this](const TParamSet& received, const TParamValues& values,
                                     const TParamRaw& raw, const TSwitchSet& present,
                                     const TSwitchSet& on) {
            Values = values;
            Session.ParamValues(received, values, raw, present, on);
        };
        Session.Link = [this] { return Link.get(); };
        Session.OnReply = [this](const TCaptureReply&) { ++Replies; };
        Session.Log.LoggingDirectory = [this] { return Dir.path(); };
        Session.Log.EcuShortName = [this] { return EcuFileName(Link->RomId); };
        Session.Extended = &Extended;
        Session.SetInterval(5);
    }
    void TearDown() override
    {
        Session.Stop();
        Link->SetActive(false);
    }
    bool WaitReplies(int n)
    {
        const int target = Replies + n;
        return QTest::qWaitFor([&] { return Replies >= target; }, 3000);
    }

    TExtendedSet Extended;
    TCaptureSession Session;
    TParamValues Values{};
    int Replies = 0;
};

} // namespace

TEST_F(ExtendedCapture, PolledAndStreamedTheyAreConvertedFromTheSameReplyAndLogged)
{
    Ecu->Poke(0x020B87, {0x3F, 0x40, 0x00, 0x00}); // IAM 0.75
    Ecu->Poke(0x020B8B, {0x7C});                   // fine correction -1.00
    const int iam = Extended.Find("E1"), fine = Extended.Find("E2"), load = Extended.Find("P200");
    ASSERT_GE(iam, 0);
    ASSERT_GE(fine, 0);
    ASSERT_GE(load, 0);
    Extended.Select({iam, fine, load});
    Session.Params.set(epEngspd);
    Session.Params.set(epMafGS);

    for (const bool fast : {false, true}) {
        SCOPED_TRACE(fast ? "streamed" : "polled");
        Session.SetFastPoll(fast);
        Session.RequestData();
        ASSERT_TRUE(WaitReplies(3));
        EXPECT_EQ(Link->FastPolling(), fast);
        EXPECT_DOUBLE_EQ(Extended.Values()[size_t(iam)], 0.75);
        EXPECT_DOUBLE_EQ(Extended.Values()[size_t(fine)], -1.0);
        EXPECT_NEAR(Extended.Values()[size_t(load)], Values[epMafGS] * 60 / Values[epEngspd], 1e-9)
            << "from the same reply as the built-in values";
        Session.SetFastPoll(false);
        ASSERT_TRUE(WaitReplies(2));
    }

    ASSERT_TRUE(Session.Log.Start(Session.AnalogueSet(), Session.DigitalSet(), {}));
    Ecu->Poke(0x020B8B, {0x84}); // +1.00
    ASSERT_TRUE(WaitReplies(4));
    Session.Log.Stop();
    const QStringList logs = QDir(Dir.path()).entryList({"*.csv"}, QDir::Files);
    ASSERT_EQ(logs.size(), 1);
    EXPECT_TRUE(logs[0].startsWith("QuillonLog-4304594005-")) << logs[0].toStdString();
    QFile f(QDir(Dir.path()).filePath(logs[0]));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    ASSERT_GE(lines.size(), 3);
    EXPECT_TRUE(lines[0].contains(
        ",Mass Air Flow (g/s),IAM* (multiplier),Fine Learning Knock Correction (degrees),"
        "Engine Load (Calculated) (g/rev),"))
        << lines[0].toStdString();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const QByteArray& l) { return l.startsWith("Time"); }),
              1)
        << "one header";
    EXPECT_TRUE(lines[lines.size() - 2].contains(", 0.75, 1.00, "))
        << lines[lines.size() - 2].toStdString();
}

namespace {

// A definition file of many 4-byte parameters for this ROM id: more bytes than one request
// carries beside the built-in parameters.
std::shared_ptr<TLoggerDefs> ManyFloats(int count)
{
    QByteArray xml = "<logger><protocols><protocol id=\"SSM\"><ecuparams>";
    for (int k = 0; k < count; ++k)
        xml += QStringLiteral("<ecuparam id=\"E%1\" name=\"Float %1\"><ecu id=\"4304594005\">"
                              "<address length=\"4\">0x%2</address></ecu><conversions>"
                              "<conversion units=\"u\" expr=\"x\" format=\"0.00\" "
                              "storagetype=\"float\"/></conversions></ecuparam>")
                   .arg(k + 1)
                   .arg(0x030000 + 4 * k, 6, 16, QLatin1Char('0'))
                   .toUtf8();
    xml += "</ecuparams></protocol></protocols></logger>";
    TLoggerDefsLoad load = ReadLoggerDefs(xml);
    EXPECT_TRUE(load.Defs) << load.Error.toStdString();
    return std::make_shared<TLoggerDefs>(std::move(*load.Defs));
}

TByteArray FloatBytes(float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return {uint8_t(bits >> 24), uint8_t(bits >> 16), uint8_t(bits >> 8), uint8_t(bits)};
}

} // namespace

TEST_F(ExtendedCapture, MoreThanOneRequestCarriesIsReadInSeveralPolledOrFast)
{
    constexpr int count = 45; // 180 bytes: three requests
    Extended.Setup(ManyFloats(count), Link->Identification,
                   {{"Sum", "u", 2, "E1 + E45 + 0*epEngspd"}});
    for (int k = 0; k < count; ++k)
        Ecu->Poke(uint32_t(0x030000 + 4 * k), FloatBytes(float(k) + 0.25f));
    Extended.Select(Extended.OfferedItems());
    Session.Params.set(epEngspd);
    Session.Params.set(epCooltemp);
    int largest = 0, requests = 0;
    const auto shown = Link->OnParamValues;
    Link->OnParamValues = [&, shown](const TParamSet& r, const TParamValues& v,
                                     const TParamRaw& raw, const TSwitchSet& p,
                                     const TSwitchSet& on) {
        largest = std::max(largest, Link->LastReadCount);
        ++requests;
        shown(r, v, raw, p, on);
    };
    std::vector<int> requestsAtRow;
    TParamValues rowValues{};
    Session.OnReply = [&](const TCaptureReply& r) {
        ++Replies;
        requestsAtRow.push_back(requests);
        rowValues = r.Shown;
    };
    for (const bool fast : {false, true}) {
        SCOPED_TRACE(fast ? "fast" : "polled");
        Session.SetFastPoll(fast);
        Session.RequestData();
        // Some 600 bytes of request and reply a row at 4800 baud.
        const int target = Replies + 3;
        ASSERT_TRUE(QTest::qWaitFor([&] { return Replies >= target; }, 20000));
        const size_t n = requestsAtRow.size();
        EXPECT_EQ(requestsAtRow[n - 1] - requestsAtRow[n - 2], 3) << "three requests a row";
        EXPECT_LE(largest, TCaptureSession::MaxRequestAddresses);
        EXPECT_FALSE(Link->FastPolling()) << "a stream carries one request only";
        for (int k = 0; k < count; ++k)
            ASSERT_EQ(Extended.ValueText(Extended.Find(QStringLiteral("E%1").arg(k + 1))),
                      QString::number(k) + ".25")
                << k;
        EXPECT_EQ(Extended.ValueText(Extended.Find("Sum")), "44.50");
        EXPECT_NE(rowValues[epCooltemp], 0.0) << "the built-in values of the row's first reply";
    }
}

TEST_F(ExtendedCapture, ALostEcuLeavesNoValueAndEmptyFields)
{
    Ecu->Poke(0x020B87, {0x3F, 0x40, 0x00, 0x00}); // IAM 0.75
    const int iam = Extended.Find("E1");
    Extended.Select({iam});
    Session.Params.set(epEngspd);
    bool lost = false;
    Session.OnEcuLost = [&](const QDateTime&) { lost = true; };
    Link->OnRequestTimeout = [this](const TByteArray&) { Session.CommsError(); };
    ASSERT_TRUE(Session.Log.Start(Session.AnalogueSet(), Session.DigitalSet(), {}));
    Session.RequestData();
    ASSERT_TRUE(WaitReplies(2));
    EXPECT_EQ(Extended.ValueText(iam), "0.75");
    Ecu->SetFaults({.Silent = true});
    ASSERT_TRUE(QTest::qWaitFor([&] { return lost; }, Link->TimeoutMs() + 1500));
    EXPECT_EQ(Extended.ValueText(iam), "");
    ASSERT_EQ(Session.Log.Extra.Values.size(), 1u);
    EXPECT_TRUE(std::isnan(Session.Log.Extra.Values[0]));
    Ecu->SetFaults({});
    ASSERT_TRUE(QTest::qWaitFor([&] { return Extended.ValueText(iam) == "0.75"; }, 5000));
    Session.Log.Stop();
}
