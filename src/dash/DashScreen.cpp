/*
 * Reads a parsed screen file into a list of dash elements, serves as their host, paints them into
 * a back buffer and writes them back out; TDashSchedule below picks which parameters, switches and
 * the Dtc item are due in each request cycle. Load resets all state, reads the root properties,
 * builds each child through CreateElement and only then fits backgrounds and calls Loaded, so
 * pictures are fitted to final sizes. While FLoading is set, RepaintAll and DrawValueOf never call
 * OnChanged, and full-size pictures are kept so a shared file is decoded once. Painting is lazy:
 * RepaintAll only marks a full paint pending, Buffer performs it when asked, and DrawValueOf draws
 * one element's moving part into the existing buffer. Fitted pictures are cached per path and size
 * against the byte budget FPictureLimit.
 */
#include "DashScreen.h"

#include "AnalGauge.h"
#include "BarGauge.h"
#include "DashDtcText.h"
#include "DigiGauge.h"
#include "RoundGauge.h"
#include "Sounds.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QSaveFile>
#include <QScreen>

#include <cmath>
#include <limits>

namespace {
// Larger than any monitor; the back buffer of a bigger screen would take gigabytes.
constexpr int MaxScreenSide = 8192;
// A screen file is a few kilobytes; anything this big is not one.
constexpr qint64 MaxScreenFileSize = 16 * 1024 * 1024;

// Root properties the screen does not use but keeps as read, so that Save writes them back:
// BorderStyle right after Top, the others after the font.
const char* const KeptRootProps[] = {"BorderStyle", "DefaultMonitor", "OldCreateOrder",
                                     "PixelsPerInch", "TextHeight"};
} // namespace

TDashScreen::TDashScreen() = default;

TDashScreen::~TDashScreen()
{
    // Elements call back into the host while they go; make that harmless.
    FLoading = true;
    // With FLoading set, RepaintAll only marks a full paint pending and DrawValueOf returns at
    // once, so no OnChanged call reaches a screen being destroyed.
    Elements.clear();
}

void TDashScreen::SetClientSize(const QSize& s)
{
    // Each side is held to 1..8192; a request of 0 x 10000 becomes 1 x 8192.
    FClientSize =
        QSize(std::clamp(s.width(), 1, MaxScreenSide), std::clamp(s.height(), 1, MaxScreenSide));
    // Background elements always cover the whole client area, so they follow every size change.
    FitBackgrounds();
    RepaintAll();
}

void TDashScreen::SetColor(uint32_t c)
{
    FColor = c;
    // Every element is told of the change through ParentChanged before the full repaint is asked
    // for.
    for (auto& e : Elements)
        e->ParentChanged();
    RepaintAll();
}

void TDashScreen::SetFont(const TDashFont& f)
{
    FFont = f;
    for (auto& e : Elements)
        e->ParentChanged();
    RepaintAll();
}

void TDashScreen::SetScreen(int n)
{
    // Without a QGuiApplication one monitor is assumed; with two monitors a request for 5 becomes
    // 1, and a negative one becomes 0.
    const int monitors =
        QGuiApplication::instance() ? static_cast<int>(QGuiApplication::screens().size()) : 1;
    FScreen = std::clamp(n, 0, std::max(monitors - 1, 0));
}

void TDashScreen::FitBackgrounds()
{
    // Only TDashBackground elements are touched; each gets bounds from (0, 0) at the client size.
    for (auto& e : Elements)
        if (SameName(e->ClassName(), "TDashBackground"))
            e->SetBounds(QRect(QPoint(0, 0), FClientSize));
}

void TDashScreen::Clear()
{
    // The previous loading state is restored rather than cleared, so a Clear during Load does not
    // end loading early.
    const bool was = FLoading;
    FLoading = true;
    Elements.clear();
    ForgetPictures();
    FLoading = was;
    RepaintAll();
}

void TDashScreen::ForgetPictures()
{
    FDecoded.clear();
    FFitted.clear();
    // With the count back at zero the whole budget is available to the next screen.
    FPictureBytes = 0;
    FPicturesDecoded = 0;
}

