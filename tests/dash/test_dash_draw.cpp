// Drawing, probed on the screen's back buffer: dial ticks, labels, needle, band, markers,
// LED segments, lamp shapes and rotated text; and that a value change draws only the
// moving part over the cached face.
#include "AnalGauge.h"
#include "BarGauge.h"
#include "Colours.h"
#include "DashFile.h"
#include "DashGauge.h"
#include "DashScreen.h"
#include "DigiGauge.h"
#include "RoundGauge.h"
#include "Sounds.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr uint32_t Black = 0x000000;

// A screen of one element on black, with a clock the test steps.
template <class T> struct TOne {
    // The screen owns every element through the unique pointers in Elements; TOne keeps only a raw
    // pointer to its one element, which stays valid as long as Screen does.
    TDashScreen Screen;
    T* Element;
    // Clock value in the same units the peak and trough periods use; tests add to it between value
    // changes so that hold periods can run out.
    uint32_t Time = 100000;
    // Size and colour are set before the element exists, so its first drawing already sees the
    // final screen; the bounds are given last and cover the whole client area.
    explicit TOne(QSize size)
    {
        Screen.SetClientSize(size);
        Screen.SetColor(Black);
        // The lambda captures this, so a copied or moved TOne would leave the clock reading the
        // original object's Time; each test keeps its TOne where it was built.
        Screen.SetClock([this] { return Time; });
        // The element is built with the screen pointer before being handed to Elements, and
        // Element is taken from it before ownership moves.
        auto e = std::make_unique<T>(&Screen);
        Element = e.get();
        Screen.Elements.push_back(std::move(e));
        Element->SetBounds(QRect(QPoint(0, 0), size));
    }
    QColor At(QPoint p) { return Screen.Buffer().pixelColor(p); }
};

// Per-channel absolute difference, so a tolerance of 40 accepts antialiased edges while still
// telling red from blue; alpha is ignored.
bool Close(const QColor& a, const QColor& b, int tol)
{
    return std::abs(a.red() - b.red()) <= tol && std::abs(a.green() - b.green()) <= tol &&
           std::abs(a.blue() - b.blue()) <= tol;
}

// Whether a pixel of about that colour lies within one pixel of p (line ends round to
// the nearest pixel either way).
bool Near(const QImage& img, QPoint p, const QColor& c, int tol = 40)
{
    // Searches the 3 by 3 block around p, so a tick end rounded to the next pixel either way still
    // counts.
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy) {
            const QPoint q = p + QPoint(dx, dy);
            // Points outside the image are skipped, so probes near an edge need no clipping by the
            // caller.
            if (img.rect().contains(q) && Close(img.pixelColor(q), c, tol)) return true;
        }
    return false;
}

// Counts pixels with lightness above 60 inside r, edges included (QRect right and bottom are
// inclusive); pixels off the image are ignored.
int LitPixels(const QImage& img, const QRect& r)
{
    int n = 0;
    for (int x = r.left(); x <= r.right(); ++x)
        for (int y = r.top(); y <= r.bottom(); ++y)
            if (img.rect().contains(x, y) && img.pixelColor(x, y).lightness() > 60) ++n;
    return n;
}

} // namespace

TEST(DashDraw, DefaultDialTicksAndLabels)
{
    // The default dial runs from 0 to 100 over -135 to 135 degrees, centred at (70,70) on a 140 by
    // 140 element.
    TOne<TRoundGauge> one(QSize(140, 140));
    TRoundGauge& g = *one.Element;
    // The labels are made white so that LitPixels can find them on the black screen; the caption
    // is cleared so it cannot light a probe.
    g.TickTextFont.Color = 0xFFFFFF;
    g.SetCaption(QString());
    const QImage img = one.Screen.Buffer();
    // 21 major ticks from -135 to 135 degrees every 13.5, 60 small ticks between them.
    for (int k = 0; k <= 80; ++k) {
        const double a = -135 + k * 270.0 / 80;
        // Majors are probed in red at radius 51 with the default tolerance; the thin small ticks
        // in blue at radius 52.5 are antialiased, hence the wide tolerance of 150.
        if (k % 4 == 0)
            EXPECT_TRUE(Near(img, g.DialPoint(51, a), QColor(255, 0, 0))) << "major " << k / 4;
        else
            EXPECT_TRUE(Near(img, g.DialPoint(52.5, a), QColor(0, 0, 255), 150)) << "small " << k;
    }
    // Nothing between two ticks.
    EXPECT_TRUE(Close(img.pixelColor(g.DialPoint(48, -135 + 6.75)), QColor(0, 0, 0), 100));
    // Labels 0, 10 ... 100 on every second major tick, nothing on the others.
    for (int major = 0; major <= 20; ++major) {
        // Labels sit further out, at radius 65, and a 5 by 5 box around each position is checked
        // for any lit pixel.
        const QPoint c = g.DialPoint(65, -135 + major * 13.5);
        const int lit = LitPixels(img, QRect(c - QPoint(2, 2), QSize(5, 5)));
        if (major % 2 == 0) {
            // Each major step is worth 5 on the 0 to 100 scale, so major 4 reads 20 and major 20
            // reads 100.
            EXPECT_EQ(g.TickLabel(major), QString::number(major * 5));
            EXPECT_GT(lit, 0) << "label " << major;
        } else {
            EXPECT_EQ(lit, 0) << "no label " << major;
        }
    }
}

