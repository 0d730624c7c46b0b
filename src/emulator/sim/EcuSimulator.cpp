#include "EcuSimulator.h"

#include "CanFraming.h"
#include "EmulatedElm.h"
#include "EmulatedOpenPort.h"
#include "SimAdapterLine.h"

#include "CommandLine.h"
#include "EcuConstData.h"
#include "EcuConstFuncs.h"
#include "Errors.h"
#include "GenFuncs.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <limits>
#include <unistd.h>

TEcuSimulator::TEcuSimulator() = default;

TEcuSimulator::~TEcuSimulator()
{
    if (FEcu)
        FEcu->Connect(nullptr);
    if (FLink)
        FLink->SetActive(false);
    FEcu.reset();
    FAdapterLine.reset();
    FLink.reset();
}

TEcuSimParse ParseEcuSimOptions(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Serves Quillon's emulated Subaru ECU on a serial line. Prints the device to open on "
        "the first line of standard output, then answers commands read from standard input:\n"
        "  fault silent|checksum|short|adapter-error|no-prompt|none [COUNT]   delay MS\n"
        "  code CODE   historic CODE   clear (every trouble code)   ecu INDEX   poke ADDRESS HEX...\n"
        "  quit"));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("Serve on serial device DEVICE instead of a new pseudo-terminal."),
                                  QStringLiteral("DEVICE"));
    const QCommandLineOption ecu(QStringLiteral("ecu"), QStringLiteral("Play ECU type INDEX (see --list-ecus)."),
                                 QStringLiteral("INDEX"));
    const QCommandLineOption list(QStringLiteral("list-ecus"), QStringLiteral("List the ECU types and exit."));
    const QCommandLineOption code(QStringLiteral("code"),
                                  QStringLiteral("Set current trouble code CODE (P0301, or 11 for a Subaru code); repeatable."),
                                  QStringLiteral("CODE"));
    const QCommandLineOption historic(QStringLiteral("historic"),
                                      QStringLiteral("Set historic trouble code CODE; repeatable."),
                                      QStringLiteral("CODE"));
    const QCommandLineOption delay(QStringLiteral("delay"),
                                   QStringLiteral("Answer MS milliseconds late (0 to %1).").arg(MaxSimDelayMs),
                                   QStringLiteral("MS"));
    const QCommandLineOption fault(QStringLiteral("fault"),
                                   QStringLiteral("Misbehave from the start: silent, checksum or short."),
                                   QStringLiteral("KIND"));
    const QCommandLineOption faultCount(QStringLiteral("fault-count"),
                                        QStringLiteral("Only the first N replies misbehave."), QStringLiteral("N"));
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Seed the drifting values."),
                                  QStringLiteral("N"));
    const QCommandLineOption verbose(QStringLiteral("verbose"),
                                     QStringLiteral("Print every request and emulator message on standard error."));
    const QCommandLineOption scenario(QStringLiteral("scenario"),
                           QStringLiteral("What the engine does: Drive (the default), Random or \"Road Test\"."),
                           QStringLiteral("NAME"));
    const QCommandLineOption gear(QStringLiteral("gear"),
                                  QStringLiteral("The gear of the road test's pull, 1 to 6 (default 3)."),
                                  QStringLiteral("N"));
    const QCommandLineOption replay(QStringLiteral("replay"),
                                    QStringLiteral("Answer from a recorded log (a live-data log or another logger's CSV)."),
                                    QStringLiteral("FILE"));
    const QCommandLineOption interface(
        QStringLiteral("interface"),
        QStringLiteral(
            "What the host talks to: kline (a K-line cable, the default), openport or elm327."),
        QStringLiteral("KIND"));
    const QCommandLineOption bus(QStringLiteral("bus"),
                                 QStringLiteral("The ECU's bus: kline (the default) or can."),
                                 QStringLiteral("BUS"));
    const QCommandLineOption canDelay(
        QStringLiteral("can-delay"),
        QStringLiteral("The CAN bus's turnaround, MS milliseconds (default 5)."),
        QStringLiteral("MS"));
    const QCommandLineOption stn(
        QStringLiteral("stn"),
        QStringLiteral("The ELM327 is an STN chip (answers STDI, sends long messages)."));
    const QCommandLineOption romId(
        QStringLiteral("rom-id"),
        QStringLiteral("Play the ECU type under ROM id HEX (10 hex digits)."),
        QStringLiteral("HEX"));
    const QCommandLineOption definitions(
        QStringLiteral("definitions"),
        QStringLiteral("A logger definition file: --replay answers a logged column of its "
                       "parameters at its address (for the ROM id played)."),
        QStringLiteral("FILE"));
    parser.addOptions({port, ecu, list, code, historic, delay, fault, faultCount, seed, verbose,
                       scenario, gear, replay, interface, bus, canDelay, stn, romId, definitions});

    TEcuSimParse result;
    if (!ParseCommandLine(parser, help, arguments, result.Error, result.Help))
        return result;
    result.ListEcus = parser.isSet(list);
    // A number within its bounds (decimal, or hex after "0x"), or the error that names them.
    const auto number = [&](const QCommandLineOption& o, qint64 def, qint64 min, qint64 max,
                            qint64& value) {
        value = def;
        if (!parser.isSet(o))
            return true;
        bool ok = false;
        value = parser.value(o).toLongLong(&ok, 0);
        if (ok && value >= min && value <= max)
            return true;
        result.Error = QStringLiteral("--%1 wants a number from %2 to %3")
                           .arg(o.names().constFirst())
                           .arg(min)
                           .arg(max);
        return false;
    };
    TEcuSimOptions options;
    options.Port = parser.value(port);
    qint64 ecuType = 0, delayMs = 0, count = 0, seedValue = 0, gearValue = 0, canDelayMs = 0;
    if (!number(canDelay, 5, 0, MaxSimDelayMs, canDelayMs)) return result;
    options.CanDelayMs = int(canDelayMs);
    options.Stn = parser.isSet(stn);
    if (parser.isSet(interface) && !ParseAdapterWord(parser.value(interface), options.Interface)) {
        result.Error = QStringLiteral("--interface wants kline, openport or elm327");
        return result;
    }
    if (parser.isSet(bus) && !ParseBusWord(parser.value(bus), options.Bus)) {
        result.Error = QStringLiteral("--bus wants kline or can");
        return result;
    }
    // An ELM327 is only offered on CAN: without --bus it is CAN.
    if (options.Interface == TEcuAdapter::Elm327 && !parser.isSet(bus)) options.Bus = TEcuBus::Can;
    if (const QString why = BusUnavailableReason(options.Interface, options.Bus); !why.isEmpty()) {
        result.Error = why;
        return result;
    }
    if (!number(ecu, -1, 0, EcuIdCount - 1, ecuType) ||
        !number(delay, 0, 0, MaxSimDelayMs, delayMs) ||
        !number(faultCount, -1, 1, std::numeric_limits<int>::max(), count) ||
        !number(seed, 0, 0, std::numeric_limits<uint32_t>::max(), seedValue) ||
        !number(gear, 3, 1, 6, gearValue))
        return result;
    options.EcuType = int(ecuType);
    options.DelayMs = int(delayMs);
    options.RoadTestGear = int(gearValue);
    if (parser.isSet(seed))
        options.Seed = uint32_t(seedValue);
    options.Codes = parser.values(code);
    options.HistoricCodes = parser.values(historic);
    if (parser.isSet(fault)) {
        const QString kind = parser.value(fault);
        if (kind == QLatin1String("silent"))
            options.Faults.Silent = true;
        else if (kind == QLatin1String("checksum"))
            options.Faults.CorruptChecksum = true;
        else if (kind == QLatin1String("short"))
            options.Faults.LengthError = -1;
        else {
            result.Error = QStringLiteral("--fault wants silent, checksum or short");
            return result;
        }
        options.Faults.Count = int(count);
    }
    options.Verbose = parser.isSet(verbose);
    if (parser.isSet(scenario) && parser.isSet(replay)) {
        result.Error = QStringLiteral("--replay plays its log: leave out --scenario");
        return result;
    }
    if (parser.isSet(scenario)) {
        const std::optional<TScenario> s = ScenarioByName(parser.value(scenario));
        if (!s || *s == scReplay) {
            result.Error = s ? QStringLiteral("--scenario Replay needs its log: use --replay FILE")
                             : QStringLiteral("--scenario wants Random, Drive or \"Road Test\"");
            return result;
        }
        options.Scenario = *s;
    }
    options.ReplayFile = parser.value(replay);
    if (parser.isSet(replay) && options.ReplayFile.isEmpty()) {
        result.Error = QStringLiteral("--replay needs the log's file name");
        return result;
    }
    if (parser.isSet(romId)) {
        const std::optional<TByteArray> id = RomIdFromText(parser.value(romId));
        if (!id) {
            result.Error = QStringLiteral("--rom-id wants 10 hex digits, such as 4304594005");
            return result;
        }
        options.RomId = *id;
    }
    if (parser.isSet(definitions)) {
        options.Definitions = LoadLoggerDefsOption(parser.value(definitions), result.Error);
        if (!options.Definitions) return result;
    }
    result.Options = options;
    return result;
}

