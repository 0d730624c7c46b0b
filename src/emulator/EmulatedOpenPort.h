#pragma once

// The OpenPort 2.0 as a host meets it (firmware 1.17.4877): "ati" answers its version, the
// K-line (channel 3, ISO 9141) and CAN (channel 6, ISO 15765) channels open and close, a
// transmit is answered "aro" and goes on the bus, and what the ECU answers comes back as
// binary frames. On CAN the adapter does the ISO-TP: a reply longer than one CAN frame is
// announced by a start frame and delivered whole in its end frame. A channel for the bus
// that is not there opens, but its transmits fail with "are 9" as on a car without it.
// Unknown commands get no answer, as from the adapter.

#include "EmulatedAdapter.h"
#include "OpenPortProtocol.h"

#include <set>

class TEmulatedOpenPort : public TEmulatedAdapter {
    Q_OBJECT
  public:
    explicit TEmulatedOpenPort(TEcuBus bus);
    QString Description() const override { return QStringLiteral("Emulated OpenPort 2.0"); }
    QString Caption() const override { return QStringLiteral("Emulated OpenPort 2.0"); }

    static constexpr const char* Version = "1.17.4877";

    void FromHost(const uint8_t* data, int count) override;

  protected:
    void EcuReplied(const TByteArray& bytes) override;

  private:
    void Command(const TOpenPortCommandParser::TCommand& c);
    int BusChannel() const
    {
        return Bus() == TEcuBus::Can ? OpenPort::CanChannel : OpenPort::KLineChannel;
    }

    TOpenPortCommandParser FParser;
    std::set<int> FOpen;
    bool FLoopback = false;
};
