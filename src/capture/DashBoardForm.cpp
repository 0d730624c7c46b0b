#include "DashBoardForm.h"

#include "ExtendedPage.h"

#include "ChartAxes.h"
#include "Clock.h"
#include "DashBoardSettings.h"
#include "Dialogs.h"
#include "DisplayOrder.h"
#include "EcuConstData.h"
#include "LogGaps.h"
#include "EcuConstFuncs.h"
#include "NumFormat.h"
#include "SensorHub.h"
#include "Settings.h"
#include "Sounds.h"
#include "ThdTimer.h"
#include "ValueEdits.h"

#include <qcustomplot.h>

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStatusBar>
#include <QTimer>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int RowPitch = 19;
constexpr int HeaderHeight = 22;
constexpr int CheckWidth = 200;
constexpr int SwitchCheckWidth = 250;
constexpr int EditWidth = 60;
constexpr int TraceEditWidth = 70;
const QColor TraceColours[2] = {QColor(0, 255, 0), QColor(255, 0, 0)};

// The usual step between a trace's latest points, in milliseconds (points without a value
// left out).
double UsualGraphStep(const QCPGraphDataContainer& data)
{
    constexpr int Latest = 32;
    double keys[Latest];
    int n = 0;
    for (auto it = data.constEnd(); it != data.constBegin() && n < Latest;) {
        --it;
        if (!std::isnan(it->value)) keys[n++] = it->key * 1000;
    }
    std::reverse(keys, keys + n);
    return UsualLogStep(keys, n);
}

QLineEdit* ValueEdit(QWidget* parent, int width)
{
    auto* e = new QLineEdit(parent);
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    e->setFixedWidth(width);
    e->setFrame(true);
    QPalette pal = e->palette();
    pal.setColor(QPalette::Base, pal.color(QPalette::Window));
    e->setPalette(pal);
    return e;
}

void SetEditText(QLineEdit* e, const QString& text)
{
    if (e->text() != text)
        e->setText(text);
}

void SetBase(QLineEdit* e, const QColor& colour)
{
    QPalette pal = e->palette();
    if (pal.color(QPalette::Base) == colour)
        return;
    pal.setColor(QPalette::Base, colour);
    e->setPalette(pal);
}

// The pages' explanatory texts.
const char* const AnalogueHelp =
    "Tick the parameters you want to see, log and graph.\n\n"
    "The more parameters are ticked, the slower the capture rate: every ticked parameter is "
    "another address the ECU has to send at its slow serial speed.\n\n"
    "On a slow computer, pausing the graphs (Ctrl+G) speeds capture up.";
const char* const DigitalHelp =
    "Switches are read in blocks of eight: one byte of the ECU holds several switches, so "
    "reading one of them brings the others along \"for free\".\n\n"
    "That is why ticking one switch may show the values of several.";

// A value page: the rows, scrolling, beside the page's explanatory text.
QWidget* RowsPage(QWidget* rows, const char* helpText)
{
    auto* page = new QWidget;
    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* scroll = new QScrollArea(page);
    scroll->setWidget(rows);
    scroll->setFixedWidth(rows->width() + 24);
    layout->addWidget(scroll);
    auto* help = new QPlainTextEdit(page);
    help->setReadOnly(true);
    help->setPlainText(QString::fromLatin1(helpText));
    layout->addWidget(help, 1);
    return page;
}

// Select all / none: a click on every box that differs, so its click handler runs as for
// the user's own click.
template <class TRows>
void SetAllTicked(TRows& rows, bool on)
{
    for (auto& row : rows)
        if (row.Check && row.Check->isChecked() != on)
            row.Check->click();
}

}  // namespace

// ---------------------------------------------------------------------------------------

void TColourPanel::SetText(const QString& text, const QColor& colour)
{
    FText = text;
    FColour = colour;
    update();
}

void TColourPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), FColour.isValid() ? FColour : palette().color(QPalette::Window));
    p.setPen(palette().color(QPalette::WindowText));
    const QFontMetrics fm(font());
    p.drawText(QPoint(5, 1 + fm.ascent()), FText);
}

// ---------------------------------------------------------------------------------------

TfrmDashBoard::TfrmDashBoard(const TToolWindowHost& host, QWidget* parent)
    : QMainWindow(parent, Qt::Window), FHost(host)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Live ECU Data Capture"));
    setMinimumSize(555, 453);
    FormCreate();
}

TfrmDashBoard::~TfrmDashBoard()
{
    FormDestroy();
}

void TfrmDashBoard::closeEvent(QCloseEvent* event)
{
    // Stop polling and give the link back as soon as the user closes the window, not only
    // when the deferred delete comes round.
    FormDestroy();
    event->accept();
}

