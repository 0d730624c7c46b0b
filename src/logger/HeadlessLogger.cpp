#include "HeadlessLogger.h"

#include "Clock.h"
#include "DashBoardSettings.h"
#include "EcuConstData.h"
#include "EcuConstFuncs.h"
#include "EcuLinkSettings.h"
#include "FakeEcu.h"
#include "FakeEcuInterface.h"
#include "GenFuncs.h"
#include "LinkManager.h"
#include "SensorDevices.h"
#include "SerialEcuInterface.h"
#include "Settings.h"
#include "ThdTimer.h"

#include <QFileInfo>

#include <cmath>

THeadlessLogger::THeadlessLogger(const TLoggerOptions& options) : FOptions(options)
{
    Capture.Params = options.Params;
    Capture.Switches = options.Switches;
    Session.Units = options.Units;
    Session.DefogTrigger = options.TriggerDefog;
    Session.ThrottleTrigger = options.TriggerThrottle;
    Session.LoggingDirectory = [this] { return FOptions.LogDir; };
    Session.SetLoggingDirectory = [this](const QString& dir) { FOptions.LogDir = dir; };
    Session.EcuShortName = [this]() -> QString {
        return Link() ? EcuFileName(Link()->RomId) : QStringLiteral("ECU");
    };
    Session.Comments = [this] {
        int index = -1;
        const bool found = Link() && Link()->FindEcu(index) && index >= 0;
        return CommentsFirstLine(found ? EcuIds[index].Description : QString());
    };
    Session.OnError = [this](const QString& text) { Print(Err, QStringLiteral("quillon-log: ") + text); };
    Session.OnStarted = [this](const QString& file) {
        FRowsAtFileStart = FRows;
        Print(Out, QStringLiteral("Logging to ") + file);
    };
    Session.OnStopped = [this](const QString& file) { Print(Out, QStringLiteral("Closed ") + file); };

    // Nothing is polled until the ECU has said who it is.
    Capture.Hold();
    Capture.Link = [this] { return Link(); };
    Capture.PollSensors = [this] {
        if (FChannels.any())
            FHub.PollAnalogue();
    };
    Capture.ReadSensors = [this](TSensorValues& values) {
        if (FChannels.none())
            return;
        // Only what the devices measure now: a channel whose device is silent is empty.
        values.fill(LogNoValue);
        FHub.GetSensorValues(values);
    };
    Capture.RotateBytes = options.RotateSizeMb > 0 ? qint64(options.RotateSizeMb * 1048576.0) : 0;
    Capture.RotateMs = options.RotateTimeMin > 0 ? options.RotateTimeMin * 60000.0 : 0;
    Capture.OnReply = [this](const TCaptureReply& reply) { Reply(reply); };
    Capture.OnLogFailed = [this] { Finish(1); };
    Capture.OnLinkError = [this](const QString& message) {
        Print(Err, QStringLiteral("quillon-log: ") + message);
        Finish(1);
    };
    Capture.OnCommsLost = [this] { ConnectionLost(QLatin1String(StoppedAnsweringText)); };
    Capture.OnParamsUnticked = [this](const TParamSet& set) {
        QStringList names;
        for (int p = 0; p < EcuParamCount; ++p)
            if (set.test(p))
                names << ParamDefs[p].Name;
        Print(Err, QStringLiteral("quillon-log: ") + QLatin1String(TooManyParamsText) + QLatin1Char(' ') +
                       names.join(QStringLiteral(", ")));
    };
    FRetryTimer.setSingleShot(true);
    connect(&FRetryTimer, &QTimer::timeout, this, [this] {
        if (FStopped)
            return;
        if (!Link() && !OpenLink()) {
            FRetryTimer.start(RelinkIntervalMs);
            return;
        }
        Link()->RequestInit();
    });
    connect(&FStatusTimer, &QTimer::timeout, this, [this] { PrintStatus(); });
}

THeadlessLogger::~THeadlessLogger()
{
    Stop();
    CloseLink();
}

void THeadlessLogger::Print(FILE* f, const QString& text)
{
    std::fprintf(f, "%s\n", text.toLocal8Bit().constData());
    std::fflush(f);
}

// A logger left waiting for its cable tells each new trouble once and then only reminds, so
// that it does not fill the journal with one line every few seconds.
void THeadlessLogger::Complain(const QString& text)
{
    const uint32_t now = GetTickCount();
    if (text == FLastComplaint && now - FLastComplaintTick < ReminderIntervalMs)
        return;
    FLastComplaint = text;
    FLastComplaintTick = now;
    Print(Err, QStringLiteral("quillon-log: ") + text);
}

