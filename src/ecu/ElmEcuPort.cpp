#include "ElmEcuPort.h"

#include "CanFraming.h"
#include "IsoTp.h"

namespace {
// How many CAN frames carry a reply of n bytes.
int FramesFor(int n)
{
    return n <= 7 ? 1 : 1 + (n - 6 + 6) / 7;
}
// The reply's length where the request tells it: a read gives a byte per address.
int ExpectedReplyLength(const TByteArray& data)
{
    if (data.empty()) return 0;
    if (data[0] == EcuCmd::ReadAddresses && data.size() >= 5)
        return 1 + static_cast<int>((data.size() - 2) / 3);
    if (data[0] == EcuCmd::WriteAddress) return 2;
    return 0;
}
} // namespace

TElmEcuPort::TElmEcuPort(std::unique_ptr<TEcuPort> device, int rate)
    : TAdapterEcuPort(std::move(device), TEcuBus::Can), FRate(rate)
{
    Device().SetBaudRate(rate);
}

void TElmEcuPort::StartSetup()
{
    FParser.Reset();
    FSteps.clear();
    FVersion.clear();
    FStnName.clear();
    FSteps.push_back({"\r", skFlush});
    FSteps.push_back({Elm::Command("ATZ"), skReset});
    FSteps.push_back({Elm::Command("STDI"), skIdentify});
    for (const QByteArray& line : Elm::CanSetup())
        FSteps.push_back({line, skSetup});
    Next();
}

void TElmEcuPort::Next()
{
    FWaiting = false;
    if (FSteps.empty()) return;
    FWaiting = true;
    DeviceWrite(FSteps.front().Line);
    StartAnswerTimer();
}

void TElmEcuPort::Send(const TByteArray& frame)
{
    if (frame.size() <= size_t(SsmCan::HeaderBytes)) {
        RequestDone();
        return;
    }
    const TByteArray data(frame.begin() + SsmCan::HeaderBytes, frame.end());
    const int replyFrames = FramesFor(std::max(1, ExpectedReplyLength(data)));
    // The count lets the adapter answer as soon as the reply is in, not after its time-out:
    // formatted, it counts messages, and the ECU answers with one.
    if (data.size() <= 7) {
        FSteps.push_back({Elm::DataLine(data, 1), skReply});
    } else if (!FStnName.isEmpty() && FUseLongMessage) {
        FSteps.push_back({Elm::LongMessage(SsmCan::RequestId, data), skReply});
    } else {
        // Raw frames: the count is of frames now.
        const auto frames = IsoTp::Segment(data);
        FSteps.push_back({Elm::Command("ATCAF0"), skQuiet});
        FSteps.push_back({Elm::DataLine(frames.front(), 1), skFlowControl});
        if (frames.size() > 2) {
            FSteps.push_back({Elm::Command("ATR0"), skQuiet});
            for (size_t i = 1; i + 1 < frames.size(); ++i)
                FSteps.push_back({Elm::DataLine(frames[i]), skQuiet});
            FSteps.push_back({Elm::Command("ATR1"), skQuiet});
        }
        FSteps.push_back(
            {Elm::DataLine(frames.back(),
                           ExpectedReplyLength(data) > 0 && replyFrames <= 15 ? replyFrames : 0),
             skReply});
        FSteps.push_back({Elm::Command("ATCAF1"), skQuiet});
    }
    Next();
}

void TElmEcuPort::AnswerMissing()
{
    if (FSteps.empty()) return;
    const TStep step = FSteps.front();
    FParser.Reset();
    if (step.Kind == skFlush) {
        FSteps.pop_front();
        Next();
        return;
    }
    if (step.Kind == skReset || step.Kind == skIdentify || step.Kind == skSetup) {
        FSteps.clear();
        FWaiting = false;
        SetupFailed(QStringLiteral("no prompt after \"%1\": is an ELM327 on this port, at %2 baud?")
                        .arg(QString::fromLatin1(step.Line.trimmed()))
                        .arg(FRate));
        return;
    }
    Fail(QStringLiteral("no prompt after \"%1\"").arg(QString::fromLatin1(step.Line.trimmed())));
}

void TElmEcuPort::Fail(const QString& why)
{
    // The request is given up: put the adapter back as the set-up left it, and let the
    // link retry.
    const bool raw = std::any_of(FSteps.begin(), FSteps.end(),
                                 [](const TStep& s) { return s.Line == Elm::Command("ATCAF1"); });
    FSteps.clear();
    FWaiting = false;
    ReplyFailed(QStringLiteral("ELM327: ") + why);
    if (raw) {
        FSteps.push_back({Elm::Command("ATR1"), skQuiet});
        FSteps.push_back({Elm::Command("ATCAF1"), skQuiet});
        Next();
        return;
    }
    RequestDone();
}

