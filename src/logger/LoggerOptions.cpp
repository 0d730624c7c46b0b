#include "LoggerOptions.h"

#include "CommandLine.h"
#include "EcuConstData.h"
#include "EcuConstFuncs.h"
#include "FakeScenario.h"
#include "SensorHub.h"
#include "Settings.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QStringList& ParamIds()
{
    return ParamIdents();
}

const QStringList& SwitchIds()
{
    return SwitchIdents();
}

// The edit distance of two names ignoring case, or limit + 1 when it is more than limit:
// the rows stop once none of their cells is within the limit.
int EditDistance(const QString& a, const QString& b, int limit)
{
    if (std::abs(int(a.size()) - int(b.size())) > limit)
        return limit + 1; // at least the difference in length
    std::vector<int> row(size_t(b.size()) + 1);
    for (size_t j = 0; j < row.size(); ++j)
        row[j] = int(j);
    for (int i = 1; i <= a.size(); ++i) {
        const QChar ca = a[i - 1].toLower();
        int diagonal = row[0];
        row[0] = i;
        int best = row[0];
        for (int j = 1; j <= b.size(); ++j) {
            const int up = row[size_t(j)];
            const int change = diagonal + (ca == b[j - 1].toLower() ? 0 : 1);
            row[size_t(j)] = std::min(std::min(up, row[size_t(j) - 1]) + 1, change);
            best = std::min(best, row[size_t(j)]);
            diagonal = up;
        }
        if (best > limit) return limit + 1;
    }
    return std::min(row.back(), limit + 1);
}

