// quillon-log as a user runs it: a child process against quillon-ecu-sim on a pty.
#include "SimProcess.h"

#include "LogReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "Settings.h"
#include "UserDerived.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>

namespace {

class LoggerProcess {
  public:
    // settings: the user's default settings file for this run; else the test run's own.
    // pipeTo: a shell command that reads the logger's output through a pipe, whose exit
    // code then counts only when the logger's is 0.
    explicit LoggerProcess(const QStringList& args, const QString& settings = QString(),
                           const QString& pipeTo = QString())
    {
        if (pipeTo.isEmpty()) {
            FProcess.setProgram(QStringLiteral(QUILLON_LOG));
            FProcess.setArguments(args);
        } else {
            FProcess.setProgram(QStringLiteral("bash"));
            FProcess.setArguments(
                QStringList{"-c", "set -o pipefail; \"$0\" \"$@\" | " + pipeTo, QUILLON_LOG} +
                args);
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        if (!settings.isEmpty()) env.insert(QStringLiteral("QUILLON_SETTINGS"), settings);
        FProcess.setProcessEnvironment(env);
        FProcess.start();
        FProcess.waitForStarted(10000);
    }
    ~LoggerProcess()
    {
        if (FProcess.state() != QProcess::NotRunning) {
            FProcess.kill();
            FProcess.waitForFinished(10000);
        }
    }
    // Waits until standard output holds the text.
    bool WaitOutput(const QString& text, int ms = 20000)
    {
        return QTest::qWaitFor(
            [&] {
                Out += QString::fromLocal8Bit(FProcess.readAllStandardOutput());
                return Out.contains(text);
            },
            ms);
    }
    void Signal(int sig) { SignalChild(FProcess, sig); }
    // The exit code, or -1 when it did not end in time.
    int Wait(int ms = 20000)
    {
        if (!QTest::qWaitFor([&] { return FProcess.state() == QProcess::NotRunning; }, ms))
            return -1;
        Out += QString::fromLocal8Bit(FProcess.readAllStandardOutput());
        Err += QString::fromLocal8Bit(FProcess.readAllStandardError());
        return FProcess.exitStatus() == QProcess::NormalExit ? FProcess.exitCode() : -1;
    }
    QString Out, Err;

  private:
    QProcess FProcess;
};

QStringList Logs(const QString& dir)
{
    return QDir(dir).entryList({"*.csv"}, QDir::Files, QDir::Name);
}

QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The log as the log viewer reads it: every line a row of the columns, without a message,
// and the last line whole.
void ExpectCaptureLog(const QString& path, int columns)
{
    const QByteArray bytes = ReadFile(path);
    ASSERT_TRUE(bytes.endsWith("\r\n")) << "ends on a whole line";
    const TLogReadResult read = ReadLogFile(path);
    ASSERT_TRUE(read.Usable) << path.toStdString();
    for (const TLogMessage& m : read.Messages)
        ADD_FAILURE() << m.Text.toStdString();
    EXPECT_EQ(read.Data.ColumnCount(), columns);
    EXPECT_EQ(read.Data.RowCount(), bytes.count("\r\n") - 1) << "every line after the header a row";
    EXPECT_TRUE(read.Data.TimesAscending);
}

// A settings file written by hand, in an order that QSettings would not keep.
const QByteArray HandWrittenSettings = "[Zeta]\nlast=1\n\n[SOFTWARE]\n"
                                       "Morvane\\EcuInterface\\ComPort=/dev/ttyUSB0\n"
                                       "Morvane\\EcuInterface\\x8Baud=false\n";

} // namespace

TEST(Logger, BadOptionsNamesPortsAndFoldersExitWithTwo)
{
    QTemporaryDir dir;
    const QString logs = dir.filePath("logs");
    TSimProcess sim({"--verbose"});
    ASSERT_FALSE(sim.Device.isEmpty());
    const QString file = dir.filePath("notes.txt");
    WriteFile(file, "not a folder");
    const struct {
        QStringList Args;
        QString Says;
    } cases[] = {
        {{"--demo", "--param", "epEngspd", "--log-dir", logs, "--frobnicate"}, "Unknown option"},
        {{"--demo", "--param", "Engine Sped", "--log-dir", logs},
         "Did you mean: \"Engine Speed\" (epEngspd)"},
        {{"--demo", "--switch", "esNoSuch", "--log-dir", logs}, "No switch is called"},
        {{"--port", dir.filePath("ttyUSB9"), "--param", "epEngspd", "--log-dir", logs},
         "no serial port"},
        {{"--demo", "--param", "epEngspd"}, "--log-dir"},
        {{"--demo", "--param", "epEngspd", "--log-dir", logs, "--interval", "0"}, "--interval"},
        {{"--demo", "--param", "epEngspd", "--log-dir", logs, "--trigger", "brake"},
         "Unknown trigger"},
        {{"--demo", "--log-dir", logs}, "Choose what to log"},
        {{"--demo", "--param", "epEngspd", "--log-dir", logs, "--rotate-size", "inf"},
         "--rotate-size needs megabytes from 0.001 to 100000: inf"},
        {{"--demo", "--param", "epEngspd", "--log-dir", logs, "--rotate-time", "0.000001"},
         "--rotate-time needs minutes from 0.1 to 525600"},
        // The folder is tried before the port is opened, and the system says why not.
        {{"--port", sim.Device, "--param", "epEngspd", "--log-dir", file + "/sub"},
         "cannot write logs in " + file + "/sub: Not a directory"},
        {{"--port", sim.Device, "--param", "epEngspd", "--log-dir", file + "/sub", "--retry"},
         "Not a directory"},
    };
    for (const auto& c : cases) {
        LoggerProcess p(c.Args);
        EXPECT_EQ(p.Wait(), 2) << c.Args.join(' ').toStdString();
        EXPECT_TRUE(p.Err.contains(c.Says)) << p.Err.toStdString();
        EXPECT_FALSE(p.Out.contains("Connected to")) << c.Args.join(' ').toStdString();
    }
    EXPECT_FALSE(QDir(logs).exists());
    QTest::qWait(200);
    EXPECT_FALSE(sim.Errors().contains("request")) << "no request reached the ECU";

    LoggerProcess help({"--help"});
    EXPECT_EQ(help.Wait(), 0);
    for (const char* option :
         {"--port", "--demo", "--param", "--switch", "--settings", "--units", "--interval",
          "--fast", "--log-dir", "--trigger", "--rotate-size", "--rotate-time", "--status",
          "--retry", "--sensor", "--innovate-port", "--ap22-port", "Exit codes"})
        EXPECT_TRUE(help.Out.contains(option)) << option;
}

TEST(Logger, EveryWayToStopEndsTheLogOnAWholeLineAndLeavesTheSettingsAlone)
{
    // A car computer loses its power (a hang-up) or the reader of its output rather than
    // shutting down; each ends like SIGTERM. The settings file, named or the user's default,
    // is read and comes back byte for byte.
    const struct {
        const char* Way;
        int Signal; // 0: the reader of its output ends after three lines
        bool SettingsOption;
    } ways[] = {
        {"SIGTERM", SIGTERM, true},
        {"SIGHUP", SIGHUP, false},
        {"SIGPIPE", SIGPIPE, true},
        {"a pipe whose reader ended", 0, false},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.Way);
        TSimProcess sim({"--ecu", "8"});
        ASSERT_FALSE(sim.Device.isEmpty());
        QTemporaryDir dir;
        const QString logs = dir.filePath("car/logs");
        const QString settings = dir.filePath("Quillon.ini");
        WriteFile(settings, HandWrittenSettings);
        QStringList args{
            "--port",    sim.Device,  "--param", "epEngspd",   "--param",    "Coolant Temperature",
            "--switch",  "esDefogSw", "--units", "fahrenheit", "--interval", "10",
            "--log-dir", logs,        "--status"};
        if (way.SettingsOption) args << "--settings" << settings;
        LoggerProcess p(args, way.SettingsOption ? dir.filePath("unused.ini") : settings,
                        way.Signal ? QString() : QStringLiteral("head -n 3"));
        ASSERT_TRUE(p.WaitOutput("Connected to ")) << p.Err.toStdString();
        ASSERT_TRUE(p.WaitOutput("rows ")) << p.Err.toStdString();
        QTest::qWait(500);
        if (way.Signal) p.Signal(way.Signal); // else the next status line meets the broken pipe
        EXPECT_EQ(p.Wait(), 0) << p.Err.toStdString();
        ASSERT_EQ(Logs(logs).size(), 1);
        const QString log = QDir(logs).filePath(Logs(logs)[0]);
        ExpectCaptureLog(log, 3);
        EXPECT_TRUE(ReadFile(log).contains(" (\xB0"
                                           "F),"))
            << "the unit follows --units";
        EXPECT_EQ(ReadFile(settings), HandWrittenSettings);
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("unused.ini")));
    }
}

