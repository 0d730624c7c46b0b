#pragma once

// The viewer's time graphs: one graph per column of the log against its times, in a
// scrolling stack, with a check list to hide them, their size, zoom and pan (the graphs
// keep one time range), a point's read-out on every graph, and a compared log drawn over
// them in a second colour. The window puts its own buttons into the page's tool column.

#include "LogCompare.h"
#include "LogData.h"
#include "ToolWindowHost.h"

#include <QWidget>

#include <qcustomplot.h>

#include <memory>
#include <utility>
#include <vector>

class QCheckBox;
class QLayout;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class TLogMarks;
struct TLogMarkSet;
class TLogPlot;
class TLogRowShade;
class TLogSeries;
class TRadioGroup;

class TLogTimeGraphsPage : public QWidget {
    Q_OBJECT
  public:
    static constexpr int OnOffHeight = 60;

    // The data and the comparison stay owned by the caller.
    TLogTimeGraphsPage(const TLogData& data, const TLogComparison& comparison,
                       const TToolWindowHost& host, QWidget* parent = nullptr);

    // A graph for every column; the times run from first to last.
    void Fill(double firstTime, double lastTime);
    // The window's own controls, put in the tool column (above the time-label choice) and
    // above the graphs.
    void AddTool(QWidget* widget);
    void AddTool(QLayout* layout);
    void AddBanner(QWidget* widget);

    // A series per shared column for a newly matched comparison, drawn in the pen.
    void ShowComparison(const QColor& pen);
    // The comparison has been moved in time: its lines follow.
    void ComparisonMoved();

    // Rows shaded on every graph (a Table cell's): this log's, or the compared log's at
    // their times on this log's clock; none clears them.
    void SetMarkedRows(const std::vector<int>& rows, bool compared = false);
    // Knock events, by their first rows, marked at the top of every graph.
    void SetKnockRows(const std::vector<int>& rows);
    // What those marks are, as times.
    const TLogMarkSet& MarkedRows() const { return *FMarked; }
    const TLogMarkSet& KnockMarks() const { return *FKnock; }
    // The graphs built again for a log whose columns have changed (its rows have not).
    void Refill(double firstTime, double lastTime);
    // Shades the times of the rows the mask drops (0) behind every curve; null: none.
    void SetRowMask(const std::vector<unsigned char>* mask);
    // Each graph's shading, in graph order (empty without a mask).
    std::vector<TLogRowShade*> RowShades() const { return FShades; }

    // The time range the graphs show.
    QCPRange TimeRange() const;
    std::vector<TLogPlot*> CheckedPlots() const;

    struct TTimeGraph {
        TLogPlot* Plot = nullptr;
        TLogSeries* Series = nullptr;
        bool OnOff = false; // fitted as on/off or constant: 60 pixels whatever the size
        QListWidgetItem* Item = nullptr;
    };
    std::vector<TTimeGraph> Graphs;
    std::vector<TLogSeries*> CompareSeries; // per graph, null where the column is not shared

    QListWidget* clbGraphs;
    TRadioGroup *rgGraphSize, *rgMouseMode; // "Small", "Medium", "Large"; "Pan", "Zoom"
    QPushButton *btnUnzoom, *btnUncheckAll;
    QCheckBox* chkElapsed; // time labels as h:mm:ss instead of milliseconds, remembered
    QScrollArea* sbGraphs;

    void FitGraph(int graph);
    // The Y range for the column's values: the on/off and constant fits, else a margin of
    // 10 % (fewPixels false) or of a few pixels.
    void FitValues(int graph, bool fewPixels);
    void ElapsedLabelsClick();
    void Unzoom();
    void GraphSizeClick();
    void MouseModeClick();
    void btnUncheckAllClick();
    void GraphZoomed(int graph);
    void GraphMouseDown(int graph, const QPointF& pos);
    // The read-out at the top right of a graph.
    QString GraphCaption(int graph) const;
    // Graph heights for "Small", "Medium", "Large".
    int GraphSize() const;

    // The clock time of a time from the start of a log of clock times.
    static QString ClockText(double clockStart, double time, bool withDate);

  signals:
    // The graphs have been zoomed or panned to the range.
    void TimesZoomed(double lower, double upper);
    // A point was clicked: the log's row and the column's line in the data table.
    void RowPicked(int row, int line);
    // A graph dragged with Shift held: the compared log is to move by that many ms.
    void CompareDragged(double by);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void AddGraph(int column);
    TLogMarks* MarksOf(size_t graph);
    void SetGraphReadOut(int graph, int row);
    int LeftMargin() const;

    const TLogData& FData;
    const TLogComparison& FComparison;
    const TToolWindowHost& FHost;
    QVBoxLayout* FPage = nullptr;
    QVBoxLayout* FTools = nullptr;
    QVBoxLayout* FGraphStack = nullptr;
    double FFirstTime = 0, FLastTime = 0;
    std::vector<int> FGapRows; // rows after the log's rows jump: its lines break there
    int FLeftMargin = 64;
    bool FFilling = false;          // graphs being built: their zoom events wait
    bool FSyncing = false;          // X ranges being copied between the graphs
    std::vector<TLogMarks*> FMarks; // per graph, made when first asked for
    std::shared_ptr<const TLogMarkSet> FMarked, FKnock;
    void ShadeGraphs();
    std::shared_ptr<const std::vector<std::pair<double, double>>> FDropped; // times dropped
    std::vector<TLogRowShade*> FShades;
};