QString TEcuSimulator::Start(const TEcuSimOptions& options)
{
    if (options.Interface == TEcuAdapter::KLineCable) {
        FLink = std::make_unique<TSimEcuInterface>();
    } else {
        std::unique_ptr<TEmulatedAdapter> adapter;
        if (options.Interface == TEcuAdapter::OpenPort)
            adapter = std::make_unique<TEmulatedOpenPort>(options.Bus);
        else
            adapter = std::make_unique<TEmulatedElm>(options.Stn);
        adapter->SetCanDelayMs(options.CanDelayMs);
        FAdapter = adapter.get();
        std::unique_ptr<TEcuFraming> framing;
        if (options.Bus == TEcuBus::Can) framing = std::make_unique<TSsmCanFraming>();
        FLink = std::make_unique<TSimEcuInterface>(std::move(adapter), std::move(framing));
        FAdapterLine =
            std::make_unique<TSimAdapterLine>(FAdapter, options.Interface == TEcuAdapter::Elm327);
    }
    FEcu = std::make_unique<TFakeEcu>(options.Seed);
    const int type = options.EcuType < 0 ? DefaultDemoEcu : options.EcuType;
    const auto& selectable = FEcu->SelectableEcuTypes();
    if (std::find(selectable.begin(), selectable.end(), type) == selectable.end())
        throw Exception(QStringLiteral("ECU type %1 cannot be played (see --list-ecus)").arg(type));
    FEcu->SetEcuType(type);
    if (!options.RomId.empty()) FEcu->SetRomId(options.RomId);
    FEcu->SetRoadTestGear(options.RoadTestGear);
    FEcu->SetLoggerDefinitions(options.Definitions);
    const QStringList notReplayed = FEcu->Play({-1, options.Scenario, options.ReplayFile});
    if (!notReplayed.isEmpty())
        std::fprintf(stderr, "quillon-ecu-sim: not replayed: %s\n", qPrintable(notReplayed.join(QStringLiteral(", "))));
    // A simulated car starts without trouble codes; --code and "code" set them.
    ClearCodes();
    for (const QString& c : options.Codes)
        SetCode(c, false);
    for (const QString& c : options.HistoricCodes)
        SetCode(c, true);

    QString device;
    if (FAdapterLine) {
        device = options.Port.isEmpty() ? FAdapterLine->OpenPty() : options.Port;
        if (!options.Port.isEmpty()) FAdapterLine->OpenDevice(options.Port);
    } else if (options.Port.isEmpty()) {
        device = FLink->Line().OpenPty();
    } else {
        FLink->Line().OpenDevice(options.Port);
        device = options.Port;
    }
    // The ECU's end of the link answers as the ECU, so its addresses are the ECU's.
    FEcu->Connect(FLink.get());
    FEcu->SetDemoActive(true);
    FEcu->CycleIgnition();
    FLink->SetActive(true);

    FFaults = options.Faults;
    FDelayMs = options.DelayMs;
    ApplyFaults();

    if (options.Verbose) {
        FLink->OnAnyRequest = [](uint8_t, uint8_t, const TByteArray& data) {
            std::fprintf(stderr, "request %s\n", qPrintable(HexDump(data, 1)));
        };
        connect(FEcu.get(), &TFakeEcu::MessageShown, this,
                [](const QString& text) { std::fprintf(stderr, "ecu: %s\n", qPrintable(text)); });
    }
    return device;
}

