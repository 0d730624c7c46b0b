#pragma once

// The viewer's 3-D plot: three columns over a span of rows as a cloud of points that can
// be turned, zoomed and set spinning.

#include "LogData.h"
#include "ToolWindowHost.h"

#include <QWidget>

#include <vector>

class QComboBox;
class QSlider;
class Tframe3DPlot;

class TLog3DPage : public QWidget {
    Q_OBJECT
  public:
    // The data stays owned by the caller.
    TLog3DPage(const TLogData& data, const TToolWindowHost& host, QWidget* parent = nullptr);

    // Lists the columns, picks the first three and draws all rows.
    void Fill();
    void Draw3DPlot();
    // Only the rows the mask keeps (1) are drawn; null draws every row.
    void SetRowMask(const std::vector<unsigned char>* mask);
    // Stops the spinning (the window is closing).
    void Stop();

    QComboBox *cmb3Dx, *cmb3Dy, *cmb3Dz;
    QSlider *trkStart3D, *trkEnd3D;
    Tframe3DPlot* Log3DFrame;

  private:
    const TLogData& FData;
    const TToolWindowHost& FHost;
    bool FFilling = false; // controls being filled: their change events wait
    const std::vector<unsigned char>* FRowMask = nullptr;
};
