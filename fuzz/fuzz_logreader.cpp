// The log reader of the log viewer (every dialect), fed any file.
//
// The file is read whole and again in chunks of sizes taken from the input (a line split
// anywhere, as the 256 KiB chunks of ReadLogFile split it), both with a line-length limit
// an input can meet (from its last byte): the two must give the same result. What is read
// must hang together: a value of every column for every time, each column's extremes those
// of its values, rows when it is usable. A usable result written out as the live-data window
// writes its logs (the columns as external channels, two decimals, whole milliseconds) must
// read back as written.
#include "CsvLog.h"
#include "FuzzCommon.h"
#include "LogReader.h"
#include "NumFormat.h"
#include "TextCodec.h"

#include <cmath>
#include <limits>

namespace {

bool SameNumber(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

bool SameNumbers(const std::vector<double>& a, const std::vector<double>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), SameNumber);
}

bool SameResult(const TLogReadResult& a, const TLogReadResult& b)
{
    if (a.Usable != b.Usable || a.Messages.size() != b.Messages.size()) return false;
    for (size_t i = 0; i < a.Messages.size(); ++i)
        if (a.Messages[i].Kind != b.Messages[i].Kind || a.Messages[i].Text != b.Messages[i].Text)
            return false;
    const TLogData& x = a.Data;
    const TLogData& y = b.Data;
    if (x.ParamNames != y.ParamNames || !SameNumbers(x.Times, y.Times) ||
        x.ParamValues.size() != y.ParamValues.size() || !SameNumbers(x.Minimum, y.Minimum) ||
        !SameNumbers(x.Maximum, y.Maximum) || x.TimesAscending != y.TimesAscending ||
        !SameNumber(x.ClockStart, y.ClockStart))
        return false;
    for (size_t c = 0; c < x.ParamValues.size(); ++c)
        if (!SameNumbers(x.ParamValues[c], y.ParamValues[c])) return false;
    return true;
}

// What any result must be.
bool WellFormed(const TLogReadResult& r)
{
    const TLogData& d = r.Data;
    const size_t columns = size_t(d.ParamNames.size());
    if (d.ParamValues.size() != columns || d.Minimum.size() != columns ||
        d.Maximum.size() != columns)
        return false;
    if (r.Usable != (d.RowCount() > 0)) return false;
    bool ascending = true;
    for (size_t i = 0; i < d.Times.size(); ++i) {
        if (!std::isfinite(d.Times[i])) return false;
        ascending = ascending && (i == 0 || d.Times[i] >= d.Times[i - 1]);
    }
    if (ascending != d.TimesAscending) return false;
    if (!(std::isnan(d.ClockStart) || (!d.Times.empty() && d.ClockStart == d.Times.front())))
        return false;
    for (size_t c = 0; c < columns; ++c) {
        const std::vector<double>& v = d.ParamValues[c];
        if (v.size() != d.Times.size()) return false;
        double lo = std::numeric_limits<double>::infinity(), hi = -lo;
        for (double x : v) {
            if (std::isinf(x)) return false; // a value is a number or none
            if (!std::isnan(x)) {
                lo = std::min(lo, x);
                hi = std::max(hi, x);
            }
        }
        if (v.empty()) {
            if (d.Minimum[c] != 0 || d.Maximum[c] != 0) return false;
        } else if (lo > hi) {
            if (!std::isnan(d.Minimum[c]) || !std::isnan(d.Maximum[c])) return false;
        } else if (d.Minimum[c] != lo || d.Maximum[c] != hi) {
            return false;
        }
    }
    return true;
}

// A caption as the log writer puts it in its header and the reader takes it back: commas
// and line breaks become blanks, the text becomes Windows-1252, the blanks at the ends go,
// and a name of blanks only is "?".
QString WrittenCaption(const QString& name)
{
    QString text = name;
    for (QChar& c : text)
        if (c == QLatin1Char(',') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    text = FromWin1252(ToWin1252(text));
    qsizetype b = 0, e = text.size();
    while (b < e && text[b].unicode() <= ' ')
        ++b;
    while (e > b && text[e - 1].unicode() <= ' ')
        --e;
    return b == e ? QStringLiteral("?") : text.mid(b, e - b);
}

// Writes the log as the live-data window does and checks that it reads back as written.
void CheckWrittenLog(const TLogData& d)
{
    if (d.ColumnCount() > SensorChannelCount)
        return; // the window logs at most this many columns of sensors
    for (double t : d.Times)
        if (!(t >= 0 && t <= 4294967295.0 && t == std::floor(t)))
            return; // its times are whole milliseconds since the start
    TSensorChannels channels;
    TChannelNames names;
    for (int c = 0; c < d.ColumnCount(); ++c) {
        channels.set(c);
        names[c] = d.ParamNames[c];
    }
    const TDisplayUnits units;
    QByteArray file = LogHeaderLine(units, {}, {}, channels, names);
    TSensorValues row{};
    for (int r = 0; r < d.RowCount(); ++r) {
        for (int c = 0; c < d.ColumnCount(); ++c)
            row[c] = d.ParamValues[c][r];
        file += LogDataLine(uint32_t(d.Times[r]), units, {}, {}, {}, {}, {}, channels, row);
    }
    const TLogReadResult back = ReadLog(file);
    if (!back.Usable || !back.Messages.empty() || !WellFormed(back)) __builtin_trap();
    const TLogData& b = back.Data;
    if (b.ColumnCount() != d.ColumnCount() || !SameNumbers(b.Times, d.Times)) __builtin_trap();
    for (int c = 0; c < d.ColumnCount(); ++c) {
        if (b.ParamNames[c] != WrittenCaption(d.ParamNames[c])) __builtin_trap();
        for (int r = 0; r < d.RowCount(); ++r) {
            const double v = d.ParamValues[c][r];
            // Two decimals, as the window logs a sensor's value.
            const double written = std::isnan(v) ? v : StrToFloat(FormatFixed(v, 2));
            if (!SameNumber(b.ParamValues[c][r], written)) __builtin_trap();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInit();
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const int lineLimit = size > 0 ? 64 + data[size - 1] % 8 * 128 : 64;

    TLogReader whole;
    whole.SetSizeHint(bytes.size());
    whole.SetMaxLineLength(lineLimit);
    whole.Feed(bytes);
    const TLogReadResult once = whole.Finish();

    TLogReader chunked;
    chunked.SetSizeHint(bytes.size());
    chunked.SetMaxLineLength(lineLimit);
    uint64_t seed = size * 0x9E3779B97F4A7C15ull + (size > 0 ? data[0] : 0);
    for (qsizetype pos = 0; pos < bytes.size() && !chunked.Done();) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        const qsizetype chunk = 1 + qsizetype((seed >> 33) % ((seed >> 32) & 1 ? 7 : 300));
        chunked.Feed(bytes.sliced(pos, std::min(chunk, bytes.size() - pos)));
        pos += chunk;
    }
    const TLogReadResult pieces = chunked.Finish();

    if (!WellFormed(once) || !SameResult(once, pieces)) __builtin_trap();
    if (once.Usable) CheckWrittenLog(once.Data);
    return 0;
}