bool THeadlessLogger::Start()
{
    if (!FOptions.DefinitionsLeftOut.isEmpty())
        Print(Err, QStringLiteral("quillon-log: left out of the definition file: ") +
                       FOptions.DefinitionsLeftOut.join(QStringLiteral("; ")));
    Capture.Extended = &FExtended;
    if (!StartSensors())
        return false;
    if (FOptions.Status)
        FStatusTimer.start(1000);
    if (!OpenLink()) {
        if (!FOptions.Retry)
            return false;
        FRetryTimer.start(RelinkIntervalMs);
        return true;
    }
    Link()->RequestInit();
    return true;
}

// The sensors named on the command line, or else those ticked in the settings file's
// selection, or else every channel of a device whose port was given. Their devices open
// before the ECU link, and each gets its second to send a first packet, so the log's
// columns are known when it opens. A channel whose device has not sent by then keeps its
// column, empty until the device sends.
bool THeadlessLogger::StartSensors()
{
    TSensorChannels named;
    for (const QString& name : FOptions.Sensors) {
        const int ch = FindSensorByName(name);
        if (ch < 0) {
            Print(Err, QStringLiteral("quillon-log: ") + UnknownNameText("sensor", name, CloseSensorMatches(name)));
            return false;
        }
        named.set(size_t(ch));
    }
    TSensorChannels ticked;
    if (FOptions.Sensors.isEmpty() && !FOptions.SettingsFile.isEmpty()) {
        TDashBoardSelection sel;
        TDashBoardSettings(TSettingsStore::Instance()).LoadSelection(sel, {}, {}, SensorChannelRange(elan0, SensorChannelCount));
        ticked = sel.External;
    }
    const bool portsGiven = !FOptions.InnovatePort.isEmpty() || !FOptions.AP22Port.isEmpty();
    if (named.none() && ticked.none() && !portsGiven)
        return true;

    FDevices = std::make_unique<TSensorDevices>();
    TSensorStartupHooks hooks;
    hooks.ShowError = [this](const QString& text) {
        Print(Err, QStringLiteral("quillon-log: ") + QString(text).replace(QStringLiteral("\r\n"), QString()));
    };
    hooks.InnovatePort = FOptions.InnovatePort;
    hooks.AP22Port = FOptions.AP22Port;
    hooks.StoredDevices = !FOptions.SettingsFile.isEmpty();
    FDevices->Start(FHub, hooks);
    TAP22* ap22 = FDevices->AP22();
    if (ap22->Active())
        TSensorDevices::ProcessEventsFor(SensorWaitMs, [ap22] { return ap22->Received() > 0; });
    FHub.AddLateDevices();

    if (named.any()) {
        FChannels = named;
    } else if (ticked.any()) {
        // What the window would offer: an enabled channel of a device that is here, or of a
        // serial device that is wanted but has not sent yet.
        TSensorChannels possible = FHub.GetActiveChannels();
        if (FDevices->LM1()->Wanted())
            possible |= SensorChannelRange(lmLambda, mtsAux0 + InnovateAuxInputs - lmLambda) & ~FHub.AvailableChannels();
        if (ap22->Wanted())
            possible |= SensorChannelRange(rtLat, 2) & ~FHub.AvailableChannels();
        FChannels = ticked & possible;
    } else {
        FChannels = FHub.GetActiveChannels();
        if (FChannels.none())
            Print(Err, QStringLiteral("quillon-log: no external sensor has sent anything: none is logged."));
    }
    QStringList silent;
    for (int ch = 0; ch < SensorChannelCount; ++ch) {
        if (!FChannels.test(size_t(ch)))
            continue;
        Session.ChannelNames[size_t(ch)] = TSensorHub::StoredName(TSensorChannel(ch));
        if (!FHub.AvailableChannels().test(size_t(ch)))
            silent << Session.ChannelNames[size_t(ch)];
    }
    if (!silent.isEmpty())
        Print(Err, QStringLiteral("quillon-log: no device has sent these sensors' values yet; their columns stay "
                                  "empty until one does: ") +
                       silent.join(QStringLiteral(", ")));
    return true;
}

