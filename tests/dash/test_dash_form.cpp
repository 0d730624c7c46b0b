// The screen window against the emulated ECU: opening, default screens, binding, the
// request schedule, the trouble-code line, keys and mouse; and the schedule on its own.
#include "AnalGauge.h"
#include "DashDtcText.h"
#include "Dialogs.h"
#include "DigiGauge.h"
#include "DtcLayout.h"
#include "EcuInterface.h"
#include "EmulatedLink.h"
#include "IAP22Reader.h"
#include "LoggerDefs.h"
#include "ReloadForm.h"
#include "RoundGauge.h"
#include "SensorHub.h"
#include "Settings.h"
#include "Sounds.h"
#include "TextCodec.h"
#include "UserDerived.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "FaultRecovery.h"

#include <gtest/gtest.h>

namespace {

struct FakeAP22 : IAP22Reader {
    bool Sending = true;
    bool Active() const override { return true; }
    bool Fresh() const override { return Sending; }
    double LatG() const override { return 0.25; }
    double LongG() const override { return -0.5; }
};

class DashForm : public ::testing::Test, protected TEmulatedLink {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(Start({.EcuType = 8})); // an OBD ECU
        // Record what the ECU hears, then let it answer.
        auto read = Link->OnReadAddressesRequest;
        Link->OnReadAddressesRequest = [this, read](uint8_t d, uint8_t s, int n,
                                                    const TLongWordArray& a) {
            Reads.push_back(a);
            read(d, s, n, a);
        };
    }
    void TearDown() override
    {
        for (auto& w : Windows)
            delete w.data();
        Stop();
    }
    TToolWindowHost Host()
    {
        TToolWindowHost host;
        host.Link = [this] { return Link.get(); };
        host.Sensors = [this] { return &Hub; };
        host.DashScreensDirectory = [this] { return ScreensDir; };
        host.DialogsImpl = &Dialogs;
        host.SoundsImpl = &SoundsRec;
        host.RegisterWindow = [this](QWidget* w) { Windows.push_back(w); };
        return host;
    }
    TDashGaugeForm* NewForm() { return new TDashGaugeForm(Host()); }
    QString WriteScreen(int n, const QString& children,
                        const QString& name = QStringLiteral("Form.Cfg"))
    {
        const QString folder = QDir(ScreensDir).filePath(QString::number(n));
        QDir().mkpath(folder);
        QFile f(QDir(folder).filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ToWin1252(
            QStringLiteral("object F: TDashGaugeForm\n  ClientWidth = 320\n  ClientHeight = 200\n"
                           "  Color = clBlack\n") +
            children + QStringLiteral("end\n")));
        return f.fileName();
    }

    QString ScreensDir = Dir.filePath("InCarDashScreens");
    TSensorHub Hub;
    TRecordingDialogs Dialogs;
    TRecordingSounds SoundsRec;
    std::vector<TLongWordArray> Reads;
    std::vector<QPointer<QWidget>> Windows;
};

} // namespace

TEST_F(DashForm, OpeningWritesTheTenScreensAndRunsScreenZero)
{
    QPointer<TDashGaugeForm> form = OpenInCarDash(Host());
    ASSERT_TRUE(form);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->size(), QSize(640, 480));
    EXPECT_TRUE(form->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(Dialogs.Calls.size(), 0u);
    // Ten files differing only in the blended colour.
    const auto colourLine = [this](int n) {
        QFile f(QDir(ScreensDir).filePath(QStringLiteral("%1/Form.Cfg").arg(n)));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        for (const QString& line : FromWin1252(f.readAll()).split(QStringLiteral("\r\n")))
            if (line.startsWith(QStringLiteral("  Color = "))) return line.mid(10);
        return QString();
    };
    EXPECT_EQ(colourLine(0), QStringLiteral("16384")); // $004000
    EXPECT_EQ(colourLine(4), QString::number(28 + 36 * 256));
    EXPECT_EQ(colourLine(9), QStringLiteral("64")); // $000040

    // Bound to what the ECU supports, and fed by the request loop.
    EXPECT_GE(form->EcuGauges().size(), 5u);
    EXPECT_NE(form->DtcText(), nullptr);
    auto* rpm = dynamic_cast<TRoundGauge*>(form->Screen().Elements[4].get());
    ASSERT_NE(rpm, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return rpm->ValueAnalogue() > 0; }, 3000));
    const size_t reads = Reads.size();
    EXPECT_TRUE(QTest::qWaitFor([&] { return Reads.size() > reads + 10; }, 3000));

    // Esc closes and frees it and gives the link's slots back; a second opening makes a new window.
    QTest::keyClick(form, Qt::Key_Escape);
    QTest::qWait(20);
    EXPECT_FALSE(form);
    EXPECT_FALSE(static_cast<bool>(Link->OnParamValues));
    EXPECT_FALSE(static_cast<bool>(Link->OnReadAddressesResponse));
    QPointer<TDashGaugeForm> again = OpenInCarDash(Host());
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->isVisible());
    delete again.data();
}