QImage TDashScreen::Picture(const QString& fileName, const QSize& size)
{
    // Relative names are taken against the screen file's folder; the key, such as
    // "dir/a.png|100x50", makes the same file at two sizes two cache entries, each charged to the
    // budget.
    const QString path = QDir::isAbsolutePath(fileName)
                             ? QDir::cleanPath(fileName)
                             : QDir::cleanPath(QDir(FBaseDirectory).filePath(fileName));
    const QString key = QStringLiteral("%1|%2x%3").arg(path).arg(size.width()).arg(size.height());
    // A cached fitted copy is returned without being charged again.
    if (const auto it = FFitted.find(key); it != FFitted.end()) return it->second;
    // Only a refusal made while FWarnings is still empty adds the message; the limit is shown in
    // MB with up to four significant digits, so 33554432 bytes reads "32".
    const auto refuse = [this] {
        // One message a screen, however many pictures are left out.
        if (!FWarnings.isEmpty()) return QImage();
        FWarnings << QStringLiteral("The pictures of this screen are limited to %1 MB in all; "
                                    "those past the limit are not loaded.")
                         .arg(FPictureLimit / (1024 * 1024.0), 0, 'g', 4);
        return QImage();
    };
    auto decoded = FDecoded.find(path);
    if (decoded == FDecoded.end()) {
        // Even the full-size copy, needed only while fitting, must fit in the room left.
        bool tooBig = false;
        // The decode is limited to the room left, never below zero: with a 32 MB budget and 30 MB
        // used, at most 2 MB may be decoded.
        QImage picture = ReadPicture(path, FBaseDirectory,
                                     std::max<qint64>(FPictureLimit - FPictureBytes, 0), &tooBig);
        if (tooBig) return refuse();
        // A file that cannot be read gives a null picture with no warning; only a budget refusal
        // warns.
        if (picture.isNull()) return {};
        ++FPicturesDecoded;
        // The full-size copy is held in FDecoded but not added to FPictureBytes; only fitted
        // copies are charged.
        decoded = FDecoded.emplace(path, std::move(picture)).first;
    }
    QImage fitted = FitPicture(decoded->second, size);
    // A refused fitted copy is not cached, so a later request for the same key tries again against
    // the room then left.
    if (FPictureBytes + fitted.sizeInBytes() > FPictureLimit) return refuse();
    FPictureBytes += fitted.sizeInBytes();
    FFitted.emplace(key, fitted);
    // Once the file is read, the full-size copies are not needed again.
    if (!FLoading) FDecoded.clear();
    return fitted;
}

// Null for any other class name, which Load reports as a class not found.
std::unique_ptr<TDashControl> TDashScreen::CreateElement(const QString& c, TDashHost* host)
{
    if (SameName(c, "TLedBarGauge")) return std::make_unique<TLedBarGauge>(host);
    if (SameName(c, "TRoundGauge")) return std::make_unique<TRoundGauge>(host);
    if (SameName(c, "TSwitchDashGauge")) return std::make_unique<TSwitchDashGauge>(host);
    if (SameName(c, "TThresholdGauge")) return std::make_unique<TThresholdGauge>(host);
    if (SameName(c, "TDashText")) return std::make_unique<TDashText>(host);
    if (SameName(c, "TDashBackground")) return std::make_unique<TDashBackground>(host);
    if (SameName(c, "TAnalTextGauge")) return std::make_unique<TAnalTextGauge>(host);
    if (SameName(c, "TDashDtcText")) return std::make_unique<TDashDtcText>(host);
    return nullptr;
}

