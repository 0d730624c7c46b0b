/*
 * Lamp gauges that show an on/off state. The state is drawn as one of six shapes filled with the
 * on or off colour, or as one of two pictures loaded at the lamp's size, and drawn greyed when
 * there is no data. While the host is reading a file, picture loading waits until Loaded or
 * Resized calls LoadPictures. A changed state plays the matching sound when SoundUse is set.
 * TSwitchDashGauge only changes defaults, while TThresholdGauge derives the state from its
 * analogue value compared with Threshold. ReadProperty and WriteProperties map file properties
 * onto the setters.
 */
#include "DigiGauge.h"

#include "Sounds.h"

#include <QDir>
#include <QPainter>

#include <random>

namespace {
// The order matches TDigiShape's values 0..5, so WriteProperties indexes a name by the enum value,
// and ReadProperty casts the index Enum returns straight to TDigiShape.
const std::vector<const char*> ShapeNames{"dsCircle",  "dsSquare",    "dsRoundedSquare",
                                          "dsEllipse", "dsRectangle", "dsRoundedRectangle"};
}

TDigiDashGauge::TDigiDashGauge(TDashHost* host) : TDashGauge(host) {}

// Each appearance setter stores the value and calls Invalidate, so the lamp is drawn again with
// it.
void TDigiDashGauge::SetShape(TDigiShape s)
{
    FShape = s;
    Invalidate();
}

void TDigiDashGauge::SetColourTrue(uint32_t c)
{
    FColourTrue = c;
    Invalidate();
}

void TDigiDashGauge::SetColourFalse(uint32_t c)
{
    FColourFalse = c;
    Invalidate();
}

void TDigiDashGauge::SetBitmapsUse(bool v)
{
    FBitmapsUse = v;
    Invalidate();
}

// The picture is fetched at the lamp's current bounds size, so a later resize needs another call;
// LoadPictures makes that call on each resize.
void TDigiDashGauge::LoadState(const QString& file, QImage& into)
{
    // An empty name, or a picture that cannot be had, leaves the previous one in place.
    if (file.isEmpty()) return;
    QImage picture = LoadPicture(file, Bounds().size());
    if (!picture.isNull()) into = std::move(picture);
    // Cleared so that the next no-data draw rebuilds the greyed copy from whatever off picture is
    // now held.
    FPictureGreyed = QImage();
}

// Runs after the file is read (Loaded) and on every resize (Resized), so both pictures always
// match the lamp's final size.
void TDigiDashGauge::LoadPictures()
{
    LoadState(FBitmapTrue, FPictureTrue);
    LoadState(FBitmapFalse, FPictureFalse);
}

void TDigiDashGauge::SetBitmapTrue(const QString& f)
{
    FBitmapTrue = f;
    // While the file is read, the picture waits for the lamp's final size.
    if (!FHost || !FHost->Loading()) LoadState(f, FPictureTrue);
    Invalidate();
}

void TDigiDashGauge::SetBitmapFalse(const QString& f)
{
    FBitmapFalse = f;
    if (!FHost || !FHost->Loading()) LoadState(f, FPictureFalse);
    Invalidate();
}

// With no data the state counts as off, so the off picture is chosen. Null when pictures are
// unused or the chosen state has no picture, which sends DrawValue to the shape instead.
const QImage* TDigiDashGauge::ShownPicture() const
{
    if (!FBitmapsUse) return nullptr;
    const QImage& picture = FValueDigital && !NoData() ? FPictureTrue : FPictureFalse;
    return picture.isNull() ? nullptr : &picture;
}

// True only for a shown picture with an alpha channel; shapes and opaque pictures report false.
bool TDigiDashGauge::ValueNeedsBackground() const
{
    const QImage* picture = ShownPicture();
    return picture && picture->hasAlphaChannel();
}

void TDigiDashGauge::SetVisible(bool v)
{
    FVisible = v;
    Invalidate();
}

void TDigiDashGauge::SetValueDigital(bool b)
{
    // An unchanged state returns early, so repeated readings of the same value do not replay the
    // sound. The base setter runs before ValueChanged, so the sound is chosen from the new state.
    if (b == FValueDigital) return;
    TDashGauge::SetValueDigital(b);
    if (SoundUse) ValueChanged();
}

void TDigiDashGauge::SimulateValue()
{
    // A single static generator, seeded once and shared by every lamp. Each call picks on or off
    // with even odds through SetValueDigital, so a change can still sound.
    static std::mt19937 gen{std::random_device{}()};
    SetValueDigital(std::bernoulli_distribution(0.5)(gen));
}

