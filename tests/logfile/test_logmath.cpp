// Math channels and row filters over a small log.
#include "LogMath.h"
#include "TestPrint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Rows 100 ms apart, one dropped value in the boost and a jump back in time at row 5
// (the logger restarted its clock).
TLogData Fixture()
{
    TLogData d;
    d.ParamNames = {"Engine Speed (rpm)", "Boost (psi)", "Throttle Opening Angle (%)",
                    "Coolant Temp (C)"};
    d.Times = {0, 100, 200, 300, 400, 0, 100, 200};
    d.ParamValues = {
        {1000, 2000, 3000, 4000, 5000, 1000, 1500, 2000},
        {1, 2, NaN, 4, 5, 6, 7, 8},
        {10, 95, 100, 99, 20, 50, 52, 100},
        {60, 70, 80, 90, 90, 90, 90, 90},
    };
    for (const auto& column : d.ParamValues) {
        d.Minimum.push_back(*std::min_element(column.begin(), column.end()));
        d.Maximum.push_back(*std::max_element(column.begin(), column.end()));
    }
    d.TimesAscending = false;
    return d;
}

// Values compare equal when both are no value.
void ExpectValues(const std::vector<double>& got, const std::vector<double>& want, const char* what)
{
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t r = 0; r < got.size(); ++r) {
        if (std::isnan(want[r]))
            EXPECT_TRUE(std::isnan(got[r])) << what << " row " << r << ": " << got[r];
        else
            EXPECT_DOUBLE_EQ(got[r], want[r]) << what << " row " << r;
    }
}

TEST(LogMath, FormulasReadColumnsEarlierRowsAndEarlierTimes)
{
    const struct {
        const char* Text;
        std::vector<double> Want;
    } cases[] = {
        {"[Engine Speed (rpm)] / 1000", {1, 2, 3, 4, 5, 1, 1.5, 2}},
        // By name alone, in any case; the time of the row.
        {"[engine speed] + [Time]", {1000, 2100, 3200, 4300, 5400, 1000, 1600, 2200}},
        // A missing value makes no value, also through a comparison.
        {"[Boost] > 0", {1, 1, NaN, 1, 1, 1, 1, 1}},
        {"[Boost][-1]", {NaN, 1, 2, NaN, 4, 5, 6, 7}},
        {"[Boost] [ -2 ]", {NaN, NaN, 1, 2, NaN, 4, 5, 6}},
        {"[Boost][-0]", {1, 2, NaN, 4, 5, 6, 7, 8}},
        // The last row at or before the time; nothing before the start, nor across the
        // jump back in time.
        {"[Engine Speed]@-0.1s", {NaN, 1000, 2000, 3000, 4000, NaN, 1000, 1500}},
        {"[Engine Speed] @ -150ms", {NaN, NaN, 1000, 2000, 3000, NaN, NaN, 1000}},
        {"[Engine Speed]@-1s", {NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN}},
        // Not finite is no value.
        {"1 / ([Engine Speed] - 1000)",
         {NaN, 0.001, 0.0005, 1.0 / 3000, 0.00025, NaN, 0.002, 0.001}},
        {"sqrt([Engine Speed] - 2000)",
         {NaN, 0, std::sqrt(1000.0), std::sqrt(2000.0), std::sqrt(3000.0), NaN, NaN, 0}},
    };
    const TLogData data = Fixture();
    for (const auto& c : cases) {
        TLogFormula f;
        ASSERT_TRUE(f.Compile(QString::fromUtf8(c.Text), data))
            << c.Text << ": " << f.Error().toStdString();
        ExpectValues(f.Evaluate(data), c.Want, c.Text);
    }
}