void TDashScreen::ReadRootProperty(const TDfmProp& p)
{
    using namespace DashProp;
    const QString& n = p.Name;
    if (SameName(n, "Left"))
        Left = Int(p);
    else if (SameName(n, "Top"))
        Top = Int(p);
    else if (SameName(n, "Width") || SameName(n, "ClientWidth"))
        SetClientSize(
            QSize(Int(p), FClientSize.height())); // borderless: the window is its client area
    else if (SameName(n, "Height") || SameName(n, "ClientHeight"))
        SetClientSize(QSize(FClientSize.width(), Int(p)));
    else if (SameName(n, "Caption"))
        Caption = String(p);
    else if (SameName(n, "Name")) {
        // Stored before the check so that errors for later root properties name the root by it.
        RootName = String(p);
        if (!IsScreenName(RootName)) Invalid(p);
    }
    else if (SameName(n, "Color"))
        SetColor(Colour(p));
    else if (SameName(n, "Screen"))
        SetScreen(Int(p));
    else if (n.startsWith(QLatin1String("Font."), Qt::CaseInsensitive)) {
        // Font sub-properties are applied to a copy, so a failing Read leaves the screen's font as
        // it was.
        TDashFont f = FFont;
        if (!f.Read(n.mid(5), p.Value))
            Fail(p, QStringLiteral("Error reading %1: Property does not exist").arg(n));
        SetFont(f);
    } else {
        for (const char* kept : KeptRootProps)
            if (SameName(n, kept)) {
                // Stored under the table's spelling, which is what Save writes back.
                FKeptRoot[QLatin1String(kept)] = p.Value;
                return;
            }
        // Any other root property stops the load with the line, root name and property.
        throw EDashFileError(
            QStringLiteral("Line %1: Error reading %2.%3: Property %3 does not exist")
                .arg(p.Line)
                .arg(RootName, n));
    }
}

void TDashScreen::Load(const TDfmObject& root)
{
    // Set first so that the resets and setters below do not notify OnChanged.
    FLoading = true;
    Elements.clear();
    FKeptRoot.clear();
    Caption.clear();
    FFont = TDashFont();
    FColor = 0x8000000F;
    // Defaults until the file's Width/Height or ClientWidth/ClientHeight lines are read.
    FClientSize = QSize(640, 480);
    FScreen = 0;
    ForgetPictures();
    FWarnings.clear();
    try {
        RootName = root.Name.isEmpty() ? QStringLiteral("DashGaugeForm") : root.Name;
        for (const TDfmProp& p : root.Props)
            ReadRootProperty(p);
        for (const TDfmObject& child : root.Children) {
            auto element = CreateElement(child.ClassName, this);
            if (!element)
                throw EDashFileError(QStringLiteral("Line %1: Class %2 not found")
                                         .arg(child.Line)
                                         .arg(child.ClassName));
            // Elements cannot hold others; the error points at the first nested object's line.
            if (!child.Children.empty())
                throw EDashFileError(QStringLiteral("Line %1: %2 cannot hold other objects")
                                         .arg(child.Children.front().Line)
                                         .arg(child.Name));
            element->Name = child.Name;
            for (const TDfmProp& p : child.Props) {
                bool known = false;
                // An EDashFileError already names its line and passes through; any other Exception
                // is given the line and element.property prefix.
                try {
                    known = element->ReadProperty(p);
                } catch (const EDashFileError&) {
                    throw;
                } catch (const Exception& e) {
                    // A number list with a piece that is not a number.
                    throw EDashFileError(QStringLiteral("Line %1: Error reading %2.%3: %4")
                                             .arg(p.Line)
                                             .arg(child.Name, p.Name, e.Message));
                }
                // False means this element's class does not publish the property.
                if (!known)
                    throw EDashFileError(
                        QStringLiteral("Line %1: Error reading %2.%3: Property %3 does not exist")
                            .arg(p.Line)
                            .arg(child.Name, p.Name));
            }
            Elements.push_back(std::move(element));
        }
    } catch (...) {
        // The partly built elements are dropped and loading ends before the error propagates; root
        // properties already read stay in effect.
        Elements.clear();
        FLoading = false;
        RepaintAll();
        throw;
    }
    FitBackgrounds();
    // Pictures are fitted to the elements' final sizes, each file decoded once.
    for (auto& e : Elements)
        e->Loaded();
    // Full-size copies are dropped once every element has loaded; fitted copies stay cached.
    FDecoded.clear();
    FLoading = false;
    RepaintAll();
}

