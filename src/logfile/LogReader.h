#pragma once

// Reads a CSV log of the live-data window (or of another logger that writes the same
// shape) into columns. No window code: the viewer shows what comes back, the messages
// included. The bytes are taken in chunks, so a file is read as a stream and never held
// whole in memory.
//
// The format: a header line whose first field is "Time" (or "Time (ms)", "Time (s)" and
// the like from other loggers) followed by one caption per column up to the first empty
// field; then one line per row, the time first, one number per column, extra fields
// ignored. An empty field is a value that was not measured: it reads as NaN ("no value")
// and the row is kept. A line that does not start with a number ends the rows: the
// live-data window starts a new header when its column set changes, and only the first
// set is read.
//
// Other loggers' shapes are read too: captions and values in double quotes; ";" or a tab
// between the fields (the character that ends the header's first field), with "," or "."
// as the decimal mark (the first data line that holds either says which; a "," file
// always has "."); times below zero (rows before a trigger). A field that is not a number
// is no value; a column that has no number at all is left out and named in a note. A last
// line without its line end and with fewer fields than the header was cut off while being
// written: it is left out, with a note.

#include "LogData.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

// A Note says what was left out of a file that is otherwise read; it needs no answer.
enum class TLogMessageKind { Error, Warning, Information, Note };

struct TLogMessage {
    TLogMessageKind Kind;
    QString Text;
};

struct TLogReadResult {
    TLogData Data;
    std::vector<TLogMessage> Messages; // to be shown in this order
    bool Usable = false;               // a header was recognised and at least one row read
};

class TLogReader {
  public:
    // More than this many columns and the rest are left out: every column gets a graph.
    static constexpr int MaxColumns = 1000;
    // A line longer than this is not a log line (a binary file, say), however the input is
    // cut into chunks.
    static constexpr int MaxLineLength = 1 << 20;

    // The input's length when known: the columns are sized for it after the first row.
    void SetSizeHint(qint64 totalBytes);
    // A shorter limit than MaxLineLength, so that a small input can meet it (the fuzz target).
    void SetMaxLineLength(int bytes) { FMaxLineLength = std::clamp(bytes, 1, int(MaxLineLength)); }
    void Feed(QByteArrayView bytes);
    // Reading has ended (a fault, a second header); the rest of the input is not needed.
    bool Done() const { return FState == TState::Done; }
    // The end of the input. A read error met on the way is passed in as its message.
    TLogReadResult Finish(const QString& readError = QString());

  private:
    enum class TState { Header, Rows, Done };

    void Line(QByteArrayView line);
    void Header(QByteArrayView line);
    void Row(QByteArrayView line);
    void Fail(const QString& why);
    void Note(const QString& text);
    // A field as a number with the file's decimal mark.
    bool Number(QByteArrayView field, double& value) const;
    int FieldCount(QByteArrayView line) const;

    TState FState = TState::Header;
    QByteArray FPartial; // the start of a line that the next chunk ends
    qint64 FLineNumber = 0;
    qint64 FSizeHint = 0;
    int FMaxLineLength = MaxLineLength;
    double FTimeScale = 1; // 1000 for times in seconds
    bool FUtf8 = false;    // the file starts with a UTF-8 byte-order mark
    char FSeparator = ',';
    char FDecimal = '.'; // 0: not known yet (no data line has shown a mark)
    std::vector<double> FRow;
    std::vector<char> FHasNumber, FHasText; // per column, seen in any row
    TLogReadResult FResult;
    bool FRecognised = false;
};

// The whole input at once.
TLogReadResult ReadLog(QByteArrayView bytes);
// The file, in chunks. A file that cannot be opened (or a folder) is an error message
// saying so (LogNotOpenedText).
TLogReadResult ReadLogFile(const QString& fileName);

// A value as the viewer shows it: the shortest general notation, "." decimals; nothing
// for no value.
QString LogValueText(double value);

// The messages of the format.
extern const char* const LogNotRecognisedText;
extern const char* const LogChangedText;
extern const char* const LogNoDataText;
// "An error occurred while loading in the log file (" + why + "). The data displayed
// will not be complete."
QString LogLoadErrorText(const QString& why);
// "The file \"" + name + "\" could not be opened (" + why + ")."
QString LogNotOpenedText(const QString& fileName, const QString& why);
// "not shown: Gear, Mode": columns without a single number.
QString LogNotShownText(const QStringList& captions);
extern const char* const LogCutLineText;
