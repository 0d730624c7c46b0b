#include "OpenPortEcuPort.h"

#include "CanFraming.h"

TOpenPortEcuPort::TOpenPortEcuPort(std::unique_ptr<TEcuPort> device, TEcuBus bus)
    : TAdapterEcuPort(std::move(device), bus)
{
    Device().SetBaudRate(115200); // a USB device: the rate is not used
}

void TOpenPortEcuPort::StartSetup()
{
    FParser.Reset();
    FCommands.clear();
    FWaiting = false;
    FVersion.clear();
    // Blank lines first: they end whatever a previous session left half sent.
    DeviceWrite("\r\n\r\n");
    FCommands.push_back({OpenPort::Info(), true});
    FCommands.push_back({OpenPort::CloseAll(), true});
    if (Bus() == TEcuBus::Can) {
        FCommands.push_back({OpenPort::Open(OpenPort::CanChannel, 0, OpenPort::CanBaud), true});
        // Receive what 0x7E8 sends, and answer its first frames on 0x7E0.
        FCommands.push_back(
            {OpenPort::Filter(
                 OpenPort::CanChannel, OpenPort::FilterFlowControl, OpenPort::TxFramePad,
                 {{0x00, 0x00, 0x07, 0xFF}, {0x00, 0x00, 0x07, 0xE8}, {0x00, 0x00, 0x07, 0xE0}}),
             true});
    } else {
        FCommands.push_back({OpenPort::Open(OpenPort::KLineChannel, 0, OpenPort::KLineBaud), true});
        FCommands.push_back(
            {OpenPort::Filter(OpenPort::KLineChannel, OpenPort::FilterPass, 0, {{0x00}, {0x00}}),
             true});
    }
    Next();
}

void TOpenPortEcuPort::Next()
{
    FWaiting = false;
    if (FCommands.empty()) return;
    FWaiting = true;
    DeviceWrite(FCommands.front().Bytes);
    StartAnswerTimer();
}

void TOpenPortEcuPort::Send(const TByteArray& frame)
{
    TByteArray message = frame;
    if (Bus() == TEcuBus::Can) {
        // The record's identifier and data are what the adapter takes.
        if (frame.size() <= size_t(SsmCan::HeaderBytes) - 4) {
            RequestDone();
            return;
        }
        message.assign(frame.begin() + 2, frame.end());
    }
    FCommands.push_back(
        {OpenPort::Transmit(Channel(), message, Bus() == TEcuBus::Can ? OpenPort::TxFramePad : 0,
                            1000000),
         false});
    Next();
}

void TOpenPortEcuPort::AnswerMissing()
{
    if (FCommands.empty()) return;
    const TCommand command = FCommands.front();
    FCommands.clear();
    FWaiting = false;
    if (command.Setup) {
        SetupFailed(QStringLiteral("no answer to \"%1\": is an OpenPort 2.0 on this port?")
                        .arg(QString::fromLatin1(command.Bytes.left(command.Bytes.indexOf('\r')))));
        return;
    }
    ReplyFailed(QStringLiteral("the OpenPort did not answer the transmit"));
    RequestDone();
}

void TOpenPortEcuPort::Received(const uint8_t* data, int count)
{
    std::vector<TOpenPortParser::TEvent> events;
    FParser.Feed(data, count, events);
    for (const auto& e : events) {
        switch (e.Kind) {
        case TOpenPortParser::TEvent::evFrame:
            Frame(e);
            break;
        case TOpenPortParser::TEvent::evJunk:
            LogMsg(QStringLiteral("TOpenPortEcuPort: ") + e.Text, 7);
            break;
        case TOpenPortParser::TEvent::evOther:
            break;
        case TOpenPortParser::TEvent::evInfo:
        case TOpenPortParser::TEvent::evOk:
        case TOpenPortParser::TEvent::evError: {
            if (!FWaiting || FCommands.empty()) break; // late or unasked for: nothing waits for it
            const TCommand command = FCommands.front();
            const bool info = command.Bytes.startsWith("ati");
            if (info != (e.Kind == TOpenPortParser::TEvent::evInfo) &&
                e.Kind != TOpenPortParser::TEvent::evError)
                break;
            StopAnswerTimer();
            FCommands.pop_front();
            if (info) {
                const int colon = e.Text.lastIndexOf(QLatin1Char(':'));
                FVersion = colon >= 0 ? e.Text.mid(colon + 1).trimmed() : e.Text;
            }
            if (e.Kind == TOpenPortParser::TEvent::evError) {
                const QString why =
                    QStringLiteral("OpenPort error %1 (%2) to \"%3\"")
                        .arg(e.Code)
                        .arg(OpenPort::ErrorText(e.Code),
                             QString::fromLatin1(command.Bytes.left(command.Bytes.indexOf('\r'))));
                if (command.Setup) {
                    FCommands.clear();
                    FWaiting = false;
                    SetupFailed(why);
                    break;
                }
                ReplyFailed(why);
            }
            if (command.Setup) {
                if (FCommands.empty())
                    SetupFinished(FVersion.isEmpty()
                                      ? QStringLiteral("OpenPort 2.0")
                                      : QStringLiteral("OpenPort 2.0 (%1)").arg(FVersion));
                else
                    Next();
            } else {
                FWaiting = false;
                // On the K-line the answer follows as frames; the adapter is free for the
                // next request now that the transmit is done.
                RequestDone();
            }
            break;
        }
        }
    }
}

void TOpenPortEcuPort::Frame(const TOpenPortParser::TEvent& e)
{
    if (e.Channel != Channel()) return;
    // Our own transmit echoed, and the transmit indication, are not the ECU's.
    if (e.Status & (OpenPort::StatusLoopback | OpenPort::StatusTxDone)) return;
    if (Bus() == TEcuBus::Can) {
        // A start frame only announces a long message; its end frame carries it.
        if ((e.Status & OpenPort::StatusStart) && !(e.Status & OpenPort::StatusEnd)) return;
        if (e.Data.size() < 5) {
            LogMsg(QStringLiteral("TOpenPortEcuPort: CAN frame of %1 bytes without data")
                       .arg(e.Data.size()),
                   7);
            return;
        }
        const uint32_t id = (uint32_t(e.Data[0]) << 24) | (uint32_t(e.Data[1]) << 16) |
                            (uint32_t(e.Data[2]) << 8) | e.Data[3];
        Deliver(SsmCan::Record(id, TByteArray(e.Data.begin() + 4, e.Data.end())));
        return;
    }
    if (e.Status & (OpenPort::StatusStart | OpenPort::StatusEnd)) return;
    Deliver(e.Data);
}