TEST(Logger, ASilentEcuIsToldOnceAndRetryReconnects)
{
    // Bad replies first, counted on the status line; then the ECU falls silent for longer
    // than the link's ten tries, and answers again.
    TSimProcess sim({});
    ASSERT_FALSE(sim.Device.isEmpty());
    QTemporaryDir dir;
    const QString logs = dir.filePath("logs");
    LoggerProcess p({"--port", sim.Device, "--param", "epEngspd", "--interval", "10", "--log-dir",
                     logs, "--status", "--retry"});
    ASSERT_TRUE(p.WaitOutput("Logging to ")) << p.Err.toStdString();
    // A row or more in the first log before the trouble starts, however busy the machine.
    const QRegularExpression logging(QStringLiteral("rows [1-9]"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            p.WaitOutput("rows ", 10);
            return logging.match(p.Out).hasMatch();
        },
        10000))
        << p.Out.toStdString();
    ASSERT_TRUE(sim.Command("fault checksum 3"));
    const QRegularExpression counted(
        QStringLiteral("rows \\d+ in this file, \\d+ in all, \\d+ rows/s, [1-9]\\d* bad replies, "
                       "[1-9]\\d* retries"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            p.WaitOutput("rows ", 10);
            return counted.match(p.Out).hasMatch();
        },
        10000))
        << p.Out.toStdString();
    ASSERT_TRUE(sim.Command("fault silent"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Logs(logs).size() == 1 && p.WaitOutput("Closed ", 10); }, 30000))
        << p.Err.toStdString();
    QTest::qWait(12000); // more tries at identification, unanswered
    ASSERT_TRUE(sim.Command("fault none"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Logs(logs).size() == 2; }, 30000))
        << p.Err.toStdString();
    // Rows in the new log, however busy the machine.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return ReadFile(QDir(logs).filePath(Logs(logs).last())).count("\r\n") >= 3; },
        10000));
    p.Signal(SIGINT);
    EXPECT_EQ(p.Wait(), 0);
    EXPECT_EQ(p.Err.count("the ECU stopped answering"), 1) << p.Err.toStdString();
    EXPECT_EQ(p.Err.count("quillon-log:"), 1) << p.Err.toStdString();
    EXPECT_EQ(p.Out.count("Connected to "), 2) << p.Out.toStdString();
    for (const QString& name : Logs(logs))
        ExpectCaptureLog(QDir(logs).filePath(name), 1);
}

