#pragma once

// A pull for the road dyno out of a log: the engine speed against the time over the rows of
// a full-throttle run, or over the rows of a time range the user chose.

#include "LogData.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

// The full-throttle pull of a log: the longest stretch with the throttle above 90 % and the
// engine speed not falling (beyond a logged wobble), as indexes [first, last]; first > last
// when there is none.
std::pair<int, int> FindFullThrottlePull(const std::vector<double>& rpms,
                                         const std::vector<double>& throttlePercent);

struct TLogPull {
    QString Error;             // why there is no pull; empty when there is one
    int First = 0, Last = -1;  // its rows
    std::vector<double> Times; // seconds, rows with a finite time and engine speed only
    std::vector<double> Rpms;
    QString Span; // "<first> to <last> ms", the rows' times
};

// The pull of a log: the rows within range when one is given (the graphs are zoomed to
// it), else the full-throttle pull found from its engine speed and throttle columns.
TLogPull ExtractLogPull(const TLogData& data, std::optional<std::pair<double, double>> range);

extern const char* const LogNoEngineSpeedText;
extern const char* const LogNoPullText;
