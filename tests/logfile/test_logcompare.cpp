#include "LogCompare.h"
#include "TestPrint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

TLogData Log(QStringList names, std::vector<double> times, std::vector<std::vector<double>> values)
{
    TLogData d;
    d.ParamNames = std::move(names);
    d.Times = std::move(times);
    d.ParamValues = std::move(values);
    for (const auto& column : d.ParamValues) {
        double lo = NaN, hi = NaN;
        for (double v : column)
            if (!std::isnan(v)) {
                lo = std::isnan(lo) ? v : std::min(lo, v);
                hi = std::isnan(hi) ? v : std::max(hi, v);
            }
        d.Minimum.push_back(lo);
        d.Maximum.push_back(hi);
    }
    return d;
}

// Columns go by caption, each to the first of its name; the rest are named as not shared.
TEST(LogComparison, MatchesColumnsByCaption)
{
    TLogComparison c;
    c.Match({"Engine Speed (rpm)", "Boost", "Gear"},
            Log({"Lateral G", "Engine Speed (rpm)", "Engine Speed (rpm)", "Gear"}, {0},
                {{1}, {2}, {3}, {4}}));
    EXPECT_EQ(c.Columns, (std::vector<int>{1, -1, 3}));
    EXPECT_EQ(c.NotShared, (QStringList{"Lateral G", "Engine Speed (rpm)"}));
    EXPECT_TRUE(c.Active());
    EXPECT_TRUE(c.Times.empty()); // until aligned
}

// Aligned at the starts, then moved; its value is the one of its row at or before the time.
TEST(LogComparison, ValueAtATimeOnTheFirstLogsClock)
{
    TLogComparison c;
    c.Match({"Speed", "Other"}, Log({"Speed"}, {5000, 5100, 5300}, {{10, 20, NaN}}));
    c.Align(1000, 50);
    EXPECT_EQ(c.Times, (std::vector<double>{1050, 1150, 1350}));
    EXPECT_EQ(c.Offset, 50);
    const struct {
        const char* Name;
        int Column;
        double Time;
        double Value;
    } cases[] = {
        {"before its first row", 0, 1049, NaN}, {"on its first row", 0, 1050, 10},
        {"between rows", 0, 1200, 20},          {"on a row without a value", 0, 1350, NaN},
        {"after its last row", 0, 99999, NaN},  {"a column it does not have", 1, 1200, NaN},
        {"no such column", 7, 1200, NaN},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Name);
        const double v = c.ValueAt(k.Column, k.Time);
        if (std::isnan(k.Value))
            EXPECT_TRUE(std::isnan(v)) << v;
        else
            EXPECT_EQ(v, k.Value);
    }
    c.Align(1000, -100); // moved again: from the start, not from where it was
    EXPECT_EQ(c.Times.front(), 900);
}

TEST(LogComparison, ExtremesShareTheAxis)
{
    const TLogData first =
        Log({"A", "B", "C", "D"}, {0, 1}, {{1, 5}, {NaN, NaN}, {2, 3}, {NaN, NaN}});
    TLogComparison c;
    c.Match(first.ParamNames,
            Log({"A", "B", "C", "D"}, {0, 1}, {{-4, 3}, {7, 9}, {NaN, NaN}, {NaN, NaN}}));
    const struct {
        const char* Name;
        int Column;
        double Lo, Hi;
    } cases[] = {
        {"both have values", 0, -4, 5},
        {"only the compared log has values", 1, 7, 9},
        {"only the first log has values", 2, 2, 3},
        {"neither has a value", 3, 0, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Name);
        double lo = NaN, hi = NaN;
        c.Extremes(first, k.Column, lo, hi);
        EXPECT_EQ(lo, k.Lo);
        EXPECT_EQ(hi, k.Hi);
    }
    double lo, hi;
    TLogComparison().Extremes(first, 0, lo, hi); // nothing compared
    EXPECT_EQ(std::pair(lo, hi), std::pair(1.0, 5.0));
}

} // namespace