void TEcuSimulator::ApplyFaults()
{
    FEcu->SetFaults(FFaults);
    // The delay belongs to the line, so that it outlasts a fault that clears after N replies.
    if (FAdapter)
        FAdapter->SetReplyDelayMs(FDelayMs);
    else
        FLink->Line().SetReplyDelayMs(FDelayMs);
}

std::optional<std::pair<TFakeCodeList, int>> TEcuSimulator::FindCode(const QString& code, bool historic)
{
    const QString c = code.trimmed();
    if (c.isEmpty())
        return std::nullopt;
    if (c[0].isLetter()) {
        for (int i = 0; i < ObdCodeCount; ++i)
            if (ObdCodes[i].Code.compare(c, Qt::CaseInsensitive) == 0)
                return std::make_pair(historic ? clObdHistoric : clObdCurrent, i);
        return std::nullopt;
    }
    for (int i = 0; i < NonObdCodeCount; ++i)
        if (NonObdCodes[i].Text.section(QLatin1Char(' '), 0, 0) == c)
            return std::make_pair(historic ? clNonObdHistoric : clNonObdCurrent, i);
    return std::nullopt;
}

void TEcuSimulator::ClearCodes()
{
    for (int list = 0; list < FakeCodeListCount; ++list)
        for (int i = 0; i < TFakeEcu::CodeCount(TFakeCodeList(list)); ++i)
            if (FEcu->CodeTicked(TFakeCodeList(list), i))
                FEcu->SetCodeTicked(TFakeCodeList(list), i, false);
}

