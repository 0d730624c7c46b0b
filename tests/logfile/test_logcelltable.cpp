#include "LogCellTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

TLogData Columns(const std::vector<std::vector<double>>& rows)
{
    TLogData d;
    d.ParamNames = {"Engine Speed (rpm)", "Load (g/rev)", "A/F Correction (%)"};
    d.ParamValues.assign(3, {});
    for (size_t r = 0; r < rows.size(); ++r) {
        d.Times.push_back(double(r) * 50);
        for (size_t c = 0; c < 3; ++c)
            d.ParamValues[c].push_back(rows[r][c]);
    }
    return d;
}

// Engine speed at 1000, 2000, 3000 against load at 0 and 1.
TLogData Drive()
{
    return Columns({
        {1000, 0, 10},   // on both breakpoints
        {1100, 0.2, 12}, //
        {900, -1, 14},   // beyond the low ends: the edge cell
        {1499, 0.49, 16},
        {1500, 0.5, 20}, // midway on both: the upper breakpoints
        {2000, 1, 22},
        {2400, 1.4, 24}, // beyond the top of load
        {3000, 0, 5},    // two rows only: under the hits
        {3100, 0, 7},
        {NaN, 0, 1}, // no value in X, Y or Z: left out
        {1000, NaN, 1},
        {1000, 0, NaN},
    });
}

TCellTableOptions Options(TCellStatistic statistic, double hits = 3)
{
    TCellTableOptions o;
    o.XColumn = 0;
    o.YColumn = 1;
    o.ZColumn = 2;
    o.XBreaks = {1000, 2000, 3000};
    o.YBreaks = {0, 1};
    o.Statistic = statistic;
    o.MinimumHits = hits;
    return o;
}

