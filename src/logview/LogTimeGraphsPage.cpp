#include "LogTimeGraphsPage.h"

#include "LogViewSettings.h"

#include "ChartAxes.h"
#include "LogGaps.h"
#include "LogMarks.h"
#include "LogPageParts.h"
#include "LogPlot.h"
#include "LogReader.h"
#include "LogRowShade.h"
#include "LogSeries.h"
#include "LogTicker.h"
#include "RadioGroup.h"
#include "Settings.h"

#include <QCheckBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

TLogTimeGraphsPage::TLogTimeGraphsPage(const TLogData& data, const TLogComparison& comparison,
                                       const TToolWindowHost& host, QWidget* parent)
    : QWidget(parent), FData(data), FComparison(comparison), FHost(host),
      FMarked(std::make_shared<TLogMarkSet>()), FKnock(FMarked)
{
    FPage = new QVBoxLayout(this);
    FPage->setContentsMargins(2, 2, 2, 2);
    auto* top = new QHBoxLayout;
    FPage->addLayout(top);

    clbGraphs = new QListWidget(this);
    clbGraphs->setFlow(QListView::TopToBottom);
    clbGraphs->setWrapping(true);
    clbGraphs->setResizeMode(QListView::Adjust);
    clbGraphs->setUniformItemSizes(true);
    clbGraphs->setFixedHeight(88);
    top->addWidget(clbGraphs, 1);
    clbGraphs->viewport()->installEventFilter(this);
    connect(clbGraphs, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        const int g = item->data(Qt::UserRole).toInt();
        if (g >= 0 && g < int(Graphs.size()))
            Graphs[size_t(g)].Plot->setVisible(item->checkState() == Qt::Checked);
    });

    rgGraphSize = new TRadioGroup(
        QStringLiteral("Graph Size"),
        {QStringLiteral("Small"), QStringLiteral("Medium"), QStringLiteral("Large")}, 0, this);
    rgMouseMode = new TRadioGroup(QStringLiteral("Mouse Mode"),
                                  {QStringLiteral("Pan"), QStringLiteral("Zoom")}, 1, this);
    for (TRadioGroup* g : {rgGraphSize, rgMouseMode}) {
        g->setFixedHeight(88);
        top->addWidget(g);
    }
    connect(rgGraphSize, &TRadioGroup::Clicked, this, [this] { GraphSizeClick(); });
    connect(rgMouseMode, &TRadioGroup::Clicked, this, [this] { MouseModeClick(); });

    FTools = new QVBoxLayout;
    btnUnzoom = new QPushButton(QStringLiteral("Unzoom"), this);
    btnUncheckAll = new QPushButton(QStringLiteral("Uncheck All"), this);
    FTools->addWidget(btnUnzoom);
    FTools->addWidget(btnUncheckAll);
    chkElapsed = new QCheckBox(QStringLiteral("Time as h:mm:ss"), this);
    chkElapsed->setChecked(TLogViewSettings::Load(TSettingsStore::Instance()).ElapsedTimeLabels);
    FTools->addWidget(chkElapsed);
    connect(chkElapsed, &QCheckBox::toggled, this, [this] { ElapsedLabelsClick(); });
    FTools->addStretch(1);
    top->addLayout(FTools);
    connect(btnUnzoom, &QPushButton::clicked, this, [this] { Unzoom(); });
    connect(btnUncheckAll, &QPushButton::clicked, this, [this] { btnUncheckAllClick(); });

    sbGraphs = new QScrollArea(this);
    sbGraphs->setWidgetResizable(true);
    sbGraphs->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* stack = new QWidget;
    FGraphStack = new QVBoxLayout(stack);
    FGraphStack->setContentsMargins(0, 0, 0, 0);
    FGraphStack->setSpacing(1);
    FGraphStack->addStretch(1);
    sbGraphs->setWidget(stack);
    FPage->addWidget(sbGraphs, 1);
}

void TLogTimeGraphsPage::AddTool(QWidget* widget)
{
    FTools->insertWidget(FTools->indexOf(chkElapsed), widget);
}

void TLogTimeGraphsPage::AddTool(QLayout* layout)
{
    FTools->insertLayout(FTools->indexOf(chkElapsed), layout);
}

void TLogTimeGraphsPage::AddBanner(QWidget* widget)
{
    FPage->insertWidget(FPage->indexOf(sbGraphs), widget);
}

