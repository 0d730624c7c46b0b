#include "LogMarks.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double MinSpanPixels = 3;
constexpr double MomentHalfWidth = 4, MomentHeight = 7;
} // namespace

TLogMarks::TLogMarks(QCPAxis* timeAxis)
    : QCPLayerable(timeAxis->parentPlot(), QStringLiteral("background")), FAxis(timeAxis),
      FSpanColour(80, 160, 255, 90), FMomentColour(255, 120, 0)
{
}

void TLogMarks::SetColours(const QColor& span, const QColor& moment)
{
    FSpanColour = span;
    FMomentColour = moment;
}

bool TLogMarks::Empty() const
{
    return (!FSpans || FSpans->Spans.empty()) && (!FMoments || FMoments->Moments.empty());
}

QRect TLogMarks::clipRect() const
{
    return FAxis->axisRect()->rect();
}

void TLogMarks::applyDefaultAntialiasingHint(QCPPainter* painter) const
{
    painter->setAntialiasing(false);
}

void TLogMarks::draw(QCPPainter* painter)
{
    const QRect area = FAxis->axisRect()->rect();
    const QCPRange range = FAxis->range();
    if (FSpans && !FSpans->Spans.empty()) {
        const auto& spans = FSpans->Spans;
        // Spans are ordered and apart, so their ends rise too.
        auto it = std::lower_bound(spans.begin(), spans.end(), range.lower,
                                   [](const auto& s, double t) { return s.second < t; });
        double left = 0, right = -1e9;
        auto flush = [&] {
            if (right > left)
                painter->fillRect(QRectF(left, area.top(), right - left, area.height()),
                                  FSpanColour);
        };
        for (; it != spans.end() && it->first <= range.upper; ++it) {
            double x0 = FAxis->coordToPixel(it->first), x1 = FAxis->coordToPixel(it->second);
            if (x1 - x0 < MinSpanPixels) {
                const double mid = (x0 + x1) / 2;
                x0 = mid - MinSpanPixels / 2;
                x1 = mid + MinSpanPixels / 2;
            }
            if (x0 <= right + 1) {
                right = std::max(right, x1);
                continue;
            }
            flush();
            left = x0;
            right = x1;
        }
        flush();
    }
    if (FMoments && !FMoments->Moments.empty()) {
        const auto& moments = FMoments->Moments;
        painter->setPen(Qt::NoPen);
        painter->setBrush(FMomentColour);
        painter->setAntialiasing(true);
        double last = -1e9;
        for (auto it = std::lower_bound(moments.begin(), moments.end(), range.lower);
             it != moments.end() && *it <= range.upper; ++it) {
            const double x = FAxis->coordToPixel(*it);
            if (x - last < 1) continue;
            last = x;
            const QPointF tip[] = {{x - MomentHalfWidth, double(area.top())},
                                   {x + MomentHalfWidth, double(area.top())},
                                   {x, area.top() + MomentHeight}};
            painter->drawPolygon(tip, 3);
        }
    }
}

std::vector<std::pair<double, double>> LogRowSpans(const std::vector<int>& rows,
                                                   const double* times)
{
    std::vector<std::pair<double, double>> spans;
    for (size_t i = 0; i < rows.size();) {
        size_t j = i;
        while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1)
            ++j;
        const double a = times[rows[i]], b = times[rows[j]];
        spans.emplace_back(std::min(a, b), std::max(a, b));
        i = j + 1;
    }
    // Times that step back may leave them out of order.
    std::sort(spans.begin(), spans.end());
    return spans;
}
