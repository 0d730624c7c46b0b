// The dash screen files, fed any bytes: the grammar, then the screen taking the tree (the
// classes and their properties), painting it, and writing it back. What loads must write
// out as a file that loads again to the same screen.
//
// An input may carry a picture: the bytes after a line "#picture" (a comment to the
// grammar) are the file picture.png, and the same bytes picture.bmp, in a folder of the
// target's own that the screen's picture names are found in.
#include "DashFile.h"
#include "DashScreen.h"
#include "FuzzCommon.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

namespace {

const QString& PictureFolder()
{
    static const QTemporaryDir dir;
    static const QString path = dir.path();
    return path;
}

// The input's picture in the folder, or no picture there.
void PutPicture(const QByteArray& bytes, bool present)
{
    static bool there = false;
    if (!present && !there)
        return;
    for (const char* name : {"picture.png", "picture.bmp"}) {
        QFile file(QDir(PictureFolder()).filePath(QLatin1String(name)));
        if (present && file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(bytes);
        else if (!present)
            file.remove();
    }
    there = present;
}

// A picture decoded is at most this big, so that a run stays quick.
constexpr qint64 PictureLimit = 16 * 1024 * 1024;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInit<QGuiApplication>();
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype mark = bytes.indexOf("\n#picture\n");
    PutPicture(mark < 0 ? QByteArray() : bytes.mid(mark + 10), mark >= 0);
    if (mark >= 0)
        bytes.truncate(mark + 1);
    TDfmObject tree;
    try {
        tree = ParseScreenFile(bytes);
    } catch (const EDashFileError&) {
        return 0;
    }
    // The grammar's own round trip: what it writes it reads back, and from then on as the
    // same tree. (The first pass may lose a property named "On..." that sat on its
    // object's line: written on a line of its own, the event-handler filter takes it.)
    try {
        const TDfmObject once = ParseScreenFile(WriteScreenFile(tree));
        if (!(ParseScreenFile(WriteScreenFile(once)) == once))
            __builtin_trap();
    } catch (const EDashFileError&) {
        __builtin_trap();
    }

    TDashScreen screen;
    screen.SetClock([] { return FuzzNow(); });
    screen.SetBaseDirectory(PictureFolder());
    screen.SetPictureLimit(PictureLimit);
    try {
        screen.Load(tree);
    } catch (const EDashFileError&) {
        return 0;
    }
    // Painting is bounded by the screen's largest side; the big ones only slow the run.
    const QSize area = screen.Size();
    if (qint64(area.width()) * area.height() <= 1024 * 1024)
        screen.PaintAll();

    const TDfmObject saved = screen.Save();
    TDashScreen again;
    again.SetBaseDirectory(PictureFolder());
    again.SetPictureLimit(PictureLimit);
    try {
        again.Load(ParseScreenFile(WriteScreenFile(saved)));
    } catch (const EDashFileError&) {
        __builtin_trap(); // a screen we wrote that we cannot read
    }
    if (!(again.Save() == saved))
        __builtin_trap();
    return 0;
}
