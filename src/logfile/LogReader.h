#pragma once

// Reads a log of the live-data window, or of another logger, into columns. No window code:
// the viewer shows what comes back, the messages included. The bytes are taken in chunks,
// so a file is read as a stream and never held whole in memory.
//
// The text may be UTF-16 (little or big end first) or UTF-8 with a byte-order mark, else it
// is taken as written (Windows-1252 for the program's own). The first lines are held until
// one of the dialects (DelimitedDialect.h, SparseDialect.h, DeclaredDialect.h) claims them;
// its columns are then filled row by row. A file that none claims is refused, with the
// reason. An empty field is a value that was not measured: it reads as NaN ("no value")
// and the row is kept. A column that has no number at all is left out and named in a note.
// A last line without its line end and with fewer fields than a row was cut off while
// being written: it is left out, with a note.

#include "LogData.h"
#include "LogDialect.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

class QStringDecoder;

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
    bool Cancelled = false;            // the read was stopped (TLogReadControl): nothing to show
};

// A long read's progress, and its stop, from another thread.
struct TLogReadControl {
    std::atomic<qint64> BytesRead{0};
    std::atomic<qint64> TotalBytes{0};
    std::atomic<bool> Cancel{false};
};

class TLogReader {
  public:
    // More than this many columns and the rest are left out: every column gets a graph.
    static constexpr int MaxColumns = LogMaxColumns;
    // A line longer than this is not a log line (a binary file, say), however the input is
    // cut into chunks.
    static constexpr int MaxLineLength = 1 << 20;
    // The first lines held while the dialect is told: at most this many, of this many bytes.
    static constexpr int MaxDetectLines = 2000;
    static constexpr qint64 MaxDetectBytes = 1 << 20;

    TLogReader();
    ~TLogReader();
    TLogReader(const TLogReader&) = delete;
    TLogReader& operator=(const TLogReader&) = delete;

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
    enum class TState { Detect, Rows, Done };
    enum class TEncoding { Unknown, AsWritten, Utf8, Utf16 };

    void Decode(QByteArrayView bytes, bool last);
    void Lines(QByteArrayView bytes);
    void Line(QByteArrayView line);
    // Asks the dialects about the lines held; more: whether more lines may come.
    void Detect(bool more);
    void Start(TLogDialect& dialect);
    void Row(QByteArrayView line, qint64 number);
    void Fail(const QString& why);
    void Refuse(const QString& why);
    void Note(const QString& text);

    TState FState = TState::Detect;
    TEncoding FEncoding = TEncoding::Unknown;
    QByteArray FStart; // the first bytes, until they say the encoding
    std::unique_ptr<QStringDecoder> FDecoder;
    QString FHeldSurrogate; // the first half of a pair that the next chunk ends
    QByteArray FPartial;    // the start of a line that the next chunk ends
    qint64 FLineNumber = 0;
    qint64 FSizeHint = 0;
    int FMaxLineLength = MaxLineLength;
    std::vector<std::unique_ptr<TLogDialect>> FDialects; // in the order they are asked
    std::vector<char> FRejected;
    TLogDialect* FDialect = nullptr;
    std::vector<TLogTextLine> FLines; // held while the dialect is told
    qint64 FLinesBytes = 0;
    TLogRow FRow;
    TLogReadResult FResult;
    bool FRecognised = false;
};

// The whole input at once.
TLogReadResult ReadLog(QByteArrayView bytes);
// The file, in chunks. A file that cannot be opened (or a folder) is an error message
// saying so (LogNotOpenedText). With a control, the bytes read so far are counted there,
// and a Cancel set there stops the read at the next chunk: the result is then Cancelled,
// without data or messages.
TLogReadResult ReadLogFile(const QString& fileName, TLogReadControl* control = nullptr);

// A value as the viewer shows it: the shortest general notation, "." decimals; nothing
// for no value.
QString LogValueText(double value);

// The messages of the format.
extern const char* const LogNotRecognisedText;
// LogNotRecognisedText, then on a line of its own why ("no column of times: ...").
QString LogNotRecognisedWhyText(const QString& why);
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
