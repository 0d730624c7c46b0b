#include "LogSeries.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A marker is drawn at every point only while points stand at least this far apart.
constexpr double MarkerPitch = 4;
constexpr double MarkerSize = 3;

} // namespace

TLogSeries::TLogSeries(QCPAxis* keyAxis, QCPAxis* valueAxis)
    : QCPAbstractPlottable(keyAxis, valueAxis)
{
    setAntialiased(false);
}

void TLogSeries::SetData(const double* keys, const double* values, int begin, int end,
                         bool keysAscending)
{
    FKeys = keys;
    FValues = values;
    FBegin = keys && values ? begin : 0;
    FEnd = keys && values ? std::max(begin, end) : 0;
    FAscending = keysAscending;
    FMarked = -1;
}

QCPRange TLogSeries::Extremes(const double* of, bool& foundRange) const
{
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (int r = FBegin; r < FEnd; ++r)
        if (Drawable(r)) {
            lo = std::min(lo, of[r]);
            hi = std::max(hi, of[r]);
        }
    foundRange = lo <= hi;
    return foundRange ? QCPRange(lo, hi) : QCPRange();
}

QCPRange TLogSeries::getKeyRange(bool& foundRange, QCP::SignDomain) const
{
    return Extremes(FKeys, foundRange);
}

QCPRange TLogSeries::getValueRange(bool& foundRange, QCP::SignDomain, const QCPRange&) const
{
    return Extremes(FValues, foundRange);
}

void TLogSeries::VisibleRows(int& from, int& to) const
{
    from = FBegin;
    to = FEnd;
    if (!FAscending || FEnd <= FBegin) return;
    const QCPRange range = keyAxis()->range();
    from = int(std::lower_bound(FKeys + FBegin, FKeys + FEnd, range.lower) - FKeys);
    to = int(std::upper_bound(FKeys + FBegin, FKeys + FEnd, range.upper) - FKeys);
    // One more on each side, so the line runs on to the edges.
    from = std::max(FBegin, from - 1);
    to = std::min(FEnd, to + 1);
}

QPointF TLogSeries::RowPixel(int row) const
{
    return QPointF(keyAxis()->coordToPixel(FKeys[row]), valueAxis()->coordToPixel(FValues[row]));
}

int TLogSeries::NearestRow(const QPointF& pixel, double maxDistance, double* distance) const
{
    if (!keyAxis() || !valueAxis() || FEnd <= FBegin) return -1;
    int from = FBegin, to = FEnd;
    if (FAscending) {
        // Only the keys within reach of the pixel column.
        const double a = keyAxis()->pixelToCoord(pixel.x() - maxDistance);
        const double b = keyAxis()->pixelToCoord(pixel.x() + maxDistance);
        from = int(std::lower_bound(FKeys + FBegin, FKeys + FEnd, std::min(a, b)) - FKeys);
        to = int(std::upper_bound(FKeys + FBegin, FKeys + FEnd, std::max(a, b)) - FKeys);
    }
    int best = -1;
    double bestDistance = maxDistance * maxDistance;
    for (int r = from; r < to; ++r) {
        if (FMask && !FMask[r]) continue;
        const QPointF p = RowPixel(r) - pixel;
        const double d = p.x() * p.x() + p.y() * p.y();
        if (d <= bestDistance && (best < 0 || d < bestDistance)) {
            best = r;
            bestDistance = d;
        }
    }
    if (distance) *distance = std::sqrt(bestDistance);
    return best;
}