TEST(DashDraw, BoostDialLabels)
{
    // Built without a screen, because only the label text is needed here and nothing is drawn.
    TRoundGauge g(nullptr);
    g.SetMinVal(-10);
    g.SetMaxVal(20);
    g.SetTextDivide(14.5);
    TRoundGauge::TIntProps v = g.Ints();
    v.TextDPs = 1;
    v.TickCount = 7;
    v.TextInterval = 1;
    g.SetInts(v);
    QStringList labels;
    for (int k = 0; k < 7; ++k)
        labels << g.TickLabel(k);
    // Seven ticks over -10 to 20 give -10, -5, 0 … 20; divided by 14.5 that is -0.69, -0.34, 0,
    // 0.34, 0.69, 1.03, 1.38, rounded to one place.
    EXPECT_EQ(labels.join(' '), QStringLiteral("-0.7 -0.3 0.0 0.3 0.7 1.0 1.4"));
}

TEST(DashDraw, NeedleOfFiftyPointsStraightUpAndErasesItself)
{
    TOne<TRoundGauge> one(QSize(140, 140));
    TRoundGauge& g = *one.Element;
    g.SetCaption(QString());
    g.SetValueAnalogue(50);
    // 50 is halfway along 0 to 100, and halfway along -135 to 135 is 0 degrees, which is straight
    // up.
    EXPECT_EQ(g.ValueAngle(50), 0.0);
    const QImage before = one.Screen.Buffer();
    // The needle tip probe is 22 pixels above the centre (70,70); the probe at 90 degrees confirms
    // that nothing points to the right.
    EXPECT_TRUE(Near(before, QPoint(70, 70 - 22), QColor(255, 255, 255), 10));
    EXPECT_FALSE(Near(before, g.DialPoint(22, 90), QColor(255, 255, 255), 10));

    // A value change draws only the needle: the old one is erased over the face exactly.
    QImage face = before;
    // 100 maps to the end of the sweep, 135 degrees, which is where the second probe looks.
    g.SetValueAnalogue(100);
    // No full repaint is queued: the change is drawn as a partial update over what is already in
    // the buffer.
    EXPECT_FALSE(one.Screen.FullPaintPending());
    const QImage after = one.Screen.Buffer();
    EXPECT_FALSE(Near(after, QPoint(70, 70 - 22), QColor(255, 255, 255), 10));
    EXPECT_TRUE(Near(after, g.DialPoint(22, 135), QColor(255, 255, 255), 10));
    g.SetValueAnalogue(50);
    // Going back to 50 must give the very same buffer, pixel for pixel, so the erase may not leave
    // a trace of the needle that stood at 100.
    EXPECT_EQ(one.Screen.Buffer(), face);
}

TEST(DashDraw, BandColourBetweenReferences)
{
    TOne<TRoundGauge> one(QSize(140, 140));
    TRoundGauge& g = *one.Element;
    // Colour references hold red in the low byte, so $FF2020 is blue-heavy and $2020FF is
    // red-heavy when read back as a QColor.
    g.SetBandColours(QStringLiteral("$FF2020,$FF2020,$2020FF,$2020FF"));
    g.SetBandIndices(QStringLiteral("0,50,90,110"));
    // 70 is halfway from index 50 to index 90, so each byte goes halfway from FF2020 to 2020FF: FF
    // and 20 meet at 0x90, and the middle byte stays 0x20.
    EXPECT_EQ(g.BandColourAt(70), 0x902090u);
    // Values below the first index or above the last one take the end colours, with no
    // extrapolation.
    EXPECT_EQ(g.BandColourAt(-5), 0xFF2020u);
    EXPECT_EQ(g.BandColourAt(500), 0x2020FFu);
    // The band is probed at radius 40, at the angle of value 70, in the blended colour read back
    // with its red in the low byte.
    EXPECT_TRUE(
        Near(one.Screen.Buffer(), g.DialPoint(40, g.ValueAngle(70)), QColor(0x90, 0x20, 0x90), 6));
    // A list shorter than its partner uses the common entries; an empty one gives black.
    g.SetBandIndices(QStringLiteral("0,100"));
    // With only two indices, just the first two colours count, and both are FF2020.
    EXPECT_EQ(g.BandColourAt(50), 0xFF2020u);
    g.SetBandColours(QString());
    EXPECT_EQ(g.BandColourAt(50), 0u);
}

TEST(DashDraw, PeakAndTroughMarkersAfterTheValueFalls)
{
    TOne<TRoundGauge> one(QSize(140, 140));
    TRoundGauge& g = *one.Element;
    g.SetCaption(QString());
    // The existing axle and tick colours are passed back unchanged, so only the needle changes;
    // 0x00FFFF has its red in the low byte and reads back as QColor(255,255,0).
    g.SetColours(g.AxleColour, g.TickColourSmall, g.TickColour, 0x00FFFF); // a yellow needle
    g.SetPeakShow(true);
    g.SetTroughShow(true);
    // Each value is followed by a 100-unit clock step, leaving the peak at 80, the trough at 20
    // and the needle at 50, which is angle 0.
    for (double v : {20.0, 80.0, 50.0}) {
        g.SetValueAnalogue(v);
        one.Time += 100;
    }
    const QImage img = one.Screen.Buffer();
    // All three marks are probed at radius 25: the peak marker in grey 0x80, the trough marker in
    // white, and the yellow needle straight up.
    EXPECT_TRUE(Near(img, g.DialPoint(25, g.ValueAngle(80)), QColor(0x80, 0x80, 0x80), 4));
    EXPECT_TRUE(Near(img, g.DialPoint(25, g.ValueAngle(20)), QColor(255, 255, 255), 4));
    EXPECT_TRUE(Near(img, g.DialPoint(25, 0), QColor(255, 255, 0), 4));

    // Past PeakPeriod the peak follows the value again, and its old marker is erased.
    one.Time += 2001;
    // The clock is now more than 2000 units past the peak of 80, so an equal value of 50 is taken
    // as the new peak.
    g.SetValueAnalogue(50);
    // The trough of 20 is likewise replaced by 50 because an equal value counts; the second check
    // below relies on the same rule.
    EXPECT_EQ(g.PeakValue(), 50);
    EXPECT_FALSE(
        Near(one.Screen.Buffer(), g.DialPoint(25, g.ValueAngle(80)), QColor(0x80, 0x80, 0x80), 4));
    // An equal value still counts: the trough is re-taken once its period is over.
    EXPECT_EQ(g.TroughValue(), 50);
}

