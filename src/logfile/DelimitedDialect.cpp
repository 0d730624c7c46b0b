#include "DelimitedDialect.h"

#include "LogFields.h"

#include <cmath>

namespace {

enum class TTimeCaption { None, Ms, Seconds, Bare, Clock };

// What a caption says of its column: times (in which unit, if it says), or not.
TTimeCaption TimeCaption(QByteArrayView caption)
{
    if (caption == "Time") return TTimeCaption::Ms; // the program's own
    QByteArray s;
    for (char c : caption)
        if (!LogIsBlank(c) && c != '"' && c != '_') s += char(c >= 'A' && c <= 'Z' ? c + 32 : c);
    if (s == "devicetime") return TTimeCaption::Clock;
    QByteArray unit;
    const qsizetype open = std::max(s.indexOf('('), s.indexOf('['));
    if (open > 0 && (s.endsWith(')') || s.endsWith(']'))) {
        unit = s.sliced(open + 1, s.size() - open - 2);
        s.truncate(open);
    }
    const bool secondsName = s == "seconds" || s == "secs" || s == "sec";
    if (!secondsName && s != "time" && s != "offset" && s != "timestamp") return TTimeCaption::None;
    if (unit.isEmpty()) return secondsName ? TTimeCaption::Seconds : TTimeCaption::Bare;
    if (unit == "s" || unit == "sec" || unit == "secs" || unit == "second" || unit == "seconds")
        return TTimeCaption::Seconds;
    if (unit == "ms" || unit == "msec" || unit == "msecs" || unit == "millisecond" ||
        unit == "milliseconds")
        return TTimeCaption::Ms;
    return TTimeCaption::None;
}

// The separator is what ends the first field: a time caption holds none of them.
char SeparatorOf(QByteArrayView line)
{
    qsizetype from = 0;
    while (from < line.size() && LogIsBlank(line[from]))
        ++from;
    if (from < line.size() && line[from] == '"') {
        const qsizetype close = line.indexOf('"', from + 1);
        from = close < 0 ? line.size() : close;
    }
    qsizetype end = from;
    while (end < line.size() && line[end] != ',' && line[end] != ';' && line[end] != '\t')
        ++end;
    return end < line.size() ? line[end] : ',';
}

size_t NextText(const std::vector<TLogTextLine>& lines, size_t from)
{
    while (from < lines.size() && LogTrimmed(lines[from].Text).isEmpty())
        ++from;
    return from;
}

} // namespace

int TDelimitedDialect::FieldCount(QByteArrayView line) const
{
    TLogFields fields(line, FSeparator);
    QByteArrayView field;
    int n = 0;
    while (fields.Next(field))
        ++n;
    return n;
}

bool TDelimitedDialect::ReadHeader(QByteArrayView line, bool utf8)
{
    FSeparator = SeparatorOf(line);
    FDecimal = FSeparator == ',' ? '.' : 0;
    FCaptions.clear();
    FFieldOf.clear();
    FColumnsCut = false;
    FDayOffset = 0;
    FLastTimeOfDay = std::numeric_limits<double>::quiet_NaN();

    std::vector<QByteArrayView> fields;
    {
        TLogFields split(line, FSeparator);
        QByteArrayView field;
        while (split.Next(field) && fields.size() <= size_t(LogMaxColumns) + 1)
            fields.push_back(LogUnquoted(field));
    }
    if (fields.empty()) return false;
    TTimeCaption kind = TimeCaption(fields[0]);
    FTimeColumn = 0;
    if (kind == TTimeCaption::None) {
        // A phone app's log: clock times in a column of their own among the others.
        for (size_t f = 1; f < fields.size() && kind == TTimeCaption::None; ++f)
            if (TimeCaption(fields[f]) == TTimeCaption::Clock) {
                kind = TTimeCaption::Clock;
                FTimeColumn = int(f);
            }
        if (kind == TTimeCaption::None) return false;
    }
    // Only the program's own "Time," is surely milliseconds.
    if (kind == TTimeCaption::Ms && fields[0] == "Time" && FSeparator != ',')
        kind = TTimeCaption::Bare;
    FTimeUnit = kind == TTimeCaption::Seconds ? TTimeUnit::Seconds
                : kind == TTimeCaption::Bare  ? TTimeUnit::Guess
                                              : TTimeUnit::Ms;
    FTimeScale = FTimeUnit == TTimeUnit::Seconds ? 1000 : 1;

    // A header that starts "Time," is the program's own, in Windows-1252 whatever it holds.
    const bool own = fields[0] == "Time" && FSeparator == ',';
    FNeeded = FTimeColumn + 1;
    for (size_t f = 0; f < fields.size(); ++f) {
        if (int(f) == FTimeColumn) continue;
        if (fields[f].isEmpty()) break;
        if (FCaptions.size() == LogMaxColumns) {
            FColumnsCut = true;
            break;
        }
        QString name = LogCaptionText(fields[f], utf8, !own);
        name.replace(QStringLiteral("\"\""), QStringLiteral("\""));
        FCaptions << name;
        FFieldOf.push_back(int(f));
        FNeeded = std::max(FNeeded, int(f) + 1);
    }
    FPlain = FTimeColumn == 0;
    return true;
}