TEST(LogMath, ErrorsSayWhatIsWrongAndWhere)
{
    TLogData data = Fixture();
    data.ParamNames << "Boost (bar)";
    data.ParamValues.push_back(std::vector<double>(8, 1.0));
    const struct {
        const char* Text;
        const char* Error;
        bool NeedsColumn;
    } cases[] = {
        {"[Boost (kPa)] * 2", "needs the column \"Boost (kPa)\"", true},
        {"[Boost] * 2", "\"Boost\" could be any of: Boost (psi), Boost (bar)", true},
        {"[Boost (psi)][1]", "An earlier row is written [-1], at most [-1000000] at position 14",
         false},
        {"[Boost (psi)]@+1s",
         "A time before is written @-0.5s or @-500ms, at most a day at "
         "position 14",
         false},
        {"[Boost (psi)]@-2d", "Unexpected", false},
        // The text's own error before the column it lacks.
        {"[Nope] + ", "Unexpected end of expression at position 10", false},
        {"[Boost (psi)][-1] + ", "Unexpected end of expression at position 21", false},
        {"", "Empty formula", false},
    };
    for (const auto& c : cases) {
        TLogFormula f;
        EXPECT_FALSE(f.Compile(QString::fromUtf8(c.Text), data)) << c.Text;
        EXPECT_TRUE(f.Error().startsWith(QString::fromUtf8(c.Error)))
            << c.Text << ": " << f.Error().toStdString();
        EXPECT_EQ(f.NeedsColumn(), c.NeedsColumn) << c.Text;
        ExpectValues(f.Evaluate(data), std::vector<double>(8, NaN), c.Text);
    }
}

TEST(LogMath, ChannelsBecomeColumnsAndBuildOnEachOther)
{
    TLogData data = Fixture();
    const TMathChannel boostBar{"Boost", "bar", 3, "[Boost (psi)] * 0.0689476"};
    ASSERT_EQ(AddMathChannel(data, boostBar), QString());
    // On the channel just made, rounded to its decimals; its extremes from its values.
    const TMathChannel doubled{"Doubled", "", 1, "[Boost (bar)] * 2 + 0.04"};
    ASSERT_EQ(AddMathChannel(data, doubled), QString());
    ASSERT_EQ(data.ColumnCount(), 6);
    EXPECT_EQ(data.ParamNames[4], "Boost (bar)");
    EXPECT_EQ(data.ParamNames[5], "Doubled");
    ExpectValues(data.ParamValues[4], {0.069, 0.138, NaN, 0.276, 0.345, 0.414, 0.483, 0.552},
                 "bar");
    ExpectValues(data.ParamValues[5], {0.2, 0.3, NaN, 0.6, 0.7, 0.9, 1.0, 1.1}, "doubled");
    EXPECT_DOUBLE_EQ(data.Minimum[5], 0.2);
    EXPECT_DOUBLE_EQ(data.Maximum[5], 1.1);

    // Not offered, with the reason; the log keeps its columns.
    const struct {
        TMathChannel Channel;
        const char* Why;
    } refused[] = {
        {{"Lambda", "", 2, "[AFR (AFR)] / 14.7"}, "needs the column \"AFR (AFR)\""},
        {{"boost", "BAR", 2, "1"}, "the log has a column \"Boost (bar)\" already"},
        {{"", "x", 2, "1"}, "The channel needs a name."},
        {{"A[1]", "", 2, "1"}, "The name and units cannot hold [ ] , or \"."},
        {{"Ok", "", 7, "1"}, "Decimals are 0 to 6."},
    };
    for (const auto& r : refused)
        EXPECT_EQ(AddMathChannel(data, r.Channel), QString::fromUtf8(r.Why));
    EXPECT_EQ(data.ColumnCount(), 6);
    EXPECT_EQ(data.ParamValues.size(), 6u);
    EXPECT_EQ(data.Minimum.size(), 6u);

    // A channel with no value anywhere has no extremes.
    ASSERT_EQ(AddMathChannel(data, {"Never", "", 0, "[Boost (psi)]@-10s"}), QString());
    EXPECT_TRUE(std::isnan(data.Minimum.back()));
    EXPECT_TRUE(std::isnan(data.Maximum.back()));
}