TEST(DashDraw, LedSegmentColoursAndThresholds)
{
    // A 516 by 38 element is wider than it is tall, so the bar is laid out horizontally.
    TOne<TLedBarGauge> one(QSize(516, 38));
    TLedBarGauge& bar = *one.Element;
    bar.SetMaxVal(50);
    bar.SetSegCount(51);
    // Both default sets place the middle references at about 62% and 72% of the last index: 31 and
    // 36 of 50 here, and 24 and 28 of 39 after the count changes below.
    EXPECT_EQ(bar.SegmentColourIdxs(),
              QStringLiteral("0,31,36,50")); // the defaults follow the count
    bar.SetSegmentColoursOn(QStringLiteral("$FF2020,$20FF20,$2020FF,$FFFFFF"));
    // Two fifths of the way from reference 1 ($20FF20) to reference 2 ($2020FF).
    EXPECT_EQ(ColorFromRef(bar.SegmentColours()[33].second), QColor(121, 166, 32));
    EXPECT_EQ(bar.SegmentColours()[31].second, 0x20FF20u);
    // Each entry pairs a dark colour (first) with a lit colour (second); 0x004000 is the dark
    // colour of segment 33.
    EXPECT_EQ(bar.SegmentColours()[33].first, 0x004000u);

    bar.SetValueAnalogue(10);
    // With a range of 0 to 50 over 51 segments, segment s has threshold (s+1)×50/51: segment 9
    // gets 9.80 and segment 10 gets 10.78.
    EXPECT_NEAR(bar.Threshold(9), 9.80, 0.01);
    EXPECT_NEAR(bar.Threshold(10), 10.78, 0.01);
    const QImage img = one.Screen.Buffer();
    // At value 10, segments 0 to 9 have thresholds at or below 10 and are lit, while segment 10
    // stays dark.
    for (int s = 0; s <= 10; ++s) {
        const auto [dark, lit] = bar.SegmentColours()[s];
        EXPECT_EQ(ColorToRef(img.pixelColor(bar.SegmentRect(s).center())), s < 10 ? lit : dark)
            << s;
    }
    // Horizontal: left to right, 2 pixels in from the ends.
    EXPECT_EQ(bar.SegmentRect(0).left(), 2);
    // Segment rectangles run left to right, and the last one ends 2 pixels in from the right edge,
    // at 516 − 2 − 1 = 513 because QRect right is inclusive.
    EXPECT_LT(bar.SegmentRect(0).left(), bar.SegmentRect(1).left());
    EXPECT_EQ(bar.SegmentRect(50).right(), 516 - 2 - 1);

    // A file's own lists after SegCount replace the defaults; SegCount after them resets them.
    bar.SetSegmentColourIdxs(QStringLiteral("0,10,20,30"));
    // Setting the count again replaces the index list set just before it, and also the colour list
    // set earlier at 312.
    bar.SetSegCount(40);
    EXPECT_EQ(bar.SegmentColourIdxs(), QStringLiteral("0,24,28,39"));
    // The colours are back at the defaults, not the $FF2020,$20FF20,$2020FF,$FFFFFF list that was
    // set earlier.
    EXPECT_EQ(bar.SegmentColoursOn(), QStringLiteral("$FF2020,$20FF20,$20FF20,$2020FF"));
}

TEST(DashDraw, LedBarModesPeakAndDirection)
{
    // A 30 by 200 element is taller than it is wide, so the bar is vertical.
    TOne<TLedBarGauge> one(QSize(30, 200));
    TLedBarGauge& bar = *one.Element;
    bar.SetSegCount(10);
    EXPECT_GT(bar.SegmentRect(0).top(),
              bar.SegmentRect(9).top()); // a vertical bar fills from the bottom
    // Invert reverses the fill direction, so segment 0 moves to the top.
    bar.SetInvert(true);
    EXPECT_LT(bar.SegmentRect(0).top(), bar.SegmentRect(9).top());
    bar.SetInvert(false);

    bar.SetPeakShow(true);
    // The peak is taken at 75 and then the value drops to 25; the default range 0 to 100 over 10
    // segments gives thresholds 10, 20 … 100.
    bar.SetValueAnalogue(75);
    bar.SetValueAnalogue(25);
    EXPECT_EQ(bar.PeakSegment(), 6); // thresholds 10, 20 ... 100: the highest not above 75
    const auto lit = [&](int s) {
        return ColorToRef(one.Screen.Buffer().pixelColor(bar.SegmentRect(s).center())) ==
               bar.SegmentColours()[s].second;
    };
    // At 25, segments 0 and 1 (thresholds 10 and 20) are lit and segment 2 (threshold 30) is dark,
    // but segment 6 stays lit as the peak.
    EXPECT_TRUE(lit(1));
    EXPECT_FALSE(lit(2));
    EXPECT_TRUE(lit(6));
    // In single-segment mode at 45 only segment 3, whose threshold is 40, lights up from the
    // value; segment 0 goes dark while the peak keeps segment 6 lit.
    bar.SetSingleSegment(true);
    bar.SetValueAnalogue(45);
    EXPECT_FALSE(lit(2));
    EXPECT_TRUE(lit(3));
    EXPECT_TRUE(lit(6)); // still the peak
    EXPECT_FALSE(lit(0));

    // Nonsense from a file never breaks the drawing.
    bar.SetDensity(-5);
    // A negative count, an empty range and a NaN value must still leave a drawable buffer; the
    // Buffer call below only has to return.
    bar.SetSegCount(-3);
    bar.SetMinVal(7);
    bar.SetMaxVal(7);
    bar.SetValueAnalogue(std::nan(""));
    (void)one.Screen.Buffer();
}