bool TDelimitedDialect::IsRowStart(QByteArrayView line) const
{
    const QByteArrayView text = LogTrimmed(line, static_cast<unsigned char>(FSeparator));
    if (FTimeColumn == 0) return LogStartsWithNumber(text);
    TLogFields fields(text, FSeparator);
    QByteArrayView field;
    for (int f = 0; f <= FTimeColumn; ++f)
        if (!fields.Next(field)) return false;
    TLogClock clock;
    double number = 0;
    return LogParseClock(field, clock) || LogParseNumber(field, '.', number);
}

bool TDelimitedDialect::IsUnitsLine(QByteArrayView line) const
{
    const QByteArrayView text = LogTrimmed(line, static_cast<unsigned char>(FSeparator));
    return !IsRowStart(text) && FieldCount(text) >= FNeeded;
}

void TDelimitedDialect::ReadUnits(QByteArrayView line)
{
    std::vector<QByteArrayView> units;
    TLogFields split(LogTrimmed(line, static_cast<unsigned char>(FSeparator)), FSeparator);
    QByteArrayView field;
    while (split.Next(field))
        units.push_back(LogUnquoted(field));
    const TTimeCaption time = TimeCaption("time(" + units[size_t(FTimeColumn)].toByteArray() + ")");
    if (time == TTimeCaption::Seconds || time == TTimeCaption::Ms) {
        FTimeUnit = time == TTimeCaption::Seconds ? TTimeUnit::Seconds : TTimeUnit::Ms;
        FTimeScale = time == TTimeCaption::Seconds ? 1000 : 1;
    }
    for (qsizetype c = 0; c < FCaptions.size(); ++c) {
        const QString unit = LogCaptionText(units[size_t(FFieldOf[size_t(c)])], false, true);
        // MegaLogViewer repeats a caption that is its own unit ("RPM", "AFR").
        if (unit.isEmpty() || unit.compare(FCaptions[c], Qt::CaseInsensitive) == 0 ||
            FCaptions[c].endsWith(QStringLiteral("(") + unit + QStringLiteral(")")))
            continue;
        FCaptions[c] += QStringLiteral(" (") + unit + QStringLiteral(")");
    }
}

std::vector<size_t> TDelimitedDialect::FirstRows(const std::vector<TLogTextLine>& lines,
                                                 size_t count) const
{
    std::vector<size_t> rows;
    for (size_t i = NextText(lines, FRowsFrom); i < lines.size() && rows.size() < count;
         i = NextText(lines, i + 1)) {
        if (!IsRowStart(lines[i].Text)) break;
        rows.push_back(i);
    }
    return rows;
}

QString TDelimitedDialect::FirstLineWhy(QByteArrayView line) const
{
    const char separator = SeparatorOf(line);
    TLogFields split(LogTrimmed(line, static_cast<unsigned char>(separator)), separator);
    QByteArrayView field;
    QStringList shown;
    int count = 0;
    while (split.Next(field)) {
        if (++count <= 8)
            shown << QStringLiteral("\"") + LogPrintable(LogUnquoted(field)) + QStringLiteral("\"");
    }
    while (!shown.isEmpty() && shown.back() == QStringLiteral("\"\""))
        shown.removeLast();
    if (count > 8) shown << QStringLiteral("...");
    return QStringLiteral("no column of times: the first line's fields are ") +
           shown.join(QStringLiteral(", "));
}

TLogDetect TDelimitedDialect::Detect(const std::vector<TLogTextLine>& lines, bool more, bool utf8)
{
    FWhy.clear();
    const size_t first = NextText(lines, 0);
    if (first == lines.size()) {
        if (more) return TLogDetect::More;
        FWhy = QStringLiteral("the file is empty");
        return TLogDetect::No;
    }
    int scanned = 0;
    for (size_t h = first; h < lines.size(); h = NextText(lines, h + 1)) {
        if (++scanned > MaxLinesBeforeHeader) break;
        if (!ReadHeader(lines[h].Text, utf8)) continue;
        FRowsFrom = h + 1;
        size_t next = NextText(lines, h + 1);
        if (next < lines.size() && IsUnitsLine(lines[next].Text)) {
            ReadUnits(lines[next].Text);
            FRowsFrom = next + 1;
            next = NextText(lines, next + 1);
        }
        if (next == lines.size()) {
            if (more) return TLogDetect::More;
        } else if (h != first) {
            const QByteArrayView row = LogTrimmed(lines[next].Text, uchar(FSeparator));
            if (!IsRowStart(row)) continue;
            const int fields = FieldCount(row);
            if (fields < FNeeded && !FShortRows) {
                if (FWhy.isEmpty())
                    FWhy = QStringLiteral("line %1 has %2 fields, the header %3")
                               .arg(lines[next].Number)
                               .arg(fields)
                               .arg(FNeeded);
                continue;
            }
        }
        if (FTimeUnit == TTimeUnit::Guess) {
            // A bare "time": seconds if the first rows' times have decimals.
            const std::vector<size_t> rows = FirstRows(lines, 5);
            if (rows.size() < 5 && more) return TLogDetect::More;
            FTimeUnit = TTimeUnit::Ms;
            for (size_t r : rows) {
                QByteArrayView time;
                TLogFields(LogTrimmed(lines[r].Text), FSeparator).Next(time);
                if (time.contains('.') || (FSeparator != ',' && time.contains(',')))
                    FTimeUnit = TTimeUnit::Seconds;
            }
            FTimeScale = FTimeUnit == TTimeUnit::Seconds ? 1000 : 1;
        }
        FWhy.clear();
        return TLogDetect::Yes;
    }
    if (more && scanned <= MaxLinesBeforeHeader) return TLogDetect::More;
    if (FWhy.isEmpty()) FWhy = FirstLineWhy(lines[first].Text);
    return TLogDetect::No;
}

