#pragma once

// The main window: a thin bar across the top of the screen that owns the ECU link, the
// emulated ECU and the sensor hub, identifies the ECU, keeps the connected state and opens
// the tool windows, each only after the ECU has answered an identification request.

#include "ChoosePortForm.h"
#include "EcuTypes.h"
#include "MainSettings.h"
#include "RecentFiles.h"
#include "ToolWindowHost.h"

#include <QColor>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>

#include <array>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QTimer;
class TEcuInterface;
class TFakeEcu;
class TLinkManager;
class TfrmAbout;
class TfrmCodeList;
class TfrmDashBoard;
class TfrmEcuInterface;
class TfrmFakeEcu;
class TfrmSupportedEcus;
class TSensorHub;
class TSensorDevices;
class TfrmSensorSetup;

// Tool windows by the codes the pending-window field and "StartWindow" use.
enum TToolWindow : uint8_t {
    twLiveData = 0,
    twTroubleCodes = 1,
    twIgnitionRetard = 2,
    twIdleSpeeds = 3,
    twRoadDyno = 4,
    twLiveTuning = 5,
    twDashboard = 6,
    twNone = 7,
};

class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    struct TOptions {
        bool Advanced = false;  // shows the "&Advanced" menu
        bool Partner = false;   // shows the authenticity command
        // Logs to open at start: their viewers come first, and the sensors, the tool
        // windows and the demo ECU's identification wait until the first one has painted.
        QStringList Logs;
        QString Port;  // the ECU's serial port in place of demo mode, once started
    };

    static constexpr const char* SettingsKey = TMainSettings::Key;
    static constexpr const char* FilePrefsKey = TMainSettings::FilePrefsKey;
    static constexpr const char* GraphingKey = TMainSettings::GraphingKey;
    static constexpr const char* RecentKey = TMainSettings::RecentKey;

    TfrmMain() : TfrmMain(TOptions()) {}
    explicit TfrmMain(TOptions options);
    ~TfrmMain() override;

    // Shown as a bar across the top of the screen, as tall as its menu and status bar.
    void ShowAsBar();
    // Where a maximised tool window goes: the work area below the bar.
    QRect ToolWindowArea() const;

    // --- what the tool windows use ---
    TEcuInterface* Link() const;
    TFakeEcu* Emulator() const { return FEmulator; }
    TLinkManager& Links() const { return *FLinks; }
    TSensorHub* SensorHub() const { return FSensorHub.get(); }
    TSensorDevices* SensorDevices() const { return FSensorDevices.get(); }
    // The "External Sensor Configuration" window, made on first use.
    TfrmSensorSetup* SensorSetup();
    const QString& EcuName() const;
    bool Connected() const;
    QString LoggingDirectory() const { return FLoggingDirectory; }
    const std::shared_ptr<TLoggerDefs>& LoggerDefinitions() const { return FLoggerDefs; }
    QAction* menuLoggerDefinitions = nullptr;
    void SetLoggingDirectory(const QString& dir) { FLoggingDirectory = dir; }
    QColor GraphBackgroundColour() const { return FGraphBgColour; }
    QColor LogLineColour() const { return FLogLineColour; }
    void RegisterWindow(QWidget* window);
    void UnregisterWindow(QWidget* window);
    void AddRecentFile(const QString& fileName);
    const QStringList& RecentFiles() const { return FRecent.Files(); }

    // A tool window is reached through these: Open shows it (creating it when it lives only
    // while open), Close hides or frees it through its own close path, Destroy frees a window
    // that lives for the whole program (before the link goes), Window answers the window or
    // null. A window without hooks has its item disabled.
    struct TToolWindowHooks {
        std::function<void()> Open;
        std::function<void()> Close;
        std::function<void()> Destroy;
        std::function<QWidget*()> Window;
        // The link gave up on a request while not connected: a visible window that was
        // waiting for an answer hears of it (when connected, the window is closed instead).
        std::function<void()> Timeout;
        // The work closing the window would end ("Logging to ... is running."), or empty.
        std::function<QString()> Busy;
    };
    void SetToolWindow(TToolWindow window, TToolWindowHooks hooks);
    // Asks before a window at work would be closed for another; false: the user said no
    // (or the window asked for is the one at work, brought forward instead).
    bool MayCloseToolWindows(TToolWindow opening);

    // Opening a tool window: close the others, remember it, identify the ECU; it opens
    // when the ECU answers.
    void OpenToolWindow(TToolWindow window);
    // Closes every tool window through its own close path and runs `then` once they have let
    // go of the link: after the reply to a request already on the line, and once a window
    // still sending a change of the user's has hidden (at most the link's time-out). Never
    // waits in a nested event loop; steps asked for meanwhile run in order after it.
    void CloseAllToolWindows(std::function<void()> then = {});
    bool ClosingTools() const { return FClosingTools; }
    TToolWindow PendingWindow() const { return FPendingWindow; }
    QWidget* ToolWindow(TToolWindow window) const;
    // What every tool window is given: the link through a getter, folders, colours, dialogs.
    TToolWindowHost MakeHost();
    // True from the moment the program starts to end.
    bool Closing() const { return FClosing; }
    // Ends the program's work in order: every tool window through its own close path (logs
    // end, their settings are written), then the main window's settings. Runs once.
    void Shutdown();
    TToolWindow StartWindow() const { return FStartWindow; }

    // The application-wide error handler.
    void HandleApplicationError(std::exception_ptr error);

    // Leaves demo mode for the ECU on a serial port; when the port cannot be opened, says so
    // and stays in demo mode.
    void SwitchToSerialPort(const QString& port);
    // The baud-rate items enabled, or disabled with the reason (through an adapter).
    void ShowBaudRatesOffered(bool offered);
    // Answers the port dialog in place of showing it (tests): the ports listed and the
    // current choice in, the user's choice (or nothing) out.
    std::function<std::optional<TPortChoice>(const std::vector<TPortEntry>&, const TPortChoice&)>
        PortDialog;
    bool DemoMode() const;

    // --- menu items (public for the tests and the tool windows) ---
    QMenu *menuFile, *menuReopen, *menuTools, *menuOptions, *menuDemoEcu, *menuStartWindow,
        *menuSensors, *menuWindow, *menuAdvanced, *menuHelp;
    QAction *menuOpenLog, *menuExit;
    std::array<QAction*, 7> menuToolWindows{};  // by TToolWindow
    QAction *menuEcuReset, *menuAuthenticity, *menuReconnect;
    QAction *menuSerialPort;
    QAction *menuGraphBgColour, *menuLogLineColour;
    std::array<QAction*, 4> menuStart{};  // Live Data, Dashboard, Trouble Codes, Road Dyno
    QAction *menuConfigureSensors, *menuAP22Setup, *menuInnovateSetup;
    QAction *menuViewFakeEcu, *menuViewEcuInterface;
    std::array<QAction*, 4> menuBaud{};
    QAction *menuSupportedEcus, *menuWebSite, *menuNonObdCodes, *menuObdCodes, *menuAbout;
    QLabel* pnlStatus0;
    QWidget* pnlStatus1;

    TfrmEcuInterface* EcuInterfaceWindow() const { return FLinkWindow; }
    TfrmFakeEcu* FakeEcuWindow() const { return FEmulatorWindow; }
    TfrmDashBoard* DashBoard() const;
    // True when a viewer opened (the file could be read as a log).
    bool OpenLogFile(const QString& fileName);
    // The start's second half has run (at once, or after the first log's paint).
    bool Started() const { return FStarted; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void BuildMenus();
    void BuildStatusBar();
    void ReadSettings();
    void WriteSettings();
    void RestoreScenario();
    void SwitchOnDemoMode();
    void SetConnected(bool connected);
    void OpenPendingWindow();
    void UpdateToolItems();
    void RebuildReopenMenu();
    void ChooseDemoEcu(int index);
    void ChooseStartWindow(TToolWindow window);
    void ShowStartWindow();
    void SetStatusText(const QString& text);

    void RequestTimeout();
    bool ToolWindowStillOpen() const;
    void CheckHandOver();
    void OpenSerialPort(const QString& port);
    void ResetEcuAfterConfirming();
    void CheckAuthenticity();
    void menuOpenLogClick();
    void menuEcuResetClick();
    void menuAuthenticityClick();
    void menuReconnectClick();
    void menuBaudClick(int rate);
    void TickBaudRate(int rate);
    void menuViewFakeEcuClick();
    void menuViewEcuInterfaceClick();
    void menuSerialPortClick();
    void menuLoggerDefinitionsClick();
    // Reads a definition file; the previous definitions stay when it cannot be read.
    // Returns why not, empty when read (what it left out in leftOut).
    QString LoadLoggerDefinitions(const QString& fileName, QStringList* leftOut = nullptr);
    std::shared_ptr<TLoggerDefs> FLoggerDefs;

    TOptions FOptions;
    std::unique_ptr<TLinkManager> FLinks;
    TFakeEcu* FEmulator = nullptr;  // the link manager's
    bool FLinkWindowVisible = false;
    std::unique_ptr<TSensorHub> FSensorHub;
    std::unique_ptr<TSensorDevices> FSensorDevices; // after the hub: detaches from it first
    TfrmSensorSetup* FSensorSetup = nullptr;
    TfrmEcuInterface* FLinkWindow = nullptr;
    TfrmFakeEcu* FEmulatorWindow = nullptr;
    TToolWindow FPendingWindow = twNone;
    TToolWindow FStartWindow = twNone;
    bool FClosing = false;
    bool FShutDown = false;
    bool FClosingTools = false;
    QTimer* FHandOverTimer = nullptr;
    QElapsedTimer FClosingClock;
    qint64 FClosingLongest = 0;
    std::vector<std::function<void()>> FAfterClosing;
    bool FSuppressStartWindow = false; // the next identification opens no start-up window
    QColor FGraphBgColour = Qt::black;
    QColor FLogLineColour = QColor(0x00, 0xFF, 0x00);
    QString FLoggingDirectory;
    TRecentFiles FRecent{RecentKey};
    bool FStarted = false;
    void FinishStart();
    void OpenStartLogs();
    std::array<TToolWindowHooks, 7> FToolWindows;
    QActionGroup* FDemoEcuGroup = nullptr;
    std::vector<std::pair<QPointer<QWidget>, QAction*>> FWindowItems;
};