void TfrmDashBoard::FormCreate()
{
    Session.LoggingDirectory = [this] { return FHost.GetLoggingDirectory(); };
    Session.SetLoggingDirectory = [this](const QString& dir) { FHost.PutLoggingDirectory(dir); };
    Session.EcuShortName = [this] { return EcuShortName(); };
    Session.Comments = [this] { return memComments->toPlainText(); };
    Session.OnError = [this](const QString& text) { CaptureMessage(TDialogKind::Error, text); };
    Session.OnSound = [this](const QString& name) { FHost.GetSounds().PlaySystemSound(name); };
    Session.OnStarted = [this](const QString& fileName) { LogStarted(fileName); };
    Session.OnStopped = [this](const QString& lastLog) { LogStopped(lastLog); };
    Capture.Link = [this] { return Link(); };
    Capture.CanRequest = [this] { return isVisible(); };
    Capture.PollSensors = [this] {
        if (FHost.GetSensors())
            FHost.GetSensors()->PollAnalogue();
    };
    Capture.ReadSensors = [this](TSensorValues& values) {
        if (FHost.GetSensors())
            FHost.GetSensors()->GetSensorValues(values);
    };
    Capture.OnReply = [this](const TCaptureReply& reply) { ShowReply(reply); };
    Capture.OnBeep = [this] { FHost.GetSounds().Beep(); };
    Capture.OnParamsUnticked = [this](const TParamSet& set) { ParamsUnticked(set); };
    Capture.OnTooManyParams = [this] { CaptureMessage(TDialogKind::Warning, QLatin1String(TooManyParamsText)); };
    Capture.OnCommsLost = [this] { CaptureMessage(TDialogKind::Warning, QLatin1String(CablingText)); };
    Capture.OnRequestRefused = [this] { CaptureMessage(TDialogKind::Error, QLatin1String(RequestRefusedText)); };
    Capture.OnFastPollChanged = [this](bool on) { menuFastPoll->setChecked(on); };
    // A log keeps going through a lost ECU: nobody may be free to click a message in a car.
    Capture.OnEcuLost = [this](const QDateTime& since) { EcuLost(since); };
    Capture.OnEcuBack = [this](const QDateTime&, const QDateTime&) { EcuBack(); };
    BuildMenus();

    pgcPages = new QTabWidget(this);
    setCentralWidget(pgcPages);

    auto* bar = statusBar();
    bar->setSizeGripEnabled(false);
    pnlInterval = new QLabel(bar);
    pnlInterval->setFixedWidth(100);
    pnlInterval->setAlignment(Qt::AlignCenter);
    pnlStatus = new TColourPanel(bar);
    pnlStatus->setMinimumWidth(200);  // and the rest of the bar, so a long path stays readable
    pnlStatus->setMinimumHeight(18);
    pnlLink = new QLabel(bar);
    pnlLink->setAlignment(Qt::AlignCenter);
    pnlLink->hide();
    bar->addWidget(pnlInterval);
    bar->addWidget(pnlLink);
    bar->addWidget(pnlStatus, 1);
    FInvalidAtOpen = Link()->InvalidReplies;

    // 1. Graphs cleared and coloured, logging directory shown (graph page built below).
    Graphs.MarkAllClear();
    ShowLogDirectory();

    // 2. What this ECU offers.
    SupportedParams = Link()->SupportedParams;
    SupportedSwitches = Link()->SupportedSwitches;
    if (FHost.GetSensors()) {
        FHost.GetSensors()->AddLateDevices();  // a device that came after start is offered too
        AvailableChannels = FHost.GetSensors()->GetActiveChannels();
    }
    for (int ch = 0; ch < SensorChannelCount; ++ch)
        FChannelNames[ch] = FHost.GetSensors() ? FHost.GetSensors()->GetSensorName(TSensorChannel(ch)) : QString();
    Graphs.Supported = SupportedParams;
    Graphs.Available = AvailableChannels;

    // 3. First reply pending, graph time starts now.
    FirstReply = true;
    GraphOrigin = PauseStart = GetTickCount();

    // 4.-7. The pages and the rate items.
    tabAnalogue = BuildValuePage(false);
    tabExternal = BuildValuePage(true);
    tabGraphs = BuildGraphPage();
    tabDigital = BuildDigitalPage();
    tabComments = new QWidget;
    memComments = new QPlainTextEdit(tabComments);
    (new QVBoxLayout(tabComments))->addWidget(memComments);
    pgcPages->addTab(tabAnalogue, QStringLiteral("Analogue Data"));
    // A definition file's parameters for this ECU.
    Extended.Setup(FHost.GetLoggerDefinitions(), Link()->Identification,
                   LoadUserDerived(TSettingsStore::Instance()));
    Capture.Extended = &Extended;
    // With a file or derived parameters of the user's own: there the user adds more.
    if (Extended.Defs() || !Extended.UserDerived().empty()) {
        tabExtended = new TExtendedPage(Extended);
        tabExtended->OnSelectionChanged = [this] { ExtendedSelectionChanged(); };
        tabExtended->OnItemsChanged = [this](const QStringList& oldIds) {
            ExtendedItemsChanged(oldIds);
        };
        Graphs.ExtendedOffered = Extended.OfferedItems();
        Graphs.ExtendedText = [this](int item) { return Extended.Heading(item); };
        pgcPages->addTab(tabExtended, QStringLiteral("Extended"));
    }
    if (AvailableChannels.any())
        pgcPages->addTab(tabExternal, QStringLiteral("External Sensors"));
    pgcPages->addTab(tabGraphs, QStringLiteral("Analogue Graphing"));
    pgcPages->addTab(tabDigital, QStringLiteral("Digital Data"));
    pgcPages->addTab(tabComments, QStringLiteral("Log File Comments"));
    if (!AvailableChannels.any())
        tabExternal->setParent(this), tabExternal->hide();

    // 8. The graph menu.
    BuildGraphMenu();

    // 9. The request timer (the session's): a second until the settings say otherwise.
    Capture.SetInterval(1000);

    // 10. Traces free, then the stored choices.
    for (TGraphSources& g : Graphs.Graphs)
        g.A.Source = g.B.Source = FreeSource;
    LoadSettings();

    // 11. At least four parameters ticked where the ECU has them.
    {
        const TParamSet selection = DefaultSelection(Capture.Params, SupportedParams);
        for (int p = 0; p < EcuParamCount; ++p)
            if (ParamRows[p].Check)
                ParamRows[p].Check->setChecked(selection.test(p));
    }

    // 12. Graphs and comments.
    Graphs.InitialAssign(Capture.Params);
    for (int g = 0; g < GraphCount; ++g)
        UpdateGraphCaption(g);
    FillComments();

    // 13. The link's events.
    FValuesLease.Take(Link()->OnParamValues, [this](const TParamSet& received, const TParamValues& values,
                                                    const TParamRaw& raw, const TSwitchSet& present,
                                                    const TSwitchSet& on) {
        Capture.ParamValues(received, values, raw, present, on);
    });
    FTimeoutLease.Take(Link()->OnRequestTimeout, [this](const TByteArray&) { Capture.CommsError(); });

    // 14. Opening page and the throttle trigger.
    pgcPages->setCurrentWidget(tabAnalogue);
    SetupThrottleTrigger();

    // 15. Window menu and the first request one interval from now.
    FHost.Register(this);
    ReArm();
}

void TfrmDashBoard::FormDestroy()
{
    if (FDestroying)
        return;
    FDestroying = true;
    Capture.Stop();
    if (Link()) {
        FValuesLease.Release();
        FTimeoutLease.Release();
    } else {
        FValuesLease.Forget();
        FTimeoutLease.Forget();
    }
    SaveSettings();
    FHost.Unregister(this);
}

// ---------------------------------------------------------------- building

