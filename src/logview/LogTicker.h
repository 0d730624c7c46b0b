#pragma once

// Tick labels of the log viewer's charts: plain decimals, as many as the tick step needs
// and no more, so labels next to each other always differ (a deep zoom into a long log
// shows "1500.001", "1500.002", not "1500" twice) and no exponent cuts a label short. A
// time axis may show its milliseconds as elapsed time, h:mm:ss with tenths or finer.

#include <qcustomplot.h>

class TLogTicker : public QCPAxisTicker {
  public:
    // Decimals enough to tell ticks this far apart (at most 9).
    static int DecimalsFor(double step);
    // A value with the given decimals; no "-0".
    static QString Plain(double value, int decimals);
    // Milliseconds as h:mm:ss, with decimals of a second ("-0:00:01.5" before zero).
    static QString Elapsed(double ms, int decimals);

    void SetElapsed(bool on) { FElapsed = on; }
    bool Elapsed() const { return FElapsed; }

  protected:
    double getTickStep(const QCPRange& range) override;
    QVector<QString> createLabelVector(const QVector<double>& ticks, const QLocale& locale,
                                       QChar formatChar, int precision) override;

  private:
    bool FElapsed = false;
};
