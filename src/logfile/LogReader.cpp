#include "LogReader.h"

#include "TextCodec.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <new>

const char* const LogNotRecognisedText =
    "The file is not in a recognised format and cannot be viewed.";
const char* const LogChangedText =
    "The parameters logged in this file were changed during logging. \r\nOnly the original set "
    "will be displayed.";
const char* const LogNoDataText =
    "This log file contains no data. Perhaps you had data capture paused while logging";

QString LogLoadErrorText(const QString& why)
{
    return QStringLiteral("An error occurred while loading in the log file (") + why +
           QStringLiteral("). The data displayed will not be complete.");
}

const char* const LogCutLineText =
    "The last line of the file is cut short (it was still being written) and is left out.";

QString LogNotOpenedText(const QString& fileName, const QString& why)
{
    return QStringLiteral("The file \"") + fileName + QStringLiteral("\" could not be opened (") +
           why + QStringLiteral(").");
}

QString LogNotShownText(const QStringList& captions)
{
    return QStringLiteral("not shown: ") + captions.join(QStringLiteral(", "));
}

QString LogValueText(double value)
{
    if (std::isnan(value)) return QString();
    if (value == 0) value = 0; // no "-0"
    return QString::number(value, 'g', 15);
}

namespace {

bool IsBlank(char c)
{
    return static_cast<unsigned char>(c) <= ' ';
}

// Without blanks at either end; a separator that is a blank (a tab) stays. (A NUL byte is
// a blank like any control character: "no separator" is -1.)
QByteArrayView Trimmed(QByteArrayView s, int keep = -1)
{
    const auto blank = [keep](char c) {
        return IsBlank(c) && static_cast<unsigned char>(c) != keep;
    };
    qsizetype b = 0, e = s.size();
    while (b < e && blank(s[b]))
        ++b;
    while (e > b && blank(s[e - 1]))
        --e;
    return s.sliced(b, e - b);
}

// The fields of a line, one at a time. A field in double quotes runs to its closing
// quote (a doubled quote inside is one quote), so it may hold the separator. Next answers
// false once the line has no field left.
class TFields {
  public:
    TFields(QByteArrayView line, char separator) : FLine(line), FSeparator(separator) {}
    bool Next(QByteArrayView& field)
    {
        if (FPos > FLine.size()) return false;
        qsizetype from = FPos;
        while (from < FLine.size() && FLine[from] == ' ')
            ++from;
        if (from < FLine.size() && FLine[from] == '"') {
            qsizetype close = FLine.indexOf('"', from + 1);
            while (close >= 0 && close + 1 < FLine.size() && FLine[close + 1] == '"')
                close = FLine.indexOf('"', close + 2);
            from = close < 0 ? FLine.size() : close + 1;
        }
        const qsizetype sep = FLine.indexOf(FSeparator, from);
        const qsizetype end = sep < 0 ? FLine.size() : sep;
        field = FLine.sliced(FPos, end - FPos);
        FPos = sep < 0 ? FLine.size() + 1 : sep + 1;
        return true;
    }

