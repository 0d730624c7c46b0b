#pragma once

// The comments file: the ".txt" beside each log, a memo of Windows-1252 lines with CR LF
// ends. The live-data window writes it with the log; the viewer shows it and saves it again.

#include <QString>
#include <QStringList>

// The comments file of a log: its name with the last three characters "txt". Empty when
// that names no other file (a name shorter than three characters, or a log whose own name
// ends in "txt", whose comments would be the log itself).
QString CommentsFileName(const QString& logFileName);

// One CR LF terminated line per memo line (none: an empty file), handed to the disk. The
// file is replaced whole or not at all: a failed save leaves what was there before (or
// nothing), never an empty or cut file. False, with why in error, when it could not be.
bool WriteCommentsFile(const QString& path, const QStringList& lines, QString* error = nullptr);
// As WriteCommentsFile, but an empty memo (no lines, or one empty line) writes no file and
// counts as success.
bool SaveCommentsFile(const QString& path, const QStringList& lines);
// The memo's first line: "Log From " + the ECU's description, cut to 89 characters, or
// "Log From Subaru ECU" when the ECU was not identified (empty description).
QString CommentsFirstLine(const QString& ecuDescriptionOrEmpty);

struct TCommentsRead {
    bool Found = false;   // the file is there and could be opened
    QString Text;         // lines joined by "\n", without the last line end
    bool Partial = false; // longer than was read
};

// The comments file, read up to maxBytes: a comments file is a few lines, and anything far
// past that is not one to edit.
TCommentsRead ReadCommentsFile(const QString& path, qint64 maxBytes);
