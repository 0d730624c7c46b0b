#include "LogViewForm.h"

#include "LogComments.h"
#include "LogPull.h"

#include "ChartAxes.h"
#include "LogDataGrid.h"
#include "LogPlot.h"
#include "LogSeries.h"
#include "LogTableModel.h"
#include "LogTicker.h"
#include "LogViewSettings.h"
#include "Plot3DFrame.h"
#include "Rot3D.h"
#include "Settings.h"
#include "TextCodec.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QUrl>
#include <QDateTime>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QSlider>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <limits>

namespace {

constexpr int ViewerHeight = 450;
constexpr double ClickReach = 10; // pixels from a marker that still pick it

const char* const TipsText =
    "When viewing graphs, the view can be zoomed by selecting a range using the mouse.\n"
    "The graph view can be returned to normal by clicking the right mouse button.\n"
    "Once zoomed in, the graphs may be panned by selecting pan from the toolbar,\n"
    "then dragging the mouse pointer across one of the graphs.\n"
    "\n"
    "The data values relating to a point may be shown by clicking on that point.\n"
    "The data values then appear at the top right of each graph.\n"
    "The data point is then also highlighted on the data table for easy location.\n"
    "\n"
    "The 2D custom graphing feature may be used to discover relationships between different "
    "parameters.\n"
    "For example: Take a log of RPM and Manifold Relative Pressure, and load this into the log "
    "viewer.\n"
    "The boost curve can then be plotted by selecting MRP for the Y Axis and RPM for the X axis.\n"
    "\n"
    "The 3D custom graphing feature may be used to discover more complex relationships.\n"
    "For example, plot ignition timing against RPM and boost pressure.\n"
    "With enough data points, this will produce a 'surface' which is effectively the ECU's "
    "ignition map.";

// Text on the chart's background: light on a dark one, dark on a light one.
QColor TextColourOn(const QColor& background)
{
    return background.lightness() < 128 ? QColor(220, 220, 220) : QColor(Qt::black);
}

void StyleChart(QCustomPlot* plot, const QColor& background)
{
    const QColor text = TextColourOn(background);
    plot->setBackground(background);
    plot->axisRect()->setBackground(background);
    for (QCPAxis* axis : {plot->xAxis, plot->yAxis}) {
        axis->setBasePen(QPen(text));
        axis->setTickPen(QPen(text));
        axis->setSubTicks(false);
        axis->setTickLabelColor(text);
        axis->setLabelColor(text);
        axis->grid()->setPen(QPen(QColor(128, 128, 128), 0, Qt::DotLine));
        axis->grid()->setZeroLinePen(axis->grid()->pen());
    }
}

QSlider* TrackBar(QWidget* parent)
{
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setTickPosition(QSlider::TicksBelow);
    s->setRange(0, 0);
    return s;
}

QLineEdit* ValueBox(QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setReadOnly(true);
    e->setFixedWidth(90);
    return e;
}

void SetBoxColours(QLineEdit* e, const QColor& base, const QColor& text)
{
    QPalette pal = e->palette();
    pal.setColor(QPalette::Base, base);
    pal.setColor(QPalette::Text, text);
    e->setPalette(pal);
}

// The first item whose caption holds the text (any case), else the fallback.
int FindItem(const QComboBox* combo, const QString& text, int fallback)
{
    for (int i = 0; i < combo->count(); ++i)
        if (combo->itemText(i).contains(text, Qt::CaseInsensitive)) return i;
    return fallback;
}

// A page of the window's tabs, with a fresh layout of the given kind and 2-pixel margins.
template <class Layout>
Layout* AddPage(QTabWidget* tabs, QWidget*& page, const QString& caption)
{
    page = new QWidget;
    tabs->addTab(page, caption);
    auto* layout = new Layout(page);
    layout->setContentsMargins(2, 2, 2, 2);
    return layout;
}

} // namespace

