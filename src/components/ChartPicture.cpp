#include "ChartPicture.h"

#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>

#include <qcustomplot.h>

#include <algorithm>

namespace {

QString CannotWrite(const QString& fileName, const QString& why)
{
    return QStringLiteral("Cannot write ") + fileName + QStringLiteral(": ") + why;
}

bool WritePdf(QIODevice& file, const TChartPicture& picture)
{
    QPdfWriter pdf(&file);
    pdf.setTitle(picture.Title);
    QSize area = picture.Size;
    if (picture.Page == TChartPicture::pgA4Landscape) {
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setPageOrientation(QPageLayout::Landscape);
        pdf.setPageMargins(QMarginsF(8, 8, 8, 8), QPageLayout::Millimeter);
    } else {
        pdf.setResolution(72); // one point a pixel
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        pdf.setPageSize(
            QPageSize(QSizeF(area), QPageSize::Point, QString(), QPageSize::ExactMatch));
    }
    QCPPainter painter;
    if (!painter.begin(&pdf)) return false;
    if (picture.Page == TChartPicture::pgA4Landscape) {
        // The drawing's width across the page, its height as the page's shape gives.
        const QRect page = painter.viewport();
        area.setHeight(area.width() * page.height() / std::max(1, page.width()));
        painter.setWindow(QRect(QPoint(0, 0), area));
    }
    picture.Paint(painter, area);
    return painter.end();
}

bool WritePng(QIODevice& file, const TChartPicture& picture)
{
    QImage image(picture.Size, QImage::Format_RGB32);
    QCPPainter painter(&image);
    if (picture.Antialiased) painter.setRenderHint(QPainter::Antialiasing);
    picture.Paint(painter, picture.Size);
    painter.end();
    return image.save(&file, "PNG");
}

} // namespace

QString WriteChartPicture(const QString& fileName, const TChartPicture& picture)
{
    const bool pdf = fileName.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive);
    if (!pdf && !fileName.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive))
        return CannotWrite(fileName, QStringLiteral("a picture is written as .png or .pdf"));
    if (picture.Size.width() < 1 || picture.Size.height() < 1 || !picture.Paint)
        return CannotWrite(fileName, QStringLiteral("the picture is empty"));
    // Written beside and then put in place: a failed save leaves an existing file as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) return CannotWrite(fileName, file.errorString());
    const bool ok = pdf ? WritePdf(file, picture) : WritePng(file, picture);
    // Not committed, the half-written file is dropped.
    if (!ok || !file.commit()) return CannotWrite(fileName, file.errorString());
    return {};
}