TEST(Logger, ALostSimulatorEndsTheLoggerAndRetryReconnects)
{
    QTemporaryDir dir;
    const QString logs = dir.filePath("logs");
    {
        TSimProcess sim({});
        LoggerProcess p(
            {"--port", sim.Device, "--param", "epEngspd", "--interval", "10", "--log-dir", logs});
        ASSERT_TRUE(p.WaitOutput("Logging to ")) << p.Err.toStdString();
        QTest::qWait(500);
        sim.Kill();
        const int code = p.Wait(30000);
        EXPECT_NE(code, 0);
        EXPECT_NE(code, -1) << "must end by itself";
        EXPECT_TRUE(p.Err.contains("connection lost")) << p.Err.toStdString();
        ASSERT_EQ(Logs(logs).size(), 1);
        EXPECT_TRUE(ReadFile(QDir(logs).filePath(Logs(logs)[0])).endsWith("\r\n"));
    }

    // With --retry the logger waits, and a new simulator behind the same name (a symlink to
    // its pty, as udev gives a cable) gets a new log.
    const QString device = dir.filePath("ttyECU");
    auto first = std::make_unique<TSimProcess>(QStringList{});
    ASSERT_TRUE(QFile::link(first->Device, device));
    LoggerProcess p({"--port", device, "--param", "epEngspd", "--interval", "10", "--log-dir", logs,
                     "--retry"});
    ASSERT_TRUE(p.WaitOutput("Logging to ")) << p.Err.toStdString();
    first->Kill();
    first.reset();
    TSimProcess second({});
    QFile::remove(device);
    ASSERT_TRUE(QFile::link(second.Device, device));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Logs(logs).size() == 3; }, 40000))
        << p.Err.toStdString();
    EXPECT_TRUE(p.WaitOutput("Logging to ", 1000));
    p.Signal(SIGINT);
    EXPECT_EQ(p.Wait(), 0);
    EXPECT_EQ(p.Out.count("Connected to "), 2) << p.Out.toStdString();
    for (const QString& name : Logs(logs))
        EXPECT_TRUE(ReadFile(QDir(logs).filePath(name)).endsWith("\r\n")) << name.toStdString();
}

