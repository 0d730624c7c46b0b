#include "LogGaps.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Where a log's rows jump far past their usual step, and where they only look as if they do.
TEST(LogGaps, RowsAfterAGap)
{
    const struct {
        const char* Name;
        std::vector<double> Times;
        double Usual;
        std::vector<int> Gaps;
    } cases[] = {
        {"no rows", {}, 0, {}},
        {"one row", {5}, 0, {}},
        {"steady 50 ms", {0, 50, 100, 150, 200}, 50, {}},
        {"ECU lost for 50 s", {0, 50, 100, 150, 50150, 50200, 50250}, 50, {4}},
        {"two outages", {0, 50, 100, 5000, 5050, 5100, 9000, 9050}, 50, {3, 6}},
        // A slow log: 1.5 s between rows is its usual step, not a gap; 8 s is.
        {"slow log", {0, 1500, 3000, 4500, 12500, 14000}, 1500, {4}},
        // Many times the usual step but under a second: a hiccup, not an outage.
        {"short stall", {0, 20, 40, 60, 800, 820, 840}, 20, {}},
        // Several rows at one time (a stream of replies) do not make the usual step 0.
        {"repeated times", {0, 0, 100, 100, 200, 200, 3000}, 100, {6}},
        {"clock steps back", {0, 100, 200, 50, 150, 250}, 100, {}},
        {"a time not a number", {0, 100, NaN, 200, 300, 4000}, 100, {5}},
        {"clock times", {1.7e12, 1.7e12 + 100, 1.7e12 + 200, 1.7e12 + 10200}, 100, {3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_DOUBLE_EQ(UsualLogStep(c.Times), c.Usual);
        EXPECT_EQ(LogGapRows(c.Times), c.Gaps);
    }
}

} // namespace
