#include "MainForm.h"

#include "LoggerDefs.h"

#include "AboutForm.h"
#include "ChoosePortForm.h"
#include "CodeListForm.h"
#include "Colours.h"
#include "DashBoardForm.h"
#include "Dialogs.h"
#include "EcuConstData.h"
#include "EcuInterfaceForm.h"
#include "EcuLinkSettings.h"
#include "ErrorDisplay.h"
#include "Errors.h"
#include "FakeEcu.h"
#include "FakeEcuForm.h"
#include "FakeEcuInterface.h"
#include "IgaForm.h"
#include "LinkManager.h"
#include "LogViewForm.h"
#include "Paths.h"
#include "QuillonApplication.h"
#include "SensorDevices.h"
#include "SensorHub.h"
#include "SensorSetupForm.h"
#include "SerialEcuInterface.h"
#include "SerialPortForm.h"
#include "Settings.h"
#include "Sounds.h"
#include "SupportedEcuForm.h"
#include "ToolWindows.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QSerialPortInfo>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>
#include <QDateTime>
#include <QPointer>

#include <cstdio>

namespace {

// Where the chosen logger definition file is remembered.
const QString LoggerDefsKey = QStringLiteral("SOFTWARE/Morvane/Quillon/Logger");
const QString LoggerDefsName = QStringLiteral("DefinitionsFile");

} // namespace

namespace {

// Status panel 1: says which kind of link is in use, drawn by the window.
class TLinkPanel : public QWidget {
public:
    explicit TLinkPanel(QWidget* parent) : QWidget(parent)
    {
        setMinimumWidth(50);
        setMinimumHeight(fontMetrics().height() + 2);
    }
    void SetLink(bool emulated, const QString& description)
    {
        FEmulated = emulated;
        FDescription = description;
        setToolTip(Text());  // the panel may be too narrow for a long port description
        update();
    }
    QString Text() const
    {
        return FEmulated ? QStringLiteral("SOFTWARE DEMO MODE")
                         : QStringLiteral("Using ") + FDescription;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().color(FEmulated ? QPalette::ToolTipBase : QPalette::Button));
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(QRect(10, 1, width() - 10, height() - 1), Qt::AlignLeft | Qt::AlignTop, Text());
    }

private:
    bool FEmulated = true;
    QString FDescription;
};

const char* const WebSite = "https://www.morvane.example";

} // namespace

TfrmMain::TfrmMain(TOptions options) : FOptions(options)
{
    // 1. Link, pending window and colours start empty or at their defaults.
    TQuillonApplication::SetErrorHandler(
        [this](std::exception_ptr error) { HandleApplicationError(error); });
    SetApplicationErrorDisplay([](const QString& message) { Dialogs().Error(message); });
    setWindowTitle(QStringLiteral("Morvane Quillon Diagnostics - Demo Version"));
    setCentralWidget(new QWidget(this));
    centralWidget()->setFixedHeight(0);
    setAcceptDrops(true);  // a log dropped on the bar opens in a viewer

    // 2. Menus, with "Choose Demo ECU Type" ticking the default.
    BuildMenus();
    BuildStatusBar();

    // 3, 4. Settings, recent files and the logging folder.
    ReadSettings();

    // 5. The emulated ECU plays the ticked demo type.
    FLinks = std::make_unique<TLinkManager>(std::make_unique<TFakeEcu>());
    FEmulator = &FLinks->Emulator();
    FEmulator->SetLoggerDefinitions(FLoggerDefs);
    int demoType = DefaultDemoEcu;
    if (QAction* ticked = FDemoEcuGroup->checkedAction())
        demoType = ticked->data().toInt();
    FEmulator->SetEcuType(demoType);
    RestoreScenario();
    FEmulatorWindow = new TfrmFakeEcu(FEmulator);
    // The link's debug window follows the link; the link's events come here.
    FLinks->OnLinkReplacing = [this] {
        FLinkWindowVisible = FLinkWindow && FLinkWindow->isVisible();
        delete FLinkWindow;
        FLinkWindow = nullptr;
    };
    FLinks->OnLinkReplaced = [this] {
        if (!FLinks->Link())
            return;
        FLinkWindow = new TfrmEcuInterface(*FLinks->Link());
        FLinkWindow->setVisible(FLinkWindowVisible);
    };
    FLinks->OnIdentified = [this] {
        // An adapter names itself once it is set up: the panel shows what it said.
        if (!DemoMode())
            static_cast<TLinkPanel*>(pnlStatus1)->SetLink(false, Link()->GetDescription());
        SetConnected(true);
    };
    FHandOverTimer = new QTimer(this);
    FHandOverTimer->setInterval(20);
    connect(FHandOverTimer, &QTimer::timeout, this, [this] { CheckHandOver(); });
    FLinks->OnRequestTimeout = [this] { RequestTimeout(); };
    FLinks->OnEcuBaudRateChanged = [this](int rate) { TickBaudRate(rate); };
    menuAdvanced->menuAction()->setVisible(FOptions.Advanced);
    menuAuthenticity->setVisible(FOptions.Partner);
    FSensorHub = std::make_unique<TSensorHub>();
    FSensorDevices = std::make_unique<TSensorDevices>();

    if (FOptions.Logs.isEmpty())
        FinishStart();
    else
        OpenStartLogs();
}

