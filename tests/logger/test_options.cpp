// quillon-log's command line and the folder check it makes before opening anything.
#include "LoggerOptions.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TLoggerParse Parse(const QStringList& extra)
{
    return ParseLoggerOptions(QStringList{"quillon-log", "--demo", "--param", "epEngspd", "--log-dir", "/tmp/logs"} +
                              extra);
}

}  // namespace

TEST(LoggerOptions, RotationIsBoundedAndEveryValueOutsideNamesTheBounds)
{
    const struct {
        const char* Option;
        const char* Value;
        double Expected;  // 0: refused
    } cases[] = {
        {"--rotate-size", "inf", 0},        {"--rotate-size", "1e300", 0},   {"--rotate-size", "0.000001", 0},
        {"--rotate-size", "nan", 0},        {"--rotate-size", "0", 0},       {"--rotate-size", "-5", 0},
        {"--rotate-size", "100001", 0},     {"--rotate-size", "lots", 0},    {"--rotate-size", "0.001", 0.001},
        {"--rotate-size", "100000", 100000}, {"--rotate-size", "2.5", 2.5},   {"--rotate-time", "inf", 0},
        {"--rotate-time", "1e300", 0},      {"--rotate-time", "0.000001", 0}, {"--rotate-time", "-inf", 0},
        {"--rotate-time", "525601", 0},     {"--rotate-time", "0.1", 0.1},   {"--rotate-time", "525600", 525600},
        {"--rotate-time", "60", 60},
    };
    for (const auto& c : cases) {
        const TLoggerParse parse = Parse({c.Option, c.Value});
        const std::string what = std::string(c.Option) + " " + c.Value;
        if (c.Expected == 0) {
            EXPECT_FALSE(parse.Options) << what;
            const bool size = QString(c.Option) == "--rotate-size";
            EXPECT_TRUE(parse.Error.contains(size ? "from 0.001 to 100000" : "from 0.1 to 525600")) << what << ": "
                                                                                                     << parse.Error.toStdString();
            EXPECT_TRUE(parse.Error.endsWith(c.Value)) << what;
        } else {
            ASSERT_TRUE(parse.Options) << what << ": " << parse.Error.toStdString();
            EXPECT_EQ(QString(c.Option) == "--rotate-size" ? parse.Options->RotateSizeMb : parse.Options->RotateTimeMin,
                      c.Expected)
                << what;
        }
    }
}

TEST(LoggerOptions, StatusIsShortUnlessAskedLong)
{
    const struct {
        const char* Arg;
        bool Ok, Status, Long;
    } cases[] = {
        {"--status", true, true, false},
        {"--status=short", true, true, false},
        {"--status=long", true, true, true},
        {"--status=loud", false, false, false},
        {"--status=", false, false, false},
    };
    for (const auto& c : cases) {
        const TLoggerParse parse = Parse({c.Arg});
        ASSERT_EQ(bool(parse.Options), c.Ok) << c.Arg << ": " << parse.Error.toStdString();
        if (!c.Ok) {
            EXPECT_TRUE(parse.Error.startsWith("--status takes")) << parse.Error.toStdString();
            continue;
        }
        EXPECT_EQ(parse.Options->Status, c.Status) << c.Arg;
        EXPECT_EQ(parse.Options->LongStatus, c.Long) << c.Arg;
    }
}

TEST(LoggerOptions, SensorAndReplayOptionsRefuseWhatCannotBeUsed)
{
    const struct {
        QStringList Args;
        const char* Says;  // empty: accepted
    } cases[] = {
        {{"--sensor", ""}, "--sensor needs a sensor's name"},
        {{"--sensor", "   "}, "--sensor needs a sensor's name"},
        {{"--innovate-port", ""}, "--innovate-port needs a serial device"},
        {{"--ap22-port", " "}, "--ap22-port needs a serial device"},
        {{"--innovate-port", "/dev/ttyUSB1", "--ap22-port", "/dev/ttyUSB1"}, "a serial device of their own"},
        {{"--replay", "drive.csv", "--scenario", "Drive"}, "--replay needs --demo"},
        {{"--scenario", "Replay"}, "--scenario wants"},
        {{"--sensor", "LC1 Air/Fuel Ratio", "--sensor", "lmAFR", "--innovate-port", "/dev/ttyUSB1"}, ""},
        {{"--replay", "drive.csv"}, ""},
    };
    for (const auto& c : cases) {
        const TLoggerParse parse = Parse(c.Args);
        const std::string what = c.Args.join(' ').toStdString();
        if (!*c.Says) {
            EXPECT_TRUE(parse.Options) << what << ": " << parse.Error.toStdString();
            continue;
        }
        EXPECT_FALSE(parse.Options) << what;
        EXPECT_TRUE(parse.Error.contains(c.Says)) << what << ": " << parse.Error.toStdString();
    }
    const TLoggerParse port = ParseLoggerOptions({"quillon-log", "--port", "/dev/ttyUSB0", "--param", "epEngspd",
                                                  "--log-dir", "/tmp/logs", "--ap22-port", "/dev/ttyUSB0"});
    EXPECT_TRUE(port.Error.contains("a serial device of their own")) << port.Error.toStdString();
}

