// The headless logger in this process: on the emulated link beside the live-data window,
// and waiting for a cable that is not there, both on an injected clock.
#include "FaultRecovery.h"
#include "HeadlessLogger.h"

#include "Clock.h"
#include "DashBoardForm.h"
#include "Dialogs.h"
#include "EcuConstData.h"
#include "EmulatedLink.h"
#include "FakeEcu.h"
#include "FakeEcuInterface.h"
#include "FakeReplay.h"
#include "LogReader.h"
#include "Settings.h"
#include "Sounds.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace {

// Puts the process on a clock of the test's own and back on the system's at the end.
class TestClock {
public:
    TestClock() : FPrevious(SetTickSource([this] { return Now; })) {}
    ~TestClock() { SetTickSource(FPrevious); }
    uint32_t Now = 1000;

private:
    TTickSource FPrevious;
};

// What the logger prints, caught in a file.
class Captured {
public:
    Captured() : File(std::tmpfile()) {}
    ~Captured() { std::fclose(File); }
    QString Text() const
    {
        std::fflush(File);
        std::rewind(File);
        QByteArray all;
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, File)) > 0)
            all.append(buffer, qsizetype(n));
        std::fseek(File, 0, SEEK_END);
        return QString::fromLocal8Bit(all);
    }
    FILE* File;
};

TLoggerOptions Options(const QStringList& args)
{
    const TLoggerParse parse = ParseLoggerOptions(QStringList{"quillon-log"} + args);
    EXPECT_TRUE(parse.Options) << parse.Error.toStdString();
    return parse.Options.value_or(TLoggerOptions{});
}

QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST(HeadlessLogger, WritesTheSameLogAsTheLiveDataWindow)
{
    // Every reply the logger's link delivers goes to the window as well, at the same time on
    // one clock: the two logs and their comments files are the same, byte for byte.
    TSettingsStore::Instance().OpenInMemory();
    TScopedRecordingDialogs dialogs;
    TScopedRecordingSounds sounds;
    TestClock clock;
    QTemporaryDir dir;
    const QDateTime when(QDate(2004, 1, 5), QTime(14, 3, 27));

    THeadlessLogger logger(Options({"--demo", "--param", "epEngspd", "--param", "Coolant Temperature", "--switch",
                                    "esDefogSw", "--units", "fahrenheit", "--interval", "5", "--log-dir",
                                    dir.filePath("headless")}));
    Captured out;
    logger.Out = logger.Err = out.File;
    logger.Session.Now = [&] { return when; };

    // The window on a link of its own to the same type of emulated ECU, so that the file
    // names and the comments agree too. Hidden, it sends no requests of its own.
    TEmulatedLink window;
    ASSERT_TRUE(window.Start({.Seed = std::nullopt, .SettingsFile = false}));
    TFakeEcuInterface& windowLink = *window.Link;
    QString windowDir = dir.filePath("window");
    TToolWindowHost host;
    host.Link = [&] { return &windowLink; };
    host.LoggingDirectory = [&] { return windowDir; };
    host.SetLoggingDirectory = [&](const QString& d) { windowDir = d; };
    host.GraphBackgroundColour = [] { return QColor(Qt::black); };
    host.DemoMode = [] { return true; };
    host.AddRecentFile = [](const QString&) {};
    host.OpenLogFile = [](const QString&) {};
    auto form = std::make_unique<TfrmDashBoard>(host);
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    for (int p = 0; p < EcuParamCount; ++p)
        if (form->ParamRows[p].Check)
            form->ParamRows[p].Check->setChecked(p == epEngspd || p == epCooltemp);
    form->AnalogueCheckClick();
    ASSERT_TRUE(form->SwitchRows[esDefogSw].Check);
    form->SwitchRows[esDefogSw].Check->setChecked(true);
    form->menuFahrenheit->trigger();
    form->Session.Now = [&] { return when; };

    ASSERT_TRUE(logger.Start());
    TEcuInterface* link = logger.Link();
    ASSERT_TRUE(link);
    // The logger opens its log on the identification reply; the window opens its own then.
    const auto identified = link->OnInitResponse;
    link->OnInitResponse = [&](uint8_t a, uint8_t b, const TByteArray& reply) {
        identified(a, b, reply);
        if (!form->Logging)
            form->StartLogging();
    };
    constexpr int Replies = 25;
    int replies = 0;
    const auto values = link->OnParamValues;
    link->OnParamValues = [&](const TParamSet& received, const TParamValues& v, const TParamRaw& raw,
                              const TSwitchSet& present, const TSwitchSet& on) {
        if (replies == Replies)
            return;
        ++replies;
        clock.Now += 37 + 11 * (replies % 4);
        form->EcuDataReceived(received, v, raw, present, on);
        values(received, v, raw, present, on);
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return replies == Replies; }, 20000)) << out.Text().toStdString();
    ASSERT_TRUE(form->Logging);
    ASSERT_TRUE(logger.Session.Logging);
    logger.Stop();
    form->StopLogging();

    const QString headless = logger.Session.LastLogName;
    ASSERT_EQ(QFileInfo(headless).fileName(), QFileInfo(form->LastLogName).fileName());
    const QByteArray log = ReadFile(headless);
    EXPECT_EQ(log.count("\r\n"), 1 + Replies) << log.toStdString();
    EXPECT_TRUE(log.contains(" (\xB0" "F),")) << "in the display units";
    EXPECT_EQ(log, ReadFile(form->LastLogName));
    const QByteArray comments = ReadFile(logger.Session.BaseName + ".txt");
    EXPECT_TRUE(comments.startsWith("Log From ")) << comments.toStdString();
    EXPECT_EQ(comments, ReadFile(form->LogBaseName + ".txt"));
    EXPECT_EQ(logger.Rows(), Replies);

    form.reset();
    windowLink.SetActive(false);
}