TfrmLogViewer::TfrmLogViewer(const TToolWindowHost& host, QWidget* parent)
    : QWidget(parent, Qt::Window), FHost(host)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setAcceptDrops(true);
    setWindowTitle(QStringLiteral("Log Viewer"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    pgcPages = new QTabWidget(this);
    layout->addWidget(pgcPages);
    BuildTimeGraphsPage();
    BuildDataTablePage();
    BuildCustom2DPage();
    BuildCustom3DPage();
    BuildCommentsPage();
    BuildTipsPage();
    pgcPages->setCurrentWidget(tabTimeGraphs);
}

TfrmLogViewer::~TfrmLogViewer()
{
    Unregister();
}

void TfrmLogViewer::closeEvent(QCloseEvent* event)
{
    Log3DFrame->RotTimer->stop();
    Unregister();
    event->accept();
}

bool TfrmLogViewer::eventFilter(QObject* watched, QEvent* event)
{
    // The check list fills column by column, four to the width.
    if (watched == clbGraphs->viewport() && event->type() == QEvent::Resize)
        clbGraphs->setGridSize(QSize(std::max(60, (clbGraphs->viewport()->width() - 2) / 4),
                                     clbGraphs->fontMetrics().height() + 4));
    return QWidget::eventFilter(watched, event);
}

void TfrmLogViewer::Unregister()
{
    if (FRegistered) {
        FRegistered = false;
        FHost.Unregister(this);
    }
}

TfrmLogViewer* TfrmLogViewer::Open(const TToolWindowHost& host, const QString& fileName)
{
    auto* viewer = new TfrmLogViewer(host);
    if (!viewer->LoadLog(fileName)) {
        delete viewer;
        return nullptr;
    }
    const QRect area = host.GetToolWindowArea();
    if (area.isValid())
        viewer->setGeometry(area.left(), area.top(), area.width(), ViewerHeight);
    else
        viewer->resize(1024, ViewerHeight);
    viewer->show();
    host.Register(viewer);
    viewer->FRegistered = true;
    return viewer;
}

// ---------------------------------------------------------------- pages

void TfrmLogViewer::BuildTimeGraphsPage()
{
    auto* page = AddPage<QVBoxLayout>(pgcPages, tabTimeGraphs, QStringLiteral("Time Graphs"));
    auto* top = new QHBoxLayout;
    page->addLayout(top);

    clbGraphs = new QListWidget(tabTimeGraphs);
    clbGraphs->setFlow(QListView::TopToBottom);
    clbGraphs->setWrapping(true);
    clbGraphs->setResizeMode(QListView::Adjust);
    clbGraphs->setUniformItemSizes(true);
    clbGraphs->setFixedHeight(88);
    top->addWidget(clbGraphs, 1);
    clbGraphs->viewport()->installEventFilter(this);
    connect(clbGraphs, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        const int g = item->data(Qt::UserRole).toInt();
        if (g >= 0 && g < int(Graphs.size())) {
            Graphs[size_t(g)].Plot->setVisible(item->checkState() == Qt::Checked);
        }
    });

    auto group = [&](const QString& title, std::initializer_list<QRadioButton**> buttons,
                     std::initializer_list<const char*> captions, QButtonGroup*& g) {
        auto* box = new QGroupBox(title, tabTimeGraphs);
        auto* l = new QVBoxLayout(box);
        l->setContentsMargins(6, 2, 6, 2);
        l->setSpacing(0);
        g = new QButtonGroup(box);
        auto caption = captions.begin();
        for (QRadioButton** b : buttons) {
            *b = new QRadioButton(QString::fromLatin1(*caption++), box);
            l->addWidget(*b);
            g->addButton(*b);
        }
        box->setFixedHeight(88);
        top->addWidget(box);
    };
    group(QStringLiteral("Graph Size"), {&rbSmall, &rbMedium, &rbLarge},
          {"Small", "Medium", "Large"}, FSizeGroup);
    group(QStringLiteral("Mouse Mode"), {&rbPan, &rbZoom}, {"Pan", "Zoom"}, FModeGroup);
    rbSmall->setChecked(true);
    rbZoom->setChecked(true);
    connect(FSizeGroup, &QButtonGroup::buttonClicked, this, [this] { GraphSizeClick(); });
    connect(FModeGroup, &QButtonGroup::buttonClicked, this, [this] { MouseModeClick(); });

    auto* buttons = new QVBoxLayout;
    btnUnzoom = new QPushButton(QStringLiteral("Unzoom"), tabTimeGraphs);
    btnUncheckAll = new QPushButton(QStringLiteral("Uncheck All"), tabTimeGraphs);
    buttons->addWidget(btnUnzoom);
    buttons->addWidget(btnUncheckAll);
    btnAddCompare = new QPushButton(QStringLiteral("Add Log to Compare..."), tabTimeGraphs);
    buttons->addWidget(btnAddCompare);
    connect(btnAddCompare, &QPushButton::clicked, this, [this] { btnAddCompareClick(); });
    auto* offsetRow = new QHBoxLayout;
    offsetRow->addWidget(new QLabel(QStringLiteral("Offset (ms)"), tabTimeGraphs));
    edtCompareOffset = new QLineEdit(QStringLiteral("0"), tabTimeGraphs);
    edtCompareOffset->setFixedWidth(70);
    edtCompareOffset->setToolTip(
        QStringLiteral("Moves the compared log in time; or drag a graph with Shift held."));
    edtCompareOffset->setEnabled(false);
    offsetRow->addWidget(edtCompareOffset);
    buttons->addLayout(offsetRow);
    connect(edtCompareOffset, &QLineEdit::editingFinished, this, [this] {
        bool ok = false;
        const double v = edtCompareOffset->text().trimmed().toDouble(&ok);
        SetCompareOffset(ok && std::isfinite(v) ? v : Comparison.Offset);
    });
    btnSavePicture = new QPushButton(QStringLiteral("Save Graphs as Picture..."), tabTimeGraphs);
    buttons->addWidget(btnSavePicture);
    connect(btnSavePicture, &QPushButton::clicked, this, [this] { btnSavePictureClick(); });
    btnSendPull = new QPushButton(QStringLiteral("Send Pull to Road Dyno"), tabTimeGraphs);
    btnSendPull->setToolTip(QStringLiteral("The zoomed time range, or the log's full-throttle pull, as a road dyno run."));
    btnSendPull->setVisible(bool(FHost.SendPullToRoadDyno));
    buttons->addWidget(btnSendPull);
    connect(btnSendPull, &QPushButton::clicked, this, [this] { btnSendPullClick(); });
    chkElapsed = new QCheckBox(QStringLiteral("Time as h:mm:ss"), tabTimeGraphs);
    chkElapsed->setChecked(TLogViewSettings::Load(TSettingsStore::Instance()).ElapsedTimeLabels);
    buttons->addWidget(chkElapsed);
    connect(chkElapsed, &QCheckBox::toggled, this, [this] { ElapsedLabelsClick(); });
    buttons->addStretch(1);
    top->addLayout(buttons);
    connect(btnUnzoom, &QPushButton::clicked, this, [this] { Unzoom(); });
    connect(btnUncheckAll, &QPushButton::clicked, this, [this] { btnUncheckAllClick(); });

    // What was left out of the file, if anything: said here rather than in a message box.
    lblNotes = new QLabel(tabTimeGraphs);
    lblNotes->setWordWrap(true);
    lblNotes->hide();
    page->addWidget(lblNotes);
    lblCompare = new QLabel(tabTimeGraphs);
    lblCompare->setWordWrap(true);
    lblCompare->hide();
    page->addWidget(lblCompare);

    sbGraphs = new QScrollArea(tabTimeGraphs);
    sbGraphs->setWidgetResizable(true);
    sbGraphs->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* stack = new QWidget;
    FGraphStack = new QVBoxLayout(stack);
    FGraphStack->setContentsMargins(0, 0, 0, 0);
    FGraphStack->setSpacing(1);
    FGraphStack->addStretch(1);
    sbGraphs->setWidget(stack);
    page->addWidget(sbGraphs, 1);

}

void TfrmLogViewer::BuildDataTablePage()
{
    auto* page = AddPage<QVBoxLayout>(pgcPages, tabDataTable, QStringLiteral("Data Table"));
    DataGrid = new TLogDataGrid(tabDataTable);
    FModel = new TLogTableModel(Data, this);
    DataGrid->setModel(FModel);
    page->addWidget(DataGrid);
}

