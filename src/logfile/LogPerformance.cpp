#include "LogPerformance.h"

#include "LogGaps.h"

#include <QRegularExpression>
#include <QStringList>

#include <cmath>

namespace {

constexpr double KmhPerMph = 1.609344;
// A run is given up when the value has not risen for this long (milliseconds)...
constexpr double StallMs = 3000;
// ...or when the engine speed per road speed moves this far from its value at the start.
constexpr double RatioTolerance = 0.1;
// Below this road speed (km/h) the engine speed per road speed says nothing of the gear.
constexpr double RatioMinimumKmh = 10;

QString UnitsText(TPerfUnits units)
{
    switch (units) {
    case TPerfUnits::Kmh:
        return QStringLiteral("km/h");
    case TPerfUnits::Mph:
        return QStringLiteral("mph");
    case TPerfUnits::Rpm:
        return QStringLiteral("rpm");
    }
    return {};
}

// The caption's last parenthesised part, lower case, and what comes before it.
std::pair<QString, QString> SplitCaption(const QString& caption)
{
    static const QRegularExpression units(QStringLiteral("\\(([^()]*)\\)\\s*$"));
    const QRegularExpressionMatch m = units.match(caption);
    if (!m.hasMatch()) return {caption.trimmed().toLower(), QString()};
    return {caption.left(m.capturedStart()).trimmed().toLower(), m.captured(1).trimmed().toLower()};
}

QString FormatFigure(double v)
{
    return QString::number(v, 'g', 10);
}

} // namespace

QString TPerfRange::Text() const
{
    return FormatFigure(From) + QLatin1Char('-') + FormatFigure(To) + QLatin1Char(' ') +
           UnitsText(Units);
}

std::optional<TPerfRange> TPerfRange::Parse(const QString& text, QString* why)
{
    auto refuse = [&](const QString& reason) -> std::optional<TPerfRange> {
        if (why) *why = reason;
        return std::nullopt;
    };
    static const QRegularExpression form(
        QStringLiteral("^\\s*([0-9]+(?:\\.[0-9]*)?)\\s*(?:-|to)\\s*([0-9]+(?:\\.[0-9]*)?)\\s*([A-"
                       "Za-z/]+)\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return refuse(QStringLiteral("\"%1\" is not a range such as \"0-100 km/h\" or "
                                     "\"4200-6500 rpm\"")
                          .arg(text.trimmed()));
    TPerfRange r;
    r.From = m.captured(1).toDouble();
    r.To = m.captured(2).toDouble();
    const QString units = m.captured(3).toLower();
    if (units == QLatin1String("km/h") || units == QLatin1String("kph") ||
        units == QLatin1String("kmh"))
        r.Units = TPerfUnits::Kmh;
    else if (units == QLatin1String("mph"))
        r.Units = TPerfUnits::Mph;
    else if (units == QLatin1String("rpm"))
        r.Units = TPerfUnits::Rpm;
    else
        return refuse(
            QStringLiteral("the units \"%1\" are not km/h, mph or rpm").arg(m.captured(3)));
    if (!(r.From < r.To))
        return refuse(QStringLiteral("the range must rise: %1 is not below %2")
                          .arg(FormatFigure(r.From), FormatFigure(r.To)));
    const double limit = r.IsEngineSpeed() ? 30000 : 1000;
    if (r.To > limit)
        return refuse(
            QStringLiteral("%1 %2 is beyond any car").arg(FormatFigure(r.To), UnitsText(r.Units)));
    return r;
}

QList<TPerfRange> DefaultPerfRanges()
{
    return {{0, 100, TPerfUnits::Kmh},
            {0, 60, TPerfUnits::Mph},
            {60, 130, TPerfUnits::Kmh},
            {4200, 6500, TPerfUnits::Rpm}};
}

QString PerfRangesText(const QList<TPerfRange>& ranges)
{
    QStringList parts;
    for (const TPerfRange& r : ranges)
        parts << r.Text();
    return parts.join(QLatin1Char(';'));
}