TEST(HeadlessLogger, AMissingPortIsToldOnceForEachTroubleAndRemindedOnceAMinute)
{
    TSettingsStore::Instance().OpenInMemory();
    TestClock clock;
    QTemporaryDir dir;
    const QString port = dir.filePath("ttyUSB0");
    THeadlessLogger logger(Options({"--port", port, "--param", "epEngspd", "--log-dir", dir.filePath("logs"), "--retry"}));
    Captured err;
    logger.Out = logger.Err = err.File;
    logger.RelinkIntervalMs = 2;
    const auto told = [&] { return err.Text().count("Unable to open"); };

    ASSERT_TRUE(logger.Start());
    QTest::qWait(150);  // dozens of tries
    EXPECT_EQ(told(), 1) << err.Text().toStdString();
    clock.Now += THeadlessLogger::ReminderIntervalMs - 1;
    QTest::qWait(60);
    EXPECT_EQ(told(), 1);
    clock.Now += 1;
    QTest::qWait(60);
    EXPECT_EQ(told(), 2) << "the reminder";
    QTest::qWait(60);
    EXPECT_EQ(told(), 2);

    // Another reason is news at once: a folder where the device should be.
    ASSERT_TRUE(QDir().mkdir(port));
    ASSERT_TRUE(QTest::qWaitFor([&] { return told() == 3; }, 2000)) << err.Text().toStdString();
    QTest::qWait(60);
    EXPECT_EQ(told(), 3) << err.Text().toStdString();
    const QStringList lines = err.Text().split('\n', Qt::SkipEmptyParts);
    EXPECT_NE(lines.last(), lines.first());
    logger.Stop();
}

TEST(HeadlessLogger, GoesOnAfterABadReplyAndEndsOnASilentEcu)
{
    // The logger asks again only from its reply handler: a bad reply must be retried, not
    // end the loop; an ECU that stops answering ends the run with one message and exit 1.
    TSettingsStore::Instance().OpenInMemory();
    QTemporaryDir dir;
    THeadlessLogger logger(Options({"--demo", "--param", "epEngspd", "--interval", "5", "--log-dir", dir.path()}));
    Captured out;
    logger.Out = logger.Err = out.File;
    int finished = -1;
    logger.OnFinished = [&](int code) { finished = code; };
    ASSERT_TRUE(logger.Start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return logger.Rows() >= 3; }, 5000)) << out.Text().toStdString();
    TEcuInterface& link = *logger.Link();
    TFakeEcu& ecu = *logger.Emulator();
    const auto rows = [&] { return size_t(logger.Rows()); };
    ExpectGoesOnAfterOneBadReply(link, ecu, rows);
    ExpectGoesOnAfterOneBadReply(link, ecu, rows, {.CorruptChecksum = true, .Count = 2});
    EXPECT_EQ(finished, -1);

    link.SetMaxAttempts(2);  // the logger's ten sends would make this a long wait
    ExpectTimesOutWhenSilent(link, ecu, [&] { return finished == 1 ? 1 : 0; });
    EXPECT_EQ(out.Text().count("the ECU stopped answering"), 1) << out.Text().toStdString();
    EXPECT_FALSE(logger.Session.Logging);
}

namespace {

// Runs the logger until it has written rows rows, moving the test's clock on by stepMs after
// each reply is logged, so that a minute of driving takes seconds. Polled, each row's time is
// the moment the emulated ECU answered it.
void LogRows(THeadlessLogger& logger, TestClock& clock, int rows, uint32_t stepMs)
{
    ASSERT_TRUE(logger.Start());
    TEcuInterface* link = logger.Link();
    ASSERT_TRUE(link);
    const auto values = link->OnParamValues;
    link->OnParamValues = [&clock, values, stepMs](const TParamSet& received, const TParamValues& v,
                                                   const TParamRaw& raw, const TSwitchSet& present,
                                                   const TSwitchSet& on) {
        values(received, v, raw, present, on);
        clock.Now += stepMs;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return logger.Rows() >= rows; }, 60000)) << logger.Rows() << " rows";
    logger.Stop();
}

}  // namespace