void TfrmDashBoard::BuildMenus()
{
    auto item = [this](QMenu* menu, const QString& caption, const QKeySequence& key, auto handler) {
        QAction* a = menu->addAction(caption);
        if (!key.isEmpty())
            a->setShortcut(key);
        connect(a, &QAction::triggered, this, handler);
        return a;
    };

    QMenu* logging = menuBar()->addMenu(QStringLiteral("&Logging"));
    menuLogData = item(logging, QStringLiteral("Log Data to &File"), QKeySequence(Qt::Key_Insert),
                       [this] { menuLogDataClick(); });
    menuOpenLastLog = item(logging, QStringLiteral("&Open Last Log File..."), QKeySequence(Qt::CTRL | Qt::Key_O),
                           [this] { btnOpenLastLogoldClick(); });
    menuOpenLastLog->setEnabled(false);
    logging->addSeparator();
    menuDefogLog = item(logging, QStringLiteral("&Trigger Logging on Defog Switch"),
                        QKeySequence(Qt::CTRL | Qt::Key_D), [this] { menuDefogLogClick(); });
    menuLogThrot = item(logging, QStringLiteral("Trigger Logging on Full Throttle"),
                        QKeySequence(Qt::CTRL | Qt::Key_F), [this] { menuLogThrotClick(); });
    menuDefogLog->setCheckable(true);
    menuLogThrot->setCheckable(true);
    // The triggers are the session's, whoever checks the items.
    connect(menuDefogLog, &QAction::toggled, this, [this](bool on) { Session.DefogTrigger = on; });
    connect(menuLogThrot, &QAction::toggled, this, [this](bool on) { Session.ThrottleTrigger = on; });
    logging->addSeparator();
    menuLogSelDir = item(logging, QStringLiteral("&Choose Logging Directory..."), QKeySequence(),
                         [this] { btnLogSelDirClick(); });

    QMenu* display = menuBar()->addMenu(QStringLiteral("&Display Options"));
    menuInjectorDuty = display->addAction(QStringLiteral("Convert Injector Milliseconds to Duty %"));
    menuFahrenheit = display->addAction(QStringLiteral("Convert Celsius to Fahrenheit"));
    menuConvBar = display->addAction(QStringLiteral("Convert PSI to Bar"));
    menuAFR = display->addAction(QStringLiteral("Convert Lambda to AFR"));
    for (QAction* a : {menuInjectorDuty, menuFahrenheit, menuConvBar, menuAFR}) {
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, [this, a] { menuUnitClick(a); });
    }
    display->addSeparator();
    const char* const speedCaptions[4] = {"Standard - km/h", "Convert km/h to mph",
                                          "km/h with Compensation for Speedo Converter",
                                          "Convert km/h to mph with Compensation for Speedo Converter"};
    for (int i = 0; i < 4; ++i) {
        QAction* a = display->addAction(QString::fromLatin1(speedCaptions[i]));
        a->setCheckable(true);
        a->setData(i + 1);
        connect(a, &QAction::triggered, this, [this, a] { menuVehSpdConvClick(a); });
        menuVehSpd[i] = a;
    }

    QMenu* capture = menuBar()->addMenu(QStringLiteral("&Capture Options"));
    menuPause = item(capture, QStringLiteral("&Pause Data Capture"), QKeySequence(Qt::CTRL | Qt::Key_P),
                     [this] { chkPauseClicked(menuPause); });
    menuPause->setCheckable(true);
    menuFastPoll = item(capture, QStringLiteral("Fast Poll"), QKeySequence(), [this] { menuFastPollClick(); });
    menuFastPoll->setCheckable(true);
    menuFastPoll->setVisible(Link()->SupportsFastPoll());
    menuResMinMax = item(capture, QStringLiteral("&Clear Min/Max Stats"), QKeySequence(Qt::CTRL | Qt::Key_M),
                         [this] { btnResMinMaxClick(); });
    capture->addSeparator();
    menuAnSelAll = item(capture, QStringLiteral("&Select All Analogue Parameters"),
                        QKeySequence(Qt::CTRL | Qt::Key_A), [this] { btnAnSelAllOldClick(); });
    menuAnSelNone = item(capture, QStringLiteral("&Deselect All Analogue Parameters"),
                         QKeySequence(Qt::CTRL | Qt::Key_N), [this] { btnAnSelNoneOldClick(); });
    menuDigSelAll = item(capture, QStringLiteral("Select All Digital Parameters"),
                         QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_A), [this] { btnDigSelAllOldClick(); });
    menuDigSelNone = item(capture, QStringLiteral("Deselect All Digital Parameters"),
                          QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_N), [this] { btnDigSelNoneOldClick(); });

    QMenu* rate = menuBar()->addMenu(QStringLiteral("Capture &Rate"));
    for (const TCaptureRate& r : CaptureRates) {
        QAction* a = rate->addAction(QString::fromLatin1(r.Caption));
        a->setCheckable(true);
        a->setData(r.IntervalMs);
        connect(a, &QAction::triggered, this, [this, a] { ChangeInterval(a); });
        menuRates.push_back(a);
    }

    QMenu* graphing = menuBar()->addMenu(QStringLiteral("&Graphing"));
    menuPauseGraphs = item(graphing, QStringLiteral("&Pause Graphing"), QKeySequence(Qt::CTRL | Qt::Key_G),
                           [this] { chkPauseClicked(menuPauseGraphs); });
    menuPauseGraphs->setCheckable(true);
    menuClearGraphs = item(graphing, QStringLiteral("&Clear Graphs"), QKeySequence(Qt::Key_Delete),
                           [this] { btnClearGraphClick(); });
    menuSetDataPoints = item(graphing, QStringLiteral("Set Data Points Before Scrolling Graphs..."),
                             QKeySequence(), [this] { menuSetDataPointsClick(); });
}

TDataRow TfrmDashBoard::MakeRow(QWidget* page, int y, const QString& caption, const QString& units)
{
    TDataRow row;
    row.Check = new QCheckBox(caption, page);
    row.Check->setGeometry(4, y, CheckWidth, RowPitch);
    row.MinEdit = ValueEdit(page, EditWidth);
    row.CurEdit = ValueEdit(page, EditWidth);
    row.MaxEdit = ValueEdit(page, EditWidth);
    int x = 4 + CheckWidth;
    for (QLineEdit* e : {row.MinEdit, row.CurEdit, row.MaxEdit}) {
        e->setGeometry(x, y, EditWidth, RowPitch);
        x += EditWidth;
    }
    row.UnitLabel = new QLabel(units, page);
    row.UnitLabel->setGeometry(x + 4, y, 80, RowPitch);
    return row;
}

QWidget* TfrmDashBoard::BuildValuePage(bool external)
{
    auto* rows = new QWidget;
    const QString titles[3] = {QStringLiteral("Minimum"), QStringLiteral("Current"), QStringLiteral("Maximum")};
    for (int i = 0; i < 3; ++i) {
        auto* l = new QLabel(titles[i], rows);
        l->setAlignment(Qt::AlignCenter);
        l->setGeometry(4 + CheckWidth + i * EditWidth, 2, EditWidth, HeaderHeight - 4);
    }
    int y = HeaderHeight;
    if (!external) {
        for (TEcuParam p : DisplayOrder) {
            if (!SupportedParams.test(p))
                continue;
            ParamRows[p] = MakeRow(rows, y, Units.ParamName(p), Units.ParamUnits(p));
            // The session's selection follows the box, whoever changes it.
            connect(ParamRows[p].Check, &QCheckBox::toggled, this, [this, p](bool on) { Capture.Params.set(p, on); });
            ParamRows[p].Check->setChecked(p == epEngspd);
            connect(ParamRows[p].Check, &QCheckBox::clicked, this, [this] { AnalogueCheckClick(); });
            y += RowPitch;
        }
    } else {
        for (int ch = 0; ch < SensorChannelCount; ++ch) {
            if (!AvailableChannels.test(ch))
                continue;
            const QString units = FHost.GetSensors() ? FHost.GetSensors()->GetSensorUnits(TSensorChannel(ch)) : QString();
            ChannelRows[ch] = MakeRow(rows, y, FChannelNames[ch], units);
            connect(ChannelRows[ch].Check, &QCheckBox::toggled, this,
                    [this, ch](bool on) { Capture.Channels.set(size_t(ch), on); });
            connect(ChannelRows[ch].Check, &QCheckBox::clicked, this, [this] { ExternalCheckClick(); });
            y += RowPitch;
        }
        lblSensorStatus = new QLabel(rows);
        lblSensorStatus->setGeometry(4, y + 4, CheckWidth + 3 * EditWidth + 80, RowPitch);
        y += RowPitch + 4;
    }
    rows->setFixedSize(4 + CheckWidth + 3 * EditWidth + 90, y + 4);
    return RowsPage(rows, AnalogueHelp);
}

QWidget* TfrmDashBoard::BuildDigitalPage()
{
    auto* rows = new QWidget;
    auto* h1 = new QLabel(QStringLiteral("Parameter"), rows);
    h1->setGeometry(4, 2, SwitchCheckWidth, HeaderHeight - 4);
    auto* h2 = new QLabel(QStringLiteral("Value"), rows);
    h2->setAlignment(Qt::AlignCenter);
    h2->setGeometry(4 + SwitchCheckWidth, 2, EditWidth, HeaderHeight - 4);
    int y = HeaderHeight;
    for (int s = 0; s < EcuSwitchCount; ++s) {
        if (!SupportedSwitches.test(s))
            continue;
        TSwitchRow& row = SwitchRows[s];
        row.Check = new QCheckBox(SwitchDefs[s].Name, rows);
        connect(row.Check, &QCheckBox::toggled, this, [this, s](bool on) { Capture.Switches.set(size_t(s), on); });
        row.Check->setGeometry(4, y, SwitchCheckWidth, RowPitch);
        row.Edit = ValueEdit(rows, EditWidth);
        row.Edit->setGeometry(4 + SwitchCheckWidth, y, EditWidth, RowPitch);
        y += RowPitch;
    }
    rows->setFixedSize(8 + SwitchCheckWidth + EditWidth, y + 4);
    return RowsPage(rows, DigitalHelp);
}

