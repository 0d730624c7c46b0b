#pragma once

// One shape of log file that the reader knows. A dialect looks at the first lines of a
// file and says whether they are its own; if so it knows the columns (captions with their
// units) and reads the lines after them as rows. The reader around it does the rest: the
// text's encoding, the lines, where the values go, the messages.

#include "LogFields.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <limits>
#include <vector>

// More columns than this and the rest are left out: every column gets a graph.
constexpr int LogMaxColumns = 1000;

struct TLogTextLine {
    qint64 Number = 0; // from 1
    QByteArray Text;   // without its line end
    bool Cut = false;  // the file's last line, without a line end
};

enum class TLogDetect {
    No,   // not this dialect's (Why says why, when it looked like one of its files)
    More, // the lines so far could be; more are needed to tell
    Yes,  // the columns are known; the lines from RowsFrom() on are rows
};

// A line after the header.
enum class TLogRowRead {
    Row,   // Time and Values hold a row
    Skip,  // a blank line, a marker
    End,   // the rows end here (a second header)
    Fault, // Why says what is wrong; the rows end here
};

// One row as a dialect reads it, in the reader's buffers: the time in milliseconds, one
// value per column (NaN: none), and per column whether a number or a word was ever seen.
struct TLogRow {
    double Time = 0;
    std::vector<double> Values;
    std::vector<char> HasNumber, HasText;
    QString Why; // of a Fault

    // Column c's field with the file's decimal mark: empty is a value not measured, a word
    // among numbers ("N" for a gear) is a gap too, and a column of only words is left out.
    void Field(size_t c, QByteArrayView field, char decimal)
    {
        if (LogUnquoted(field).isEmpty()) {
            Values[c] = std::numeric_limits<double>::quiet_NaN();
        } else if (LogParseNumber(field, decimal, Values[c])) {
            HasNumber[c] = 1;
        } else {
            Values[c] = std::numeric_limits<double>::quiet_NaN();
            HasText[c] = 1;
        }
    }
};

class TLogDialect {
  public:
    virtual ~TLogDialect() = default;

    // The first lines of a file as text (UTF-8 when utf8, else as written); more: whether
    // further lines may come. Asked again with more lines until it answers Yes or No.
    virtual TLogDetect Detect(const std::vector<TLogTextLine>& lines, bool more, bool utf8) = 0;
    // After No: why the lines are not a log of this dialect, or nothing when they do not
    // look like one at all.
    virtual QString Why() const { return FWhy; }
    // After Yes: the index in the lines of the first row, the captions, and whether there
    // were more than LogMaxColumns.
    size_t RowsFrom() const { return FRowsFrom; }
    const QStringList& Captions() const { return FCaptions; }
    bool ColumnsCut() const { return FColumnsCut; }

    virtual TLogRowRead Row(QByteArrayView line, qint64 number, TLogRow& row) = 0;
    // The file's last line, without its line end, has fewer fields than a row: it was cut
    // off while being written.
    virtual bool CutShort(QByteArrayView line) const = 0;

  protected:
    // What Detect found, for the questions above.
    QStringList FCaptions;
    bool FColumnsCut = false;
    size_t FRowsFrom = 0;
    QString FWhy;
};
