#pragma once

// An emulated adapter between a host and the emulated ECU: what the host writes to an
// OpenPort 2.0 or an ELM327 is read as that adapter reads it, and answered as it answers.
// Towards the ECU it is the ECU link's port: the link reads the requests the adapter puts on
// the bus (the SSM bytes on the K-line, the CAN framing's records on CAN) and writes its
// replies back through it. The ECU model stays one; the adapter and the bus wrap it.
//
// A CAN bus answers after a turnaround time, and the K-line after the reply's wire time at
// 4800 baud; both on top of the ECU's own delay.

#include "AdapterEcuPort.h"
#include "EcuPort.h"
#include "RxQueue.h"

#include <QByteArray>
#include <QObject>

#include <functional>

class TEmulatedAdapter : public QObject, public TEcuPort {
    Q_OBJECT
  public:
    explicit TEmulatedAdapter(TEcuBus bus);

    // --- the host's side ---
    virtual void FromHost(const uint8_t* data, int count) = 0;
    void FromHost(const QByteArray& bytes)
    {
        FromHost(reinterpret_cast<const uint8_t*>(bytes.constData()),
                 static_cast<int>(bytes.size()));
    }
    std::function<void(const QByteArray&)> ToHost;

    // --- the ECU link's port ---
    int Read(uint8_t* buffer, int count) override;
    void Write(const TByteArray& bytes) override; // the ECU's reply
    bool Active() const override { return FActive; }
    void SetActive(bool value) override { FActive = value; }
    int BaudRate() const override { return FBaudRate; }
    void SetBaudRate(int value) override { FBaudRate = value; }
    uint8_t Parity() const override { return 0; }
    void SetParity(uint8_t) override {}
    bool Ready() const override { return true; }
    int Flush() override;

    TEcuBus Bus() const { return FBus; }
    // The CAN bus's turnaround (default 5 ms) and the ECU's own delay, before each reply.
    void SetCanDelayMs(int ms) { FCanDelayMs = ms; }
    void SetReplyDelayMs(int ms) { FReplyDelayMs = ms; }
    // The next count requests are answered with the adapter's error, or with no prompt
    // (no answer at all on an OpenPort); -1: every one from now on; 0: none.
    void SetAdapterErrors(int count) { FAdapterErrors = count; }
    void SetNoPrompt(int count) { FNoPrompt = count; }
    // Requests put on the bus for the ECU.
    int Requests() const { return FRequests; }

  protected:
    // The ECU's reply, after its delay: for the adapter to pass to the host.
    virtual void EcuReplied(const TByteArray& bytes) = 0;
    // Puts a request on the bus for the ECU.
    void ToEcu(const TByteArray& bytes);
    void SendToHost(const QByteArray& bytes)
    {
        if (ToHost) ToHost(bytes);
    }
    // Takes one of a fault's count; true when the fault applies to this request.
    static bool TakeFault(int& count);
    int FAdapterErrors = 0;
    int FNoPrompt = 0;
    uint32_t Micros() const;

  private:
    TEcuBus FBus;
    bool FActive = false;
    int FBaudRate = 4800;
    int FCanDelayMs = 5;
    int FReplyDelayMs = 0;
    int FRequests = 0;
    int FLastRequestBytes = 0;
    TRxQueue FRx;
};