QWidget* TfrmDashBoard::BuildGraphPage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* top = new QHBoxLayout;
    auto* clear = new QPushButton(QStringLiteral("Clear Graphs"), page);
    connect(clear, &QPushButton::clicked, this, [this] { btnClearGraphClick(); });
    top->addWidget(clear);
    top->addStretch(1);
    layout->addLayout(top);

    FGraphArea = new QWidget(page);
    FGraphArea->installEventFilter(this);
    layout->addWidget(FGraphArea, 1);
    FGraphHeader = new QLabel(QStringLiteral("Max/Cur/Min"), FGraphArea);

    const QColor background = FHost.GetGraphBackgroundColour();
    QFont bold = font();
    bold.setBold(true);
    for (int g = 0; g < GraphCount; ++g) {
        auto* plot = new QCustomPlot(FGraphArea);
        plot->setNoAntialiasingOnDrag(true);
        plot->setNotAntialiasedElements(QCP::aeAll);
        plot->setPlottingHint(QCP::phFastPolylines, true);
        plot->setBackground(palette().color(QPalette::Window));
        plot->axisRect()->setBackground(background);
        plot->xAxis2->setVisible(true);
        plot->xAxis2->setTicks(false);
        plot->xAxis2->setTickLabels(false);
        // The second item's own scale on the right (boost in psi beside engine speed in
        // rpm), in its colour; shown on every graph, so that the four keep one width.
        plot->yAxis2->setVisible(true);
        plot->yAxis2->setTickLabels(false);
        ColourAxes({plot->yAxis2}, TraceColours[1]);
        UsePictureLabels(plot->yAxis2);
        plot->yAxis2->setSubTicks(false);
        for (QCPAxis* axis : {plot->xAxis, plot->yAxis}) {
            axis->grid()->setVisible(true);
            // Solid grid lines: dotted ones cost more to draw than the traces.
            axis->grid()->setPen(QPen(QColor(80, 80, 80), 0, Qt::SolidLine));
            axis->grid()->setZeroLinePen(QPen(QColor(130, 130, 130), 0, Qt::SolidLine));
            UsePictureLabels(axis);
            axis->setSubTicks(false);  // the grid is enough; every small tick is another line to draw
        }
        plot->xAxis->setRange(-10, 0.1);
        plot->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(plot, &QWidget::customContextMenuRequested, this, [this, g, plot](const QPoint& pos) {
            MenuPopup(g);
            GraphMenu->popup(plot->mapToGlobal(pos));
        });
        for (int t = 0; t < 2; ++t) {
            QCPGraph* series = plot->addGraph(plot->xAxis, t == 0 ? plot->yAxis : plot->yAxis2);
            series->setPen(QPen(TraceColours[t]));
            series->setLineStyle(QCPGraph::lsLine);
            series->setScatterStyle(QCPScatterStyle::ssNone);
            series->setAdaptiveSampling(true);
            Series[g][t] = series;
            for (int k = 0; k < 3; ++k) {
                QLineEdit* e = ValueEdit(FGraphArea, TraceEditWidth);
                e->setFrame(false);  // frameless: the page repaints them with every graph
                e->setFont(bold);
                TraceEdits[g][t][k] = e;
            }
        }
        Plots[g] = plot;
        // The four time grids line up: each graph keeps the widest margins of them all.
        connect(plot, &QCustomPlot::afterReplot, this, [this] { AlignGraphMargins(); });
    }
    return page;
}

bool TfrmDashBoard::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FGraphArea && event->type() == QEvent::Resize)
        Panel4Resize();
    return QMainWindow::eventFilter(watched, event);
}

void TfrmDashBoard::Panel4Resize()
{
    if (!FGraphArea)
        return;
    const int h = FGraphArea->height();
    const int columns = 2 * (TraceEditWidth + 4) + 4;
    const int w = std::max(50, FGraphArea->width() - columns);
    const int graphHeight = (h - 10) / 4;
    FGraphHeader->setGeometry(w + 4, 0, 2 * (TraceEditWidth + 4), 18);
    int top = 0;
    for (int g = 0; g < GraphCount; ++g) {
        const int gh = g == GraphCount - 1 ? graphHeight + 10 : graphHeight;
        Plots[g]->setGeometry(0, top, w, gh);
        const int editHeight = TraceEdits[g][0][0]->sizeHint().height();
        for (int t = 0; t < 2; ++t) {
            const int x = w + 4 + t * (TraceEditWidth + 4);
            int y = top + 25;
            for (int k = 0; k < 3; ++k) {
                TraceEdits[g][t][k]->setGeometry(x, y, TraceEditWidth, editHeight);
                y += editHeight + 1;
            }
        }
        top += gh;
    }
}

void TfrmDashBoard::SetupThrottleTrigger()
{
    menuLogThrot->setEnabled(SupportedParams.test(epThrotAn));
    if (!menuLogThrot->isEnabled())
        menuLogThrot->setChecked(false);
}

QString TfrmDashBoard::EcuShortName() const
{
    return EcuFileName(Link()->RomId);
}

void TfrmDashBoard::FillComments()
{
    int index = -1;
    QString description;
    if (Link()->FindEcu(index) && index >= 0)
        description = EcuIds[index].Description;
    memComments->setPlainText(CommentsFirstLine(description));
}

// ---------------------------------------------------------------- polling

void TfrmDashBoard::ReArm()
{
    if (!FDestroying)
        Capture.ReArm();
}

void TfrmDashBoard::ChangeInterval(QAction* item)
{
    SetCaptureInterval(item->data().toInt());
    if (Capture.RequestTimer().Enabled())
        Capture.RequestTimer().Restart();
}

void TfrmDashBoard::SetCaptureInterval(int ms)
{
    for (QAction* a : menuRates)
        a->setChecked(a->data().toInt() == ms);
    Capture.SetInterval(ms);
}

void TfrmDashBoard::RequestData()
{
    Capture.RequestData();
}

TParamSet TfrmDashBoard::GetAnalogueSet() const
{
    return Capture.AnalogueSet();
}

TSwitchSet TfrmDashBoard::GetDigitalSet() const
{
    return Capture.DigitalSet();
}

TSensorChannels TfrmDashBoard::GetExternalSet() const
{
    return Capture.Channels;
}

void TfrmDashBoard::EcuDataReceived(const TParamSet& received, const TParamValues& values, const TParamRaw& raw,
                                    const TSwitchSet& present, const TSwitchSet& on)
{
    Capture.ParamValues(received, values, raw, present, on);
}

void TfrmDashBoard::ShowReply(const TCaptureReply& reply)
{
    // While the ECU does not answer its rows keep what EcuLost left, the external channels
    // go on, and the graphs of its items break.
    if (!reply.EcuLost) {
        ShowAnalogueValues(reply.Received, reply.Shown);
        ShowDigitalValues(reply.Present, reply.On);
        if (tabExtended) tabExtended->ShowValues();
    }
    ShowExternalValues(ChannelValues);
    ReportSerialDevices();
    ShowLinkHealth();
    // The ECU's items get no points meanwhile; the step in the times is a gap in their lines.
    FReplyLost = reply.EcuLost;
    if (!menuPauseGraphs->isChecked())
        UpdateGraphs(reply.Received, reply.Shown);
}

QString TfrmDashBoard::RunningWork() const
{
    return Session.Logging ? QStringLiteral("Logging to %1 is running.").arg(Session.BaseName + QStringLiteral(".csv"))
                           : QString();
}

