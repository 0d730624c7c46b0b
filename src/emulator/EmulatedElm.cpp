#include "EmulatedElm.h"

#include "CanFraming.h"
#include "ElmProtocol.h"

#include <QList>

TEmulatedElm::TEmulatedElm(bool stn) : TEmulatedAdapter(TEcuBus::Can), FStn(stn)
{
    FWaitTimer.setSingleShot(true);
    FWaitTimer.setTimerType(Qt::PreciseTimer);
    connect(&FWaitTimer, &QTimer::timeout, this, &TEmulatedElm::WaitTimeout);
}

void TEmulatedElm::FromHost(const uint8_t* data, int count)
{
    for (int i = 0; i < count; ++i) {
        const char c = static_cast<char>(data[i]);
        if (c == '\r') {
            const QByteArray line = FInput;
            FInput.clear();
            if (FEcho) SendToHost(line + '\r');
            Line(line);
        } else if (c != '\n' && c != 0 && FInput.size() < 1024) {
            FInput += c;
        }
    }
}

void TEmulatedElm::Print(const QByteArray& line)
{
    SendToHost(line + (FLinefeeds ? "\r\n" : "\r"));
}

void TEmulatedElm::Answer(const QByteArray& line)
{
    Print(line);
    Prompt();
}

bool TEmulatedElm::TypedFault()
{
    if (TakeFault(FAdapterErrors)) {
        Answer("CAN ERROR");
        return true;
    }
    FSkipPrompt = TakeFault(FNoPrompt);
    return false;
}

void TEmulatedElm::Prompt()
{
    FWaiting = false;
    FWaitTimer.stop();
    if (FSkipPrompt) {
        FSkipPrompt = false;
        return;
    }
    ++FPrompts;
    SendToHost(FLinefeeds ? "\r\n>" : "\r>");
}

void TEmulatedElm::Reset()
{
    FEcho = true;
    FLinefeeds = false;
    FSpaces = true;
    FHeaders = false;
    FAutoFormat = FFlowControl = FResponses = true;
    FProtocol = 0;
    FHeader = 0x7DF;
    FReceive = -1;
    FTimeoutMs = 200;
    FWaiting = false;
    FWaitTimer.stop();
    FEcuTransport.Reset();
}

void TEmulatedElm::Line(const QByteArray& raw)
{
    if (FWaiting) {
        // A line while a request is answered stops it, as any character does.
        Answer("STOPPED");
        return;
    }
    QByteArray line = raw.trimmed().toUpper();
    if (line.startsWith("STPX")) {
        if (FStn) {
            LongMessage(raw.trimmed().mid(4));
            return;
        }
        Answer("?");
        return;
    }
    line.replace(' ', "");
    if (line.isEmpty()) {
        Prompt(); // the ELM327 repeats the last command here; nothing this program relies on
        return;
    }
    if (line.startsWith("AT")) {
        const QByteArray answer = At(line.mid(2));
        if (!answer.isNull()) {
            Answer(answer);
        }
        return;
    }
    if (line == "STDI") {
        Answer(FStn ? QByteArray(StnId) : QByteArray("?"));
        return;
    }
    if (line.startsWith("ST")) {
        Answer(FStn ? "OK" : "?");
        return;
    }
    // Hex bytes, and a last odd digit: the number of replies to wait for.
    bool ok = true;
    int responses = 0;
    if (line.size() % 2 == 1) {
        responses = QByteArray(1, line.back()).toInt(&ok, 16);
        line.chop(1);
    }
    const QByteArray bytes = QByteArray::fromHex(line);
    for (char c : line)
        ok = ok && std::isxdigit(static_cast<unsigned char>(c));
    if (!ok || bytes.isEmpty()) {
        Answer("?");
        return;
    }
    Data(TByteArray(bytes.begin(), bytes.end()), responses);
}

QByteArray TEmulatedElm::At(const QByteArray& c)
{
    auto flag = [&](const char* name, bool& value) {
        if (c == QByteArray(name) + '0' || c == QByteArray(name) + '1') {
            value = c.back() == '1';
            return true;
        }
        return false;
    };
    if (c == "Z" || c == "WS") {
        Reset();
        SendToHost("\r\r");
        return Version;
    }
    if (c == "I") return Version;
    if (c == "D") {
        Reset();
        return "OK";
    }
    if (c == "RV") return "12.4V";
    if (c == "DP") return FProtocol == 6 ? "ISO 15765-4 (CAN 11/500)" : "AUTO";
    if (flag("E", FEcho) || flag("L", FLinefeeds) || flag("S", FSpaces) || flag("H", FHeaders) ||
        flag("CAF", FAutoFormat) || flag("CFC", FFlowControl) || flag("R", FResponses))
        return "OK";
    bool ok = false;
    if (c.startsWith("SP")) {
        const QByteArray p = c.mid(2).startsWith('A') ? c.mid(3) : c.mid(2);
        const int protocol = p.toInt(&ok, 16);
        if (!ok || protocol < 0 || protocol > 0xC) return "?";
        FProtocol = protocol;
        return "OK";
    }
    if (c.startsWith("SH")) {
        const uint32_t header = c.mid(2).toUInt(&ok, 16);
        if (!ok || (c.size() - 2 != 3 && c.size() - 2 != 6 && c.size() - 2 != 8)) return "?";
        FHeader = header;
        return "OK";
    }
    if (c.startsWith("CRA")) {
        if (c.size() == 3) {
            FReceive = -1;
            return "OK";
        }
        const uint32_t id = c.mid(3).toUInt(&ok, 16);
        if (!ok) return "?";
        FReceive = static_cast<int>(id);
        return "OK";
    }
    if (c.startsWith("ST")) {
        const int t = c.mid(2).toInt(&ok, 16);
        if (!ok || c.size() != 4) return "?";
        FTimeoutMs = t == 0 ? 200 : t * 4;
        return "OK";
    }
    if (c.startsWith("FCSH") || c.startsWith("FCSD") || c.startsWith("FCSM") || c.startsWith("AT"))
        return "OK";
    return "?";
}

