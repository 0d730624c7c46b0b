#include "OpenPortProtocol.h"

#include <QList>

#include <algorithm>

namespace OpenPort {

namespace {
QByteArray Line(const QByteArray& text)
{
    return text + "\r\n";
}
QByteArray Bytes(const TByteArray& data)
{
    return QByteArray(reinterpret_cast<const char*>(data.data()),
                      static_cast<qsizetype>(data.size()));
}
bool IsKLine(int channel)
{
    return channel != 5 && channel != 6;
}
} // namespace

QByteArray Info()
{
    return Line("ati");
}
QByteArray Reset()
{
    return Line("atz");
}
QByteArray CloseAll()
{
    return Line("ata");
}
QByteArray Open(int channel, uint32_t flags, int baud)
{
    return Line("ato" + QByteArray::number(channel) + ' ' + QByteArray::number(flags) + ' ' +
                QByteArray::number(baud) + " 0");
}
QByteArray SetConfig(int channel, int param, int value)
{
    return Line("ats" + QByteArray::number(channel) + ' ' + QByteArray::number(param) + ' ' +
                QByteArray::number(value));
}
QByteArray Filter(int channel, int type, uint32_t txFlags, const std::vector<TByteArray>& messages)
{
    const size_t length = messages.empty() ? 0 : messages.front().size();
    QByteArray out =
        Line("atf" + QByteArray::number(channel) + ' ' + QByteArray::number(type) + ' ' +
             QByteArray::number(txFlags) + ' ' + QByteArray::number(qulonglong(length)));
    for (const TByteArray& m : messages)
        out += Bytes(m);
    return out;
}
QByteArray Transmit(int channel, const TByteArray& data, uint32_t txFlags, uint32_t timeoutUs)
{
    return Line("att" + QByteArray::number(channel) + ' ' +
                QByteArray::number(qulonglong(data.size())) + ' ' + QByteArray::number(txFlags) +
                ' ' + QByteArray::number(timeoutUs)) +
           Bytes(data);
}
QByteArray Close(int channel)
{
    return Line("atc" + QByteArray::number(channel));
}

QByteArray Ok()
{
    return Line("aro");
}
QByteArray Error(int code)
{
    return Line("are " + QByteArray::number(code));
}
QByteArray InfoText(const QString& text)
{
    return Line("ari " + text.toLatin1());
}
QByteArray Frame(int channel, uint8_t status, uint32_t timestamp, const TByteArray& data,
                 bool withTimestamp)
{
    QByteArray out("ar");
    out += char('0' + channel);
    out += char(1 + (withTimestamp ? 4 : 0) + data.size());
    out += char(status);
    if (withTimestamp) {
        out += char(timestamp >> 24);
        out += char(timestamp >> 16);
        out += char(timestamp >> 8);
        out += char(timestamp);
    }
    return out + Bytes(data);
}

QString ErrorText(int code)
{
    switch (code) {
    case ErrNotSupported:
        return QStringLiteral("not supported");
    case ErrInvalidProtocol:
        return QStringLiteral("invalid protocol");
    case ErrFailed:
        return QStringLiteral("failed");
    case ErrTimeout:
        return QStringLiteral("timeout: nothing acknowledged the message on the bus");
    case ErrInvalidMsg:
        return QStringLiteral("invalid message");
    case ErrChannelInUse:
        return QStringLiteral("channel in use");
    default:
        return QStringLiteral("error %1").arg(code);
    }
}

} // namespace OpenPort

// ---------------------------------------------------------------- the adapter's answers

void TOpenPortParser::Reset()
{
    FState = psIdle;
    FLine.clear();
    FBody.clear();
}

void TOpenPortParser::Feed(const uint8_t* data, int count, std::vector<TEvent>& out)
{
    for (int i = 0; i < count; ++i) {
        const uint8_t b = data[i];
        switch (FState) {
        case psIdle:
            // Line ends and anything else between answers are skipped.
            if (b == 'a') FState = psR;
            break;
        case psR:
            FState = b == 'r' ? psKind : b == 'a' ? psR : psIdle;
            break;
        case psKind:
            if (b >= '0' && b <= '9') {
                FChannel = b - '0';
                FState = psLength;
            } else if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z')) {
                FLine = QByteArray("ar") + char(b);
                FState = psLine;
            } else {
                FState = b == 'a' ? psR : psIdle;
            }
            break;
        case psLine:
            if (b == '\n') {
                FinishLine(out);
            } else if (b != '\r') {
                FLine += char(b);
                if (FLine.size() > MaxLine) {
                    TEvent e;
                    e.Kind = TEvent::evJunk;
                    e.Text =
                        QStringLiteral("OpenPort answer longer than %1 characters.").arg(MaxLine);
                    out.push_back(std::move(e));
                    Reset();
                }
            }
            break;
        case psLength:
            FLength = b;
            FBody.clear();
            if (FLength == 0) {
                TEvent e;
                e.Kind = TEvent::evJunk;
                e.Text = QStringLiteral("OpenPort frame on channel %1 without a status byte.")
                             .arg(FChannel);
                out.push_back(std::move(e));
                FState = psIdle;
            } else {
                FState = psBody;
            }
            break;
        case psBody:
            FBody.push_back(b);
            if (static_cast<int>(FBody.size()) == FLength) FinishFrame(out);
            break;
        }
    }
}