template <class TNames>
int FindByName(const QString& name, int count, const QStringList& ids, TNames names)
{
    const QString wanted = name.trimmed();
    for (int i = 0; i < count; ++i)
        if (ids.value(i).compare(wanted, Qt::CaseInsensitive) == 0 ||
            names(i).compare(wanted, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

template <class TNames>
QStringList CloseMatches(const QString& name, int count, const QStringList& ids, TNames names)
{
    const QString wanted = name.trimmed();
    // Only names within the limit are close; the distance is worked out no further, or a long
    // mistyped name would take a quadratic time for every name in the tables.
    const int limit = std::max<int>(3, int(wanted.size()) / 2);
    const auto distance = [&](const QString& other) { return EditDistance(wanted, other, limit); };
    std::vector<std::pair<int, QString>> scored;
    for (int i = 0; i < count; ++i) {
        const QString n = names(i);
        if (n.isEmpty()) continue;
        int score = std::min(distance(n), distance(ids.value(i)));
        if (n.contains(wanted, Qt::CaseInsensitive) ||
            ids.value(i).contains(wanted, Qt::CaseInsensitive))
            score = std::min(score, 1);
        if (score <= limit)
            scored.emplace_back(score, QStringLiteral("\"%1\" (%2)").arg(n, ids.value(i)));
    }
    std::stable_sort(scored.begin(), scored.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    QStringList out;
    for (size_t i = 0; i < scored.size() && out.size() < 5; ++i)
        out << scored[i].second;
    return out;
}

// NaN fails both comparisons, and "inf" the upper one.
bool NumberWithin(const QString& text, double low, double high, double& value)
{
    bool ok = false;
    value = text.toDouble(&ok);
    return ok && value >= low && value <= high;
}

QString SystemReason(const QString& path, int error)
{
    return path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

int FindParamByName(const QString& name)
{
    return FindByName(name, EcuParamCount, ParamIds(), [](int i) { return ParamDefs[i].Name; });
}

int FindSwitchByName(const QString& name)
{
    return FindByName(name, EcuSwitchCount, SwitchIds(), [](int i) { return SwitchDefs[i].Name; });
}

QStringList CloseParamMatches(const QString& name)
{
    return CloseMatches(name, EcuParamCount, ParamIds(), [](int i) { return ParamDefs[i].Name; });
}

QStringList CloseSwitchMatches(const QString& name)
{
    return CloseMatches(name, EcuSwitchCount, SwitchIds(),
                        [](int i) { return SwitchDefs[i].Name; });
}

namespace {

const QStringList& SensorIds()
{
    static const QStringList ids = [] {
        QStringList list;
        for (int ch = 0; ch < SensorChannelCount; ++ch)
            list << SensorChannelIdent(TSensorChannel(ch));
        return list;
    }();
    return ids;
}

QString SensorName(int ch)
{
    return TSensorHub::StoredName(TSensorChannel(ch));
}

} // namespace

int FindSensorByName(const QString& name)
{
    return FindByName(name, SensorChannelCount, SensorIds(), SensorName);
}

QStringList CloseSensorMatches(const QString& name)
{
    return CloseMatches(name, SensorChannelCount, SensorIds(), SensorName);
}

QString UnknownNameText(const char* kind, const QString& name, const QStringList& close)
{
    return QStringLiteral("No %1 is called \"%2\".").arg(QLatin1String(kind), name) +
           (close.isEmpty() ? QString()
                            : QStringLiteral(" Did you mean: ") + close.join(QStringLiteral(", ")) +
                                  QLatin1Char('?'));
}

namespace {

QString WithoutStar(QString name)
{
    name = name.trimmed();
    while (name.endsWith(QLatin1Char('*')))
        name.chop(1);
    return name.trimmed();
}

} // namespace

int FindDefsParam(const TLoggerDefs& defs, const QString& name)
{
    const QString wanted = WithoutStar(name);
    for (size_t i = 0; i < defs.Params.size(); ++i)
        if (defs.Params[i].Id == name.trimmed() ||
            WithoutStar(defs.Params[i].Name).compare(wanted, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

QStringList CloseDefsMatches(const TLoggerDefs& defs, const QString& name)
{
    const QString wanted = WithoutStar(name).toLower();
    const QStringList words = wanted.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QStringList close;
    for (const TDefParam& p : defs.Params) {
        const QString n = WithoutStar(p.Name).toLower();
        if ((!wanted.isEmpty() && (n.contains(wanted) || wanted.contains(n))) ||
            std::any_of(words.begin(), words.end(),
                        [&](const QString& w) { return w.size() > 2 && n.contains(w); }))
            close << p.Name;
    }
    return close;
}

QString CheckLogFolder(const QString& dir)
{
    const QString path = QDir::cleanPath(QDir(dir).absolutePath());
    // One level at a time, so that the level that cannot be made gives its own reason.
    QString level;
    for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        level += QLatin1Char('/') + part;
        if (::mkdir(QFile::encodeName(level).constData(), 0777) != 0 && errno != EEXIST)
            return SystemReason(level, errno);
    }
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) return SystemReason(path, errno);
    if (!S_ISDIR(info.st_mode)) return SystemReason(path, ENOTDIR);
    // Permissions alone do not tell: root passes them on a read-only mount.
    QByteArray probe = QFile::encodeName(path + QStringLiteral("/.quillon-log-XXXXXX"));
    const int fd = ::mkstemp(probe.data());
    if (fd < 0) return SystemReason(path, errno);
    ::close(fd);
    ::unlink(probe.constData());
    return QString();
}

TLoggerParse ParseLoggerOptions(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Logs an ECU's live data to CSV files without a screen, as Quillon's live "
                       "data capture does.\n"
                       "Runs until stopped (SIGINT, SIGTERM, SIGHUP, or SIGPIPE when its output "
                       "goes away), then ends the log\n"
                       "on its last whole line. Reads its settings and never writes them.\n"
                       "Exit codes: 0 a clean stop; 1 a lost link or a write failure; 2 bad "
                       "arguments, a missing port or an\n"
                       "unusable folder for the logs."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help."));
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("The ECU cable's serial device."),
                                  QStringLiteral("DEVICE"));
    const QCommandLineOption demo(QStringLiteral("demo"),
                                  QStringLiteral("Log the emulated ECU instead of a car."));
    const QCommandLineOption ecu(QStringLiteral("ecu"),
                                 QStringLiteral("With --demo: play ECU type INDEX."),
                                 QStringLiteral("INDEX"));
    const QCommandLineOption scenario(
        QStringLiteral("scenario"),
        QStringLiteral("With --demo: what the emulated car does: Random, Drive or \"Road Test\"."),
        QStringLiteral("NAME"));
    const QCommandLineOption replay(
        QStringLiteral("replay"),
        QStringLiteral("With --demo: the emulated ECU answers from the log FILE."),
        QStringLiteral("FILE"));
    const QCommandLineOption param(
        QStringLiteral("param"),
        QStringLiteral("Log parameter NAME (its name or identifier); repeatable."),
        QStringLiteral("NAME"));
    const QCommandLineOption definitions(
        QStringLiteral("definitions"),
        QStringLiteral("A logger definition file (logger.xml): its parameters for this ECU can be "
                       "logged with --param "
                       "by id or name."),
        QStringLiteral("FILE"));
    const QCommandLineOption sw(
        QStringLiteral("switch"),
        QStringLiteral("Log switch NAME (its name or identifier); repeatable."),
        QStringLiteral("NAME"));
    const QCommandLineOption settings(
        QStringLiteral("settings"),
        QStringLiteral("Log the live-data window's selection, units and interval saved in FILE."),
        QStringLiteral("FILE"));
    const QCommandLineOption units(
        QStringLiteral("units"),
        QStringLiteral("Display units, comma separated: fahrenheit, bar, afr, mph, kmh-corrected, "
                       "mph-corrected, injector-duty."),
        QStringLiteral("LIST"));
    const QCommandLineOption interval(
        QStringLiteral("interval"),
        QStringLiteral("Milliseconds between a reply and the next request."), QStringLiteral("MS"));
    const QCommandLineOption fast(
        QStringLiteral("fast"),
        QStringLiteral("Let the ECU stream its replies where the link can."));
    const QCommandLineOption logDir(QStringLiteral("log-dir"),
                                    QStringLiteral("Folder for the logs (made when missing)."),
                                    QStringLiteral("DIR"));
    const QCommandLineOption trigger(
        QStringLiteral("trigger"),
        QStringLiteral(
            "defog: log while the rear defogger is on; throttle: from above 90 % to below 80 %."),
        QStringLiteral("KIND"));
    const QCommandLineOption rotateSize(
        QStringLiteral("rotate-size"),
        QStringLiteral("Start a new file when the log reaches MB megabytes (%1 to %2).")
            .arg(MinRotateSizeMb)
            .arg(MaxRotateSizeMb),
        QStringLiteral("MB"));
    const QCommandLineOption rotateTime(
        QStringLiteral("rotate-time"),
        QStringLiteral("Start a new file every MIN minutes (%1 to %2).")
            .arg(MinRotateTimeMin)
            .arg(MaxRotateTimeMin),
        QStringLiteral("MIN"));
    const QCommandLineOption status(
        QStringLiteral("status"),
        QStringLiteral("Print a status line every second: rows in this file and in all, rows per "
                       "second, bad replies, retries. --status=long adds the file and the latest "
                       "values."));
    const QCommandLineOption retry(QStringLiteral("retry"),
                                   QStringLiteral("Keep trying when the port or the ECU is not "
                                                  "there, and reconnect after a lost cable."));
    const QCommandLineOption sensor(
        QStringLiteral("sensor"),
        QStringLiteral("Log external sensor NAME (as the live-data window names it, or its "
                       "identifier); repeatable.\n"
                       "Without it: the sensors ticked in the --settings file's selection."),
        QStringLiteral("NAME"));
    const QCommandLineOption innovatePort(
        QStringLiteral("innovate-port"),
        QStringLiteral(
            "The Innovate LM-1/LC-1 stream's serial device (else the --settings file's)."),
        QStringLiteral("DEVICE"));
    const QCommandLineOption ap22Port(
        QStringLiteral("ap22-port"),
        QStringLiteral("The AP22 accelerometer's serial device (else the --settings file's)."),
        QStringLiteral("DEVICE"));
    const QCommandLineOption interface(
        QStringLiteral("interface"),
        QStringLiteral(
            "What is on --port: kline (a K-line cable), openport (Tactrix OpenPort 2.0) or elm327\n"
            "(an ELM327 or STN adapter). Else the --settings file's, else kline."),
        QStringLiteral("KIND"));
    const QCommandLineOption bus(
        QStringLiteral("bus"),
        QStringLiteral("The car's bus: kline, or can (2008 on). Else the --settings file's."),
        QStringLiteral("BUS"));
    parser.addOptions({help,        port,         demo,       ecu,        scenario,  param,
                       definitions, sw,           settings,   units,      interval,  fast,
                       logDir,      trigger,      rotateSize, rotateTime, status,    retry,
                       sensor,      innovatePort, ap22Port,   replay,     interface, bus});

    TLoggerParse result;
    // --status takes an optional "=long", which the parser has no way to say: it is read here.
    QStringList args = arguments;
    bool longStatus = false;
    for (QString& a : args) {
        if (!a.startsWith(QLatin1String("--status="))) continue;
        const QString kind = a.mid(9);
        if (kind != QLatin1String("long") && kind != QLatin1String("short")) {
            result.Error =
                QStringLiteral("--status takes \"long\", \"short\" or nothing, not \"%1\"")
                    .arg(kind);
            return result;
        }
        longStatus = kind == QLatin1String("long");
        a = QStringLiteral("--status");
    }
    if (!ParseCommandLine(parser, help, args, result.Error, result.Help)) return result;

    TLoggerOptions o;
    o.Port = parser.value(port);
    o.Demo = parser.isSet(demo);
    if (o.Demo == !o.Port.isEmpty()) {
        result.Error = QStringLiteral("Give either --port DEVICE or --demo.");
        return result;
    }
    if (parser.isSet(ecu)) {
        bool ok = false;
        o.DemoEcu = parser.value(ecu).toInt(&ok);
        if (!ok || !o.Demo || o.DemoEcu < 0 || o.DemoEcu >= EcuIdCount ||
            EcuInitReplies[o.DemoEcu].empty()) {
            result.Error =
                QStringLiteral("--ecu needs --demo and a demo ECU type: %1").arg(parser.value(ecu));
            return result;
        }
    }
    o.Scenario = parser.value(scenario);
    if (!o.Scenario.isEmpty() && !o.Demo) {
        result.Error = QStringLiteral("--scenario needs --demo.");
        return result;
    }
    if (!o.Scenario.isEmpty() &&
        (!ScenarioByName(o.Scenario) || *ScenarioByName(o.Scenario) == scReplay)) {
        result.Error =
            QStringLiteral("--scenario wants Random, Drive or \"Road Test\": %1").arg(o.Scenario);
        return result;
    }
    o.ReplayFile = parser.value(replay);
    if (!o.ReplayFile.isEmpty() && (!o.Demo || !o.Scenario.isEmpty())) {
        result.Error =
            QStringLiteral("--replay needs --demo, and plays its log instead of a --scenario.");
        return result;
    }
    // A name that matches nothing is named back with the nearest ones.
    auto unknown = [&](const char* kind, const QString& name, const QStringList& close) {
        result.Error = UnknownNameText(kind, name, close);
        return result;
    };
    if (parser.isSet(definitions)) {
        o.Definitions =
            LoadLoggerDefsOption(parser.value(definitions), result.Error, &o.DefinitionsLeftOut);
        if (!o.Definitions) return result;
    }
    o.SettingsFile = parser.value(settings);
    if (!o.SettingsFile.isEmpty() && QFileInfo(o.SettingsFile).isReadable()) {
        TSettingsStore store;
        store.OpenReadOnly(o.SettingsFile);
        o.UserDerived = LoadUserDerived(store);
    }
    auto userDerived = [&](const QString& name) {
        return std::any_of(o.UserDerived.begin(), o.UserDerived.end(), [&](const TUserDerived& d) {
            return d.Name.compare(name.trimmed(), Qt::CaseInsensitive) == 0;
        });
    };
    for (const QString& name : parser.values(param)) {
        const int p = FindParamByName(name);
        if (p >= 0) {
            o.Params.set(p);
            continue;
        }
        if ((o.Definitions && FindDefsParam(*o.Definitions, name) >= 0) || userDerived(name)) {
            o.ExtendedParams << name;
            continue;
        }
        QStringList close = CloseParamMatches(name);
        if (o.Definitions) close << CloseDefsMatches(*o.Definitions, name);
        const QString wanted = name.trimmed().toLower();
        for (const TUserDerived& d : o.UserDerived)
            if (!wanted.isEmpty() &&
                (d.Name.toLower().contains(wanted) || wanted.contains(d.Name.toLower())))
                close << d.Name;
        return unknown("parameter", name, close);
    }
    for (const QString& name : parser.values(sw)) {
        const int s = FindSwitchByName(name);
        if (s < 0) return unknown("switch", name, CloseSwitchMatches(name));
        o.Switches.set(s);
    }
    for (const QString& list : parser.values(units)) {
        for (const QString& raw : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QString u = raw.trimmed().toLower();
            if (u == QLatin1String("fahrenheit"))
                o.Units.Temp = true;
            else if (u == QLatin1String("bar"))
                o.Units.Pressure = true;
            else if (u == QLatin1String("afr"))
                o.Units.Oxygen = true;
            else if (u == QLatin1String("injector-duty"))
                o.Units.InjDuty = true;
            else if (u == QLatin1String("mph"))
                o.Units.Speed = vsMPH;
            else if (u == QLatin1String("kmh-corrected"))
                o.Units.Speed = vsKMHSC;
            else if (u == QLatin1String("mph-corrected"))
                o.Units.Speed = vsMPHSC;
            else {
                result.Error =
                    QStringLiteral("Unknown unit \"%1\"; choose from fahrenheit, bar, afr, mph, "
                                   "kmh-corrected, mph-corrected, injector-duty.")
                        .arg(raw.trimmed());
                return result;
            }
            o.UnitsGiven = true;
        }
    }
    if (parser.isSet(interval)) {
        bool ok = false;
        o.IntervalMs = parser.value(interval).toInt(&ok);
        if (!ok || o.IntervalMs < 1 || o.IntervalMs > 3600000) {
            result.Error = QStringLiteral("--interval needs milliseconds from 1 to 3600000: %1")
                               .arg(parser.value(interval));
            return result;
        }
    }
    o.Fast = parser.isSet(fast);
    o.LogDir = parser.value(logDir);
    if (o.LogDir.isEmpty()) {
        result.Error = QStringLiteral("Give the folder for the logs: --log-dir DIR.");
        return result;
    }
    for (const QString& t : parser.values(trigger)) {
        if (t.compare(QLatin1String("defog"), Qt::CaseInsensitive) == 0)
            o.TriggerDefog = true;
        else if (t.compare(QLatin1String("throttle"), Qt::CaseInsensitive) == 0)
            o.TriggerThrottle = true;
        else {
            result.Error =
                QStringLiteral("Unknown trigger \"%1\"; choose defog or throttle.").arg(t);
            return result;
        }
    }
    if (o.TriggerDefog && o.TriggerThrottle) {
        result.Error = QStringLiteral("Choose one trigger: the two exclude each other.");
        return result;
    }
    // A bounded number, or the error that names the bounds.
    const auto bounded = [&](const QCommandLineOption& option, const char* units, double min,
                             double max, double& value) {
        if (!parser.isSet(option) || NumberWithin(parser.value(option), min, max, value))
            return true;
        result.Error = QStringLiteral("--%1 needs %2 from %3 to %4: %5")
                           .arg(option.names().constFirst(), QLatin1String(units))
                           .arg(min)
                           .arg(max)
                           .arg(parser.value(option));
        return false;
    };
    if (!bounded(rotateSize, "megabytes", MinRotateSizeMb, MaxRotateSizeMb, o.RotateSizeMb) ||
        !bounded(rotateTime, "minutes", MinRotateTimeMin, MaxRotateTimeMin, o.RotateTimeMin))
        return result;
    o.Status = parser.isSet(status);
    o.LongStatus = o.Status && longStatus;
    o.Retry = parser.isSet(retry);
    if (parser.isSet(interface) || parser.isSet(bus)) {
        if (o.Demo) {
            result.Error = QStringLiteral("--interface and --bus go with --port, not --demo.");
            return result;
        }
        TEcuAdapter adapter = TEcuAdapter::KLineCable;
        TEcuBus b = TEcuBus::KLine;
        if (parser.isSet(interface) && !ParseAdapterWord(parser.value(interface), adapter)) {
            result.Error = QStringLiteral("--interface wants kline, openport or elm327: %1")
                               .arg(parser.value(interface));
            return result;
        }
        if (parser.isSet(bus) && !ParseBusWord(parser.value(bus), b)) {
            result.Error = QStringLiteral("--bus wants kline or can: %1").arg(parser.value(bus));
            return result;
        }
        // Where only one bus goes with the interface, it needs no saying.
        if (!parser.isSet(bus)) b = adapter == TEcuAdapter::Elm327 ? TEcuBus::Can : TEcuBus::KLine;
        if (const QString why = BusUnavailableReason(adapter, b); !why.isEmpty()) {
            result.Error = why;
            return result;
        }
        if (parser.isSet(interface)) o.Interface = adapter;
        o.Bus = b;
    }
    for (const QString& name : parser.values(sensor)) {
        if (name.trimmed().isEmpty()) {
            result.Error = QStringLiteral("--sensor needs a sensor's name.");
            return result;
        }
        o.Sensors << name.trimmed();
    }
    o.InnovatePort = parser.value(innovatePort);
    o.AP22Port = parser.value(ap22Port);
    for (const QCommandLineOption* option : {&innovatePort, &ap22Port})
        if (parser.isSet(*option) && parser.value(*option).trimmed().isEmpty()) {
            result.Error =
                QStringLiteral("--%1 needs a serial device.").arg(option->names().constFirst());
            return result;
        }
    // One device cannot be two of them: the readers would take each other's bytes.
    const auto same = [](const QString& a, const QString& b) {
        if (a.isEmpty() || b.isEmpty()) return false;
        const QString ca = QFileInfo(a).canonicalFilePath(), cb = QFileInfo(b).canonicalFilePath();
        return a == b || (!ca.isEmpty() && ca == cb);
    };
    if (same(o.InnovatePort, o.AP22Port) || same(o.InnovatePort, o.Port) ||
        same(o.AP22Port, o.Port)) {
        result.Error = QStringLiteral(
            "The ECU, the Innovate stream and the AP22 each need a serial device of their own.");
        return result;
    }
    if (o.Params.none() && o.Switches.none() && o.ExtendedParams.isEmpty() &&
        o.SettingsFile.isEmpty()) {
        result.Error =
            QStringLiteral("Choose what to log: --param NAME, --switch NAME or --settings FILE.");
        return result;
    }
    result.Options = o;
    return result;
}