void TfrmLogViewer::BuildCustom2DPage()
{
    auto* page = AddPage<QHBoxLayout>(pgcPages, tabCustom2D, QStringLiteral("Custom 2D Graphing"));
    auto* controls = new QGridLayout;
    page->addLayout(controls);

    auto combo = [&]() {
        auto* c = new QComboBox(tabCustom2D);
        c->setMinimumContentsLength(22);
        c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        connect(c, &QComboBox::currentIndexChanged, this, [this] { CustomGraphChange(); });
        return c;
    };
    auto check = [&](const QString& caption) {
        auto* c = new QCheckBox(caption, tabCustom2D);
        c->setChecked(true);
        connect(c, &QCheckBox::toggled, this, [this] { CustomGraphChange(); });
        return c;
    };
    cmbX = combo();
    cmbY1 = combo();
    cmbY2 = combo();
    cmbY3 = combo();
    chkY1 = check(QStringLiteral("Y Axis 1"));
    chkY2 = check(QStringLiteral("Y Axis 2"));
    chkY3 = check(QStringLiteral("Y Axis 3"));
    edtxval = ValueBox(tabCustom2D);
    edtyval1 = ValueBox(tabCustom2D);
    edtYval2 = ValueBox(tabCustom2D);
    edtYval3 = ValueBox(tabCustom2D);
    controls->addWidget(new QLabel(QStringLiteral("X Axis"), tabCustom2D), 0, 0);
    controls->addWidget(cmbX, 1, 0);
    controls->addWidget(edtxval, 1, 1);
    QCheckBox* checks[] = {chkY1, chkY2, chkY3};
    QComboBox* combos[] = {cmbY1, cmbY2, cmbY3};
    QLineEdit* boxes[] = {edtyval1, edtYval2, edtYval3};
    for (int k = 0; k < 3; ++k) {
        controls->addWidget(checks[k], 2 + 2 * k, 0);
        controls->addWidget(combos[k], 3 + 2 * k, 0);
        controls->addWidget(boxes[k], 3 + 2 * k, 1);
    }
    trkStart = TrackBar(tabCustom2D);
    trkEnd = TrackBar(tabCustom2D);
    controls->addWidget(new QLabel(QStringLiteral("Start Time"), tabCustom2D), 8, 0);
    controls->addWidget(trkStart, 9, 0, 1, 2);
    controls->addWidget(new QLabel(QStringLiteral("End Time"), tabCustom2D), 10, 0);
    controls->addWidget(trkEnd, 11, 0, 1, 2);
    controls->setRowStretch(12, 1);
    connect(trkStart, &QSlider::valueChanged, this, [this] { CustomGraphChange(); });
    connect(trkEnd, &QSlider::valueChanged, this, [this] { CustomGraphChange(); });

    RChart = new TLogPlot(tabCustom2D);
    StyleChart(RChart, FHost.GetGraphBackgroundColour());
    RChart->xAxis->setLabel(QStringLiteral("Abscissa"));
    RChart->yAxis->setLabel(QStringLiteral("Ordinate"));
    UsePictureLabels(RChart->xAxis, 2);
    UsePictureLabels(RChart->yAxis, 2);
    for (auto& s : CustomSeries)
        s = new TLogSeries(RChart->xAxis, RChart->yAxis);
    page->addWidget(RChart, 1);
    connect(RChart, &TLogPlot::LeftPressed, this,
            [this](QMouseEvent* e) { RChartMouseDown(e->position()); });
}

void TfrmLogViewer::BuildCustom3DPage()
{
    auto* page = AddPage<QVBoxLayout>(pgcPages, tabCustom3D, QStringLiteral("Custom 3D Graphing"));
    auto* controls = new QGridLayout;
    page->addLayout(controls);
    auto combo = [&](const QString& caption, int column) {
        auto* c = new QComboBox(tabCustom3D);
        c->setMinimumContentsLength(22);
        c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        controls->addWidget(new QLabel(caption, tabCustom3D), 0, column);
        controls->addWidget(c, 1, column);
        connect(c, &QComboBox::currentIndexChanged, this, [this] { Custom3DAxesChange(); });
        return c;
    };
    cmb3Dx = combo(QStringLiteral("X Axis"), 0);
    cmb3Dy = combo(QStringLiteral("Y Axis"), 1);
    cmb3Dz = combo(QStringLiteral("Z Axis"), 2);
    trkStart3D = TrackBar(tabCustom3D);
    trkEnd3D = TrackBar(tabCustom3D);
    controls->addWidget(new QLabel(QStringLiteral("Start"), tabCustom3D), 0, 3);
    controls->addWidget(trkStart3D, 1, 3);
    controls->addWidget(new QLabel(QStringLiteral("End"), tabCustom3D), 0, 4);
    controls->addWidget(trkEnd3D, 1, 4);
    controls->setColumnStretch(3, 1);
    controls->setColumnStretch(4, 1);
    connect(trkStart3D, &QSlider::valueChanged, this, [this] { Custom3DTrackChange(); });
    connect(trkEnd3D, &QSlider::valueChanged, this, [this] { Custom3DTrackChange(); });
    Log3DFrame = new Tframe3DPlot(tabCustom3D);
    page->addWidget(Log3DFrame, 1);
}

void TfrmLogViewer::BuildCommentsPage()
{
    auto* page = AddPage<QVBoxLayout>(pgcPages, tabComments, QStringLiteral("Log File Comments"));
    memoComments = new QPlainTextEdit(tabComments);
    memoComments->setLineWrapMode(QPlainTextEdit::NoWrap);
    page->addWidget(memoComments, 1);
    btnResaveComments = new QPushButton(QStringLiteral("Resave Comments"), tabComments);
    auto* row = new QHBoxLayout;
    row->addWidget(btnResaveComments);
    row->addStretch(1);
    page->addLayout(row);
    connect(btnResaveComments, &QPushButton::clicked, this, [this] { btnResaveCommentsClick(); });
}

void TfrmLogViewer::BuildTipsPage()
{
    auto* page = AddPage<QVBoxLayout>(pgcPages, tabTips, QStringLiteral("Tips"));
    memoTips = new QPlainTextEdit(tabTips);
    memoTips->setReadOnly(true);
    memoTips->setPlainText(QString::fromLatin1(TipsText));
    page->addWidget(memoTips);
}

// ---------------------------------------------------------------- loading

bool TfrmLogViewer::LoadLog(const QString& fileName)
{
    return LoadLog(fileName, ReadLogFile(fileName));
}

QStringList TfrmLogViewer::ShowMessages(const TLogReadResult& result)
{
    TDialogs& dialogs = FHost.GetDialogs();
    QStringList notes;
    for (const TLogMessage& m : result.Messages) {
        switch (m.Kind) {
        case TLogMessageKind::Note:
            notes << m.Text;
            break;
        case TLogMessageKind::Error:
            dialogs.Error(m.Text);
            break;
        case TLogMessageKind::Warning:
            dialogs.Warning(m.Text);
            break;
        case TLogMessageKind::Information:
            dialogs.Information(m.Text);
            break;
        }
    }
    return notes;
}

