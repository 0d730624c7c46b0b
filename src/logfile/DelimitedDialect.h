#pragma once

// Logs of delimited text with a header line: the live-data window's own CSV and the many
// loggers that write the same shape. The header is the first line whose first field names
// the times ("Time", "TIME", "Time(s)", "Time (msec)", "Seconds", "Offset", in any case and
// spacing; or a "Device Time" column anywhere, of clock times) and whose next line is a row
// of as many fields; lines before it are left out. A header on the first line is taken
// whatever follows, as the program has always read its own logs.
//
// Fields are separated by what ends the header's first field (",", ";" or a tab; blanks
// around them are ignored), perhaps in double quotes; with ";" or a tab the first data line
// that holds "," or "." says which is the decimal mark. A line of units under the header
// (MegaLogViewer's) adds each unit to its caption, and says whether the times are seconds.
// Times are numbers (milliseconds, or seconds as the caption or units say; a bare "time"
// with decimals is in seconds) or clock times with or without a date.
//
// A row is the time and one number per column, extra fields ignored; an empty field is no
// value, a word among numbers is no value (the reader leaves out a column of words). A line
// that does not start with a number ends the rows: the live-data window starts a new header
// when its column set changes, and only the first set is read.

#include "LogDialect.h"

#include <limits>

class TDelimitedDialect : public TLogDialect {
  public:
    TLogDetect Detect(const std::vector<TLogTextLine>& lines, bool more, bool utf8) override;
    TLogRowRead Row(QByteArrayView line, qint64 number, TLogRow& row) override;
    bool CutShort(QByteArrayView line) const override;

    char Separator() const { return FSeparator; }
    // Lines with no header among them before the reader gives up on this dialect.
    static constexpr int MaxLinesBeforeHeader = 50;

  protected:
    // Rows may end before the last column; the columns after it have no value.
    bool FShortRows = false;
    // The rows among the lines after a Yes: at most this many, their indices.
    std::vector<size_t> FirstRows(const std::vector<TLogTextLine>& lines, size_t count) const;
    int FieldCount(QByteArrayView line) const;
    int HeaderFields() const { return FNeeded; }

  private:
    enum class TTimeUnit { Ms, Seconds, Guess };

    // The line as a header: false when no field of it names the times.
    bool ReadHeader(QByteArrayView line, bool utf8);
    bool IsRowStart(QByteArrayView line) const;
    bool IsUnitsLine(QByteArrayView line) const;
    void ReadUnits(QByteArrayView line);
    bool Time(QByteArrayView field, double& ms);
    QString FirstLineWhy(QByteArrayView line) const;

    char FSeparator = ',';
    char FDecimal = '.'; // 0: not known yet (no data line has shown a mark)
    int FTimeColumn = 0;
    bool FPlain = true;        // the time in the first field, the columns after it
    int FNeeded = 1;           // fields a row holds: the time and every column
    std::vector<int> FFieldOf; // per caption, its field in a line
    TTimeUnit FTimeUnit = TTimeUnit::Ms;
    double FTimeScale = 1; // 1000 for seconds
    double FDayOffset = 0; // clock times without a date past midnight
    double FLastTimeOfDay = std::numeric_limits<double>::quiet_NaN();
};
