#pragma once

// The line used in demo mode: an in-memory single wire. Whatever is written comes back to
// the reader after the time the bytes would take on the wire, like the echo of the real
// line; the emulated ECU answers what it hears through the link's SendReply.

#include "EcuPort.h"

#include <vector>

class TThreadedTimer;

class TFakeEcuPort : public TEcuPort {
public:
    TFakeEcuPort();
    ~TFakeEcuPort() override;

    int Read(uint8_t* buffer, int count) override;
    bool ReadByte(uint8_t& b) override;
    void Write(const TByteArray& bytes) override;
    bool Active() const override { return FActive; }
    void SetActive(bool value) override;
    int BaudRate() const override { return FBaudRate; }
    void SetBaudRate(int value) override { FBaudRate = value; }
    uint8_t Parity() const override { return FParity; }
    void SetParity(uint8_t value) override { FParity = value; }
    bool Ready() const override { return true; }
    int Flush() override;
    QString Description() const override { return DemoDescription(); }
    QString Caption() const override { return QStringLiteral("Ecu Interface Emulator"); }
    bool SupportsFastPoll() const override { return true; }
    // The end of the frame's wire time, however late the event loop delivers it.
    uint32_t RxTime() const override { return FRxTime; }

    static QString DemoDescription() { return QStringLiteral("Demo Mode - Emulated Engine Management Unit"); }
    // Wire time of n bytes at the current rate: n * 9840 / baud milliseconds.
    unsigned WireTime(size_t n) const;
    TThreadedTimer* ReplyDelayTimer() const { return FReplyDelayTimer; }
    const TByteArray& OutBuffer() const { return FOutBuffer; }
    // Everything written to the line, for tests that ask "what was sent, how often".
    std::vector<TByteArray> SentFrames;
    bool RecordSent = false;

private:
    void OnReplyDelay();

    bool FActive = false;
    int FBaudRate = 4800;
    uint8_t FParity = 0;
    TByteArray FOutBuffer;
    TByteArray FRxBuffer;
    size_t FRxPos = 0;
    uint32_t FDueTime = 0;  // when the bytes on the line have arrived at the far end
    uint32_t FRxTime = 0;   // the same for the bytes being received
    TThreadedTimer* FReplyDelayTimer = nullptr;
};