  private:
    QByteArrayView FLine;
    char FSeparator;
    qsizetype FPos = 0;
};

// The field without its blanks and its surrounding quotes.
QByteArrayView Unquoted(QByteArrayView field)
{
    field = Trimmed(field);
    if (field.size() >= 2 && field.front() == '"' && field.back() == '"')
        field = Trimmed(field.sliced(1, field.size() - 2));
    return field;
}

// A data line begins with a number (a time, perhaps before zero, perhaps in quotes).
bool StartsWithNumber(QByteArrayView text)
{
    if (!text.isEmpty() && text[0] == '"') text = text.sliced(1);
    if (!text.isEmpty() && (text[0] == '-' || text[0] == '+')) text = text.sliced(1);
    if (!text.isEmpty() && text[0] == '.') text = text.sliced(1);
    return !text.isEmpty() && text[0] >= '0' && text[0] <= '9';
}

QString Printable(QByteArrayView field)
{
    QString text = FromWin1252(field.first(std::min<qsizetype>(40, field.size())).toByteArray());
    if (field.size() > 40) text += QStringLiteral("...");
    return text;
}

// Plain decimals ("-10.25") of up to 15 digits: the digits as an integer divided by a power
// of ten. Both are exact doubles, so the one division rounds correctly, as from_chars
// would, in a fraction of its time. Anything else is left to from_chars.
bool ParseDecimal(const char* b, const char* e, double& value)
{
    static constexpr double Powers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const bool negative = b != e && *b == '-';
    if (negative) ++b;
    std::uint64_t digits = 0;
    int count = 0, decimals = 0;
    bool point = false;
    for (; b != e; ++b) {
        if (*b >= '0' && *b <= '9') {
            if (++count > 15) return false;
            digits = digits * 10 + std::uint64_t(*b - '0');
            decimals += point;
        } else if (*b == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    if (count == 0) return false;
    value = double(digits) / Powers[decimals];
    if (negative) value = -value;
    return true;
}

// A number written with "." whatever the locale; the whole field must be the number.
bool ParseNumber(QByteArrayView field, double& value)
{
    field = Trimmed(field);
    const char* b = field.data();
    const char* e = b + field.size();
    if (ParseDecimal(b, e, value)) return true;
    if (b != e && *b == '+') {
        ++b;
        if (b != e && *b == '-') return false;
    }
    if (b == e) return false;
    const auto res = std::from_chars(b, e, value, std::chars_format::general);
    return res.ec == std::errc() && res.ptr == e && std::isfinite(value);
}

} // namespace

void TLogReader::Feed(QByteArrayView bytes)
{
    qsizetype pos = 0;
    while (FState != TState::Done && pos < bytes.size()) {
        const qsizetype nl = bytes.indexOf('\n', pos);
        // The whole line so far, whether or not its end is in this chunk.
        if (FPartial.size() + ((nl < 0 ? bytes.size() : nl) - pos) > FMaxLineLength) {
            ++FLineNumber;
            Fail(QStringLiteral("line %1 is longer than %2 characters")
                     .arg(FLineNumber)
                     .arg(FMaxLineLength));
            return;
        }
        if (nl < 0) {
            FPartial.append(bytes.sliced(pos));
            return;
        }
        if (FPartial.isEmpty()) {
            Line(bytes.sliced(pos, nl - pos));
        } else {
            FPartial.append(bytes.sliced(pos, nl - pos));
            Line(FPartial);
            FPartial.clear();
        }
        pos = nl + 1;
    }
}

TLogReadResult TLogReader::Finish(const QString& readError)
{
    if (FState == TState::Rows && !FPartial.isEmpty()) {
        // Many loggers end the last line without a line end; a line short of fields was
        // cut off instead.
        QByteArrayView last = FPartial;
        if (last.endsWith('\r')) last.chop(1);
        const QByteArrayView text = Trimmed(last, static_cast<unsigned char>(FSeparator));
        if (!Trimmed(last).isEmpty() && FieldCount(text) < int(FRow.size()) + 1) {
            ++FLineNumber;
            Note(QString::fromLatin1(LogCutLineText));
        } else {
            Line(FPartial);
        }
    } else if (FState != TState::Done && !FPartial.isEmpty()) {
        Line(FPartial);
    }
    FPartial.clear();
    if (FState == TState::Header) {
        FResult.Messages.push_back(
            {TLogMessageKind::Error, QString::fromLatin1(LogNotRecognisedText)});
        FState = TState::Done;
    }
    if (FState != TState::Done && !readError.isEmpty()) Fail(readError);
    FState = TState::Done;

    TLogData& d = FResult.Data;
    // Columns of words (a gear shown as "N", "D"): nothing to draw.
    QStringList dropped;
    for (size_t c = FHasText.size(); c-- > 0;)
        if (FHasText[c] && !FHasNumber[c]) {
            dropped.prepend(d.ParamNames[qsizetype(c)]);
            d.ParamNames.removeAt(qsizetype(c));
            d.ParamValues.erase(d.ParamValues.begin() + qsizetype(c));
            d.Minimum.erase(d.Minimum.begin() + qsizetype(c));
            d.Maximum.erase(d.Maximum.begin() + qsizetype(c));
        }
    if (!dropped.isEmpty()) Note(LogNotShownText(dropped));

    bool failed = false;
    for (const TLogMessage& m : FResult.Messages)
        failed = failed || m.Kind == TLogMessageKind::Error;
    if (FRecognised && d.Times.empty() && !failed)
        FResult.Messages.push_back(
            {TLogMessageKind::Information, QString::fromLatin1(LogNoDataText)});
    FResult.Usable = FRecognised && !d.Times.empty();
    d.Times.shrink_to_fit();
    for (auto& column : d.ParamValues)
        column.shrink_to_fit();
    if (d.Times.empty()) {
        std::fill(d.Minimum.begin(), d.Minimum.end(), 0.0);
        std::fill(d.Maximum.begin(), d.Maximum.end(), 0.0);
    }
    for (size_t c = 0; c < d.Minimum.size(); ++c)
        if (d.Minimum[c] > d.Maximum[c]) // rows, but not one value in this column
            d.Minimum[c] = d.Maximum[c] = std::numeric_limits<double>::quiet_NaN();
    if (!d.Times.empty() && d.Times.front() >= 1e9) d.ClockStart = d.Times.front();
    return std::move(FResult);
}

void TLogReader::SetSizeHint(qint64 totalBytes)
{
    FSizeHint = totalBytes;
}

void TLogReader::Line(QByteArrayView line)
{
    ++FLineNumber;
    if (!line.isEmpty() && line.back() == '\r') line.chop(1);
    if (FState == TState::Header)
        Header(line);
    else if (FState == TState::Rows)
        Row(line);
}

void TLogReader::Header(QByteArrayView line)
{
    if (line.startsWith("\xEF\xBB\xBF")) {
        FUtf8 = true;
        line = line.sliced(3);
    }
    // The separator is what ends the first field: a time caption holds none of them. A
    // header that starts "Time," is read as the program's own, whatever its captions hold.
    {
        qsizetype from = 0;
        while (from < line.size() && IsBlank(line[from]))
            ++from;
        if (from < line.size() && line[from] == '"') {
            const qsizetype close = line.indexOf('"', from + 1);
            from = close < 0 ? line.size() : close;
        }
        qsizetype end = from;
        while (end < line.size() && line[end] != ',' && line[end] != ';' && line[end] != '\t')
            ++end;
        FSeparator = end < line.size() ? line[end] : ',';
        FDecimal = FSeparator == ',' ? '.' : 0;
    }
    TFields fields(line, FSeparator);
    QByteArrayView field;
    fields.Next(field);
    const QByteArrayView first = Unquoted(field);
    if (first == "Time" || first == "Time (ms)" || first == "Time (msec)") {
        FTimeScale = 1;
    } else if (first == "Time (s)" || first == "Time (sec)") {
        FTimeScale = 1000;
    } else {
        FResult.Messages.push_back(
            {TLogMessageKind::Error, QString::fromLatin1(LogNotRecognisedText)});
        FState = TState::Done;
        return;
    }
    TLogData& d = FResult.Data;
    while (fields.Next(field)) {
        const QByteArrayView caption = Unquoted(field);
        if (caption.isEmpty()) break;
        if (d.ParamNames.size() == MaxColumns) {
            FResult.Messages.push_back(
                {TLogMessageKind::Warning,
                 QStringLiteral("This log has more than %1 columns; only the first %1 are shown.")
                     .arg(MaxColumns)});
            break;
        }
        QString name = FUtf8 ? QString::fromUtf8(caption) : FromWin1252(caption.toByteArray());
        name.replace(QStringLiteral("\"\""), QStringLiteral("\""));
        d.ParamNames << name;
    }
    d.ParamValues.resize(size_t(d.ParamNames.size()));
    d.Minimum.assign(d.ParamValues.size(), std::numeric_limits<double>::infinity());
    d.Maximum.assign(d.ParamValues.size(), -std::numeric_limits<double>::infinity());
    FRow.resize(d.ParamValues.size());
    FHasNumber.assign(d.ParamValues.size(), 0);
    FHasText.assign(d.ParamValues.size(), 0);
    FRecognised = true;
    FState = TState::Rows;
}

int TLogReader::FieldCount(QByteArrayView line) const
{
    TFields fields(line, FSeparator);
    QByteArrayView field;
    int n = 0;
    while (fields.Next(field))
        ++n;
    return n;
}

bool TLogReader::Number(QByteArrayView field, double& value) const
{
    field = Unquoted(field);
    if (FDecimal != ',') return ParseNumber(field, value);
    // "12,5": the same digits with a point. A number is short; a longer field is none.
    char buffer[64];
    if (field.size() > qsizetype(sizeof buffer)) return false;
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '.') return false;
        buffer[i] = field[i] == ',' ? '.' : field[i];
    }
    return ParseNumber(QByteArrayView(buffer, field.size()), value);
}