bool TfrmLogViewer::LoadLog(const QString& fileName, TLogReadResult result)
{
    setWindowTitle(QStringLiteral("Log Viewer - ") + fileName);
    FFileName = fileName;
    LoadComments(fileName);
    const QStringList notes = ShowMessages(result);
    if (!result.Usable) return false;
    Data = std::move(result.Data);
    lblNotes->setText(notes.join(QStringLiteral("  ")));
    lblNotes->setVisible(!notes.isEmpty());
    if (!std::isnan(Data.ClockStart)) {
        // Clock times (since 1970): shown from the start, which the caption names.
        ClockStart = Data.ClockStart;
        for (double& t : Data.Times)
            t -= ClockStart;
        setWindowTitle(windowTitle() + QStringLiteral(" (started ") + ClockText(0, true) +
                       QStringLiteral(")"));
    }
    const auto [first, last] = std::minmax_element(Data.Times.begin(), Data.Times.end());
    FFirstTime = *first;
    FLastTime = *last;
    if (FLastTime <= FFirstTime) {
        // One instant: a range of a second around it.
        FFirstTime -= 500;
        FLastTime += 500;
    }
    FillPages();
    return true;
}

void TfrmLogViewer::LoadComments(const QString& fileName)
{
    const QString name = CommentsFileName(fileName);
    const TCommentsRead comments = ReadCommentsFile(name, MaxCommentsBytes);
    if (!comments.Found) {
        pgcPages->setTabVisible(pgcPages->indexOf(tabComments), false);
        CommentsFile.clear();
        return;
    }
    FCommentsPartial = comments.Partial;
    memoComments->setPlainText(comments.Text);
    CommentsFile = name;
    pgcPages->setTabVisible(pgcPages->indexOf(tabComments), true);
}

void TfrmLogViewer::AddGraph(int column)
{
    const QColor background = FHost.GetGraphBackgroundColour();
    auto* plot = new TLogPlot;
    plot->setFixedHeight(90);
    StyleChart(plot, background);
    plot->SetCaptionColour(TextColourOn(background));
    plot->SetLeftCaption(Data.ParamNames[column]);
    plot->axisRect()->setAutoMargins(QCP::msNone);
    // One left margin for all, so that the time axes line up.
    plot->axisRect()->setMargins(QMargins(FLeftMargin, 16, 12, 20));
    QFont small = plot->font();
    small.setPointSizeF(7);
    for (QCPAxis* axis : {plot->xAxis, plot->yAxis}) {
        axis->setTickLabelFont(small);
        axis->setTickLabelPadding(2);
        axis->setTickLengthIn(3);
        auto ticker = QSharedPointer<TLogTicker>::create();
        ticker->SetElapsed(axis == plot->xAxis && chkElapsed->isChecked());
        axis->setTicker(ticker);
    }
    plot->xAxis->ticker()->setTickCount(8);
    plot->yAxis->ticker()->setTickCount(3);
    plot->SetCaptionColour(TextColourOn(background));
    plot->setSelectionRectMode(QCP::srmZoom);
    // Zoom and pan move the time only: each graph's values are fitted to all its data.
    plot->axisRect()->setRangeZoomAxes(plot->xAxis, nullptr);
    plot->axisRect()->setRangeDragAxes(plot->xAxis, nullptr);
    plot->axisRect()->setRangeDrag(Qt::Horizontal);

    auto* series = new TLogSeries(plot->xAxis, plot->yAxis);
    series->setPen(QPen(FHost.GetLogLineColour()));
    series->SetData(Data.Times.data(), Data.ParamValues[size_t(column)].data(), 0, Data.RowCount(),
                    Data.TimesAscending);

    auto* item = new QListWidgetItem(Data.ParamNames[column]);
    item->setData(Qt::UserRole, column);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
    clbGraphs->addItem(item);

    FGraphStack->insertWidget(FGraphStack->count() - 1, plot);
    Graphs.push_back({plot, series, false, item});
    connect(plot->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
            [this, column] { GraphZoomed(column); });
    connect(plot, &TLogPlot::LeftPressed, this,
            [this, column](QMouseEvent* e) { GraphMouseDown(column, e->position()); });
    connect(plot, &TLogPlot::RightPressed, this, [this] { Unzoom(); });
    connect(plot, &TLogPlot::ShiftDragged, this, [this](double by) {
        if (Comparison.Active()) SetCompareOffset(Comparison.Offset + by);
    });
}

void TfrmLogViewer::FillPages()
{
    FFilling = true;
    const int rows = Data.RowCount();
    const int columns = Data.ColumnCount();
    QComboBox* combos[] = {cmbX, cmbY1, cmbY2, cmbY3, cmb3Dx, cmb3Dy, cmb3Dz};
    for (QComboBox* c : combos) {
        for (int p = 0; p < columns; ++p)
            c->addItem(Data.ParamNames[p], p);
        c->addItem(QStringLiteral("Time"), TimeItem);
    }
    FLeftMargin = LeftMargin();
    Graphs.reserve(size_t(columns));
    for (int p = 0; p < columns; ++p)
        AddGraph(p);
    FSyncing = true;
    for (int g = 0; g < columns; ++g)
        FitGraph(g);
    FSyncing = false;

    if (cmbX->count() > 1) {
        cmbX->setCurrentIndex(FindItem(cmbX, QStringLiteral("Engine Speed"), 0));
        cmbY1->setCurrentIndex(FindItem(cmbY1, QStringLiteral("Manifold"), 1));
        cmbY2->setCurrentIndex(FindItem(cmbY2, QStringLiteral("Knock"), 1));
        cmbY3->setCurrentIndex(FindItem(cmbY3, QStringLiteral("Ignition"), 1));
    } else {
        for (QComboBox* c : {cmbX, cmbY1, cmbY2, cmbY3})
            c->setCurrentIndex(-1);
    }
    if (cmb3Dx->count() > 2) {
        cmb3Dx->setCurrentIndex(0);
        cmb3Dy->setCurrentIndex(1);
        cmb3Dz->setCurrentIndex(2);
    } else {
        for (QComboBox* c : {cmb3Dx, cmb3Dy, cmb3Dz})
            c->setCurrentIndex(-1);
    }
    for (QSlider* bar : {trkStart, trkEnd, trkStart3D, trkEnd3D}) {
        bar->setRange(0, rows - 1);
        bar->setSingleStep(rows / 500 + 1);
        bar->setPageStep(rows / 50 + 1);
        bar->setTickInterval(std::max(1, rows / 20));
    }
    trkStart->setValue(0);
    trkStart3D->setValue(0);
    trkEnd->setValue(rows - 1);
    trkEnd3D->setValue(rows - 1);

    FModel->Reset();
    FitTableCaptions();
    FFilling = false;

    CustomGraphChange();
    Draw3DPlot();
}

