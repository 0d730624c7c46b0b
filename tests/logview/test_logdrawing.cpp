// What the time graphs draw, probed on pictures: keys far from zero, a spike among many
// samples in one pixel column, a gap where no value was logged, no caption before a click,
// and tick labels that tell their ticks apart.
#include "LogPlot.h"
#include "LogSeries.h"
#include "LogTicker.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

const QColor Line(Qt::yellow);

// One chart as the viewer builds it, black with a yellow line, drawn into a picture.
class LogDrawing : public ::testing::Test {
  protected:
    LogDrawing()
    {
        Plot.resize(600, 120);
        Plot.setBackground(Qt::black);
        Plot.axisRect()->setBackground(Qt::black);
        Plot.axisRect()->setAutoMargins(QCP::msNone);
        Plot.axisRect()->setMargins(QMargins(64, 16, 12, 20));
        for (QCPAxis* axis : {Plot.xAxis, Plot.yAxis}) {
            axis->setBasePen(Qt::NoPen);
            axis->setTickPen(Qt::NoPen);
            axis->setSubTickPen(Qt::NoPen);
            axis->setTickLabels(false);
            axis->grid()->setVisible(false);
        }
        Series = new TLogSeries(Plot.xAxis, Plot.yAxis);
        Series->setPen(QPen(Line));
    }
    void Draw(const std::vector<double>& keys, const std::vector<double>& values)
    {
        Keys = keys;
        Values = values;
        Series->SetData(Keys.data(), Values.data(), 0, int(Keys.size()), true);
        Image = Plot.toPixmap(600, 120).toImage();
    }
    // Pixel columns of the chart's area holding at least one pixel of the line.
    int ColumnsWithLine(int fromX, int toX) const
    {
        int n = 0;
        for (int x = fromX; x < toX; ++x)
            n += RowsWithLine(x) > 0;
        return n;
    }
    int RowsWithLine(int x) const
    {
        int n = 0;
        for (int y = 0; y < Image.height(); ++y)
            n += Image.pixelColor(x, y) == Line;
        return n;
    }
    int TopmostLine(int x) const
    {
        for (int y = 0; y < Image.height(); ++y)
            if (Image.pixelColor(x, y) == Line) return y;
        return -1;
    }
    QRect Area() const { return Plot.axisRect()->rect(); }

    TLogPlot Plot;
    TLogSeries* Series;
    std::vector<double> Keys, Values;
    QImage Image;
};

} // namespace

// Milliseconds since 1970 (about 1.7e12) and a one-millisecond window of a long log: the
// line runs across the whole chart.
TEST_F(LogDrawing, KeysFarFromZeroAndDeepZoomsDrawTheLine)
{
    for (double origin : {1733900000000.0, 3600000.0}) {
        SCOPED_TRACE(origin);
        const double step = origin > 1e9 ? 50 : 0.01;
        std::vector<double> keys, values;
        for (int r = 0; r < 100; ++r) {
            keys.push_back(origin + r * step);
            values.push_back(std::sin(r / 10.0));
        }
        Plot.xAxis->setRange(keys.front(), keys.back());
        Plot.yAxis->setRange(-1.2, 1.2);
        Draw(keys, values);
        const QRect area = Area();
        EXPECT_GT(ColumnsWithLine(area.left() + 1, area.right()), area.width() * 9 / 10);
    }
}

// 10,000 samples over 500 pixel columns: the one sample at 100 still reaches the top, and
// the line breaks where no value was logged.
TEST_F(LogDrawing, ASpikeOfOneSampleIsKeptAndAGapBreaksTheLine)
{
    std::vector<double> keys, values;
    for (int r = 0; r < 10000; ++r) {
        keys.push_back(r);
        values.push_back(r == 3001 ? 100 : (r >= 6000 && r < 7000 ? NAN : 0));
    }
    Plot.xAxis->setRange(0, 9999);
    Plot.yAxis->setRange(-10, 110);
    Draw(keys, values);
    const double spikeX = Plot.xAxis->coordToPixel(3001);
    int top = Image.height();
    for (int x = int(spikeX) - 1; x <= int(spikeX) + 1; ++x)
        if (TopmostLine(x) >= 0) top = std::min(top, TopmostLine(x));
    EXPECT_LE(std::abs(top - Plot.yAxis->coordToPixel(100)), 1.0);
    // No line within the gap, a line on both sides of it.
    const int gapFrom = int(Plot.xAxis->coordToPixel(6000)) + 2,
              gapTo = int(Plot.xAxis->coordToPixel(6999)) - 1;
    EXPECT_EQ(ColumnsWithLine(gapFrom, gapTo), 0);
    EXPECT_GT(RowsWithLine(gapFrom - 5), 0);
    EXPECT_GT(RowsWithLine(gapTo + 5), 0);
}