void TLogReader::Row(QByteArrayView line)
{
    if (Trimmed(line).isEmpty()) return;
    const QByteArrayView text = Trimmed(line, static_cast<unsigned char>(FSeparator));
    if (!StartsWithNumber(text)) {
        FResult.Messages.push_back({TLogMessageKind::Warning, QString::fromLatin1(LogChangedText)});
        FState = TState::Done;
        return;
    }
    if (FDecimal == 0) {
        // Until a line shows a mark, its numbers read the same with either.
        if (text.contains(','))
            FDecimal = ',';
        else if (text.contains('.'))
            FDecimal = '.';
    }
    TLogData& d = FResult.Data;
    TFields fields(text, FSeparator);
    QByteArrayView field;
    fields.Next(field);
    double time = 0;
    if (!Number(field, time)) {
        Fail(QStringLiteral("line %1: '%2' is not a valid floating point value")
                 .arg(FLineNumber)
                 .arg(Printable(Trimmed(field))));
        return;
    }
    time *= FTimeScale;
    for (size_t c = 0; c < FRow.size(); ++c) {
        if (!fields.Next(field)) {
            Fail(QStringLiteral("line %1 has no value for %2")
                     .arg(FLineNumber)
                     .arg(d.ParamNames[qsizetype(c)]));
            return;
        }
        if (Unquoted(field).isEmpty()) {
            FRow[c] = std::numeric_limits<double>::quiet_NaN(); // not measured
        } else if (Number(field, FRow[c])) {
            FHasNumber[c] = 1;
        } else {
            // A word among numbers ("N" for a gear) is a gap; a column of them is left out.
            FRow[c] = std::numeric_limits<double>::quiet_NaN();
            FHasText[c] = 1;
        }
    }

    if (d.Times.empty() && FSizeHint > 0) {
        // Room for the whole file at once, judged by the first row's length.
        const qint64 rows = FSizeHint / (line.size() + 1) + 16;
        try {
            d.Times.reserve(size_t(rows));
            for (auto& column : d.ParamValues)
                column.reserve(size_t(rows));
        } catch (const std::bad_alloc&) {
        }
    }
    try {
        // Capacity grows geometrically, so a long log is read in linear time.
        d.Times.push_back(time);
        for (size_t c = 0; c < FRow.size(); ++c)
            d.ParamValues[c].push_back(FRow[c]);
    } catch (const std::bad_alloc&) {
        d.Times.resize(d.Times.size() - 1);
        for (auto& column : d.ParamValues)
            column.resize(d.Times.size());
        Fail(QStringLiteral("out of memory at line %1").arg(FLineNumber));
        return;
    }
    if (d.Times.size() > 1 && time < d.Times[d.Times.size() - 2]) d.TimesAscending = false;
    for (size_t c = 0; c < FRow.size(); ++c) {
        if (std::isnan(FRow[c])) continue;
        d.Minimum[c] = std::min(d.Minimum[c], FRow[c]);
        d.Maximum[c] = std::max(d.Maximum[c], FRow[c]);
    }
}