void TDashScreen::LoadFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(
            QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    // The size is checked before reading, and the read is capped at one byte past the limit in
    // case the file grew meanwhile.
    if (file.size() > MaxScreenFileSize)
        throw EDashFileError(QStringLiteral("%1 is too large to be a screen file").arg(fileName));
    const QByteArray bytes = file.read(MaxScreenFileSize + 1);
    // Set before parsing so relative picture names resolve against the screen file's folder.
    FBaseDirectory = QFileInfo(fileName).absolutePath();
    Load(ParseScreenFile(bytes));
}

TDfmObject TDashScreen::Save() const
{
    using namespace DashProp;
    TDfmObject root;
    root.Name = RootName;
    root.ClassName = QStringLiteral("TDashGaugeForm");
    auto& out = root.Props;
    // Left and Top are written always; the loop below writes BorderStyle only if it was read.
    out.push_back(MakeInt(QStringLiteral("Left"), Left));
    out.push_back(MakeInt(QStringLiteral("Top"), Top));
    for (const char* kept : KeptRootProps)
        if (QLatin1String(kept) == QLatin1String("BorderStyle") &&
            FKeptRoot.count(QStringLiteral("BorderStyle")))
            out.push_back(
                {QStringLiteral("BorderStyle"), FKeptRoot.at(QStringLiteral("BorderStyle")), 0});
    if (!Caption.isEmpty()) out.push_back(MakeString(QStringLiteral("Caption"), Caption));
    // Always written under the Client names, so a file that gave Width and Height comes back with
    // ClientWidth and ClientHeight.
    out.push_back(MakeInt(QStringLiteral("ClientHeight"), FClientSize.height()));
    out.push_back(MakeInt(QStringLiteral("ClientWidth"), FClientSize.width()));
    out.push_back(MakeColour(QStringLiteral("Color"), FColor));
    FFont.Write(QStringLiteral("Font"), out);
    for (const char* kept : KeptRootProps) {
        const QString name = QLatin1String(kept);
        if (name != QLatin1String("BorderStyle") && FKeptRoot.count(name))
            out.push_back({name, FKeptRoot.at(name), 0});
    }
    if (FScreen != 0) out.push_back(MakeInt(QStringLiteral("Screen"), FScreen));
    // Elements are written in list order, which is also their paint order.
    for (const auto& e : Elements) {
        TDfmObject child;
        child.Name = e->Name;
        child.ClassName = e->ClassName();
        e->WriteProperties(child.Props);
        root.Children.push_back(std::move(child));
    }
    return root;
}

void TDashScreen::SaveFile(const QString& fileName) const
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // save leaves the old file in place.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw Exception(
            QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, file.errorString()));
    file.write(WriteScreenFile(Save()));
    if (!file.commit())
        throw Exception(
            QStringLiteral("Cannot write file \"%1\". %2").arg(fileName, file.errorString()));
}

QString TDashScreen::DefaultDashText()
{
    static const char text[] =
#include "DefaultDash.inc"
        ;
    // A screen text built into the program, decoded as UTF-8.
    return QString::fromUtf8(text);
}

// ---------------------------------------------------------------- painting

TSounds& TDashScreen::GetSounds() const
{
    // The sounds object given to this screen, or otherwise what Sounds() returns.
    return FSounds ? *FSounds : Sounds();
}

void TDashScreen::RepaintAll()
{
    // Set even while loading, so the first Buffer call after a load paints everything.
    FFullPending = true;
    if (!FLoading && OnChanged) OnChanged(QRect(QPoint(0, 0), ScaledSize()));
}

void TDashScreen::SetScale(double s)
{
    // Bounded so that the buffer stays within what a monitor shows.
    s = std::isfinite(s) ? std::clamp(s, 0.05, 16.0) : 1.0;
    // Scales above 1 are halved, never below 1, while a side would pass 16384 pixels: a 4000-wide
    // screen asked for 16 goes 16, 8, 4 and settles at 4.
    while (s > 1 && (FClientSize.width() * s > 2 * MaxScreenSide ||
                     FClientSize.height() * s > 2 * MaxScreenSide))
        s = std::max(1.0, s / 2);
    if (s == FScale) return;
    FScale = s;
    // Each cached face is to be drawn again before the next paint at the new scale.
    for (auto& e : Elements)
        e->Invalidate();
    RepaintAll();
}

