#include "IgaForm.h"

#include "ChartAxes.h"
#include "ChartPicture.h"
#include "DynoFiles.h"
#include "DynoPresets.h"
#include "DynoReport.h"
#include "EcuInterface.h"
#include "NumEdit.h"
#include "NumFormat.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

const QString Caption = QStringLiteral("Acceleration & Power Testing");
const QString DdfFilter = QStringLiteral("Dyno Data File|*.DDF");
// Current run red; comparison rows aqua, yellow and lime.
const std::array<QColor, 4> RunColours{QColor(255, 0, 0), QColor(0, 255, 255), QColor(255, 255, 0),
                                       QColor(0, 255, 0)};

// Each run's torque, dashed, in a colour of its own beside its power: magenta by red,
// blue by aqua, orange by yellow, green by lime.
const std::array<QColor, 4> TorqueColours{QColor(255, 0, 255), QColor(40, 110, 255),
                                          QColor(255, 140, 0), QColor(0, 150, 0)};

QFont BigBold(QWidget* w, int points)
{
    QFont f = w->font();
    f.setPointSize(points);
    f.setBold(true);
    return f;
}

// Grid step and decimals of an axis, with "." whatever the locale.
class TFixedDecimalsTicker : public QCPAxisTickerFixed {
  public:
    TFixedDecimalsTicker(double step, int decimals) : FDecimals(decimals)
    {
        setTickStep(step);
        setScaleStrategy(ssMultiples); // a wide range gets multiples of the step
    }

  protected:
    QString getTickLabel(double tick, const QLocale&, QChar, int) override
    {
        return FormatFixed(std::fabs(tick) < 1e-12 ? 0 : tick, FDecimals);
    }

  private:
    int FDecimals;
};

void SetAxis(QCPAxis* axis, double step, int decimals, const QString& label)
{
    axis->setTicker(QSharedPointer<QCPAxisTicker>(new TFixedDecimalsTicker(step, decimals)));
    axis->setLabel(label);
}

} // namespace

// ---------------------------------------------------------------------------------------
// Creation

