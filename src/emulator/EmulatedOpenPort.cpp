#include "EmulatedOpenPort.h"

#include "CanFraming.h"

TEmulatedOpenPort::TEmulatedOpenPort(TEcuBus bus) : TEmulatedAdapter(bus) {}

void TEmulatedOpenPort::FromHost(const uint8_t* data, int count)
{
    std::vector<TOpenPortCommandParser::TCommand> commands;
    FParser.Feed(data, count, commands);
    for (const auto& c : commands)
        Command(c);
}

void TEmulatedOpenPort::Command(const TOpenPortCommandParser::TCommand& c)
{
    if (c.Malformed) {
        if (!c.Verb.isEmpty()) SendToHost(OpenPort::Error(OpenPort::ErrFailed));
        return;
    }
    const QByteArray& v = c.Verb;
    if (v == "i") {
        SendToHost(
            OpenPort::InfoText(QStringLiteral("main code version : ") + QLatin1String(Version)));
    } else if (v == "z" || v == "a") {
        FOpen.clear();
        FLoopback = false;
        SendToHost(OpenPort::Ok());
    } else if (v == "o") {
        if (c.Channel < 3 || c.Channel > 9)
            SendToHost(OpenPort::Error(OpenPort::ErrInvalidProtocol));
        else if (FOpen.count(c.Channel))
            SendToHost(OpenPort::Error(OpenPort::ErrChannelInUse));
        else {
            FOpen.insert(c.Channel);
            SendToHost(OpenPort::Ok());
        }
    } else if (v == "c") {
        FOpen.erase(c.Channel);
        SendToHost(OpenPort::Ok());
    } else if (v == "s") {
        if (c.Args.size() >= 2 && c.Args[0] == OpenPort::ParamLoopback) FLoopback = c.Args[1] != 0;
        SendToHost(OpenPort::Ok());
    } else if (v == "f") {
        SendToHost(FOpen.count(c.Channel) ? OpenPort::Ok() : OpenPort::Error(OpenPort::ErrFailed));
    } else if (v == "t") {
        if (!FOpen.count(c.Channel)) {
            SendToHost(OpenPort::Error(OpenPort::ErrFailed));
            return;
        }
        if (TakeFault(FNoPrompt)) return; // the adapter says nothing at all
        // Nothing on this channel's wires acknowledges the message.
        if (c.Channel != BusChannel() || TakeFault(FAdapterErrors)) {
            SendToHost(OpenPort::Error(OpenPort::ErrTimeout));
            return;
        }
        SendToHost(OpenPort::Ok());
        if (Bus() == TEcuBus::Can) {
            if (c.Payload.size() < 5) {
                return;
            }
            const TByteArray id(c.Payload.begin(), c.Payload.begin() + 4);
            SendToHost(OpenPort::Frame(c.Channel, OpenPort::StatusTxDone, Micros(), id, true));
            const uint32_t canId =
                (uint32_t(id[0]) << 24) | (uint32_t(id[1]) << 16) | (uint32_t(id[2]) << 8) | id[3];
            if (FLoopback)
                SendToHost(OpenPort::Frame(c.Channel,
                                           OpenPort::StatusLoopback | OpenPort::StatusEnd, Micros(),
                                           c.Payload, true));
            if (canId == SsmCan::RequestId)
                ToEcu(SsmCan::Record(canId, TByteArray(c.Payload.begin() + 4, c.Payload.end())));
        } else {
            if (FLoopback)
                SendToHost(
                    OpenPort::Frame(c.Channel, OpenPort::StatusLoopback, 0, c.Payload, false));
            ToEcu(c.Payload);
        }
    }
    // Anything else: the adapter does not answer what it does not know.
}

void TEmulatedOpenPort::EcuReplied(const TByteArray& bytes)
{
    const int channel = BusChannel();
    if (!FOpen.count(channel)) return;
    if (Bus() == TEcuBus::KLine) {
        for (size_t pos = 0; pos < bytes.size(); pos += OpenPort::MaxFrameBody - 1) {
            const size_t end = std::min(bytes.size(), pos + OpenPort::MaxFrameBody - 1);
            SendToHost(OpenPort::Frame(
                channel, 0, 0, TByteArray(bytes.begin() + long(pos), bytes.begin() + long(end)),
                false));
        }
        return;
    }
    // The ECU link writes whole records; each is one message on the bus.
    size_t pos = 0;
    while (pos + SsmCan::HeaderBytes <= bytes.size()) {
        const size_t n = (size_t(bytes[pos]) << 8) | bytes[pos + 1];
        if (n < 4 || pos + 2 + n > bytes.size()) break;
        const TByteArray message(bytes.begin() + long(pos) + 2, bytes.begin() + long(pos + 2 + n));
        pos += 2 + n;
        const TByteArray id(message.begin(), message.begin() + 4);
        if (message.size() - 4 > 7)
            SendToHost(OpenPort::Frame(channel, OpenPort::StatusStart, Micros(), id, true));
        // One wire frame carries 250 bytes of message at most; the ECU's replies are shorter.
        SendToHost(OpenPort::Frame(
            channel, OpenPort::StatusEnd, Micros(),
            TByteArray(message.begin(),
                       message.begin() + long(std::min<size_t>(message.size(), 250))),
            true));
    }
}
