#include "LogData.h"

#include <gtest/gtest.h>

namespace {

TLogData Log(std::vector<double> times, bool ascending = true)
{
    TLogData d;
    d.Times = std::move(times);
    d.TimesAscending = ascending;
    return d;
}

// Every look-up from a time to a row, on the edges that matter: no rows, before the first,
// after the last, on a row (also one of two at the same time), between rows, and a log
// whose time steps back (a clock reset mid-log), which is walked in file order.
// The row a click at a time reads: the nearest, the earlier of two as near, in order or not.
TEST(LogData, NearestRow)
{
    const struct {
        const char* Name;
        TLogData Data;
        double Time;
        int Row;
    } cases[] = {
        {"empty log", Log({}), 5, -1},
        {"before the first", Log({10, 20, 30}), -100, 0},
        {"after the last", Log({10, 20, 30}), 1e9, 2},
        {"nearer the later", Log({10, 20, 30}), 18, 1},
        {"nearer the earlier", Log({10, 20, 30}), 12, 0},
        {"half way: the earlier", Log({10, 20, 30}), 15, 0},
        {"two rows at one time: the first", Log({10, 20, 20, 30}), 21, 1},
        {"across a gap", Log({0, 50, 50000, 50050}), 30000, 2},
        {"back step", Log({0, 100, 50, 150}, false), 55, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(c.Data.NearestRow(c.Time), c.Row);
    }
}

TEST(LogData, TimeToRow)
{
    const struct {
        const char* Name;
        TLogData Data;
        double Time;
        int From, After, AtOrBefore, At;
    } cases[] = {
        {"empty log", Log({}), 5, 0, 0, -1, -1},
        {"before the first", Log({10, 20, 20, 30}), 5, 0, 0, -1, -1},
        {"on the first", Log({10, 20, 20, 30}), 10, 0, 1, 0, 0},
        {"between rows", Log({10, 20, 20, 30}), 15, 1, 1, 0, -1},
        {"on two rows at once", Log({10, 20, 20, 30}), 20, 1, 3, 2, 1},
        {"on the last", Log({10, 20, 20, 30}), 30, 3, 4, 3, 3},
        {"after the last", Log({10, 20, 20, 30}), 31, 4, 4, 3, -1},
        {"negative times (before a trigger)", Log({-20, -10, 0}), -15, 1, 1, 0, -1},
        {"back step: first passing row", Log({0, 10, 5, 20}, false), 7, 1, 1, 0, -1},
        {"back step: a time met after the step", Log({0, 10, 5, 20}, false), 5, 1, 1, 0, 2},
        {"back step: after the last", Log({0, 10, 5, 20}, false), 25, 4, 4, 3, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(c.Data.RowFrom(c.Time), c.From);
        EXPECT_EQ(c.Data.RowAfter(c.Time), c.After);
        EXPECT_EQ(c.Data.RowAtOrBefore(c.Time), c.AtOrBefore);
        EXPECT_EQ(c.Data.RowAt(c.Time), c.At);
    }
}

TEST(LogData, RowsWithinARange)
{
    const TLogData d = Log({0, 100, 200, 300, 400});
    EXPECT_EQ(d.RowsWithin(100, 300), std::pair(1, 3)); // both ends included
    EXPECT_EQ(d.RowsWithin(50, 350), std::pair(1, 3));
    EXPECT_EQ(d.RowsWithin(-1000, 1000), std::pair(0, 4));
    const auto [first, last] = d.RowsWithin(120, 180); // between two rows: none
    EXPECT_GT(first, last);
    const auto [none, noneLast] = Log({}).RowsWithin(0, 10);
    EXPECT_GT(none, noneLast);
}

} // namespace