TfrmIGA::TfrmIGA(TToolWindowHost host, QWidget* parent)
    : QWidget(parent, Qt::Window), FHost(std::move(host))
{
    setWindowTitle(Caption);
    resize(1000, 720);
    pgcTabs = new QTabWidget(this);
    pgcTabs->addTab(BuildSetupTab(), QStringLiteral("Setup && Data Capture"));
    pgcTabs->addTab(BuildGraphTab(), QStringLiteral("Data Analysis Graphing"));
    pgcTabs->addTab(BuildReportTab(), QStringLiteral("Performance Report"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(pgcTabs);

    // 1.-2. The preset boxes, each item carrying its table row (-1 for the custom entry).
    {
        QScopedValueRollback<bool> guard(FUpdating, true);
        for (size_t i = 0; i < GearSets.size(); ++i)
            cmbGearset->addItem(QLatin1String(GearSets[i].Name), int(i));
        cmbGearset->addItem(QStringLiteral("Custom Gearing"), -1);
        cmbGearset->setCurrentIndex(0);
        ApplyPresetChoice(sgGearbox);
        for (size_t i = 0; i < TyreSizes.size(); ++i)
            cmbTyre->addItem(TyreSizeText(int(i)), int(i));
        cmbTyre->addItem(QStringLiteral("Custom Tyre Size"), -1);
        cmbTyre->setCurrentIndex(1);
        for (size_t i = 0; i < RevLimits.size(); ++i)
            cmbRevLimit->addItem(QString::number(RevLimits[i].RPM) + QStringLiteral(" - ") +
                                     QLatin1String(RevLimits[i].Name),
                                 int(i));
        cmbRevLimit->addItem(QStringLiteral("Custom Rev Limit"), -1);
        cmbRevLimit->setCurrentIndex(0);
        for (size_t i = 0; i < Vehicles.size(); ++i)
            cmbVehicle->addItem(QLatin1String(Vehicles[i].Name), int(i));
        cmbVehicle->addItem(QStringLiteral("Custom Vehicle Spec."), -1);
        cmbVehicle->setCurrentIndex(0);
    }
    // 3.
    for (TSlot& s : FSlots)
        s.Run->SampleCount = 0;

    // 4. The defaults.
    TRunData& r = *FRun;
    SetDefaultSetup(r);
    r.Comment.Assign(QString());
    r.AtmPressure = NotMeasured;
    r.AIT = NotMeasured;
    r.SampleCount = 0;

    // The test reports; the window shows.
    TDynoTestSession::THooks& h = FSession.Hooks;
    h.Status = [this](const QString& text) { SetStatus(text); };
    h.Beep = [this] { FHost.GetSounds().Beep(); };
    h.AmbientRead = [this] {
        // Showing the run puts its comment back into the box: keep what was typed since.
        FRun->Comment.Assign(
            memoComment->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n")));
        ShowRunData(*FRun);
    };
    h.Revs = [this](int rpm) { pnlRPM->setText(QString::number(rpm) + QStringLiteral(" RPM")); };
    h.RecordingStarted = [this] {
        // A new trace belongs to no file yet: its report and caption must not carry the
        // name of the run it replaces.
        FFileName.clear();
        UpdateCaption();
        UpdateTestControls();
    };
    h.Complete = [this] { TestComplete(); };
    // Only while the window is visible: hiding it ends the test after the reply in flight.
    h.MayGoOn = [this] { return isVisible(); };

    // 5.
    UpdateTestControls();
    ShowRunData(r);
    CalcRunData(r, FCalc, SmoothingPercent());
    RedrawAnalysis();
}

TfrmIGA::~TfrmIGA()
{
    FSession.Release();
}

TNumEdit* TfrmIGA::NumEdit(double lo, double hi, int maxLength)
{
    auto* e = new TNumEdit(lo, hi);
    e->SetSounds(&FHost.GetSounds());
    if (maxLength > 0) e->setMaxLength(maxLength);
    e->setFixedWidth(70);
    return e;
}

QComboBox* TfrmIGA::ChoiceGroup(QVBoxLayout* into, const QString& caption, TSetupGroup group,
                                std::initializer_list<std::pair<QString, TNumEdit*>> rows,
                                void (TfrmIGA::*changed)())
{
    auto* box = new QGroupBox(caption);
    auto* form = new QFormLayout(box);
    auto* choice = new QComboBox(box);
    form->addRow(choice);
    FPresets[group].Box = choice;
    for (const auto& [label, edit] : rows) {
        form->addRow(label, edit);
        FPresets[group].Edits.push_back(edit);
        connect(edit, &TNumEdit::ValueAccepted, this, changed);
    }
    connect(choice, &QComboBox::activated, this, [this, group, changed] {
        ApplyPresetChoice(group);
        (this->*changed)();
    });
    into->addWidget(box);
    return choice;
}

QWidget* TfrmIGA::BuildSetupTab()
{
    auto* page = new QWidget;
    auto* columns = new QHBoxLayout(page);
    auto* left = new QVBoxLayout;
    columns->addLayout(left, 0);

    // Gearbox
    auto* gearbox = new QGroupBox(QStringLiteral("Gearbox"), page);
    auto* gg = new QGridLayout(gearbox);
    cmbGearset = new QComboBox(gearbox);
    gg->addWidget(cmbGearset, 0, 0, 1, 4);
    static const char* const labels[6] = {"1st", "2nd", "3rd", "4th", "5th", "6th"};
    for (int i = 0; i < 6; ++i) {
        neGear[i] = NumEdit(i < 5 ? 0.2 : 0, 10, 5);
        neGear[i]->setObjectName(QStringLiteral("neGear%1").arg(i + 1));
        gg->addWidget(new QLabel(QLatin1String(labels[i]), gearbox), 1 + i % 3, (i / 3) * 2);
        gg->addWidget(neGear[i], 1 + i % 3, (i / 3) * 2 + 1);
        connect(neGear[i], &TNumEdit::ValueAccepted, this, &TfrmIGA::GearingChanged);
    }
    neFinalDrive = NumEdit(1, 10, 5);
    gg->addWidget(new QLabel(QStringLiteral("Final Drive"), gearbox), 4, 0);
    gg->addWidget(neFinalDrive, 4, 1);
    connect(neFinalDrive, &TNumEdit::ValueAccepted, this, &TfrmIGA::GearingChanged);
    FPresets[sgGearbox].Box = cmbGearset;
    FPresets[sgGearbox].Edits.assign(neGear.begin(), neGear.end());
    FPresets[sgGearbox].Edits.push_back(neFinalDrive);
    connect(cmbGearset, &QComboBox::activated, this, [this] {
        ApplyPresetChoice(sgGearbox);
        GearingChanged();
    });
    left->addWidget(gearbox);

    cmbTyre = ChoiceGroup(left, QStringLiteral("Wheels && Tyres"), sgTyre,
                          {{QStringLiteral("Tyre Width"), neTyreWidth = NumEdit(100, 500)},
                           {QStringLiteral("Tyre Profile"), neTyreProfile = NumEdit(10, 100)},
                           {QStringLiteral("Wheel Diameter"), neWheelDiameter = NumEdit(10, 25)}},
                          &TfrmIGA::WheelorTyreChanged);
    cmbRevLimit =
        ChoiceGroup(left, QStringLiteral("Engine Rev Limit"), sgRevLimit,
                    {{QStringLiteral("Custom Rev Limit"), neRevLimit = NumEdit(5000, 15000)}},
                    &TfrmIGA::RevLimitChange);
    cmbVehicle = ChoiceGroup(left, QStringLiteral("Vehicle"), sgVehicle,
                             {{QStringLiteral("Mass (kg)"), neMass = NumEdit(100, 10000)},
                              {QStringLiteral("Drag Cd"), neCD = NumEdit(0.1, 1)},
                              {QStringLiteral("Frontal Area sqm"), neFrontalArea = NumEdit(1, 5)}},
                             &TfrmIGA::MassOrDragChanged);

    // Test gear
    auto* testGear = new QGroupBox(QStringLiteral("Test Gear"), page);
    auto* tg = new QFormLayout(testGear);
    cmbTestGear = new QComboBox(testGear);
    tg->addRow(QStringLiteral("Gear"), cmbTestGear);
    connect(cmbTestGear, &QComboBox::activated, this, &TfrmIGA::cmbTestGearChange);
    left->addWidget(testGear);
    left->addStretch(1);

    // The right-hand side: ambient values, revs, status, the test and the files.
    auto* right = new QVBoxLayout;
    columns->addLayout(right, 1);
    auto* ambient = new QGroupBox(QStringLiteral("Ambient Conditions"), page);
    auto* al = new QVBoxLayout(ambient);
    pnlAtmPressure = new QLabel(QStringLiteral("-----"), ambient);
    pnlIntakeTemp = new QLabel(QStringLiteral("-----"), ambient);
    for (QLabel* l : {pnlAtmPressure, pnlIntakeTemp}) {
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
        l->setAlignment(Qt::AlignCenter);
        al->addWidget(l);
    }
    right->addWidget(ambient);

    pnlRPM = new QLabel(QStringLiteral("RPM"), page);
    pnlStatus = new QLabel(QStringLiteral("Status"), page);
    pnlRPM->setFont(BigBold(pnlRPM, 22));
    pnlStatus->setFont(BigBold(pnlStatus, 16));
    pnlStatus->setWordWrap(true); // room for the gear warning
    for (QLabel* l : {pnlRPM, pnlStatus}) {
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
        l->setAlignment(Qt::AlignCenter);
        l->setMinimumHeight(64);
        right->addWidget(l);
    }

    auto* test = new QHBoxLayout;
    btnStartTest = new QPushButton(QStringLiteral("Start Test"), page);
    btnStartTest->setFont(BigBold(btnStartTest, 16));
    btnStartTest->setDefault(true);
    btnStartTest->setMinimumHeight(48);
    lblTestLamp = new QLabel(page);
    lblTestLamp->setFixedSize(24, 24);
    test->addWidget(btnStartTest, 1);
    test->addWidget(lblTestLamp);
    right->addLayout(test);
    chkStreamRpm = new QCheckBox(QStringLiteral("Stream engine speed"), page);
    chkStreamRpm->setToolTip(QStringLiteral(
        "One request, then the ECU sends engine speed back to back: about three times the "
        "samples per second"));
    right->addWidget(chkStreamRpm);
    connect(btnStartTest, &QPushButton::clicked, this, &TfrmIGA::btnStartTestClick);
    connect(chkStreamRpm, &QCheckBox::clicked, this, [this](bool on) { FStreamChosen = on; });

    auto* files = new QGridLayout;
    btnSaveDataFile = new QPushButton(QStringLiteral("Save Current Data..."), page);
    btnOpenDataFile = new QPushButton(QStringLiteral("Open Data File..."), page);
    btnExportSave = new QPushButton(QStringLiteral("Export Data as CSV File..."), page);
    files->addWidget(btnSaveDataFile, 0, 0);
    files->addWidget(btnOpenDataFile, 0, 1);
    btnSaveSheet = new QPushButton(QStringLiteral("Save Dyno Sheet..."), page);
    btnSaveSheet->setToolTip(
        QStringLiteral("The graph with the runs' figures beside it, as PNG or PDF"));
    files->addWidget(btnExportSave, 1, 0);
    files->addWidget(btnSaveSheet, 1, 1);
    connect(btnSaveSheet, &QPushButton::clicked, this, &TfrmIGA::btnSaveSheetClick);
    right->addLayout(files);
    connect(btnSaveDataFile, &QPushButton::clicked, this, &TfrmIGA::btnSaveDataFileClick);
    connect(btnOpenDataFile, &QPushButton::clicked, this, &TfrmIGA::btnOpenDataFileClick);
    connect(btnExportSave, &QPushButton::clicked, this, &TfrmIGA::btnExportSaveClick);

    auto* comment = new QGroupBox(QStringLiteral("Comment"), page);
    auto* cl = new QVBoxLayout(comment);
    memoComment = new QPlainTextEdit(comment);
    cl->addWidget(memoComment);
    right->addWidget(comment, 1);
    // At most 255 characters as stored (a line break is CR LF there).
    connect(memoComment, &QPlainTextEdit::textChanged, this, [this] {
        const QString stored =
            memoComment->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        if (stored.size() <= MaxCommentLength) return;
        QString cut = stored.left(MaxCommentLength);
        if (cut.endsWith(QLatin1Char('\r'))) cut.chop(1);
        const QSignalBlocker block(memoComment);
        memoComment->setPlainText(cut.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        memoComment->moveCursor(QTextCursor::End);
    });
    return page;
}

QWidget* TfrmIGA::BuildGraphTab()
{
    auto* page = new QWidget;
    auto* columns = new QHBoxLayout(page);
    auto* main = new QVBoxLayout;
    columns->addLayout(main, 1);
    chart = new TDynoChart(page);
    chart->setMinimumSize(400, 300);
    main->addWidget(chart, 1);

    auto* bottom = new QHBoxLayout;
    auto* compare = new QGroupBox(QStringLiteral("Comparison Files"), page);
    auto* cg = new QGridLayout(compare);
    for (int i = 0; i < 3; ++i) {
        auto* key = new QLabel(compare);
        key->setFixedSize(18, 18);
        key->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid black;")
                               .arg(RunColours[i + 1].name()));
        btnOpenCompare[i] = new QPushButton(QStringLiteral("Open File..."), compare);
        chkShowCompare[i] = new QCheckBox(QStringLiteral("Show"), compare);
        cg->addWidget(key, i, 0);
        cg->addWidget(btnOpenCompare[i], i, 1);
        cg->addWidget(chkShowCompare[i], i, 2);
        cg->setColumnStretch(2, 1);
        connect(btnOpenCompare[i], &QPushButton::clicked, this,
                [this, i] { btnOpenCompareFile(i); });
        connect(chkShowCompare[i], &QCheckBox::clicked, this, [this] { RedrawAnalysis(); });
    }
    bottom->addWidget(compare, 1);
    auto* extra = new QVBoxLayout;
    chkGraphsStats = new QCheckBox(QStringLiteral("Show Graph Statistics"), page);
    chkGraphsStats->setChecked(true);
    connect(chkGraphsStats, &QCheckBox::clicked, this, [this] { RedrawAnalysis(); });
    extra->addWidget(chkGraphsStats);
    auto* corr = new QFormLayout;
    cmbCorrection = new QComboBox(page);
    cmbCorrection->addItems({QStringLiteral("None"), QStringLiteral("Measured air density"),
                             QStringLiteral("SAE J1349")});
    cmbCorrection->setToolTip(QStringLiteral(
        "None: air density 1 and power as measured. Measured air density: from the run's "
        "pressure and intake temperature. SAE J1349: corrected to 99 kPa dry air at 25 C."));
    corr->addRow(QStringLiteral("Correction"), cmbCorrection);
    extra->addLayout(corr);
    extra->addStretch(1);
    bottom->addLayout(extra);
    main->addLayout(bottom);
    connect(cmbCorrection, &QComboBox::activated, this, [this] { SmoothingChange(); });

    auto* side = new QVBoxLayout;
    columns->addLayout(side);
    rgGraphType = new TRadioGroup(
        QStringLiteral("Graph - Y Axis"),
        {QStringLiteral("Gear Ranges"), QStringLiteral("Engine RPM"),
         QStringLiteral("Vehicle Speed"), QStringLiteral("Distance Travelled"),
         QStringLiteral("Vehicle Acceleration"), QStringLiteral("Accelerative Power"),
         QStringLiteral("Drag Power Loss"), QStringLiteral("Wheel Power && Torque")},
        0, page);
    rgGraphX =
        new TRadioGroup(QStringLiteral("Graph - X Axis"),
                        {QStringLiteral("Time"), QStringLiteral("Engine RPM"),
                         QStringLiteral("Vehicle Speed"), QStringLiteral("Distance Travelled")},
                        1, page);
    rgAccSmooth = new TRadioGroup(QStringLiteral("Smoothing"),
                                  {QStringLiteral("Light"), QStringLiteral("Medium"),
                                   QStringLiteral("Heavy"), QStringLiteral("Very Heavy")},
                                  2, page);
    rgSpeedUnits =
        new TRadioGroup(QStringLiteral("Units of Speed"),
                        {QStringLiteral("Kilometres per hour"), QStringLiteral("Miles per hour"),
                         QStringLiteral("Metres per second")},
                        1, page);
    rgPowerUnits = new TRadioGroup(QStringLiteral("Units of Power"),
                                   {QStringLiteral("KiloWatts"), QStringLiteral("Horsepower (BHP)"),
                                    QStringLiteral("Pferdestarke (PS)")},
                                   1, page);
    rgTorqueUnits = new TRadioGroup(
        QStringLiteral("Units of Torque"),
        {QStringLiteral("Newton Metres (Nm)"), QStringLiteral("Pound Feet (lbft)")}, 1, page);
    for (TRadioGroup* g : {rgGraphType, rgGraphX, rgSpeedUnits, rgPowerUnits, rgTorqueUnits}) {
        side->addWidget(g);
        connect(g, &TRadioGroup::Clicked, this, [this] { RedrawAnalysis(); });
    }
    side->insertWidget(2, rgAccSmooth);
    connect(rgAccSmooth, &TRadioGroup::Clicked, this, [this] { SmoothingChange(); });
    side->addStretch(1);

    chart->axisRect()->setupFullAxesBox(false);
    // Numbers on both sides: a wide sheet's right-hand curves are read from the right.
    chart->yAxis2->setTickLabels(true);
    chart->setAutoAddPlottableToLegend(false);
    // The legend below the graph, a column per run (power over torque): inside, it would
    // hide a part of the curves.
    chart->axisRect()->insetLayout()->take(chart->legend);
    chart->plotLayout()->addElement(1, 0, chart->legend);
    chart->plotLayout()->setRowStretchFactor(1, 0.001);
    chart->legend->setFillOrder(QCPLayoutGrid::foRowsFirst);
    chart->legend->setWrap(2);
    chart->legend->setMargins(QMargins(60, 2, 20, 2));
    for (QCPAxis* a : {chart->xAxis, chart->yAxis}) {
        a->grid()->setPen(QPen(Qt::gray, 0, Qt::DotLine));
        a->grid()->setSubGridVisible(false);
        a->setSubTicks(false);
    }
    return page;
}

QWidget* TfrmIGA::BuildReportTab()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    memoReport = new QPlainTextEdit(page);
    memoReport->setReadOnly(true);
    memoReport->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono(QStringLiteral("Courier New"));
    mono.setStyleHint(QFont::Monospace);
    mono.setFixedPitch(true);
    if (!QFontInfo(mono).fixedPitch()) mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    memoReport->setFont(mono);
    layout->addWidget(memoReport);
    return page;
}

// ---------------------------------------------------------------------------------------
// Presets

void TfrmIGA::SelectData(QComboBox* box, int row)
{
    const int i = box->findData(row);
    box->setCurrentIndex(i >= 0 ? i : box->count() - 1);
}

void TfrmIGA::ApplyPresetChoice(TSetupGroup group)
{
    const TPresetBox& p = FPresets[group];
    const std::vector<double> values = PresetValues(group, p.Box->currentData().toInt());
    const bool preset = !values.empty();
    for (size_t i = 0; i < p.Edits.size(); ++i) {
        if (preset) p.Edits[i]->SetValue(values.at(i));
        p.Edits[i]->setEnabled(!preset);
    }
}

void TfrmIGA::MatchPresetRow(TSetupGroup group)
{
    const TPresetBox& p = FPresets[group];
    std::vector<double> values;
    for (const TNumEdit* e : p.Edits)
        values.push_back(e->Value());
    SelectData(p.Box, MatchPreset(group, values));
    ApplyPresetChoice(group);
}

void TfrmIGA::RebuildTestGears(int keepGear)
{
    cmbTestGear->clear();
    for (int g = 1; g <= 6; ++g)
        if (neGear[g - 1]->Value() != 0) cmbTestGear->addItem(QString::number(g), g);
    const int i = cmbTestGear->findData(keepGear);
    cmbTestGear->setCurrentIndex(i >= 0 ? i : 0);
}

void TfrmIGA::ApplyEcuPresets(int ecuIndex)
{
    QScopedValueRollback<bool> guard(FUpdating, true);
    auto setup = std::make_unique<TRunData>();
    setup->TestGear = cmbTestGear->currentData().isValid() ? cmbTestGear->currentData().toInt() : 1;
    ApplyEcuSetup(*setup, ecuIndex);
    ShowSetup(*setup);
}

// ---------------------------------------------------------------------------------------
// The run and the fields

void TfrmIGA::ShowSetup(const TRunData& run)
{
    QScopedValueRollback<bool> guard(FUpdating, true);
    for (int i = 0; i < 6; ++i)
        neGear[i]->SetValue(run.Ratios[i]);
    neFinalDrive->SetValue(run.FinalDrive);
    MatchPresetRow(sgGearbox);
    RebuildTestGears(run.TestGear);
    neRevLimit->SetValue(run.RevLimit);
    MatchPresetRow(sgRevLimit);
    neTyreWidth->SetValue(run.TyreWidth);
    neTyreProfile->SetValue(run.TyreProfile);
    neWheelDiameter->SetValue(run.WheelDiameter);
    MatchPresetRow(sgTyre);
    neMass->SetValue(run.Mass);
    neCD->SetValue(run.CD);
    neFrontalArea->SetValue(run.FrontalArea);
    MatchPresetRow(sgVehicle);
}

void TfrmIGA::ShowRunData(const TRunData& run)
{
    QScopedValueRollback<bool> guard(FUpdating, true);
    ShowSetup(run);
    memoComment->setPlainText(
        run.Comment.ToString().replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    const QChar deg(0xB0);
    pnlAtmPressure->setText(run.AtmPressure != NotMeasured
                                ? QStringLiteral("Atmospheric Pressure ") +
                                      DynoNumber(run.AtmPressure, 2) + QStringLiteral(" bar")
                                : QStringLiteral("-----"));
    pnlIntakeTemp->setText(run.AIT != NotMeasured
                               ? QStringLiteral("Air Intake Temp ") + DynoNumber(run.AIT, 1) + deg +
                                     QStringLiteral("C (") + DynoNumber(run.AIT * 1.8 + 32, 1) +
                                     deg + QStringLiteral("F)")
                               : QStringLiteral("-----"));
}

void TfrmIGA::ReadSetup()
{
    TRunData& r = *FRun;
    for (int i = 0; i < 5; ++i)
        r.Ratios[i] = std::max(0.01, neGear[i]->Value());
    r.Ratios[5] = std::max(0.0, neGear[5]->Value());
    r.FinalDrive = neFinalDrive->Value();
    r.TyreWidth = neTyreWidth->Value();
    r.TyreProfile = neTyreProfile->Value();
    r.WheelDiameter = neWheelDiameter->Value();
    r.Mass = neMass->Value();
    r.CD = neCD->Value();
    r.FrontalArea = neFrontalArea->Value();
    r.RevLimit = static_cast<int32_t>(std::clamp(neRevLimit->Value(), -2e9, 2e9));
    if (cmbTestGear->currentIndex() >= 0) r.TestGear = cmbTestGear->currentData().toInt();
    r.Comment.Assign(memoComment->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n")));
}

int TfrmIGA::SmoothingPercent() const
{
    static constexpr int Percent[4] = {6, 10, 20, 30};
    const int i = rgAccSmooth->ItemIndex();
    return i >= 0 && i < 4 ? Percent[i] : 20;
}

TCorrection TfrmIGA::Correction() const
{
    return TCorrection(std::clamp(cmbCorrection->currentIndex(), 0, 2));
}

void TfrmIGA::Calc(const TRunData& run, TCalcData& calc) const
{
    CalcRunData(run, calc, SmoothingPercent(), CorrectionFor(run, Correction()));
}

void TfrmIGA::Recalculate()
{
    Calc(*FRun, FCalc);
    RedrawAnalysis();
}

void TfrmIGA::GearingChanged()
{
    if (FUpdating) return;
    WheelorTyreChanged();
}

void TfrmIGA::WheelorTyreChanged()
{
    if (FUpdating) return;
    const int gear = cmbTestGear->currentIndex() >= 0 ? cmbTestGear->currentData().toInt() : 1;
    {
        QScopedValueRollback<bool> guard(FUpdating, true);
        RebuildTestGears(gear);
    }
    ReadSetup();
    Recalculate();
}

void TfrmIGA::RevLimitChange()
{
    if (FUpdating) return;
    ReadSetup();
    RedrawAnalysis();
}

void TfrmIGA::MassOrDragChanged()
{
    if (FUpdating) return;
    ReadSetup();
    Recalculate();
}

void TfrmIGA::cmbTestGearChange()
{
    if (FUpdating) return;
    ReadSetup();
    Recalculate();
}

void TfrmIGA::SmoothingChange()
{
    if (FUpdating) return;
    Calc(*FRun, FCalc);
    for (TSlot& s : FSlots)
        if (s.Run->SampleCount != 0) Calc(*s.Run, s.Calc);
    RedrawAnalysis();
}

void TfrmIGA::UpdateCaption()
{
    setWindowTitle(FFileName.isEmpty() ? Caption
                                       : Caption + QStringLiteral(" - ") + RunTitle(FFileName));
}

// ---------------------------------------------------------------------------------------
// Showing and hiding

void TfrmIGA::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (event->spontaneous()) return;
    TEcuInterface* link = Link();
    int index = -1;
    // A loaded run keeps the set-up it was recorded with, and a set-up the user changed
    // stays until another ECU type is identified.
    if (link && FHost.IsConnected() && link->FindEcu(index) && index != FPresetsEcu &&
        FFileName.isEmpty()) {
        ApplyEcuPresets(index);
        FPresetsEcu = index;
    }
    const bool stream = link && link->SupportsFastPoll();
    chkStreamRpm->setEnabled(stream);
    chkStreamRpm->setChecked(stream && FStreamChosen);
    ReadSetup();
    Recalculate();
    pgcTabs->setCurrentIndex(0);
    UpdateTestControls(); // a test ended while hidden leaves "Start Test" again
    FHost.Register(this);
}

void TfrmIGA::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous()) return;
    FSession.Release();
    FHost.Unregister(this);
}

void TfrmIGA::closeEvent(QCloseEvent* event)
{
    // The window lives for the whole program: closing only hides it.
    event->accept();
}

// ---------------------------------------------------------------------------------------
// The test

void TfrmIGA::SetStatus(const QString& text)
{
    pnlStatus->setText(text);
    UpdateTestControls();
}

void TfrmIGA::UpdateTestControls()
{
    const bool testing = Testing();
    btnStartTest->setText(testing ? QStringLiteral("Stop Test") : QStringLiteral("Start Test"));
    QColor lamp = RunColours[0];
    QString tip = QStringLiteral("The current run's colour in the graphs");
    if (testing && TestState() == Recording && FSession.State() == TDynoTestSession::tsRevs) {
        lamp = QColor(0, 200, 0);
        tip = QStringLiteral("Recording");
    } else if (testing) {
        lamp = QColor(255, 176, 0);
        tip = QStringLiteral("Test running: waiting for the revs");
    }
    lblTestLamp->setStyleSheet(
        QStringLiteral("background-color: %1; border: 1px solid black;").arg(lamp.name()));
    lblTestLamp->setToolTip(tip);
}

void TfrmIGA::btnStartTestClick()
{
    if (Testing()) {
        FSession.Stop();
        SetStatus(QStringLiteral("Test Stopped"));
        return;
    }
    // A new run: the comment of the file or pull on screen is not its comment.
    if (!FLoadedComment.isEmpty() && memoComment->toPlainText() == FLoadedComment)
        memoComment->clear();
    FLoadedComment.clear();
    FSession.Start(chkStreamRpm->isChecked());
    if (Testing()) pnlRPM->setText(QStringLiteral("RPM"));
    UpdateTestControls();
}

void TfrmIGA::ShowLoadedRun(const QString& status)
{
    ShowRunData(*FRun);
    FLoadedComment = memoComment->toPlainText();
    double peak = 0;
    for (int i = 0; i < std::clamp(FRun->SampleCount, 0, MaxRevSamples); ++i)
        peak = std::max(peak, FRun->Samples[size_t(i)].RPM);
    pnlRPM->setText(FRun->SampleCount > 0
                        ? QStringLiteral("Max RPM = ") + QString::number(std::lround(peak))
                        : QStringLiteral("RPM"));
    SetStatus(status);
}

void TfrmIGA::TestComplete()
{
    pnlRPM->setText(QStringLiteral("Max RPM = ") + QString::number(PeakRpm()));
    Calc(*FRun, FCalc);
    {
        QScopedValueRollback<bool> guard(FRedrawing, true);
        rgGraphX->SetItemIndex(gxEngineRpm);
        rgGraphType->SetItemIndex(gtWheelPowerTorque);
    }
    RedrawAnalysis();
}

void TfrmIGA::LinkTimeout()
{
    FSession.LinkTimeout();
}

// ---------------------------------------------------------------------------------------
// Files

void TfrmIGA::btnSaveDataFileClick()
{
    TFileDialogOptions o;
    o.Filter = DdfFilter;
    o.DefaultExt = QStringLiteral("DDF");
    o.FileName = FFileName;
    o.StartFolder = FHost.GetDataDirectory();
    const std::optional<QString> name = FHost.GetDialogs().SaveFile(o);
    if (!name) return;
    ReadSetup();
    const QString error = SaveRunFile(*name, *FRun);
    if (!error.isEmpty()) {
        FHost.GetDialogs().Error(error);
        return;
    }
    FFileName = *name;
    UpdateCaption();
    RedrawAnalysis(); // the report's title is the file's name now
}

void TfrmIGA::btnOpenDataFileClick()
{
    TFileDialogOptions o;
    o.Filter = DdfFilter;
    o.DefaultExt = QStringLiteral("DDF");
    o.StartFolder = FHost.GetDataDirectory();
    const std::optional<QString> name = FHost.GetDialogs().OpenFile(o);
    if (!name) return;
    if (Testing()) FSession.Stop();
    const QString error = LoadRunFile(*name, *FRun);
    if (!error.isEmpty()) {
        FHost.GetDialogs().Error(error);
        return;
    }
    ShowLoadedRun(QStringLiteral("Run from ") + RunTitle(*name));
    FFileName = *name;
    UpdateCaption();
    Calc(*FRun, FCalc);
    {
        QScopedValueRollback<bool> guard(FRedrawing, true);
        rgGraphX->SetItemIndex(gxEngineRpm);
        rgGraphType->SetItemIndex(gtWheelPowerTorque);
    }
    RedrawAnalysis();
}

void TfrmIGA::btnOpenCompareFile(int slot)
{
    if (slot < 0 || slot >= int(FSlots.size())) return;
    TFileDialogOptions o;
    o.Filter = DdfFilter;
    o.DefaultExt = QStringLiteral("DDF");
    o.StartFolder = FHost.GetDataDirectory();
    const std::optional<QString> name = FHost.GetDialogs().OpenFile(o);
    if (!name) return;
    TSlot& s = FSlots[slot];
    const QString error = LoadRunFile(*name, *s.Run);
    if (!error.isEmpty()) {
        FHost.GetDialogs().Error(error);
        return;
    }
    chkShowCompare[slot]->setText(CompareCaption(*name, s.Run->Comment.ToString()));
    chkShowCompare[slot]->setChecked(true);
    s.FileName = *name;
    Calc(*s.Run, s.Calc);
    RedrawAnalysis();
}

void TfrmIGA::btnExportSaveClick()
{
    TFileDialogOptions o;
    o.Caption = QStringLiteral("Export Recorded Data");
    o.Filter = QStringLiteral("Dyno Data Export File|*.CSV");
    o.DefaultExt = QStringLiteral("csv");
    o.FileName = ExportFileName(FFileName);
    o.StartFolder = FHost.GetDataDirectory();
    const std::optional<QString> name = FHost.GetDialogs().SaveFile(o);
    if (!name) return;
    // The export is measured SI values, whatever correction the graphs show.
    TCalcData plain;
    CalcRunData(*FRun, plain, SmoothingPercent());
    const QString error = SaveExportFile(*name, *FRun, plain);
    if (!error.isEmpty()) FHost.GetDialogs().Error(error);
}

// ---------------------------------------------------------------------------------------
// Graphs and report

void TfrmIGA::PlotRun(const TRunData& run, const TCalcData& calc, int slot, const QString& name)
{
    const QColor colour = RunColours[size_t(slot)];
    const int type = rgGraphType->ItemIndex();
    const double sf = SpeedUnit(rgSpeedUnits->ItemIndex()).Factor;
    const double pf = PowerUnit(rgPowerUnits->ItemIndex()).Factor;
    const double tf = TorqueUnit(rgTorqueUnits->ItemIndex()).Factor;
    auto curve = [this](const QColor& c) {
        auto* cv = new QCPCurve(chart->xAxis, chart->yAxis);
        cv->setPen(QPen(c, 2));
        return cv;
    };
    // Points that are not finite are left out: a gap, not a line to infinity.
    auto add = [](QCPCurve* cv, double x, double y) {
        if (std::isfinite(x) && std::isfinite(y)) cv->addData(x, y);
    };
    if (type == gtGearRanges) {
        for (int g = 1; g <= 6; ++g) {
            if (run.Ratios[g - 1] == 0) continue;
            QCPCurve* cv = curve(colour);
            add(cv, 2000, SpeedAtRpm(g, run, calc, 2000) * sf);
            add(cv, run.RevLimit, SpeedAtRpm(g, run, calc, run.RevLimit) * sf);
        }
        return;
    }
    // A run without samples has no trace, whatever an earlier calculation left behind.
    if (run.SampleCount <= 0) return;
    const int xChoice = rgGraphX->ItemIndex();
    auto xOf = [&](const TAccPoint& a) {
        switch (xChoice) {
        case gxTime:
            return a.Time;
        case gxVehicleSpeed:
            return a.Speed * sf;
        case gxDistance:
            return a.CumulativeDistance;
        default:
            return a.RPM;
        }
    };
    auto yOf = [&](const TAccPoint& a) {
        switch (type) {
        case gtEngineRpm:
            return a.RPM;
        case gtVehicleSpeed:
            return a.Speed * sf;
        case gtDistance:
            return a.CumulativeDistance;
        case gtAcceleration:
            return a.Acceleration;
        case gtAccelerativePower:
            return a.AccelerativePower * pf;
        case gtDragPower:
            return a.DragPower * pf;
        default:
            return a.WheelPower * pf;
        }
    };
    QCPCurve* main = curve(colour);
    for (const TAccPoint& a : calc.Accels)
        add(main, xOf(a), yOf(a));
    if (type == gtWheelPowerTorque) {
        QCPCurve* torque = curve(TorqueColours[size_t(slot)]);
        torque->setPen(QPen(TorqueColours[size_t(slot)], 2, Qt::DashLine));
        for (const TAccPoint& a : calc.Accels)
            add(torque, xOf(a), a.WheelTorque * tf);
        // A long name cut short: the legend has a column per run, the figures name it whole.
        const QString shortName = name.size() > 14 ? name.left(12) + QChar(0x2026) : name;
        const QString of = name.isEmpty() ? QString() : QStringLiteral(" - ") + shortName;
        main->setName(QStringLiteral("Power") + of);
        torque->setName(QStringLiteral("Torque") + of);
        main->addToLegend();
        torque->addToLegend();
    }
}

void TfrmIGA::RedrawAnalysis()
{
    // 1.
    if (FRedrawing) return;
    QScopedValueRollback<bool> guard(FRedrawing, true);
    // 2.
    TDynoUnits u;
    u.Speed = SpeedUnit(rgSpeedUnits->ItemIndex());
    u.Power = PowerUnit(rgPowerUnits->ItemIndex());
    u.Torque = TorqueUnit(rgTorqueUnits->ItemIndex());
    const QString su = QLatin1String(u.Speed.Label);
    const QString pu = QLatin1String(u.Power.Label);
    const QString tu = QLatin1String(u.Torque.Label);
    // 3.-4.
    QStringList report;
    chart->clearPlottables();
    chart->clearItems();
    const QColor bg = FHost.GetGraphBackgroundColour();
    chart->setBackground(QBrush(bg));
    ColourAxes({chart->xAxis, chart->yAxis, chart->xAxis2, chart->yAxis2},
               ChartTextColour(bg, 230));
    chart->legend->setBrush(Qt::NoBrush);
    chart->legend->setBorderPen(Qt::NoPen);
    chart->legend->setTextColor(ChartTextColour(bg, 230));
    const int type = rgGraphType->ItemIndex();
    switch (type) {
    case gtGearRanges:
        SetAxis(chart->yAxis, 10, 0,
                QStringLiteral("Vehicle Speed Range for each Gear(") + su + QLatin1Char(')'));
        break;
    case gtEngineRpm:
        SetAxis(chart->yAxis, 500, 0, QStringLiteral("Engine RPM"));
        break;
    case gtVehicleSpeed:
        SetAxis(chart->yAxis, 10, 0, QStringLiteral("Vehicle Speed (") + su + QLatin1Char(')'));
        break;
    case gtDistance:
        SetAxis(chart->yAxis, 50, 0, QStringLiteral("Distance Travelled in metres"));
        break;
    case gtAcceleration:
        SetAxis(chart->yAxis, 1, 2, QStringLiteral("Acceleration in m/s^2"));
        break;
    case gtAccelerativePower:
        SetAxis(chart->yAxis, 20, 0,
                QStringLiteral("Accelerative Power (") + pu + QLatin1Char(')'));
        break;
    case gtDragPower:
        SetAxis(chart->yAxis, 10, 0, QStringLiteral("Drag Power Loss (") + pu + QLatin1Char(')'));
        break;
    default:
        SetAxis(chart->yAxis, 20, 0,
                QStringLiteral("Wheel Power & Torque (") + pu + QStringLiteral(" & ") + tu +
                    QLatin1Char(')'));
        break;
    }
    // 5. Gear ranges are always against engine speed.
    if (type == gtGearRanges) {
        rgGraphX->SetItemIndex(gxEngineRpm);
        rgGraphX->setEnabled(false);
    } else {
        rgGraphX->setEnabled(true);
    }
    switch (rgGraphX->ItemIndex()) {
    case gxTime:
        SetAxis(chart->xAxis, 1, 1, QStringLiteral("Time (seconds)"));
        break;
    case gxVehicleSpeed:
        SetAxis(chart->xAxis, 10, 1, QStringLiteral("Vehicle Speed (") + su + QLatin1Char(')'));
        break;
    case gxDistance:
        SetAxis(chart->xAxis, 20, 0, QStringLiteral("Distance Travelled (metres)"));
        break;
    default:
        SetAxis(chart->xAxis, 500, 0, QStringLiteral("Engine RPM"));
        break;
    }

    // 6.-8.
    const bool stats = chkGraphsStats->isChecked();
    const QString correction = CorrectionText(*FRun, Correction());
    chart->StatsLines = {};
    chart->StatsColours = RunColours;
    // The legend names the runs only when more than one is drawn.
    bool compared = false;
    for (int i = 0; i < 3; ++i)
        compared = compared || (chkShowCompare[i]->isChecked() && FSlots[i].Run->SampleCount != 0);
    PlotRun(*FRun, FCalc, 0, compared ? SheetTitle(FFileName, *FRun) : QString());
    report << ReportSection(RunTitle(FFileName), *FRun, FCalc, u, correction);
    if (stats) chart->StatsLines[0] = StatsLine(*FRun, FCalc, u);
    for (int i = 0; i < 3; ++i) {
        const TSlot& s = FSlots[i];
        if (!chkShowCompare[i]->isChecked() || s.Run->SampleCount == 0) continue;
        PlotRun(*s.Run, s.Calc, i + 1, RunTitle(s.FileName));
        report << ReportSection(RunTitle(s.FileName), *s.Run, s.Calc, u,
                                CorrectionText(*s.Run, Correction()));
        if (stats) chart->StatsLines[i + 1] = StatsLine(*s.Run, s.Calc, u);
    }
    memoReport->setPlainText(report.join(QLatin1Char('\n')));

    // 9. Both axes to the drawn data, with a 2 % margin.
    chart->rescaleAxes();
    for (QCPAxis* a : {chart->xAxis, chart->yAxis}) {
        QCPRange r = a->range();
        double margin = r.size() * 0.02;
        if (margin <= 0) margin = std::max(1.0, std::fabs(r.lower) * 0.02);
        a->setRange(r.lower - margin, r.upper + margin);
    }
    chart->xAxis2->setRange(chart->xAxis->range());
    chart->yAxis2->setRange(chart->yAxis->range());
    chart->yAxis2->setTicker(chart->yAxis->ticker());
    // Without a legend its row takes no room.
    const bool legend = chart->legend->itemCount() > 0;
    chart->legend->setVisible(legend);
    if (legend != (chart->plotLayout()->elementAt(1) == chart->legend)) {
        if (legend)
            chart->plotLayout()->addElement(1, 0, chart->legend);
        else
            chart->plotLayout()->take(chart->legend);
        chart->plotLayout()->simplify();
        if (legend) chart->plotLayout()->setRowStretchFactor(1, 0.001);
    }
    chart->replot();
}

// ---------------------------------------------------------------------------------------
// The dyno sheet

void TfrmIGA::PaintSheet(QPainter& painter, int width, int height)
{
    painter.fillRect(QRect(0, 0, width, height), Qt::white);
    TDynoUnits u;
    u.Speed = SpeedUnit(rgSpeedUnits->ItemIndex());
    u.Power = PowerUnit(rgPowerUnits->ItemIndex());
    u.Torque = TorqueUnit(rgTorqueUnits->ItemIndex());
    struct TBlock {
        QStringList Lines;
        QColor Colour;
    };
    std::vector<TBlock> blocks{{SheetLines(SheetTitle(FFileName, *FRun), *FRun, FCalc, u,
                                           CorrectionText(*FRun, Correction())),
                                RunColours[0]}};
    for (int i = 0; i < 3; ++i) {
        const TSlot& s = FSlots[i];
        if (!chkShowCompare[i]->isChecked() || s.Run->SampleCount == 0) continue;
        blocks.push_back({SheetLines(RunTitle(s.FileName), *s.Run, s.Calc, u,
                                     CorrectionText(*s.Run, Correction())),
                          RunColours[i + 1]});
    }

    const int margin = width / 60;
    const int graphWidth = width * 60 / 100;
    QFont title = font();
    title.setPixelSize(std::max(10, height / 30));
    title.setBold(true);
    painter.setFont(title);
    painter.setPen(Qt::black);
    const int titleHeight = QFontMetrics(title).height() + margin;
    painter.drawText(QRect(margin, margin / 2, width - 2 * margin, titleHeight),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     Caption + QStringLiteral(" - ") + SheetTitle(FFileName, *FRun));

    // The graph as the window shows it, laid out at a window's size and drawn at the
    // sheet's: its labels grow with the page and stay readable when printed.
    const double scale = std::max(1.0, width / 900.0);
    const int graphHeight = height - titleHeight - margin;
    QPixmap graph = chart->toPixmap(int(graphWidth / scale), int(graphHeight / scale), scale);
    painter.drawPixmap(QRect(margin, titleHeight, graphWidth, graphHeight), graph);

    // The figures, in the runs' colours (a dark edge: light colours on white).
    const QRect text(graphWidth + 2 * margin, titleHeight, width - graphWidth - 3 * margin,
                     height - titleHeight - margin);
    // The largest size (up to a 40th of the page) at which every block fits, a line too
    // long for the column wrapped rather than the whole column shrunk to fit it.
    constexpr int Wrap = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap;
    auto lineHeight = [&](const QFont& f, const QString& line, int indent) {
        return QFontMetrics(f)
            .boundingRect(QRect(0, 0, std::max(1, text.width() - indent), height), Wrap, line)
            .height();
    };
    auto fonts = [](const QFont& body, bool bold) {
        QFont f = body;
        f.setBold(bold);
        return f;
    };
    QFont body = font();
    int size = std::max(8, height / 40);
    for (;; --size) {
        body.setPixelSize(size);
        const int pitch = QFontMetrics(body).height();
        int total = 0;
        for (const TBlock& b : blocks) {
            for (int i = 0; i < b.Lines.size(); ++i)
                total += lineHeight(fonts(body, i == 0), b.Lines[i], i == 0 ? pitch : 0);
            total += pitch;
        }
        if (total <= text.height() || size <= 8) break;
    }
    const QFontMetrics fm(body);
    int y = text.top();
    for (const TBlock& b : blocks) {
        painter.fillRect(QRect(text.left(), y + 2, fm.height() - 4, fm.height() - 4), b.Colour);
        painter.setPen(Qt::black);
        painter.drawRect(QRect(text.left(), y + 2, fm.height() - 4, fm.height() - 4));
        for (int i = 0; i < b.Lines.size(); ++i) {
            const QFont f = fonts(body, i == 0);
            painter.setFont(f);
            const int indent = i == 0 ? fm.height() : 0;
            const int h = lineHeight(f, b.Lines[i], indent);
            painter.drawText(QRect(text.left() + indent, y, text.width() - indent, h), Wrap,
                             b.Lines[i]);
            y += h;
        }
        y += fm.height();
    }
}

QString TfrmIGA::SaveSheet(const QString& fileName)
{
    RedrawAnalysis();
    TChartPicture sheet;
    sheet.Size = QSize(1800, 1000);
    sheet.Page = TChartPicture::pgA4Landscape;
    sheet.Antialiased = true;
    sheet.Title = Caption + QStringLiteral(" - ") + SheetTitle(FFileName, *FRun);
    sheet.Paint = [this](QCPPainter& painter, QSize size) {
        PaintSheet(painter, size.width(), size.height());
    };
    return WriteChartPicture(fileName, sheet);
}

void TfrmIGA::btnSaveSheetClick()
{
    TFileDialogOptions o;
    o.Caption = QStringLiteral("Save Dyno Sheet");
    o.Filter = QStringLiteral("Dyno Sheet Picture|*.PNG|Dyno Sheet Document|*.PDF");
    o.DefaultExt = QStringLiteral("png");
    o.FileName = FFileName.isEmpty() ? QString() : RunTitle(FFileName) + QStringLiteral(".png");
    o.StartFolder = FHost.GetDataDirectory();
    const std::optional<QString> name = FHost.GetDialogs().SaveFile(o);
    if (!name) return;
    const QString error = SaveSheet(*name);
    if (!error.isEmpty()) FHost.GetDialogs().Error(error);
}

// ---------------------------------------------------------------------------------------
// Pulls from logs

QString TfrmIGA::OpenLoggedPull(const TLoggedPull& pull, const QString& title)
{
    if (Testing()) FSession.Stop();
    ReadSetup();
    const QString error = RunFromLoggedPull(pull, *FRun);
    if (!error.isEmpty()) {
        FHost.GetDialogs().Error(error);
        return error;
    }
    // A log holds no ambient values the dyno could trust for this pull.
    FRun->AtmPressure = NotMeasured;
    FRun->AIT = NotMeasured;
    FRun->Comment.Assign(title);
    FFileName.clear();
    UpdateCaption();
    ShowLoadedRun(QStringLiteral("Pull from a log"));
    Calc(*FRun, FCalc);
    {
        QScopedValueRollback<bool> guard(FRedrawing, true);
        rgGraphX->SetItemIndex(gxEngineRpm);
        rgGraphType->SetItemIndex(gtWheelPowerTorque);
    }
    RedrawAnalysis();
    pgcTabs->setCurrentIndex(1);
    return {};
}