// ---------------------------------------------------------------- time graphs

int TfrmLogViewer::GraphSize() const
{
    if (rbLarge->isChecked()) return 160;
    if (rbMedium->isChecked()) return 120;
    return 90;
}

void TfrmLogViewer::FitTableCaptions()
{
    // The caption column as wide as its longest caption (a compared log's rows included).
    const QFontMetrics cells(DataGrid->font());
    int widest = 0;
    for (int r = 0; r < FModel->rowCount(); ++r)
        widest = std::max(widest, cells.horizontalAdvance(FModel->index(r, 0).data().toString()));
    QHeaderView* header = DataGrid->horizontalHeader();
    const int pad =
        2 * DataGrid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, DataGrid) + 4;
    DataGrid->SetFixedWidths(std::max(widest + pad, header->sectionSizeHint(0)),
                             header->sectionSizeHint(1) + 4, header->sectionSizeHint(2) + 4);
}

void TfrmLogViewer::ColumnExtremes(int column, double& lo, double& hi) const
{
    Comparison.Extremes(Data, column, lo, hi);
}

void TfrmLogViewer::FitValues(int graph, bool fewPixels)
{
    TTimeGraph& g = Graphs[size_t(graph)];
    double lo, hi;
    ColumnExtremes(graph, lo, hi);
    const bool onOff = (lo == 0 && hi == 0) || (lo == 0 && hi == 1) || (lo == 1 && hi == 1);
    QCPAxis* y = g.Plot->yAxis;
    if (onOff) {
        y->setRange(-0.5, 1.5);
        auto ticker = QSharedPointer<QCPAxisTickerFixed>::create();
        ticker->setTickStep(1);
        y->setTicker(ticker);
        y->setNumberFormat(QStringLiteral("f"));
        y->setNumberPrecision(0);
    } else if (lo == hi) {
        // One label, the value: a 60-pixel graph has room for no more.
        y->setRange(lo - 1, hi + 1);
        auto ticker = QSharedPointer<QCPAxisTickerText>::create();
        ticker->addTick(lo, LogValueText(lo));
        y->setTicker(ticker);
    } else if (fewPixels) {
        // The highest and lowest values stay this many pixels inside the frame, whatever
        // the graph's height, so that no top of a square wave is drawn on the frame.
        constexpr double Inside = 5;
        const int height = g.Plot->axisRect()->height();
        const double margin =
            height > 4 * Inside ? (hi - lo) * Inside / (height - 2 * Inside) : (hi - lo) * 0.1;
        y->setRange(lo - margin, hi + margin);
    } else {
        y->setRange(lo - (hi - lo) * 0.1, hi + (hi - lo) * 0.1);
    }
    g.OnOff = onOff || lo == hi;
}

void TfrmLogViewer::FitGraph(int graph)
{
    FitValues(graph, false);
    TTimeGraph& g = Graphs[size_t(graph)];
    g.Plot->setFixedHeight(g.OnOff ? OnOffHeight : GraphSize());
    const std::vector<double>& compared = Comparison.Times;
    const double first = compared.empty() ? FFirstTime : std::min(FFirstTime, compared.front());
    const double last = compared.empty() ? FLastTime : std::max(FLastTime, compared.back());
    g.Plot->xAxis->setRange(first, last);
    g.Plot->RequestReplot();
}

int TfrmLogViewer::LeftMargin() const
{
    // Wide enough for the longest value label of any column, the same for every graph.
    QFont small = font();
    small.setPointSizeF(7);
    const QFontMetrics metrics(small);
    int widest = 0;
    for (int c = 0; c < Data.ColumnCount(); ++c) {
        double lo, hi;
        ColumnExtremes(c, lo, hi);
        const int decimals = TLogTicker::DecimalsFor((hi - lo) / 4 > 0 ? (hi - lo) / 4 : 1);
        const double big = std::max(std::fabs(lo), std::fabs(hi)) + std::fabs(hi - lo);
        const QString label = (lo < 0 ? QStringLiteral("-") : QString()) +
                              TLogTicker::Plain(big, std::min(decimals, 6));
        widest = std::max(widest, metrics.horizontalAdvance(label));
    }
    return std::clamp(widest + 12, 64, 240);
}

void TfrmLogViewer::ElapsedLabelsClick()
{
    const bool on = chkElapsed->isChecked();
    TLogViewSettings{on}.Save(TSettingsStore::Instance());
    for (TTimeGraph& g : Graphs) {
        if (auto t = g.Plot->xAxis->ticker().dynamicCast<TLogTicker>()) t->SetElapsed(on);
        g.Plot->RequestReplot();
    }
}

void TfrmLogViewer::Unzoom()
{
    FSyncing = true;
    for (int g = 0; g < int(Graphs.size()); ++g)
        FitGraph(g);
    FSyncing = false;
}

void TfrmLogViewer::GraphSizeClick()
{
    for (TTimeGraph& g : Graphs)
        if (!g.OnOff) g.Plot->setFixedHeight(GraphSize());
}

void TfrmLogViewer::MouseModeClick()
{
    const bool pan = rbPan->isChecked();
    for (TTimeGraph& g : Graphs) {
        g.Plot->setSelectionRectMode(pan ? QCP::srmNone : QCP::srmZoom);
        g.Plot->setInteraction(QCP::iRangeDrag, pan);
    }
}

void TfrmLogViewer::btnUncheckAllClick()
{
    for (TTimeGraph& g : Graphs)
        g.Item->setCheckState(Qt::Unchecked);
}

void TfrmLogViewer::GraphZoomed(int graph)
{
    if (FSyncing || FFilling) return;
    FSyncing = true;
    TTimeGraph& zoomed = Graphs[size_t(graph)];
    const QCPRange range = zoomed.Plot->xAxis->range();
    FitValues(graph, true);
    zoomed.Plot->RequestReplot();
    for (TTimeGraph& g : Graphs) {
        if (&g == &zoomed) continue;
        g.Plot->xAxis->setRange(range);
        g.Plot->RequestReplot();
    }
    FSyncing = false;

    // The custom graph follows the zoomed window.
    const int rows = Data.RowCount();
    // The rows either side of the window.
    int start = Data.RowAfter(range.lower) - 1;
    int end = Data.RowFrom(range.upper);
    start = std::clamp(start, 0, rows - 1);
    end = end >= rows ? rows - 1 : end;
    FFilling = true;
    trkStart->setValue(start);
    trkEnd->setValue(end);
    FFilling = false;
    CustomGraphChange();
}

