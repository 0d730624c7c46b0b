#include "DeclaredDialect.h"

#include "LogFields.h"

#include <cmath>

namespace {

bool IsMarker(QByteArrayView line)
{
    return LogTrimmed(line).compare("%DataLog%", Qt::CaseInsensitive) == 0;
}

// A row starts with a clock time and has no " : " of a declaration.
bool IsRow(QByteArrayView line)
{
    const QByteArrayView text = LogTrimmed(line);
    qsizetype end = 0;
    while (end < text.size() && !LogIsBlank(text[end]) && text[end] != ';' && text[end] != ',')
        ++end;
    TLogClock clock;
    return LogParseClock(text.first(end), clock);
}

} // namespace

TLogDetect TDeclaredDialect::Detect(const std::vector<TLogTextLine>& lines, bool more, bool utf8)
{
    FWhy.clear();
    FCaptions.clear();
    FColumnsCut = false;
    FMidnight = 0;
    FSeparator = 0;
    size_t i = 0;
    while (i < lines.size() && LogTrimmed(lines[i].Text).isEmpty())
        ++i;
    if (i == lines.size()) return more ? TLogDetect::More : TLogDetect::No;
    if (!IsMarker(lines[i].Text)) return TLogDetect::No;
    for (++i; i < lines.size(); ++i) {
        const QByteArrayView line = LogTrimmed(lines[i].Text);
        if (line.isEmpty()) continue;
        if (IsRow(line)) {
            if (FCaptions.isEmpty()) {
                FWhy = QStringLiteral("no channel is declared before the first row, line %1")
                           .arg(lines[i].Number);
                return TLogDetect::No;
            }
            FRowsFrom = i;
            return TLogDetect::Yes;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon < 0) continue; // neither a declaration nor a row: a comment
        const QByteArrayView key = LogTrimmed(line.first(colon));
        const QByteArrayView value = LogUnquoted(line.sliced(colon + 1));
        if (key.compare("Channel", Qt::CaseInsensitive) == 0) {
            if (FCaptions.size() == LogMaxColumns) {
                FColumnsCut = true;
                continue;
            }
            FCaptions << (value.isEmpty() ? QStringLiteral("Channel %1").arg(FCaptions.size() + 1)
                                          : LogCaptionText(value, utf8, true));
        } else if ((key.compare("Unit", Qt::CaseInsensitive) == 0 ||
                    key.compare("Units", Qt::CaseInsensitive) == 0) &&
                   !FCaptions.isEmpty() && !value.isEmpty() && !FColumnsCut) {
            FCaptions.back() +=
                QStringLiteral(" (") + LogCaptionText(value, utf8, true) + QStringLiteral(")");
        } else if (key.compare("Date", Qt::CaseInsensitive) == 0 ||
                   key.compare("DateTime", Qt::CaseInsensitive) == 0) {
            qsizetype end = 0;
            while (end < value.size() && !LogIsBlank(value[end]) && value[end] != 'T')
                ++end;
            double midnight = 0;
            if (LogParseDate(value.first(end), midnight)) FMidnight = midnight;
        }
    }
    if (more) return TLogDetect::More;
    if (FCaptions.isEmpty()) {
        FWhy = QStringLiteral("the %DataLog% header declares no channel");
        return TLogDetect::No;
    }
    FRowsFrom = lines.size();
    return TLogDetect::Yes;
}

int TDeclaredDialect::Split(QByteArrayView line, QByteArrayView* fields, int max) const
{
    int n = 0;
    qsizetype pos = 0;
    while (n < max && pos <= line.size()) {
        if (FSeparator == ' ') {
            while (pos < line.size() && LogIsBlank(line[pos]))
                ++pos;
            if (pos == line.size()) break;
            qsizetype end = pos;
            while (end < line.size() && !LogIsBlank(line[end]))
                ++end;
            fields[n++] = line.sliced(pos, end - pos);
            pos = end;
        } else {
            qsizetype end = line.indexOf(FSeparator, pos);
            if (end < 0) end = line.size();
            fields[n++] = line.sliced(pos, end - pos);
            pos = end + 1;
        }
    }
    return n;
}

TLogRowRead TDeclaredDialect::Row(QByteArrayView line, qint64 number, TLogRow& row)
{
    const QByteArrayView text = LogTrimmed(line);
    if (text.isEmpty()) return TLogRowRead::Skip;
    if (FSeparator == 0) {
        const qsizetype commas = text.count(',');
        FSeparator = text.contains('\t')                     ? '\t'
                     : text.contains(';')                    ? ';'
                     : commas >= qsizetype(FCaptions.size()) ? ','
                                                             : ' ';
    }
    const size_t columns = row.Values.size();
    FFields.resize(columns + 1);
    QByteArrayView* fields = FFields.data();
    const int n = Split(text, fields, int(columns) + 1);
    TLogClock clock;
    if (!LogParseClock(fields[0], clock)) {
        if (!IsRow(text) && !LogStartsWithNumber(text)) return TLogRowRead::End;
        row.Why = QStringLiteral("line %1: '%2' is not a clock time")
                      .arg(number)
                      .arg(LogPrintable(LogTrimmed(fields[0])));
        return TLogRowRead::Fault;
    }
    if (n < int(columns) + 1) {
        row.Why = QStringLiteral("line %1 has no value for %2").arg(number).arg(FCaptions[n - 1]);
        return TLogRowRead::Fault;
    }
    double ms = clock.Ms;
    if (!clock.HasDate) {
        // Times of day run on past midnight.
        if (!std::isnan(FLastTime) && ms + FDayOffset < FLastTime - 12 * 3600000.0)
            FDayOffset += 24 * 3600000.0;
        FLastTime = ms + FDayOffset;
        ms = FLastTime + FMidnight;
    }
    row.Time = ms;
    for (size_t c = 0; c < columns; ++c) {
        const QByteArrayView field = LogUnquoted(fields[c + 1]);
        if (field.isEmpty()) {
            row.Values[c] = std::numeric_limits<double>::quiet_NaN();
        } else if (LogParseNumber(field, '.', row.Values[c]) ||
                   (FSeparator != ',' && LogParseNumber(field, ',', row.Values[c]))) {
            row.HasNumber[c] = 1;
        } else {
            row.Values[c] = std::numeric_limits<double>::quiet_NaN();
            row.HasText[c] = 1;
        }
    }
    return TLogRowRead::Row;
}

bool TDeclaredDialect::CutShort(QByteArrayView line) const
{
    const QByteArrayView text = LogTrimmed(line);
    if (text.isEmpty() || FSeparator == 0) return false;
    FFields.resize(size_t(FCaptions.size()) + 1);
    return Split(text, FFields.data(), int(FCaptions.size()) + 1) < int(FCaptions.size()) + 1;
}