QSize TDashScreen::ScaledSize() const
{
    // Rounded and at least 1: 641 wide at scale 1.5 gives 961.5, so 962.
    return QSize(std::max(1, static_cast<int>(std::lround(FClientSize.width() * FScale))),
                 std::max(1, static_cast<int>(std::lround(FClientSize.height() * FScale))));
}

QRect TDashScreen::ToBuffer(const QRect& r) const
{
    if (FScale == 1) return r;
    // toAlignedRect takes the smallest whole-pixel rectangle that holds the scaled one: (3, 3, 5 x
    // 5) at 1.5 is 4.5..12 on each axis, so (4, 4, 8 x 8).
    return QRectF(r.left() * FScale, r.top() * FScale, r.width() * FScale, r.height() * FScale)
        .toAlignedRect();
}

void TDashScreen::BeginPaint(QPainter& p)
{
    p.begin(&FBuffer);
    if (FScale != 1) {
        // Elements draw in client coordinates; the painter's scale maps them into the buffer.
        p.scale(FScale, FScale);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
    }
}

void TDashScreen::PaintAll()
{
    // The buffer is remade only when its size changes, and is filled with the screen colour before
    // any element.
    if (FBuffer.size() != ScaledSize()) FBuffer = QImage(ScaledSize(), QImage::Format_RGB32);
    FBuffer.fill(DashColour(FColor));
    QPainter p;
    BeginPaint(p);
    for (auto& e : Elements)
        if (e->Visible() && !e->Bounds().isEmpty()) PaintElement(p, *e);
    FFullPending = false;
}

void TDashScreen::PaintElement(QPainter& p, TDashControl& e)
{
    p.save();
    p.translate(e.Bounds().topLeft());
    // IntersectClip keeps any area clip set by RepaintArea while stopping the element from drawing
    // outside its bounds.
    p.setClipRect(QRect(QPoint(0, 0), e.Bounds().size()), Qt::IntersectClip);
    e.Paint(p);
    p.restore();
}

void TDashScreen::RepaintArea(const QRect& area)
{
    QPainter p;
    BeginPaint(p);
    // The area is in client coordinates, as the clip is set after the scale; every element that
    // overlaps it is painted again in order.
    p.setClipRect(area);
    p.fillRect(area, DashColour(FColor));
    for (auto& e : Elements)
        if (e->Visible() && e->Bounds().intersects(area)) PaintElement(p, *e);
}

const QImage& TDashScreen::Buffer()
{
    // The full paint happens here, on demand, rather than in RepaintAll.
    if (FFullPending || FBuffer.size() != ScaledSize()) PaintAll();
    return FBuffer;
}

void TDashScreen::DrawValueOf(TDashControl& element)
{
    if (FLoading) return;
    // A full paint is on its way and will draw the value with everything else.
    if (FFullPending || FBuffer.size() != ScaledSize()) {
        // The whole scaled area is reported so the pending full paint is requested.
        if (OnChanged) OnChanged(QRect(QPoint(0, 0), ScaledSize()));
        return;
    }
    if (element.ValueNeedsBackground()) {
        // Repainting the element's bounds redraws the screen colour and every overlapping element,
        // so the value is drawn over what lies beneath.
        RepaintArea(element.Bounds());
    } else {
        QPainter p;
        BeginPaint(p);
        p.translate(element.Bounds().topLeft());
        p.setClipRect(QRect(QPoint(0, 0), element.Bounds().size()));
        element.DrawValue(p);
    }
    // Reported in buffer pixels, enlarged to whole pixels by ToBuffer.
    if (OnChanged) OnChanged(ToBuffer(element.Bounds()));
}

// ---------------------------------------------------------------- TDashSchedule

void TDashSchedule::Clear()
{
    RequestParams.reset();
    RequestSwitches.reset();
    // Intervals start at 10000 so that AddParam's minimum takes the first real interval; a first
    // interval of 20000 still gives 10000.
    ParamInterval.fill(10000);
    ParamOffset.fill(0);
    SwitchInterval.fill(10000);
    SwitchOffset.fill(0);
    HasDtc = false;
    DtcInterval = 1;
    DtcOffset = 0;
    RequestCount = 0;
}

