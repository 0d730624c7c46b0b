#include "LogPerformance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// A log at 20 rows a second of the columns, each a function of the time in seconds.
TLogData MakeLog(const QStringList& captions,
                 const std::vector<std::function<double(double)>>& columns, double seconds)
{
    TLogData d;
    d.ParamNames = captions;
    d.ParamValues.resize(columns.size());
    for (int r = 0; r * 0.05 <= seconds + 1e-9; ++r) {
        const double t = r * 0.05;
        d.Times.push_back(r * 50.0);
        for (size_t c = 0; c < columns.size(); ++c)
            d.ParamValues[c].push_back(columns[c](t));
    }
    return d;
}

// Standing for 2 s, 4 m/s^2 up to 120 km/h, a cruise, braking to a stop, and the same
// again: 0-100 km/h takes 27.78 / 4 = 6.944 s from the last row at a standstill.
double TwoPulls(double t)
{
    const double cycle = std::fmod(t, 30);
    const double top = 120 / 3.6;
    if (cycle < 2) return 0;
    const double up = (cycle - 2) * 4;
    if (up < top) return up * 3.6;
    const double reached = 2 + top / 4;
    if (cycle < reached + 5) return 120;
    return std::max(0.0, top - (cycle - reached - 5) * 8) * 3.6;
}

TEST(LogPerformance, RoadSpeedRunsAreTimedInTheRangesUnits)
{
    const double zeroTo100 = 100 / 3.6 / 4, zeroTo60Mph = 60 * 1.609344 / 3.6 / 4;
    const double sixtyTo100 = 40 / 3.6 / 4;
    const struct {
        const char* Name;
        QString Caption;
        double PerKmh; // the column's value for 1 km/h
    } columns[] = {
        {"km/h", "Vehicle Speed (km/h)", 1},
        {"mph", "Vehicle Speed (mph)", 1 / 1.609344},
        {"m/s, a GPS column", "GPS Speed (m/s)", 1 / 3.6},
    };
    for (const auto& col : columns) {
        SCOPED_TRACE(col.Name);
        const TLogData d =
            MakeLog({col.Caption}, {[&](double t) { return TwoPulls(t) * col.PerKmh; }}, 60);
        const TPerfColumns c = FindPerfColumns(d);
        ASSERT_EQ(c.Speed, 0);
        const struct {
            TPerfRange Range;
            double Seconds; // NaN: no run covers it
        } ranges[] = {
            {{0, 100, TPerfUnits::Kmh}, zeroTo100},
            {{0, 60, TPerfUnits::Mph}, zeroTo60Mph},
            {{60, 100, TPerfUnits::Kmh}, sixtyTo100},
            {{60, 130, TPerfUnits::Kmh}, NaN}, // the car never reaches 130
        };
        for (const auto& r : ranges) {
            SCOPED_TRACE(r.Range.Text().toStdString());
            const std::vector<TPerfRun> runs = FindPerfRuns(d, c, r.Range);
            if (std::isnan(r.Seconds)) {
                EXPECT_TRUE(runs.empty());
                continue;
            }
            ASSERT_EQ(runs.size(), 2u);
            for (const TPerfRun& run : runs)
                EXPECT_NEAR(run.Seconds(), r.Seconds, 0.002);
            EXPECT_NEAR(runs[1].Start - runs[0].Start, 30000, 1);
            EXPECT_TRUE(std::isnan(runs[0].Gear));
        }
    }
}