TEST_F(DashForm, MissingScreenZeroAndTheFileNameInAnyCase)
{
    QDir().mkpath(ScreensDir); // the folder exists, so no default screens are written
    EXPECT_EQ(OpenInCarDash(Host()), nullptr);
    ASSERT_EQ(Dialogs.Texts(TDialogKind::Error).size(), 1);
    EXPECT_EQ(Dialogs.Texts(TDialogKind::Error)[0],
              QStringLiteral("Unable to Load In-Car Dash Screen because ") +
                  QDir::toNativeSeparators(ScreensDir + QStringLiteral("/0/Form.cfg")) +
                  QStringLiteral(" was not found"));

    WriteScreen(0, QString(), QStringLiteral("form.CFG"));
    QPointer<TDashGaugeForm> form = OpenInCarDash(Host());
    ASSERT_TRUE(form);
    EXPECT_TRUE(form->FileName().endsWith(QStringLiteral("/0/form.CFG")));
    delete form.data();
}

TEST_F(DashForm, LoadErrorIsShownAndTheWindowStaysHidden)
{
    const QString file = WriteScreen(2, QStringLiteral("  object L: TDigiDashGauge\n  end\n"));
    TDashGaugeForm* form = NewForm();
    EXPECT_FALSE(form->LoadScreen(file));
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(static_cast<bool>(Link->OnParamValues));
    EXPECT_EQ(
        Dialogs.Texts(TDialogKind::Error),
        QStringList{QStringLiteral("An error occurred while loading in car dash file - \r\n    ") +
                    file +
                    QStringLiteral("\r\n\r\nError was: Line 5: Class TDigiDashGauge not found")});
    EXPECT_FALSE(form->LoadScreen(Dir.filePath("nowhere/Form.Cfg")));
    EXPECT_EQ(Dialogs.Calls.size(), 2u);
    EXPECT_TRUE(Windows.size() == 1 && Windows[0] == form); // in the window list all the same
}

TEST_F(DashForm, KeysAndMouseFlipScreens)
{
    for (int n = 0; n < 10; ++n)
        WriteScreen(n, QStringLiteral("  object T: TDashText\n    Caption = '%1'\n  end\n").arg(n));
    QPointer<TDashGaugeForm> form = NewForm();
    uint32_t now = 50000;
    form->Clock = [&] { return now; };
    form->ShowScreen(0);
    ASSERT_TRUE(form->isVisible());
    QTest::keyClick(form, Qt::Key_Left);
    EXPECT_EQ(form->ScreenNumber(), 9);
    QTest::keyClick(form, Qt::Key_Right);
    EXPECT_EQ(form->ScreenNumber(), 0);
    QTest::keyClick(form, Qt::Key_Down);
    QTest::keyClick(form, Qt::Key_Down);
    EXPECT_EQ(form->ScreenNumber(), 2);
    QTest::keyClick(form, Qt::Key_Up);
    EXPECT_EQ(form->ScreenNumber(), 1);
    QTest::keyClick(form, Qt::Key_7, Qt::KeypadModifier);
    EXPECT_EQ(form->ScreenNumber(), 7);
    QTest::keyClick(form, Qt::Key_3);
    EXPECT_EQ(form->ScreenNumber(), 3);
    EXPECT_TRUE(form->FileName().endsWith(QStringLiteral("/3/Form.Cfg")));
    // Enter reloads the current file.
    WriteScreen(3, QStringLiteral("  object T: TDashText\n  end\n  object U: TDashText\n  end\n"));
    QTest::keyClick(form, Qt::Key_Return);
    EXPECT_EQ(form->Screen().Elements.size(), 2u);

    QTest::mouseClick(form, Qt::RightButton);
    EXPECT_EQ(form->ScreenNumber(), 4);
    QTest::mouseClick(form, Qt::LeftButton);
    EXPECT_EQ(form->ScreenNumber(), 3);
    QTest::mousePress(form, Qt::LeftButton);
    now += 1001;
    QTest::mouseRelease(form, Qt::LeftButton);
    QTest::qWait(20);
    EXPECT_FALSE(form); // a long press closes the screen
}

