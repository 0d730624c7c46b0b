#include "LogColumns.h"
#include "LogPull.h"
#include "TestPrint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

TEST(LogPull, FindsTheLongestFullThrottleStretch)
{
    const struct {
        const char* Name;
        std::vector<double> Rpms, Throttle;
        int First, Last;
    } cases[] = {
        {"no rows", {}, {}, 0, -1},
        {"throttle never past 90 %", {2000, 3000, 4000}, {80, 90, 85}, 0, -1},
        {"one stretch", {1500, 2000, 3000, 4000, 3000}, {20, 95, 100, 100, 10}, 1, 3},
        {"a wobble of 50 rpm is no fall", {2000, 3000, 2950, 3500}, {100, 100, 100, 100}, 0, 3},
        {"a fall past the wobble ends it",
         {2000, 3000, 2900, 3500, 4000, 4500},
         {100, 100, 100, 100, 100, 100},
         2,
         5},
        {"the longer of two",
         {2000, 3000, 1000, 2000, 3000, 4000},
         {100, 100, 0, 100, 100, 100},
         3,
         5},
        {"no engine speed ends it",
         {2000, 3000, NaN, 3000, 4000, 5000, 6000},
         {100, 100, 100, 100, 100, 100, 100},
         3,
         6},
        {"the shorter column bounds it", {2000, 3000, 4000}, {100, 100}, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(FindFullThrottlePull(c.Rpms, c.Throttle), std::pair(c.First, c.Last));
    }
}

TLogData Drive()
{
    TLogData d;
    d.ParamNames = {"Throttle Opening Angle (%)", "Engine Speed (rpm)"};
    d.Times = {0, 100, 200, 300, 400, 500};
    d.ParamValues = {{0, 100, 100, 100, 0, 0}, {900, 2000, 3000, 4000, 3000, NaN}};
    return d;
}

// The pull found by throttle and engine speed, or the rows of a chosen range; a row without
// an engine speed is left out of the readings but not of the span.
TEST(LogPull, ExtractsAPullFromALog)
{
    const TLogPull found = ExtractLogPull(Drive(), std::nullopt);
    EXPECT_EQ(found.Error, "");
    EXPECT_EQ(std::pair(found.First, found.Last), std::pair(1, 3));
    EXPECT_EQ(found.Times, (std::vector<double>{0.1, 0.2, 0.3}));
    EXPECT_EQ(found.Rpms, (std::vector<double>{2000, 3000, 4000}));
    EXPECT_EQ(found.Span, "100 to 300 ms");

    const TLogPull chosen = ExtractLogPull(Drive(), std::pair(250.0, 520.0));
    EXPECT_EQ(std::pair(chosen.First, chosen.Last), std::pair(3, 5));
    EXPECT_EQ(chosen.Times, (std::vector<double>{0.3, 0.4}));
    EXPECT_EQ(chosen.Rpms, (std::vector<double>{4000, 3000}));
    EXPECT_EQ(chosen.Span, "300 to 500 ms");

    // A range between two rows: no readings; the road dyno says why that makes no run.
    const TLogPull empty = ExtractLogPull(Drive(), std::pair(310.0, 390.0));
    EXPECT_EQ(empty.Error, "");
    EXPECT_TRUE(empty.Rpms.empty());
    EXPECT_EQ(empty.Span, "0 to 0 ms");
}

TEST(LogPull, SaysWhyThereIsNone)
{
    TLogData noRpm = Drive();
    noRpm.ParamNames[1] = "Boost";
    EXPECT_EQ(ExtractLogPull(noRpm, std::nullopt).Error,
              "This log has no engine speed column for the road dyno.");
    TLogData noThrottle = Drive();
    noThrottle.ParamNames[0] = "Boost";
    EXPECT_EQ(ExtractLogPull(noThrottle, std::nullopt).Error,
              "No full-throttle pull was found in this log. Zoom the graphs to the pull and send "
              "it again.");
    EXPECT_EQ(ExtractLogPull(noThrottle, std::pair(0.0, 500.0)).Error,
              ""); // a range needs no throttle
    TLogData closed = Drive();
    closed.ParamValues[0].assign(6, 50);
    EXPECT_FALSE(ExtractLogPull(closed, std::nullopt).Error.isEmpty());
}

TEST(LogColumns, CaptionsAndNames)
{
    const struct {
        const char* Caption;
        const char* Name;
        const char* Units;
        bool HasUnits;
    } splits[] = {
        {"Engine Speed (rpm)", "Engine Speed", "rpm", true},
        {"  Boost  (psi) ", "Boost", "psi", true},
        {"Fuel Injection #1 Duty (%)", "Fuel Injection #1 Duty", "%", true},
        {"A (b) (c)", "A (b)", "c", true},
        {"epEngspd", "epEngspd", "", false},
        {"(rpm)", "(rpm)", "", false}, // no name before the units
        {"Speed (km/h", "Speed (km/h", "", false},
    };
    for (const auto& s : splits) {
        SCOPED_TRACE(s.Caption);
        const TLogCaption c = SplitLogCaption(s.Caption);
        EXPECT_EQ(c.Name, s.Name);
        EXPECT_EQ(c.Units, s.Units);
        EXPECT_EQ(c.HasUnits, s.HasUnits);
    }
    EXPECT_TRUE(SameLogName("ENGINE speed", "Engine Speed"));
    EXPECT_FALSE(SameLogName("", ""));
    EXPECT_FALSE(SameLogName("Engine", "Engine Speed"));

    const QStringList captions{"Time since start", " rpm (x)", "Engine Speed (rpm)"};
    EXPECT_EQ(LogColumnNamed(captions, {"Engine Speed", "RPM"}), 1); // columns first, then names
    EXPECT_EQ(LogColumnNamed(captions, {"engine speed"}), 2);
    EXPECT_EQ(LogColumnNamed(captions, {"Throttle"}), -1);
}

} // namespace
