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