bool THeadlessLogger::OpenLink()
{
    try {
        FLinks = std::make_unique<TLinkManager>(std::make_unique<TFakeEcu>());
        FLinks->OnIdentified = [this] { Identified(); };
        FLinks->OnRequestTimeout = [this] { Timeout(); };
        if (FOptions.Demo) {
            std::optional<TScenario> scenario;
            if (!FOptions.Scenario.isEmpty())
                scenario = *ScenarioByName(FOptions.Scenario);
            const QStringList notReplayed = FLinks->Emulator().Play({FOptions.DemoEcu, scenario, FOptions.ReplayFile});
            if (!notReplayed.isEmpty())
                Print(Err, QStringLiteral("quillon-log: not replayed: ") + notReplayed.join(QStringLiteral(", ")));
            FLinks->SwitchToDemo();
        } else {
            TEcuLinkSettings settings = TEcuLinkSettings::Load(TSettingsStore::Instance());
            if (FOptions.Interface) settings.Interface = *FOptions.Interface;
            if (FOptions.Bus) settings.Bus = *FOptions.Bus;
            FLinks->SwitchToSerial(FOptions.Port, settings);
        }
        FLinks->Link()->OnParamValues = [this](const TParamSet& received, const TParamValues& values,
                                               const TParamRaw& raw, const TSwitchSet& present, const TSwitchSet& on) {
            Capture.ParamValues(received, values, raw, present, on);
        };
        FLastComplaint.clear();  // the next trouble is news again
        return true;
    } catch (const Exception& e) {
        Complain(e.Message);
        CloseLink();
        return false;
    }
}

void THeadlessLogger::CloseLink()
{
    if (FLinks) {
        try {
            FLinks->Deactivate();
        } catch (...) {
        }
    }
    FLinks.reset();
}

void THeadlessLogger::Identified()
{
    if (FStopped || FConnected)
        return;
    if (FLinks->UnknownEcu())
        Print(Out, FLinks->ConnectedText());
    else
        Print(Out, QStringLiteral("Connected to %1 (ROM id %2)")
                       .arg(FLinks->EcuName(),
                            HexDump(Link()->RomId, int(Link()->RomId.size())).trimmed()));

    if (!FOptions.SettingsFile.isEmpty()) {
        TDashBoardSettings settings(TSettingsStore::Instance());
        TDashBoardSelection sel;
        settings.LoadSelection(sel, Link()->SupportedParams, Link()->SupportedSwitches, {});
        Capture.Params |= sel.Analogue;
        Capture.Switches |= sel.Digital;
        if (!FOptions.UnitsGiven)
            settings.LoadUnits(Session.Units);
        if (FOptions.IntervalMs < 0)
            FOptions.IntervalMs = settings.LoadCaptureInterval();
    }
    FInterval = FOptions.IntervalMs > 0 ? FOptions.IntervalMs : TDashBoardSettings::DefaultCaptureInterval;

    QStringList unsupported;
    for (int p = 0; p < EcuParamCount; ++p)
        if (Capture.Params.test(p) && !Link()->SupportedParams.test(p)) {
            unsupported << ParamDefs[p].Name;
            Capture.Params.reset(p);
        }
    for (int s = 0; s < EcuSwitchCount; ++s)
        if (Capture.Switches.test(s) && !Link()->SupportedSwitches.test(s)) {
            unsupported << SwitchDefs[s].Name;
            Capture.Switches.reset(s);
        }
    // A definition file's parameters, as this ECU has them.
    FExtended.Setup(FOptions.Definitions, Link()->Identification, FOptions.UserDerived);
    std::vector<int> extended;
    for (const QString& name : FOptions.ExtendedParams) {
        const int i = FExtended.Find(name);
        if (i < 0)
            unsupported << FExtended.NotOffered(name);
        else if (std::find(extended.begin(), extended.end(), i) == extended.end())
            extended.push_back(i);
    }
    FExtended.Select(extended);
    Capture.ExtraColumns();
    if (!unsupported.isEmpty())
        Print(Err, QStringLiteral("quillon-log: this ECU does not offer, and so will not log: ") +
                       unsupported.join(QStringLiteral(", ")));
    if (Capture.AnalogueSet().none() && extended.empty()) {
        Print(Err, QStringLiteral("quillon-log: nothing to log: a log needs at least one parameter this ECU offers."));
        Finish(2);
        return;
    }

    FConnected = true;
    Capture.Release();
    Capture.SetInterval(FInterval);
    // A stream that died fell back to polling; a new connection streams again.
    Capture.SetFastPoll(FOptions.Fast);
    // Ten sends before a request counts as lost, as in live capture.
    Link()->SetMaxAttempts(10);
    if (!FOptions.TriggerDefog && !FOptions.TriggerThrottle && !Session.Logging &&
        !Session.Start(Capture.AnalogueSet(), Capture.DigitalSet(), FChannels)) {
        Finish(1);
        return;
    }
    Capture.RequestData();
}