TEST_F(DashForm, F11ShowsTheScreenFullScreenScaledAndRestoresIt)
{
    const QString file =
        WriteScreen(0, QStringLiteral("  object T: TDashText\n    Caption = 'x'\n  end\n"));
    QPointer<TDashGaugeForm> form = NewForm();
    ASSERT_TRUE(form->LoadScreen(file));
    EXPECT_EQ(form->size(), QSize(320, 200));
    QTest::keyClick(form, Qt::Key_F11);
    EXPECT_TRUE(form->isFullScreen());
    const QRect monitor = form->screen()->geometry();
    EXPECT_EQ(form->size(), monitor.size());
    // The design scaled to fit, its aspect kept, centred; the margins in the screen's colour.
    const QRect design = form->DesignRect();
    const double scale = std::min(monitor.width() / 320.0, monitor.height() / 200.0);
    EXPECT_EQ(design.size(), QSize(std::lround(320 * scale), std::lround(200 * scale)));
    EXPECT_TRUE(design.width() == monitor.width() || design.height() == monitor.height());
    EXPECT_LE(std::abs(design.center().x() - monitor.width() / 2), 1);
    EXPECT_LE(std::abs(design.center().y() - monitor.height() / 2), 1);
    const QImage shot = form->grab().toImage();
    EXPECT_EQ(shot.pixelColor(0, 0), QColor(Qt::black));
    EXPECT_EQ(shot.pixelColor(shot.width() - 1, shot.height() - 1), QColor(Qt::black));

    // Remembered: the next window opens full screen too.
    QPointer<TDashGaugeForm> next = NewForm();
    ASSERT_TRUE(next->LoadScreen(file));
    EXPECT_TRUE(next->isFullScreen());
    delete next.data();

    QTest::keyClick(form, Qt::Key_F11);
    EXPECT_FALSE(form->isFullScreen());
    EXPECT_EQ(form->size(), QSize(320, 200));
    EXPECT_EQ(form->Screen().Scale(), 1.0);
    EXPECT_FALSE(TDashGaugeForm(Host()).FullScreen());
    delete form.data();
}

TEST(DashSchedule, IntervalsAndOffsets)
{
    TDashSchedule s;
    s.AddParam(epEngspd, 1, 0);
    s.AddParam(epEngspd, 5, 0); // the smallest interval wins
    s.AddParam(epMap, 3, 7);
    s.AddParam(epMap, 3, 1); // the last offset wins
    s.AddParam(epVehspd, 1, 0);
    std::vector<int> mapCycles;
    for (int c = 0; c < 10; ++c) {
        const auto cycle = s.Next();
        EXPECT_EQ(cycle.Count, c);
        EXPECT_TRUE(cycle.Params.test(epEngspd) && cycle.Params.test(epVehspd));
        if (cycle.Params.test(epMap)) mapCycles.push_back(c);
    }
    EXPECT_EQ(mapCycles, (std::vector<int>{2, 5, 8}));
}