void TLogReader::Fail(const QString& why)
{
    FResult.Messages.push_back({TLogMessageKind::Error, LogLoadErrorText(why)});
    FState = TState::Done;
}

void TLogReader::Note(const QString& text)
{
    FResult.Messages.push_back({TLogMessageKind::Note, text});
}

TLogReadResult ReadLog(QByteArrayView bytes)
{
    TLogReader reader;
    reader.SetSizeHint(bytes.size());
    reader.Feed(bytes);
    return reader.Finish();
}

TLogReadResult ReadLogFile(const QString& fileName)
{
    TLogReader reader;
    QFile file(fileName);
    const bool folder = QFileInfo(fileName).isDir();
    if (folder || !file.open(QIODevice::ReadOnly)) {
        TLogReadResult result;
        result.Messages.push_back(
            {TLogMessageKind::Error,
             LogNotOpenedText(fileName,
                              folder ? QStringLiteral("it is a folder") : file.errorString())});
        return result;
    }
    reader.SetSizeHint(file.size());
    QByteArray chunk(1 << 18, Qt::Uninitialized);
    QString error;
    while (!reader.Done()) {
        const qint64 n = file.read(chunk.data(), chunk.size());
        if (n < 0) {
            error = file.errorString();
            break;
        }
        if (n == 0) break;
        reader.Feed(QByteArrayView(chunk.constData(), n));
    }
    return reader.Finish(error);
}
