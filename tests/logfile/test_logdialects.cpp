// Other loggers' files, each shape in a small sample written for it (dialects/): their
// columns, times and values; the same read in chunks of any size; and the reasons given
// for a file that is still refused.
#include "LogReader.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QTime>

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

const double Gap = std::numeric_limits<double>::quiet_NaN();

QByteArray Sample(const char* name)
{
    QFile f(QStringLiteral(QUILLON_LOG_SAMPLES "/") + QLatin1String(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

double Clock(int h, int m, int s, int ms)
{
    return double(QDateTime(QDate(2026, 12, 13), QTime(h, m, s, ms)).toMSecsSinceEpoch());
}

bool Same(const std::vector<double>& a, const std::vector<double>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](double x, double y) {
        return std::abs(x - y) < 1e-9 * std::max(1.0, std::abs(y)) ||
               (std::isnan(x) && std::isnan(y));
    });
}

struct TSample {
    const char* File;
    QStringList Captions;
    std::vector<double> Times;
    std::vector<std::vector<double>> Values;
    QStringList Notes;
};

std::vector<TSample> Samples()
{
    const QStringList obd{"Engine RPM(rpm)", "Vehicle speed(km/h)",
                          "Intake air temperature(\u00B0C)"};
    const std::vector<std::vector<double>> obdValues{{812, 1450, 2210}, {0, 4, 11}, {31, 31, 32}};
    return {
        // UTF-16 with a byte-order mark, two lines before the header, ", " between fields.
        {"obd-app-utf16le.csv", obd, {0, 250, 500}, obdValues, {}},
        {"obd-app-utf16be.csv", obd, {0, 250, 500}, obdValues, {}},
        // "TIME" in seconds (its times have decimals), UTF-8 with a mark, a word for a gap.
        {"time-caps-utf8.csv",
         {"Engine Speed", "Boost (psi)", "Gear"},
         {0, 50, 100, 150, 200, 250},
         {{850, 870, 910, 1020, 1200, 1390},
          {-10.5, -10.4, -10.1, -9.5, -8, -6.5},
          {Gap, 1, 1, 1, 1, 2}},
         {}},
        // Quoted lines first, tabs, a units line (the time's "s"), a marker among the rows.
        {"megalogviewer.msl",
         {"SecL (sec)", "RPM", "MAP (kPa)", "AFR"},
         {0, 40, 80},
         {{0, 0, 0}, {812, 815, 820}, {35.2, 35.1, 35.3}, {14.7, 14.69, 14.71}},
         {}},
        // Clock times with a date in a "Device Time" column; "-" for a value not known.
        {"torque.csv",
         {"Longitude", "Latitude", "Engine RPM(rpm)", "Speed (OBD)(km/h)"},
         {Clock(14, 15, 46, 20), Clock(14, 15, 46, 520), Clock(14, 15, 47, 20)},
         {{7.4474, Gap, 7.4475}, {46.948, Gap, 46.9481}, {812, 905, 1210}, {0, 2, 5}},
         {"not shown: GPS Time"}},
        // Each row holds the channels sampled then; short rows, decimal commas, seconds.
        {"per-channel-rate.csv",
         {"RPM", "MAP", "IAT", "AFR", "Knock"},
         {0, 10, 20, 25, 30, 40, 50, 60},
         {{850, Gap, Gap, 860, Gap, Gap, 870, Gap},
          {Gap, 35.2, Gap, Gap, 35.4, Gap, Gap, 35.9},
          {Gap, Gap, Gap, Gap, Gap, 28, Gap, Gap},
          {Gap, Gap, 14.7, Gap, Gap, Gap, 14.6, Gap},
          {Gap, Gap, Gap, Gap, 0, Gap, Gap, Gap}},
         {}},
        // No header line: the channels declared first, then clock times of the named date.
        {"declared-channels.txt",
         {"Engine Speed (rpm)", "Boost"},
         {Clock(14, 15, 46, 20), Clock(14, 15, 46, 120), Clock(14, 15, 46, 220)},
         {{850, 900, 960}, {-10.2, -9.8, -9.1}},
         {}},
    };
}

void Check(const TSample& s, const TLogReadResult& r)
{
    SCOPED_TRACE(s.File);
    ASSERT_TRUE(r.Usable);
    QStringList notes;
    for (const TLogMessage& m : r.Messages) {
        EXPECT_EQ(m.Kind, TLogMessageKind::Note) << m.Text.toStdString();
        notes << m.Text;
    }
    EXPECT_EQ(notes, s.Notes);
    EXPECT_EQ(r.Data.ParamNames, s.Captions);
    EXPECT_TRUE(Same(r.Data.Times, s.Times));
    ASSERT_EQ(r.Data.ParamValues.size(), s.Values.size());
    for (size_t c = 0; c < s.Values.size(); ++c)
        EXPECT_TRUE(Same(r.Data.ParamValues[c], s.Values[c])) << "column " << c;
    EXPECT_EQ(std::isnan(r.Data.ClockStart), s.Times.front() < 1e9);
}

} // namespace