void THeadlessLogger::Reply(const TCaptureReply& reply)
{
    const TSensorValues& channelValues = Capture.ChannelValues;
    if (FChannels.any())
        for (const TStaleDeviceWatch::TChange& c : FStaleDevices.Update(FHub, FChannels))
            Print(Err, QStringLiteral("quillon-log: ") + c.Where +
                           (c.Stopped ? QStringLiteral(" stopped sending: its sensors are logged as empty fields "
                                                       "until it sends again")
                                      : QStringLiteral(" is sending again")));
    ++FRows;
    if (FOptions.LongStatus) {
        QStringList parts;
        for (int p = 0; p < EcuParamCount; ++p)
            if (reply.Params.test(p) && reply.Received.test(p))
                parts << Session.Units.ParamName(p) + QLatin1Char(' ') + Session.Units.FormatParam(p, reply.Shown[p]) +
                             QLatin1Char(' ') + Session.Units.ParamUnits(p);
        for (int i : FExtended.Selected()) {
            const QString text = FExtended.ValueText(i);
            parts << FExtended.Items()[size_t(i)].Name + QLatin1Char(' ') +
                         (text.isEmpty() ? QStringLiteral("no data")
                                         : text + QLatin1Char(' ') + FExtended.Units(i));
        }
        for (int ch = 0; ch < SensorChannelCount; ++ch)
            if (FChannels.test(size_t(ch)))
                parts << Session.ChannelNames[size_t(ch)] + QLatin1Char(' ') +
                             (std::isfinite(channelValues[size_t(ch)]) ? QString::number(channelValues[size_t(ch)], 'f', 2)
                                                                       : QStringLiteral("no data"));
        FLastValues = parts.join(QStringLiteral(", "));
    }
}

void THeadlessLogger::Timeout()
{
    if (FStopped)
        return;
    if (!FConnected) {
        if (FOptions.Retry) {
            Link()->RequestInit();  // no answer yet: keep asking, quietly
            return;
        }
        const QString where = FOptions.Demo ? QStringLiteral("the emulated ECU") : QStringLiteral("the ECU on ") + FOptions.Port;
        Print(Err, QStringLiteral("quillon-log: %1 (%2 never answered: is the ignition on and the cable plugged in?)")
                       .arg(QLatin1String(StoppedAnsweringText), where));
        Finish(1);
        return;
    }
    // The same rule as live capture: too many parameters, or the connection is lost.
    Capture.CommsError();
}

void THeadlessLogger::PortLost(const QString& message)
{
    if (FStopped)
        return;
    ConnectionLost(message);
    if (FOptions.Retry && !FStopped) {
        CloseLink();  // the port itself is gone: open it afresh once it is back
        FRetryTimer.start(RelinkIntervalMs);
    }
}

void THeadlessLogger::ConnectionLost(const QString& why)
{
    if (FConnected)
        Capture.Hold();  // until the ECU answers again
    FConnected = false;
    Capture.RequestTimer().SetEnabled(false);
    if (Session.Logging)
        Session.Stop();
    // One line, whatever comes next.
    Print(Err, QStringLiteral("quillon-log: connection lost: ") + why +
                   (FOptions.Retry ? QStringLiteral("; reconnecting") : QString()));
    if (!FOptions.Retry) {
        Finish(1);
        return;
    }
    if (Link())
        Link()->RequestInit();
}

void THeadlessLogger::Stop()
{
    if (FStopped)
        return;
    FStopped = true;
    FRetryTimer.stop();
    FStatusTimer.stop();
    Capture.Stop();
}

void THeadlessLogger::Finish(int code)
{
    Stop();
    if (OnFinished)
        OnFinished(code);
}

void THeadlessLogger::PrintStatus()
{
    const int rate = FRows - FRowsAtLastStatus;
    FRowsAtLastStatus = FRows;
    // The link's counters since it was opened: replies it could not use, requests sent again.
    const int bad = Link() ? Link()->InvalidReplies : 0;
    const int retries = Link() ? Link()->Retries : 0;
    // One short line a terminal shows whole; the file and the values only when asked.
    QString line = Session.Logging
                       ? QStringLiteral("rows %1 in this file, %2 in all").arg(FRows - FRowsAtFileStart).arg(FRows)
                       : QStringLiteral("not logging, %1 rows in all").arg(FRows);
    line += QStringLiteral(", %1 rows/s, %2 bad replies, %3 retries").arg(rate).arg(bad).arg(retries);
    if (FOptions.LongStatus) {
        line += QStringLiteral(", ") + (Session.Logging ? QFileInfo(Session.BaseName + QStringLiteral(".csv")).fileName()
                                                        : QStringLiteral("(not logging)"));
        if (!FLastValues.isEmpty())
            line += QStringLiteral(", ") + FLastValues;
    }
    Print(Out, line);
}