// Picks SoundTrue or SoundFalse by the new state. A relative name is joined to the host's
// BaseDirectory: "beep.wav" with base "/dash/0" plays "/dash/0/beep.wav". An empty name or no host
// plays nothing.
void TDigiDashGauge::ValueChanged()
{
    const QString& file = FValueDigital ? SoundTrue : SoundFalse;
    if (file.isEmpty() || !FHost) return;
    const QString path =
        QDir::isAbsolutePath(file) ? file : QDir(FHost->BaseDirectory()).filePath(file);
    FHost->GetSounds().PlayFile(path);
}

QRect TDigiDashGauge::ShapeBox() const
{
    // The three square shapes use a square of side SmallSide(), centred in the lamp. If
    // SmallSide() is 60 for a 100 x 60 lamp, the box is (20, 0, 60, 60). The other shapes fill the
    // whole lamp.
    if (FShape == dsCircle || FShape == dsSquare || FShape == dsRoundedSquare) {
        const int m = SmallSide();
        const int x1 = (Width() - m) / 2, y1 = (Height() - m) / 2;
        return QRect(x1, y1, m, m);
    }
    return QRect(0, 0, Width(), Height());
}

namespace {
// The off state drawn greyed: the colour's grey level, dimmed, so that it differs from a
// grey off colour too.
QColor Greyed(const QColor& c)
{
    // The grey level is scaled to 45% and raised by 20, which keeps it within 20..134: white (255)
    // becomes 134 and black becomes 20. Alpha is kept.
    const int level = qGray(c.rgb()) * 45 / 100 + 20;
    return QColor(level, level, level, c.alpha());
}

QImage Greyed(const QImage& picture)
{
    // The copy is converted to ARGB32 so each scan line can be rewritten as QRgb values, pixel by
    // pixel; the source picture is not changed.
    QImage out = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            line[x] = Greyed(QColor::fromRgba(line[x])).rgba();
    }
    return out;
}
} // namespace

void TDigiDashGauge::DrawValue(QPainter& p)
{
    const bool noData = NoData();
    // Lit only with data. No data always gives the off look, greyed.
    const bool on = FValueDigital && !noData;
    if (const QImage* picture = ShownPicture()) {
        // Drawn over what lies beneath, painted afresh first when the picture is not opaque.
        if (noData && FPictureGreyed.isNull()) FPictureGreyed = Greyed(FPictureFalse);
        // The picture is stretched over the lamp's whole rectangle, not the shape box.
        p.drawImage(QRect(0, 0, Width(), Height()), noData ? FPictureGreyed : *picture);
        return;
    }
    const QRect box = ShapeBox();
    // A lamp with no width or height draws nothing.
    if (box.width() < 1 || box.height() < 1) return;
    p.save();
    // Smoothing is off and the pen has zero (cosmetic) width, which gives a hard one-pixel black
    // outline.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(Qt::black, 0));
    const QColor fill = DashColour(on ? FColourTrue : FColourFalse);
    p.setBrush(noData ? Greyed(fill) : fill);
    // The outline covers x1 .. x2 - 1 and y1 .. y2 - 1, as the box's corners say.
    const QRect outline(box.left(), box.top(), box.width() - 1, box.height() - 1);
    switch (FShape) {
    case dsCircle:
    case dsEllipse:
        p.drawEllipse(outline);
        break;
    case dsSquare:
    case dsRectangle:
        p.drawRect(outline);
        break;
    case dsRoundedSquare:
    case dsRoundedRectangle:
        // The corner radii are a quarter of each box side in integer division, then halved. A 60 x
        // 40 box gives radii 7.5 and 5.
        p.drawRoundedRect(outline, (box.width() / 4) / 2.0, (box.height() / 4) / 2.0,
                          Qt::AbsoluteSize);
        break;
    }
    p.restore();
}

