#include "LogReader.h"

#include "DeclaredDialect.h"
#include "DelimitedDialect.h"
#include "SparseDialect.h"

#include <QStringDecoder>

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <new>
#include <utility>

const char* const LogNotRecognisedText =
    "The file is not in a recognised format and cannot be viewed.";
QString LogNotRecognisedWhyText(const QString& why)
{
    return QString::fromLatin1(LogNotRecognisedText) + QLatin1Char('\n') + why;
}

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

void TLogReader::Note(const QString& text)
{
    FResult.Messages.push_back({TLogMessageKind::Note, text});
}

TLogReader::TLogReader()
{
    // A dialect that knows its files by their first line goes before one that finds a
    // header among lines of anything.
    FDialects.push_back(std::make_unique<TDeclaredDialect>());
    FDialects.push_back(std::make_unique<TSparseDialect>());
    FDialects.push_back(std::make_unique<TDelimitedDialect>());
    FRejected.assign(FDialects.size(), 0);
}

TLogReader::~TLogReader() = default;

void TLogReader::SetSizeHint(qint64 totalBytes)
{
    FSizeHint = totalBytes;
}

void TLogReader::Feed(QByteArrayView bytes)
{
    Decode(bytes, false);
}

void TLogReader::Decode(QByteArrayView bytes, bool last)
{
    if (FEncoding == TEncoding::Unknown) {
        // The byte-order mark, if any, is in the first three bytes.
        FStart.append(bytes);
        if (FStart.size() < 3 && !last) return;
        const QByteArray start = std::exchange(FStart, QByteArray());
        if (start.startsWith("\xEF\xBB\xBF")) {
            FEncoding = TEncoding::Utf8;
            bytes = QByteArrayView(start).sliced(3);
        } else if (start.startsWith("\xFF\xFE") || start.startsWith("\xFE\xFF")) {
            FEncoding = TEncoding::Utf16;
            FDecoder = std::make_unique<QStringDecoder>(
                start[0] == '\xFF' ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
            bytes = QByteArrayView(start).sliced(2);
        } else {
            FEncoding = TEncoding::AsWritten;
            Lines(start);
            return;
        }
        if (FEncoding == TEncoding::Utf8) {
            Lines(bytes);
            return;
        }
        Decode(bytes, last);
        return;
    }
    if (FEncoding != TEncoding::Utf16) {
        Lines(bytes);
        return;
    }
    // As UTF-8, a pair of surrogates whole: its halves may come in two chunks.
    QString text = FHeldSurrogate + FDecoder->decode(bytes);
    FHeldSurrogate.clear();
    if (!last && !text.isEmpty() && text.back().isHighSurrogate()) {
        FHeldSurrogate = text.back();
        text.chop(1);
    }
    Lines(text.toUtf8());
}

void TLogReader::Lines(QByteArrayView bytes)
{
    qsizetype pos = 0;
    while (FState != TState::Done && pos < bytes.size()) {
        const qsizetype nl = bytes.indexOf('\n', pos);
        // The whole line so far, whether or not its end is in this chunk.
        if (FPartial.size() + ((nl < 0 ? bytes.size() : nl) - pos) > FMaxLineLength) {
            // What came before it may be a log with its rows cut short here.
            if (FState == TState::Detect && !FLines.empty()) Detect(false);
            ++FLineNumber;
            const QString why = QStringLiteral("line %1 is longer than %2 characters")
                                    .arg(FLineNumber)
                                    .arg(FMaxLineLength);
            if (FState == TState::Rows)
                Fail(why);
            else if (FState == TState::Detect)
                Refuse(why);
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

void TLogReader::Line(QByteArrayView line)
{
    ++FLineNumber;
    if (!line.isEmpty() && line.back() == '\r') line.chop(1);
    if (FState == TState::Rows) {
        Row(line, FLineNumber);
    } else if (FState == TState::Detect) {
        FLines.push_back({FLineNumber, line.toByteArray()});
        FLinesBytes += line.size();
        Detect(FLinesBytes < MaxDetectBytes && int(FLines.size()) < MaxDetectLines);
    }
}

void TLogReader::Detect(bool more)
{
    const bool utf8 = FEncoding == TEncoding::Utf8 || FEncoding == TEncoding::Utf16;
    for (size_t d = 0; d < FDialects.size(); ++d) {
        if (FRejected[d]) continue;
        switch (FDialects[d]->Detect(FLines, more, utf8)) {
        case TLogDetect::More:
            return;
        case TLogDetect::No:
            FRejected[d] = 1;
            break;
        case TLogDetect::Yes:
            Start(*FDialects[d]);
            return;
        }
    }
    // None: the first that had a reason gives it.
    QString why;
    for (const auto& dialect : FDialects)
        if (why.isEmpty()) why = dialect->Why();
    Refuse(why);
}

void TLogReader::Start(TLogDialect& dialect)
{
    FDialect = &dialect;
    FState = TState::Rows;
    FRecognised = true;
    if (dialect.ColumnsCut())
        FResult.Messages.push_back(
            {TLogMessageKind::Warning,
             QStringLiteral("This log has more than %1 columns; only the first %1 are shown.")
                 .arg(MaxColumns)});
    TLogData& d = FResult.Data;
    d.ParamNames = dialect.Captions();
    d.ParamValues.resize(size_t(d.ParamNames.size()));
    d.Minimum.assign(d.ParamValues.size(), std::numeric_limits<double>::infinity());
    d.Maximum.assign(d.ParamValues.size(), -std::numeric_limits<double>::infinity());
    FRow.Values.resize(d.ParamValues.size());
    FRow.HasNumber.assign(d.ParamValues.size(), 0);
    FRow.HasText.assign(d.ParamValues.size(), 0);

    const std::vector<TLogTextLine> lines = std::exchange(FLines, {});
    FLinesBytes = 0;
    for (size_t i = dialect.RowsFrom(); i < lines.size() && FState == TState::Rows; ++i) {
        if (lines[i].Cut && dialect.CutShort(lines[i].Text))
            Note(QString::fromLatin1(LogCutLineText));
        else
            Row(lines[i].Text, lines[i].Number);
    }
}

TLogReadResult TLogReader::Finish(const QString& readError)
{
    if (FEncoding == TEncoding::Unknown || FEncoding == TEncoding::Utf16) Decode({}, true);
    if (FState == TState::Rows && !FPartial.isEmpty()) {
        // Many loggers end the last line without a line end; a line short of fields was
        // cut off instead.
        QByteArrayView last = FPartial;
        if (last.endsWith('\r')) last.chop(1);
        if (FDialect->CutShort(last)) {
            ++FLineNumber;
            Note(QString::fromLatin1(LogCutLineText));
        } else {
            Line(FPartial);
        }
    } else if (FState == TState::Detect && !FPartial.isEmpty()) {
        QByteArrayView last = FPartial;
        if (last.endsWith('\r')) last.chop(1);
        FLines.push_back({++FLineNumber, last.toByteArray(), true});
    }
    FPartial.clear();
    if (FState == TState::Detect) Detect(false);
    if (FState != TState::Done && !readError.isEmpty()) Fail(readError);
    FState = TState::Done;

    TLogData& d = FResult.Data;
    // Columns of words (a gear shown as "N", "D"): nothing to draw.
    QStringList dropped;
    for (size_t c = FRow.HasText.size(); c-- > 0;)
        if (FRow.HasText[c] && !FRow.HasNumber[c]) {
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

void TLogReader::Row(QByteArrayView line, qint64 number)
{
    switch (FDialect->Row(line, number, FRow)) {
    case TLogRowRead::Row:
        break;
    case TLogRowRead::Skip:
        return;
    case TLogRowRead::End:
        FResult.Messages.push_back({TLogMessageKind::Warning, QString::fromLatin1(LogChangedText)});
        FState = TState::Done;
        return;
    case TLogRowRead::Fault:
        Fail(FRow.Why);
        return;
    }
    TLogData& d = FResult.Data;
    const double time = FRow.Time;
    const std::vector<double>& values = FRow.Values;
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
        for (size_t c = 0; c < values.size(); ++c)
            d.ParamValues[c].push_back(values[c]);
    } catch (const std::bad_alloc&) {
        d.Times.resize(d.Times.size() - 1);
        for (auto& column : d.ParamValues)
            column.resize(d.Times.size());
        Fail(QStringLiteral("out of memory at line %1").arg(number));
        return;
    }
    if (d.Times.size() > 1 && time < d.Times[d.Times.size() - 2]) d.TimesAscending = false;
    for (size_t c = 0; c < values.size(); ++c) {
        if (std::isnan(values[c])) continue;
        d.Minimum[c] = std::min(d.Minimum[c], values[c]);
        d.Maximum[c] = std::max(d.Maximum[c], values[c]);
    }
}

void TLogReader::Fail(const QString& why)
{
    FResult.Messages.push_back({TLogMessageKind::Error, LogLoadErrorText(why)});
    FState = TState::Done;
}

void TLogReader::Refuse(const QString& why)
{
    FResult.Messages.push_back({TLogMessageKind::Error, LogNotRecognisedWhyText(why)});
    FLines.clear();
    FState = TState::Done;
}

TLogReadResult ReadLog(QByteArrayView bytes)
{
    TLogReader reader;
    reader.SetSizeHint(bytes.size());
    reader.Feed(bytes);
    return reader.Finish();
}

TLogReadResult ReadLogFile(const QString& fileName, TLogReadControl* control)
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
    if (control) control->TotalBytes = file.size();
    QByteArray chunk(1 << 18, Qt::Uninitialized);
    QString error;
    qint64 total = 0;
    while (!reader.Done()) {
        if (control && control->Cancel) {
            TLogReadResult cancelled;
            cancelled.Cancelled = true;
            return cancelled;
        }
        const qint64 n = file.read(chunk.data(), chunk.size());
        if (n < 0) {
            error = file.errorString();
            break;
        }
        if (n == 0) break;
        reader.Feed(QByteArrayView(chunk.constData(), n));
        total += n;
        if (control) control->BytesRead = total;
    }
    return reader.Finish(error);
}