TEST(DashDraw, LampShapesAt97By33)
{
    // The lamp is drawn on a white screen so that pixels outside the shape can be told apart from
    // the black outline.
    TOne<TThresholdGauge> one(QSize(97, 33));
    TThresholdGauge& lamp = *one.Element;
    one.Screen.SetColor(0xFFFFFF); // white around the shape
    lamp.SetColourFalse(0x00FF00);
    const QColor fill(0, 255, 0), outline(0, 0, 0), around(255, 255, 255);

    // With corners of 24 by 8, the corner pixel at (0,0) falls outside the shape, and the top edge
    // starts 12 pixels in.
    lamp.SetShape(dsRoundedRectangle);
    QImage img = one.Screen.Buffer();
    EXPECT_EQ(img.pixelColor(48, 16), fill);
    EXPECT_EQ(img.pixelColor(48, 0), outline);
    EXPECT_EQ(img.pixelColor(0, 16), outline);
    EXPECT_EQ(img.pixelColor(96, 16), outline);
    EXPECT_EQ(img.pixelColor(0, 0), around);   // corners of 24 by 8 leave the corner pixel out
    EXPECT_EQ(img.pixelColor(12, 0), outline); // the straight edge starts half a corner in
    EXPECT_EQ(img.pixelColor(1, 1), around);

    lamp.SetShape(dsCircle);
    img = one.Screen.Buffer();
    // The circle is the largest square that fits, 33 by 33, centred horizontally: (97 − 33) / 2 =
    // 32.
    EXPECT_EQ(lamp.ShapeBox(), QRect(32, 0, 33, 33));
    EXPECT_EQ(img.pixelColor(48, 16), fill);
    // The outline lies exactly on columns 32 and 64, and the neighbours just outside them show the
    // white screen.
    EXPECT_EQ(img.pixelColor(32, 16), outline);
    EXPECT_EQ(img.pixelColor(31, 16), around);
    EXPECT_EQ(img.pixelColor(64, 16), outline);
    EXPECT_EQ(img.pixelColor(65, 16), around);
    EXPECT_EQ(img.pixelColor(33, 1), around);

    // Threshold 33 turns on at 33.0 and off at 32.99, redrawing the lamp only.
    lamp.SetThreshold(33);
    // The test is at or above the threshold, so exactly 33.0 turns the lamp on and 32.99 turns it
    // off.
    lamp.SetValueAnalogue(33.0);
    EXPECT_TRUE(lamp.ValueDigital());
    EXPECT_FALSE(one.Screen.FullPaintPending());
    // The lamp shows red when it is on, and only the lamp is redrawn for the change.
    EXPECT_EQ(one.Screen.Buffer().pixelColor(48, 16), QColor(255, 0, 0));
    lamp.SetValueAnalogue(32.99);
    EXPECT_FALSE(lamp.ValueDigital());
}

TEST(DashDraw, LampSoundsPlayOnlyOnAChange)
{
    // A sounds object that records each play request instead of playing anything.
    TRecordingSounds sounds;
    TDashScreen screen;
    screen.SetSounds(&sounds);
    screen.SetBaseDirectory(QStringLiteral("/screens/4"));
    TSwitchDashGauge lamp(&screen);
    lamp.SoundUse = true;
    lamp.SoundTrue = QStringLiteral("on.wav");
    lamp.SoundFalse = QStringLiteral("/abs/off.wav");
    // Of the four calls, only the first true and the first false change the state, so two sounds
    // play; the repeated values play nothing.
    lamp.SetValueDigital(true);
    lamp.SetValueDigital(true);
    lamp.SetValueDigital(false);
    lamp.SetValueDigital(false);
    ASSERT_EQ(sounds.Calls.size(), 2u);
    // A relative name is joined to the screen's base directory, while an absolute name is used as
    // it is.
    EXPECT_EQ(sounds.Calls[0].Name, QStringLiteral("/screens/4/on.wav"));
    EXPECT_EQ(sounds.Calls[1].Name, QStringLiteral("/abs/off.wav"));
}

TEST(DashDraw, TextAtNinetyDegreesReadsUpwardsCentred)
{
    TOne<TDashText> one(QSize(60, 160));
    TDashText& t = *one.Element;
    TDashFont f;
    f.Color = 0xFFFFFF;
    f.Height = -20;
    t.SetFont(f);
    // The text is made transparent so that only glyph pixels are lit on the black screen.
    t.SetTransparent(true);
    // The lit pixels' box and their mean height.
    const auto measure = [&](const QString& caption, double angle) {
        // Each measurement sets the caption and angle, redraws, and scans every pixel with
        // lightness above 100.
        t.SetCaption(caption);
        t.SetAngle(angle);
        const QImage img = one.Screen.Buffer();
        QRect box;
        double sumY = 0;
        int n = 0;
        for (int x = 0; x < img.width(); ++x)
            for (int y = 0; y < img.height(); ++y)
                if (img.pixelColor(x, y).lightness() > 100) {
                    box |= QRect(x, y, 1, 1);
                    sumY += y;
                    ++n;
                }
        // The mean height is 0 when nothing is lit, so callers should check the box first.
        return std::pair{box, n ? sumY / n : 0.0};
    };
    const auto [box, mean] = measure(QStringLiteral("WWWWWW"), 90);
    ASSERT_FALSE(box.isEmpty());
    // Rotated text is taller than it is wide and is centred on the element's middle, (30,80).
    EXPECT_GT(box.height(), 2 * box.width()); // runs up the element, not across it
    EXPECT_NEAR(box.center().x(), 30, 4);
    EXPECT_NEAR(box.center().y(), 80, 4);
    // A letter followed by blanks is drawn where the text starts: below the centre when it
    // reads upwards, above it at -90 degrees (which a tall centred box alone cannot tell).
    const QString first = QStringLiteral("W") + QString(8, QLatin1Char(' '));
    // A lone W followed by blanks marks where the text starts: at 90 degrees its ink lies more
    // than 10 pixels below the centre, and at -90 degrees more than 10 pixels above it.
    EXPECT_GT(measure(first, 90).second, 80 + 10);
    EXPECT_LT(measure(first, -90).second, 80 - 10);
}