void TfrmLogViewer::SetGraphReadOut(int graph, int row)
{
    TTimeGraph& g = Graphs[size_t(graph)];
    g.Series->SetMarked(row);
    if (row >= 0) {
        const double time = Data.Times[size_t(row)];
        QString text = Data.ParamNames[graph] + QLatin1Char('=') +
                       LogValueText(Data.ParamValues[size_t(graph)][size_t(row)]) +
                       QStringLiteral(", Time=") + LogValueText(time) + QStringLiteral("ms");
        if (!std::isnan(ClockStart))
            text += QStringLiteral(" (") + ClockText(time, false) + QStringLiteral(")");
        const std::vector<int>& shared = Comparison.Columns;
        if (graph < int(shared.size()) && shared[size_t(graph)] >= 0)
            // The compared log's value at the same moment (its row at or before it).
            text += QStringLiteral("; compared: ") + LogValueText(Comparison.ValueAt(graph, time));
        g.Plot->SetRightCaption(text);
    }
    g.Plot->RequestReplot();
}

void TfrmLogViewer::GraphMouseDown(int graph, const QPointF& pos)
{
    const int row = Graphs[size_t(graph)].Series->NearestRow(pos, ClickReach);
    if (row < 0) return;
    SetGraphReadOut(graph, row);
    const int same = Data.RowAt(Data.Times[size_t(row)]);
    for (int g = 0; g < int(Graphs.size()); ++g)
        if (g != graph) SetGraphReadOut(g, same);
    DataGrid->Select(row + TLogTableModel::FixedColumns, graph + 1);
}

QString TfrmLogViewer::ClockText(double time, bool withDate) const
{
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(qint64(std::llround(ClockStart + time)));
    return at.toString(withDate ? QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")
                                : QStringLiteral("HH:mm:ss.zzz"));
}

QString TfrmLogViewer::GraphCaption(int graph) const
{
    return Graphs[size_t(graph)].Plot->RightCaption();
}

// ---------------------------------------------------------------- a log to compare

bool TfrmLogViewer::AddCompareLog(const QString& fileName)
{
    TLogReadResult result = ReadLogFile(fileName);
    QStringList notes = ShowMessages(result);
    if (!result.Usable) return false;
    if (!result.Data.TimesAscending) {
        FHost.GetDialogs().Error(QStringLiteral("The times of '") + fileName +
                                 QStringLiteral("' do not run forwards; it cannot be compared."));
        return false;
    }
    for (TLogSeries* old : CompareSeries)
        if (old) old->parentPlot()->removePlottable(old);
    CompareSeries.assign(Graphs.size(), nullptr);
    Comparison.Match(Data.ParamNames, std::move(result.Data));
    CompareFile = fileName;
    const QStringList& alone = Comparison.NotShared;
    const QColor pen = CompareColour();
    for (size_t g = 0; g < Graphs.size(); ++g) {
        if (Comparison.Columns[g] < 0) continue;
        auto* series = new TLogSeries(Graphs[g].Plot->xAxis, Graphs[g].Plot->yAxis);
        series->setPen(QPen(pen));
        CompareSeries[g] = series;
    }
    if (!alone.isEmpty())
        notes << QStringLiteral("Compared log ") + QFileInfo(fileName).fileName() +
                     QStringLiteral(": not in this log, not shown: ") +
                     alone.join(QStringLiteral(", "));
    notes.prepend(QStringLiteral("Compared with ") + QFileInfo(fileName).fileName() +
                  QStringLiteral(", drawn in ") + pen.name() + QStringLiteral("."));
    lblCompare->setText(notes.join(QStringLiteral("  ")));
    lblCompare->show();
    edtCompareOffset->setEnabled(true);
    SetCompareOffset(0);
    FitTableCaptions();
    Unzoom();
    return true;
}

QColor TfrmLogViewer::CompareColour() const
{
    // Away from the line colour and the background: its complement, unless that is grey.
    const QColor line = FHost.GetLogLineColour();
    QColor c(255 - line.red(), 255 - line.green(), 255 - line.blue());
    if (std::abs(c.lightness() - FHost.GetGraphBackgroundColour().lightness()) < 60)
        c = QColor(Qt::magenta);
    return c;
}

void TfrmLogViewer::SetCompareOffset(double ms)
{
    edtCompareOffset->setText(LogValueText(ms));
    Comparison.Align(FFirstTime, ms);
    if (!Comparison.Active()) return;
    const std::vector<double>& times = Comparison.Times;
    for (size_t g = 0; g < Graphs.size(); ++g) {
        if (!CompareSeries[g]) continue;
        CompareSeries[g]->SetData(
            times.data(), Comparison.Other.ParamValues[size_t(Comparison.Columns[g])].data(), 0,
            int(times.size()), true);
        Graphs[g].Plot->RequestReplot();
    }
    FModel->SetCompared(&Comparison);
}

void TfrmLogViewer::btnAddCompareClick()
{
    TFileDialogOptions options;
    options.Caption = QStringLiteral("Add Log to Compare");
    options.Filter = QStringLiteral("CSV Log Files|*.CSV");
    options.DefaultExt = QStringLiteral("CSV");
    options.StartFolder = QFileInfo(FFileName).absolutePath();
    if (const auto file = FHost.GetDialogs().OpenFile(options)) AddCompareLog(*file);
}

void TfrmLogViewer::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TfrmLogViewer::dropEvent(QDropEvent* event)
{
    // A log dropped on a viewer is compared with the one it shows.
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) {
            event->acceptProposedAction();
            AddCompareLog(url.toLocalFile());
            return;
        }
}

// ---------------------------------------------------------------- pulls

void TfrmLogViewer::btnSendPullClick()
{
    TDialogs& dialogs = FHost.GetDialogs();
    if (!FHost.SendPullToRoadDyno) {
        dialogs.Error(QString::fromLatin1(LogNoEngineSpeedText));
        return;
    }
    const QCPRange range = Graphs.empty() ? QCPRange(FFirstTime, FLastTime) : Graphs.front().Plot->xAxis->range();
    const bool zoomed = range.lower > FFirstTime + 1e-9 || range.upper < FLastTime - 1e-9;
    const TLogPull pull = ExtractLogPull(
        Data, zoomed ? std::optional(std::pair(range.lower, range.upper)) : std::nullopt);
    if (!pull.Error.isEmpty()) {
        dialogs.Error(pull.Error);
        return;
    }
    // The road dyno says itself why a pull makes no run.
    FHost.SendPullToRoadDyno(pull.Times, pull.Rpms,
                             QFileInfo(FFileName).fileName() + QStringLiteral(", ") + pull.Span);
}

