#include "LogComments.h"

#include "TextCodec.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

QString CommentsFileName(const QString& logFileName)
{
    if (logFileName.size() < 3) return {};
    const QString name = logFileName.left(logFileName.size() - 3) + QStringLiteral("txt");
    // "Resave Comments" would write over the log.
    if (QFileInfo(name).absoluteFilePath() == QFileInfo(logFileName).absoluteFilePath()) return {};
    return name;
}

bool WriteCommentsFile(const QString& path, const QStringList& lines, QString* error)
{
    QString text;
    for (const QString& l : lines)
        text += l + QStringLiteral("\r\n");
    // Written beside and put in place once on the disk (commit syncs before it renames):
    // a full disk or a power cut leaves the comments that were there, never an empty file.
    QSaveFile f(path);
    const QByteArray bytes = ToWin1252(text);
    const bool ok = f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.commit();
    if (!ok && error) *error = f.errorString();
    return ok;
}

bool SaveCommentsFile(const QString& path, const QStringList& lines)
{
    if (lines.isEmpty() || (lines.size() == 1 && lines.front().isEmpty())) return true;
    return WriteCommentsFile(path, lines);
}

QString CommentsFirstLine(const QString& ecuDescriptionOrEmpty)
{
    if (ecuDescriptionOrEmpty.isEmpty()) return QStringLiteral("Log From Subaru ECU");
    return (QStringLiteral("Log From ") + ecuDescriptionOrEmpty).left(89);
}

TCommentsRead ReadCommentsFile(const QString& path, qint64 maxBytes)
{
    TCommentsRead r;
    QFile file(path);
    if (path.isEmpty() || !QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) return r;
    const QByteArray bytes = file.read(maxBytes);
    r.Found = true;
    r.Partial = !file.atEnd();
    r.Text = FromWin1252(bytes);
    r.Text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (r.Text.endsWith(QLatin1Char('\n'))) r.Text.chop(1);
    return r;
}