bool TDelimitedDialect::Time(QByteArrayView field, double& ms)
{
    if (LogParseNumber(field, FDecimal, ms)) {
        ms *= FTimeScale;
        return std::isfinite(ms); // seconds near the largest number are past it in ms
    }
    TLogClock clock;
    if (!LogParseClock(field, clock)) return false;
    if (clock.HasDate) {
        ms = clock.Ms;
        return true;
    }
    // Times of day run on past midnight.
    if (!std::isnan(FLastTimeOfDay) && clock.Ms + FDayOffset < FLastTimeOfDay - 12 * 3600000.0)
        FDayOffset += 24 * 3600000.0;
    ms = FLastTimeOfDay = clock.Ms + FDayOffset;
    return true;
}

TLogRowRead TDelimitedDialect::Row(QByteArrayView line, qint64 number, TLogRow& row)
{
    if (LogTrimmed(line).isEmpty()) return TLogRowRead::Skip;
    const QByteArrayView text = LogTrimmed(line, static_cast<unsigned char>(FSeparator));
    if (FTimeColumn == 0 && !LogStartsWithNumber(text)) {
        // A marker that MegaLogViewer puts among its rows.
        if (text.startsWith("MARK ")) return TLogRowRead::Skip;
        return TLogRowRead::End;
    }
    if (FDecimal == 0) {
        // Until a line shows a mark, its numbers read the same with either.
        if (text.contains(','))
            FDecimal = ',';
        else if (text.contains('.'))
            FDecimal = '.';
    }
    TLogFields fields(text, FSeparator);
    QByteArrayView field;
    const size_t columns = row.Values.size();
    if (FPlain) {
        // The time first, then every column in turn: the program's own logs.
        fields.Next(field);
        if (!Time(field, row.Time)) {
            row.Why = QStringLiteral("line %1: '%2' is not a valid floating point value")
                          .arg(number)
                          .arg(LogPrintable(LogTrimmed(field)));
            return TLogRowRead::Fault;
        }
        for (size_t c = 0; c < columns; ++c) {
            if (!fields.Next(field)) {
                if (FShortRows) {
                    for (; c < columns; ++c)
                        row.Values[c] = std::numeric_limits<double>::quiet_NaN();
                    break;
                }
                row.Why = QStringLiteral("line %1 has no value for %2")
                              .arg(number)
                              .arg(FCaptions[qsizetype(c)]);
                return TLogRowRead::Fault;
            }
            row.Field(c, field, FDecimal);
        }
        return TLogRowRead::Row;
    }
    size_t c = 0;
    for (int f = 0; c < columns || f <= FTimeColumn; ++f) {
        const bool time = f == FTimeColumn;
        const bool value = !time && c < columns && FFieldOf[c] == f;
        if (!time && !value) {
            fields.Next(field);
            continue;
        }
        if (!fields.Next(field)) {
            if (FShortRows && !time) {
                for (; c < columns; ++c)
                    row.Values[c] = std::numeric_limits<double>::quiet_NaN();
                break;
            }
            row.Why = QStringLiteral("line %1 has no value for %2")
                          .arg(number)
                          .arg(time ? QStringLiteral("the time") : FCaptions[qsizetype(c)]);
            return TLogRowRead::Fault;
        }
        if (time) {
            if (!Time(field, row.Time)) {
                row.Why = QStringLiteral("line %1: '%2' is not a valid floating point value")
                              .arg(number)
                              .arg(LogPrintable(LogTrimmed(field)));
                return TLogRowRead::Fault;
            }
            continue;
        }
        row.Field(c, field, FDecimal);
        ++c;
    }
    return TLogRowRead::Row;
}

bool TDelimitedDialect::CutShort(QByteArrayView line) const
{
    if (FShortRows || LogTrimmed(line).isEmpty()) return false;
    return FieldCount(LogTrimmed(line, static_cast<unsigned char>(FSeparator))) < FNeeded;
}