TEST(Logger, RotatesBetweenLinesWhileTheDemoEcuStreams)
{
    QTemporaryDir dir;
    const QString logs = dir.filePath("logs");
    // A thousandth of a megabyte: a new file every few dozen lines.
    LoggerProcess p({"--demo", "--fast", "--param", "epEngspd", "--param", "epThrotAn", "--log-dir",
                     logs, "--rotate-size", "0.001"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return Logs(logs).size() >= 3; }, 20000))
        << p.Err.toStdString();
    p.Signal(SIGTERM);
    EXPECT_EQ(p.Wait(), 0) << p.Err.toStdString();
    const QStringList files = Logs(logs);
    ASSERT_GE(files.size(), 3);
    for (const QString& name : files) {
        ExpectCaptureLog(QDir(logs).filePath(name), 2);
        EXPECT_LT(ReadFile(QDir(logs).filePath(name)).size(), 1048 + 200) << name.toStdString();
    }
}

TEST(Logger, LogsExternalSensorsOnlyWhileTheirDeviceSends)
{
    // An LC-1 + LM-1 chain with line noise before every packet, on a pseudo-terminal, and the
    // ECU of demo mode. The feed stops mid-log: the sensor fields go empty while the ECU's go
    // on, and fill again when it comes back. Every value logged is one the devices sent.
    QTemporaryDir dir;
    const QString logs = dir.filePath("logs");
    TSimProcess sensors({"--innovate", "--chain", "lc1,lm1"}, QStringLiteral(QUILLON_SENSOR_SIM));
    ASSERT_FALSE(sensors.Device.isEmpty());
    ASSERT_TRUE(sensors.Command("noise 3"));
    LoggerProcess p({"--demo", "--param", "epEngspd", "--interval", "40", "--log-dir", logs,
                     "--innovate-port", sensors.Device, "--sensor", "LC1 Air/Fuel Ratio",
                     "--sensor", "lmAFR"});
    ASSERT_TRUE(p.WaitOutput("Logging to")) << p.Err.toStdString();
    QTest::qWait(1500);
    ASSERT_TRUE(sensors.Command("pause"));
    QTest::qWait(2500);
    ASSERT_TRUE(sensors.Command("resume"));
    QTest::qWait(1500);
    p.Signal(SIGTERM);
    ASSERT_EQ(p.Wait(), 0) << p.Err.toStdString();
    EXPECT_EQ(p.Err.count("stopped sending"), 1) << p.Err.toStdString();
    EXPECT_EQ(p.Err.count("is sending again"), 1) << p.Err.toStdString();

    const QStringList files = Logs(logs);
    ASSERT_EQ(files.size(), 1);
    const QString path = QDir(logs).filePath(files[0]);
    ExpectCaptureLog(path, 3);
    EXPECT_TRUE(ReadFile(path).startsWith(
        "Time,Engine Speed (rpm),LM1 Air/Fuel Ratio,LC1 Air/Fuel Ratio,\r\n"));
    const TLogReadResult read = ReadLogFile(path);
    const auto& rpm = read.Data.ParamValues[0];
    // The simulator's lambda swings over 0.87..1.03; the LC-1 reads 0.02 above the LM-1.
    const struct {
        int Column;
        double Low, High;
    } ranges[] = {{1, 14.7 * 0.87 - 0.05, 14.7 * 1.03 + 0.05},
                  {2, 14.7 * 0.89 - 0.05, 14.7 * 1.05 + 0.05}};
    for (const auto& r : ranges) {
        const auto& v = read.Data.ParamValues[size_t(r.Column)];
        // Values, then a run of empty fields a second or so after the pause, then values.
        std::vector<bool> has;
        for (size_t i = 0; i < v.size(); ++i) {
            EXPECT_FALSE(std::isnan(rpm[i])) << "the ECU column goes on, row " << i;
            has.push_back(!std::isnan(v[i]));
            if (has.back()) {
                EXPECT_GE(v[i], r.Low) << "row " << i;
                EXPECT_LE(v[i], r.High) << "row " << i;
            }
        }
        const auto firstGap = std::find(has.begin(), has.end(), false);
        ASSERT_NE(firstGap, has.end()) << "the pause leaves empty fields";
        const auto resumed = std::find(firstGap, has.end(), true);
        ASSERT_NE(resumed, has.end()) << "the values come back";
        EXPECT_GT(std::count(has.begin(), firstGap, true), 10);
        EXPECT_GT(resumed - firstGap, 15) << "about 1.5 s of the pause's 2.5 s at 40 ms";
        EXPECT_EQ(std::find(resumed, has.end(), false), has.end())
            << "no gap after the feed came back";
    }
}

