#pragma once

// Where a log's rows jump: the link fell silent for a while (a loose plug, an ECU that
// stopped answering) and the rows go on long after. A graph breaks its line there, as it
// does for a value not measured, rather than drawing a slope across time nobody saw.

#include <vector>

// A step is a gap when it is more than this many times the usual step between rows...
constexpr double GapFactor = 5;
// ...and longer than this (milliseconds): a slow log's second between rows is no gap.
constexpr double GapMinimum = 1000;

// The median step between consecutive rows (milliseconds), of the steps forward; 0 when
// there are none. Times that are not numbers are passed over.
double UsualLogStep(const double* times, int count);
inline double UsualLogStep(const std::vector<double>& times)
{
    return UsualLogStep(times.data(), int(times.size()));
}

// Whether a step forward between two rows is a gap when the usual step is usual.
bool IsLogGap(double step, double usual);

// The rows that begin after a gap (row r: times[r] - times[r - 1] is a gap), ascending.
std::vector<int> LogGapRows(const std::vector<double>& times);
