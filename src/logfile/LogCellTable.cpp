#include "LogCellTable.h"

#include "LogReader.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

// Where a value falls on an axis: the lower cell, and the share of the row that goes to the
// next one up (0 at or beyond the ends, where the edge cell takes all of it).
struct TAxisPlace {
    int Cell;
    double Up;
};

TAxisPlace Between(const std::vector<double>& breaks, double v)
{
    const int n = int(breaks.size());
    const int k = int(std::upper_bound(breaks.begin(), breaks.end(), v) - breaks.begin());
    if (k == 0) return {0, 0};
    if (k == n) return {n - 1, 0};
    const double lo = breaks[size_t(k - 1)], hi = breaks[size_t(k)];
    return {k - 1, (v - lo) / (hi - lo)};
}

// The nearest breakpoint's cell; midway goes to the upper one.
int Nearest(const std::vector<double>& breaks, double v)
{
    const int n = int(breaks.size());
    const int k = int(std::upper_bound(breaks.begin(), breaks.end(), v) - breaks.begin());
    if (k == 0) return 0;
    if (k == n) return n - 1;
    return v - breaks[size_t(k - 1)] < breaks[size_t(k)] - v ? k - 1 : k;
}

// A cell's running sums, of the values less the first one (so that a million rows of
// large values lose no digits to the squares) and without a division per row.
struct TAccumulator {
    double Weight = 0, Shift = 0, Sum = 0, Squares = 0, Knock = 0;
    double Low = std::numeric_limits<double>::infinity();
    double High = -std::numeric_limits<double>::infinity();

    void Add(double w, double z, bool knock)
    {
        if (Weight == 0) Shift = z;
        Weight += w;
        const double d = z - Shift;
        Sum += w * d;
        Squares += w * d * d;
        if (knock) Knock += w;
        Low = std::min(Low, z);
        High = std::max(High, z);
    }
    double Mean() const { return Shift + Sum / Weight; }
    double Variance() const
    {
        const double m = Sum / Weight;
        return std::max(0.0, Squares / Weight - m * m);
    }
};

bool Usable(const TLogData& data, const TCellTableOptions& o)
{
    const int columns = data.ColumnCount();
    auto in = [columns](int c) { return c >= 0 && c < columns; };
    return in(o.XColumn) && in(o.YColumn) && in(o.ZColumn) && !o.XBreaks.empty() &&
           !o.YBreaks.empty();
}

// Calls visit(x, y, weight, row) for every cell each usable row reaches.
template <class Visit>
void ForEachPlacedRow(const TLogData& data, const TCellTableOptions& o, Visit visit)
{
    const double* xs = data.ParamValues[size_t(o.XColumn)].data();
    const double* ys = data.ParamValues[size_t(o.YColumn)].data();
    const double* zs = data.ParamValues[size_t(o.ZColumn)].data();
    const int rows = data.RowCount();
    const unsigned char* mask =
        o.RowMask && int(o.RowMask->size()) >= rows ? o.RowMask->data() : nullptr;
    for (int r = 0; r < rows; ++r) {
        if (mask && !mask[r]) continue;
        const double xv = xs[r], yv = ys[r], zv = zs[r];
        if (std::isnan(xv) || std::isnan(yv) || std::isnan(zv)) continue;
        if (!o.Weighted) {
            visit(Nearest(o.XBreaks, xv), Nearest(o.YBreaks, yv), 1.0, r);
            continue;
        }
        const TAxisPlace px = Between(o.XBreaks, xv), py = Between(o.YBreaks, yv);
        const double wx[2] = {1 - px.Up, px.Up}, wy[2] = {1 - py.Up, py.Up};
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i) {
                const double w = wx[i] * wy[j];
                if (w > 0) visit(px.Cell + i, py.Cell + j, w, r);
            }
    }
}

} // namespace

QString CellValueText(double v, int decimals)
{
    if (std::isnan(v)) return QString();
    QString s = QString::number(v, 'f', std::clamp(decimals, 0, 15));
    if (s.contains(QLatin1Char('.'))) {
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('.'))) s.chop(1);
    }
    if (s == QStringLiteral("-0")) s = QStringLiteral("0");
    return s;
}