TEST(DashDraw, TransparentNumberRepaintsTheScreenOpaqueOneOnlyItself)
{
    TOne<TAnalTextGauge> one(QSize(120, 30));
    TAnalTextGauge& t = *one.Element;
    t.SetDecimalPlaces(2);
    t.SetTextDivide(14.5);
    t.SetTextBefore(QStringLiteral("Boost: "));
    t.SetTextAfter(QStringLiteral(" Bar"));
    t.SetValueAnalogue(29);
    // 29 / 14.5 = 2.00 at two decimal places, placed between the before and after texts and padded
    // with two spaces on each side.
    EXPECT_EQ(t.ValueText(), QStringLiteral("  Boost: 2.00 Bar  "));
    (void)one.Screen.Buffer();
    // An opaque number redraws only its own area, so no full paint is queued.
    t.SetValueAnalogue(30);
    EXPECT_FALSE(one.Screen.FullPaintPending());
    t.SetTransparent(true);
    (void)one.Screen.Buffer();
    t.SetValueAnalogue(31);
    // Once the number is transparent, a value change queues a repaint of the whole screen.
    EXPECT_TRUE(one.Screen.FullPaintPending());
    t.SetDecimalPlaces(-2);
    // A negative number of decimal places reads back as 0.
    EXPECT_EQ(t.DecimalPlaces(), 0);
}

TEST(DashDraw, NonsenseDialPropertiesNeverBreakTheDrawing)
{
    TDashScreen screen;
    // Each object carries zero, empty, negative or extreme properties: no ticks, a range of 5 to
    // 5, a divisor of 0, sweeps and sizes near the int limit.
    screen.Load(ParseScreenText(QStringLiteral(
        "object F: TDashGaugeForm\n"
        "  object A: TRoundGauge\n    TickCount = 0\n    SmallTicks = 0\n    TextInterval = 0\n"
        "    MinVal = 5\n    MaxVal = 5\n    TextDivide = 0\n    TextDPs = -3\n  end\n"
        "  object B: TRoundGauge\n    TickCount = 2147483647\n    SmallTicks = 2147483647\n"
        "    AngleStart = -2147483647\n    AngleEnd = 2147483647\n    BandStart = 0\n    BandEnd = "
        "2147483647\n"
        "    NeedleWidth = -4\n    AxleRadius = -9\n  end\n"
        "  object C: TAnalTextGauge\n    TextDivide = 0\n    DecimalPlaces = 2147483647\n  end\n"
        "  object D: TThresholdGauge\n    Left = 2147483647\n    Width = 2147483647\n    Height = "
        "1\n  end\n"
        "end\n")));
    // Every gauge is pushed to a huge value and then to negative infinity; the buffer must still
    // exist afterwards.
    for (auto& e : screen.Elements)
        if (auto* g = dynamic_cast<TDashGauge*>(e.get())) {
            g->SetValueAnalogue(1e300);
            g->SetValueAnalogue(-std::numeric_limits<double>::infinity());
        }
    EXPECT_FALSE(screen.Buffer().isNull());
}

TEST(DashDraw, HugeElementIsDrawnWithoutACachedCopyOfItsFace)
{
    // A screen file may give an element any size up to 16384 pixels a side; a cached face
    // of that would be a gigabyte per element.
    TDashScreen screen;
    // Big is 16384 pixels on a side and placed so that its centre, (8192 − 8100, 8192 − 8150) =
    // (92,42), falls on the 200 by 100 screen.
    screen.Load(ParseScreenText(QStringLiteral(
        "object F: TDashGaugeForm\n  ClientWidth = 200\n  ClientHeight = 100\n  Color = clBlack\n"
        "  object Big: TRoundGauge\n    Left = -8100\n    Top = -8150\n    Width = 16384\n"
        "    Height = 16384\n  end\n"
        "  object Small: TRoundGauge\n    Width = 50\n    Height = 50\n  end\n"
        "end\n")));
    ASSERT_EQ(screen.Elements.size(), 2u);
    screen.PaintAll();
    // Big keeps no cached face, while Small caches 4 bytes per pixel: 50 × 50 × 4 = 10000.
    EXPECT_EQ(screen.Elements[0]->CachedFaceBytes(), 0);
    EXPECT_EQ(screen.Elements[1]->CachedFaceBytes(), 50 * 50 * 4);
    // The big dial is still drawn: its centre lies on the screen.
    const QImage& buffer = screen.Buffer();
    // Any non-black pixel from column 60 onward counts as proof that Big was drawn.
    bool drawn = false;
    for (int y = 0; y < 100 && !drawn; ++y)
        for (int x = 60; x < 200 && !drawn; ++x)
            drawn = buffer.pixelColor(x, y) != QColor(Qt::black);
    EXPECT_TRUE(drawn);
}