TEST(LogCellTable, EachStatisticToTheNearestBreakpoints)
{
    const TLogData d = Drive();
    const struct {
        TCellStatistic Statistic;
        double Low, High; // cell (1000, 0) and cell (2000, 1)
    } cases[] = {
        {TCellStatistic::Mean, 13, 22},
        {TCellStatistic::Minimum, 10, 20},
        {TCellStatistic::Maximum, 16, 24},
        {TCellStatistic::Count, 4, 3},
        {TCellStatistic::StandardDeviation, std::sqrt(5.0), std::sqrt(8.0 / 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(CellStatisticNames()[int(c.Statistic)].toStdString());
        const TLogCellTable t = MakeLogCellTable(d, Options(c.Statistic));
        ASSERT_EQ(t.Width(), 3);
        ASSERT_EQ(t.Height(), 2);
        EXPECT_NEAR(t.At(0, 0).Value, c.Low, 1e-12);
        EXPECT_NEAR(t.At(1, 1).Value, c.High, 1e-12);
        for (auto [x, y] : {std::pair(1, 0), {2, 0}, {0, 1}, {2, 1}})
            EXPECT_TRUE(std::isnan(t.At(x, y).Value)) << x << "," << y;
    }
    // Under the hits a cell is blank but still knows what reached it.
    const TLogCellTable t = MakeLogCellTable(d, Options(TCellStatistic::Mean));
    EXPECT_EQ(t.At(2, 0).Hits, 2);
    EXPECT_EQ(t.At(2, 0).Low, 5);
    EXPECT_EQ(t.At(2, 0).High, 7);
    EXPECT_EQ(t.At(0, 0).Low, 10);
    EXPECT_EQ(t.At(0, 0).High, 16);
    EXPECT_EQ(t.At(0, 1).Hits, 0);
    EXPECT_TRUE(std::isnan(t.At(0, 1).Low));
    // Two rows are enough when asked; the default asks for five.
    EXPECT_EQ(MakeLogCellTable(d, Options(TCellStatistic::Mean, 2)).At(2, 0).Value, 6);
    TCellTableOptions byDefault = Options(TCellStatistic::Count);
    byDefault.MinimumHits = TCellTableOptions().MinimumHits;
    EXPECT_TRUE(std::isnan(MakeLogCellTable(d, byDefault).At(0, 0).Value));
    EXPECT_EQ(LogCellRows(d, Options(TCellStatistic::Mean), 0, 0), (std::vector<int>{0, 1, 2, 3}));
}

TEST(LogCellTable, WeightedOverTheFourCellsAround)
{
    const TLogData d = Columns({
        {0, 0, 2},   // on a corner: all of it there
        {5, 0, 4},   // half to each cell along X
        {2.5, 5, 8}, // 0.375, 0.125, 0.375, 0.125
        {10, 10, 1}, // the far corner
        {20, 20, 3}, // beyond both ends: the far corner too
    });
    TCellTableOptions o;
    o.XColumn = 0, o.YColumn = 1, o.ZColumn = 2;
    o.XBreaks = o.YBreaks = {0, 10};
    o.Weighted = true;
    o.MinimumHits = 0;
    auto at = [&](TCellStatistic s, int x, int y) {
        o.Statistic = s;
        return MakeLogCellTable(d, o).At(x, y).Value;
    };
    EXPECT_DOUBLE_EQ(at(TCellStatistic::Count, 0, 0), 1.875);
    EXPECT_DOUBLE_EQ(at(TCellStatistic::Mean, 0, 0), (2 + 0.5 * 4 + 0.375 * 8) / 1.875);
    const double mean = 7 / 1.875;
    const double spread = (1 * (2 - mean) * (2 - mean) + 0.5 * (4 - mean) * (4 - mean) +
                           0.375 * (8 - mean) * (8 - mean)) /
                          1.875;
    EXPECT_NEAR(at(TCellStatistic::StandardDeviation, 0, 0), std::sqrt(spread), 1e-12);
    // The extremes are of the rows with any weight there.
    EXPECT_EQ(at(TCellStatistic::Minimum, 0, 0), 2);
    EXPECT_EQ(at(TCellStatistic::Maximum, 0, 0), 8);
    EXPECT_DOUBLE_EQ(at(TCellStatistic::Count, 1, 0), 0.625);
    EXPECT_DOUBLE_EQ(at(TCellStatistic::Count, 0, 1), 0.375);
    EXPECT_DOUBLE_EQ(at(TCellStatistic::Mean, 1, 1), (0.125 * 8 + 1 + 3) / 2.125);
    // The hits count the weights.
    o.MinimumHits = 1;
    EXPECT_TRUE(std::isnan(at(TCellStatistic::Count, 1, 0)));
    EXPECT_DOUBLE_EQ(at(TCellStatistic::Count, 1, 1), 2.125);
    EXPECT_EQ(LogCellRows(d, o, 0, 0), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(LogCellRows(d, o, 1, 1), (std::vector<int>{2, 3, 4}));
}

TEST(LogCellTable, TheMaskLeavesRowsOut)
{
    const TLogData d = Drive();
    TCellTableOptions o = Options(TCellStatistic::Mean, 1);
    const std::vector<unsigned char> mask = {1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    o.RowMask = &mask;
    const TLogCellTable t = MakeLogCellTable(d, o);
    EXPECT_EQ(t.At(0, 0).Value, 13); // 10 and 16
    EXPECT_EQ(t.At(0, 0).Hits, 2);
    EXPECT_EQ(t.At(1, 1).Value, 22);
    EXPECT_EQ(LogCellRows(d, o, 0, 0), (std::vector<int>{0, 3}));
}

TEST(LogCellTable, KnockCountsTheRowsWhereTimingWasPulled)
{
    const struct {
        const char* Name;
        QStringList Names;
        int Column;
    } columns[] = {
        {"none", {"Engine Speed (rpm)", "Knock Signal 1"}, -1},
        {"ours", {"Engine Speed (rpm)", "Knock Correction (degrees)"}, 1},
        {"feedback first",
         {"Fine Learning Knock Correction*", "Feedback Knock Correction (degrees)"},
         1},
        {"short names", {"RPM", "flkc", "FBKC"}, 2},
        {"a sum", {"RPM", "Knock Sum"}, 1},
    };
    for (const auto& c : columns)
        EXPECT_EQ(FindKnockColumn(c.Names), c.Column) << c.Name;

    TLogData d = Drive();
    d.ParamNames << "Knock Correction (degrees)";
    d.ParamValues.push_back({-1.4, -2.8, 0, -1.4, NaN, -1.4, 0, -0.4, 0, -1, -1, -1});
    const TKnockEvents e = FindKnockEvents(d, 3);
    EXPECT_EQ(e.Rows, (std::vector<unsigned char>{1, 1, 0, 1, 0, 1, 0, 1, 0, 1, 1, 1}));
    // A row without a value does not end a run.
    EXPECT_EQ(e.Starts, (std::vector<int>{0, 3, 7, 9}));
    EXPECT_TRUE(FindKnockEvents(d, 4).Starts.empty());

    TCellTableOptions o = Options(TCellStatistic::KnockCount);
    o.KnockRows = &e.Rows;
    const TLogCellTable t = MakeLogCellTable(d, o);
    EXPECT_EQ(t.At(0, 0).Value, 3); // rows 0, 1 and 3 of four
    EXPECT_EQ(t.At(1, 1).Value, 1); // row 5; row 4's knock has no value
    EXPECT_TRUE(std::isnan(t.At(2, 0).Value));
}

TEST(LogCellTable, BreakpointsTypedOrPasted)
{
    const struct {
        const char* Text;
        std::vector<double> Values;
    } good[] = {
        {"800, 1600, 2400", {800, 1600, 2400}},
        {"800\t1600\t2400\t", {800, 1600, 2400}}, // a ROM editor's row
        {"0.5\r\n1.25\r\n2\r\n", {0.5, 1.25, 2}}, // its column
        {"  -10 ; 0 5e1 ", {-10, 0, 50}},
        {"7", {7}},
    };
    for (const auto& c : good) {
        const TBreakpoints b = ParseBreakpoints(QString::fromLatin1(c.Text));
        EXPECT_EQ(b.Values, c.Values) << c.Text;
        EXPECT_TRUE(b.Error.isEmpty()) << c.Text;
    }
    const struct {
        QString Text;
        const char* Error;
    } bad[] = {
        {"", "No breakpoints: type numbers with blanks or commas between them."},
        {" \t\n", "No breakpoints: type numbers with blanks or commas between them."},
        {"800 1600 x2400", "'x2400' is not a number."},
        {"800 1600 nan", "'nan' is not a number."},
        {"800 1600 1600 2400", "1600 is given twice."},
        {"800 2400 1600", "The breakpoints must rise: 1600 comes after 2400."},
        {"1 " + QString("2 ").repeated(300), "At most 256 breakpoints, not 301."},
    };
    for (const auto& c : bad) {
        const TBreakpoints b = ParseBreakpoints(c.Text);
        EXPECT_EQ(b.Error, QString::fromLatin1(c.Error)) << c.Text.toStdString();
        EXPECT_TRUE(b.Values.empty());
    }

    EXPECT_EQ(EvenBreakpoints(0, 7000, 8).Values,
              (std::vector<double>{0, 1000, 2000, 3000, 4000, 5000, 6000, 7000}));
    EXPECT_EQ(EvenBreakpoints(0, 1, 11).Values[3], 0.3);
    EXPECT_EQ(EvenBreakpoints(0, 1, 1).Error, "Between 2 and 256 breakpoints.");
    EXPECT_EQ(EvenBreakpoints(5, 5, 4).Error, "The first breakpoint must be below the last.");
    // Too close for 12 digits: kept exact.
    const std::vector<double> close = EvenBreakpoints(1, 1 + 1e-13, 3).Values;
    ASSERT_EQ(close.size(), 3u);
    EXPECT_TRUE(1 < close[1] && close[1] < close[2]);
    EXPECT_EQ(EvenBreakpoints(1, std::nextafter(1.0, 2.0), 3).Error,
              "The range is too narrow for 3 breakpoints.");
    EXPECT_EQ(EvenBreakpoints(-1e308, 1e308, 3).Values, (std::vector<double>{-1e308, 0, 1e308}));
    EXPECT_EQ(BreakpointsText({800, 1600.5}), "800, 1600.5");
}

TEST(LogCellTable, DifferenceAndTextForARomEditor)
{
    const TLogData d = Drive();
    const TLogCellTable mine = MakeLogCellTable(d, Options(TCellStatistic::Mean, 2));
    TLogData other = Drive();
    for (double& z : other.ParamValues[2])
        z -= 0.5;
    other.ParamValues[2][7] = NaN; // its cell (3000, 0) under the hits
    const TLogCellTable theirs = MakeLogCellTable(other, Options(TCellStatistic::Mean, 2));
    const TLogCellTable diff = LogCellTableDifference(mine, theirs);
    EXPECT_EQ(diff.At(0, 0).Value, 0.5);
    EXPECT_EQ(diff.At(1, 1).Value, 0.5);
    EXPECT_TRUE(std::isnan(diff.At(2, 0).Value));
    EXPECT_TRUE(std::isnan(diff.At(0, 1).Value));
    TCellTableOptions otherAxis = Options(TCellStatistic::Mean);
    otherAxis.YBreaks = {0, 2};
    EXPECT_TRUE(LogCellTableDifference(mine, MakeLogCellTable(d, otherAxis)).Cells.empty());

    TCellTableOptions sd = Options(TCellStatistic::StandardDeviation, 2);
    EXPECT_EQ(LogCellTableText(MakeLogCellTable(d, sd), '\t', 2), "\t1000\t2000\t3000\n"
                                                                  "0\t2.24\t\t1\n"
                                                                  "1\t\t1.63\t\n");
    EXPECT_EQ(LogCellTableText(mine, ',', 2, "\r\n"), ",1000,2000,3000\r\n"
                                                      "0,13,,6\r\n"
                                                      "1,,22,\r\n");
}

} // namespace
