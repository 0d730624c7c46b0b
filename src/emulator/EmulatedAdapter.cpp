#include "EmulatedAdapter.h"

#include <QElapsedTimer>
#include <QTimer>

TEmulatedAdapter::TEmulatedAdapter(TEcuBus bus) : FBus(bus) {}

int TEmulatedAdapter::Read(uint8_t* buffer, int count)
{
    return FRx.Read(buffer, count);
}

int TEmulatedAdapter::Flush()
{
    return FRx.Flush();
}

void TEmulatedAdapter::ToEcu(const TByteArray& bytes)
{
    ++FRequests;
    FLastRequestBytes = static_cast<int>(bytes.size());
    FRx.Append(bytes);
    RxReady();
}

void TEmulatedAdapter::Write(const TByteArray& bytes)
{
    if (!FActive || bytes.empty()) return;
    int delay = FReplyDelayMs;
    if (FBus == TEcuBus::Can) {
        // The turnaround, and the request's and the reply's frames at 500 kbit/s (about
        // 125 bits, a quarter of a millisecond, each; a first frame brings a flow control).
        auto frames = [](int n) { return n <= 7 ? 1 : 2 + (n - 6 + 6) / 7; };
        const int data = static_cast<int>(bytes.size()) - 6;
        delay += FCanDelayMs + (frames(FLastRequestBytes - 6) + frames(data) + 2) / 4;
    } else
        // The request's and the reply's wire time at 4800 baud: the K-line carries both.
        delay += static_cast<int>(((FLastRequestBytes + bytes.size()) * 10 * 1000 + 4799) / 4800);
    if (delay <= 0) {
        EcuReplied(bytes);
        return;
    }
    QTimer::singleShot(delay, Qt::PreciseTimer, this, [this, bytes] { EcuReplied(bytes); });
}

bool TEmulatedAdapter::TakeFault(int& count)
{
    if (count == 0) return false;
    if (count > 0) --count;
    return true;
}

uint32_t TEmulatedAdapter::Micros() const
{
    static QElapsedTimer clock;
    if (!clock.isValid()) clock.start();
    return static_cast<uint32_t>(clock.nsecsElapsed() / 1000);
}
