#include "DashGauge.h"

#include "EcuConstData.h"

#include <QPainter>

#include <cmath>
#include <cstring>

namespace {
// An ECU parameter, switch or sensor channel by its identifier, in any letter case.
int IdentIndex(const TDfmProp& p, int count, QString (*ident)(int))
{
    if (p.Value.Kind == TDfmValue::vkIdent)
        for (int i = 0; i < count; ++i)
            if (p.Value.Text.compare(ident(i), Qt::CaseInsensitive) == 0) return i;
    DashProp::Invalid(p);
}
} // namespace

TDashGauge::TDashGauge(TDashHost* host) : TDashControl(host)
{
    FBounds = QRect(0, 0, 65, 65);
}

void TDashGauge::SetValueAnalogue(double v)
{
    FValueAnalogue = v;
    if (!FHost) return;
    if (FFullRepaint)
        FHost->RepaintAll();
    else if (Visible())
        FHost->DrawValueOf(*this);
}

void TDashGauge::SetValueDigital(bool b)
{
    if (b == FValueDigital) return;
    FValueDigital = b;
    if (!FHost || !Visible()) return;
    if (FRedrawScreen)
        FHost->RepaintAll();
    else
        FHost->DrawValueOf(*this);
}

void TDashGauge::SetInvert(bool v)
{
    FInvert = v;
    Invalidate();
}

bool TDashGauge::ReadProperty(const TDfmProp& p)
{
    using namespace DashProp;
    const QString& n = p.Name;
    if (SameName(n, "UpdateInterval")) {
        SetUpdateInterval(Int(p));
    } else if (SameName(n, "UpdateOffset")) {
        SetUpdateOffset(Int(p));
    } else if (FPubDataSource && SameName(n, "DataSource")) {
        SetDataSource(static_cast<TDashDataSource>(Enum(p, {"ddsECU", "ddsExternal"})));
    } else if (FPubAnalogue && SameName(n, "DataChannelECUAnalogue")) {
        SetDataChannelECUAnalogue(static_cast<TEcuParam>(
            IdentIndex(p, EcuParamCount, [](int i) { return EcuParamIdent(i); })));
    } else if (FPubAnalogue && SameName(n, "DataChannelDefinition")) {
        SetDataChannelDefinition(p.Value.Text);
    } else if (FPubDigital && SameName(n, "DataChannelECUDigital")) {
        SetDataChannelECUDigital(static_cast<TEcuSwitch>(
            IdentIndex(p, EcuSwitchCount, [](int i) { return EcuSwitchIdent(i); })));
    } else if (FPubExternal && SameName(n, "DataChannelExternal")) {
        SetDataChannelExternal(
            static_cast<TSensorChannel>(IdentIndex(p, SensorChannelCount, [](int i) {
                return SensorChannelIdent(static_cast<TSensorChannel>(i));
            })));
    } else if (FPubValueAnalogue && SameName(n, "ValueAnalogue")) {
        SetValueAnalogue(Float(p));
    } else if (FPubValueDigital && SameName(n, "ValueDigital")) {
        SetValueDigital(Bool(p));
    } else {
        return TDashControl::ReadProperty(p);
    }
    return true;
}

void TDashGauge::WriteProperties(std::vector<TDfmProp>& out) const
{
    using namespace DashProp;
    TDashControl::WriteProperties(out);
    out.push_back(MakeInt(QStringLiteral("UpdateInterval"), FUpdateInterval));
    out.push_back(MakeInt(QStringLiteral("UpdateOffset"), FUpdateOffset));
    if (FPubDataSource)
        out.push_back(MakeIdent(QStringLiteral("DataSource"), FDataSource == ddsECU
                                                                  ? QStringLiteral("ddsECU")
                                                                  : QStringLiteral("ddsExternal")));
    if (FPubAnalogue)
        out.push_back(
            MakeIdent(QStringLiteral("DataChannelECUAnalogue"), EcuParamIdent(FChannelAnalogue)));
    if (FPubAnalogue && !FChannelDefinition.isEmpty())
        out.push_back(MakeString(QStringLiteral("DataChannelDefinition"), FChannelDefinition));
    if (FPubDigital)
        out.push_back(
            MakeIdent(QStringLiteral("DataChannelECUDigital"), EcuSwitchIdent(FChannelDigital)));
    if (FPubExternal)
        out.push_back(
            MakeIdent(QStringLiteral("DataChannelExternal"), SensorChannelIdent(FChannelExternal)));
}