TEST(DashSchedule, CyclesWithNothingDueAreSkippedAndTheCountWraps)
{
    TDashSchedule s;
    s.AddSwitch(esDefogSw, 3, 0);
    s.SetDtc(4, 2);
    std::vector<int> counts;
    for (int i = 0; i < 5; ++i) {
        const auto cycle = s.Next();
        EXPECT_TRUE(cycle.Switches.any() || cycle.DtcDue);
        counts.push_back(cycle.Count);
    }
    EXPECT_EQ(counts, (std::vector<int>{0, 2, 3, 6, 9}));

    TDashSchedule w;
    w.AddParam(epEngspd, 1, 0);
    w.RequestCount = 2147483646;
    EXPECT_EQ(w.Next().Count, 2147483646);
    EXPECT_EQ(w.RequestCount, 0);
    // Past the end with nothing due, it starts again from 0.
    TDashSchedule e;
    e.AddParam(epEngspd, 1024, 0);
    e.RequestCount = 2147483000;
    EXPECT_EQ(e.Next().Count, 0);
    // Odd intervals from a file (negative, huge) never stop it.
    TDashSchedule n;
    n.AddParam(epMap, -3, 0);
    n.AddParam(epVehspd, 2147483647, 5);
    EXPECT_EQ(n.Next().Count, 0);
    EXPECT_EQ(n.Next().Count, 3);
}

TEST_F(DashForm, AScreenWithSparseGaugesKeepsPolling)
{
    const QString file =
        WriteScreen(0, QStringLiteral("  object R: TRoundGauge\n    UpdateInterval = 3\n"
                                      "    DataChannelECUAnalogue = epEngspd\n  end\n"));
    QPointer<TDashGaugeForm> form = NewForm();
    ASSERT_TRUE(form->LoadScreen(file));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Reads.size() > 6; }, 3000));
    for (const auto& r : Reads)
        EXPECT_FALSE(r.empty());
    EXPECT_FALSE(form->ExternalTimerActive());
    delete form.data();
}

// The screen asks again from its reply handler: a bad reply must not end its loop, and an
// ECU that stops answering reaches the main window's time-out handling.
TEST_F(DashForm, ABadReplyIsRetriedAndASilentEcuTimesOut)
{
    int timeouts = 0;
    Link->OnRequestTimeout = [&](const TByteArray&) { ++timeouts; };
    QPointer<TDashGaugeForm> form = OpenInCarDash(Host());
    ASSERT_TRUE(form);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Reads.size() > 2; }, 3000));
    ExpectGoesOnAfterOneBadReply(*Link, *Ecu, [&] { return Reads.size(); });
    ExpectGoesOnAfterOneBadReply(*Link, *Ecu, [&] { return Reads.size(); },
                                 {.LengthError = 1, .Count = 1});
    ExpectTimesOutWhenSilent(*Link, *Ecu, [&] { return timeouts; });
    delete form.data();
}

TEST_F(DashForm, AScreenOfExternalGaugesOnlyIsDrivenByItsTimer)
{
    FakeAP22 ap22;
    Hub.SetAP22(&ap22);
    Hub.DetectDevices();
    const QString file =
        WriteScreen(0, QStringLiteral("  object R: TRoundGauge\n    DataSource = ddsExternal\n"
                                      "    DataChannelExternal = rtLat\n  end\n"
                                      "  object T: TDashText\n  end\n"));
    QPointer<TDashGaugeForm> form = NewForm();
    ASSERT_TRUE(form->LoadScreen(file));
    ASSERT_EQ(form->ExternalGauges().size(), 1u);
    EXPECT_TRUE(form->ExternalTimerActive());
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return form->ExternalGauges()[0]->ValueAnalogue() == 0.25; }, 2000));
    EXPECT_TRUE(Reads.empty()); // nothing asked of the ECU
    // The device stops sending: the gauge shows no data, not its last value.
    ap22.Sending = false;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return std::isnan(form->ExternalGauges()[0]->ValueAnalogue()); }, 2000));
    delete form.data();
    Hub.SetAP22(nullptr);
}

