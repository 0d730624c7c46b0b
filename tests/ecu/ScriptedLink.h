#pragma once

// A link whose "port" is the test itself: frames sent are recorded, bytes to receive are
// pushed in by the test and run through the receive pass at once.

#include "EcuInterface.h"

#include <deque>

class TScriptedPort : public TEcuPort {
public:
    int Read(uint8_t* buffer, int count) override
    {
        int n = 0;
        while (n < count && !Rx.empty()) {
            buffer[n++] = Rx.front();
            Rx.pop_front();
        }
        return n;
    }
    void Write(const TByteArray& bytes) override { Sent.push_back(bytes); }
    bool Active() const override { return IsActive; }
    void SetActive(bool v) override { IsActive = v; }
    int BaudRate() const override { return Baud; }
    void SetBaudRate(int v) override { Baud = v; }
    uint8_t Parity() const override { return 0; }
    void SetParity(uint8_t) override {}
    bool Ready() const override { return true; }
    QString Description() const override { return QStringLiteral("scripted"); }
    QString Caption() const override { return QStringLiteral("Abstract Ecu Interface"); }
    int Flush() override
    {
        const int n = static_cast<int>(Rx.size());
        Rx.clear();
        return n;
    }

    bool IsActive = false;
    int Baud = 4800;
    std::deque<uint8_t> Rx;
    std::vector<TByteArray> Sent;
};

class TScriptedLink : public TEcuInterface {
public:
    TScriptedLink()
        : TEcuInterface(std::make_unique<TScriptedPort>()), Script(static_cast<TScriptedPort&>(Port())),
          Rx(Script.Rx), Sent(Script.Sent), Baud(Script.Baud)
    {
        SetActive(true);
    }

    void Receive(const TByteArray& bytes)
    {
        Rx.insert(Rx.end(), bytes.begin(), bytes.end());
        ProcessRx();
    }
    // The ECU answers: reply frame from 0x10 to 0xF0.
    void Reply(const TByteArray& data) { Receive(BuildPacket(0xF0, 0x10, data)); }
    // The line echoes the last request.
    void Echo() { Receive(Sent.back()); }

    TScriptedPort& Script;
    std::deque<uint8_t>& Rx;
    std::vector<TByteArray>& Sent;
    int& Baud;
};