// ---------------------------------------------------------------- TDashBackground

TDashBackground::TDashBackground(TDashHost* host) : TDashControl(host)
{
    const QSize client = host ? host->ClientSize() : QSize(640, 480);
    FBounds = QRect(QPoint(0, 0), client);
}

void TDashBackground::SetPosition(TDBPosition p)
{
    const bool refit = (p == dbStretched) != (FPosition == dbStretched);
    FPosition = p;
    if (refit && (!FHost || !FHost->Loading())) LoadBitmap();
    Invalidate();
}

void TDashBackground::SetBitmapFile(const QString& f)
{
    FBitmapFile = f;
    // While the file is read, the picture waits for the position and size it is drawn at.
    if (!FHost || !FHost->Loading()) LoadBitmap();
    Invalidate();
}

void TDashBackground::LoadBitmap()
{
    // Stretched, it is fitted once to the screen; centred and tiled it is drawn as it is.
    FPicture = FBitmapFile.isEmpty()
                   ? QImage()
                   : LoadPicture(FBitmapFile, FPosition == dbStretched ? Bounds().size() : QSize());
    FTiled = QImage();
}

void TDashBackground::Resized()
{
    if (FPosition == dbStretched) LoadBitmap();
}

QString TDashBackground::NotLoadedText() const
{
    return QStringLiteral("Background Bitmap Not Loaded: (") +
           (FHost ? FHost->BaseDirectory() : QString()) + QStringLiteral(")  ") + FBitmapFile;
}

bool TDashBackground::ReadProperty(const TDfmProp& p)
{
    if (SameName(p.Name, "Position"))
        SetPosition(
            static_cast<TDBPosition>(DashProp::Enum(p, {"dbCentred", "dbTiled", "dbStretched"})));
    else if (SameName(p.Name, "BitmapFile"))
        SetBitmapFile(DashProp::String(p));
    else
        return TDashControl::ReadProperty(p);
    return true;
}

void TDashBackground::WriteProperties(std::vector<TDfmProp>& out) const
{
    TDashControl::WriteProperties(out);
    static const char* const names[] = {"dbCentred", "dbTiled", "dbStretched"};
    out.push_back(DashProp::MakeIdent(QStringLiteral("Position"), QLatin1String(names[FPosition])));
    if (!FBitmapFile.isEmpty())
        out.push_back(DashProp::MakeString(QStringLiteral("BitmapFile"), FBitmapFile));
}

void TDashBackground::DrawFace(QPainter& p)
{
    if (FPicture.isNull()) {
        p.setPen(Qt::red);
        TDashFont font;
        p.setFont(font.ToQFont());
        p.drawText(QPoint(2, 2 + p.fontMetrics().ascent()), NotLoadedText());
        return;
    }
    const int pw = FPicture.width(), ph = FPicture.height();
    switch (FPosition) {
    case dbCentred:
        p.drawImage((Width() - pw) / 2, (Height() - ph) / 2, FPicture);
        break;
    case dbTiled:
        // Tiled once into an image of the screen's size: a small tile on a big screen would
        // otherwise be millions of draws on every full repaint. The tiles start at the top
        // left corner and the last row and column are cut by the edge.
        if (FTiled.size() != Bounds().size()) {
            // One row of tiles, then that row's lines copied down the screen.
            const QImage::Format format = FPicture.hasAlphaChannel()
                                              ? QImage::Format_ARGB32_Premultiplied
                                              : QImage::Format_RGB32;
            QImage row(Width(), std::min(ph, Height()), format);
            row.fill(Qt::transparent);
            {
                QPainter rp(&row);
                rp.fillRect(row.rect(), QBrush(FPicture));
            }
            FTiled = QImage(Bounds().size(), format);
            for (int y = 0; y < FTiled.height(); ++y)
                std::memcpy(FTiled.scanLine(y), row.constScanLine(y % row.height()),
                            static_cast<size_t>(row.bytesPerLine()));
        }
        p.drawImage(0, 0, FTiled);
        break;
    case dbStretched:
        p.drawImage(QRect(0, 0, Width(), Height()), FPicture);
        break;
    }
}