QList<TPerfRange> ParsePerfRanges(const QString& text)
{
    QList<TPerfRange> ranges;
    for (const QString& part : text.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (const std::optional<TPerfRange> r = TPerfRange::Parse(part))
            if (!ranges.contains(*r)) ranges << *r;
    return ranges;
}

std::optional<double> SpeedColumnToKmh(const QString& caption)
{
    const QString units = SplitCaption(caption).second;
    if (units == QLatin1String("km/h") || units == QLatin1String("kph") ||
        units == QLatin1String("kmh") || units == QLatin1String("km/hr"))
        return 1.0;
    if (units == QLatin1String("mph") || units == QLatin1String("miles/hour")) return KmhPerMph;
    if (units == QLatin1String("m/s") || units == QLatin1String("meters/second") ||
        units == QLatin1String("metres/second"))
        return 3.6;
    return std::nullopt;
}

TPerfColumns FindPerfColumns(const TLogData& data)
{
    TPerfColumns c;
    int speedRank = 0, rpmRank = 0;
    for (int i = 0; i < data.ColumnCount(); ++i) {
        const auto [name, units] = SplitCaption(data.ParamNames[i]);
        if (!name.contains(QLatin1String("engine")) && SpeedColumnToKmh(data.ParamNames[i])) {
            // A vehicle's, road or OBD speed before any other; a GPS speed last.
            const int rank = name.contains(QLatin1String("vehicle")) ||
                                     name.contains(QLatin1String("road")) ||
                                     name.contains(QLatin1String("obd"))
                                 ? 3
                             : name.contains(QLatin1String("gps"))   ? 1
                             : name.contains(QLatin1String("speed")) ? 2
                                                                     : 1;
            if (rank > speedRank) speedRank = rank, c.Speed = i;
        }
        const int rpm =
            name.contains(QLatin1String("engine speed")) || name == QLatin1String("engine rpm") ? 3
            : name == QLatin1String("rpm")                                                      ? 2
            : units == QLatin1String("rpm") && !name.contains(QLatin1String("idle")) &&
                    !name.contains(QLatin1String("target"))
                ? 1
                : 0;
        if (rpm > rpmRank) rpmRank = rpm, c.EngineSpeed = i;
        if (c.Gear < 0 && name.contains(QLatin1String("gear")) &&
            !name.contains(QLatin1String("ratio")))
            c.Gear = i;
    }
    return c;
}

std::vector<TPerfRun> FindPerfRuns(const TLogData& data, const TPerfColumns& columns,
                                   const TPerfRange& range)
{
    std::vector<TPerfRun> runs;
    const int column = range.IsEngineSpeed() ? columns.EngineSpeed : columns.Speed;
    if (column < 0 || column >= data.ColumnCount()) return runs;
    const std::vector<double>& values = data.ParamValues[size_t(column)];
    std::optional<double> speedKmh;
    if (columns.Speed >= 0 && columns.Speed < data.ColumnCount())
        speedKmh = SpeedColumnToKmh(data.ParamNames[columns.Speed]);
    // The column's values in the range's units.
    double scale = 1;
    if (!range.IsEngineSpeed()) {
        if (!speedKmh) return runs;
        scale = range.Units == TPerfUnits::Mph ? *speedKmh / KmhPerMph : *speedKmh;
    }
    auto speedAt = [&](int row) {
        return speedKmh ? data.ParamValues[size_t(columns.Speed)][size_t(row)] * *speedKmh
                        : std::numeric_limits<double>::quiet_NaN();
    };
    // The road speed at a time between two rows (the second alone when there is no first).
    auto speedBetween = [&](int first, int second, double time) {
        const double s1 = speedAt(second);
        if (first < 0) return s1;
        const double s0 = speedAt(first);
        const double t0 = data.Times[size_t(first)], t1 = data.Times[size_t(second)];
        return t1 > t0 ? s0 + (s1 - s0) * (time - t0) / (t1 - t0) : s1;
    };
    auto gearAt = [&](int row) {
        return columns.Gear >= 0 && columns.Gear < data.ColumnCount()
                   ? data.ParamValues[size_t(columns.Gear)][size_t(row)]
                   : std::numeric_limits<double>::quiet_NaN();
    };
    // A lift, a shift's drop of revs, or noise: how far below its best the value may fall.
    const double tolerance =
        std::max(0.05 * (range.To - range.From), range.IsEngineSpeed() ? 100.0 : 2.0);
    const double usualStep = UsualLogStep(data.Times);

    enum { Idle, Armed, Running } state = Idle;
    TPerfRun run;
    double best = 0, bestTime = 0, gear0 = 0, ratio0 = 0;
    int prev = -1; // the last row with a value, within the current stretch
    const int rows = data.RowCount();
    for (int r = 0; r < rows; ++r) {
        const double t = data.Times[size_t(r)];
        const double v = values[size_t(r)] * scale;
        if (!std::isfinite(v) || !std::isfinite(t)) {
            // A value not measured: the run cannot be timed through it.
            state = Idle;
            prev = -1;
            continue;
        }
        if (prev >= 0 &&
            (t < data.Times[size_t(prev)] || IsLogGap(t - data.Times[size_t(prev)], usualStep)))
            state = Idle;
        const double pv = prev >= 0 ? values[size_t(prev)] * scale : 0;
        const double pt = prev >= 0 ? data.Times[size_t(prev)] : 0;
        auto crossing = [&](double level) {
            return v == pv ? t : pt + (level - pv) / (v - pv) * (t - pt);
        };
        switch (state) {
        case Idle:
            if (v <= range.From) state = Armed;
            break;
        case Armed:
            if (v > range.From) {
                run = TPerfRun{};
                run.Start = prev >= 0 ? crossing(range.From) : t;
                run.FirstRow = prev >= 0 ? prev : r;
                best = v;
                bestTime = t;
                gear0 = gearAt(r);
                ratio0 = 0;
                run.Gear = gear0;
                run.SpeedFrom = speedBetween(prev, r, run.Start);
                state = Running;
            }
            break;
        case Running: {
            if (v <= range.From) {
                state = Armed;
                break;
            }
            if (v > best) {
                best = v;
                bestTime = t;
            } else if (best - v > tolerance || t - bestTime > StallMs) {
                state = Idle;
                break;
            }
            if (range.IsEngineSpeed()) {
                const double g = gearAt(r);
                if (std::isfinite(gear0) && std::isfinite(g) && g != gear0) {
                    state = Idle;
                    break;
                }
                const double s = speedAt(r);
                if (std::isfinite(s) && s >= RatioMinimumKmh) {
                    const double ratio = values[size_t(r)] / s;
                    if (ratio0 == 0)
                        ratio0 = ratio;
                    else if (std::abs(ratio / ratio0 - 1) > RatioTolerance) {
                        state = Idle;
                        break;
                    }
                }
            }
            break;
        }
        }
        if (state == Running && v >= range.To) {
            run.End = prev >= 0 && pv < range.To ? crossing(range.To) : t;
            run.LastRow = r;
            if (range.IsEngineSpeed()) {
                run.SpeedTo = speedBetween(prev, r, run.End);
            } else {
                run.Gear = run.SpeedFrom = std::numeric_limits<double>::quiet_NaN();
            }
            runs.push_back(run);
            state = Idle;
        }
        prev = r;
    }
    return runs;
}