bool TLogTimeGraphsPage::eventFilter(QObject* watched, QEvent* event)
{
    // The check list fills column by column, four to the width.
    if (watched == clbGraphs->viewport() && event->type() == QEvent::Resize)
        clbGraphs->setGridSize(QSize(std::max(60, (clbGraphs->viewport()->width() - 2) / 4),
                                     clbGraphs->fontMetrics().height() + 4));
    return QWidget::eventFilter(watched, event);
}

void TLogTimeGraphsPage::Fill(double firstTime, double lastTime)
{
    FFilling = true;
    FFirstTime = firstTime;
    FLastTime = lastTime;
    const int columns = FData.ColumnCount();
    FLeftMargin = LeftMargin();
    FGapRows = LogGapRows(FData.Times);
    Graphs.reserve(size_t(columns));
    for (int p = 0; p < columns; ++p)
        AddGraph(p);
    FSyncing = true;
    for (int g = 0; g < columns; ++g)
        FitGraph(g);
    FSyncing = false;
    FFilling = false;
}

void TLogTimeGraphsPage::AddGraph(int column)
{
    const QColor background = FHost.GetGraphBackgroundColour();
    auto* plot = new TLogPlot;
    plot->setFixedHeight(90);
    StyleChart(plot, background);
    plot->SetCaptionColour(ChartTextColour(background));
    plot->SetLeftCaption(FData.ParamNames[column]);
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
    plot->setSelectionRectMode(QCP::srmZoom);
    // Zoom and pan move the time only: each graph's values are fitted to all its data.
    plot->axisRect()->setRangeZoomAxes(plot->xAxis, nullptr);
    plot->axisRect()->setRangeDragAxes(plot->xAxis, nullptr);
    plot->axisRect()->setRangeDrag(Qt::Horizontal);

    auto* series = new TLogSeries(plot->xAxis, plot->yAxis);
    series->setPen(QPen(FHost.GetLogLineColour()));
    series->SetData(FData.Times.data(), FData.ParamValues[size_t(column)].data(), 0,
                    FData.RowCount(), FData.TimesAscending);
    series->SetBreaks(FGapRows);

    auto* item = new QListWidgetItem(FData.ParamNames[column]);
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
        if (FComparison.Active()) emit CompareDragged(by);
    });
}

int TLogTimeGraphsPage::GraphSize() const
{
    switch (rgGraphSize->ItemIndex()) {
    case 2:
        return 160;
    case 1:
        return 120;
    default:
        return 90;
    }
}

void TLogTimeGraphsPage::FitValues(int graph, bool fewPixels)
{
    TTimeGraph& g = Graphs[size_t(graph)];
    double lo, hi;
    FComparison.Extremes(FData, graph, lo, hi);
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

void TLogTimeGraphsPage::FitGraph(int graph)
{
    FitValues(graph, false);
    TTimeGraph& g = Graphs[size_t(graph)];
    g.Plot->setFixedHeight(g.OnOff ? OnOffHeight : GraphSize());
    const std::vector<double>& compared = FComparison.Times;
    const double first = compared.empty() ? FFirstTime : std::min(FFirstTime, compared.front());
    const double last = compared.empty() ? FLastTime : std::max(FLastTime, compared.back());
    g.Plot->xAxis->setRange(first, last);
    g.Plot->RequestReplot();
}

int TLogTimeGraphsPage::LeftMargin() const
{
    // Wide enough for the longest value label of any column, the same for every graph.
    QFont small = font();
    small.setPointSizeF(7);
    const QFontMetrics metrics(small);
    int widest = 0;
    for (int c = 0; c < FData.ColumnCount(); ++c) {
        double lo, hi;
        FComparison.Extremes(FData, c, lo, hi);
        const int decimals = TLogTicker::DecimalsFor((hi - lo) / 4 > 0 ? (hi - lo) / 4 : 1);
        const double big = std::max(std::fabs(lo), std::fabs(hi)) + std::fabs(hi - lo);
        const QString label = (lo < 0 ? QStringLiteral("-") : QString()) +
                              TLogTicker::Plain(big, std::min(decimals, 6));
        widest = std::max(widest, metrics.horizontalAdvance(label));
    }
    return std::clamp(widest + 12, 64, 240);
}

void TLogTimeGraphsPage::ElapsedLabelsClick()
{
    const bool on = chkElapsed->isChecked();
    TLogViewSettings{on}.Save(TSettingsStore::Instance());
    for (TTimeGraph& g : Graphs) {
        if (auto t = g.Plot->xAxis->ticker().dynamicCast<TLogTicker>()) t->SetElapsed(on);
        g.Plot->RequestReplot();
    }
}

void TLogTimeGraphsPage::Unzoom()
{
    FSyncing = true;
    for (int g = 0; g < int(Graphs.size()); ++g)
        FitGraph(g);
    FSyncing = false;
}

void TLogTimeGraphsPage::GraphSizeClick()
{
    for (TTimeGraph& g : Graphs)
        if (!g.OnOff) g.Plot->setFixedHeight(GraphSize());
}

void TLogTimeGraphsPage::MouseModeClick()
{
    const bool pan = rgMouseMode->ItemIndex() == 0;
    for (TTimeGraph& g : Graphs) {
        g.Plot->setSelectionRectMode(pan ? QCP::srmNone : QCP::srmZoom);
        g.Plot->setInteraction(QCP::iRangeDrag, pan);
    }
}

void TLogTimeGraphsPage::btnUncheckAllClick()
{
    for (TTimeGraph& g : Graphs)
        g.Item->setCheckState(Qt::Unchecked);
}

void TLogTimeGraphsPage::GraphZoomed(int graph)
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
    emit TimesZoomed(range.lower, range.upper);
}