// A stale or lost sensor gives NaN: every kind shows no data, never its last value.
TEST(DashDraw, NoDataIsShownAsNoData)
{
    // NaN stands for missing data, and every gauge kind is checked against it in turn.
    const double none = std::numeric_limits<double>::quiet_NaN();
    {
        TOne<TRoundGauge> one(QSize(140, 140));
        TRoundGauge& g = *one.Element;
        g.SetCaption(QString());
        g.SetPeakShow(true);
        g.SetTroughShow(true);
        // This leaves a trough at 20 and a peak at 50; the peak marker sits at angle 0, the same
        // angle as the needle.
        g.SetValueAnalogue(20);
        g.SetValueAnalogue(50);
        const QPoint needle(70, 70 - 22), peak = g.DialPoint(25, 0),
                                          trough = g.DialPoint(25, g.ValueAngle(20));
        ASSERT_TRUE(Near(one.Screen.Buffer(), needle, QColor(255, 255, 255), 10));
        ASSERT_TRUE(Near(one.Screen.Buffer(), trough, QColor(255, 255, 255), 10));
        // NaN removes the needle and both markers; the wider tolerance of 60 rules out even faint
        // remains.
        g.SetValueAnalogue(none);
        for (const QPoint& at : {needle, peak, trough})
            EXPECT_FALSE(Near(one.Screen.Buffer(), at, QColor(255, 255, 255), 60))
                << at.x() << "," << at.y();
        // A full repaint must not bring back the needle while the value is still NaN.
        one.Screen.RepaintAll(); // a full repaint draws no needle either
        EXPECT_FALSE(Near(one.Screen.Buffer(), needle, QColor(255, 255, 255), 60));
        g.SetValueAnalogue(50); // and the needle comes back with the data
        EXPECT_TRUE(Near(one.Screen.Buffer(), needle, QColor(255, 255, 255), 10));
    }
    {
        TOne<TLedBarGauge> one(QSize(200, 30));
        TLedBarGauge& bar = *one.Element;
        bar.SetSegCount(10);
        bar.SetPeakShow(true);
        bar.SetTroughShow(true);
        bar.SetValueAnalogue(70);
        bar.SetValueAnalogue(30);
        // After NaN, every segment shows its dark colour, with no peak or trough segment lit.
        bar.SetValueAnalogue(none);
        for (int s = 0; s < 10; ++s)
            EXPECT_EQ(ColorToRef(one.Screen.Buffer().pixelColor(bar.SegmentRect(s).center())),
                      bar.SegmentColours()[s].first)
                << s;
    }
    {
        TAnalTextGauge t(nullptr);
        t.SetTextBefore(QStringLiteral("Lambda "));
        t.SetValueAnalogue(0.98);
        t.SetValueAnalogue(none);
        // The number is replaced by four dashes, with the same padding and before text as a real
        // value.
        EXPECT_EQ(t.ValueText(), QStringLiteral("  Lambda ----  "));
    }
    {
        TOne<TThresholdGauge> one(QSize(40, 40));
        TThresholdGauge& lamp = *one.Element;
        lamp.SetThreshold(1);
        const QPoint centre(20, 20);
        // 2 is above the threshold of 1, so the lamp shows its on colour, red.
        lamp.SetValueAnalogue(2);
        ASSERT_EQ(one.At(centre), QColor(255, 0, 0));
        lamp.SetValueAnalogue(none);
        // NaN reads as off, but it is drawn in a grey of its own, distinct from the plain off
        // colour 0x80.
        EXPECT_FALSE(lamp.ValueDigital());
        const QColor greyed = one.At(centre);
        EXPECT_EQ(greyed.red(), greyed.green());
        EXPECT_EQ(greyed.green(), greyed.blue());
        EXPECT_NE(greyed, QColor(0x80, 0x80, 0x80)); // not the plain off state
        lamp.SetValueAnalogue(0);
        EXPECT_EQ(one.At(centre), QColor(0x80, 0x80, 0x80));
        // Reaching NaN from off gives the same grey as reaching it from on.
        lamp.SetValueAnalogue(none); // from off as well
        EXPECT_EQ(one.At(centre), greyed);
    }
}

namespace {

// A screen read from text whose picture files lie in a temporary folder.
struct TPictureScreen {
    // Pictures are saved here, and the screen's base directory points here, so relative names in
    // the screen text resolve to these files.
    QTemporaryDir Dir;
    TDashScreen Screen;
    // Saves the picture and returns its full path; a failed save is reported as a test failure but
    // does not stop the test.
    QString Save(const QString& name, const QImage& picture)
    {
        const QString path = Dir.filePath(name);
        EXPECT_TRUE(picture.save(path));
        return path;
    }
    // Wraps the child objects in a form of the given client size on black, after pointing the base
    // directory at Dir.
    void Load(const QString& children, QSize size = QSize(40, 40))
    {
        Screen.SetBaseDirectory(Dir.path());
        Screen.Load(ParseScreenText(
            QStringLiteral("object F: TDashGaugeForm\n  ClientWidth = %1\n  ClientHeight = %2\n"
                           "  Color = clBlack\n")
                .arg(size.width())
                .arg(size.height()) +
            children + QStringLiteral("end\n")));
    }
    QColor At(int x, int y) { return Screen.Buffer().pixelColor(x, y); }
};

// A 32-bit image with alpha, fully clear, for drawing shapes that leave the rest see-through.
QImage Transparent(QSize size)
{
    QImage img(size, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    return img;
}

// A 40 by 40 lamp whose on and off pictures are on.png and off.png, named relative to the base
// directory.
const QString LampWithPictures = QStringLiteral(
    "  object L: TSwitchDashGauge\n    Width = 40\n    Height = 40\n    BitmapsUse = True\n"
    "    BitmapTrue = 'on.png'\n    BitmapFalse = 'off.png'\n  end\n");

} // namespace

TEST(DashDraw, LampPicturesWithTransparencyDoNotPileUp)
{
    TPictureScreen s;
    // The on picture is a red circle from 5 to 35, and the off picture is a grey bar over rows 16
    // to 23; both are clear everywhere else.
    QImage on = Transparent(QSize(40, 40)), off = Transparent(QSize(40, 40));
    {
        QPainter p(&on);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::red);
        p.drawEllipse(QRect(5, 5, 30, 30));
        QPainter q(&off);
        q.fillRect(QRect(0, 16, 40, 8), Qt::gray);
    }
    s.Save(QStringLiteral("on.png"), on);
    s.Save(QStringLiteral("off.png"), off);
    s.Load(LampWithPictures);
    auto* lamp = dynamic_cast<TSwitchDashGauge*>(s.Screen.Elements.at(0).get());
    ASSERT_NE(lamp, nullptr);
    const QColor black(0, 0, 0), red(255, 0, 0), grey(Qt::gray);
    // (20,8) is inside the circle but above the bar, (1,20) is in the bar but outside the circle,
    // and (20,20) is in both.
    const QPoint circleOnly(20, 8), barOnly(1, 20), both(20, 20);
    EXPECT_EQ(s.At(circleOnly.x(), circleOnly.y()), black); // off
    EXPECT_EQ(s.At(both.x(), both.y()), grey);
    lamp->SetValueDigital(true);
    EXPECT_EQ(s.At(circleOnly.x(), circleOnly.y()), red);
    EXPECT_EQ(s.At(barOnly.x(), barOnly.y()), black);
    lamp->SetValueDigital(false);
    // Switching back to off must not leave the on circle showing through the clear parts of the
    // bar picture, or the other way round.
    EXPECT_EQ(s.At(circleOnly.x(), circleOnly.y()), black) << "the on circle stays under the bar";
    EXPECT_EQ(s.At(both.x(), both.y()), grey);
    lamp->SetValueDigital(true);
    EXPECT_EQ(s.At(barOnly.x(), barOnly.y()), black) << "the off bar stays under the circle";
    EXPECT_EQ(s.At(both.x(), both.y()), red);
    // The switching redraws only the lamp's area, with no full paint queued.
    EXPECT_FALSE(s.Screen.FullPaintPending()); // the lamp's area only