void TfrmDashBoard::ShowLinkHealth()
{
    TEcuInterface* link = Link();
    const int bad = link ? link->InvalidReplies - FInvalidAtOpen : 0;
    if (bad <= 0) {
        pnlLink->hide();
        return;
    }
    const QString text = bad == 1 ? QStringLiteral("1 bad reply") : QStringLiteral("%1 bad replies").arg(bad);
    if (pnlLink->text() != text)
        pnlLink->setText(text);
    pnlLink->show();
}

void TfrmDashBoard::EcuLost(const QDateTime& since)
{
    SetStatusText(QStringLiteral("No answer from the ECU since %1; trying again").arg(since.toString(QStringLiteral("HH:mm:ss"))),
                  QColor(255, 160, 0));
    // Nothing measured now: no current value, what was measured before stays in min and max.
    for (TDataRow& row : ParamRows)
        if (row.Check && row.CurEdit && row.Stats.Forget())
            row.CurEdit->clear();
    if (tabExtended) tabExtended->ForgetValues();
    for (int g = 0; g < GraphCount; ++g)
        for (int k = 0; k < 2; ++k)
            if (const int source = (k == 0 ? Graphs.Graphs[g].A : Graphs.Graphs[g].B).Source;
                TGraphModel::IsParamSource(source) || TGraphModel::IsExtendedSource(source))
                SetEditText(TraceEdits[g][k][1], QString());
    pnlInterval->clear();
    ShowLinkHealth();
}

void TfrmDashBoard::EcuBack()
{
    if (Session.Logging)
        LogStarted(Session.BaseName + QStringLiteral(".csv"));
    else
        ShowLogDirectory();
    FirstReply = false;
    LastReplyTick = GetTickCount();
}

void TfrmDashBoard::SetEditGreyed(QLineEdit* edit, bool greyed)
{
    SetBase(edit, greyed ? palette().color(QPalette::Dark) : palette().color(QPalette::Window));
}

void TfrmDashBoard::ShowAnalogueValues(const TParamSet& received, const TParamValues& values)
{
    const uint32_t now = GetTickCount();
    if (FirstReply) {
        FirstReply = false;
        btnResMinMaxClick();
        LastReplyTick = now;
    }
    pnlInterval->setText(QString::number(now - LastReplyTick) + QStringLiteral("ms interval"));
    LastReplyTick = now;

    for (int p = 0; p < EcuParamCount; ++p) {
        TDataRow& row = ParamRows[p];
        if (!row.Check)
            continue;
        if (received.test(p)) {
            if (row.Greyed) {
                row.Greyed = false;
                for (QLineEdit* e : {row.MinEdit, row.CurEdit, row.MaxEdit})
                    SetEditGreyed(e, false);
            }
            ShowStatValue(row.Stats, row.CurEdit, row.MinEdit, row.MaxEdit, values[p],
                          [&](double v) { return Units.FormatParam(p, v); });
        } else if (!row.Greyed) {
            row.Greyed = true;
            for (QLineEdit* e : {row.MinEdit, row.CurEdit, row.MaxEdit})
                SetEditGreyed(e, true);
        }
    }
}

void TfrmDashBoard::ShowDigitalValues(const TSwitchSet& present, const TSwitchSet& on)
{
    for (int s = 0; s < EcuSwitchCount; ++s) {
        TSwitchRow& row = SwitchRows[s];
        if (!row.Edit)
            continue;
        if (present.test(s)) {
            if (row.Greyed) {
                row.Greyed = false;
                SetEditGreyed(row.Edit, false);
            }
            SetEditText(row.Edit, on.test(s) ? SwitchDefs[s].Extra2 : SwitchDefs[s].Extra3);  // on-text, off-text
        } else if (!row.Greyed) {
            row.Greyed = true;
            SetEditGreyed(row.Edit, true);
        }
    }
}

void TfrmDashBoard::ShowExternalValues(const TSensorValues& values)
{
    if (lblSensorStatus && FHost.GetSensors()) {
        const QString status = FHost.GetSensors()->InnovateStatusText();
        if (lblSensorStatus->text() != status)
            lblSensorStatus->setText(status);
    }
    for (int ch = 0; ch < SensorChannelCount; ++ch) {
        TDataRow& row = ChannelRows[ch];
        if (!row.Check)
            continue;
        const double v = values[ch];
        if (!std::isfinite(v)) {
            // No measurement (a device that stopped sending, or warming up): said so, and
            // the statistics keep what was measured.
            if (!std::isnan(row.Stats.LastShown)) {
                row.Stats.LastShown = std::numeric_limits<double>::quiet_NaN();
                row.CurEdit->setText(QStringLiteral("no data"));
            }
            continue;
        }
        const unsigned changed = row.Stats.Update(v);
        if (!changed)
            continue;
        // The extremes get the value's own text: the current edit may still be blank when
        // the value equals the one shown before the statistics were cleared.
        const QString text = FormatFixed(v, 2);
        if (changed & TValueStats::CurChanged)
            row.CurEdit->setText(text);
        if (changed & TValueStats::MaxChanged)
            row.MaxEdit->setText(text);
        if (changed & TValueStats::MinChanged)
            row.MinEdit->setText(text);
    }
}

void TfrmDashBoard::CommsError(const TByteArray&)
{
    Capture.CommsError();
}

void TfrmDashBoard::ParamsUnticked(const TParamSet& set)
{
    for (int p = EcuParamCount - 1; p >= 0; --p)
        if (set.test(p) && ParamRows[p].Check)
            ParamRows[p].Check->setChecked(false);
    AnalogueCheckClick();
}

void TfrmDashBoard::ReportSerialDevices()
{
    TSensorHub* hub = FHost.GetSensors();
    if (!hub)
        return;
    for (const TStaleDeviceWatch::TChange& c : FStaleDevices.Update(*hub, GetExternalSet())) {
        if (c.Stopped)
            SetStatusText(c.Where + QStringLiteral(" stopped sending: its values show \"no data\" "
                                                   "and are logged as empty fields"),
                          QColor(255, 128, 0));
        else
            SetStatusText(c.Where + QStringLiteral(" is sending again"), palette().color(QPalette::Window));
    }
}

void TfrmDashBoard::btnResMinMaxClick()
{
    auto reset = [](TDataRow& row) {
        if (!row.Check)
            return;
        row.Stats.Reset();
        row.CurEdit->clear();
        row.MinEdit->clear();
        row.MaxEdit->clear();
    };
    std::for_each(ParamRows.begin(), ParamRows.end(), reset);
    std::for_each(ChannelRows.begin(), ChannelRows.end(), reset);
    if (tabExtended) tabExtended->ResetMinMax();
}

void TfrmDashBoard::btnAnSelAllOldClick()
{
    SetAllTicked(ParamRows, true);
}

void TfrmDashBoard::btnAnSelNoneOldClick()
{
    SetAllTicked(ParamRows, false);
}

void TfrmDashBoard::btnDigSelAllOldClick()
{
    SetAllTicked(SwitchRows, true);
}

void TfrmDashBoard::btnDigSelNoneOldClick()
{
    SetAllTicked(SwitchRows, false);
}

void TfrmDashBoard::chkPauseClicked(QAction* sender)
{
    // The item has already toggled its check mark (it is checkable); before the click the
    // sender was in the other state.
    QAction* other = sender == menuPause ? menuPauseGraphs : menuPause;
    const bool wasPaused = other->isChecked() || !sender->isChecked();
    const bool nowPaused = other->isChecked() || sender->isChecked();
    const uint32_t now = GetTickCount();
    if (!wasPaused && nowPaused)
        PauseStart = now;
    else if (wasPaused && !nowPaused)
        GraphOrigin += now - PauseStart;
    if (sender == menuPause)
        Capture.SetPaused(sender->isChecked());
}