void TOpenPortParser::FinishLine(std::vector<TEvent>& out)
{
    TEvent e;
    const QByteArray line = FLine.trimmed();
    FState = psIdle;
    FLine.clear();
    if (line == "aro" || line.startsWith("aro ")) {
        e.Kind = TEvent::evOk;
    } else if (line.startsWith("are ")) {
        bool ok = false;
        e.Code = line.mid(4).split(' ').value(0).toInt(&ok);
        e.Kind = ok ? TEvent::evError : TEvent::evOther;
        e.Text = QString::fromLatin1(line);
    } else if (line.startsWith("ari")) {
        e.Kind = TEvent::evInfo;
        e.Text = QString::fromLatin1(line.mid(3)).trimmed();
    } else {
        e.Kind = TEvent::evOther;
        e.Text = QString::fromLatin1(line);
    }
    out.push_back(std::move(e));
}

void TOpenPortParser::FinishFrame(std::vector<TEvent>& out)
{
    TEvent e;
    FState = psIdle;
    e.Channel = FChannel;
    e.Status = FBody[0];
    // K-line data frames carry the line's bytes alone; every other frame has a timestamp.
    const bool marker =
        (e.Status & (OpenPort::StatusStart | OpenPort::StatusEnd | OpenPort::StatusTxDone)) != 0;
    e.HasTimestamp = !OpenPort::IsKLine(FChannel) || marker;
    size_t dataStart = 1;
    if (e.HasTimestamp) {
        if (FBody.size() < 5) {
            // An end frame may come with no body at all on the K-line.
            if (OpenPort::IsKLine(FChannel)) {
                e.HasTimestamp = false;
            } else {
                e.Kind = TEvent::evJunk;
                e.Text =
                    QStringLiteral(
                        "OpenPort frame on channel %1 of %2 bytes has no room for its timestamp.")
                        .arg(FChannel)
                        .arg(FBody.size());
                out.push_back(std::move(e));
                return;
            }
        } else {
            e.Timestamp = (uint32_t(FBody[1]) << 24) | (uint32_t(FBody[2]) << 16) |
                          (uint32_t(FBody[3]) << 8) | FBody[4];
            dataStart = 5;
        }
    }
    e.Data.assign(FBody.begin() + static_cast<std::ptrdiff_t>(std::min(dataStart, FBody.size())),
                  FBody.end());
    e.Kind = TEvent::evFrame;
    out.push_back(std::move(e));
}

// ---------------------------------------------------------------- the host's commands

void TOpenPortCommandParser::Feed(const uint8_t* data, int count, std::vector<TCommand>& out)
{
    for (int i = 0; i < count; ++i) {
        const uint8_t b = data[i];
        if (FPayloadLeft > 0) {
            FPending.Payload.push_back(b);
            if (--FPayloadLeft == 0) {
                out.push_back(std::move(FPending));
                FPending = {};
            }
            continue;
        }
        if (b == '\n') {
            if (!FLineTooLong) FinishLine(out);
            FLine.clear();
            FLineTooLong = false;
        } else if (b != '\r') {
            if (FLine.size() < MaxLine)
                FLine += char(b);
            else
                FLineTooLong = true;
        }
    }
}

void TOpenPortCommandParser::FinishLine(std::vector<TCommand>& out)
{
    const QByteArray line = FLine.trimmed();
    if (line.isEmpty()) return;
    TCommand c;
    if (!line.startsWith("at") || line.size() < 3) {
        c.Malformed = true;
        out.push_back(std::move(c));
        return;
    }
    c.Verb = line.mid(2, 1);
    int pos = 3;
    if (pos < line.size() && line[pos] >= '0' && line[pos] <= '9') {
        c.Channel = line[pos] - '0';
        ++pos;
    }
    for (const QByteArray& word : line.mid(pos).split(' ')) {
        if (word.isEmpty()) continue;
        bool ok = false;
        const long long v = word.toLongLong(&ok);
        if (!ok) c.Malformed = true;
        c.Args.push_back(v);
    }
    long long payload = 0;
    if (c.Verb == "t" && !c.Args.empty())
        payload = c.Args[0];
    else if (c.Verb == "f" && c.Args.size() >= 3)
        payload = c.Args[2] * (c.Args[0] == OpenPort::FilterFlowControl ? 3 : 2);
    if (payload < 0 || payload > MaxPayload) {
        // The adapter cannot take it; what follows is read as commands again.
        c.Malformed = true;
        payload = 0;
    }
    if (payload > 0) {
        FPending = std::move(c);
        FPayloadLeft = static_cast<int>(payload);
        return;
    }
    out.push_back(std::move(c));
}