void TEmulatedElm::Data(const TByteArray& bytes, int responses)
{
    if (FProtocol != 6 && FProtocol != 0) {
        Answer("BUS INIT: ...ERROR");
        return;
    }
    if (TypedFault()) return;
    if (FAutoFormat ? bytes.size() > 7 : bytes.size() > 8) {
        Answer("?");
        return;
    }
    const TByteArray frame = FAutoFormat ? IsoTp::Segment(bytes).front() : bytes;
    FWaiting = FResponses;
    FMessages = FAutoFormat;
    FWanted = responses;
    FReceived = 0;
    FHostView.Reset();
    // On the bus: the ECU hears only its own identifier.
    if ((FHeader & 0x7FF) == SsmCan::RequestId) {
        switch (FEcuTransport.Feed(frame)) {
        case TIsoTpReassembler::irMessage:
            ToEcu(SsmCan::Record(SsmCan::RequestId, FEcuTransport.Message()));
            break;
        case TIsoTpReassembler::irFirstFrame:
            // The ECU's transport asks for the rest at once.
            QTimer::singleShot(1, this, [this] { FromEcuFrame(IsoTp::FlowControl()); });
            break;
        default:
            break;
        }
    }
    if (!FResponses) {
        Prompt();
        return;
    }
    FWaitTimer.start(FTimeoutMs + 5);
}

void TEmulatedElm::LongMessage(const QByteArray& arguments)
{
    // "h:7E0, d:A8..., r:1"
    uint32_t header = FHeader;
    TByteArray data;
    int responses = 0;
    for (const QByteArray& part : arguments.split(',')) {
        const QByteArray p = part.trimmed().toUpper();
        bool ok = true;
        if (p.startsWith("H:"))
            header = p.mid(2).toUInt(&ok, 16);
        else if (p.startsWith("D:")) {
            const QByteArray hex = p.mid(2).replace(' ', "");
            const QByteArray b = QByteArray::fromHex(hex);
            ok = hex.size() % 2 == 0 && b.size() * 2 == hex.size();
            data.assign(b.begin(), b.end());
        } else if (p.startsWith("R:"))
            responses = p.mid(2).toInt(&ok);
        if (!ok) {
            Answer("?");
            return;
        }
    }
    if (data.empty() || data.size() > size_t(IsoTp::MaxMessage)) {
        Answer("?");
        return;
    }
    if (TypedFault()) return;
    FWaiting = true;
    FMessages = true;
    FWanted = responses;
    FReceived = 0;
    FHostView.Reset();
    if ((header & 0x7FF) == SsmCan::RequestId) ToEcu(SsmCan::Record(SsmCan::RequestId, data));
    FWaitTimer.start(FTimeoutMs + 5);
}

void TEmulatedElm::EcuReplied(const TByteArray& bytes)
{
    size_t pos = 0;
    while (pos + SsmCan::HeaderBytes <= bytes.size()) {
        const size_t n = (size_t(bytes[pos]) << 8) | bytes[pos + 1];
        if (n < 5 || pos + 2 + n > bytes.size()) break;
        const TByteArray data(bytes.begin() + long(pos) + SsmCan::HeaderBytes,
                              bytes.begin() + long(pos + 2 + n));
        pos += 2 + n;
        const auto frames = IsoTp::Segment(data);
        if (frames.empty()) continue;
        FromEcuFrame(frames.front());
        // With the adapter's flow control the ECU sends the rest; without it, it waits.
        if (frames.size() > 1 && FFlowControl)
            for (size_t i = 1; i < frames.size(); ++i)
                FromEcuFrame(frames[i]);
    }
}

void TEmulatedElm::FromEcuFrame(const TByteArray& frame)
{
    if (!FWaiting) return; // nobody listening: the frame passes unseen
    if (FReceive >= 0 && uint32_t(FReceive) != SsmCan::ReplyId) return;
    PrintFrame(SsmCan::ReplyId, frame);
    const auto r = FHostView.Feed(frame);
    if (!FMessages || r == TIsoTpReassembler::irMessage) ++FReceived;
    if (FWanted > 0 && FReceived >= FWanted) {
        Prompt();
        return;
    }
    FWaitTimer.start(FTimeoutMs + 5);
}

void TEmulatedElm::PrintFrame(uint32_t id, const TByteArray& frame)
{
    TByteArray shown = frame;
    if (!FHeaders && FAutoFormat && !shown.empty()) {
        // Without headers the formatted single frame shows its data alone.
        if ((shown[0] >> 4) == 0)
            shown = TByteArray(shown.begin() + 1,
                               shown.begin() + 1 +
                                   std::min<int>(shown[0] & 0x0F, int(shown.size()) - 1));
    }
    QByteArray line = Elm::FormatCanLine(id, shown, FSpaces);
    if (!FHeaders) line = line.mid(FSpaces ? 4 : 3);
    Print(line);
}

void TEmulatedElm::WaitTimeout()
{
    if (!FWaiting) return;
    if (FReceived == 0) Print("NO DATA");
    Prompt();
}
