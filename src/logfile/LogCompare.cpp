#include "LogCompare.h"

#include <algorithm>
#include <cmath>
#include <limits>

void TLogComparison::Match(const QStringList& firstCaptions, TLogData other)
{
    Other = std::move(other);
    Columns.assign(size_t(firstCaptions.size()), -1);
    NotShared.clear();
    Times.clear();
    Offset = 0;
    for (int c = 0; c < Other.ColumnCount(); ++c) {
        const int g = int(firstCaptions.indexOf(Other.ParamNames[c]));
        if (g >= 0 && Columns[size_t(g)] < 0)
            Columns[size_t(g)] = c;
        else
            NotShared << Other.ParamNames[c];
    }
}

void TLogComparison::Align(double firstStart, double offset)
{
    Offset = offset;
    if (Other.Times.empty()) return;
    const double shift = firstStart - Other.Times.front() + offset;
    Times.resize(Other.Times.size());
    for (size_t r = 0; r < Times.size(); ++r)
        Times[r] = Other.Times[r] + shift;
}

double TLogComparison::ValueAt(int firstColumn, double time) const
{
    const int other =
        firstColumn >= 0 && firstColumn < int(Columns.size()) ? Columns[size_t(firstColumn)] : -1;
    if (other < 0 || other >= Other.ColumnCount()) return std::numeric_limits<double>::quiet_NaN();
    const std::vector<double>& values = Other.ParamValues[size_t(other)];
    // Compared logs run forwards (one whose times step back is not taken).
    const int row = LogRowBound(Times, true, time, TLogRowBound::After) - 1;
    if (row < 0 || row >= int(values.size())) return std::numeric_limits<double>::quiet_NaN();
    return values[size_t(row)];
}

void TLogComparison::Extremes(const TLogData& first, int column, double& lo, double& hi) const
{
    lo = first.Minimum[size_t(column)];
    hi = first.Maximum[size_t(column)];
    // The compared log's column shares the graph's axis.
    const int other = column < int(Columns.size()) ? Columns[size_t(column)] : -1;
    if (other >= 0 && !std::isnan(Other.Minimum[size_t(other)])) {
        lo = std::isnan(lo) ? Other.Minimum[size_t(other)]
                            : std::min(lo, Other.Minimum[size_t(other)]);
        hi = std::isnan(hi) ? Other.Maximum[size_t(other)]
                            : std::max(hi, Other.Maximum[size_t(other)]);
    }
    // A column without a single value: its axis as for one that stays at 0.
    if (std::isnan(lo) || std::isnan(hi)) lo = hi = 0;
}
