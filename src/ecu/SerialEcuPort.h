#pragma once

// A real serial port: a USB K-line cable to the car, or a pseudo-terminal served by
// quillon-ecu-sim. It opens when made active (4800 baud, 8N1, no handshake) and follows the
// link's line speed. The line is single-wire, so the link hears its own requests.
//
// A port that goes away (an unplugged adapter, the simulator ending) is reported once as
// ESerialPortError, raised from a queued call so that it reaches the application's error
// handler outside any of the link's own code.

#include "EcuPort.h"

#include <QObject>
#include <QSerialPort>

class TSerialEcuPort : public QObject, public TEcuPort {
    Q_OBJECT
public:
    // x8Baud puts eight times the rate on the port, for adapters whose clock runs eight
    // times slow.
    explicit TSerialEcuPort(const QString& name, bool x8Baud = false);
    ~TSerialEcuPort() override;

    int Read(uint8_t* buffer, int count) override;
    bool ReadByte(uint8_t& b) override;
    void Write(const TByteArray& bytes) override;
    bool Active() const override;
    void SetActive(bool value) override;
    int BaudRate() const override { return FBaudRate; }
    void SetBaudRate(int value) override;
    uint8_t Parity() const override { return FParity; }
    void SetParity(uint8_t value) override;
    bool Ready() const override { return FPort.isOpen(); }
    int Flush() override;
    QString Description() const override;
    QString Name() const override { return FName; }
    QString Caption() const override { return QStringLiteral("Serial Ecu Interface"); }
    bool SupportsFastPoll() const override { return true; }
    bool FlushesBeforeSend() const override { return true; }
    // Now, less the line time of the bytes that came after the frame in the same read: a
    // read that holds several frames gives each the time its last byte arrived.
    uint32_t RxTime() const override;

    // The line speed put on the port for a rate.
    int PortRate(int rate) const { return FX8Baud ? rate * 8 : rate; }
    bool PortLost() const { return FPortLost; }
    QSerialPort& Device() { return FPort; }

    static constexpr const char* LostMessage = "The serial port %1 is no longer available: %2";

private:
    void PortError(QSerialPort::SerialPortError error);
    void ReportLost(const QString& reason);

    QSerialPort FPort;
    QString FName;
    bool FX8Baud = false;
    bool FActive = false;
    bool FPortLost = false;
    int FBaudRate = 4800;
    uint8_t FParity = 0;
};
