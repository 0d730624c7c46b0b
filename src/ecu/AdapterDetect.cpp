#include "AdapterDetect.h"

#include "ElmProtocol.h"
#include "OpenPortProtocol.h"

#include <QDeadlineTimer>
#include <QSerialPort>

namespace {
// Reads until done says the bytes are enough or the time is up.
QByteArray ReadUntil(QIODevice& device, const QDeadlineTimer& deadline,
                     const std::function<bool(const QByteArray&)>& done)
{
    QByteArray in;
    while (!done(in) && !deadline.hasExpired()) {
        if (device.bytesAvailable() == 0 && !device.waitForReadyRead(static_cast<int>(
                                                std::min<qint64>(50, deadline.remainingTime()))))
            continue;
        in += device.readAll();
        if (in.size() > 4096) break;
    }
    return in;
}
} // namespace

TAdapterDetection DetectAdapter(QIODevice& device, TEcuAdapter adapter, int timeoutMs)
{
    TAdapterDetection result;
    const QDeadlineTimer deadline(timeoutMs);
    device.readAll();
    if (adapter == TEcuAdapter::KLineCable) {
        result.Text = QStringLiteral(
            "A K-line cable does not answer by itself: choose it and the ECU's answer will "
            "show in the status bar.");
        return result;
    }
    if (adapter == TEcuAdapter::OpenPort) {
        device.write("\r\n\r\n" + OpenPort::Info());
        TOpenPortParser parser;
        std::vector<TOpenPortParser::TEvent> events;
        QString version;
        ReadUntil(device, deadline, [&](const QByteArray& in) {
            events.clear();
            parser.Reset();
            parser.Feed(in, events);
            for (const auto& e : events)
                if (e.Kind == TOpenPortParser::TEvent::evInfo) {
                    version = e.Text.section(QLatin1Char(':'), -1).trimmed();
                    return true;
                }
            return false;
        });
        if (version.isEmpty()) {
            result.Text = QStringLiteral(
                "No answer to \"ati\": this is not an OpenPort 2.0, or it is in use.");
            return result;
        }
        result.Found = true;
        result.Text = QStringLiteral("OpenPort 2.0 (%1)").arg(version);
        return result;
    }
    auto answer = [&](const QByteArray& command) {
        device.write(command);
        const QByteArray in =
            ReadUntil(device, deadline, [](const QByteArray& b) { return b.contains('>'); });
        TElmParser parser;
        std::vector<TElmParser::TAnswer> answers;
        parser.Feed(in, answers);
        QStringList lines;
        for (const auto& a : answers)
            lines += a.Lines;
        lines.removeAll(QString::fromLatin1(command.trimmed())); // the echo, before ATE0
        return lines;
    };
    answer("\r");
    const QStringList version = answer(Elm::Command("ATZ"));
    const auto it = std::find_if(version.begin(), version.end(), [](const QString& l) {
        return l.startsWith(QLatin1String("ELM327"));
    });
    if (it == version.end()) {
        result.Text =
            version.isEmpty()
                ? QStringLiteral("No answer to \"ATZ\": not an ELM327, or another serial speed.")
                : QStringLiteral("\"ATZ\" answered \"%1\": not an ELM327.")
                      .arg(version.join(QLatin1Char(' ')).left(60));
        return result;
    }
    result.Found = true;
    result.Text = *it;
    const QStringList stn = answer(Elm::Command("STDI"));
    if (!stn.isEmpty() && Elm::Classify(stn.front()) == Elm::lkText)
        result.Text = stn.front() + QStringLiteral(" (") + *it + QStringLiteral(")");
    return result;
}

TAdapterDetection DetectAdapter(const QString& port, TEcuAdapter adapter, int elmRate,
                                int timeoutMs)
{
    QSerialPort device(port);
    if (!device.open(QIODevice::ReadWrite))
        return {false, QStringLiteral("Unable to open %1: %2").arg(port, device.errorString())};
    device.setBaudRate(adapter == TEcuAdapter::Elm327 ? elmRate : 115200);
    device.setDataBits(QSerialPort::Data8);
    device.setParity(QSerialPort::NoParity);
    device.setStopBits(QSerialPort::OneStop);
    device.setFlowControl(QSerialPort::NoFlowControl);
    return DetectAdapter(device, adapter, timeoutMs);
}