    // A half-transparent picture keeps its shade however often it is drawn.
    TPictureScreen h;
    QImage half(QSize(40, 40), QImage::Format_ARGB32);
    // White at alpha 128 over black gives about 128 per channel; six state changes must not deepen
    // it.
    half.fill(QColor(255, 255, 255, 128));
    h.Save(QStringLiteral("on.png"), half);
    h.Save(QStringLiteral("off.png"), half);
    h.Load(LampWithPictures);
    auto* dim = dynamic_cast<TSwitchDashGauge*>(h.Screen.Elements.at(0).get());
    const QColor first = h.At(20, 20);
    for (int i = 0; i < 6; ++i)
        dim->SetValueDigital(i % 2 == 0);
    EXPECT_EQ(h.At(20, 20), first);
    EXPECT_NEAR(first.red(), 128, 2);
}

TEST(DashDraw, PicturesAreDecodedOnceFittedAndHeldToALimit)
{
    TPictureScreen s;
    // A 2500 by 2500 picture is used by 60 lamps of 50 by 50, as both their on and off picture.
    QImage big(QSize(2500, 2500), QImage::Format_RGB32);
    big.fill(Qt::green);
    s.Save(QStringLiteral("big.png"), big);
    QString lamps;
    for (int i = 0; i < 60; ++i)
        lamps += QStringLiteral("  object L%1: TSwitchDashGauge\n    Width = 50\n    Height = 50\n"
                                "    BitmapsUse = True\n    BitmapTrue = 'big.png'\n"
                                "    BitmapFalse = 'big.png'\n  end\n")
                     .arg(i);
    s.Load(lamps, QSize(400, 400));
    // The file is decoded once, and one 50 × 50 × 4 = 10000-byte fitted copy is shared by every
    // lamp and both states.
    EXPECT_EQ(s.Screen.PicturesDecoded(), 1);
    EXPECT_EQ(s.Screen.PictureBytes(), 50 * 50 * 4); // one fitted copy, shared
    for (const auto& e : s.Screen.Elements) {
        auto* lamp = dynamic_cast<TSwitchDashGauge*>(e.get());
        ASSERT_NE(lamp, nullptr);
        EXPECT_EQ(lamp->PictureTrue().size(), QSize(50, 50));
        EXPECT_EQ(lamp->PictureFalse().constBits(), lamp->PictureTrue().constBits());
    }
    EXPECT_TRUE(s.Screen.Warnings().isEmpty());

    // Past the limit, pictures are left out with one message, and their lamps show colours.
    TPictureScreen c;
    // The picture limit is set to 1 MB; each 400 by 400 picture fitted at 4 bytes per pixel takes
    // 640000 bytes.
    c.Screen.SetPictureLimit(1024 * 1024);
    QImage tile(QSize(400, 400), QImage::Format_RGB32);
    for (const char* name : {"a.png", "b.png", "c.png"}) {
        tile.fill(Qt::blue);
        c.Save(QLatin1String(name), tile);
    }
    QString three;
    for (const char* name : {"a", "b", "c"})
        three += QStringLiteral("  object %1: TSwitchDashGauge\n    Width = 400\n    Height = 400\n"
                                "    BitmapsUse = True\n    BitmapFalse = '%1.png'\n  end\n")
                     .arg(QLatin1String(name));
    c.Load(three, QSize(400, 400));
    ASSERT_EQ(c.Screen.Elements.size(), 3u);
    // The first picture fits under 1048576 bytes, but a second would bring the total to 1280000,
    // so b and c are left out.
    EXPECT_FALSE(
        dynamic_cast<TSwitchDashGauge*>(c.Screen.Elements[0].get())->PictureFalse().isNull());
    EXPECT_TRUE(
        dynamic_cast<TSwitchDashGauge*>(c.Screen.Elements[1].get())->PictureFalse().isNull());
    EXPECT_TRUE(
        dynamic_cast<TSwitchDashGauge*>(c.Screen.Elements[2].get())->PictureFalse().isNull());
    EXPECT_LE(c.Screen.PictureBytes(), 1024 * 1024);
    // The pictures left out produce one warning, not one per picture, and it mentions the limit.
    ASSERT_EQ(c.Screen.Warnings().size(), 1);
    EXPECT_TRUE(c.Screen.Warnings()[0].contains(QStringLiteral("1 MB")))
        << c.Screen.Warnings()[0].toStdString();
    // All three lamps overlap, and the last one, which has no picture, is on top, showing its off
    // colour.
    EXPECT_EQ(c.At(200, 200), QColor(0x80, 0x80, 0x80)); // the last lamp: its off colour
}

