#pragma once

// A chart of the log viewer. It draws only when it can be seen: a replot asked for while
// it is hidden or scrolled out of view waits until it is painted, so a viewer with dozens
// of graphs draws only the ones on the screen, and it holds no picture of itself. A caption at the top left (the column) and
// one at the top right (the read-out) sit in the top margin, empty until set. The wheel
// scrolls what holds the chart; Ctrl+wheel zooms its time about the pointer.

#include <qcustomplot.h>

class TLogPlot : public QCustomPlot {
    Q_OBJECT
  public:
    explicit TLogPlot(QWidget* parent = nullptr);

    // Draws again when next painted: soon when on the screen, else once it comes into view.
    void RequestReplot();
    bool ReplotPending() const { return FDirty; }
    // The chart keeps no picture of itself: it paints onto the window.
    bool HasBuffers() const { return !mPaintBuffers.isEmpty(); }
    bool OnScreen() const;

    void SetLeftCaption(const QString& text);
    void SetRightCaption(const QString& text);
    QString LeftCaption() const;
    QString RightCaption() const;
    void SetCaptionColour(const QColor& colour);

  signals:
    void LeftPressed(QMouseEvent* event);
    void RightPressed(QMouseEvent* event);
    // A drag with Shift held, by this much along the time axis (in its units).
    void ShiftDragged(double by);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    QCPItemText* FLeft;
    QCPItemText* FRight;
    QPoint FPressPos;
    bool FShiftDrag = false;
    double FShiftFrom = 0;
    bool FDirty = true;
};
