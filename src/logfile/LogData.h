#pragma once

// A log's values as read: one copy that the viewer's pages, the emulated ECU's replay and
// the road dyno's pulls all read, with the look-ups from a time to its row.

#include <QStringList>

#include <limits>
#include <utility>
#include <vector>

// Which row a time look-up stops at.
enum class TLogRowBound {
    AtOrAfter, // the first row whose time is at or after the time
    After,     // the first row whose time is after it
};

// The row where a look-up of time stops, or times.size() when none does. Ascending times
// are searched by halves; times that step backwards somewhere are walked from the first
// row, so the answer is the first row in file order that passes the time.
int LogRowBound(const std::vector<double>& times, bool ascending, double time, TLogRowBound bound);

struct TLogData {
    QStringList ParamNames;                       // captions without the leading "Time"
    std::vector<double> Times;                    // milliseconds, one per row
    std::vector<std::vector<double>> ParamValues; // [column][row]; NaN: no value
    // Per column, of its values; NaN for a column without any, 0 for a log without rows.
    std::vector<double> Minimum, Maximum;
    bool TimesAscending = true; // every time at least the one before
    // Milliseconds since 1970 of the first row when the times are clock times (the first
    // is 1e9 ms or more), else NaN. Times stay as written.
    double ClockStart = std::numeric_limits<double>::quiet_NaN();

    int RowCount() const { return static_cast<int>(Times.size()); }
    int ColumnCount() const { return static_cast<int>(ParamNames.size()); }

    // The first row at or after the time; RowCount() when none is.
    int RowFrom(double time) const;
    // The first row after the time; RowCount() when none is.
    int RowAfter(double time) const;
    // The last row at or before the time (the row whose values hold then); -1 before the
    // first row or in a log without rows.
    int RowAtOrBefore(double time) const { return RowAfter(time) - 1; }
    // The row whose time is nearest to the time (the earlier of two as near), -1 in a log
    // without rows.
    int NearestRow(double time) const;
    // The first row at exactly the time, -1 when no row is.
    int RowAt(double time) const;
    // The rows within [from, to], as [first, last]; first > last when none is.
    std::pair<int, int> RowsWithin(double from, double to) const
    {
        return {RowFrom(from), RowAtOrBefore(to)};
    }
};