TEST(HeadlessLogger, AReplayedDriveLogsWhatWasLogged)
{
    // A minute of the drive cycle, logged; that log replayed and logged again at the same
    // interval: each value of the second log, at the replay position it was answered from,
    // is within one raw step of the first log there, and the switches are equal.
    TSettingsStore::Instance().OpenInMemory();
    TestClock clock;
    QTemporaryDir dir;
    const QStringList items = {"--param", "epEngspd", "--param", "epVehspd", "--param", "epCooltemp",
                               "--param", "epThrotAn", "--param", "epMrp", "--switch", "esDefogSw",
                               "--units", "fahrenheit,mph", "--interval", "1"};
    Captured out;
    QString first;
    {
        THeadlessLogger logger(Options(QStringList{"--demo", "--scenario", "Drive", "--log-dir", dir.filePath("a")} + items));
        logger.Out = logger.Err = out.File;
        LogRows(logger, clock, 150, 400);
        first = logger.Session.LastLogName;
        ASSERT_FALSE(first.isEmpty()) << out.Text().toStdString();
    }
    const TLogReadResult a = ReadLogFile(first);
    ASSERT_TRUE(a.Usable) << out.Text().toStdString();
    ASSERT_GE(a.Data.RowCount(), 150);
    EXPECT_GE(a.Data.Times.back() - a.Data.Times.front(), 59000) << "a minute of driving";

    QString second;
    uint32_t replayStart = 0, logStart = 0;
    {
        THeadlessLogger logger(Options(QStringList{"--demo", "--replay", first, "--log-dir", dir.filePath("b")} + items));
        logger.Out = logger.Err = out.File;
        replayStart = clock.Now;  // the scenario starts when the link opens
        LogRows(logger, clock, 120, 400);
        second = logger.Session.LastLogName;
        logStart = logger.Session.StartTick;
    }
    EXPECT_FALSE(out.Text().contains("not replayed")) << out.Text().toStdString();
    const TLogReadResult b = ReadLogFile(second);
    ASSERT_TRUE(b.Usable);
    ASSERT_EQ(b.Data.ParamNames, a.Data.ParamNames);

    // One raw step in display units, and the rounding of the log's decimals on top.
    TDisplayUnits units;
    units.Temp = true;
    units.Speed = vsMPH;
    // The columns in the log's order, and a raw step of each in display units.
    std::vector<int> params;
    std::vector<double> factor;
    int switchColumn = -1;
    for (int c = 0; c < a.Data.ColumnCount(); ++c) {
        const std::optional<TReplayColumn> m = MatchReplayColumn(a.Data.ParamNames[c]);
        ASSERT_TRUE(m) << a.Data.ParamNames[c].toStdString();
        if (m->Switch >= 0) {
            switchColumn = c;
            continue;
        }
        params.push_back(m->Param);
        factor.push_back(m->Units == TReplayUnits::Fahrenheit ? 1.8 : m->Units == TReplayUnits::Mph ? 0.625 : 1);
    }
    ASSERT_EQ(params.size(), 5u);
    ASSERT_EQ(switchColumn, 5);
    int compared = 0;
    for (int row = 0; row < b.Data.RowCount(); ++row) {
        const double position = logStart + b.Data.Times[size_t(row)] - replayStart;
        if (position >= a.Data.Times.back() - a.Data.Times.front())
            break;
        // The first log at that position, between its two rows.
        const double t = a.Data.Times.front() + position;
        const auto next = std::upper_bound(a.Data.Times.begin(), a.Data.Times.end(), t);
        ASSERT_NE(next, a.Data.Times.begin());
        const size_t i = size_t(next - a.Data.Times.begin()) - 1;
        const double f = i + 1 < a.Data.Times.size() ? (t - a.Data.Times[i]) / (a.Data.Times[i + 1] - a.Data.Times[i]) : 0;
        for (size_t c = 0; c < params.size(); ++c) {
            const auto& va = a.Data.ParamValues[c];
            const double expected = va[i] + (i + 1 < va.size() ? (va[i + 1] - va[i]) * f : 0);
            const double step = std::abs(ParamDefs[params[c]].Multiplier) * factor[c] +
                                std::pow(10.0, -units.ParamDecimals(params[c]));
            EXPECT_NEAR(b.Data.ParamValues[c][size_t(row)], expected, step)
                << ParamDefs[params[c]].Name.toStdString() << " at " << position << " ms";
        }
        EXPECT_EQ(b.Data.ParamValues[size_t(switchColumn)][size_t(row)], a.Data.ParamValues[size_t(switchColumn)][i]);
        ++compared;
    }
    EXPECT_GT(compared, 100);
}