void TEcuSimulator::SetCode(const QString& code, bool historic)
{
    const auto found = FindCode(code, historic);
    if (!found)
        throw Exception(QStringLiteral("Unknown trouble code \"%1\"").arg(code));
    FEcu->SetCodeTicked(found->first, found->second, true);
}

QString TEcuSimulator::Command(const QString& line)
{
    const QStringList words = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return {};
    const QString verb = words[0].toLower();
    const QString arg = words.value(1);
    try {
        if (verb == QLatin1String("fault")) {
            TFakeEcuFaults f;
            bool ok = true;
            f.Count = words.size() > 2 ? words[2].toInt(&ok) : -1;
            if (!ok)
                return QStringLiteral("error bad count");
            if (arg == QLatin1String("adapter-error") || arg == QLatin1String("no-prompt")) {
                if (!FAdapter)
                    return QStringLiteral(
                        "error no adapter: start with --interface openport or elm327");
                if (arg == QLatin1String("adapter-error"))
                    FAdapter->SetAdapterErrors(f.Count);
                else
                    FAdapter->SetNoPrompt(f.Count);
                return QStringLiteral("ok ") + words.join(QLatin1Char(' '));
            }
            if (arg == QLatin1String("none") && FAdapter) {
                FAdapter->SetAdapterErrors(0);
                FAdapter->SetNoPrompt(0);
            }
            if (arg == QLatin1String("silent"))
                f.Silent = true;
            else if (arg == QLatin1String("checksum"))
                f.CorruptChecksum = true;
            else if (arg == QLatin1String("short"))
                f.LengthError = -1;
            else if (arg != QLatin1String("none"))
                return QStringLiteral("error unknown fault ") + arg;
            FFaults = f;
            ApplyFaults();
        } else if (verb == QLatin1String("delay")) {
            bool ok;
            const int ms = arg.toInt(&ok);
            if (!ok || ms < 0)
                return QStringLiteral("error bad delay");
            FDelayMs = ms;
            ApplyFaults();
        } else if (verb == QLatin1String("code") || verb == QLatin1String("historic")) {
            SetCode(arg, verb == QLatin1String("historic"));
        } else if (verb == QLatin1String("clear")) {
            ClearCodes();
        } else if (verb == QLatin1String("ecu")) {
            FEcu->SetEcuType(arg.toInt());
        } else if (verb == QLatin1String("poke")) {
            bool ok = false;
            const uint address = arg.toUInt(&ok, 0);
            if (!ok || address > 0xFFFFFF) return QStringLiteral("error bad address");
            TByteArray bytes;
            for (const QString& w : words.mid(2)) {
                const QByteArray hex = QByteArray::fromHex(w.toLatin1());
                const bool digits = std::all_of(
                    w.begin(), w.end(), [](QChar c) { return std::isxdigit(c.toLatin1()); });
                if (!digits || w.size() % 2 != 0) return QStringLiteral("error bad bytes ") + w;
                bytes.insert(bytes.end(), hex.begin(), hex.end());
            }
            if (bytes.empty()) return QStringLiteral("error no bytes");
            FEcu->Poke(address, bytes);
        } else if (verb == QLatin1String("quit")) {
            QCoreApplication::quit();
        } else {
            return QStringLiteral("error unknown command ") + verb;
        }
    } catch (const Exception& e) {
        return QStringLiteral("error ") + e.Message;
    }
    return QStringLiteral("ok ") + words.join(QLatin1Char(' '));
}

void TEcuSimulator::ListenToStdin()
{
    FStdin = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(FStdin, &QSocketNotifier::activated, this, [this] {
        char buf[512];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) {
            FStdin->setEnabled(false);  // input closed: keep serving
            return;
        }
        FStdinBuffer.append(buf, static_cast<int>(n));
        int eol;
        while ((eol = FStdinBuffer.indexOf('\n')) >= 0) {
            const QString line = QString::fromLocal8Bit(FStdinBuffer.left(eol));
            FStdinBuffer.remove(0, eol + 1);
            const QString answer = Command(line);
            if (!answer.isEmpty()) {
                std::printf("%s\n", qPrintable(answer));
                std::fflush(stdout);
            }
        }
    });
}