void TDashSchedule::AddParam(int p, int interval, int offset)
{
    if (p < 0 || p >= EcuParamCount) return;
    RequestParams.set(p);
    // A parameter added twice keeps the smaller interval but the last offset: (3, 5, 0) then (3,
    // 2, 1) gives interval 2, offset 1.
    ParamInterval[p] = std::min(ParamInterval[p], interval);
    ParamOffset[p] = offset;
}

void TDashSchedule::AddSwitch(int s, int interval, int offset)
{
    if (s < 0 || s >= EcuSwitchCount) return;
    RequestSwitches.set(s);
    SwitchInterval[s] = std::min(SwitchInterval[s], interval);
    SwitchOffset[s] = offset;
}

void TDashSchedule::SetDtc(int interval, int offset)
{
    // Unlike parameters and switches, a second call replaces the interval outright.
    HasDtc = true;
    DtcInterval = interval;
    DtcOffset = offset;
}

namespace {
bool IsDue(int offset, int interval, int cycle)
{
    // Interval 0 is never due; otherwise due when offset plus cycle is a multiple, so offset 1 and
    // interval 3 are due at cycles 2, 5, 8.
    if (interval == 0) return false;
    return (int64_t(offset) + cycle) % interval == 0; // signed remainder
}

// The first cycle from `from` on in which the item is due.
int64_t NextDue(int offset, int interval, int64_t from)
{
    if (interval == 0) return std::numeric_limits<int64_t>::max();
    const int64_t i = std::abs(int64_t(interval));
    // The remainder is brought into 0..i-1 even for a negative sum: offset 1, interval 3, from 3
    // gives r 1, so cycle 5.
    const int64_t r = ((int64_t(offset) + from) % i + i) % i;
    return r == 0 ? from : from + (i - r);
}
} // namespace

TDashSchedule::TCycle TDashSchedule::Due(int c) const
{
    TCycle cycle;
    cycle.Count = c;
    // Each requested item whose offset and interval make it due in cycle c is set in the result.
    for (int p = 0; p < EcuParamCount; ++p)
        if (RequestParams.test(p) && IsDue(ParamOffset[p], ParamInterval[p], c))
            cycle.Params.set(p);
    for (int s = 0; s < EcuSwitchCount; ++s)
        if (RequestSwitches.test(s) && IsDue(SwitchOffset[s], SwitchInterval[s], c))
            cycle.Switches.set(s);
    cycle.DtcDue = HasDtc && IsDue(DtcOffset, DtcInterval, c);
    return cycle;
}

TDashSchedule::TCycle TDashSchedule::Next()
{
    // The count stays below INT_MAX so it fits the int RequestCount.
    constexpr int64_t Wrap = 2147483647;
    int64_t c = RequestCount;
    // When HasEcuItems() is false no search is made and the current count is used as it is.
    if (HasEcuItems()) {
        // The first pass searches from the current count; if the next due cycle would reach Wrap,
        // the second searches from 0. If neither finds one, as when every interval is 0, c ends at
        // 0.
        for (int pass = 0; pass < 2; ++pass) {
            int64_t next = std::numeric_limits<int64_t>::max();
            for (int p = 0; p < EcuParamCount; ++p)
                if (RequestParams.test(p))
                    next = std::min(next, NextDue(ParamOffset[p], ParamInterval[p], c));
            for (int s = 0; s < EcuSwitchCount; ++s)
                if (RequestSwitches.test(s))
                    next = std::min(next, NextDue(SwitchOffset[s], SwitchInterval[s], c));
            if (HasDtc) next = std::min(next, NextDue(DtcOffset, DtcInterval, c));
            if (next < Wrap) {
                c = next;
                break;
            }
            c = 0; // past the end of the count: it starts again from 0
        }
    }
    TCycle cycle = Due(static_cast<int>(c));
    // The stored count is the cycle after the one returned, back to 0 at Wrap.
    RequestCount = c + 1 >= Wrap ? 0 : static_cast<int>(c + 1);
    return cycle;
}