void TLogTimeGraphsPage::SetGraphReadOut(int graph, int row)
{
    TTimeGraph& g = Graphs[size_t(graph)];
    g.Series->SetMarked(row);
    if (row >= 0) {
        const double time = FData.Times[size_t(row)];
        QString text = FData.ParamNames[graph] + QLatin1Char('=') +
                       LogValueText(FData.ParamValues[size_t(graph)][size_t(row)]) +
                       QStringLiteral(", Time=") + LogValueText(time) + QStringLiteral("ms");
        if (!std::isnan(FData.ClockStart))
            text += QStringLiteral(" (") + ClockText(FData.ClockStart, time, false) +
                    QStringLiteral(")");
        const std::vector<int>& shared = FComparison.Columns;
        if (graph < int(shared.size()) && shared[size_t(graph)] >= 0)
            // The compared log's value at the same moment (its row at or before it).
            text += QStringLiteral("; compared: ") + LogValueText(FComparison.ValueAt(graph, time));
        g.Plot->SetRightCaption(text);
    }
    g.Plot->RequestReplot();
}

void TLogTimeGraphsPage::GraphMouseDown(int graph, const QPointF& pos)
{
    // The moment under the pointer: the row nearest in time, wherever its point is drawn.
    TLogPlot* plot = Graphs[size_t(graph)].Plot;
    if (!plot->axisRect()->rect().contains(pos.toPoint())) return;
    const int row = FData.NearestRow(plot->xAxis->pixelToCoord(pos.x()));
    if (row < 0) return;
    SetGraphReadOut(graph, row);
    const int same = FData.RowAt(FData.Times[size_t(row)]);
    for (int g = 0; g < int(Graphs.size()); ++g)
        if (g != graph) SetGraphReadOut(g, same);
    emit RowPicked(row, graph + 1);
}

QString TLogTimeGraphsPage::GraphCaption(int graph) const
{
    return Graphs[size_t(graph)].Plot->RightCaption();
}

QString TLogTimeGraphsPage::ClockText(double clockStart, double time, bool withDate)
{
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(qint64(std::llround(clockStart + time)));
    return at.toString(withDate ? QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")
                                : QStringLiteral("HH:mm:ss.zzz"));
}

QCPRange TLogTimeGraphsPage::TimeRange() const
{
    return Graphs.empty() ? QCPRange(FFirstTime, FLastTime) : Graphs.front().Plot->xAxis->range();
}

std::vector<TLogPlot*> TLogTimeGraphsPage::CheckedPlots() const
{
    std::vector<TLogPlot*> plots;
    for (const TTimeGraph& g : Graphs)
        if (g.Item->checkState() == Qt::Checked) plots.push_back(g.Plot);
    return plots;
}