void TLogSeries::draw(QCPPainter* painter)
{
    QCPAxis* kx = keyAxis();
    QCPAxis* vy = valueAxis();
    if (!kx || !vy || FEnd <= FBegin) return;
    int from, to;
    VisibleRows(from, to);
    if (to <= from) return;

    // The axes are linear. Each coordinate is taken relative to its axis's visible range:
    // a key of 1.7e12 or a deep zoom on a long log would lose every digit that tells the
    // points apart in "key * scale + pixel of 0".
    const QCPRange kr = kx->range(), vr = vy->range();
    const double kp = kx->coordToPixel(kr.lower), ks = (kx->coordToPixel(kr.upper) - kp) / kr.size();
    const double vp = vy->coordToPixel(vr.lower), vs = (vy->coordToPixel(vr.upper) - vp) / vr.size();
    // Far outside the chart a point only sets the slope of the line into it.
    constexpr double Far = 1 << 22;
    auto X = [&](double key) { return std::clamp((key - kr.lower) * ks + kp, -Far, Far); };
    auto Y = [&](double value) { return std::clamp((value - vr.lower) * vs + vp, -Far, Far); };
    const QRect rect = clipRect();
    const double width = std::max(1, rect.width());

    // The line in runs: a row without a value breaks it.
    QVector<QPointF> line;
    std::vector<int> runs{0};
    auto gap = [&] {
        if (runs.back() != int(line.size())) runs.push_back(int(line.size()));
    };
    // The next break at or after the row being drawn.
    auto nextBreak = std::lower_bound(FBreaks.begin(), FBreaks.end(), from);
    auto breaksAt = [&](int r) {
        while (nextBreak != FBreaks.end() && *nextBreak < r)
            ++nextBreak;
        return nextBreak != FBreaks.end() && *nextBreak == r;
    };
    bool markers = false;
    if (FAscending && to - from > 2 * width) {
        // Pixel columns: first, lowest, highest and last value of each, so a spike of one
        // sample among hundreds in a column still shows.
        line.reserve(int(4 * width) + 8);
        int r = from;
        while (r < to) {
            if (!Drawable(r)) {
                gap();
                ++r;
                continue;
            }
            if (breaksAt(r)) gap();
            const double px = std::floor(X(FKeys[r]));
            double first = FValues[r], lo = first, hi = first, last = first;
            int n = 1;
            // The column ends at the next break, or at the first key whose pixel is another.
            // A long log has thousands of rows in a column, so the walk through them does no
            // more than compare a key and take a value.
            auto after = nextBreak; // the first break at or after the column's first row
            if (after != FBreaks.end() && *after == r) ++after;
            const int stop = after != FBreaks.end() ? std::min(*after, to) : to;
            ++r;
            if (ks > 0 && std::abs(px) < Far) {
                const double limit = kr.lower + (px + 1 - kp) / ks;
                for (; r < stop && FKeys[r] < limit; ++r) {
                    const double v = FValues[r];
                    if (std::isnan(v) || (FMask && !FMask[r])) break;
                    last = v;
                    lo = std::min(lo, v);
                    hi = std::max(hi, v);
                    ++n;
                }
            }
            // Rows the limit left in doubt (a key at its rounding edge): placed as before.
            for (; r < to && Drawable(r) && !breaksAt(r) && std::floor(X(FKeys[r])) == px; ++r) {
                last = FValues[r];
                lo = std::min(lo, last);
                hi = std::max(hi, last);
                ++n;
            }
            line.append(QPointF(px, Y(first)));
            if (n > 2) {
                line.append(QPointF(px, Y(lo)));
                line.append(QPointF(px, Y(hi)));
            }
            if (n > 1) line.append(QPointF(px, Y(last)));
        }
    } else {
        line.reserve(to - from);
        QPoint previous(std::numeric_limits<int>::min(), 0);
        for (int r = from; r < to; ++r) {
            if (!Drawable(r)) {
                gap();
                previous.setX(std::numeric_limits<int>::min());
                continue;
            }
            if (breaksAt(r)) {
                gap();
                previous.setX(std::numeric_limits<int>::min());
            }
            const QPointF p(X(FKeys[r]), Y(FValues[r]));
            const QPoint q = p.toPoint();
            if (q == previous) continue; // the same pixel again: nothing to see
            previous = q;
            line.append(p);
        }
        markers = !FAscending || (to - from) * MarkerPitch <= width;
    }
    gap();

    painter->setClipRect(rect);
    painter->setPen(pen());
    painter->setBrush(Qt::NoBrush);
    for (size_t i = 0; i + 1 < runs.size(); ++i) {
        const int n = runs[i + 1] - runs[i];
        if (n == 1) {
            // A value alone between two gaps: a dot would be lost on a grid line.
            const QPointF p = line[runs[i]];
            painter->drawRect(QRectF(p.x() - MarkerSize / 2, p.y() - MarkerSize / 2, MarkerSize,
                                     MarkerSize));
        } else {
            painter->drawPolyline(line.constData() + runs[i], n);
        }
    }
    if (markers) {
        QVector<QRectF> boxes;
        boxes.reserve(line.size());
        for (const QPointF& p : line)
            boxes.append(
                QRectF(p.x() - MarkerSize / 2, p.y() - MarkerSize / 2, MarkerSize, MarkerSize));
        painter->drawRects(boxes.constData(), int(boxes.size()));
    }
    if (FMarked >= FBegin && FMarked < FEnd && Drawable(FMarked)) {
        const QPointF p(X(FKeys[FMarked]), Y(FValues[FMarked]));
        painter->setPen(QPen(Qt::red, 1));
        painter->setBrush(Qt::red);
        painter->drawRect(QRectF(p.x() - 2.5, p.y() - 2.5, 5, 5));
    }
}