void TfrmDashBoard::menuFastPollClick()
{
    Capture.SetFastPoll(menuFastPoll->isChecked());
}

// ---------------------------------------------------------------- extended parameters

void TfrmDashBoard::ExtendedSelectionChanged()
{
    const std::vector<int> ticked = tabExtended->Ticked();
    Extended.Select(ticked);
    // A trace of an item no longer ticked is freed, as for the built-in parameters.
    std::vector<int> changed;
    for (int item : Graphs.ExtendedTicked)
        if (std::find(ticked.begin(), ticked.end(), item) == ticked.end())
            Graphs.FreeCode(ExtendedSourceBase + item, &changed);
    Graphs.ExtendedTicked = ticked;
    // The units may have changed too: every caption again.
    for (int g = 0; g < GraphCount; ++g)
        UpdateGraphCaption(g);
}

void TfrmDashBoard::ExtendedItemsChanged(const QStringList& oldIds)
{
    Graphs.ExtendedOffered = Extended.OfferedItems();
    Graphs.ExtendedTicked = tabExtended->Ticked();
    for (TGraphSources& g : Graphs.Graphs)
        for (TGraphTrace* t : {&g.A, &g.B}) {
            if (!TGraphModel::IsExtendedSource(t->Source)) continue;
            const QString id = oldIds.value(t->Source - ExtendedSourceBase);
            int now = -1;
            for (int item : Graphs.ExtendedOffered)
                if (Extended.Items()[size_t(item)].Id == id) now = item;
            t->Source = now >= 0 ? ExtendedSourceBase + now : FreeSource;
            t->Clear = true;
        }
    // The graph menu lists the items anew.
    delete GraphMenu;
    GraphMenuItems.clear();
    BuildGraphMenu();
}

QString TfrmDashBoard::ExtendedContext() const
{
    const TEcuInterface* link = Link();
    const QString rom = link ? RomIdText(link->RomId) : QString();
    return TDashBoardSettings::ExtendedContext(
        Extended.Defs() ? Extended.Defs()->FileName : QString(), rom);
}

// ---------------------------------------------------------------- settings

void TfrmDashBoard::LoadSettings()
{
    TDashBoardSettings settings(TSettingsStore::Instance());
    TDashBoardSelection sel;
    sel.Analogue = Capture.Params;
    settings.LoadSelection(sel, SupportedParams, SupportedSwitches, AvailableChannels);
    for (int p = 0; p < EcuParamCount; ++p)
        if (ParamRows[p].Check)
            ParamRows[p].Check->setChecked(sel.Analogue[p]);
    for (int s = 0; s < EcuSwitchCount; ++s)
        if (SwitchRows[s].Check)
            SwitchRows[s].Check->setChecked(sel.Digital[s]);
    for (int ch = 0; ch < SensorChannelCount; ++ch)
        if (ChannelRows[ch].Check)
            ChannelRows[ch].Check->setChecked(sel.External[ch]);
    SetCaptureInterval(settings.LoadCaptureInterval());
    DataPoints = settings.LoadDataPoints();
    if (!FHost.IsDemoMode()) {
        bool defog = false, throttle = false;
        settings.LoadTriggers(defog, throttle);
        menuDefogLog->setChecked(defog);
        menuLogThrot->setChecked(throttle && !defog);  // the two triggers exclude each other
    }
    settings.LoadGraphs(Graphs);
    if (tabExtended) {
        // The choices made last time with this file and ECU.
        const TExtendedChoice choice = settings.LoadExtended(ExtendedContext());
        for (size_t r = 0; r < tabExtended->Rows().size(); ++r) {
            const TExtendedPage::TRow& row = tabExtended->Rows()[r];
            const QString& id = Extended.Items()[size_t(row.Item)].Id;
            if (choice.Units.contains(id) &&
                choice.Units.value(id) != Extended.Items()[size_t(row.Item)].Conversion)
                tabExtended->ChooseUnits(int(r), choice.Units.value(id));
            row.Check->setChecked(choice.Selected.contains(id));
        }
        for (int g = 0; g < GraphCount; ++g)
            for (int t = 0; t < 2; ++t) {
                const TExtendedPage::TRow* row = nullptr;
                for (const TExtendedPage::TRow& r : tabExtended->Rows())
                    if (Extended.Items()[size_t(r.Item)].Id == choice.Graphs[size_t(g)][size_t(t)])
                        row = &r;
                if (row && row->Check->isChecked())
                    (t == 0 ? Graphs.Graphs[g].A : Graphs.Graphs[g].B).Source =
                        ExtendedSourceBase + row->Item;
            }
    }
    settings.LoadUnits(Units);
    menuInjectorDuty->setChecked(Units.InjDuty);
    menuFahrenheit->setChecked(Units.Temp);
    menuConvBar->setChecked(Units.Pressure);
    menuAFR->setChecked(Units.Oxygen);
    for (QAction* a : menuVehSpd)
        a->setChecked(a->data().toInt() == Units.Speed);
    UnitsChanged(TDisplayUnits::InjDutyParams() | TDisplayUnits::TempParams() | TDisplayUnits::PressureParams() |
                 TDisplayUnits::OxygenParams() | TDisplayUnits::SpeedParams());
}

void TfrmDashBoard::SaveSettings()
{
    TDashBoardSettings settings(TSettingsStore::Instance());
    TDashBoardSelection sel;
    // The ticks only: what a trigger adds to the request is not the user's choice.
    sel.Analogue = Capture.Params;
    sel.Digital = Capture.Switches;
    sel.External = Capture.Channels;
    settings.SaveSelection(sel, SupportedParams, SupportedSwitches, AvailableChannels);
    settings.SaveCaptureInterval(Capture.Interval());
    settings.SaveDataPoints(DataPoints);
    if (!FHost.IsDemoMode())
        settings.SaveTriggers(menuDefogLog->isChecked(), menuLogThrot->isChecked());
    settings.SaveGraphs(Graphs);
    if (tabExtended) {
        TExtendedChoice choice;
        for (const TExtendedPage::TRow& row : tabExtended->Rows()) {
            const TExtendedItem& it = Extended.Items()[size_t(row.Item)];
            if (row.Check->isChecked()) choice.Selected << it.Id;
            if (it.Conversion != 0) choice.Units.insert(it.Id, it.Conversion);
        }
        for (int g = 0; g < GraphCount; ++g)
            for (int t = 0; t < 2; ++t)
                if (const int source = (t == 0 ? Graphs.Graphs[g].A : Graphs.Graphs[g].B).Source;
                    TGraphModel::IsExtendedSource(source))
                    choice.Graphs[size_t(g)][size_t(t)] =
                        Extended.Items()[size_t(source - ExtendedSourceBase)].Id;
        settings.SaveExtended(ExtendedContext(), choice);
    }
    settings.SaveUnits(Units);
}

// ---------------------------------------------------------------- logging

void TfrmDashBoard::SetStatusText(const QString& text, const QColor& colour)
{
    pnlStatus->SetText(text, colour);
}

void TfrmDashBoard::ShowLogDirectory()
{
    const QString dir = FHost.GetLoggingDirectory();
    SetStatusText(QStringLiteral("Logging Directory is ") + dir, palette().color(QPalette::Window));
}

void TfrmDashBoard::menuLogDataClick()
{
    TriggerStartFailed = false;
    menuDefogLog->setChecked(false);
    menuLogThrot->setChecked(false);
    if (menuLogData->text() != QStringLiteral("Stop &Logging"))
        StartLogging();
    else
        StopLogging();
}

