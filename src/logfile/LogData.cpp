#include "LogData.h"

#include <algorithm>
#include <cmath>

int LogRowBound(const std::vector<double>& times, bool ascending, double time, TLogRowBound bound)
{
    const bool after = bound == TLogRowBound::After;
    if (ascending) {
        const auto it = after ? std::upper_bound(times.begin(), times.end(), time)
                              : std::lower_bound(times.begin(), times.end(), time);
        return int(it - times.begin());
    }
    const auto it = std::find_if(times.begin(), times.end(),
                                 [&](double t) { return after ? t > time : t >= time; });
    return int(it - times.begin());
}

int TLogData::RowFrom(double time) const
{
    return LogRowBound(Times, TimesAscending, time, TLogRowBound::AtOrAfter);
}

int TLogData::RowAfter(double time) const
{
    return LogRowBound(Times, TimesAscending, time, TLogRowBound::After);
}

int TLogData::RowAt(double time) const
{
    if (TimesAscending) {
        const int row = RowFrom(time);
        return row < RowCount() && Times[size_t(row)] == time ? row : -1;
    }
    // Times that step back may pass it before they reach it.
    const auto it = std::find(Times.begin(), Times.end(), time);
    return it != Times.end() ? int(it - Times.begin()) : -1;
}

int TLogData::NearestRow(double time) const
{
    if (Times.empty() || std::isnan(time)) return -1;
    int best = -1;
    double distance = 0;
    auto consider = [&](int row) {
        const double d = std::fabs(Times[size_t(row)] - time);
        if (!std::isnan(d) && (best < 0 || d < distance)) {
            best = row;
            distance = d;
        }
    };
    if (TimesAscending) {
        const int row = RowFrom(time);
        if (row > 0) consider(row - 1);
        if (row < RowCount()) consider(row);
        // Of rows sharing that time, the first.
        return best >= 0 ? RowFrom(Times[size_t(best)]) : best;
    }
    for (int row = 0; row < RowCount(); ++row)
        consider(row);
    return best;
}