TEST(DashDtc, LayoutAndAddressWalk)
{
    TDashDtcText t(nullptr);
    t.SetDtcLayout(1);
    EXPECT_EQ(t.DtcAddresses().size(), 22u);
    EXPECT_EQ(t.DtcAddresses()[0], 142u);
    EXPECT_EQ(t.DtcAddresses()[1], 164u);
    t.SetDtcLayout(2 + 4);
    EXPECT_EQ(t.DtcAddresses().size(), 72u);
    EXPECT_EQ(t.DtcAddresses()[64], 240u);
    // Increments first: the first address asked for is the second entry, then it wraps.
    EXPECT_EQ(t.NextDtcAddress(), 174u);
    for (int i = 0; i < 70; ++i)
        t.NextDtcAddress();
    EXPECT_EQ(t.NextDtcAddress(), 142u);

    // Byte 0x05 at 143: current codes 8 and 10; then 0x04 removes 8.
    t.SetDtcLayout(2);
    t.NextDtcAddress();
    t.NextDtcAddress(); // 143
    t.DtcByteReceived(0x05);
    ASSERT_EQ(t.ActiveCodes().size(), 2u);
    EXPECT_EQ(t.ActiveCodes()[0].Tag, 65536 + 8);
    EXPECT_EQ(t.ActiveCodes()[1].Tag, 65536 + 10);
    t.DisplayNext();
    EXPECT_EQ(t.DisplayText(), QStringLiteral("C: ") + DtcEntryText(true, 8));
    t.DisplayNext();
    EXPECT_EQ(t.DisplayText(), QStringLiteral("C: ") + DtcEntryText(true, 10));
    t.DtcByteReceived(0x04);
    ASSERT_EQ(t.ActiveCodes().size(), 1u);
    EXPECT_EQ(t.ActiveCodes()[0].Tag, 65536 + 10);
    // Once the last code has cleared, the line is cleared too rather than showing it on.
    t.DtcByteReceived(0x00);
    EXPECT_TRUE(t.ActiveCodes().empty());
    t.DisplayNext();
    EXPECT_EQ(t.DisplayText(), QString());
    t.DtcByteReceived(0x04);
    t.SetDtcLayout(1);
    for (int i = 0; i < 11; ++i)
        t.NextDtcAddress(); // 164 + 5 = historic byte 5 of the one block
    t.DtcByteReceived(0x01);
    EXPECT_EQ(t.ActiveCodes().back().Tag, 40);
}

TEST_F(DashForm, TroubleCodesAreWalkedAndShown)
{
    Ecu->SetCodeTicked(clObdCurrent, 8, true);
    Ecu->SetCodeTicked(clObdHistoric, 3, true);
    const QString file =
        WriteScreen(0, QStringLiteral("  object D: TDashDtcText\n    CycleDelay = 60000\n  end\n"));
    QPointer<TDashGaugeForm> form = NewForm();
    ASSERT_TRUE(form->LoadScreen(file));
    TDashDtcText* dtc = form->DtcText();
    ASSERT_NE(dtc, nullptr);
    EXPECT_EQ(dtc->LayoutFlags() & 1, 0);
    const size_t walk = dtc->DtcAddresses().size();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Reads.size() > walk + 2; }, 10000));
    // One trouble-code byte appended to each request, in the walk's order.
    EXPECT_EQ(Reads[0].back(), dtc->DtcAddresses()[1]);
    EXPECT_EQ(Reads[1].back(), dtc->DtcAddresses()[2]);
    std::vector<int> tags;
    for (const auto& e : dtc->ActiveCodes())
        tags.push_back(e.Tag);
    EXPECT_EQ(tags,
              (std::vector<int>{3, 65536 + 8})); // historic byte 0 comes before current byte 1
    dtc->DisplayNext();
    EXPECT_EQ(dtc->DisplayText(), QStringLiteral("H: ") + DtcEntryText(true, 3));
    dtc->DisplayNext();
    EXPECT_EQ(dtc->DisplayText(), QStringLiteral("C: ") + DtcEntryText(true, 8));
    delete form.data();
}