TEST(LogPerformance, ARunThatStopsRisingIsNotTimed)
{
    const struct {
        const char* Name;
        std::function<double(double)> Speed;
    } cases[] = {
        // Lifting at 50 km/h down to 40, then on to 100: no 0-100 run.
        {"lift",
         [](double t) {
             return t < 2   ? 0
                    : t < 5 ? (t - 2) * 50 / 3
                    : t < 6 ? 50 - (t - 5) * 10
                            : 40 + (t - 6) * 20;
         }},
        // Cruising 6 s at 70 km/h between two accelerations.
        {"cruise",
         [](double t) {
             return t < 2 ? 0 : t < 5 ? (t - 2) * 70 / 3 : t < 11 ? 70 : 70 + (t - 11) * 20;
         }},
        // The speed is not measured for a moment mid-run.
        {"no value", [](double t) { return t > 4 && t < 4.2 ? NaN
                                           : t < 2          ? 0
                                                            : (t - 2) * 15; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TLogData d = MakeLog({"Vehicle Speed (km/h)"}, {c.Speed}, 20);
        EXPECT_TRUE(FindPerfRuns(d, FindPerfColumns(d), {0, 100, TPerfUnits::Kmh}).empty());
    }
    // A jump in the log's times (the ECU lost for a while) ends a run as well.
    TLogData d =
        MakeLog({"Vehicle Speed (km/h)"}, {[](double t) { return t < 2 ? 0 : (t - 2) * 15; }}, 12);
    for (size_t r = 100; r < d.Times.size(); ++r)
        d.Times[r] += 20000;
    EXPECT_TRUE(FindPerfRuns(d, FindPerfColumns(d), {0, 100, TPerfUnits::Kmh}).empty());
}

// Engine speed through the gears at full throttle: 1000 rpm a second in each gear, a shift
// at 6800 rpm drops to 70 % of the revs.
TEST(LogPerformance, EngineSpeedRunsStayInOneGear)
{
    // Gears 2, 3, 4, each from 3000 (2nd) or 4760 rpm (70 % of 6800) to 6800 rpm.
    auto at = [](double t, double* gear) {
        double rpm = 3000 + 1000 * t;
        int g = 2;
        while (rpm > 6800 && g < 4) {
            const double over = (rpm - 6800);
            rpm = 6800 * 0.7 + over;
            ++g;
        }
        if (gear) *gear = g;
        return std::min(rpm, 6800.0);
    };
    const double ratios[] = {0, 0, 80, 56, 42}; // rpm per km/h in each gear
    auto rpm = [&](double t) { return at(t, nullptr); };
    auto gear = [&](double t) {
        double g;
        at(t, &g);
        return g;
    };
    auto speed = [&](double t) {
        double g;
        const double r = at(t, &g);
        return r / ratios[int(g)];
    };
    // Within each gear the revs climb from 4760, so 4200-6500 is covered only in 2nd; 5000
    // to 6500 in 2nd, 3rd and 4th.
    const struct {
        const char* Name;
        QStringList Captions;
        std::vector<std::function<double(double)>> Columns;
        bool GearKnown;
    } logs[] = {
        {"gear column",
         {"Engine Speed (rpm)", "Gear Position", "Vehicle Speed (km/h)"},
         {rpm, gear, speed},
         true},
        // No gear column: the engine speed per road speed tells the gears apart.
        {"speed only", {"Vehicle Speed (km/h)", "Engine Speed (rpm)"}, {speed, rpm}, false},
    };
    for (const auto& log : logs) {
        SCOPED_TRACE(log.Name);
        const TLogData d = MakeLog(log.Captions, log.Columns, 9);
        const TPerfColumns c = FindPerfColumns(d);
        ASSERT_GE(c.EngineSpeed, 0);
        std::vector<TPerfRun> runs = FindPerfRuns(d, c, {4200, 6500, TPerfUnits::Rpm});
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_NEAR(runs[0].Seconds(), 2.3, 0.002);
        EXPECT_NEAR(runs[0].SpeedFrom, 4200 / 80.0, 0.01);
        EXPECT_NEAR(runs[0].SpeedTo, 6500 / 80.0, 0.01);
        if (log.GearKnown) {
            EXPECT_EQ(runs[0].Gear, 2);
        }
        runs = FindPerfRuns(d, c, {5000, 6500, TPerfUnits::Rpm});
        ASSERT_EQ(runs.size(), 3u);
        for (const TPerfRun& run : runs)
            EXPECT_NEAR(run.Seconds(), 1.5, 0.002);
        if (log.GearKnown) {
            EXPECT_EQ(runs[2].Gear, 4);
        }
    }
}

TEST(LogPerformance, ColumnsAreFoundByTheirCaptions)
{
    const struct {
        QStringList Captions;
        TPerfColumns Expected;
    } cases[] = {
        {{"Engine Speed (rpm)", "Vehicle Speed (km/h)", "Gear Position"}, {1, 0, 2}},
        // A phone app's OBD and GPS speeds: the OBD one; its revs by their units.
        {{"GPS Speed (Meters/second)", "Speed (OBD)(km/h)", "Engine RPM(rpm)"}, {1, 2, -1}},
        {{"RPM", "Idle Speed Target (rpm)", "Fan Speed (%)"}, {-1, 0, -1}},
        {{"Gear Ratio", "Throttle (%)"}, {-1, -1, -1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Captions.join(", ").toStdString());
        TLogData d;
        d.ParamNames = c.Captions;
        d.ParamValues.resize(size_t(c.Captions.size()));
        const TPerfColumns found = FindPerfColumns(d);
        EXPECT_EQ(found.Speed, c.Expected.Speed);
        EXPECT_EQ(found.EngineSpeed, c.Expected.EngineSpeed);
        EXPECT_EQ(found.Gear, c.Expected.Gear);
    }
}

TEST(LogPerformance, RangesAreReadOrRefusedWithTheReason)
{
    const struct {
        const char* Text;
        std::optional<TPerfRange> Range;
        const char* Why;
    } cases[] = {
        {"0-100 km/h", TPerfRange{0, 100, TPerfUnits::Kmh}, ""},
        {" 60 to 130 KPH ", TPerfRange{60, 130, TPerfUnits::Kmh}, ""},
        {"0-60 mph", TPerfRange{0, 60, TPerfUnits::Mph}, ""},
        {"4200-6500 rpm", TPerfRange{4200, 6500, TPerfUnits::Rpm}, ""},
        {"100-0 km/h", std::nullopt, "must rise"},
        {"0-100", std::nullopt, "is not a range"},
        {"0-100 knots", std::nullopt, "units \"knots\""},
        {"0-5000 km/h", std::nullopt, "beyond any car"},
        {"-5-100 km/h", std::nullopt, "is not a range"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        QString why;
        const std::optional<TPerfRange> r = TPerfRange::Parse(QString::fromUtf8(c.Text), &why);
        EXPECT_EQ(r, c.Range);
        if (!c.Range) {
            EXPECT_TRUE(why.contains(QString::fromUtf8(c.Why))) << why.toStdString();
        }
    }
    // The settings' list: what cannot be read is left out, a repeat kept once.
    const QList<TPerfRange> ranges = ParsePerfRanges("0-100 km/h;junk;;4200-6500 rpm;0-100 km/h");
    EXPECT_EQ(PerfRangesText(ranges), "0-100 km/h;4200-6500 rpm");
    EXPECT_EQ(ParsePerfRanges(PerfRangesText(DefaultPerfRanges())), DefaultPerfRanges());
}

} // namespace
