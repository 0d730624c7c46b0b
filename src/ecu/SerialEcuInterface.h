#pragma once

// The link on a real serial port.

#include "EcuInterface.h"
#include "SerialEcuPort.h"

class TSerialEcuInterface : public TEcuInterface {
    Q_OBJECT
public:
    explicit TSerialEcuInterface(const QString& port, bool x8Baud = false)
        : TEcuInterface(std::make_unique<TSerialEcuPort>(port, x8Baud))
    {
    }

    TSerialEcuPort& Line() { return static_cast<TSerialEcuPort&>(Port()); }
};
