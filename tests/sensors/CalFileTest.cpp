/*
 * Tests the calibration-point helpers and the calibration file reader and writer. AddCalPoint
 * keeps a point list ascending by volts and refuses a second point at a voltage already present.
 * WriteCalFile output must read back equal through ReadCalFile. ReadCalFile sorts the points it
 * reads and rejects malformed input with an error that starts with the offending line number. The
 * Volts helper reduces a point list to its voltages so that order can be checked in one
 * expectation.
 */
#include "CalFile.h"

#include <gtest/gtest.h>

namespace {

std::vector<float> Volts(const std::vector<TConvPoint>& points)
{
    std::vector<float> v;
    for (const TConvPoint& p : points)
        v.push_back(p.Volts);
    return v;
}

TEST(CalPoints, AddedPointsStayAscendingAndEqualVoltsAreRefused)
{
    std::vector<TConvPoint> points;
    // The return is the index where the point landed: 3 V goes in at 0, 1 V goes before it at 0, 2
    // V lands between them at 1, and -1 means refused.
    EXPECT_EQ(AddCalPoint(points, 3, 30), 0);
    EXPECT_EQ(AddCalPoint(points, 1, 10), 0);
    EXPECT_EQ(AddCalPoint(points, 2, 20), 1);
    EXPECT_EQ(Volts(points), (std::vector<float>{1, 2, 3}));
    // The settings keep points by their volts: a second point there would be lost at exit,
    // so it is refused here as import refuses it.
    EXPECT_EQ(AddCalPoint(points, 2, 25), -1);
    EXPECT_EQ(AddCalPoint(points, 3, 35), -1);
    EXPECT_EQ(Volts(points), (std::vector<float>{1, 2, 3}));
    // The refused point at 2 V with value 25 left the first value, 20, in place rather than
    // replacing it.
    EXPECT_EQ(points[1].Value, 20);
    EXPECT_EQ(AddCalPoint(points, 0.5f, 5), 0);
    EXPECT_EQ(SecondPointText(2), "a second point at 2 V");
}

TEST(CalFile, ExportReadsBackEqual)
{
    // The name holds a comma and the units a byte above ASCII, and the header is expected to be
    // name, comma, units, then CR LF. The values include a repeating third and a large magnitude,
    // so exact equality on readback shows no float precision is lost in the text.
    TCalFile f{QStringLiteral("Boost, left bank"),
               QStringLiteral("\xb0"
                              "C"),
               {{0.1f, -40.25f}, {1.0f / 3, 12.345678f}, {4.99f, 1e6f}}};
    const QByteArray bytes = WriteCalFile(f);
    EXPECT_TRUE(bytes.startsWith("Boost, left bank,\xb0"
                                 "C\r\n"));
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    const TCalReadResult r = ReadCalFile(bytes);
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    EXPECT_EQ(r.File.Name, f.Name);
    EXPECT_EQ(r.File.Units, f.Units);
    ASSERT_EQ(r.File.Points.size(), f.Points.size());
    for (size_t i = 0; i < f.Points.size(); ++i) {
        EXPECT_EQ(r.File.Points[i].Volts, f.Points[i].Volts);
        EXPECT_EQ(r.File.Points[i].Value, f.Points[i].Value);
    }
}

TEST(CalFile, ImportSortsAndRefusesBadLinesWithTheirNumber)
{
    // Bare LF endings and a trailing blank line are accepted here, while a blank line between
    // points is refused below. The header text after the comma becomes the units.
    const TCalReadResult sorted = ReadCalFile("AFR,:1\n3,30\n1,10\n2,20\n\n");
    ASSERT_TRUE(sorted.Ok);
    EXPECT_EQ(Volts(sorted.File.Points), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(sorted.File.Units, ":1");

    struct Bad {
        QByteArray Bytes;
        const char* Line;
    };
    const Bad bad[] = {
        {"", "Line 1:"},
        {"n,u\r\n1,2\r\nx,3\r\n", "Line 3:"},
        {"n,u\r\n1;2\r\n", "Line 2:"},
        {"n,u\r\n1,2,3\r\n", "Line 2:"},
        {"n,u\r\n1,nan\r\n", "Line 2:"},
        {"n,u\r\n1,1e39\r\n", "Line 2:"},
        {"n,u\r\n1,2\r\n\r\n3,4\r\n", "Line 3:"},
        {"n,u\r\n2,1\r\n1,1\r\n2.0,5\r\n", "Line 4:"}, // same volts as line 2
        {"n,u\r\n", "Line 1:"},                         // no point: no calibration
        {"n,u\r\n1,2\r\n", "Line 2:"},                  // one point neither
    };
    for (const Bad& b : bad) {
        const TCalReadResult r = ReadCalFile(b.Bytes);
        EXPECT_FALSE(r.Ok) << b.Bytes.toStdString();
        EXPECT_TRUE(r.Error.startsWith(QLatin1String(b.Line))) << r.Error.toStdString();
        // A failed read must also return no points, so a caller never picks up part of a
        // calibration.
        EXPECT_TRUE(r.File.Points.empty());
    }
}

} // namespace
