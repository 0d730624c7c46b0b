/*
 * Round dial gauge. DrawFace paints the fixed dial: a background disc, major and minor ticks with
 * value labels, the axle, the caption, and a colour band blended from the index and colour lists.
 * DrawValue moves the needle and the optional peak and trough markers by XOR drawing, so each is
 * erased by drawing the same line again. Angles are in degrees, with 0 at the top and increasing
 * clockwise; ValueAngle maps values to them, and DialPoint turns a radius and angle into a pixel
 * about the centre. Integer layout properties are read and written by name through the IntNames
 * table.
 */
#include "RoundGauge.h"

#include "Colours.h"
#include "GenFuncs.h"
#include "NumFormat.h"

#include <QPainter>

#include <cmath>

namespace {

// Limits that keep a nonsensical file from drawing for ever.
constexpr int MaxTickSteps = 20000;
constexpr int MaxBandSteps = 20000;

// Pairs a property name with a pointer to the TIntProps member it sets, so reading and writing
// share one table.
struct TIntName {
    const char* Name;
    int TRoundGauge::TIntProps::*Field;
};

// This order is the order in which WriteProperties emits the integer properties.
const TIntName IntNames[] = {
    {"AngleStart", &TRoundGauge::TIntProps::AngleStart},
    {"AngleEnd", &TRoundGauge::TIntProps::AngleEnd},
    {"AxleRadius", &TRoundGauge::TIntProps::AxleRadius},
    {"SmallTicks", &TRoundGauge::TIntProps::SmallTicks},
    {"TickCount", &TRoundGauge::TIntProps::TickCount},
    {"TickWidth", &TRoundGauge::TIntProps::TickWidth},
    {"TickWidthSmall", &TRoundGauge::TIntProps::TickWidthSmall},
    {"TickTextRadius", &TRoundGauge::TIntProps::TickTextRadius},
    {"TickStart", &TRoundGauge::TIntProps::TickStart},
    {"TickEnd", &TRoundGauge::TIntProps::TickEnd},
    {"TickStartSmall", &TRoundGauge::TIntProps::TickStartSmall},
    {"TickEndSmall", &TRoundGauge::TIntProps::TickEndSmall},
    {"NeedleStart", &TRoundGauge::TIntProps::NeedleStart},
    {"NeedleEnd", &TRoundGauge::TIntProps::NeedleEnd},
    {"NeedleWidth", &TRoundGauge::TIntProps::NeedleWidth},
    {"TextInterval", &TRoundGauge::TIntProps::TextInterval},
    {"TextDPs", &TRoundGauge::TIntProps::TextDPs},
    {"BandStart", &TRoundGauge::TIntProps::BandStart},
    {"BandEnd", &TRoundGauge::TIntProps::BandEnd},
};

// The list texts that WriteProperties treats as defaults and leaves out.
const QString DefaultBandColours = QStringLiteral("$FF2020,$20FF20,$20FF20,$2020FF");
const QString DefaultBandIndices = QStringLiteral("0,25,50,100");

// The width is clamped to 0..1000, and 0 gives Qt's one-pixel cosmetic pen. The cap style is
// chosen from the unclamped width.
QPen DialPen(const QColor& colour, int width)
{
    QPen pen(colour);
    pen.setWidth(std::clamp(width, 0, 1000));
    // Wide lines end round, as the dial was designed with.
    pen.setCapStyle(width > 1 ? Qt::RoundCap : Qt::FlatCap);
    return pen;
}

} // namespace

TRoundGauge::TRoundGauge(TDashHost* host) : TAnalDashGauge(host)
{
    // A new dial is 140 x 140.
    FBounds = QRect(0, 0, 140, 140);
    TickTextFont.Color = 0x80000008;
}

void TRoundGauge::SetInts(const TIntProps& v)
{
    FInts = v;
    Invalidate();
}

void TRoundGauge::SetColours(uint32_t axle, uint32_t tickSmall, uint32_t tick, uint32_t needle)
{
    AxleColour = axle;
    TickColourSmall = tickSmall;
    TickColour = tick;
    NeedleColour = needle;
    Invalidate();
}

void TRoundGauge::SetCaption(const QString& c)
{
    FCaption = c;
    Invalidate();
}

void TRoundGauge::SetBandColours(const QString& text)
{
    FBandColours = TextToIntList(text);
    Invalidate();
}

void TRoundGauge::SetBandIndices(const QString& text)
{
    FBandIndices = TextToFloatList(text);
    Invalidate();
}