// ---------------------------------------------------------------- pictures

QString TfrmLogViewer::PictureCaption() const
{
    const QCPRange range = Graphs.empty() ? QCPRange(FFirstTime, FLastTime)
                                          : Graphs.front().Plot->xAxis->range();
    QString text = QFileInfo(FFileName).fileName() + QStringLiteral(": ") +
                   LogValueText(std::round(range.lower)) + QStringLiteral(" ms to ") +
                   LogValueText(std::round(range.upper)) + QStringLiteral(" ms");
    if (!std::isnan(ClockStart))
        text += QStringLiteral(" (") + ClockText(range.lower, true) + QStringLiteral(" to ") +
                ClockText(range.upper, false) + QStringLiteral(")");
    return text;
}

bool TfrmLogViewer::SavePicture(const QString& fileName, QSize size)
{
    // The custom graph when its page is up, else the stack of checked time graphs.
    std::vector<TLogPlot*> plots;
    if (pgcPages->currentWidget() == tabCustom2D) {
        plots.push_back(RChart);
    } else {
        for (TTimeGraph& g : Graphs)
            if (g.Item->checkState() == Qt::Checked) plots.push_back(g.Plot);
    }
    if (plots.empty() || size.width() < 50 || size.height() < 50) return false;
    const QColor background = FHost.GetGraphBackgroundColour();
    QFont font = this->font();
    const int captionHeight = QFontMetrics(font).height() + 8;
    // Each chart keeps its share of the height it has on the screen.
    double total = 0;
    for (TLogPlot* p : plots)
        total += p->height();
    const double scale = (size.height() - captionHeight) / std::max(1.0, total);

    auto paint = [&](QCPPainter& painter) {
        painter.fillRect(QRect(QPoint(0, 0), size), background);
        painter.setPen(TextColourOn(background));
        painter.setFont(font);
        painter.drawText(QRect(6, 0, size.width() - 12, captionHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, PictureCaption());
        double y = captionHeight;
        for (TLogPlot* p : plots) {
            const int h = int(std::lround(p->height() * scale));
            painter.save();
            painter.translate(0, std::round(y));
            p->toPainter(&painter, size.width(), std::max(20, h));
            painter.restore();
            y += h;
        }
    };
    if (fileName.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) {
        QPdfWriter writer(fileName);
        writer.setResolution(72); // one point a pixel
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setPageSize(QPageSize(QSizeF(size), QPageSize::Point, QString(),
                                     QPageSize::ExactMatch));
        writer.setTitle(PictureCaption());
        QCPPainter painter;
        if (!painter.begin(&writer)) return false;
        paint(painter);
        return painter.end();
    }
    QImage image(size, QImage::Format_RGB32);
    QCPPainter painter(&image);
    paint(painter);
    painter.end();
    return image.save(fileName);
}

void TfrmLogViewer::btnSavePictureClick()
{
    TFileDialogOptions options;
    options.Caption = QStringLiteral("Save Graphs as Picture");
    options.Filter = QStringLiteral("PNG Pictures|*.png|PDF Documents|*.pdf");
    options.DefaultExt = QStringLiteral("png");
    options.StartFolder = QFileInfo(FFileName).absolutePath();
    options.FileName = QFileInfo(FFileName).completeBaseName() + QStringLiteral(".png");
    TDialogs& dialogs = FHost.GetDialogs();
    const auto file = dialogs.SaveFile(options);
    if (!file) return;
    QWidget* shown = pgcPages->currentWidget() == tabCustom2D ? static_cast<QWidget*>(RChart)
                                                               : sbGraphs->widget();
    const QSize own(shown->width(), std::max(shown->height(), 100));
    const auto answer =
        dialogs.InputBox(QStringLiteral("Save Graphs as Picture"),
                         QStringLiteral("Size of the picture in pixels (width x height):"),
                         QStringLiteral("%1 x %2").arg(own.width()).arg(own.height()));
    if (!answer) return;
    const QStringList parts = answer->split(QLatin1Char('x'), Qt::SkipEmptyParts);
    bool okW = false, okH = false;
    const int w = parts.size() == 2 ? parts[0].trimmed().toInt(&okW) : 0;
    const int h = parts.size() == 2 ? parts[1].trimmed().toInt(&okH) : 0;
    if (!okW || !okH || w < 50 || h < 50 || w > 20000 || h > 20000) {
        dialogs.Error(QStringLiteral("'") + *answer +
                      QStringLiteral("' is not a picture size (such as 1280 x 800)."));
        return;
    }
    if (!SavePicture(*file, QSize(w, h)))
        dialogs.Error(QStringLiteral("Unable to save the picture to '") + *file +
                      QStringLiteral("'."));
}

// ---------------------------------------------------------------- custom 2-D graph

const double* TfrmLogViewer::ColumnOf(const QComboBox* combo) const
{
    if (combo->currentIndex() < 0) return nullptr;
    const int column = combo->currentData().toInt();
    if (column == TimeItem) return Data.Times.data();
    if (column >= 0 && column < Data.ColumnCount()) return Data.ParamValues[size_t(column)].data();
    return nullptr;
}

void TfrmLogViewer::CustomGraphChange()
{
    if (FFilling) return;
    const QColor background = FHost.GetGraphBackgroundColour();
    StyleChart(RChart, background);
    const QCheckBox* checks[] = {chkY1, chkY2, chkY3};
    const QComboBox* combos[] = {cmbY1, cmbY2, cmbY3};
    QLineEdit* boxes[] = {edtyval1, edtYval2, edtYval3};
    const QColor pens[] = {FHost.GetLogLineColour(), QColor(Qt::blue), QColor(0x00, 0xFF, 0x00)};
    const double* x = ColumnOf(cmbX);
    const int start = trkStart->value(), end = trkEnd->value();
    QStringList captions;
    bool any = false;
    double xlo = 0, xhi = 0, ylo = 0, yhi = 0;
    for (int k = 0; k < 3; ++k) {
        TLogSeries* s = CustomSeries[size_t(k)];
        s->Clear();
        const double* y = ColumnOf(combos[k]);
        if (!checks[k]->isChecked()) {
            SetBoxColours(boxes[k], palette().color(QPalette::Button),
                          palette().color(QPalette::Text));
            boxes[k]->clear();
            continue;
        }
        SetBoxColours(boxes[k], background, pens[k]);
        s->setPen(QPen(pens[k]));
        if (combos[k]->currentIndex() >= 0) captions << combos[k]->currentText();
        if (!x || !y || start > end) continue;
        s->SetData(x, y, start, end + 1, false);
        bool found = false;
        const QCPRange kr = s->getKeyRange(found);
        const QCPRange vr = s->getValueRange(found);
        if (!found) continue; // not one row with both values
        xlo = any ? std::min(xlo, kr.lower) : kr.lower;
        xhi = any ? std::max(xhi, kr.upper) : kr.upper;
        ylo = any ? std::min(ylo, vr.lower) : vr.lower;
        yhi = any ? std::max(yhi, vr.upper) : vr.upper;
        any = true;
    }
    RChart->yAxis->setLabel(captions.join(QStringLiteral(" & ")));
    RChart->xAxis->setLabel(cmbX->currentIndex() >= 0 ? cmbX->currentText() : QString());
    if (any) {
        auto margin = [](double lo, double hi) { return hi > lo ? (hi - lo) * 0.01 : 1.0; };
        RChart->xAxis->setRange(xlo - margin(xlo, xhi), xhi + margin(xlo, xhi));
        RChart->yAxis->setRange(ylo - margin(ylo, yhi), yhi + margin(ylo, yhi));
    }
    RChart->RequestReplot();
}

void TfrmLogViewer::RChartMouseDown(const QPointF& pos)
{
    const QCheckBox* checks[] = {chkY1, chkY2, chkY3};
    const QComboBox* combos[] = {cmbY1, cmbY2, cmbY3};
    QLineEdit* boxes[] = {edtyval1, edtYval2, edtYval3};
    if (!chkY1->isChecked() && !chkY2->isChecked() && !chkY3->isChecked()) return;
    for (TLogSeries* s : CustomSeries)
        s->SetMarked(-1);
    int row = -1, clicked = -1;
    double best = 0;
    for (int k = 0; k < 3; ++k) {
        if (!checks[k]->isChecked()) continue;
        double d = 0;
        const int r = CustomSeries[size_t(k)]->NearestRow(pos, ClickReach, &d);
        if (r >= 0 && (row < 0 || d < best)) {
            row = r;
            best = d;
            clicked = k;
        }
    }
    if (row >= 0) {
        edtxval->setText(LogValueText(CustomSeries[size_t(clicked)]->Key(row)));
        for (int k = 0; k < 3; ++k) {
            TLogSeries* s = CustomSeries[size_t(k)];
            if (!checks[k]->isChecked() || row < s->Begin() || row >= s->End()) continue;
            s->SetMarked(row);
            boxes[k]->setText(LogValueText(s->Value(row)));
        }
    }
    RChart->RequestReplot();
    if (row >= 0) {
        // "Time" has no row of its own in the table (the times head it): its column only.
        const int item = combos[clicked]->currentIndex();
        DataGrid->Select(row + TLogTableModel::FixedColumns,
                         item < Data.ColumnCount() ? item + 1 : 1);
    }
}

// ---------------------------------------------------------------- 3-D plot

void TfrmLogViewer::Draw3DPlot()
{
    if (FFilling) return;
    TRot3D* view = Log3DFrame->Rot3D1;
    view->Clear();
    Log3DFrame->PointsReplaced();
    view->SetPointColour(FHost.GetLogLineColour());
    view->SetBackgroundColour(FHost.GetGraphBackgroundColour());
    const double* x = ColumnOf(cmb3Dx);
    const double* y = ColumnOf(cmb3Dy);
    const double* z = ColumnOf(cmb3Dz);
    if (!x || !y || !z) {
        view->update();
        return;
    }
    view->SetAxisName(0, cmb3Dz->currentText());
    view->SetAxisName(1, cmb3Dy->currentText());
    view->SetAxisName(2, cmb3Dx->currentText());
    Log3DFrame->lblXname->setText(cmb3Dx->currentText());
    Log3DFrame->lblYname->setText(cmb3Dy->currentText());
    Log3DFrame->lblZname->setText(cmb3Dz->currentText());
    const int start = trkStart3D->value(), end = trkEnd3D->value();
    if (start > end) {
        view->update();
        return;
    }
    // Extremes from the points themselves: times and other large values run past any
    // fixed starting value. A row without one of its three values has no point.
    double lo[3], hi[3];
    std::fill(std::begin(lo), std::end(lo), std::numeric_limits<double>::infinity());
    std::fill(std::begin(hi), std::end(hi), -std::numeric_limits<double>::infinity());
    view->Reserve(end - start + 1);
    for (int r = start; r <= end; ++r) {
        const double v[3] = {z[r], y[r], x[r]};
        if (std::isnan(v[0]) || std::isnan(v[1]) || std::isnan(v[2])) continue;
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], v[a]);
            hi[a] = std::max(hi[a], v[a]);
        }
        view->AddPoint(v[0], v[1], v[2], TRot3D::PointDot);
    }
    for (int a = 0; a < 3 && lo[a] <= hi[a]; ++a) {
        view->SetOrigin(a, (lo[a] + hi[a]) / 2);
        view->SetScale(a, 2000 / std::max(1.0, hi[a] - lo[a]));
    }
    view->update();
}

// ---------------------------------------------------------------- comments

void TfrmLogViewer::btnResaveCommentsClick()
{
    if (CommentsFile.isEmpty()) return;
    if (FCommentsPartial) {
        // Only its start was read: writing the page back would cut the rest off.
        FHost.GetDialogs().Error(
            QStringLiteral("The comments file '") + CommentsFile +
            QStringLiteral("' is longer than %1 MB and only its start is shown; it is not saved, "
                           "so that nothing in it is lost.")
                .arg(MaxCommentsBytes >> 20));
        return;
    }
    const QString text = memoComments->toPlainText();
    // Written beside and then put in place: a failed write leaves the old comments.
    QString why;
    if (!WriteCommentsFile(CommentsFile,
                           text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n')), &why))
        FHost.GetDialogs().Error(QStringLiteral("Unable to save the comments to '") + CommentsFile +
                                 QStringLiteral("' (") + why + QStringLiteral(")."));
}
