#include "LogPull.h"

#include "LogColumns.h"
#include "LogReader.h"

#include <algorithm>
#include <cmath>

const char* const LogNoEngineSpeedText = "This log has no engine speed column for the road dyno.";
const char* const LogNoPullText =
    "No full-throttle pull was found in this log. Zoom the graphs to the pull and send it again.";

std::pair<int, int> FindFullThrottlePull(const std::vector<double>& rpms,
                                         const std::vector<double>& throttlePercent)
{
    // A logged engine speed wobbles by a few rpm: a stretch ends when it falls clearly
    // below the highest so far, or when the throttle closes.
    constexpr double Wobble = 50;
    const int n = int(std::min(rpms.size(), throttlePercent.size()));
    std::pair<int, int> best{0, -1};
    int first = -1;
    double high = 0;
    auto open = [&](int i) { return throttlePercent[i] > 90 && std::isfinite(rpms[i]); };
    for (int i = 0; i <= n; ++i) {
        if (i < n && first >= 0 && open(i) && rpms[i] >= high - Wobble) {
            high = std::max(high, rpms[i]);
            continue;
        }
        if (first >= 0 && i - 1 - first > best.second - best.first) best = {first, i - 1};
        first = -1;
        if (i < n && open(i)) {
            first = i;
            high = rpms[i];
        }
    }
    return best;
}

TLogPull ExtractLogPull(const TLogData& data, std::optional<std::pair<double, double>> range)
{
    TLogPull pull;
    const int rpmColumn = LogColumnNamed(data.ParamNames, {"Engine Speed", "epEngspd", "RPM"});
    if (rpmColumn < 0) {
        pull.Error = QString::fromLatin1(LogNoEngineSpeedText);
        return pull;
    }
    const std::vector<double>& rpms = data.ParamValues[size_t(rpmColumn)];
    int first = 0, last = data.RowCount() - 1;
    if (range) {
        std::tie(first, last) = data.RowsWithin(range->first, range->second);
    } else {
        const int throttleColumn =
            LogColumnNamed(data.ParamNames, {"Throttle Opening Angle", "epThrotAn", "Throttle"});
        if (throttleColumn >= 0)
            std::tie(first, last) =
                FindFullThrottlePull(rpms, data.ParamValues[size_t(throttleColumn)]);
        else
            first = last + 1;
        if (first > last) {
            pull.Error = QString::fromLatin1(LogNoPullText);
            return pull;
        }
    }
    pull.First = first;
    pull.Last = last;
    for (int r = first; r <= last; ++r)
        if (std::isfinite(rpms[size_t(r)]) && std::isfinite(data.Times[size_t(r)])) {
            pull.Times.push_back(data.Times[size_t(r)] / 1000.0);
            pull.Rpms.push_back(rpms[size_t(r)]);
        }
    const auto at = [&](int r) {
        return LogValueText(std::round(first <= last ? data.Times[size_t(r)] : 0));
    };
    pull.Span = at(first) + QStringLiteral(" to ") + at(last) + QStringLiteral(" ms");
    return pull;
}