TEST(Logger, SensorOptionsAreCheckedAndASilentDeviceKeepsItsColumn)
{
    QTemporaryDir dir;
    const QString logs = dir.filePath("logs");
    const struct {
        QStringList Args;
        QString Says;
    } cases[] = {
        {{"--sensor", "LC1 Air/Fuel Ration"}, "Did you mean: \"LC1 Air/Fuel Ratio\" (lc_1_AFR)"},
        {{"--sensor", ""}, "--sensor needs"},
        {{"--innovate-port", "/dev/ttyX1", "--ap22-port", "/dev/ttyX1"},
         "a serial device of their own"},
    };
    for (const auto& c : cases) {
        LoggerProcess p(QStringList{"--demo", "--param", "epEngspd", "--log-dir", logs} + c.Args);
        EXPECT_EQ(p.Wait(), 2) << c.Args.join(' ').toStdString();
        EXPECT_TRUE(p.Err.contains(c.Says)) << p.Err.toStdString();
    }

    // A port that is not there: one warning, and the column stays, empty.
    LoggerProcess p({"--demo", "--param", "epEngspd", "--interval", "50", "--log-dir", logs,
                     "--innovate-port", dir.filePath("ttyUSB3"), "--sensor", "LC1 Air/Fuel Ratio"});
    ASSERT_TRUE(p.WaitOutput("Logging to")) << p.Err.toStdString();
    QTest::qWait(500);
    p.Signal(SIGTERM);
    ASSERT_EQ(p.Wait(), 0) << p.Err.toStdString();
    EXPECT_TRUE(p.Err.contains("LM1 connection is no longer available")) << p.Err.toStdString();
    EXPECT_EQ(p.Err.count("their columns stay empty until one does: LC1 Air/Fuel Ratio"), 1)
        << p.Err.toStdString();
    const QStringList files = Logs(logs);
    ASSERT_EQ(files.size(), 1);
    const QByteArray bytes = ReadFile(QDir(logs).filePath(files[0]));
    EXPECT_TRUE(bytes.startsWith("Time,Engine Speed (rpm),LC1 Air/Fuel Ratio,\r\n"))
        << bytes.left(80).toStdString();
    const TLogReadResult read = ReadLogFile(QDir(logs).filePath(files[0]));
    ASSERT_GT(read.Data.RowCount(), 3);
    for (double v : read.Data.ParamValues[1])
        EXPECT_TRUE(std::isnan(v));
}

