#pragma once

// What the link needs of the line it talks over: bytes in and out, line speed and parity,
// whether it is open, flushing what is waiting, and a description for the user. The serial
// cable and the emulated line are two ports; the link holds one and never knows which.

#include "EcuTypes.h"

#include <QString>

#include <functional>

class TEcuLog;

class TEcuPort {
public:
    virtual ~TEcuPort() = default;

    // Up to count received bytes; 0 when nothing is waiting.
    virtual int Read(uint8_t* buffer, int count) = 0;
    virtual bool ReadByte(uint8_t& b) { return Read(&b, 1) == 1; }
    virtual void Write(const TByteArray& bytes) = 0;

    virtual bool Active() const = 0;
    // Opening failures raise EEcuInterface with the reason.
    virtual void SetActive(bool value) = 0;
    virtual int BaudRate() const = 0;
    virtual void SetBaudRate(int value) = 0;
    virtual uint8_t Parity() const = 0;
    virtual void SetParity(uint8_t value) = 0;
    virtual bool Ready() const = 0;
    virtual void SetRxThreshold(int) {}
    // Drops whatever was received and not read; the number of bytes dropped.
    virtual int Flush() = 0;
    virtual QString Description() const = 0;
    // The port's name in the link's debug fields.
    virtual QString Name() const { return QStringLiteral("COM1"); }
    // Caption of the link's debug window.
    virtual QString Caption() const = 0;
    // Whether the ECU end of this line can stream read-addresses replies (read flag 0x01).
    virtual bool SupportsFastPoll() const { return false; }
    // Whether stale input is dropped before each send, so that a late or broken answer to an
    // earlier request cannot be taken for the answer to this one.
    virtual bool FlushesBeforeSend() const { return false; }
    // When the bytes now being read arrived (the clock's tick); a port that knows better than
    // "now" says so.
    virtual uint32_t RxTime() const;

    // Filled by the link that holds the port.
    std::function<void()> OnRxReady;  // bytes may have arrived
    std::function<void()> OnTxEmpty;  // everything written has left the line
    void AttachLog(TEcuLog* log) { FLog = log; }

protected:
    void LogMsg(const QString& text, int level) const;
    bool LogInformation() const;
    void RxReady()
    {
        if (OnRxReady)
            OnRxReady();
    }
    void TxEmpty()
    {
        if (OnTxEmpty)
            OnTxEmpty();
    }

private:
    TEcuLog* FLog = nullptr;
};
