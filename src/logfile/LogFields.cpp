#include "LogFields.h"

#include "TextCodec.h"

#include <QDate>
#include <QDateTime>
#include <QStringDecoder>
#include <QTime>

#include <algorithm>

namespace {

// Digits from the position, at least min and at most max of them.
bool Digits(QByteArrayView s, qsizetype& pos, int min, int max, int& value)
{
    value = 0;
    int n = 0;
    while (pos < s.size() && n < max && s[pos] >= '0' && s[pos] <= '9') {
        value = value * 10 + (s[pos] - '0');
        ++pos;
        ++n;
    }
    return n >= min;
}

bool Char(QByteArrayView s, qsizetype& pos, char c)
{
    if (pos < s.size() && s[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

int MonthOfName(QByteArrayView name)
{
    static const char* const Names[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                        "jul", "aug", "sep", "oct", "nov", "dec"};
    if (name.size() != 3) return 0;
    char lower[3];
    for (int i = 0; i < 3; ++i)
        lower[i] = char(name[i] >= 'A' && name[i] <= 'Z' ? name[i] + 32 : name[i]);
    for (int m = 0; m < 12; ++m)
        if (std::equal(lower, lower + 3, Names[m])) return m + 1;
    return 0;
}

// A date at the position; the position moves past it.
bool DateAt(QByteArrayView s, qsizetype& pos, QDate& date)
{
    qsizetype p = pos;
    int a = 0, b = 0, c = 0;
    if (!Digits(s, p, 1, 4, a)) return false;
    const qsizetype afterFirst = p;
    if (p - pos == 4 && (Char(s, p, '-') || Char(s, p, '/'))) { // 2026-12-13
        if (!Digits(s, p, 1, 2, b) || !(Char(s, p, '-') || Char(s, p, '/')) ||
            !Digits(s, p, 1, 2, c))
            return false;
        date = QDate(a, b, c);
    } else if (afterFirst - pos <= 2 && Char(s, p, '-')) { // 13-Dec-2026
        const qsizetype from = p;
        while (p < s.size() && ((s[p] | 0x20) >= 'a' && (s[p] | 0x20) <= 'z'))
            ++p;
        b = MonthOfName(s.sliced(from, p - from));
        if (b == 0 || !Char(s, p, '-') || !Digits(s, p, 4, 4, c)) return false;
        date = QDate(c, b, a);
    } else if (afterFirst - pos <= 2 && Char(s, p, '.')) { // 13.12.2026
        if (!Digits(s, p, 1, 2, b) || !Char(s, p, '.') || !Digits(s, p, 4, 4, c)) return false;
        date = QDate(c, b, a);
    } else {
        return false;
    }
    if (!date.isValid()) return false;
    pos = p;
    return true;
}

// The local midnight of a date; the last one is kept, as a log's rows share their date.
double MidnightOf(QDate date)
{
    thread_local QDate lastDate;
    thread_local double lastMs = 0;
    if (date != lastDate) {
        lastMs = double(QDateTime(date, QTime(0, 0)).toMSecsSinceEpoch());
        lastDate = date;
    }
    return lastMs;
}

} // namespace

bool LogParseClock(QByteArrayView field, TLogClock& clock)
{
    const QByteArrayView s = LogUnquoted(field);
    qsizetype pos = 0;
    QDate date;
    const bool hasDate = DateAt(s, pos, date);
    if (hasDate && !(Char(s, pos, ' ') || Char(s, pos, 'T'))) return false;
    while (hasDate && pos < s.size() && s[pos] == ' ')
        ++pos;
    int h = 0, m = 0, sec = 0;
    if (!Digits(s, pos, 1, 2, h) || !Char(s, pos, ':') || !Digits(s, pos, 2, 2, m)) return false;
    double ms = 0;
    if (Char(s, pos, ':')) {
        if (!Digits(s, pos, 2, 2, sec)) return false;
        if (pos < s.size() && (s[pos] == '.' || s[pos] == ',')) {
            ++pos;
            double scale = 100;
            const qsizetype from = pos;
            while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
                ms += (s[pos] - '0') * scale;
                scale /= 10;
                ++pos;
            }
            if (pos == from) return false;
        }
    }
    if (pos != s.size() || h > 23 || m > 59 || sec > 60) return false;
    clock.Ms = ((h * 60.0 + m) * 60.0 + sec) * 1000.0 + ms;
    clock.HasDate = hasDate;
    if (hasDate) clock.Ms += MidnightOf(date);
    return true;
}

bool LogParseDate(QByteArrayView field, double& midnightMs)
{
    const QByteArrayView s = LogUnquoted(field);
    qsizetype pos = 0;
    QDate date;
    if (!DateAt(s, pos, date)) return false;
    midnightMs = MidnightOf(date);
    return true;
}

QString LogPrintable(QByteArrayView field)
{
    QString text = FromWin1252(field.first(std::min<qsizetype>(40, field.size())).toByteArray());
    if (field.size() > 40) text += QStringLiteral("...");
    return text;
}

QString LogCaptionText(QByteArrayView bytes, bool utf8, bool utf8Likely)
{
    if (utf8) return QString::fromUtf8(bytes);
    if (utf8Likely) {
        QStringDecoder decoder(QStringDecoder::Utf8);
        QString text = decoder.decode(bytes);
        if (!decoder.hasError()) return text;
    }
    return FromWin1252(bytes.toByteArray());
}
