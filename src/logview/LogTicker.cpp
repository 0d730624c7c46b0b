#include "LogTicker.h"

#include <cmath>

int TLogTicker::DecimalsFor(double step)
{
    step = std::fabs(step);
    if (!(step > 0) || !std::isfinite(step)) return 0;
    for (int d = 0; d < 9; ++d) {
        const double scaled = step * std::pow(10.0, d);
        if (std::fabs(scaled - std::round(scaled)) < 1e-6 * scaled) return d;
    }
    return 9;
}

QString TLogTicker::Plain(double value, int decimals)
{
    QString text = QString::number(value, 'f', decimals);
    // "-0.00" is a zero.
    bool zero = true;
    for (QChar c : text)
        zero = zero && (c == QLatin1Char('-') || c == QLatin1Char('0') || c == QLatin1Char('.'));
    if (zero && text.startsWith(QLatin1Char('-'))) text.remove(0, 1);
    return text;
}

QString TLogTicker::Elapsed(double ms, int decimals)
{
    const bool negative = ms < 0;
    const double scale = std::pow(10.0, decimals);
    // Whole units of the last shown decimal, so that rounding carries into the minutes.
    const double units = std::round(std::fabs(ms) / 1000 * scale);
    const double seconds = std::floor(units / scale);
    const qint64 s = qint64(seconds);
    QString text = QStringLiteral("%1:%2:%3")
                       .arg(s / 3600)
                       .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
                       .arg(s % 60, 2, 10, QLatin1Char('0'));
    if (decimals > 0)
        text += QLatin1Char('.') + QStringLiteral("%1").arg(qint64(units - seconds * scale),
                                                             decimals, 10, QLatin1Char('0'));
    if (negative && units > 0) text.prepend(QLatin1Char('-'));
    return text;
}

double TLogTicker::getTickStep(const QCPRange& range)
{
    const double step = QCPAxisTicker::getTickStep(range);
    if (!FElapsed || step < 1000) return step;
    // Steps a clock reads well: seconds, then minutes, then hours.
    static constexpr double Steps[] = {1,   2,   5,    10,   15,   30,    60,    120,  300,
                                       600, 900, 1800, 3600, 7200, 10800, 21600, 43200};
    for (double s : Steps)
        if (s * 1000 >= step * 0.75) return s * 1000;
    return step;
}

QVector<QString> TLogTicker::createLabelVector(const QVector<double>& ticks, const QLocale&,
                                               QChar, int)
{
    const double step = ticks.size() > 1 ? ticks[1] - ticks[0] : 0;
    QVector<QString> labels;
    labels.reserve(ticks.size());
    if (FElapsed) {
        const int decimals = std::max(0, DecimalsFor(step / 1000));
        for (double t : ticks)
            labels << Elapsed(t, decimals);
    } else {
        const int decimals = DecimalsFor(step);
        for (double t : ticks)
            labels << Plain(t, decimals);
    }
    return labels;
}