// A row the log jumps to (a break) ends its pixel column, so no line joins the values either
// side of it, where a step without a break is drawn as a line up the column.
TEST_F(LogDrawing, ABreakEndsItsPixelColumn)
{
    std::vector<double> keys, values;
    for (int r = 0; r < 10000; ++r) {
        keys.push_back(r);
        values.push_back(r < 8010 ? 0 : 100);
    }
    Plot.xAxis->setRange(0, 9999);
    Plot.yAxis->setRange(-10, 110);
    Draw(keys, values);
    const int x = int(Plot.xAxis->coordToPixel(8010));
    const int middle = int(Plot.yAxis->coordToPixel(50));
    auto lineAtMiddle = [&] {
        for (int dx = -1; dx <= 1; ++dx)
            if (Image.pixelColor(x + dx, middle) == Line) return true;
        return false;
    };
    EXPECT_TRUE(lineAtMiddle()) << "a step is drawn up its column";
    Series->SetBreaks({8010});
    Draw(keys, values);
    EXPECT_FALSE(lineAtMiddle()) << "a break is not";
    EXPECT_GT(RowsWithLine(x - 10), 0);
    EXPECT_GT(RowsWithLine(x + 10), 0);
}

// Until a point is clicked nothing is written at the top of the chart.
TEST_F(LogDrawing, NoCaptionBeforeAClick)
{
    Plot.SetCaptionColour(Qt::white);
    Draw({0, 1}, {0, 1});
    EXPECT_TRUE(Plot.RightCaption().isEmpty());
    EXPECT_TRUE(Plot.LeftCaption().isEmpty());
    for (int y = 0; y < Area().top(); ++y)
        for (int x = 0; x < Image.width(); ++x)
            ASSERT_EQ(Image.pixelColor(x, y), QColor(Qt::black)) << x << "," << y;
    Plot.SetRightCaption("RPM=850, Time=0ms");
    Draw({0, 1}, {0, 1});
    bool written = false;
    for (int y = 0; y < Area().top(); ++y)
        for (int x = 0; x < Image.width(); ++x)
            written = written || Image.pixelColor(x, y) != QColor(Qt::black);
    EXPECT_TRUE(written);
}

TEST(LogTicker, LabelsTellTheirTicksApart)
{
    struct TCase {
        double Step;
        int Decimals;
    } cases[] = {{1000, 0}, {2.5, 1}, {0.25, 2}, {0.001, 3}, {1e-7, 7}};
    for (const TCase& c : cases)
        EXPECT_EQ(TLogTicker::DecimalsFor(c.Step), c.Decimals) << c.Step;
    EXPECT_EQ(TLogTicker::Plain(1733900000000, 0), "1733900000000"); // never "1.7339E+12"
    EXPECT_EQ(TLogTicker::Plain(-0.0001, 2), "0.00");

    // A deep zoom into a long log: every label differs from its neighbour.
    TLogPlot plot;
    plot.resize(600, 100);
    auto ticker = QSharedPointer<TLogTicker>::create();
    plot.xAxis->setTicker(ticker);
    plot.xAxis->setRange(3600000.001, 3600000.009);
    plot.toPixmap(600, 100);
    const QVector<QString> labels = plot.xAxis->tickVectorLabels();
    ASSERT_GE(labels.size(), 3);
    for (int i = 1; i < labels.size(); ++i)
        EXPECT_NE(labels[i], labels[i - 1]);
    EXPECT_TRUE(labels[0].startsWith("3600000.00")) << labels[0].toStdString();

    // Elapsed time as h:mm:ss, tenths or finer as the step needs.
    EXPECT_EQ(TLogTicker::Elapsed(3723500, 1), "1:02:03.5");
    EXPECT_EQ(TLogTicker::Elapsed(59999.96, 1), "0:01:00.0");
    EXPECT_EQ(TLogTicker::Elapsed(-1500, 1), "-0:00:01.5");
    ticker->SetElapsed(true);
    plot.xAxis->setRange(0, 600000);
    plot.toPixmap(600, 100);
    EXPECT_TRUE(plot.xAxis->tickVectorLabels().contains("0:02:00"))
        << plot.xAxis->tickVectorLabels().join(" ").toStdString();
}
