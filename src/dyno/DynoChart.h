#pragma once

// The road dyno's chart, with the runs' statistics lines drawn into its lower right corner.

#include <qcustomplot.h>

#include <QColor>
#include <QString>

#include <array>

class TDynoChart : public QCustomPlot {
    Q_OBJECT
  public:
    using QCustomPlot::QCustomPlot;
    std::array<QString, 4> StatsLines;
    std::array<QColor, 4> StatsColours;

  protected:
    void paintEvent(QPaintEvent* event) override;
};