QStringList CellStatisticNames()
{
    return {QStringLiteral("Mean"),
            QStringLiteral("Minimum"),
            QStringLiteral("Maximum"),
            QStringLiteral("Count"),
            QStringLiteral("Standard deviation"),
            QStringLiteral("Knock count")};
}

TLogCellTable MakeLogCellTable(const TLogData& data, const TCellTableOptions& o)
{
    TLogCellTable table;
    if (!Usable(data, o)) return table;
    table.XBreaks = o.XBreaks;
    table.YBreaks = o.YBreaks;
    const size_t width = o.XBreaks.size();
    std::vector<TAccumulator> sums(width * o.YBreaks.size());
    const int rows = data.RowCount();
    const unsigned char* knock =
        o.KnockRows && int(o.KnockRows->size()) >= rows ? o.KnockRows->data() : nullptr;
    const double* zs = data.ParamValues[size_t(o.ZColumn)].data();
    ForEachPlacedRow(data, o, [&](int x, int y, double w, int r) {
        sums[size_t(y) * width + size_t(x)].Add(w, zs[r], knock && knock[r]);
    });

    table.Cells.resize(sums.size());
    // Weights that should sum to a whole number of rows may fall a hair short of it.
    const double enough = std::max(o.MinimumHits, 0.0) - 1e-9;
    for (size_t c = 0; c < sums.size(); ++c) {
        const TAccumulator& s = sums[c];
        TLogCell& cell = table.Cells[c];
        cell.Hits = s.Weight;
        if (s.Weight <= 0) continue;
        cell.Low = s.Low;
        cell.High = s.High;
        if (s.Weight < enough) continue;
        switch (o.Statistic) {
        case TCellStatistic::Mean:
            cell.Value = s.Mean();
            break;
        // Under weighting a row with any weight in a cell counts whole for its extremes: a
        // lean spike half-way between breakpoints is still the leanest the cell saw.
        case TCellStatistic::Minimum:
            cell.Value = s.Low;
            break;
        case TCellStatistic::Maximum:
            cell.Value = s.High;
            break;
        // Under weighting, the sum of the weights: a row midway between two breakpoints
        // counts a half in each.
        case TCellStatistic::Count:
            cell.Value = s.Weight;
            break;
        // Of the whole population that reached the cell (divided by the hits, not one less).
        case TCellStatistic::StandardDeviation:
            cell.Value = std::sqrt(s.Variance());
            break;
        case TCellStatistic::KnockCount:
            cell.Value = s.Knock;
            break;
        }
    }
    return table;
}

std::vector<int> LogCellRows(const TLogData& data, const TCellTableOptions& options, int x, int y)
{
    std::vector<int> rows;
    if (!Usable(data, options)) return rows;
    ForEachPlacedRow(data, options, [&](int cx, int cy, double, int r) {
        if (cx == x && cy == y) rows.push_back(r);
    });
    return rows;
}

TLogCellTable LogCellTableDifference(const TLogCellTable& table, const TLogCellTable& other)
{
    TLogCellTable diff;
    if (table.XBreaks != other.XBreaks || table.YBreaks != other.YBreaks ||
        table.Cells.size() != other.Cells.size())
        return diff;
    diff.XBreaks = table.XBreaks;
    diff.YBreaks = table.YBreaks;
    diff.Cells.resize(table.Cells.size());
    for (size_t c = 0; c < table.Cells.size(); ++c) {
        const TLogCell &a = table.Cells[c], &b = other.Cells[c];
        diff.Cells[c].Hits = std::min(a.Hits, b.Hits);
        diff.Cells[c].Value = a.Value - b.Value; // NaN when either is
    }
    return diff;
}

QString LogCellTableText(const TLogCellTable& table, QChar separator, int decimals,
                         const QString& lineEnd)
{
    QString text;
    for (double x : table.XBreaks)
        text += separator + LogValueText(x);
    text += lineEnd;
    for (int y = 0; y < table.Height(); ++y) {
        text += LogValueText(table.YBreaks[size_t(y)]);
        for (int x = 0; x < table.Width(); ++x) {
            text += separator;
            const double v = table.At(x, y).Value;
            text += CellValueText(v, decimals);
        }
        text += lineEnd;
    }
    return text;
}

// ---------------------------------------------------------------- breakpoints

