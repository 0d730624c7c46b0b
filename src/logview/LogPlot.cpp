#include "LogPlot.h"

#include <QAbstractScrollArea>

#include <cmath>

namespace {

QCPItemText* TopCaption(QCustomPlot* plot, double x, Qt::Alignment align)
{
    auto* t = new QCPItemText(plot);
    t->setClipToAxisRect(false);
    t->position->setType(QCPItemPosition::ptAxisRectRatio);
    t->position->setCoords(x, 0);
    t->setPositionAlignment(align | Qt::AlignBottom);
    t->setPadding(QMargins(2, 0, 2, 1));
    t->setText(QString()); // QCustomPlot's own default reads "text"
    return t;
}

} // namespace

TLogPlot::TLogPlot(QWidget* parent) : QCustomPlot(parent)
{
    FLeft = TopCaption(this, 0, Qt::AlignLeft);
    FRight = TopCaption(this, 1, Qt::AlignRight);
    setNoAntialiasingOnDrag(true);
    // The overlay (the zoom rectangle) is drawn with the rest, not in a buffer of its own.
    if (QCPLayer* overlay = layer(QStringLiteral("overlay")))
        overlay->setMode(QCPLayer::lmLogical);
    // A log may have a thousand graphs: what they never show costs nothing. The right and
    // top axes and the legend go; tick labels are cached as pictures only once the chart
    // is on the screen (QCustomPlot replots once after it is made, shown or not).
    axisRect()->removeAxis(xAxis2);
    axisRect()->removeAxis(yAxis2);
    if (legend) {
        axisRect()->insetLayout()->take(legend);
        delete legend;
        legend = nullptr;
    }
    setPlottingHint(QCP::phCacheLabels, false);
    // The chart paints itself straight onto the window (see paintEvent), so the picture
    // a replot leaves in QCustomPlot's buffer is never used: it is freed at once rather
    // than kept, a screen-wide image per graph.
    connect(this, &QCustomPlot::afterReplot, this, [this] { mPaintBuffers.clear(); });
}

bool TLogPlot::OnScreen() const
{
    return isVisible() && !visibleRegion().isEmpty();
}

void TLogPlot::RequestReplot()
{
    FDirty = true;
    if (OnScreen()) update();
}

void TLogPlot::paintEvent(QPaintEvent*)
{
    // Drawn here, onto the window's own backing store, which already keeps what is shown:
    // a second copy in a buffer per graph would double the pictures' memory.
    FDirty = false;
    setPlottingHint(QCP::phCacheLabels, true);
    QCPPainter painter(this);
    if (!painter.isActive()) return;
    if (mBackgroundBrush.style() != Qt::NoBrush) painter.fillRect(viewport(), mBackgroundBrush);
    draw(&painter);
}

void TLogPlot::resizeEvent(QResizeEvent*)
{
    // QCustomPlot would replot at once; a graph out of view waits until it is shown.
    setViewport(rect());
    RequestReplot();
}

void TLogPlot::showEvent(QShowEvent* event)
{
    QCustomPlot::showEvent(event);
    if (FDirty) update();
}

void TLogPlot::mousePressEvent(QMouseEvent* event)
{
    FPressPos = event->pos();
    if (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ShiftModifier)) {
        // Shift+drag moves something along time (a compared log): no zoom, no pan.
        FShiftDrag = true;
        FShiftFrom = xAxis->pixelToCoord(event->position().x());
        return;
    }
    if (event->button() == Qt::RightButton) {
        emit RightPressed(event);
        return; // no zoom rectangle for the right button
    }
    QCustomPlot::mousePressEvent(event);
    if (event->button() == Qt::LeftButton) emit LeftPressed(event);
}

void TLogPlot::mouseMoveEvent(QMouseEvent* event)
{
    if (FShiftDrag) {
        const double at = xAxis->pixelToCoord(event->position().x());
        emit ShiftDragged(at - FShiftFrom);
        FShiftFrom = at;
        return;
    }
    QCustomPlot::mouseMoveEvent(event);
}

void TLogPlot::mouseReleaseEvent(QMouseEvent* event)
{
    if (FShiftDrag) {
        FShiftDrag = false;
        return;
    }
    // A click is not a zoom to a rectangle of no size.
    if (selectionRect() && selectionRect()->isActive() &&
        (event->pos() - FPressPos).manhattanLength() < 4)
        selectionRect()->cancel();
    QCustomPlot::mouseReleaseEvent(event);
}

void TLogPlot::wheelEvent(QWheelEvent* event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        // Ctrl+wheel zooms time about the pointer; the range change tells the viewer.
        const double steps = event->angleDelta().y() / 120.0;
        if (steps != 0) {
            xAxis->scaleRange(std::pow(0.8, steps), xAxis->pixelToCoord(event->position().x()));
            RequestReplot();
        }
        event->accept();
        return;
    }
    // The wheel scrolls the scroll area that holds the chart (the stack of time graphs).
    // Handed over here rather than ignored: Qt passes an ignored wheel event on to the
    // parents only when it came from the window system.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
            QCoreApplication::sendEvent(area->viewport(), event);
            return;
        }
    event->ignore();
}

void TLogPlot::SetLeftCaption(const QString& text)
{
    FLeft->setText(text);
}

void TLogPlot::SetRightCaption(const QString& text)
{
    FRight->setText(text);
}

QString TLogPlot::LeftCaption() const
{
    return FLeft->text();
}

QString TLogPlot::RightCaption() const
{
    return FRight->text();
}

void TLogPlot::SetCaptionColour(const QColor& colour)
{
    FLeft->setColor(colour);
    FRight->setColor(colour);
}
