#include "ElmProtocol.h"

namespace Elm {

QByteArray Command(const QByteArray& text)
{
    return text + '\r';
}

QByteArray DataLine(const TByteArray& data, int responses)
{
    QByteArray line =
        QByteArray(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()))
            .toHex()
            .toUpper();
    if (responses > 0 && responses <= 15) line += ' ' + QByteArray::number(responses, 16).toUpper();
    return line + '\r';
}

QByteArray LongMessage(uint32_t canId, const TByteArray& data)
{
    return "STPX h:" + QByteArray::number(canId, 16).toUpper() + ", d:" +
           QByteArray(reinterpret_cast<const char*>(data.data()),
                      static_cast<qsizetype>(data.size()))
               .toHex()
               .toUpper() +
           ", r:1\r";
}

std::vector<QByteArray> CanSetup()
{
    return {Command("ATE0"),      Command("ATL0"),         Command("ATS0"),     Command("ATH1"),
            Command("ATSP6"),     Command("ATSH7E0"),      Command("ATCRA7E8"), Command("ATCAF1"),
            Command("ATFCSH7E0"), Command("ATFCSD300000"), Command("ATFCSM1")};
}

const QStringList& ErrorTexts()
{
    static const QStringList texts{
        QStringLiteral("NO DATA"),     QStringLiteral("CAN ERROR"),
        QStringLiteral("BUFFER FULL"), QStringLiteral("?"),
        QStringLiteral("STOPPED"),     QStringLiteral("UNABLE TO CONNECT"),
        QStringLiteral("BUS ERROR"),   QStringLiteral("BUS BUSY"),
        QStringLiteral("DATA ERROR"),  QStringLiteral("FB ERROR"),
        QStringLiteral("<RX ERROR"),   QStringLiteral("LV RESET")};
    return texts;
}

TLineKind Classify(const QString& line)
{
    if (line == QLatin1String("OK")) return lkOk;
    if (ErrorTexts().contains(line) || line.startsWith(QLatin1String("ERR")) ||
        line.endsWith(QLatin1String("ERROR")))
        return lkError;
    uint32_t id;
    TByteArray bytes;
    if (ParseCanLine(line, id, bytes)) return lkFrame;
    return lkText;
}

bool ParseCanLine(const QString& line, uint32_t& canId, TByteArray& bytes, QString* error)
{
    QString hex = line;
    hex.remove(QLatin1Char(' '));
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
    if (hex.size() < 5)
        return fail(QStringLiteral("\"%1\" is too short for a CAN frame.").arg(line.left(40)));
    if (hex.size() % 2 == 0)
        return fail(
            QStringLiteral("\"%1\" is not an identifier and whole bytes.").arg(line.left(40)));
    if (hex.size() > 3 + 2 * 8)
        return fail(QStringLiteral("\"%1\" holds more than 8 bytes.").arg(line.left(40)));
    bool ok = false;
    canId = hex.left(3).toUInt(&ok, 16);
    if (!ok) return fail(QStringLiteral("\"%1\" has no identifier.").arg(line.left(40)));
    bytes.clear();
    for (int i = 3; i + 1 < hex.size(); i += 2) {
        const uint v = hex.mid(i, 2).toUInt(&ok, 16);
        if (!ok) return fail(QStringLiteral("\"%1\" is not hex.").arg(line.left(40)));
        bytes.push_back(static_cast<uint8_t>(v));
    }
    return true;
}

QByteArray FormatCanLine(uint32_t canId, const TByteArray& bytes, bool spaces)
{
    QByteArray line = QByteArray::number(canId & 0x7FF, 16).toUpper().rightJustified(3, '0');
    for (uint8_t b : bytes) {
        if (spaces) line += ' ';
        line += QByteArray::number(b, 16).toUpper().rightJustified(2, '0');
    }
    return line;
}

} // namespace Elm

void TElmParser::Reset()
{
    FLine.clear();
    FAnswer = {};
}

void TElmParser::EndLine()
{
    const QByteArray line = FLine.trimmed();
    FLine.clear();
    if (line.isEmpty()) return;
    if (FAnswer.Lines.size() >= MaxLines) {
        FAnswer.Overflow = true;
        return;
    }
    FAnswer.Lines << QString::fromLatin1(line);
}

void TElmParser::Feed(const uint8_t* data, int count, std::vector<TAnswer>& out)
{
    for (int i = 0; i < count; ++i) {
        const uint8_t b = data[i];
        if (b == '>') {
            EndLine();
            out.push_back(std::move(FAnswer));
            FAnswer = {};
        } else if (b == '\r' || b == '\n') {
            EndLine();
        } else if (b == 0) {
            // Some adapters send a NUL after a reset; it is no part of any answer.
        } else if (FLine.size() < MaxLine) {
            FLine += char(b);
        } else {
            FAnswer.Overflow = true;
        }
    }
}
