#pragma once

// Light bands behind a time graph's curve over the times of rows a filter drops. The
// bands are worked out once per filter (LogDroppedSpans) and shared by every graph; a
// graph draws only those in its visible range, merged where they meet within a pixel, so
// a million rows draw as fast as a screenful.

#include <qcustomplot.h>

#include <memory>
#include <utility>
#include <vector>

// The time spans of the runs of dropped rows (mask 0): from the first dropped row's time
// to the next kept row's, or to the last row's time at the end. Empty without a mask.
using TLogSpans = std::vector<std::pair<double, double>>;
TLogSpans LogDroppedSpans(const std::vector<double>& times, const std::vector<unsigned char>* mask);

class TLogRowShade : public QCPLayerable {
  public:
    // Drawn on the plot's grid layer, behind the curves, within the axis rectangle.
    explicit TLogRowShade(QCustomPlot* plot);

    void SetSpans(std::shared_ptr<const TLogSpans> spans, bool ascending);
    void SetColour(const QColor& colour) { FColour = colour; }
    const TLogSpans* Spans() const { return FSpans.get(); }

  protected:
    void applyDefaultAntialiasingHint(QCPPainter* painter) const override;
    QRect clipRect() const override;
    void draw(QCPPainter* painter) override;

  private:
    std::shared_ptr<const TLogSpans> FSpans;
    bool FAscending = true; // spans in time order: only the visible ones are looked at
    QColor FColour;
};