void TElmEcuPort::Received(const uint8_t* data, int count)
{
    std::vector<TElmParser::TAnswer> answers;
    FParser.Feed(data, count, answers);
    for (const auto& a : answers)
        Answer(a);
}

void TElmEcuPort::Answer(const TElmParser::TAnswer& answer)
{
    if (!FWaiting || FSteps.empty())
        return; // a prompt nobody waits for (the blank line sent before ATZ)
    StopAnswerTimer();
    const TStep step = FSteps.front();
    FSteps.pop_front();
    QStringList lines = answer.Lines;
    // An echo left on (before ATE0 took) repeats the command first.
    if (!lines.isEmpty() && lines.front().toLatin1() + '\r' == step.Line) lines.removeFirst();
    const QString first = lines.value(0);
    const bool error = std::any_of(lines.begin(), lines.end(), [](const QString& l) {
        return Elm::Classify(l) == Elm::lkError;
    });
    switch (step.Kind) {
    case skFlush:
        break;
    case skReset: {
        const auto it = std::find_if(lines.begin(), lines.end(), [](const QString& l) {
            return l.startsWith(QLatin1String("ELM327"));
        });
        if (it == lines.end()) {
            FSteps.clear();
            SetupFailed(QStringLiteral("\"ATZ\" answered \"%1\", not an ELM327's version")
                            .arg(lines.join(' ').left(60)));
            return;
        }
        FVersion = *it;
        break;
    }
    case skIdentify:
        FStnName = error || lines.isEmpty() ? QString() : first;
        break;
    case skSetup:
        if (first != QLatin1String("OK")) {
            FSteps.clear();
            SetupFailed(
                QStringLiteral("\"%1\" answered \"%2\"")
                    .arg(QString::fromLatin1(step.Line.trimmed()), lines.join(' ').left(60)));
            return;
        }
        if (FSteps.empty() || FSteps.front().Kind != skSetup) {
            Next(); // nothing more: finish below
            SetupFinished(FStnName.isEmpty()
                              ? FVersion
                              : FStnName + QStringLiteral(" (") + FVersion + QStringLiteral(")"));
            return;
        }
        break;
    case skQuiet:
        if (error || answer.Overflow) {
            Fail(QStringLiteral("\"%1\" answered \"%2\"")
                     .arg(QString::fromLatin1(step.Line.trimmed()), first));
            return;
        }
        if (FSteps.empty()) {
            RequestDone();
            return;
        }
        break;
    case skFlowControl: {
        uint32_t id = 0;
        TByteArray bytes;
        TIsoTpReassembler rx;
        if (error || !Elm::ParseCanLine(first, id, bytes) || id != SsmCan::ReplyId ||
            rx.Feed(bytes) != TIsoTpReassembler::irFlowControl ||
            rx.FlowStatus() != IsoTp::fsClearToSend) {
            Fail(QStringLiteral("no flow control from the ECU (\"%1\")").arg(first.left(40)));
            return;
        }
        break;
    }
    case skReply:
        if (error || answer.Overflow) {
            Fail(QStringLiteral("\"%1\"").arg(answer.Overflow ? QStringLiteral("answer too long")
                                                              : first));
            return;
        }
        Reply(lines);
        if (!FSteps.empty()) break; // back to automatic formatting first
        RequestDone();
        return;
    }
    Next();
}

void TElmEcuPort::Reply(const QStringList& lines)
{
    TIsoTpReassembler rx;
    bool any = false;
    for (const QString& line : lines) {
        uint32_t id = 0;
        TByteArray bytes;
        if (!Elm::ParseCanLine(line, id, bytes) || id != SsmCan::ReplyId) continue;
        switch (rx.Feed(bytes)) {
        case TIsoTpReassembler::irMessage:
            Deliver(SsmCan::Record(id, rx.Message()));
            any = true;
            break;
        case TIsoTpReassembler::irError:
            LogMsg(QStringLiteral("TElmEcuPort: ") + rx.Error(), 7);
            break;
        default:
            break;
        }
    }
    if (!any)
        ReplyFailed(QStringLiteral("ELM327: no reply from the ECU in \"%1\"")
                        .arg(lines.join(' ').left(60)));
}