bool TDigiDashGauge::ReadProperty(const TDfmProp& p)
{
    using namespace DashProp;
    const QString& n = p.Name;
    // Names are matched with SameName. Each known property goes through its setter, so the lamp is
    // invalidated and picture loading is deferred during a load. Sound fields are assigned
    // directly because they change nothing drawn. Unknown names fall to TDashGauge, and that
    // result is returned.
    if (SameName(n, "Shape"))
        SetShape(static_cast<TDigiShape>(Enum(p, ShapeNames)));
    else if (SameName(n, "ColourTrue"))
        SetColourTrue(Colour(p));
    else if (SameName(n, "ColourFalse"))
        SetColourFalse(Colour(p));
    else if (SameName(n, "BitmapsUse"))
        SetBitmapsUse(Bool(p));
    else if (SameName(n, "BitmapTrue"))
        SetBitmapTrue(String(p));
    else if (SameName(n, "BitmapFalse"))
        SetBitmapFalse(String(p));
    else if (SameName(n, "SoundUse"))
        SoundUse = Bool(p);
    else if (SameName(n, "SoundTrue"))
        SoundTrue = String(p);
    else if (SameName(n, "SoundFalse"))
        SoundFalse = String(p);
    else if (SameName(n, "Visible"))
        SetVisible(Bool(p));
    else if (SameName(n, "RedrawScreen"))
        SetRedrawScreen(Bool(p));
    else
        return TDashGauge::ReadProperty(p);
    return true;
}

void TDigiDashGauge::WriteProperties(std::vector<TDfmProp>& out) const
{
    using namespace DashProp;
    // Base properties come first. Shape and both colours are always written. The flags and file
    // names are written only when they differ from the value they are skipped at (false, empty, or
    // Visible true).
    TDashGauge::WriteProperties(out);
    out.push_back(MakeIdent(QStringLiteral("Shape"), QLatin1String(ShapeNames[FShape])));
    out.push_back(MakeColour(QStringLiteral("ColourTrue"), FColourTrue));
    out.push_back(MakeColour(QStringLiteral("ColourFalse"), FColourFalse));
    if (FBitmapsUse) out.push_back(MakeBool(QStringLiteral("BitmapsUse"), true));
    if (!FBitmapTrue.isEmpty())
        out.push_back(MakeString(QStringLiteral("BitmapTrue"), FBitmapTrue));
    if (!FBitmapFalse.isEmpty())
        out.push_back(MakeString(QStringLiteral("BitmapFalse"), FBitmapFalse));
    if (SoundUse) out.push_back(MakeBool(QStringLiteral("SoundUse"), true));
    if (!SoundTrue.isEmpty()) out.push_back(MakeString(QStringLiteral("SoundTrue"), SoundTrue));
    if (!SoundFalse.isEmpty()) out.push_back(MakeString(QStringLiteral("SoundFalse"), SoundFalse));
    if (!FVisible) out.push_back(MakeBool(QStringLiteral("Visible"), false));
    if (FRedrawScreen) out.push_back(MakeBool(QStringLiteral("RedrawScreen"), true));
}

// ---------------------------------------------------------------- the two kinds

TSwitchDashGauge::TSwitchDashGauge(TDashHost* host) : TDigiDashGauge(host)
{
    // Only defaults differ from the base lamp: a rounded rectangle, and the switch-side properties
    // published.
    FShape = dsRoundedRectangle;
    FPubDataSource = FPubDigital = FPubValueDigital = true;
}

TThresholdGauge::TThresholdGauge(TDashHost* host) : TDigiDashGauge(host)
{
    FPubDataSource = FPubAnalogue = FPubExternal = FPubValueAnalogue = true;
}

void TThresholdGauge::SetThreshold(double t)
{
    // The state is re-evaluated against the current analogue value straight away, so changing the
    // threshold alone can switch the lamp and play its sound.
    FThreshold = t;
    SetValueDigital(FValueAnalogue >= FThreshold);
}

void TThresholdGauge::SetValueAnalogue(double v)
{
    TDigiDashGauge::SetValueAnalogue(v);
    // The base setter stores the value first, then the state becomes value >= threshold. With a
    // threshold of 3000, 2999.9 is off and 3000 is on.
    SetValueDigital(FValueAnalogue >= FThreshold);
}

bool TThresholdGauge::ReadProperty(const TDfmProp& p)
{
    if (SameName(p.Name, "Threshold"))
        SetThreshold(DashProp::Float(p));
    else
        return TDigiDashGauge::ReadProperty(p);
    return true;
}

void TThresholdGauge::WriteProperties(std::vector<TDfmProp>& out) const
{
    TDigiDashGauge::WriteProperties(out);
    // Skipped at 0, so a file without a Threshold reads back with 0.
    if (FThreshold != 0)
        out.push_back(DashProp::MakeFloat(QStringLiteral("Threshold"), FThreshold));
}