bool TfrmDashBoard::StartLogging()
{
    return Session.Start(GetAnalogueSet(), GetDigitalSet(), GetExternalSet());
}

void TfrmDashBoard::StopLogging()
{
    Session.Stop();
}

void TfrmDashBoard::LogStarted(const QString& fileName)
{
    SetStatusText(QStringLiteral("Logging to ") + fileName, QColor(0, 255, 0));
    menuLogData->setText(QStringLiteral("Stop &Logging"));
}

void TfrmDashBoard::LogStopped(const QString& lastLogName)
{
    menuLogData->setText(QStringLiteral("&Log Data to File"));
    ShowLogDirectory();
    menuOpenLastLog->setEnabled(true);
    FHost.AddRecent(lastLogName);
}

void TfrmDashBoard::CaptureMessage(TDialogKind kind, const QString& text)
{
    // No modal message inside the link's callback: it would run the event loop under the
    // reply handler. It comes up once the handler has returned.
    if (Capture.InHandler()) {
        QTimer::singleShot(0, this, [this, kind, text] { CaptureMessage(kind, text); });
        return;
    }
    if (FDestroying)
        return;
    // While the message is up the event loop runs: a fast-poll stream would go on
    // delivering replies and its watchdog could time out. The stream ends first, capture is
    // held, and it starts again afterwards.
    TEcuInterface* link = Link();
    if (link && link->FastPolling())
        link->StopFastPoll();
    Capture.Hold();
    FHost.GetDialogs().Message(kind, text, TMessageButtons::Ok);
    Capture.Release();
    ReArm();
}

void TfrmDashBoard::menuDefogLogClick()
{
    // The item toggled itself; the two triggers exclude each other.
    if (menuDefogLog->isChecked())
        menuLogThrot->setChecked(false);
}

void TfrmDashBoard::menuLogThrotClick()
{
    if (menuLogThrot->isChecked())
        menuDefogLog->setChecked(false);
}

void TfrmDashBoard::btnLogSelDirClick()
{
    const QString start = FHost.GetLoggingDirectory();
    const std::optional<QString> dir = FHost.GetDialogs().ChooseFolder(QStringLiteral("Choose Logging Directory"), start);
    if (!dir)
        return;
    FHost.PutLoggingDirectory(*dir);
    if (!Logging)
        ShowLogDirectory();
}

void TfrmDashBoard::btnOpenLastLogoldClick()
{
    if (LastLogName.isEmpty())
        return;
    FHost.OpenLog(LastLogName);
    FHost.AddRecent(LastLogName);
}

// ---------------------------------------------------------------- units

void TfrmDashBoard::menuUnitClick(QAction* item)
{
    struct TUnitItem {
        QAction* Item;
        bool TDisplayUnits::*Option;
        TParamSet (*Params)();
    };
    const TUnitItem items[] = {{menuInjectorDuty, &TDisplayUnits::InjDuty, &TDisplayUnits::InjDutyParams},
                               {menuFahrenheit, &TDisplayUnits::Temp, &TDisplayUnits::TempParams},
                               {menuConvBar, &TDisplayUnits::Pressure, &TDisplayUnits::PressureParams},
                               {menuAFR, &TDisplayUnits::Oxygen, &TDisplayUnits::OxygenParams}};
    for (const TUnitItem& u : items)
        if (u.Item == item) {
            Units.*u.Option = item->isChecked();
            UnitsChanged(u.Params());
        }
}

void TfrmDashBoard::menuVehSpdConvClick(QAction* item)
{
    for (QAction* a : menuVehSpd)
        a->setChecked(a == item);
    Units.Speed = TSpeedUnit(item->data().toInt());
    UnitsChanged(TDisplayUnits::SpeedParams());
}

void TfrmDashBoard::UnitsChanged(const TParamSet& set)
{
    auto inSet = [&set](int source) { return TGraphModel::IsParamSource(source) && set.test(source); };
    for (int g = 0; g < GraphCount; ++g)
        if (inSet(Graphs.Graphs[g].A.Source) || inSet(Graphs.Graphs[g].B.Source))
            UpdateGraphCaption(g);
    for (int p = 0; p < EcuParamCount; ++p) {
        if (!set.test(p) || !ParamRows[p].Check)
            continue;
        ParamRows[p].UnitLabel->setText(Units.ParamUnits(p));
        ParamRows[p].Check->setText(Units.ParamName(p));
        for (QAction* a : GraphMenuItems)
            if (a->data().toInt() == p)
                a->setText(Units.ParamName(p));
    }
}

// ---------------------------------------------------------------- graphs

void TfrmDashBoard::BuildGraphMenu()
{
    // A column of 16 items at most: a grid of buttons inside the menu, each bound to its item.
    GraphMenu = new QMenu(this);
    auto* grid = new QWidget(GraphMenu);
    auto* layout = new QGridLayout(grid);
    layout->setSpacing(0);
    layout->setContentsMargins(2, 2, 2, 2);
    const std::vector<int> codes = Graphs.MenuCodes();
    int column = -1, row = 0;
    for (size_t i = 0; i < codes.size(); ++i) {
        const int code = codes[i];
        const int number = int(i) + 1;
        if (number == 1 || TGraphModel::MenuColumnBreak(number)) {
            ++column;
            row = 0;
        }
        const QString caption = TGraphModel::IsExtendedSource(code)
                                    ? Extended.Items()[size_t(code - ExtendedSourceBase)].Name
                                : code < ChannelSourceBase
                                    ? Units.ParamName(code)
                                    : FChannelNames[code - ChannelSourceBase];
        auto* a = new QAction(caption, GraphMenu);
        a->setCheckable(true);
        a->setData(code);
        connect(a, &QAction::triggered, this, [this, a] {
            GraphMenu->close();
            GraphMenuItemClick(FMenuGraph, a);
        });
        auto* button = new QToolButton(grid);
        button->setDefaultAction(a);
        button->setAutoRaise(true);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The checked items are the graph's traces: make them stand out from a mere hover.
        button->setStyleSheet(QStringLiteral("QToolButton:checked { font-weight: bold; "
                                             "background: palette(highlight); color: palette(highlighted-text); }"));
        layout->addWidget(button, row++, column);
        GraphMenuItems.push_back(a);
    }
    auto* holder = new QWidgetAction(GraphMenu);
    holder->setDefaultWidget(grid);
    GraphMenu->addAction(holder);
}

void TfrmDashBoard::MenuPopup(int graph)
{
    FMenuGraph = graph;
    const TParamSet analogue = GetAnalogueSet();
    for (QAction* a : GraphMenuItems) {
        const int code = a->data().toInt();
        a->setChecked(Graphs.MenuItemChecked(graph, code));
        a->setEnabled(Graphs.MenuItemEnabled(code, analogue));
    }
}

void TfrmDashBoard::GraphMenuItemClick(int graph, QAction* item)
{
    Graphs.MenuItemClick(graph, item->data().toInt());
    for (QAction* a : GraphMenuItems)
        a->setChecked(Graphs.MenuItemChecked(graph, a->data().toInt()));
    UpdateGraphCaption(graph);
}