void TfrmMain::OpenStartLogs()
{
    // The user asked for these logs: they are read and painted before anything else starts.
    // The rest waits for the first viewer's paint (or, should none paint, a second).
    QPointer<TfrmLogViewer> first;
    for (const QString& file : FOptions.Logs) {
        const QString path = QFileInfo(file).absoluteFilePath();
        if (TfrmLogViewer* viewer = TfrmLogViewer::Open(MakeHost(), path)) {
            AddRecentFile(path);
            if (!first)
                first = viewer;
        }
    }
    if (!first) {
        FinishStart();
        return;
    }
    connect(first, &TfrmLogViewer::FirstPainted, this, [this] {
        // QUILLON_BENCH_FIRST_PAINT: the start-up benchmark's measure: the wall clock at this
        // paint on standard output, and the program ends.
        if (qEnvironmentVariableIsSet("QUILLON_BENCH_FIRST_PAINT")) {
            std::printf("first paint %lld\n", static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
            std::fflush(stdout);
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
            return;
        }
        QTimer::singleShot(0, this, [this] { FinishStart(); });
    });
    QTimer::singleShot(1000, this, [this] { FinishStart(); });
}

void TfrmMain::FinishStart()
{
    if (FStarted || FClosing)
        return;
    FStarted = true;
    // 6. The sensor hub's devices, opened from their settings.
    TSensorStartupHooks sensorHooks;
    sensorHooks.ShowError = [](const QString& text) { Dialogs().Error(text); };
    FSensorDevices->Start(*FSensorHub, sensorHooks);
    RegisterToolWindows(*this);

    // 7, 8. Demo mode, then identify the ECU.
    SwitchOnDemoMode();
    FLinks->Identify();
    if (!FOptions.Port.isEmpty())
        SwitchToSerialPort(FOptions.Port);
}

TfrmMain::~TfrmMain()
{
    Shutdown();
    TQuillonApplication::SetErrorHandler(nullptr);
    SetApplicationErrorDisplay(nullptr);
    FEmulator->SetDemoActive(false);
    // Windows that live for the whole program go before the link they use.
    for (auto& hooks : FToolWindows)
        if (hooks.Destroy)
            hooks.Destroy();
    delete FSensorSetup;
    delete FEmulatorWindow;
    delete FLinkWindow;
    FLinkWindow = nullptr;
    FLinks->OnLinkReplacing = nullptr;
    FLinks->OnLinkReplaced = nullptr;
    FLinks.reset();
    FEmulator = nullptr;
}

void TfrmMain::Shutdown()
{
    if (FShutDown)
        return;
    FShutDown = FClosing = true;
    // The tool windows first, each through its own close path: a running log ends with
    // its last line and joins the recent list, and the window writes its settings.
    for (auto& hooks : FToolWindows)
        if (hooks.Close)
            hooks.Close();
    // Log viewers and any other registered window.
    for (auto& item : std::vector(FWindowItems))
        if (item.first)
            item.first->close();
    if (FEmulatorWindow)
        FEmulatorWindow->hide();
    if (FLinkWindow)
        FLinkWindow->hide();
    FLinks->Deactivate();
    // Then the main window's own settings, which now hold the last log in the recent list.
    WriteSettings();
    FSensorHub->SaveChannelSettings();
    TSettingsStore::Instance().Flush();
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    // Closing the bar ends the program, whatever other windows are open.
    Shutdown();
    event->accept();
    QCoreApplication::quit();
}

// ---------------------------------------------------------------- building

void TfrmMain::BuildMenus()
{
    auto item = [this](QMenu* menu, const QString& caption, const QKeySequence& key,
                       auto slot) {
        QAction* a = menu->addAction(caption);
        if (!key.isEmpty())
            a->setShortcut(key);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };

    menuFile = menuBar()->addMenu(QStringLiteral("&File"));
    menuOpenLog = item(menuFile, QStringLiteral("&Open Log File..."), QKeySequence(Qt::CTRL | Qt::Key_O),
                       [this] { menuOpenLogClick(); });
    menuReopen = menuFile->addMenu(QStringLiteral("&Reopen Log File"));
    menuFile->addSeparator();
    menuExit = item(menuFile, QStringLiteral("E&xit"), QKeySequence(Qt::CTRL | Qt::Key_X),
                    [this] { close(); });

    menuTools = menuBar()->addMenu(QStringLiteral("&Tools"));
    auto tool = [&](TToolWindow w, const QString& caption, const QKeySequence& key) {
        menuToolWindows[w] = item(menuTools, caption, key, [this, w] {
            if (w == twRoadDyno && !Connected()) {
                // Saved runs can be worked on without an ECU.
                if (FToolWindows[w].Open)
                    FToolWindows[w].Open();
                return;
            }
            OpenToolWindow(w);
        });
    };
    tool(twLiveData, QStringLiteral("&Live Data Capture..."), QKeySequence(Qt::Key_F2));
    tool(twDashboard, QStringLiteral("In Car Dashboard..."), QKeySequence(Qt::Key_F3));
    tool(twTroubleCodes, QStringLiteral("&Diagnostic Trouble Code Reader..."), QKeySequence(Qt::Key_F4));
    menuTools->addSeparator();
    tool(twRoadDyno, QStringLiteral("&Road Dyno..."), QKeySequence(Qt::Key_F6));
    menuTools->addSeparator();
    menuEcuReset = item(menuTools, QStringLiteral("ECU &Reset..."), QKeySequence(Qt::Key_F7),
                        [this] { menuEcuResetClick(); });
    tool(twIgnitionRetard, QStringLiteral("Adjust I&gnition Retard..."), QKeySequence(Qt::SHIFT | Qt::Key_F7));
    tool(twIdleSpeeds, QStringLiteral("Adjust &Idle Speeds..."), QKeySequence(Qt::CTRL | Qt::Key_F7));
    tool(twLiveTuning, QStringLiteral("Live Tuning..."), QKeySequence(Qt::Key_F8));
    menuAuthenticity = item(menuTools, QStringLiteral("Confirm Tarsine ECU Authenticity"), QKeySequence(),
                            [this] { menuAuthenticityClick(); });
    menuTools->addSeparator();
    menuReconnect = item(menuTools, QStringLiteral("&Connect to another Car"), QKeySequence(Qt::Key_F5),
                         [this] { menuReconnectClick(); });

    menuOptions = menuBar()->addMenu(QStringLiteral("&Options"));
    menuDemoEcu = menuOptions->addMenu(QStringLiteral("Choose Demo ECU Type"));
    FDemoEcuGroup = new QActionGroup(this);
    FDemoEcuGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    std::vector<int> demoTypes = DemoEcuTypes;
    std::sort(demoTypes.begin(), demoTypes.end());
    for (int e : demoTypes) {
        QAction* a = menuDemoEcu->addAction(EcuIds[e].Description);
        a->setCheckable(true);
        a->setData(e);
        a->setChecked(e == DefaultDemoEcu);
        FDemoEcuGroup->addAction(a);
        connect(a, &QAction::triggered, this, [this, e] { ChooseDemoEcu(e); });
    }
    menuSerialPort = item(menuOptions, QStringLiteral("Choose ECU Comms &Serial Port..."), QKeySequence(),
                          [this] { menuSerialPortClick(); });
    menuLoggerDefinitions = item(menuOptions, QStringLiteral("Logger Definitions..."),
                                 QKeySequence(), [this] { menuLoggerDefinitionsClick(); });
    menuOptions->addSeparator();
    menuGraphBgColour = item(menuOptions, QStringLiteral("Set Graphing Background Colour..."), QKeySequence(), [this] {
        if (auto c = Dialogs().ChooseColour(FGraphBgColour))
            FGraphBgColour = *c;
    });
    menuLogLineColour = item(menuOptions, QStringLiteral("Set Graphing Line Colour for Log Viewing..."), QKeySequence(), [this] {
        if (auto c = Dialogs().ChooseColour(FLogLineColour))
            FLogLineColour = *c;
    });
    menuOptions->addSeparator();
    menuStartWindow = menuOptions->addMenu(QStringLiteral("Auto Startup Window"));
    const std::pair<const char*, TToolWindow> starts[] = {
        {"Live Data Capture", twLiveData},
        {"In Car Dashboard", twDashboard},
        {"Diagnostic Trouble Code Reader", twTroubleCodes},
        {"Road Dyno", twRoadDyno},
    };
    for (size_t i = 0; i < 4; ++i) {
        const TToolWindow w = starts[i].second;
        menuStart[i] = menuStartWindow->addAction(QString::fromLatin1(starts[i].first));
        menuStart[i]->setCheckable(true);
        connect(menuStart[i], &QAction::triggered, this, [this, w] { ChooseStartWindow(w); });
    }
    menuOptions->addSeparator();
    menuSensors = menuOptions->addMenu(QStringLiteral("External Sensor Configuration"));
    menuConfigureSensors = menuSensors->addAction(QStringLiteral("&Configure External Sensors..."));
    menuAP22Setup = menuSensors->addAction(QStringLiteral("&Race Technology AP22 Serial Port Setup..."));
    menuInnovateSetup = menuSensors->addAction(QStringLiteral("&Innovate Motorsports Products Serial Port Setup..."));
    // Configuration is offered only where there is something to configure.
    connect(menuSensors, &QMenu::aboutToShow, this, [this] {
        const TLM1* lm = FSensorDevices ? FSensorDevices->LM1() : nullptr;
        menuConfigureSensors->setEnabled(FSensorHub->LabJackPresent() || (lm && lm->Channels().any()));
    });
    connect(menuConfigureSensors, &QAction::triggered, this, [this] { SensorSetup()->exec(); });
    connect(menuAP22Setup, &QAction::triggered, this, [this] {
        if (FSensorDevices && FSensorDevices->AP22())
            AP22SerialPortSetup(*FSensorDevices->AP22(), Dialogs(), this);
    });
    connect(menuInnovateSetup, &QAction::triggered, this, [this] {
        TLM1* lm = FSensorDevices ? FSensorDevices->LM1() : nullptr;
        if (!lm) return;
        // "Aux Inputs..." leads to the calibration of the auxiliary channels, when offered.
        std::function<void()> aux;
        if (lm->Channels().any()) aux = [this] { SensorSetup()->exec(); };
        InnovateSerialPortSetup(*lm, Dialogs(), this, aux);
    });

    menuWindow = menuBar()->addMenu(QStringLiteral("&Window"));
    menuWindow->setEnabled(false);

    menuAdvanced = menuBar()->addMenu(QStringLiteral("&Advanced"));
    menuViewFakeEcu = item(menuAdvanced, QStringLiteral("View Fake &ECU..."), QKeySequence(),
                           [this] { menuViewFakeEcuClick(); });
    menuViewEcuInterface = item(menuAdvanced, QStringLiteral("View ECU &Interface..."), QKeySequence(),
                                [this] { menuViewEcuInterfaceClick(); });
    menuAdvanced->addSeparator();
    for (size_t i = 0; i < EcuBaudRates.size(); ++i) {
        const int rate = EcuBaudRates[i].Rate;
        menuBaud[i] = item(menuAdvanced, QStringLiteral("%1 Baud").arg(rate), QKeySequence(),
                           [this, rate] { menuBaudClick(rate); });
        menuBaud[i]->setCheckable(true);
        menuBaud[i]->setChecked(rate == 4800);
    }

    menuHelp = menuBar()->addMenu(QStringLiteral("&Help"));
    menuSupportedEcus = item(menuHelp, QStringLiteral("&Supported ECUs..."), QKeySequence(Qt::Key_F1), [this] {
        TfrmSupportedEcus window(this);
        window.Execute();
    });
    menuWebSite = item(menuHelp, QStringLiteral("Go to Morvane &Web Site..."), QKeySequence(Qt::SHIFT | Qt::Key_F1),
                       [] { QDesktopServices::openUrl(QUrl(QString::fromLatin1(WebSite))); });
    menuHelp->addSeparator();
    menuNonObdCodes = item(menuHelp, QStringLiteral("View Non OBD Trouble Code List..."), QKeySequence(Qt::CTRL | Qt::Key_F4), [this] {
        TfrmCodeList window(this);
        window.ShowNonObdCodes();
    });
    menuObdCodes = item(menuHelp, QStringLiteral("View OBD Trouble Code List..."), QKeySequence(Qt::SHIFT | Qt::Key_F4), [this] {
        TfrmCodeList window(this);
        window.ShowObdCodes();
    });
    menuHelp->addSeparator();
    menuAbout = item(menuHelp, QStringLiteral("&About..."), QKeySequence(Qt::CTRL | Qt::Key_F1), [this] {
        TfrmAbout window(this);
        window.exec();
    });
    UpdateToolItems();
}

void TfrmMain::BuildStatusBar()
{
    pnlStatus0 = new QLabel(this);
    pnlStatus1 = new TLinkPanel(this);
    statusBar()->addWidget(pnlStatus0);
    statusBar()->addWidget(pnlStatus1, 1);
    statusBar()->setSizeGripEnabled(false);
    SetStatusText(QStringLiteral("Disconnected"));
}

void TfrmMain::SetStatusText(const QString& text)
{
    pnlStatus0->setText(text);
    pnlStatus0->setFixedWidth(pnlStatus0->fontMetrics().horizontalAdvance(text) + 10);
}

void TfrmMain::ShowAsBar()
{
    const QRect area = screen()->availableGeometry();
    const int height = menuBar()->sizeHint().height() + statusBar()->sizeHint().height();
    setMaximumHeight(height);
    setGeometry(area.left(), area.top(), area.width(), height);
    show();
}

QRect TfrmMain::ToolWindowArea() const
{
    const QRect area = screen()->availableGeometry();
    const QRect bar = frameGeometry();
    const int top = bar.top() + bar.height() - 2;
    const int height = area.bottom() - (bar.top() + bar.height()) + 2;
    return QRect(area.left(), top, area.width(), height);
}

// ---------------------------------------------------------------- settings

void TfrmMain::ReadSettings()
{
    static_assert(TMainSettings::NoStartWindow == twNone);
    auto& store = TSettingsStore::Instance();
    const TMainSettings settings = TMainSettings::Load(store);
    FStartWindow = static_cast<TToolWindow>(settings.StartWindow);
    for (QAction* a : FDemoEcuGroup->actions())
        a->setChecked(a->data().toInt() == settings.DemoEcu);
    FLoggingDirectory = settings.LoggingDirectory;
    FGraphBgColour = ColorFromRef(settings.GraphBgColour);
    FLogLineColour = ColorFromRef(settings.LogLineColour);
    FRecent.Load(store);
    RebuildReopenMenu();
    // The definition file chosen last time; one gone or unreadable is simply not used.
    const QString defs = store.ReadString(LoggerDefsKey, LoggerDefsName);
    if (!defs.isEmpty()) LoadLoggerDefinitions(defs);
    ShowStartWindow();
}

void TfrmMain::RestoreScenario()
{
    // Drive by default: its values agree with each other, as a car's do. A replayed log that
    // is gone or no longer readable leaves the drive cycle.
    const TMainSettings settings = TMainSettings::Load(TSettingsStore::Instance());
    if (settings.Scenario == scReplay && !settings.ReplayLog.isEmpty() &&
        FEmulator->LoadReplay(settings.ReplayLog).Ok)
        return;
    FEmulator->SetScenario(settings.Scenario != scReplay ? settings.Scenario : scDrive);
}

void TfrmMain::WriteSettings()
{
    auto& store = TSettingsStore::Instance();
    TMainSettings settings;
    settings.StartWindow = FStartWindow;
    settings.DemoEcu = FEmulator->EcuType();
    // The panel's scenario, and the log it replays.
    settings.Scenario = FEmulator->Scenario();
    settings.ReplayLog = FEmulator->Replay().FileName();
    settings.LoggingDirectory = FLoggingDirectory;
    settings.GraphBgColour = ColorToRef(FGraphBgColour);
    settings.LogLineColour = ColorToRef(FLogLineColour);
    settings.Save(store);
    FRecent.Save(store);
}

// ---------------------------------------------------------------- link and state

void TfrmMain::ShowBaudRatesOffered(bool offered)
{
    // An adapter keeps its bus at the bus's own rate: the ECU's change of line speed would
    // leave the two apart, so it is not sent at all.
    const QString why =
        offered ? QString()
                : QStringLiteral("The ECU's line speed cannot be changed through an adapter: it "
                                 "keeps its bus at the bus's own rate.");
    for (QAction* a : menuBaud) {
        a->setEnabled(offered);
        a->setStatusTip(why);
        a->setToolTip(offered ? a->text() : why);
    }
}

void TfrmMain::SwitchOnDemoMode()
{
    ShowBaudRatesOffered(true);
    try {
        FLinks->SwitchToDemo();
        static_cast<TLinkPanel*>(pnlStatus1)->SetLink(true, FLinks->Link()->GetDescription());
        SetConnected(false);
    } catch (...) {
        Dialogs().Error(QStringLiteral("An error occured when switching to demo mode: ") +
                        TQuillonApplication::ErrorText(std::current_exception()));
    }
}

// The menus are built, and ask for the state, before the link manager is made.
TEcuInterface* TfrmMain::Link() const
{
    return FLinks ? FLinks->Link() : nullptr;
}

const QString& TfrmMain::EcuName() const
{
    static const QString none;
    return FLinks ? FLinks->EcuName() : none;
}

bool TfrmMain::Connected() const
{
    return FLinks && FLinks->Connected();
}

void TfrmMain::SetConnected(bool connected)
{
    FLinks->SetConnected(connected);
    UpdateToolItems();
    if (connected) {
        // Choosing another demo ECU identifies it and opens nothing.
        if (FPendingWindow == twNone && !FSuppressStartWindow)
            FPendingWindow = FStartWindow;
        FSuppressStartWindow = false;
        SetStatusText(FLinks->ConnectedText());
        OpenPendingWindow();
    } else {
        SetStatusText(QStringLiteral("Disconnected"));
    }
}

void TfrmMain::UpdateToolItems()
{
    menuTools->setEnabled(true);
    for (int w = 0; w < twNone; ++w) {
        const bool available = static_cast<bool>(FToolWindows[w].Open);
        bool enabled = available && Connected();
        if (w == twRoadDyno)
            enabled = available;
        if (w == twLiveTuning)
            enabled = enabled && FLinks && FLinks->LiveTuningEcu();  // the identified ECU decides
        menuToolWindows[w]->setEnabled(enabled);
    }
    for (QAction* a : {menuEcuReset, menuAuthenticity, menuReconnect})
        a->setEnabled(Connected());
}

QWidget* TfrmMain::ToolWindow(TToolWindow window) const
{
    const auto& hooks = FToolWindows.at(window);
    return hooks.Window ? hooks.Window() : nullptr;
}

TfrmDashBoard* TfrmMain::DashBoard() const
{
    return qobject_cast<TfrmDashBoard*>(ToolWindow(twLiveData));
}

TfrmSensorSetup* TfrmMain::SensorSetup()
{
    if (!FSensorSetup) FSensorSetup = new TfrmSensorSetup(*FSensorHub, Dialogs(), this);
    return FSensorSetup;
}

TToolWindowHost TfrmMain::MakeHost()
{
    TToolWindowHost host;
    host.Link = [this] { return FLinks->Link(); };
    host.Sensors = [this] { return FSensorHub.get(); };
    host.Closing = [this] { return FClosing; };
    host.DemoMode = [this] { return DemoMode(); };
    host.Connected = [this] { return Connected(); };
    host.EcuName = [this] { return EcuName(); };
    host.LoggerDefinitions = [this] { return FLoggerDefs; };
    host.LoggingDirectory = [this] { return FLoggingDirectory; };
    host.SetLoggingDirectory = [this](const QString& dir) { FLoggingDirectory = dir; };
    host.DataDirectory = [] { return TPaths::DataDir(); };
    host.DashScreensDirectory = [] { return TPaths::DashScreensDir(); };
    host.GraphBackgroundColour = [this] { return FGraphBgColour; };
    host.LogLineColour = [this] { return FLogLineColour; };
    host.RegisterWindow = [this](QWidget* w) { RegisterWindow(w); };
    host.UnregisterWindow = [this](QWidget* w) { UnregisterWindow(w); };
    host.OpenLogFile = [this](const QString& f) { OpenLogFile(f); };
    host.SendPullToRoadDyno = [this](const std::vector<double>& times, const std::vector<double>& rpms,
                                     const QString& title) {
        OpenToolWindow(twRoadDyno);
        auto* dyno = qobject_cast<TfrmIGA*>(ToolWindow(twRoadDyno));
        if (!dyno)
            return QStringLiteral("The road dyno could not be opened.");
        return dyno->OpenLoggedPull({times, rpms}, title);
    };
    host.AddRecentFile = [this](const QString& f) { AddRecentFile(f); };
    host.ToolWindowArea = [this] { return ToolWindowArea(); };
    return host;
}

void TfrmMain::SetToolWindow(TToolWindow window, TToolWindowHooks hooks)
{
    FToolWindows.at(window) = std::move(hooks);
    UpdateToolItems();
}

void TfrmMain::OpenToolWindow(TToolWindow window)
{
    // A second request while the first is still closing the others (a key pressed twice)
    // is the same request: one window opens.
    if (FClosingTools || FClosing)
        return;
    if (!MayCloseToolWindows(window))
        return;
    CloseAllToolWindows([this, window] {
        FPendingWindow = window;
        FLinks->Identify();
    });
}

bool TfrmMain::MayCloseToolWindows(TToolWindow opening)
{
    static const char* const names[] = {"the live data window", "the trouble code reader",
                                        "the ignition retard adjustment", "the idle speed adjustment",
                                        "the road dyno", "live tuning", "the in-car dashboard"};
    for (size_t w = 0; w < FToolWindows.size(); ++w) {
        const TToolWindowHooks& hooks = FToolWindows[w];
        QWidget* open = hooks.Window ? hooks.Window() : nullptr;
        if (!hooks.Busy || !open || !open->isVisible())
            continue;
        const QString work = hooks.Busy();
        if (work.isEmpty())
            continue;
        if (w == size_t(opening)) {
            // Already open and at work: brought forward, nothing ends.
            open->raise();
            open->activateWindow();
            return false;
        }
        const bool logging = work.startsWith(QStringLiteral("Logging"));
        const QString stop = logging ? QStringLiteral("Stop logging") : QStringLiteral("Stop the test");
        if (!Dialogs().Confirm(QStringLiteral("%1 %2 and open %3?").arg(work, stop, QLatin1String(names[opening]))))
            return false;
    }
    return true;
}

void TfrmMain::OpenPendingWindow()
{
    const TToolWindow window = FPendingWindow;
    FPendingWindow = twNone;
    if (window == twNone || FClosing)
        return;
    if (window == twLiveData)
        Link()->SetMaxAttempts(10);  // kept until the program ends
    if (FToolWindows[window].Open)
        FToolWindows[window].Open();
}

bool TfrmMain::ToolWindowStillOpen() const
{
    for (const auto& hooks : FToolWindows) {
        QWidget* w = hooks.Window ? hooks.Window() : nullptr;
        if (hooks.Close && w && w->isVisible())
            return true;
    }
    return false;
}

void TfrmMain::CloseAllToolWindows(std::function<void()> then)
{
    if (then)
        FAfterClosing.push_back(std::move(then));
    if (FClosingTools)
        return;  // runs with the hand-over already under way
    FClosingTools = true;
    for (auto& hooks : FToolWindows)
        if (hooks.Close)
            hooks.Close();
    // The closed windows finish what they were doing before the next step takes the link:
    // the reply to a request already on the line arrives (a quarter of a second), and a
    // window that still sends a change of the user's stays up until the ECU has answered it
    // (at most the link's time-out), then hides. Nothing waits here: the hand-over timer
    // runs the next steps once that is so.
    FClosingLongest = Link() ? Link()->TimeoutMs() + 500 : 0;
    FClosingClock.start();
    FHandOverTimer->start();
}

void TfrmMain::CheckHandOver()
{
    const qint64 elapsed = FClosingClock.elapsed();
    if (!FClosing && (elapsed < 250 || (ToolWindowStillOpen() && elapsed < FClosingLongest)))
        return;
    FHandOverTimer->stop();
    FClosingTools = false;
    // A step may start another hand-over; its own steps then wait for that one.
    auto steps = std::exchange(FAfterClosing, {});
    for (auto& step : steps)
        step();
}

void TfrmMain::RequestTimeout()
{
    if (Connected()) {
        SetConnected(false);
        // A window at work (a road dyno test) keeps what it has: it hears of the time-out,
        // says why it stopped and stays, and the link goes on looking for the ECU.
        bool kept = false;
        for (auto& hooks : FToolWindows) {
            QWidget* w = hooks.Window ? hooks.Window() : nullptr;
            if (hooks.Timeout && hooks.Busy && w && w->isVisible() && !hooks.Busy().isEmpty()) {
                hooks.Timeout();
                kept = true;
            }
        }
        if (kept) {
            Sounds().Beep();
            FLinks->Identify();
            return;
        }
        CloseAllToolWindows([this] {
            Sounds().Beep();
            Dialogs().Warning(QStringLiteral(
                "There has been a problem communicating with the ECU. Check your cabling and click OK."));
            FLinks->Identify();
        });
        return;
    }
    for (auto& hooks : FToolWindows) {
        QWidget* w = hooks.Window ? hooks.Window() : nullptr;
        if (hooks.Timeout && w && w->isVisible())
            hooks.Timeout();
    }
    FLinks->Identify();
}

void TfrmMain::HandleApplicationError(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ESerialPortError&) {
        SetConnected(false);
        // The tool windows go first: they hold the link that is about to be replaced, and
        // must not poll it while the message is up.
        CloseAllToolWindows([this] {
            Sounds().Beep();
            Dialogs().Error(QStringLiteral(
                "Application Error: The data connection to the ECU is no longer available. \r\n"
                "Have you unplugged your USB connection ?\r\nQuillon will return to demo mode."));
            SwitchOnDemoMode();
            FLinks->Identify();
        });
    } catch (...) {
        Dialogs().Error(QStringLiteral("Caught: ") +
                        TQuillonApplication::ErrorText(std::current_exception()));
    }
}