TBreakpoints ParseBreakpoints(const QString& text)
{
    static const QRegularExpression between(QStringLiteral("[\\s,;]+"));
    TBreakpoints b;
    const QStringList words = text.split(between, Qt::SkipEmptyParts);
    if (words.isEmpty()) {
        b.Error =
            QStringLiteral("No breakpoints: type numbers with blanks or commas between them.");
        return b;
    }
    if (words.size() > MaxBreakpoints) {
        b.Error =
            QStringLiteral("At most %1 breakpoints, not %2.").arg(MaxBreakpoints).arg(words.size());
        return b;
    }
    for (const QString& w : words) {
        bool ok = false;
        const double v = w.toDouble(&ok);
        if (!ok || !std::isfinite(v)) {
            b.Error = QStringLiteral("'") + w + QStringLiteral("' is not a number.");
            break;
        }
        if (!b.Values.empty() && v == b.Values.back()) {
            b.Error = LogValueText(v) + QStringLiteral(" is given twice.");
            break;
        }
        if (!b.Values.empty() && v < b.Values.back()) {
            b.Error = QStringLiteral("The breakpoints must rise: ") + LogValueText(v) +
                      QStringLiteral(" comes after ") + LogValueText(b.Values.back()) +
                      QStringLiteral(".");
            break;
        }
        b.Values.push_back(v);
    }
    if (!b.Error.isEmpty()) b.Values.clear();
    return b;
}

TBreakpoints EvenBreakpoints(double first, double last, int count)
{
    TBreakpoints b;
    if (count < 2 || count > MaxBreakpoints)
        b.Error = QStringLiteral("Between 2 and %1 breakpoints.").arg(MaxBreakpoints);
    else if (!std::isfinite(first) || !std::isfinite(last) || !(first < last))
        b.Error = QStringLiteral("The first breakpoint must be below the last.");
    if (!b.Error.isEmpty()) return b;
    std::vector<double> exact, round;
    for (int i = 0; i < count; ++i) {
        // Weighted between the ends, so that no step overflows however far apart they are.
        const double f = double(i) / (count - 1);
        exact.push_back(i + 1 == count ? last : first * (1 - f) + last * f);
        // To 12 significant digits: 0 to 1 in 10 steps gives 0.1, not 0.09999...
        round.push_back(QString::number(exact.back(), 'g', 12).toDouble());
    }
    auto rising = [](const std::vector<double>& v) {
        for (size_t i = 1; i < v.size(); ++i)
            if (!(v[i - 1] < v[i]) || !std::isfinite(v[i])) return false;
        return true;
    };
    if (rising(round))
        b.Values = round;
    else if (rising(exact))
        b.Values = exact;
    else
        b.Error = QStringLiteral("The range is too narrow for %1 breakpoints.").arg(count);
    return b;
}

QString BreakpointsText(const std::vector<double>& values)
{
    QStringList words;
    for (double v : values)
        words << LogValueText(v);
    return words.join(QStringLiteral(", "));
}

// ---------------------------------------------------------------- knock

int FindKnockColumn(const QStringList& names)
{
    // The feedback correction answers each knock as it happens; the learned one and the
    // sum follow it.
    static const char* const kinds[] = {"feedback knock", "fbkc",      "knock correction",
                                        "knock corr",     "knockcor",  "fine learning knock",
                                        "flkc",           "knock sum", "knock retard"};
    for (const char* kind : kinds)
        for (int c = 0; c < names.size(); ++c)
            if (names[c].contains(QLatin1String(kind), Qt::CaseInsensitive)) return c;
    return -1;
}

TKnockEvents FindKnockEvents(const TLogData& data, int column)
{
    TKnockEvents e;
    if (column < 0 || column >= data.ColumnCount()) return e;
    const std::vector<double>& v = data.ParamValues[size_t(column)];
    e.Rows.assign(v.size(), 0);
    // A row without a value (a channel logged at its own rate) neither ends a run nor
    // belongs to it.
    bool inRun = false;
    for (size_t r = 0; r < v.size(); ++r) {
        if (std::isnan(v[r])) continue;
        if (v[r] < 0) {
            e.Rows[r] = 1;
            if (!inRun) e.Starts.push_back(int(r));
            inRun = true;
        } else {
            inRun = false;
        }
    }
    return e;
}