uint32_t TRoundGauge::BandColourAt(double v) const
{
    // Only as many pairs as both lists hold are used, and empty lists give 0. Below the first
    // index the first colour is used, and above the last index the last colour. Between two
    // indices the colours are blended linearly: with indices 0,25,50,100, the value 10 blends
    // colours 0 and 1 at t = 0.4. Neighbouring indices less than 0.0001 apart give t = 0 rather
    // than a division by zero.
    const int count = static_cast<int>(std::min(FBandColours.size(), FBandIndices.size()));
    if (count == 0) return 0;
    const int n = count - 1;
    const auto colour = [this](int i) { return static_cast<uint32_t>(FBandColours[i]); };
    if (v < FBandIndices[0]) return colour(0);
    if (v > FBandIndices[n]) return colour(n);
    for (int j = 0; j < n; ++j) {
        if (v <= FBandIndices[j + 1]) {
            const double d = FBandIndices[j + 1] - FBandIndices[j];
            const double t = std::abs(d) < 0.0001 ? 0 : (v - FBandIndices[j]) / d;
            return ColorToRef(Blend(ColorFromRef(colour(j)), ColorFromRef(colour(j + 1)), t));
        }
    }
    // Reached only when no index passes the test, as with a NaN value.
    return colour(n);
}

double TRoundGauge::ValueAngle(double v) const
{
    // A linear map from the value range onto AngleStart..AngleEnd. With Span() 8000 from 0 and
    // angles -135..135, the value 2000 gives -135 + 2000 * 270 / 8000 = -67.5. A zero span gives a
    // non-finite angle, which MoveNeedle ignores.
    return (v - FMinVal) * (double(FInts.AngleEnd) - FInts.AngleStart) / Span() + FInts.AngleStart;
}

QPoint TRoundGauge::DialPoint(double r, double a) const
{
    // Dividing by degrees per radian converts to radians, and subtracting pi/2 puts 0 at the top.
    // With y growing downward, 90 points right.
    const double theta = a / 57.29577951308232 - M_PI / 2;
    const int cx = Width() / 2, cy = Height() / 2;
    // The offset is clamped to ±1e7 before rounding, so an absurd radius still fits an int.
    const auto round = [](double x) {
        return static_cast<int>(RoundHalfEven(std::clamp(x, -1e7, 1e7)));
    };
    return {cx + round(std::cos(theta) * r), cy + round(r * std::sin(theta))};
}

void TRoundGauge::DialLine(QPainter& p, double r1, double r2, const QColor& colour, int width,
                           double a) const
{
    p.setPen(DialPen(colour, width));
    p.drawLine(DialPoint(r1, a), DialPoint(r2, a));
}

void TRoundGauge::DialText(QPainter& p, const QString& text, double r, double a) const
{
    const QPoint pt = DialPoint(r, a);
    const QFontMetrics fm = p.fontMetrics();
    const int w = fm.horizontalAdvance(text);
    const int h = fm.height();
    // The text is centred on the point: half its advance to the left, half the line height up,
    // then moved down by the ascent because drawText places the baseline.
    p.drawText(QPoint(pt.x() - w / 2, pt.y() - h / 2 + fm.ascent()), text);
}

QString TRoundGauge::TickLabel(int major) const
{
    // The value range is split into TickCount - 1 equal steps, then divided by TextDivide (0
    // counts as 1). For 0..8000 with 9 ticks and a divide of 1000, major tick 3 gives 3000 / 1000
    // = 3, formatted with TextDPs decimals clamped to 0..18.
    const int ticks = std::max(FInts.TickCount, 2);
    const double divide = FTextDivide == 0 ? 1 : FTextDivide;
    const double v = (FMinVal + (FMaxVal - FMinVal) * major / (ticks - 1)) / divide;
    return FormatFixed(v, std::clamp(FInts.TextDPs, 0, 18));
}