TEST(Logger, ASimulatorReplayingALogIsLoggedAsTheLogWent)
{
    // Another logger's file (seconds, names without units, a column of no parameter) replayed
    // by quillon-ecu-sim on a pseudo-terminal, and logged by quillon-log from it.
    QTemporaryDir dir;
    const QString drive = dir.filePath("drive.csv");
    QByteArray text = "Time (s),Engine Speed,Vehicle Speed,Boost\r\n";
    for (int i = 0; i <= 100; ++i)
        text += QByteArray::number(i * 0.1, 'f', 1) + ',' + QByteArray::number(1000 + 40 * i) +
                ',' + QByteArray::number(i / 2) + ",0.5\r\n";
    WriteFile(drive, text);

    const struct {
        QStringList Args;
        QString Says;
    } refused[] = {
        {{"--replay", drive, "--scenario", "Drive"}, "leave out --scenario"},
        {{"--replay", dir.filePath("none.csv")}, "cannot replay"},
        {{"--scenario", "Replay"}, "--replay FILE"},
    };
    for (const auto& c : refused) {
        QProcess sim;
        sim.start(QStringLiteral(QUILLON_ECU_SIM), c.Args);
        ASSERT_TRUE(sim.waitForFinished(20000));
        EXPECT_EQ(sim.exitCode(), 2) << c.Args.join(' ').toStdString();
        EXPECT_TRUE(QString::fromLocal8Bit(sim.readAllStandardError()).contains(c.Says))
            << c.Args.join(' ').toStdString();
    }
    LoggerProcess noDemo(
        {"--port", "/dev/null", "--replay", drive, "--param", "epEngspd", "--log-dir", dir.path()});
    EXPECT_EQ(noDemo.Wait(), 2);
    EXPECT_TRUE(noDemo.Err.contains("--replay needs --demo")) << noDemo.Err.toStdString();

    TSimProcess sim({"--replay", drive});
    ASSERT_FALSE(sim.Device.isEmpty());
    const QString logs = dir.filePath("logs");
    LoggerProcess p({"--port", sim.Device, "--param", "epEngspd", "--param", "epVehspd",
                     "--interval", "20", "--log-dir", logs});
    ASSERT_TRUE(p.WaitOutput("Logging to")) << p.Err.toStdString();
    QTest::qWait(2500);
    p.Signal(SIGTERM);
    ASSERT_EQ(p.Wait(), 0) << p.Err.toStdString();
    EXPECT_TRUE(sim.Errors().contains("not replayed: Boost"));
    const QStringList files = Logs(logs);
    ASSERT_EQ(files.size(), 1);
    const TLogReadResult read = ReadLogFile(QDir(logs).filePath(files[0]));
    ASSERT_TRUE(read.Usable);
    ASSERT_GT(read.Data.RowCount(), 5);
    // Engine speed climbs 400 rpm a second with road speed 5 km/h a second, from 1000 rpm
    // (and starts again after ten seconds): every row agrees with the log at some moment.
    for (int row = 0; row < read.Data.RowCount(); ++row) {
        const double rpm = read.Data.ParamValues[0][size_t(row)];
        const double kmh = read.Data.ParamValues[1][size_t(row)];
        EXPECT_GE(rpm, 1000);
        EXPECT_LE(rpm, 5000);
        EXPECT_NEAR(kmh, (rpm - 1000) / 80, 1.5) << "row " << row;
    }
}

