#include "DynoChart.h"

#include <QPainter>

#include <algorithm>

void TDynoChart::paintEvent(QPaintEvent* event)
{
    QCustomPlot::paintEvent(event);
    QPainter p(this);
    p.setFont(font());
    const QFontMetrics fm(font());
    int w = 0, h = 0;
    for (const QString& l : StatsLines)
        if (!l.isEmpty()) {
            w = std::max(w, fm.horizontalAdvance(l));
            h += fm.height();
        }
    if (h == 0) return;
    // In the plotting area's lower right corner, whatever lies below it (the legend).
    const QRect area = axisRect()->rect();
    int top = area.bottom() - h - 6;
    const int left = area.right() - w - 12;
    for (size_t i = 0; i < StatsLines.size(); ++i) {
        if (StatsLines[i].isEmpty()) continue;
        p.setPen(StatsColours[i]);
        p.drawText(QRect(left, top, w + 1, fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   StatsLines[i]);
        top += fm.height();
    }
}