// A mistyped name is answered with the names within a few edits of it; a long one with
// none, without comparing it in full with every name in the tables.
TEST(LoggerOptions, CloseMatchesOfAMistypedName)
{
    EXPECT_EQ(CloseParamMatches("Engine Sped").value(0), "\"Engine Speed\" (epEngspd)");
    EXPECT_EQ(CloseParamMatches("epEngpsd").value(0), "\"Engine Speed\" (epEngspd)");
    EXPECT_TRUE(CloseParamMatches(QString(20000, 'x')).isEmpty());
    EXPECT_TRUE(CloseSwitchMatches(QString(20000, 'e')).isEmpty());
}

TEST(LoggerOptions, HelpStatesTheExitCodesAndTheSignals)
{
    const QString help = ParseLoggerOptions({"quillon-log", "--help"}).Help;
    for (const char* text : {"0 a clean stop", "1 a lost link or a write failure",
                             "2 bad arguments, a missing port or an", "SIGHUP", "SIGPIPE", "0.001 to 100000"})
        EXPECT_TRUE(help.contains(text)) << text;
}

TEST(LogFolder, IsMadeWithItsParentsOrRefusedWithTheSystemsReason)
{
    QTemporaryDir dir;
    const QString nested = dir.filePath("car/logs/today");
    EXPECT_EQ(CheckLogFolder(nested), QString());
    EXPECT_TRUE(QDir(nested).exists());
    EXPECT_EQ(CheckLogFolder(nested), QString()) << "an existing folder";
    EXPECT_TRUE(QDir(nested).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty())
        << "the trial file is gone";

    // A regular file where a folder should be: refused even as root.
    const QString file = dir.filePath("notes");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    for (const QString& bad : {file, file + "/sub", file + "/sub/deeper"}) {
        const QString why = CheckLogFolder(bad);
        EXPECT_TRUE(why.endsWith(": Not a directory")) << why.toStdString();
    }
    EXPECT_EQ(QFileInfo(file).size(), 0) << "the file is left alone";
}

TEST(LoggerOptions, InterfaceAndBusGoTogetherOrSayWhyNot)
{
    const struct {
        QStringList Args;
        const char* Says; // empty: accepted
        TEcuAdapter Interface;
        TEcuBus Bus;
    } cases[] = {
        {{"--interface", "openport", "--bus", "can"}, "", TEcuAdapter::OpenPort, TEcuBus::Can},
        {{"--interface", "OpenPort"}, "", TEcuAdapter::OpenPort, TEcuBus::KLine},
        {{"--interface", "elm327"},
         "",
         TEcuAdapter::Elm327,
         TEcuBus::Can}, // the only bus it offers
        {{"--interface", "kline"}, "", TEcuAdapter::KLineCable, TEcuBus::KLine},
        {{"--interface", "elm327", "--bus", "kline"}, "4800-baud custom header mode", {}, {}},
        {{"--interface", "kline", "--bus", "can"}, "cannot reach the CAN bus", {}, {}},
        {{"--interface", "j2534"}, "--interface wants kline, openport or elm327: j2534", {}, {}},
        {{"--interface", "openport", "--bus", "lin"}, "--bus wants kline or can: lin", {}, {}},
    };
    for (const auto& c : cases) {
        const TLoggerParse parse =
            ParseLoggerOptions(QStringList{"quillon-log", "--port", "/dev/ttyACM0", "--param",
                                           "epEngspd", "--log-dir", "/tmp/logs"} +
                               c.Args);
        const std::string what = c.Args.join(' ').toStdString();
        if (*c.Says) {
            EXPECT_FALSE(parse.Options) << what;
            EXPECT_TRUE(parse.Error.contains(c.Says)) << what << ": " << parse.Error.toStdString();
            continue;
        }
        ASSERT_TRUE(parse.Options) << what << ": " << parse.Error.toStdString();
        EXPECT_EQ(parse.Options->Interface, c.Interface) << what;
        EXPECT_EQ(parse.Options->Bus, c.Bus) << what;
    }
    EXPECT_TRUE(Parse({"--interface", "openport"}).Error.contains("not --demo"));
    EXPECT_FALSE(Parse({}).Options->Interface); // the settings file's, then
}