bool TfrmMain::DemoMode() const
{
    return FLinks->DemoMode();
}

void TfrmMain::SwitchToSerialPort(const QString& port)
{
    CloseAllToolWindows([this, port] { OpenSerialPort(port); });
}

void TfrmMain::OpenSerialPort(const QString& port)
{
    try {
        TEcuLinkSettings settings = TEcuLinkSettings::Load(TSettingsStore::Instance());
        FLinks->SwitchToSerial(port, settings);
        settings.ComPort = port;
        settings.Save(TSettingsStore::Instance());
        for (QAction* a : menuBaud)
            a->setChecked(a == menuBaud[0]);
        ShowBaudRatesOffered(settings.Interface == TEcuAdapter::KLineCable);
        static_cast<TLinkPanel*>(pnlStatus1)->SetLink(false, Link()->GetDescription());
        SetConnected(false);
        FLinks->Identify();
    } catch (...) {
        Dialogs().Error(QStringLiteral("A problem was encountered - ") +
                        TQuillonApplication::ErrorText(std::current_exception()) +
                        QStringLiteral("\r\nQuillon will remain in Demo Mode.") +
                        QStringLiteral("\r\nPerhaps you have selected a non-working serial port, or a "
                                       "port that is in use by another device e.g. a mouse."));
        SwitchOnDemoMode();
        FLinks->Identify();
    }
}