TEST(Logger, LogsADefinitionFilesParametersAsTheSimulatorHoldsThem)
{
    // An ECU the tables do not know, whose ROM id the file lists; a float and a byte poked
    // where the file says they are.
    TSimProcess sim({"--rom-id", "4304594005", "--scenario", "Drive"});
    ASSERT_FALSE(sim.Device.isEmpty());
    ASSERT_TRUE(sim.Command("poke 0x020B87 3F400000"));
    ASSERT_TRUE(sim.Command("poke 0x020B8B 84"));
    QTemporaryDir dir;
    const QString defs = QStringLiteral(QUILLON_DEFS_FIXTURES "/logger-small.xml");
    // A derived parameter of the user's own, from the settings file, over both.
    const QString ini = dir.filePath("settings.ini");
    {
        TSettingsStore store;
        store.Open(ini);
        SaveUserDerived(store, {{"Knock Mix", "deg", 3, "[E1:percent] - E2 + 0*epEngspd"}});
    }
    LoggerProcess p({"--port",        sim.Device,
                     "--definitions", defs,
                     "--param",       "IAM",
                     "--param",       "E2",
                     "--param",       "Engine Load (Calculated)*",
                     "--param",       "epEngspd",
                     "--param",       "epMafGS",
                     "--param",       "knock mix",
                     "--settings",    ini,
                     "--log-dir",     dir.path()});
    ASSERT_TRUE(p.WaitOutput("Connected to an unknown ECU (ROM ID 4304594005)"))
        << p.Err.toStdString();
    ASSERT_TRUE(p.WaitOutput("Logging to ")) << p.Err.toStdString();
    QTest::qWait(1500);
    p.Signal(SIGTERM);
    EXPECT_EQ(p.Wait(), 0) << p.Err.toStdString();
    const QStringList logs = Logs(dir.path());
    ASSERT_EQ(logs.size(), 1);
    EXPECT_TRUE(logs[0].startsWith("QuillonLog-4304594005-")) << logs[0].toStdString();
    const TLogReadResult read = ReadLogFile(QDir(dir.path()).filePath(logs[0]));
    ASSERT_TRUE(read.Usable);
    const TLogData& log = read.Data;
    const QStringList& names = log.ParamNames;
    const int iam = int(names.indexOf("IAM* (multiplier)")),
              fine = int(names.indexOf("Fine Learning Knock Correction (degrees)"));
    const int calc = int(names.indexOf("Engine Load (Calculated) (g/rev)")),
              rpm = int(names.indexOf("Engine Speed (rpm)")),
              maf = int(names.indexOf("Mass Air Flow (g/s)"));
    const int mix = int(names.indexOf("Knock Mix (deg)"));
    ASSERT_TRUE(iam >= 0 && fine >= 0 && calc >= 0 && rpm >= 0 && maf >= 0 && mix >= 0)
        << names.join(',').toStdString();
    EXPECT_GT(iam, maf) << "after the built-in parameters";
    ASSERT_GE(log.RowCount(), 3);
    const auto value = [&](int row, int column) {
        return log.ParamValues[size_t(column)][size_t(row)];
    };
    for (int r = 0; r < log.RowCount(); ++r) {
        EXPECT_DOUBLE_EQ(value(r, iam), 0.75);
        EXPECT_DOUBLE_EQ(value(r, fine), 1.0);
        EXPECT_NEAR(value(r, calc), value(r, maf) * 60 / value(r, rpm), 0.02);
        EXPECT_DOUBLE_EQ(value(r, mix), 74.0);
    }
}

TEST(Logger, ADefinitionFilesNamesAreOfferedAsCloseMatchesAndABadFileIsRefused)
{
    const QString defs = QStringLiteral(QUILLON_DEFS_FIXTURES "/logger-small.xml");
    QTemporaryDir dir;
    LoggerProcess unknown(
        {"--demo", "--log-dir", dir.path(), "--definitions", defs, "--param", "Fine Knock Learn"});
    EXPECT_EQ(unknown.Wait(), 2);
    EXPECT_TRUE(unknown.Err.contains("Fine Learning Knock Correction"))
        << unknown.Err.toStdString();

    LoggerProcess bad({"--demo", "--log-dir", dir.path(), "--definitions",
                       QStringLiteral(QUILLON_DEFS_FIXTURES "/logger-not-well-formed.xml"),
                       "--param", "epEngspd"});
    EXPECT_EQ(bad.Wait(), 2);
    EXPECT_TRUE(bad.Err.contains("line 6, column")) << bad.Err.toStdString();

    // A derived parameter of the user's own over what the demo ECU does not have: named
    // with the reason, and the rest is logged.
    const QString ini = dir.filePath("settings.ini");
    {
        TSettingsStore store;
        store.Open(ini);
        SaveUserDerived(store, {{"Iam Pct", "%", 0, "E1 * 100"}});
    }
    LoggerProcess partly({"--demo", "--log-dir", dir.path(), "--definitions", defs, "--settings",
                          ini, "--param", "epEngspd", "--param", "iam pct"});
    ASSERT_TRUE(partly.WaitOutput("Logging to ")) << partly.Err.toStdString();
    partly.Signal(SIGTERM);
    EXPECT_EQ(partly.Wait(), 0) << partly.Err.toStdString();
    EXPECT_TRUE(partly.Err.contains("will not log: Iam Pct (") && partly.Err.contains("E1"))
        << partly.Err.toStdString();
}