TEST(LogDialects, EachSampleReadsWholeInChunksOfAnySize)
{
    for (const TSample& s : Samples()) {
        const QByteArray bytes = Sample(s.File);
        Check(s, ReadLog(bytes));
        for (int size : {1, 2, 3, 7}) {
            SCOPED_TRACE(size);
            TLogReader reader;
            for (qsizetype pos = 0; pos < bytes.size(); pos += size)
                reader.Feed(QByteArrayView(bytes).sliced(
                    pos, std::min<qsizetype>(size, bytes.size() - pos)));
            Check(s, reader.Finish());
        }
    }
}

// The time column's name in any case and spacing, and the unit it says or its values show.
TEST(LogDialects, TimeColumnNames)
{
    const struct {
        const char* Header;
        const char* Rows;
        std::vector<double> Times;
    } cases[] = {
        {"time,A", "0,1\n1,2\n", {0, 1}},
        {"TIME,A", "0,1\n0.5,2\n", {0, 500}},
        {"Time(s),A", "0,1\n1,2\n", {0, 1000}},
        {"Time (sec),A", "0,1\n1,2\n", {0, 1000}},
        {"Time (msec),A", "0,1\n1,2\n", {0, 1}},
        {"time [ms],A", "0,1\n1,2\n", {0, 1}},
        {"Seconds,A", "0,1\n1,2\n", {0, 1000}},
        {"Offset,A", "0,1\n0.25,2\n", {0, 250}},
        {"OFFSET (S),A", "0,1\n1,2\n", {0, 1000}},
        {"\"Time\";\"A\"", "0;1\n0,5;2\n", {0, 500}},
        {"Time\tA", "14:15:46.020\t1\n14:15:46.520\t2\n", {51346020, 51346520}},
        // Times of day run on past midnight.
        {"Time,A", "23:59:59.500,1\n00:00:00.250,2\n", {86399500, 86400250}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Header);
        const TLogReadResult r = ReadLog(QByteArray(c.Header) + "\n" + c.Rows);
        ASSERT_TRUE(r.Usable);
        EXPECT_EQ(r.Data.ParamNames, QStringList{"A"});
        EXPECT_EQ(r.Data.Times, c.Times);
        EXPECT_EQ(r.Data.ParamValues[0], (std::vector<double>{1, 2}));
    }
}

// A file still refused says why, after the sentence the program has always shown.
TEST(LogDialects, ARefusalSaysWhy)
{
    const QString start = "The file is not in a recognised format and cannot be viewed.\n";
    const struct {
        QByteArray Bytes;
        QString Why;
    } cases[] = {
        {"Date,A,\r\n1, 2, \r\n",
         "no column of times: the first line's fields are \"Date\", \"A\""},
        {"", "the file is empty"},
        {"\r\n  \r\n", "the file is empty"},
        {"Trip export\nTime(s), A, B, C, D\n0.0, 1, 2\n0.1, 1, 2\n",
         "line 3 has 3 fields, the header 5"},
        {"%DataLog%\nDataLogVersion : 1.00\n14:15:46.020 1 2\n",
         "no channel is declared before the first row, line 3"},
        {"%DataLog%\nDataLogVersion : 1.00\n", "the %DataLog% header declares no channel"},
        {"a;b;c;d;e;f;g;h;i;j\n1;2\n", "no column of times: the first line's fields are \"a\", "
                                       "\"b\", \"c\", \"d\", \"e\", \"f\", "
                                       "\"g\", \"h\", ..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Why.toStdString());
        const TLogReadResult r = ReadLog(c.Bytes);
        EXPECT_FALSE(r.Usable);
        ASSERT_EQ(r.Messages.size(), 1u);
        EXPECT_EQ(r.Messages[0].Kind, TLogMessageKind::Error);
        EXPECT_EQ(r.Messages[0].Text, start + c.Why);
    }
    // A first line too long to be a log's says so.
    TLogReader reader;
    reader.SetMaxLineLength(100);
    reader.Feed(QByteArray(300, 'x'));
    const TLogReadResult r = reader.Finish();
    ASSERT_EQ(r.Messages.size(), 1u);
    EXPECT_EQ(r.Messages[0].Text, start + "line 1 is longer than 100 characters");
}