void TfrmMain::menuSerialPortClick()
{
    // The full dialog (interface, bus, Detect) where it can be shown: the Qt dialogs, or a
    // test that answers it itself. Otherwise the port alone, through the dialogs' chooser.
    if (PortDialog || dynamic_cast<TQtDialogs*>(&Dialogs())) {
        const TEcuLinkSettings settings = TEcuLinkSettings::Load(TSettingsStore::Instance());
        TPortChoice current{DemoMode(), DemoMode() ? settings.ComPort : Link()->Port().Name(),
                            settings.Interface, settings.Bus};
        const std::vector<TPortEntry> ports = TfrmChoosePort::SystemPorts();
        std::optional<TPortChoice> choice;
        if (PortDialog) {
            choice = PortDialog(ports, current);
        } else {
            TfrmChoosePort dialog(ports, current, this);
            if (dialog.exec() == QDialog::Accepted) choice = dialog.Choice();
        }
        if (!choice) return;
        if (choice->Demo) {
            if (!DemoMode()) {
                CloseAllToolWindows([this] {
                    SwitchOnDemoMode();
                    FLinks->Identify();
                });
            }
            return;
        }
        TEcuLinkSettings chosen = settings;
        chosen.Interface = choice->Interface;
        chosen.Bus = choice->Bus;
        chosen.Save(TSettingsStore::Instance());
        SwitchToSerialPort(choice->Port);
        return;
    }

    // Device, description and USB ids, so that the cable can be told from a built-in port.
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    const QString demo = TFakeEcuInterface::Description();
    QStringList items{demo};
    int current = 0;
    for (const QSerialPortInfo& p : ports) {
        QString text = p.systemLocation();
        if (!p.description().isEmpty())
            text += QStringLiteral(" - ") + p.description();
        if (p.hasVendorIdentifier() && p.hasProductIdentifier())
            text += QStringLiteral(" [USB %1:%2]")
                        .arg(p.vendorIdentifier(), 4, 16, QLatin1Char('0'))
                        .arg(p.productIdentifier(), 4, 16, QLatin1Char('0'));
        if (!DemoMode() && (Link()->Port().Name() == p.systemLocation() || Link()->Port().Name() == p.portName()))
            current = static_cast<int>(items.size());
        items << text;
    }
    const auto answer = Dialogs().ChooseItem(QStringLiteral("Choose ECU Comms Serial Port"),
                                             QStringLiteral("Serial port (or type a device name):"),
                                             items, current, true);
    if (!answer || answer->trimmed().isEmpty())
        return;
    const int chosen = static_cast<int>(items.indexOf(*answer));
    if (chosen == 0) {
        if (!DemoMode()) {
            CloseAllToolWindows([this] {
                SwitchOnDemoMode();
                FLinks->Identify();
            });
        }
        return;
    }
    SwitchToSerialPort(chosen > 0 ? ports[chosen - 1].systemLocation() : answer->trimmed());
}

