#pragma once

// The link through a Tactrix OpenPort 2.0: on the K-line (channel 3, ISO 9141 at 4800 baud)
// the SSM frames pass through as they are; on CAN (channel 6, ISO 15765 at 500 kbit/s) each
// message goes to 0x7E0 and the adapter does the ISO-TP segmentation and flow control, the
// ECU's answers on 0x7E8 coming back whole.

#include "AdapterEcuPort.h"
#include "OpenPortProtocol.h"

class TOpenPortEcuPort : public TAdapterEcuPort {
    Q_OBJECT
  public:
    TOpenPortEcuPort(std::unique_ptr<TEcuPort> device, TEcuBus bus);
    QString Caption() const override { return QStringLiteral("OpenPort 2.0 Ecu Interface"); }
    // The version "ati" gave.
    const QString& Version() const { return FVersion; }

  protected:
    void StartSetup() override;
    void Received(const uint8_t* data, int count) override;
    void Send(const TByteArray& frame) override;
    void AnswerMissing() override;

  private:
    struct TCommand {
        QByteArray Bytes;
        bool Setup = false;
    };
    void Next();
    void Frame(const TOpenPortParser::TEvent& e);

    int Channel() const
    {
        return Bus() == TEcuBus::Can ? OpenPort::CanChannel : OpenPort::KLineChannel;
    }

    TOpenPortParser FParser;
    std::deque<TCommand> FCommands; // the set-up, or the one transmit
    bool FWaiting = false;
    QString FVersion;
};