// The channels made again after a change: the log's own columns stay, the old channels go,
// and each channel says why where it cannot be there.
TEST(LogMath, ChannelsAreMadeAgainOverTheLogsOwnColumns)
{
    TLogData data = Fixture();
    ASSERT_EQ(AddMathChannel(data, {"Old", "", 0, "1"}), QString());
    const QStringList notes = SetMathChannels(
        data, 4,
        {{"Boost", "bar", 3, "[Boost (psi)] * 0.0689476"}, {"Lambda", "", 2, "[AFR] / 14.7"}});
    EXPECT_EQ(notes, QStringList({"", "needs the column \"AFR\""}));
    EXPECT_EQ(data.ParamNames,
              QStringList({"Engine Speed (rpm)", "Boost (psi)", "Throttle Opening Angle (%)",
                           "Coolant Temp (C)", "Boost (bar)"}));
    EXPECT_EQ(data.ParamValues.size(), 5u);
    EXPECT_EQ(data.Minimum.size(), 5u);
    EXPECT_EQ(data.Maximum.size(), 5u);
    EXPECT_TRUE(SetMathChannels(data, 4, {}).isEmpty());
    EXPECT_EQ(data.ColumnCount(), 4);
}

TEST(LogMath, FiltersKeepRowsAndPresetsFollowTheColumns)
{
    const TLogData data = Fixture();
    std::vector<unsigned char> mask;
    EXPECT_EQ(LogRowMask(data, "[Throttle Opening Angle (%)] > 90 && [Coolant Temp] > 70", mask),
              QString());
    EXPECT_EQ(mask, (std::vector<unsigned char>{0, 0, 1, 1, 0, 0, 0, 1}));
    // No value drops the row.
    EXPECT_EQ(LogRowMask(data, "[Boost] < 100", mask), QString());
    EXPECT_EQ(mask, (std::vector<unsigned char>{1, 1, 0, 1, 1, 1, 1, 1}));
    EXPECT_EQ(LogRowMask(data, "[Boost] <", mask), "Unexpected end of expression at position 10");
    EXPECT_TRUE(mask.empty());

    std::vector<TLogFilterPreset> presets = LogFilterPresets(data);
    ASSERT_EQ(presets.size(), 2u);
    EXPECT_EQ(presets[0].Caption, "Full throttle only");
    EXPECT_EQ(presets[1].Caption, "Steady state (throttle change below 5 %/s)");
    EXPECT_EQ(LogRowMask(data, presets[0].Expression, mask), QString());
    EXPECT_EQ(mask, (std::vector<unsigned char>{0, 1, 1, 1, 0, 0, 0, 1}));

    // Steady: the throttle moved less than 5 % in the last second, on a log a second long.
    TLogData steady;
    steady.ParamNames = {"Accelerator Pedal Angle (%)", "Closed Loop Switch"};
    steady.ParamValues.resize(2);
    for (int r = 0; r < 30; ++r) {
        steady.Times.push_back(r * 100.0);
        steady.ParamValues[0].push_back(r < 15 ? 20 + r * 0.2 : 60);
        steady.ParamValues[1].push_back(r % 2);
    }
    presets = LogFilterPresets(steady);
    ASSERT_EQ(presets.size(), 3u);
    EXPECT_EQ(presets[2].Caption, "Closed loop only");
    EXPECT_EQ(LogRowMask(steady, presets[1].Expression, mask), QString());
    for (int r = 0; r < 30; ++r)
        EXPECT_EQ(mask[size_t(r)], (r >= 10 && r < 15) || r >= 25) << r;
    EXPECT_EQ(LogRowMask(steady, presets[2].Expression, mask), QString());
    EXPECT_EQ(mask[0], 0);
    EXPECT_EQ(mask[1], 1);

    // An OBD fuel system status is 2 in closed loop; a throttle in volts is no throttle.
    TLogData obd;
    obd.ParamNames = {"Throttle Sensor Voltage (V)", "Fuel System #1 Status"};
    obd.ParamValues.resize(2);
    presets = LogFilterPresets(obd);
    ASSERT_EQ(presets.size(), 1u);
    EXPECT_EQ(presets[0].Expression, "[Fuel System #1 Status] == 2");
}

} // namespace