// ---------------------------------------------------------------- commands

void TfrmMain::menuReconnectClick()
{
    SetConnected(false);
    CloseAllToolWindows([this] { FLinks->Identify(); });
}

void TfrmMain::menuEcuResetClick()
{
    CloseAllToolWindows([this] { ResetEcuAfterConfirming(); });
}

void TfrmMain::ResetEcuAfterConfirming()
{
    if (!Dialogs().Confirm(QStringLiteral(
            "Resetting the ECU will clear all trouble codes, \r\nidle and ignition adjustments, "
            "plus any learned knock correction.\r\n\r\nReset ECU ?")))
        return;
    Link()->ResetEcu();
    Dialogs().Information(QStringLiteral("The ECU has been Reset.\r\nNow turn off your ignition "
                                         "fully, then turn it back on to complete the reset."));
}

void TfrmMain::menuAuthenticityClick()
{
    CloseAllToolWindows([this] { CheckAuthenticity(); });
}

void TfrmMain::CheckAuthenticity()
{
    FLinks->CheckAuthenticity([](TLinkManager::TAuthenticity answer) {
        // Shown after the reply handler has returned, never from inside it.
        QTimer::singleShot(0, [answer] {
            switch (answer) {
            case TLinkManager::auPartner:
                Dialogs().Information(QStringLiteral("This is a Tarsine ECU"));
                break;
            case TLinkManager::auOtherReprogram:
                Dialogs().Information(QStringLiteral("This ECU has been reprogrammed, but not by Tarsine"));
                break;
            case TLinkManager::auUnmodified:
                Dialogs().Information(QStringLiteral("This ECU has not been modified by Morvane software."));
                break;
            }
        });
    });
}