void TRoundGauge::DrawFace(QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    const int w = Width(), h = Height(), m = SmallSide();
    const int cx = w / 2, cy = h / 2;
    if (!FTransparent) {
        p.setPen(Qt::NoPen);
        p.setBrush(DashColour(Color()));
        // A centred disc whose side is the smaller side: a 200 x 140 gauge gives a 140 disc at x
        // 30, y 0.
        p.drawEllipse(
            QRectF((w - m) / 2, (h - m) / 2, (m + w) / 2 - (w - m) / 2, (m + h) / 2 - (h - m) / 2));
    }

    // Ticks and labels. The angle product is taken in integers first, as the dial was
    // designed with, so that tick positions match the original exactly.
    p.setFont(TickTextFont.ToQFont());
    const int ticks = std::max(FInts.TickCount, 2);
    const int small = std::max(FInts.SmallTicks, 1);
    const int interval = std::max(FInts.TextInterval, 1);
    // One step per small division, capped at MaxTickSteps. With 9 ticks and SmallTicks 4 there are
    // 32 steps, k 0..32. Every fourth step is a major tick, labelled when its major number is a
    // multiple of TextInterval.
    const int64_t steps = std::min<int64_t>(int64_t(ticks - 1) * small, MaxTickSteps);
    const int64_t sweep = int64_t(FInts.AngleEnd) - FInts.AngleStart;
    const QColor tickSmall = DashColour(TickColourSmall), tick = DashColour(TickColour);
    const QColor labelColour = DashColour(TickTextFont.Color);
    for (int64_t k = 0; k <= steps; ++k) {
        // k * sweep is formed in 64 bits before the divisions. With AngleStart -135, a sweep of
        // 270, 9 ticks and 4 small, k 5 gives -135 + 1350 / 8 / 4 = -92.8125.
        const double a = FInts.AngleStart + static_cast<double>(k * sweep) / (ticks - 1) / small;
        if (k % small != 0) {
            DialLine(p, FInts.TickStartSmall, FInts.TickEndSmall, tickSmall, FInts.TickWidthSmall,
                     a);
        } else {
            DialLine(p, FInts.TickStart, FInts.TickEnd, tick, FInts.TickWidth, a);
            if ((k / small) % interval == 0) {
                p.setPen(labelColour);
                DialText(p, TickLabel(static_cast<int>(k / small)), FInts.TickTextRadius, a);
            }
        }
    }

    // A filled disc of radius AxleRadius at the centre; 0 draws none.
    if (FInts.AxleRadius != 0) {
        const int r = FInts.AxleRadius;
        const QColor axle = DashColour(AxleColour);
        p.setPen(axle);
        p.setBrush(axle);
        p.drawEllipse(QRect(cx - r, cy - r, 2 * r, 2 * r));
    }

    const QFont font = Font().ToQFont();
    p.setFont(font);
    p.setPen(DashColour(Font().Color));
    const double halfX = QFontMetricsF(font).height() / 2;
    // The caption sits 180 degrees from the middle of the sweep, at the bottom for a symmetric
    // dial. Its radius is 70% of the half-side less half the font height.
    DialText(p, FCaption, (m / 2) * 0.7 - halfX,
             (double(FInts.AngleStart) + FInts.AngleEnd) / 2 + 180);

    // The band is drawn only when BandEnd exceeds BandStart. It uses one step per pixel of the
    // outer arc: radius 60 over 270 degrees gives round(282.74) = 283 steps, clamped to
    // 10..MaxBandSteps. Each step is a 2-pixel radial line coloured for the value at its angle.
    if (FInts.BandEnd > FInts.BandStart) {
        const double outer = std::max(FInts.BandStart, FInts.BandEnd);
        int64_t s = static_cast<int64_t>(
            RoundHalfEven(outer * M_PI * 2 * static_cast<double>(sweep) / 360));
        s = std::clamp<int64_t>(s, 10, MaxBandSteps);
        // Flat ends and no smoothing, so the steps join without seams.
        p.setRenderHint(QPainter::Antialiasing, false);
        for (int64_t d = 0; d < s; ++d) {
            const double a = FInts.AngleStart + static_cast<double>(d) * sweep / (s - 1);
            const double v = FMinVal + (FMaxVal - FMinVal) * d / (s - 1);
            QPen pen(DashColour(BandColourAt(v)));
            pen.setWidth(2);
            p.setPen(pen);
            p.drawLine(DialPoint(FInts.BandStart, a), DialPoint(FInts.BandEnd, a));
        }
    }
}

void TRoundGauge::MoveNeedle(QPainter& p, double angle, double& last, bool& drawn,
                             const QColor& colour, int width)
{
    // A non-finite angle leaves the needle as it is.
    if (!std::isfinite(angle)) return;
    // In XOR mode, drawing twice at the same angle would erase the needle, so an unchanged angle
    // draws nothing. Otherwise the old line is drawn again to erase it, then the new one is drawn
    // and remembered.
    if (angle == last && drawn) return;
    if (drawn) DialLine(p, FInts.NeedleStart, FInts.NeedleEnd, colour, width, last);
    DialLine(p, FInts.NeedleStart, FInts.NeedleEnd, colour, width, angle);
    last = angle;
    drawn = true;
}

