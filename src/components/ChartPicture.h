#pragma once

// Charts written to a file: a PNG picture, or a one-page PDF document; the kind from the
// name's extension. The file is written whole or not at all.

#include <QSize>
#include <QString>

#include <functional>

class QCPPainter;

struct TChartPicture {
    // How the drawing is laid on a PDF page.
    enum TPage {
        pgPictureSize, // a page the picture's size in points, no margins
        pgA4Landscape, // A4 landscape with 8 mm margins, the drawing scaled to its width
    };

    // The picture's pixels; on an A4 page its width in the drawing's units.
    QSize Size;
    TPage Page = pgPictureSize;
    bool Antialiased = false; // for the PNG
    QString Title;            // the PDF's document title
    // Draws the picture in the area of that size from (0, 0).
    std::function<void(QCPPainter& painter, QSize size)> Paint;
};

// Writes the picture to the file: ".png" or ".pdf" (any case). Empty, or what went wrong.
QString WriteChartPicture(const QString& fileName, const TChartPicture& picture);
