#include "FakeEcuPort.h"

#include "Clock.h"
#include "GenFuncs.h"
#include "ThdTimer.h"

TFakeEcuPort::TFakeEcuPort()
{
    FReplyDelayTimer = new TThreadedTimer(QStringLiteral("ReplyDelayTimer"));
    FReplyDelayTimer->SetInterval(100);
    FReplyDelayTimer->OnTimer = [this](TThreadedTimer*) { OnReplyDelay(); };
}

TFakeEcuPort::~TFakeEcuPort()
{
    delete FReplyDelayTimer;
    FReplyDelayTimer = nullptr;
}

bool TFakeEcuPort::ReadByte(uint8_t& b)
{
    if (FRxPos >= FRxBuffer.size())
        return false;
    b = FRxBuffer[FRxPos++];
    return true;
}

int TFakeEcuPort::Read(uint8_t* buffer, int count)
{
    int n = 0;
    while (n < count && ReadByte(buffer[n]))
        ++n;
    return n;
}

void TFakeEcuPort::SetActive(bool value)
{
    FActive = value;
    if (!value && FReplyDelayTimer)
        FReplyDelayTimer->SetEnabled(false);
}

int TFakeEcuPort::Flush()
{
    LogMsg(QStringLiteral("TFakeEcuInterface.FlushRxBuf: "), 6);
    const int dropped = static_cast<int>(FRxBuffer.size() - FRxPos);
    FRxBuffer.clear();
    FRxPos = 0;
    return dropped;
}

unsigned TFakeEcuPort::WireTime(size_t n) const
{
    return FBaudRate > 0 ? static_cast<unsigned>(n * 9840u / static_cast<unsigned>(FBaudRate)) : 0;
}

void TFakeEcuPort::Write(const TByteArray& bytes)
{
    LogMsg(QStringLiteral("TFakeEcuInterface.SendRaw: Entered."), 6);
    if (!FActive) {
        LogMsg(QStringLiteral("TFakeEcuInterface.SendRaw: Interface Disabled Ignoring Send"), 7);
        return;
    }
    if (LogInformation())
        LogMsg(QStringLiteral("TFakeEcuInterface.SendRaw: Sending ") + HexDumpAddr(bytes, 1, 16) +
                   QStringLiteral("."),
               6);
    FOutBuffer = bytes;
    if (RecordSent)
        SentFrames.push_back(bytes);
    if (!bytes.empty()) {
        // A 0 ms wire time (short frames at high rates) must still be delivered.
        FReplyDelayTimer->SetAllowZero(true);
        FDueTime = GetTickCount() + WireTime(bytes.size());
        FReplyDelayTimer->SetInterval(static_cast<int>(WireTime(bytes.size())));
        FReplyDelayTimer->Restart();
    }
}

void TFakeEcuPort::OnReplyDelay()
{
    if (!FActive)
        return;
    if (LogInformation())
        LogMsg(QStringLiteral("TFakeEcuInterface.OnReplyDelay: Sent ") + HexDumpAddr(FOutBuffer, 1, 16) +
                   QStringLiteral("."),
               6);
    FRxBuffer = FOutBuffer;
    FRxPos = 0;
    FRxTime = FDueTime;
    // The line is free again before the bytes are decoded, so a streaming ECU can put its
    // next reply on it while the tester takes this one.
    TxEmpty();
    RxReady();
}
