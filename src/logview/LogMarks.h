#pragma once

// Marks over a time graph: shaded spans of time (the rows of a table cell) and small
// triangles at the top at single moments (knock events). Drawn under the lines; spans and
// moments closer than a pixel are drawn once, so a long log costs no more than a screen
// width. The marks are shared by every graph of a stack.

#include <qcustomplot.h>

#include <memory>
#include <utility>
#include <vector>

struct TLogMarkSet {
    std::vector<std::pair<double, double>> Spans; // ascending, not overlapping
    std::vector<double> Moments;                  // ascending
};

class TLogMarks : public QCPLayerable {
  public:
    explicit TLogMarks(QCPAxis* timeAxis);

    void SetSpans(std::shared_ptr<const TLogMarkSet> spans) { FSpans = std::move(spans); }
    void SetMoments(std::shared_ptr<const TLogMarkSet> moments) { FMoments = std::move(moments); }
    void SetColours(const QColor& span, const QColor& moment);
    bool Empty() const;

  protected:
    QRect clipRect() const override;
    void applyDefaultAntialiasingHint(QCPPainter* painter) const override;
    void draw(QCPPainter* painter) override;

  private:
    QCPAxis* FAxis;
    std::shared_ptr<const TLogMarkSet> FSpans, FMoments;
    QColor FSpanColour, FMomentColour;
};

// The spans of runs of consecutive rows (ascending row numbers) at their times.
std::vector<std::pair<double, double>> LogRowSpans(const std::vector<int>& rows,
                                                   const double* times);