void TfrmMain::menuBaudClick(int rate)
{
    // The item is ticked when the ECU confirms the change; until then the old one stays.
    TickBaudRate(Link()->BaudRate);
    Link()->SetEcuBaudRate(rate);
}

void TfrmMain::TickBaudRate(int rate)
{
    for (size_t i = 0; i < EcuBaudRates.size(); ++i)
        menuBaud[i]->setChecked(EcuBaudRates[i].Rate == rate);
}

void TfrmMain::ChooseDemoEcu(int index)
{
    for (QAction* a : FDemoEcuGroup->actions())
        a->setChecked(a->data().toInt() == index);
    const bool demo = DemoMode();
    // Open tool windows were made for the old ECU; a change one is still sending goes to
    // the ECU it was made for.
    if (!demo) {
        FEmulator->SetEcuType(index);
        return;
    }
    CloseAllToolWindows([this, index] {
        FEmulator->SetEcuType(index);
        // Identify the new ECU at once, so that the status bar, the capability sets and the
        // items that depend on them follow.
        SetConnected(false);
        FPendingWindow = twNone;
        FSuppressStartWindow = true;
        FLinks->Identify();
    });
}

void TfrmMain::ChooseStartWindow(TToolWindow window)
{
    // Choosing the ticked item again means no start-up window.
    FStartWindow = window == FStartWindow ? twNone : window;
    ShowStartWindow();
}