void TRoundGauge::DrawValue(QPainter& p)
{
    p.save();
    // Erasing draws the same line again, so both must be drawn the same way: no smoothing.
    p.setRenderHint(QPainter::Antialiasing, false);
    // XOR toggles pixels, so drawing a line a second time restores the face beneath. The
    // remembered angle and drawn flag must therefore always match what is on the buffer.
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    if (NoData()) {
        // No needle at all rather than the last value's: erase what is drawn.
        const auto hide = [&](double last, bool& drawn, const QColor& colour, int width) {
            if (drawn) DialLine(p, FInts.NeedleStart, FInts.NeedleEnd, colour, width, last);
            drawn = false;
        };
        hide(FNeedleAngle, FNeedleDrawn, DashColour(NeedleColour), FInts.NeedleWidth);
        // The peak marker is grey and the trough marker white, each one pixel wide.
        hide(FPeakAngle, FPeakDrawn, QColor(0x80, 0x80, 0x80), 1);
        hide(FTroughAngle, FTroughDrawn, QColor(Qt::white), 1);
        p.restore();
        return;
    }
    MoveNeedle(p, ValueAngle(FValueAnalogue), FNeedleAngle, FNeedleDrawn, DashColour(NeedleColour),
               FInts.NeedleWidth);
    if (FPeakShow)
        MoveNeedle(p, ValueAngle(FPeakValue), FPeakAngle, FPeakDrawn, QColor(0x80, 0x80, 0x80), 1);
    if (FTroughShow)
        MoveNeedle(p, ValueAngle(FTroughValue), FTroughAngle, FTroughDrawn, QColor(Qt::white), 1);
    p.restore();
}

bool TRoundGauge::ReadProperty(const TDfmProp& p)
{
    using namespace DashProp;
    const QString& n = p.Name;
    // For integer properties, FInts is copied, the one field changed, and the copy passed through
    // SetInts, so Invalidate runs once. Each colour goes through SetColours with the other three
    // kept.
    for (const TIntName& in : IntNames) {
        if (SameName(n, in.Name)) {
            TIntProps v = FInts;
            v.*in.Field = Int(p);
            SetInts(v);
            return true;
        }
    }
    if (SameName(n, "AxleColour"))
        SetColours(Colour(p), TickColourSmall, TickColour, NeedleColour);
    else if (SameName(n, "TickColourSmall"))
        SetColours(AxleColour, Colour(p), TickColour, NeedleColour);
    else if (SameName(n, "TickColour"))
        SetColours(AxleColour, TickColourSmall, Colour(p), NeedleColour);
    else if (SameName(n, "NeedleColour"))
        SetColours(AxleColour, TickColourSmall, TickColour, Colour(p));
    else if (n.startsWith(QLatin1String("TickTextFont."), Qt::CaseInsensitive)) {
        // 13 is the length of "TickTextFont.". The rest of the name goes to the font reader, and
        // its false (a name it does not know) is returned.
        if (!TickTextFont.Read(n.mid(13), p.Value)) return false;
        Invalidate();
    } else if (SameName(n, "TextDivide"))
        SetTextDivide(Float(p));
    else if (SameName(n, "BandColours"))
        SetBandColours(String(p));
    else if (SameName(n, "BandIndices"))
        SetBandIndices(String(p));
    else if (SameName(n, "Caption"))
        SetCaption(String(p));
    else
        return TAnalDashGauge::ReadProperty(p);
    return true;
}

void TRoundGauge::WriteProperties(std::vector<TDfmProp>& out) const
{
    using namespace DashProp;
    // After the base properties, every integer property is written in table order, followed by all
    // four colours and the tick font. TextDivide is written only when it is not 1, the caption
    // only when it is not empty, and the peak and trough through WritePeakTrough.
    TAnalDashGauge::WriteProperties(out);
    for (const TIntName& in : IntNames)
        out.push_back(MakeInt(QLatin1String(in.Name), FInts.*in.Field));
    out.push_back(MakeColour(QStringLiteral("AxleColour"), AxleColour));
    out.push_back(MakeColour(QStringLiteral("TickColourSmall"), TickColourSmall));
    out.push_back(MakeColour(QStringLiteral("TickColour"), TickColour));
    out.push_back(MakeColour(QStringLiteral("NeedleColour"), NeedleColour));
    TickTextFont.Write(QStringLiteral("TickTextFont"), out);
    if (FTextDivide != 1) out.push_back(MakeFloat(QStringLiteral("TextDivide"), FTextDivide));
    // Lists are written whenever they are not the defaults: an empty list must stay empty.
    if (BandColours() != DefaultBandColours)
        out.push_back(MakeString(QStringLiteral("BandColours"), BandColours()));
    if (BandIndices() != DefaultBandIndices)
        out.push_back(MakeString(QStringLiteral("BandIndices"), BandIndices()));
    WritePeakTrough(out);
    if (!FCaption.isEmpty()) out.push_back(MakeString(QStringLiteral("Caption"), FCaption));
}
