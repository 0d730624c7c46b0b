#include "LogData.h"

#include <algorithm>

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
