#include "LogRowShade.h"

#include <algorithm>
#include <cmath>

TLogSpans LogDroppedSpans(const std::vector<double>& times, const std::vector<unsigned char>* mask)
{
    TLogSpans spans;
    if (!mask) return spans;
    const size_t rows = std::min(times.size(), mask->size());
    for (size_t r = 0; r < rows;) {
        if ((*mask)[r]) {
            ++r;
            continue;
        }
        const size_t first = r;
        while (r < rows && !(*mask)[r])
            ++r;
        spans.emplace_back(times[first], times[r < rows ? r : rows - 1]);
    }
    return spans;
}

TLogRowShade::TLogRowShade(QCustomPlot* plot)
    : QCPLayerable(plot, QStringLiteral("grid")), FColour(128, 128, 128, 60)
{
}

void TLogRowShade::SetSpans(std::shared_ptr<const TLogSpans> spans, bool ascending)
{
    FSpans = std::move(spans);
    FAscending = ascending;
}

void TLogRowShade::applyDefaultAntialiasingHint(QCPPainter* painter) const
{
    painter->setAntialiasing(false);
}

QRect TLogRowShade::clipRect() const
{
    return mParentPlot->axisRect()->rect();
}

void TLogRowShade::draw(QCPPainter* painter)
{
    if (!FSpans || FSpans->empty()) return;
    QCPAxis* x = mParentPlot->xAxis;
    const QRect rect = clipRect();
    const QCPRange range = x->range();
    auto from = FSpans->begin(), to = FSpans->end();
    if (FAscending) {
        // The first span that ends in view, up to the first that starts past it.
        from = std::lower_bound(from, to, range.lower,
                                [](const auto& s, double t) { return s.second < t; });
        to = std::upper_bound(from, to, range.upper,
                              [](double t, const auto& s) { return t < s.first; });
    }
    painter->setPen(Qt::NoPen);
    painter->setBrush(FColour);
    // Whole pixels, at least one wide; spans that meet within a pixel as one band.
    double left = 0, right = -1;
    auto flush = [&] {
        if (right >= left) painter->drawRect(QRectF(left, rect.top(), right - left, rect.height()));
    };
    for (auto s = from; s != to; ++s) {
        double a = std::floor(
            std::clamp(x->coordToPixel(s->first), rect.left() - 1.0, rect.right() + 1.0));
        double b = std::ceil(
            std::clamp(x->coordToPixel(s->second), rect.left() - 1.0, rect.right() + 1.0));
        if (b < a) std::swap(a, b);
        b = std::max(b, a + 1);
        if (right >= left && a <= right + 1 && FAscending) {
            right = std::max(right, b);
            continue;
        }
        flush();
        left = a;
        right = b;
    }
    flush();
}