void TfrmMain::ShowStartWindow()
{
    const TToolWindow codes[] = {twLiveData, twDashboard, twTroubleCodes, twRoadDyno};
    for (int i = 0; i < 4; ++i)
        menuStart[i]->setChecked(codes[i] == FStartWindow);
}

void TfrmMain::menuViewFakeEcuClick()
{
    FEmulatorWindow->show();
    FEmulatorWindow->raise();
}

void TfrmMain::menuViewEcuInterfaceClick()
{
    FLinkWindow->show();
    FLinkWindow->raise();
}

// ---------------------------------------------------------------- logger definitions

QString TfrmMain::LoadLoggerDefinitions(const QString& fileName, QStringList* leftOut)
{
    TLoggerDefsLoad load = LoadLoggerDefs(fileName);
    if (!load.Defs) return load.Error;
    FLoggerDefs = std::make_shared<TLoggerDefs>(std::move(*load.Defs));
    // The demo ECU replays a log's columns of the file's parameters too.
    if (FEmulator) FEmulator->SetLoggerDefinitions(FLoggerDefs);
    if (leftOut) *leftOut = load.LeftOut;
    return QString();
}

void TfrmMain::menuLoggerDefinitionsClick()
{
    const QString current = FLoggerDefs ? FLoggerDefs->FileName : QString();
    const QStringList items{QStringLiteral("Choose File..."), QStringLiteral("None")};
    const auto choice = Dialogs().ChooseItem(
        QStringLiteral("Logger Definitions"),
        current.isEmpty() ? QStringLiteral("No logger definition file is in use.")
                          : QStringLiteral("In use: %1").arg(QDir::toNativeSeparators(current)),
        items, 0, false);
    if (!choice) return;
    auto& store = TSettingsStore::Instance();
    if (*choice == items[1]) {
        FLoggerDefs.reset();
        if (FEmulator) FEmulator->SetLoggerDefinitions(nullptr);
        store.WriteString(LoggerDefsKey, LoggerDefsName, QString());
        return;
    }
    TFileDialogOptions options;
    options.Filter = QStringLiteral("Logger Definition Files|*.xml");
    options.DefaultExt = QStringLiteral("xml");
    options.StartFolder = current.isEmpty() ? QString() : QFileInfo(current).absolutePath();
    const auto file = Dialogs().OpenFile(options);
    if (!file) return;
    QStringList leftOut;
    const QString error = LoadLoggerDefinitions(*file, &leftOut);
    if (!error.isEmpty()) {
        Dialogs().Error(error);
        return;
    }
    store.WriteString(LoggerDefsKey, LoggerDefsName, FLoggerDefs->FileName);
    if (!leftOut.isEmpty())
        Dialogs().Warning(QStringLiteral("Left out of the definition file:\n") +
                          leftOut.join(QLatin1Char('\n')));
}

