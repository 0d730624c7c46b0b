#include "LogGaps.h"

#include <algorithm>
#include <cmath>

double UsualLogStep(const double* times, int count)
{
    std::vector<double> steps;
    steps.reserve(size_t(std::max(0, count - 1)));
    for (int r = 1; r < count; ++r) {
        const double step = times[r] - times[r - 1];
        if (step > 0) steps.push_back(step); // NaN fails this too
    }
    if (steps.empty()) return 0;
    const auto middle = steps.begin() + std::ptrdiff_t(steps.size() / 2);
    std::nth_element(steps.begin(), middle, steps.end());
    return *middle;
}

bool IsLogGap(double step, double usual)
{
    return step > GapMinimum && step > GapFactor * usual;
}

std::vector<int> LogGapRows(const std::vector<double>& times)
{
    std::vector<int> rows;
    const double usual = UsualLogStep(times);
    for (size_t r = 1; r < times.size(); ++r)
        if (IsLogGap(times[r] - times[r - 1], usual)) rows.push_back(int(r));
    return rows;
}