void TfrmDashBoard::UpdateGraphCaption(int graph)
{
    auto channelName = [this](int ch) { return FChannelNames[ch]; };
    auto channelUnits = [this](int ch) {
        return FHost.GetSensors() ? FHost.GetSensors()->GetSensorUnits(TSensorChannel(ch)) : QString();
    };
    const QString title = Graphs.Caption(graph, Units, channelName, channelUnits);
    QCustomPlot* plot = Plots[graph];
    plot->xAxis2->setLabel(title);
    plot->xAxis2->setLabelColor(palette().color(QPalette::WindowText));
    const TGraphSources& g = Graphs.Graphs[graph];
    const QColor shadow = palette().color(QPalette::Dark);
    for (int t = 0; t < 2; ++t) {
        const bool used = !(t == 0 ? g.A : g.B).IsFree();
        const QColor colour = !used ? shadow : t == 0 ? QColor(175, 255, 175) : QColor(255, 175, 175);
        for (QLineEdit* e : TraceEdits[graph][t]) {
            SetBase(e, colour);
            // A freed trace's figures belong to an item no longer shown.
            if (!used) SetEditText(e, QString());
        }
        if (!used) Series[graph][t]->data()->clear();
    }
    // The right-hand axis is the second item's: without one it is a plain frame line.
    plot->yAxis2->setTickLabels(!g.B.IsFree());
    plot->yAxis2->setTicks(!g.B.IsFree());
    ColourAxes({plot->yAxis2}, g.B.IsFree() ? plot->yAxis->basePen().color() : TraceColours[1]);
    plot->replot(QCustomPlot::rpQueuedReplot);
}

QString TfrmDashBoard::GraphTitle(int graph) const
{
    return Plots[graph]->xAxis2->label();
}

void TfrmDashBoard::UpdateGraphs(const TParamSet& received, const TParamValues& values)
{
    const double t = double(GetTickCount() - GraphOrigin) / 1000.0;
    for (int g = 0; g < GraphCount; ++g) {
        for (int k = 0; k < 2; ++k) {
            TGraphTrace& trace = k == 0 ? Graphs.Graphs[g].A : Graphs.Graphs[g].B;
            QCPGraph* series = Series[g][k];
            if (trace.Clear) {
                trace.Clear = false;
                series->data()->clear();
            }
            const int source = trace.Source;
            double value = 0;
            QString texts[3];  // maximum, current, minimum
            bool valid = false;
            if (TGraphModel::IsParamSource(source)) {
                if (received.test(source)) {
                    valid = true;
                    value = values[source];
                    const TValueStats& stats = ParamRows[source].Stats;
                    texts[0] = Units.FormatParam(source, stats.MaxValue);
                    texts[1] = std::isfinite(value) ? Units.FormatParam(source, value) : QString();
                    texts[2] = Units.FormatParam(source, stats.MinValue);
                }
            } else if (TGraphModel::IsExtendedSource(source)) {
                // No value is a gap in the line; the lost ECU's rows add no point at all.
                const TExtendedPage::TRow* row =
                    tabExtended ? tabExtended->RowOf(source - ExtendedSourceBase) : nullptr;
                if (row && row->Check->isChecked() && !FReplyLost) {
                    valid = true;
                    value = Extended.Values()[size_t(source - ExtendedSourceBase)];
                    texts[0] = row->MaxEdit->text();
                    texts[1] = row->CurEdit->text();
                    texts[2] = row->MinEdit->text();
                }
            } else if (TGraphModel::IsChannelSource(source)) {
                const int ch = source - ChannelSourceBase;
                if (AvailableChannels.test(ch) && ChannelRows[ch].Check) {
                    valid = true;
                    value = ChannelValues[ch];
                    texts[0] = ChannelRows[ch].MaxEdit->text();
                    texts[1] = ChannelRows[ch].CurEdit->text();
                    texts[2] = ChannelRows[ch].MinEdit->text();
                }
            }
            if (!valid)
                continue;
            auto data = series->data();
            if (!data->isEmpty()) {
                // Replies that stopped for a while (the ECU lost) leave a gap, not a slope.
                const double last = (data->constEnd() - 1)->key;
                if (IsLogGap((t - last) * 1000, UsualGraphStep(*data)))
                    data->add(
                        QCPGraphData((last + t) / 2, std::numeric_limits<double>::quiet_NaN()));
            }
            data->add(QCPGraphData(t, value));
            // One at a time from the front (cheap there), so that points sharing a time
            // still count singly.
            while (data->size() > DataPoints)
                data->remove(data->constBegin()->key);
            for (int e = 0; e < 3; ++e)
                SetEditText(TraceEdits[g][k][e], texts[e]);
        }
        Plots[g]->xAxis->setRangeUpper(t + 0.1);
    }
    // One time span for all four graphs: the last ten seconds at least, and every kept point.
    std::vector<double> oldest;
    for (const auto& graph : Series)
        for (QCPGraph* series : graph)
            if (!series->data()->isEmpty())
                oldest.push_back(series->data()->constBegin()->key);
    const double lower = TimeAxisMinimum(t, oldest);
    for (QCustomPlot* plot : Plots) {
        plot->xAxis->setRangeLower(lower);
        // Each trace on its own value axis, with room above and below its extremes.
        QCPRange range;
        if (FitValueRange({plot->graph(0)}, range)) plot->yAxis->setRange(range);
        if (FitValueRange({plot->graph(1)}, range)) plot->yAxis2->setRange(range);
        // Painting waits for the event loop; several replies between two paints cost one paint.
        plot->replot(QCustomPlot::rpQueuedReplot);
    }
}

void TfrmDashBoard::AlignGraphMargins()
{
    int left = 0, right = 0;
    for (QCustomPlot* plot : Plots) {
        left = std::max(left, plot->axisRect()->margins().left());
        right = std::max(right, plot->axisRect()->margins().right());
    }
    for (QCustomPlot* plot : Plots) {
        const QMargins m = plot->axisRect()->minimumMargins();
        if (m.left() == left && m.right() == right) continue;
        plot->axisRect()->setMinimumMargins(QMargins(left, m.top(), right, m.bottom()));
        plot->replot(QCustomPlot::rpQueuedReplot);
    }
}

void TfrmDashBoard::btnClearGraphClick()
{
    GraphOrigin = PauseStart = GetTickCount();
    for (auto& graph : Series)
        for (QCPGraph* series : graph)
            series->data()->clear();
    for (QCustomPlot* plot : Plots)
        plot->replot(QCustomPlot::rpQueuedReplot);
}

void TfrmDashBoard::menuSetDataPointsClick()
{
    const std::optional<QString> text = FHost.GetDialogs().InputBox(QStringLiteral("Graph Data Points before Scrolling"),
                                                           QStringLiteral("Enter number of data points:"),
                                                           QString::number(DataPoints));
    if (!text)
        return;
    bool ok = false;
    const int value = text->trimmed().toInt(&ok);
    // A series must keep at least one point, or every reply would empty it again.
    if (!ok || value < 1) {
        FHost.GetDialogs().Error(QStringLiteral("Invalid value entered"));
        return;
    }
    DataPoints = value;
}

void TfrmDashBoard::AnalogueCheckClick()
{
    for (int p = 0; p < EcuParamCount; ++p) {
        if (!ParamRows[p].Check || ParamRows[p].Check->isChecked())
            continue;
        std::vector<int> changed;
        Graphs.FreeParam(p, &changed);
        for (int g : changed)
            UpdateGraphCaption(g);
    }
}

void TfrmDashBoard::ExternalCheckClick()
{
    for (int ch = 0; ch < SensorChannelCount; ++ch) {
        if (!ChannelRows[ch].Check || ChannelRows[ch].Check->isChecked())
            continue;
        std::vector<int> changed;
        Graphs.FreeChannel(ch, &changed);
        for (int g : changed)
            UpdateGraphCaption(g);
    }
}