TEST(DashDraw, BackgroundCentredTiledAndStretched)
{
    TPictureScreen s;
    // Each pixel of the 3 by 2 picture has its own colour, so any misplaced sample is caught.
    QImage pic(QSize(3, 2), QImage::Format_RGB32);
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 2; ++y)
            pic.setPixelColor(x, y, QColor(40 + 60 * x, 100 * y + 50, 200));
    s.Save(QStringLiteral("p.png"), pic);
    const auto load = [&](const char* position, QSize size) {
        s.Load(QStringLiteral("  object B: TDashBackground\n    Position = %1\n"
                              "    BitmapFile = 'p.png'\n  end\n")
                   .arg(QLatin1String(position)),
               size);
        return s.Screen.Buffer();
    };

    // On 10 by 7, the picture is placed at ((10 − 3) / 2, (7 − 2) / 2) = (3,2) in integer halves,
    // with black all around it.
    QImage img = load("dbCentred", QSize(10, 7));
    for (int x = 0; x < 10; ++x)
        for (int y = 0; y < 7; ++y) {
            const bool inside = x >= 3 && x < 6 && y >= 2 && y < 4;
            EXPECT_EQ(img.pixelColor(x, y),
                      inside ? pic.pixelColor(x - 3, y - 2) : QColor(Qt::black))
                << x << "," << y;
        }

    // Every pixel, the cut last row and column too, from the tile at the top left corner.
    img = load("dbTiled", QSize(10, 7));
    // Tiles start at the top left, so pixel (x,y) comes from (x mod 3, y mod 2), including the
    // cut-off tiles at the right and bottom.
    for (int x = 0; x < 10; ++x)
        for (int y = 0; y < 7; ++y)
            EXPECT_EQ(img.pixelColor(x, y), pic.pixelColor(x % 3, y % 2)) << x << "," << y;

    // Stretched to 30 by 20, each source pixel becomes a 10 by 10 block, and each block is sampled
    // at its centre.
    img = load("dbStretched", QSize(30, 20));
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 2; ++y)
            EXPECT_TRUE(Close(img.pixelColor(10 * x + 5, 10 * y + 5), pic.pixelColor(x, y), 20))
                << x << "," << y;
    auto* back = dynamic_cast<TDashBackground*>(s.Screen.Elements.at(0).get());
    ASSERT_NE(back, nullptr);
    // The screen grows: the stretched picture is fitted again.
    s.Screen.SetClientSize(QSize(60, 20));
    // At 60 by 20 each block is 20 by 10, so (55,15) lies in the block of source pixel (2,1).
    EXPECT_TRUE(Close(s.Screen.Buffer().pixelColor(55, 15), pic.pixelColor(2, 1), 20));
}

TEST(DashDraw, ScaledScreenDrawsFromGeometryAndTheNeedleStillErasesItself)
{
    // At each scale the buffer is drawn at that size, not stretched, and the needle must still
    // erase cleanly.
    for (const double scale : {1.0, 1.6875, 2.25, 3.0}) {
        TOne<TRoundGauge> one(QSize(140, 140));
        TRoundGauge& g = *one.Element;
        g.SetCaption(QStringLiteral("rpm"));
        g.SetValueAnalogue(50);
        one.Screen.SetScale(scale);
        const QImage face = one.Screen.Buffer();
        // The buffer side is 140 × scale rounded: 236 at 1.6875, 315 at 2.25 and 420 at 3.
        const int side = static_cast<int>(std::lround(140 * scale));
        EXPECT_EQ(face.size(), QSize(side, side)) << scale;
        // The needle tip scales with the dial, 22 × scale above the centre.
        const QPoint up(side / 2, static_cast<int>(side / 2 - 22 * scale));
        EXPECT_TRUE(Near(face, up, QColor(255, 255, 255), 10)) << scale;
        // Each of these value changes must be drawn as a partial update, with no full paint
        // queued.
        for (double v : {100.0, 13.0, 77.7}) {
            g.SetValueAnalogue(v);
            EXPECT_FALSE(one.Screen.FullPaintPending());
        }
        g.SetValueAnalogue(50);
        // Coming back to 50 must give the face captured before the changes, pixel for pixel.
        EXPECT_EQ(one.Screen.Buffer(), face) << "XOR needle left marks at scale " << scale;
    }

    // A lamp's one-pixel outline stays one pixel wide at twice the size: drawn, not stretched.
    TOne<TThresholdGauge> lamp(QSize(40, 20));
    lamp.Element->SetShape(dsRectangle);
    lamp.Element->SetColourFalse(0x00FF00);
    lamp.Screen.SetScale(2);
    const QImage img = lamp.Screen.Buffer();
    ASSERT_EQ(img.size(), QSize(80, 40));
    // At scale 2 the outline is still a single column at x = 0, with fill from x = 1, because the
    // lamp is redrawn at the new size rather than enlarged.
    EXPECT_EQ(img.pixelColor(0, 20), QColor(0, 0, 0));
    EXPECT_EQ(img.pixelColor(1, 20), QColor(0, 255, 0));
    EXPECT_EQ(img.pixelColor(40, 20), QColor(0, 255, 0));
}
