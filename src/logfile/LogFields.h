#pragma once

// The pieces every log dialect reads its lines with: blanks, fields (quoted or not),
// numbers and clock times. The number and field helpers are inline: they run once per
// value of a file.

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <charconv>
#include <cmath>
#include <cstdint>

inline bool LogIsBlank(char c)
{
    return static_cast<unsigned char>(c) <= ' ';
}

// Without blanks at either end; a separator that is a blank (a tab) stays. (A NUL byte is
// a blank like any control character: "no separator" is -1.)
inline QByteArrayView LogTrimmed(QByteArrayView s, int keep = -1)
{
    const auto blank = [keep](char c) {
        return LogIsBlank(c) && static_cast<unsigned char>(c) != keep;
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
class TLogFields {
  public:
    TLogFields(QByteArrayView line, char separator) : FLine(line), FSeparator(separator) {}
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
inline QByteArrayView LogUnquoted(QByteArrayView field)
{
    field = LogTrimmed(field);
    if (field.size() >= 2 && field.front() == '"' && field.back() == '"')
        field = LogTrimmed(field.sliced(1, field.size() - 2));
    return field;
}

// A data line begins with a number (a time, perhaps before zero, perhaps in quotes).
inline bool LogStartsWithNumber(QByteArrayView text)
{
    if (!text.isEmpty() && text[0] == '"') text = text.sliced(1);
    if (!text.isEmpty() && (text[0] == '-' || text[0] == '+')) text = text.sliced(1);
    if (!text.isEmpty() && text[0] == '.') text = text.sliced(1);
    return !text.isEmpty() && text[0] >= '0' && text[0] <= '9';
}

// Plain decimals ("-10.25") of up to 15 digits: the digits as an integer divided by a power
// of ten. Both are exact doubles, so the one division rounds correctly, as from_chars
// would, in a fraction of its time. Anything else is left to from_chars.
inline bool LogParseDecimal(const char* b, const char* e, double& value)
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
inline bool LogParseNumber(QByteArrayView field, double& value)
{
    field = LogTrimmed(field);
    const char* b = field.data();
    const char* e = b + field.size();
    if (LogParseDecimal(b, e, value)) return true;
    if (b != e && *b == '+') {
        ++b;
        if (b != e && *b == '-') return false;
    }
    if (b == e) return false;
    const auto res = std::from_chars(b, e, value, std::chars_format::general);
    return res.ec == std::errc() && res.ptr == e && std::isfinite(value);
}

// A field as a number with the given decimal mark ("12,5" with ','), quotes and blanks
// around it allowed.
inline bool LogParseNumber(QByteArrayView field, char decimal, double& value)
{
    field = LogUnquoted(field);
    if (decimal != ',') return LogParseNumber(field, value);
    // The same digits with a point. A number is short; a longer field is none.
    char buffer[64];
    if (field.size() > qsizetype(sizeof buffer)) return false;
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '.') return false;
        buffer[i] = field[i] == ',' ? '.' : field[i];
    }
    return LogParseNumber(QByteArrayView(buffer, field.size()), value);
}

// A clock time, "14:15:46.020", perhaps after a date ("13-Dec-2026 14:15:46.020",
// "2026-12-13 14:15:46", "13.12.2026 14:15"). Milliseconds since 1970 (local time) when
// it has a date, else since midnight; false when the field is neither.
struct TLogClock {
    double Ms = 0;
    bool HasDate = false;
};
bool LogParseClock(QByteArrayView field, TLogClock& clock);
// A date alone ("13-Dec-2026", "2026-12-13", "13.12.2026"): its local midnight in ms since 1970.
bool LogParseDate(QByteArrayView field, double& midnightMs);

// The start of a field for a message: at most 40 characters.
QString LogPrintable(QByteArrayView field);
// Captions: UTF-8 when the file says so (a byte-order mark) or when utf8Likely and they are
// valid UTF-8, else Windows-1252.
QString LogCaptionText(QByteArrayView bytes, bool utf8, bool utf8Likely);
