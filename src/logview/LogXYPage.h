#pragma once

// The viewer's custom 2-D graph: up to three columns (Y) against a fourth (X) over a span
// of rows, with the values of a clicked point read out beside the graph.

#include "LogData.h"
#include "ToolWindowHost.h"

#include <QWidget>

#include <array>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPointF;
class QSlider;
class TLogPlot;
class TLogSeries;

class TLogXYPage : public QWidget {
    Q_OBJECT
  public:
    // The data stays owned by the caller.
    TLogXYPage(const TLogData& data, const TToolWindowHost& host, QWidget* parent = nullptr);

    // Lists the columns, picks engine speed against pressure, knock and ignition where the
    // log has them, and draws all rows.
    void Fill();
    // Draws the rows either side of the time range.
    void FollowTimes(double lower, double upper);
    void CustomGraphChange();
    // Only the rows the mask keeps (1) are drawn; null draws every row.
    void SetRowMask(const std::vector<unsigned char>* mask);
    void RChartMouseDown(const QPointF& pos);

    QComboBox *cmbX, *cmbY1, *cmbY2, *cmbY3;
    QCheckBox *chkY1, *chkY2, *chkY3;
    QLineEdit *edtxval, *edtyval1, *edtYval2, *edtYval3;
    QSlider *trkStart, *trkEnd;
    QLabel *lblStartTime, *lblEndTime; // the times the sliders stand at
    std::array<QLabel*, 3> Keys{};     // each Y axis's line colour
    TLogPlot* RChart;
    std::array<TLogSeries*, 3> CustomSeries{};

  signals:
    // A point was clicked: the log's row and the column's line in the data table.
    void RowPicked(int row, int line);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    const TLogData& FData;
    const TToolWindowHost& FHost;
    bool FFilling = false; // controls being filled: their change events wait
    const std::vector<unsigned char>* FRowMask = nullptr;
    // Rows followed while the page is hidden: the axes are fitted to them when it shows.
    bool FFitLater = false;
};
