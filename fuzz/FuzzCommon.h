#pragma once

// What every fuzz target needs: once per process an application object for the timers,
// the definition tables and a settings store that touches no file; for every input a clock
// that starts at zero and moves only as the target moves it, so that a run depends on its
// bytes alone.

#include "BufferLink.h"
#include "Clock.h"
#include "EcuConstData.h"
#include "EcuInterface.h"
#include "Settings.h"

#include <QByteArray>
#include <QCoreApplication>

#include <algorithm>
#include <functional>
#include <utility>

#include <cstddef>
#include <cstdint>

// Milliseconds of the input being run; everything that reads the time reads this.
inline uint32_t& FuzzNow()
{
    static uint32_t now = 0;
    return now;
}

// App: QCoreApplication, or QGuiApplication for a target that paints.
template <class App = QCoreApplication>
inline void FuzzInit()
{
    static int argc = 1;
    static char name[] = "quillon-fuzz";
    static char* argv[] = {name, nullptr};
    static App* app = [] {
        auto* a = new App(argc, argv);
        TSettingsStore::Instance().OpenInMemory();
        RestoreDefinitionTables();
        SetTickSource([] { return FuzzNow(); });
        return a;
    }();
    (void)app;
    FuzzNow() = 0;
}

// A link whose "port" is the fuzz input, made once per process (making one costs a thread)
// and Reset for every input. Reading moves the clock on by the wire time of the bytes at
// the link's rate. No event loop runs, so its timers (the stalled-frame reset, the retries)
// never fire by themselves; a target that wants the stall reset calls ResetReceiver, as the
// timer would, when its own clock has moved past the stall time. What it sends goes nowhere
// but is counted, so that a target can keep the line busy for its wire time.
class TFuzzPort : public TBufferPort {
public:
    int Read(uint8_t* buffer, int count) override
    {
        if (Held)
            return 0;
        const int n = TBufferPort::Read(buffer, count);
        // Ten bits a byte at the line rate, as on the wire (9840 / baud ms per byte).
        WireTicks += uint64_t(n) * 9840;
        FuzzNow() += uint32_t(WireTicks / uint64_t(Baud));
        WireTicks %= uint64_t(Baud);
        return n;
    }
    int BaudRate() const override { return Baud; }
    void SetBaudRate(int value) override
    {
        if (value > 0)
            Baud = value;
    }
    void Write(const TByteArray& bytes) override
    {
        Sent += bytes.size();
        Held = HoldReadsWhileSending;
        if (OnSendRaw)
            OnSendRaw(bytes);
    }
    std::function<void(const TByteArray& frame)> OnSendRaw;
    bool HoldReadsWhileSending = false;
    int Baud = 4800;
    uint64_t WireTicks = 0;  // bytes times 9840 not yet a whole millisecond
    size_t Sent = 0;
    bool Held = false;
};

class TFuzzLink : public TBufferLink {
public:
    TFuzzLink() : TBufferLink(std::make_unique<TFuzzPort>()) {}
    TFuzzPort& FuzzPort() { return static_cast<TFuzzPort&>(Port()); }

    // Sees every frame sent, for a target to check.
    std::function<void(const TByteArray& frame)>& OnSendRaw = FuzzPort().OnSendRaw;
    // Bytes sent since the last call.
    size_t TakeSent() { return std::exchange(FPortRef.Sent, 0); }
    // The far end may be heard again.
    void Release() { FPortRef.Held = false; }
    bool AtEnd() { return BytesRead() == FFedSize; }
    void Feed(const uint8_t* data, size_t size)
    {
        TBufferLink::Feed(data, size);
        FFedSize = size;
    }
    // Wire time in milliseconds of n bytes at the link's rate.
    uint32_t WireTime(size_t n) const { return uint32_t(uint64_t(n) * 9840 / uint64_t(FPortRef.Baud)); }

    // Reading stops once something was sent, until the target Releases it: what the far end
    // sends next is heard after the reply has left the line.
    bool& HoldReadsWhileSending = FuzzPort().HoldReadsWhileSending;

    // Back to as made, for the next input: nothing outstanding, no stream, the receiver idle,
    // the fields at their defaults, the event slots empty, and the parameter addresses that
    // identifying an ECU changes as the tables have them. (A queued rate change is never
    // made: no target asks the link for one.)
    void Reset()
    {
        static const auto tables = ParamDefs;
        ParamDefs = tables;
        if (FastPolling())
            StopFastPoll();  // its closing request goes nowhere
        ResetState();
        Log().Clear();
        OnAnyRequest = nullptr;
        OnReadBlockRequest = nullptr;
        OnReadAddressesRequest = nullptr;
        OnWriteBlockRequest = nullptr;
        OnWriteAddressRequest = nullptr;
        OnInitRequest = nullptr;
        OnAnyResponse = nullptr;
        OnReadBlockResponse = nullptr;
        OnReadAddressesResponse = nullptr;
        OnParamValues = nullptr;
        OnParamText = nullptr;
        OnWriteBlockResponse = nullptr;
        OnWriteAddressResponse = nullptr;
        OnInitResponse = nullptr;
        OnOtherSource = nullptr;
        OnUnknownCommand = nullptr;
        OnRequestTimeout = nullptr;
        OnTxEmpty = nullptr;
        OnEcuBaudRateChanged = nullptr;
        OnSendRaw = nullptr;
        Feed(nullptr, 0);
        FPortRef.Baud = 4800;
        FPortRef.WireTicks = 0;
        FPortRef.Sent = 0;
        FPortRef.Held = false;
        HoldReadsWhileSending = false;
    }

private:
    TFuzzPort& FPortRef = FuzzPort();
    size_t FFedSize = 0;
};

// The rest of an input after its first byte, handed over in chunks as a serial port would:
// the low six bits of the first byte give the chunk size, 0 the whole rest at once.
template <class Receive>
void FeedInChunks(const uint8_t* data, size_t size, Receive&& receive)
{
    if (size == 0)
        return;
    const size_t chunk = data[0] % 64 == 0 ? size : data[0] % 64;
    for (size_t pos = 1; pos < size; pos += chunk)
        receive(QByteArray(reinterpret_cast<const char*>(data + pos),
                           qsizetype(std::min(chunk, size - pos))));
}