// ---------------------------------------------------------------- log files and windows

void TfrmMain::menuOpenLogClick()
{
    TFileDialogOptions options;
    // Other loggers' logs too: MegaLogViewer's .msl, text and .log files.
    options.Filter = QStringLiteral("CSV Log Files|*.CSV|Other Loggers' Logs|*.MSL;*.TXT;*.LOG|All Files|*.*");
    options.DefaultExt = QStringLiteral("CSV");
    options.StartFolder = FLoggingDirectory;
    const auto file = Dialogs().OpenFile(options);
    if (!file)
        return;
    FLoggingDirectory = QFileInfo(*file).absolutePath();
    if (OpenLogFile(*file))
        AddRecentFile(*file);
}

bool TfrmMain::OpenLogFile(const QString& fileName)
{
    // One viewer per file; it lists itself in the "&Window" menu and frees itself when closed.
    return TfrmLogViewer::Open(MakeHost(), fileName) != nullptr;
}

namespace {

// A log of this program's or of another logger's, by its name (a ".txt" beside a log is its
// comments: dropped with the log, it is not opened as one).
bool IsLogFileName(const QString& name)
{
    for (const char* ext : {".csv", ".msl", ".log"})
        if (name.endsWith(QLatin1String(ext), Qt::CaseInsensitive))
            return true;
    return false;
}

QStringList DroppedLogs(const QMimeData* data)
{
    QStringList files;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile() && IsLogFileName(url.toLocalFile()))
            files << url.toLocalFile();
    return files;
}

}  // namespace

void TfrmMain::dragEnterEvent(QDragEnterEvent* event)
{
    if (!DroppedLogs(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TfrmMain::dropEvent(QDropEvent* event)
{
    const QStringList files = DroppedLogs(event->mimeData());
    if (files.isEmpty())
        return;
    event->acceptProposedAction();
    for (const QString& file : files)
        if (OpenLogFile(file))
            AddRecentFile(file);
}

void TfrmMain::AddRecentFile(const QString& fileName)
{
    FRecent.Add(fileName);
    RebuildReopenMenu();
}

void TfrmMain::RebuildReopenMenu()
{
    menuReopen->clear();
    const QStringList& files = FRecent.Files();
    for (int i = 0; i < files.size(); ++i) {
        const QString file = files[i];
        QAction* a = menuReopen->addAction(QStringLiteral("&%1 %2").arg(i + 1 == 10 ? 0 : i + 1).arg(file));
        connect(a, &QAction::triggered, this, [this, file] { OpenLogFile(file); });
    }
    menuReopen->setEnabled(!files.isEmpty());
}

void TfrmMain::RegisterWindow(QWidget* window)
{
    for (auto& [w, a] : FWindowItems)
        if (w == window)
            return;
    QAction* a = menuWindow->addAction(window->windowTitle());
    QPointer<QWidget> guarded(window);
    // The item follows the caption (a log viewer names its file, a dash its screen).
    connect(window, &QWidget::windowTitleChanged, a, &QAction::setText);
    connect(a, &QAction::triggered, this, [guarded] {
        if (guarded) {
            guarded->show();
            guarded->raise();
            guarded->activateWindow();
        }
    });
    FWindowItems.emplace_back(guarded, a);
    menuWindow->setEnabled(true);
}

void TfrmMain::UnregisterWindow(QWidget* window)
{
    for (auto it = FWindowItems.begin(); it != FWindowItems.end();) {
        if (it->first == window || it->first.isNull()) {
            menuWindow->removeAction(it->second);
            delete it->second;
            it = FWindowItems.erase(it);
        } else {
            ++it;
        }
    }
    menuWindow->setEnabled(!FWindowItems.empty());
}