// A gauge on a definition file's extended parameter, on an ECU whose ROM id the file lists:
// the value poked where the file says is read with the engine speed and shown.
TEST_F(DashForm, AGaugeShowsADefinitionFilesParameterByItsId)
{
    Ecu->SetRomId({0x43, 0x04, 0x59, 0x40, 0x05});
    Ecu->Poke(0x020B87, {0x3F, 0x40, 0x00, 0x00}); // IAM 0.75
    ASSERT_TRUE(IdentifyEcu(*Link));
    TLoggerDefsLoad load =
        LoadLoggerDefs(QStringLiteral(QUILLON_DEFS_FIXTURES "/logger-small.xml"));
    ASSERT_TRUE(load.Defs);
    auto defs = std::make_shared<TLoggerDefs>(std::move(*load.Defs));
    TToolWindowHost host = Host();
    host.LoggerDefinitions = [defs] { return defs; };
    const QString file =
        WriteScreen(0, QStringLiteral("  object Iam: TRoundGauge\n    Left = 10\n    Top = 10\n    "
                                      "Width = 180\n    Height = 180\n"
                                      "    DataChannelDefinition = 'E1'\n    MaxVal = 1\n  end\n"
                                      "  object Rpm: TAnalTextGauge\n    Left = 200\n    Top = "
                                      "60\n    Width = 110\n    Height = 40\n"
                                      "    DataChannelECUAnalogue = epEngspd\n  end\n"));
    QPointer<TDashGaugeForm> form = new TDashGaugeForm(host);
    ASSERT_TRUE(form->LoadScreen(file));
    ASSERT_EQ(form->DefinitionGauges().size(), 1u);
    TDashGauge* iam = form->DefinitionGauges()[0].first;
    ASSERT_TRUE(QTest::qWaitFor([&] { return iam->ValueAnalogue() == 0.75; }, 3000))
        << iam->ValueAnalogue();
    const bool asked = std::any_of(Reads.begin(), Reads.end(), [](const TLongWordArray& r) {
        return std::find(r.begin(), r.end(), 0x020B8Au) != r.end();
    });
    EXPECT_TRUE(asked) << "every byte of the float";
    const QString shots = qEnvironmentVariable("QUILLON_SHOTS_DIR");
    if (!shots.isEmpty()) {
        form->show();
        QTest::qWait(300);
        form->grab().save(shots + QStringLiteral("/dash-extended-gauge.png"));
    }
    delete form.data();
}

// A gauge on a derived parameter of the user's own, named by its name: over a definition
// file's parameter, and over a built-in one with no file at all.
TEST_F(DashForm, AGaugeShowsTheUsersDerivedParameterByItsName)
{
    Ecu->SetRomId({0x43, 0x04, 0x59, 0x40, 0x05});
    Ecu->Poke(0x020B87, {0x3F, 0x40, 0x00, 0x00}); // IAM 0.75
    ASSERT_TRUE(IdentifyEcu(*Link));
    SaveUserDerived(TSettingsStore::Instance(),
                    {{"IAM Pct", "%", 0, "E1*100"}, {"Krpm", "krpm", 2, "epEngspd/1000"}});
    TLoggerDefsLoad load =
        LoadLoggerDefs(QStringLiteral(QUILLON_DEFS_FIXTURES "/logger-small.xml"));
    ASSERT_TRUE(load.Defs);
    std::shared_ptr<TLoggerDefs> defs = std::make_shared<TLoggerDefs>(std::move(*load.Defs));
    for (const bool withFile : {true, false}) {
        SCOPED_TRACE(withFile ? "with the file" : "without a file");
        TToolWindowHost host = Host();
        host.LoggerDefinitions = [defs, withFile] {
            return withFile ? defs : std::shared_ptr<TLoggerDefs>();
        };
        const QString file = WriteScreen(
            0, QStringLiteral("  object Iam: TRoundGauge\n    Left = 10\n    Top = 10\n    "
                              "Width = 180\n    Height = 180\n"
                              "    DataChannelDefinition = 'iam pct'\n    MaxVal = 100\n  end\n"
                              "  object Krpm: TAnalTextGauge\n    Left = 200\n    Top = "
                              "60\n    Width = 110\n    Height = 40\n"
                              "    DataChannelDefinition = 'Krpm'\n  end\n"));
        QPointer<TDashGaugeForm> form = new TDashGaugeForm(host);
        ASSERT_TRUE(form->LoadScreen(file));
        ASSERT_EQ(form->DefinitionGauges().size(), withFile ? 2u : 1u)
            << "IAM Pct reads E1, which only the file has";
        TDashGauge* krpm = form->DefinitionGauges().back().first;
        ASSERT_TRUE(QTest::qWaitFor([&] { return krpm->ValueAnalogue() > 0.3; }, 3000))
            << krpm->ValueAnalogue();
        if (withFile) {
            TDashGauge* iam = form->DefinitionGauges()[0].first;
            ASSERT_TRUE(QTest::qWaitFor([&] { return iam->ValueAnalogue() == 75; }, 3000))
                << iam->ValueAnalogue();
        }
        delete form.data();
    }
}