void TLogTimeGraphsPage::ShowComparison(const QColor& pen)
{
    for (TLogSeries* old : CompareSeries)
        if (old) old->parentPlot()->removePlottable(old);
    CompareSeries.assign(Graphs.size(), nullptr);
    const std::vector<int> gaps = LogGapRows(FComparison.Other.Times);
    for (size_t g = 0; g < Graphs.size(); ++g) {
        if (FComparison.Columns[g] < 0) continue;
        auto* series = new TLogSeries(Graphs[g].Plot->xAxis, Graphs[g].Plot->yAxis);
        series->setPen(QPen(pen));
        series->SetBreaks(gaps);
        CompareSeries[g] = series;
    }
}

void TLogTimeGraphsPage::ComparisonMoved()
{
    if (!FComparison.Active()) return;
    const std::vector<double>& times = FComparison.Times;
    for (size_t g = 0; g < Graphs.size(); ++g) {
        if (!CompareSeries[g]) continue;
        CompareSeries[g]->SetData(
            times.data(), FComparison.Other.ParamValues[size_t(FComparison.Columns[g])].data(), 0,
            int(times.size()), true);
        Graphs[g].Plot->RequestReplot();
    }
}

TLogMarks* TLogTimeGraphsPage::MarksOf(size_t graph)
{
    FMarks.resize(Graphs.size(), nullptr);
    if (!FMarks[graph]) FMarks[graph] = new TLogMarks(Graphs[graph].Plot->xAxis);
    return FMarks[graph];
}

void TLogTimeGraphsPage::SetMarkedRows(const std::vector<int>& rows, bool compared)
{
    const std::vector<double>& times = compared ? FComparison.Times : FData.Times;
    auto set = std::make_shared<TLogMarkSet>();
    if (std::all_of(rows.begin(), rows.end(),
                    [&](int r) { return r >= 0 && size_t(r) < times.size(); }))
        set->Spans = LogRowSpans(rows, times.data());
    FMarked = set;
    for (size_t g = 0; g < Graphs.size(); ++g) {
        MarksOf(g)->SetSpans(set);
        Graphs[g].Plot->RequestReplot();
    }
}

void TLogTimeGraphsPage::SetKnockRows(const std::vector<int>& rows)
{
    auto set = std::make_shared<TLogMarkSet>();
    for (int r : rows)
        if (r >= 0 && r < FData.RowCount()) set->Moments.push_back(FData.Times[size_t(r)]);
    std::sort(set->Moments.begin(), set->Moments.end());
    FKnock = set;
    for (size_t g = 0; g < Graphs.size(); ++g) {
        MarksOf(g)->SetMoments(set);
        Graphs[g].Plot->RequestReplot();
    }
}

void TLogTimeGraphsPage::Refill(double firstTime, double lastTime)
{
    for (TTimeGraph& g : Graphs)
        delete g.Plot; // with its series and shading
    Graphs.clear();
    CompareSeries.clear();
    FShades.clear();
    FMarks.clear(); // went with their graphs
    clbGraphs->clear();
    Fill(firstTime, lastTime);
    ShadeGraphs();
    // The marks on the new graphs: a Table cell's rows and the knock events, as they were.
    if (!FMarked->Spans.empty() || !FKnock->Moments.empty())
        for (size_t g = 0; g < Graphs.size(); ++g) {
            MarksOf(g)->SetSpans(FMarked);
            MarksOf(g)->SetMoments(FKnock);
        }
}

void TLogTimeGraphsPage::SetRowMask(const std::vector<unsigned char>* mask)
{
    FDropped =
        mask ? std::make_shared<const TLogSpans>(LogDroppedSpans(FData.Times, mask)) : nullptr;
    ShadeGraphs();
}

void TLogTimeGraphsPage::ShadeGraphs()
{
    // A band lighter than a dark background, or darker than a light one.
    const QColor background = FHost.GetGraphBackgroundColour();
    const QColor band =
        background.lightness() < 128 ? QColor(255, 255, 255, 48) : QColor(0, 0, 0, 32);
    for (size_t g = 0; g < Graphs.size(); ++g) {
        if (g >= FShades.size()) FShades.push_back(new TLogRowShade(Graphs[g].Plot));
        FShades[g]->SetColour(band);
        FShades[g]->SetSpans(FDropped, FData.TimesAscending);
        Graphs[g].Plot->RequestReplot();
    }
}
