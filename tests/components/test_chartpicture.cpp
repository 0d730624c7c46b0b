#include "ChartPicture.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <qcustomplot.h>

#include <gtest/gtest.h>

namespace {

// A picture filled red, remembering the area it was asked to draw in.
TChartPicture RedPicture(QSize size, QSize* drawnIn, TChartPicture::TPage page = {})
{
    TChartPicture picture;
    picture.Size = size;
    picture.Page = page;
    picture.Title = QStringLiteral("Red");
    picture.Paint = [drawnIn](QCPPainter& painter, QSize area) {
        *drawnIn = area;
        painter.fillRect(QRect(QPoint(0, 0), area), Qt::red);
    };
    return picture;
}

QByteArray Contents(const QString& fileName)
{
    QFile f(fileName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// The kind from the extension, in any case: a PNG of the size, or a one-page PDF whose
// page is the picture's size or A4 across with the drawing's height from the page.
TEST(ChartPicture, WritesPngAndPdfByExtension)
{
    QTemporaryDir dir;
    struct Case {
        const char* Name;
        TChartPicture::TPage Page;
        bool Pdf;
    };
    const Case cases[] = {
        {"a.png", TChartPicture::pgPictureSize, false},
        {"b.PNG", TChartPicture::pgA4Landscape, false},
        {"c.pdf", TChartPicture::pgPictureSize, true},
        {"d.PDF", TChartPicture::pgA4Landscape, true},
    };
    for (const Case& c : cases) {
        const QString file = dir.filePath(c.Name);
        QSize drawn;
        EXPECT_EQ(WriteChartPicture(file, RedPicture(QSize(300, 200), &drawn, c.Page)), QString())
            << c.Name;
        const QByteArray bytes = Contents(file);
        if (!c.Pdf) {
            const QImage image = QImage::fromData(bytes, "PNG");
            ASSERT_EQ(image.size(), QSize(300, 200)) << c.Name;
            EXPECT_EQ(image.pixel(150, 100), qRgb(255, 0, 0)) << c.Name;
            EXPECT_EQ(drawn, QSize(300, 200)) << c.Name;
            continue;
        }
        EXPECT_TRUE(bytes.startsWith("%PDF")) << c.Name;
        EXPECT_EQ(bytes.count("/Type /Page") - bytes.count("/Type /Pages"), 1) << c.Name;
        if (c.Page == TChartPicture::pgPictureSize) {
            EXPECT_EQ(drawn, QSize(300, 200)) << c.Name;
            EXPECT_TRUE(bytes.contains("/MediaBox [0 0 300.000000 200.000000]")) << c.Name;
        } else {
            // A4 less 8 mm each side: 281 mm by 194 mm.
            EXPECT_EQ(drawn.width(), 300) << c.Name;
            EXPECT_NEAR(drawn.height(), 300 * 194 / 281, 2) << c.Name;
        }
    }
}

// Nothing is written, and the reason is given, for a name that is no picture's, a folder
// that is not there, or a picture with nothing to draw; a file that was there stays.
TEST(ChartPicture, RefusesWhatCannotBeWritten)
{
    QTemporaryDir dir;
    const QString kept = dir.filePath("kept.png");
    {
        QFile f(kept);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    QSize drawn;
    struct Case {
        QString Name;
        TChartPicture Picture;
    };
    TChartPicture empty = RedPicture(QSize(0, 200), &drawn);
    TChartPicture unpainted = RedPicture(QSize(300, 200), &drawn);
    unpainted.Paint = nullptr;
    const Case cases[] = {
        {dir.filePath("a.jpg"), RedPicture(QSize(300, 200), &drawn)},
        {dir.filePath("a"), RedPicture(QSize(300, 200), &drawn)},
        {dir.filePath("a.png.txt"), RedPicture(QSize(300, 200), &drawn)},
        {dir.filePath("missing/a.png"), RedPicture(QSize(300, 200), &drawn)},
        {dir.filePath("missing/a.pdf"), RedPicture(QSize(300, 200), &drawn)},
        {kept, empty},
        {kept, unpainted},
    };
    for (const Case& c : cases) {
        const QString error = WriteChartPicture(c.Name, c.Picture);
        EXPECT_TRUE(error.startsWith("Cannot write " + c.Name + ": ")) << error.toStdString();
        EXPECT_GT(error.size(), QString("Cannot write " + c.Name + ": ").size());
        EXPECT_EQ(drawn, QSize()) << c.Name.toStdString();
    }
    EXPECT_EQ(Contents(kept), "old");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"kept.png"});
}
