#pragma once

// A second log laid over a first, as the viewer compares them: the second's columns matched
// to the first's by caption, its times moved onto the first's clock (aligned at the starts,
// then moved by an offset), its value at any moment of the first, and the extremes the two
// share on one axis.

#include "LogData.h"

#include <QStringList>

#include <vector>

struct TLogComparison {
    TLogData Other;
    std::vector<int> Columns;  // per column of the first log: the second's, or -1
    QStringList NotShared;     // the second's captions that the first does not have
    std::vector<double> Times; // the second's times on the first's clock
    double Offset = 0;         // milliseconds

    bool Active() const { return !Other.Times.empty(); }
    // Takes the second log and matches its columns: each of the first's captions to the
    // second's first column of the same caption. Times are set by Align.
    void Match(const QStringList& firstCaptions, TLogData other);
    // The second's first row at firstStart, then offset milliseconds later.
    void Align(double firstStart, double offset);
    // The second log's value for the first's column at the time (on the first's clock): its
    // row at or before the time. NaN before its first row, or where the column is not shared.
    double ValueAt(int firstColumn, double time) const;
    // The smallest and largest value of the first's column and of the second's that matches
    // it; 0 and 0 when neither has a value.
    void Extremes(const TLogData& first, int column, double& lo, double& hi) const;
};
